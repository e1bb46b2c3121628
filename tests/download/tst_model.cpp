/*
 * Tests DownloadCollectionModel: adding links, what each column shows, the slots through which
 * download tasks report on an item by id, removal, pausing and continuing, and the saved list in
 * the data folder with its backup, unreadable copies set aside, depth and size limits and
 * automatic saves. A model reads the saved list when constructed, and init deletes every
 * modelState.xml file before each test, so a test sees only the lists it writes. Checks that need
 * identifiers counted from zero rerun this executable with --child and read the key=value lines it
 * prints.
 */
#include <algorithm>
#include <limits>
#include <memory>

#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "itemfixture.h"
#include "logcapture.h"
#include "model/downloadcollectionmodel.h"
#include "settings/definitions.h"

using Slot = void (DownloadCollectionModel::*)(const ItemDC&);

namespace {

// Option that turns a run of this executable into a child scenario; main looks for it as the first
// of exactly two arguments.
const QString kChildOption = QStringLiteral("--child");

QString savedListPath()
{
    // The path comes from the model itself, so the tests follow wherever the model keeps its list.
    return DownloadCollectionModel::savedListPath();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, so to callers a missing file and an
    // empty one look alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened and every byte went out; an existing file is truncated first.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The files the saved list leaves in the data folder.
QStringList savedListFiles()
{
    QDir folder(QFileInfo(savedListPath()).absolutePath());
    // The pattern takes the list, its backup (the list path plus '-') and the copies set aside as
    // .unreadable; sorting gives comparisons a fixed order.
    QStringList names = folder.entryList({QStringLiteral("modelState.xml*")}, QDir::Files);
    names.sort();
    return names;
}

std::unique_ptr<DownloadCollectionModel> makeModel(const QStringList& links = {})
{
    auto model = std::make_unique<DownloadCollectionModel>();
    // Each model carries a QAbstractItemModelTester, parented to the model so it goes with it,
    // which fails the running test on any inconsistent model signal.
    new QAbstractItemModelTester(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, model.get());
    QList<QUrl> urls;
    for (const QString& link : links) {
        urls.append(QUrl(link));
    }
    // addUrls runs even for an empty list, after the constructor has read any saved list, so given
    // links are appended after saved rows.
    model->addUrls(urls, false);
    return model;
}

QStringList links(int count)
{
    // Deterministic links: links(n).at(i) is the same string on every call, so tests rebuild
    // expected values by calling it again.
    QStringList result;
    for (int i = 0; i < count; ++i) {
        result.append(QStringLiteral("http://files.example/item%1.rar").arg(i));
    }
    return result;
}

TreeItem* itemAt(DownloadCollectionModel& model, int row)
{
    // Top-level rows only: the index is taken under the invalid root parent.
    return model.getItem(model.index(row, 0));
}

// dataChanged as "<first column>-<last column>", one entry per emission.
QStringList changedColumns(const QSignalSpy& spy)
{
    QStringList result;
    for (const QList<QVariant>& arguments : spy) {
        const auto from = arguments.at(0).value<QModelIndex>();
        const auto to = arguments.at(1).value<QModelIndex>();
        result.append(QStringLiteral("%1-%2").arg(from.column()).arg(to.column()));
    }
    return result;
}

QString fieldText(const QVariant& value)
{
    // A string list is shown as its count and its entries joined by ';', so an empty list "[0:]"
    // and a list of one empty path "[1:]" stay apart.
    if (value.type() == QVariant::StringList) {
        const QStringList list = value.toStringList();
        return QStringLiteral("[%1:%2]").arg(list.size()).arg(list.join(QLatin1Char(';')));
    }
    return value.toString();
}

// A saved list of count items, each also holding the item before it, through
// an alias, as its child: the file nests two items deep, the tree count deep.
QByteArray chainedList(int count)
{
    // Every element carries the same attributes; only the status and the link differ, the root
    // having RootStatus and no link.
    auto attributes = [](int status, const QByteArray& link) {
        return " play=\"4\" InitialURL=\"" + link + "\" ActualURLURL=\"\" status=\"" +
               QByteArray::number(status) +
               "\" percentDWL=\"0\" size=\"0\" source=\"files.example\" "
               "downloadedFileName=\"\" extractedFileName=\"\" sizeCurrDownl=\"0\" "
               "sizeForView=\"0.0MB / 0.0MB\" Archive1stVolumeFilename=\"\"";
    };
    QByteArray xml = "<?xml version=\"1.0\"?>\n<model objectId=\"1\" "
                     "className=\"DownloadCollectionModel\">\n<rootItem objectId=\"2\" "
                     "className=\"TreeItem\"" +
                     attributes(RootStatus, QByteArray()) + ">\n";
    // Item i is written at the top level, and for i > 0 it also names item i-1 by objectId alone.
    // For count 3 that gives i0, i1 naming i0 and i2 naming i1, which read as one row i2 holding
    // i1 holding i0; each item but the last is listed both under the root and under the next item.
    for (int i = 0; i < count; ++i) {
        xml += "<childItems objectId=\"i" + QByteArray::number(i) + "\" className=\"TreeItem\"" +
               attributes(Queued, links(count).at(i).toUtf8()) + ">";
        if (i > 0) {
            xml += "<childItems objectId=\"i" + QByteArray::number(i - 1) + "\"/>";
        }
        xml += "</childItems>\n";
    }
    return xml + "</rootItem>\n</model>\n";
}

// The state of a list as key=value lines, the form a child process prints.
QMap<QString, QString> describe(DownloadCollectionModel& model)
{
    // Only the root and the top-level rows are described; each row adds one "row<n>.<field>" line
    // per snapshot field, so nested items are not covered.
    QMap<QString, QString> lines;
    auto* root = qobject_cast<TreeItem*>(model.rootItem());
    lines.insert(QStringLiteral("root.id"), QString::number(root->id()));
    lines.insert(QStringLiteral("root.status"), QString::number(root->status()));
    lines.insert(QStringLiteral("root.priority"), QString::number(root->priority()));
    lines.insert(QStringLiteral("rows"), QString::number(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariantMap fields = testfixture::snapshot(*itemAt(model, row));
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            lines.insert(QStringLiteral("row%1.%2").arg(row).arg(it.key()), fieldText(it.value()));
        }
    }
    return lines;
}

// Runs in a separate process, where no item exists yet, so identifiers start from zero. "fresh"
// adds one link; any other scenario, such as "reload", only reports what the constructor read. The
// output ends with the list files present after the run.
int runChildScenario(const QString& scenario)
{
    QTextStream out(stdout);
    DownloadCollectionModel model;
    if (scenario == QLatin1String("fresh")) {
        model.addUrls({QUrl(QStringLiteral("http://files.example/first"))}, false);
    }
    const QMap<QString, QString> lines = describe(model);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        out << it.key() << '=' << it.value() << '\n';
    }
    out << "files=" << savedListFiles().join(QLatin1Char(',')) << '\n';
    return 0;
}

QMap<QString, QString> runChild(const QString& scenario)
{
    QProcess child;
    // Errors of the child go to this process's stderr, so its warnings show in the test log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kChildOption, scenario});
    QMap<QString, QString> values;
    // A child that runs past 60 seconds, crashes or exits non-zero yields an empty map, which then
    // fails the caller's comparisons.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        return values;
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Each line splits at its first '=', since keys hold none, so a value that itself holds
        // '=', like the link with a query in savedListComesBackInTheNextRun, stays whole.
        const int equals = line.indexOf(QLatin1Char('='));
        values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void freshRunStartsIdentifiersAtZero();
    void addUrlsSkipsLinksAlreadyListed();
    void addUrlsAnnouncesOneRowAtTheEnd();
    void addUrlsRefusesALinkTheSavedListCannotHold();
    void addUrlsAnnouncesABatchAsOneBlock();
    void rolesFlagsAndHeaders();
    void displayColumns();
    void statusTexts_data();
    void statusTexts();
    void playToolTips_data();
    void playToolTips();

    void updateSlotsCopyOnlyWhatTheyCover_data();
    void updateSlotsCopyOnlyWhatTheyCover();
    void actualUrlSlotIgnoresAnEmptyLink();
    void bytesOnDiskUpdatePercentOrSize_data();
    void bytesOnDiskUpdatePercentOrSize();
    void playRule_data();
    void playRule();
    void everyStatusReportRestartsTheTimeMark();
    void itemByIdCopiesTheStoredState();
    void extractedFilesArriveInBatches();

    void removeItemByIdRenumbersAndKeepsFiles();
    void clearCompletedRemovesOnlyCompleteItems();
    void removeItemsByIdRemovesRunsOfRows_data();
    void removeItemsByIdRemovesRunsOfRows();
    void pauseAndContinue();
    void stopExtractionIsPassedOn();

    void savedListComesBackInTheNextRun();
    void savedListFileIsPrivateAndOrdered();
    void backupOfAnInterruptedSaveWins();
    void unreadableListIsKeptAside_data();
    void unreadableListIsKeptAside();
    void unreadableBackupFallsBackToTheList();
    void chainAtTheDepthLimitComesBackAfterASave();
    void itemNamedTwiceInTheListIsTakenOnce();
    void failedSaveKeepsThePreviousList();
    void overlongLinkDropsOnlyItsItem();
    void listingsThatFillTheirBudgetAreSavedWhole();
    void changesAreSavedOnTheirOwn_data();
    void changesAreSavedOnTheirOwn();
};

void ModelTest::init()
{
    // QtTest calls init before every test function; removing each list file here means no test
    // reads a list left by another, and the child processes, which read the same folder, start
    // clean too.
    for (const QString& name : savedListFiles()) {
        QFile::remove(QFileInfo(savedListPath()).absolutePath() + QLatin1Char('/') + name);
    }
}

void ModelTest::freshRunStartsIdentifiersAtZero()
{
    // The child adds one link after reading nothing, so the root takes id 0 and the new row id 1.
    const QMap<QString, QString> values = runChild(QStringLiteral("fresh"));
    QCOMPARE(values.value(QStringLiteral("root.id")), QStringLiteral("0"));
    QCOMPARE(values.value(QStringLiteral("root.status")), QString::number(RootStatus));
    // No list was read, so nothing renumbered the root yet.
    QCOMPARE(values.value(QStringLiteral("root.priority")), QStringLiteral("0"));
    QCOMPARE(values.value(QStringLiteral("row0.id")), QStringLiteral("1"));
}

void ModelTest::addUrlsSkipsLinksAlreadyListed()
{
    auto model = makeModel();
    QSignalSpy added(model.get(), &DownloadCollectionModel::signalUrlAdded);
    QSignalSpy updated(model.get(), &DownloadCollectionModel::signalModelUpdated);
    const QUrl first(QStringLiteral("http://files.example/a"));
    const QUrl second(QStringLiteral("http://files.example/b"));

    // addUrls drops a link repeated within one call and one already listed: three calls with five
    // links add two rows, and the empty QUrl adds none.
    model->addUrls({first, first, second}, true);
    model->addUrls({second, QUrl()}, false);
    model->addUrls({}, false);

    QCOMPARE(model->rowCount(), 2);
    // signalUrlAdded carries the flag passed to addUrls, true for the first call only.
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).toUrl(), first);
    QCOMPARE(added.at(0).at(1).toBool(), true);
    QCOMPARE(added.at(1).at(0).toUrl(), second);
    // signalModelUpdated fires once per call, even for the empty call and for the one that added
    // nothing.
    QCOMPARE(updated.count(), 3);
    QVERIFY(model->containsUrl(QString()));
}

void ModelTest::addUrlsAnnouncesOneRowAtTheEnd()
{
    auto model = makeModel(links(3));
    QStringList events;
    connect(model.get(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex& parent, int first, int last) {
                events.append(
                    QStringLiteral("inserted %1 %2 %3").arg(parent.isValid()).arg(first).arg(last));
            });
    connect(model.get(), &DownloadCollectionModel::signalUrlAdded,
            [&](const QUrl& url, bool) { events.append(QStringLiteral("added ") + url.path()); });

    // With three rows, the new link is announced as rows 3 to 3 under the invalid root index, and
    // only then by signalUrlAdded.
    model->addUrls({QUrl(QStringLiteral("http://files.example/new"))}, false);

    QCOMPARE(events, (QStringList{QStringLiteral("inserted 0 3 3"), QStringLiteral("added /new")}));
    const TreeItem* item = itemAt(*model, 3);
    QCOMPARE(item->initialURL(), QStringLiteral("http://files.example/new"));
    // The new item's priority equals its row, and it starts queued with the model's root as
    // parentItem.
    QCOMPARE(item->priority(), 3);
    QCOMPARE(item->status(), int(Queued));
    QCOMPARE(item->play(), int(PlayQueued));
    QCOMPARE(item->parentItem(), model->rootItem());
}

// Many links of one call are one insertion after the last row; links
// already listed or named twice in the call are left out.
void ModelTest::addUrlsRefusesALinkTheSavedListCannotHold()
{
    auto model = makeModel();
    const QString longest = QStringLiteral("http://files.example/");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("DownloadCollectionModel::addUrls: a "
                                                          "link of 4194305 characters is longer"));
    // The prefix length is subtracted so the whole links measure kMaxSavedText + 1 and
    // kMaxSavedText characters. The first is refused with a warning stating that length; the
    // second, exactly at the limit, is added.
    model->addUrls({QUrl(longest + QString(ItemDC::kMaxSavedText - longest.size() + 1, 'x')),
                    QUrl(longest + QString(ItemDC::kMaxSavedText - longest.size(), 'y'))},
                   false);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(itemAt(*model, 0)->initialURL().size(), ItemDC::kMaxSavedText);
}

void ModelTest::addUrlsAnnouncesABatchAsOneBlock()
{
    auto model = makeModel(links(3));
    QStringList events;
    connect(model.get(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int first, int last) {
                events.append(QStringLiteral("inserted %1 %2").arg(first).arg(last));
            });
    connect(model.get(), &DownloadCollectionModel::signalUrlAdded,
            [&](const QUrl& url, bool) { events.append(QStringLiteral("added ") + url.path()); });
    // lastId is the id of the last item made, so the new items must take the next two ids.
    const int lastId = itemAt(*model, 2)->id();

    // Of four links, the one already listed and the second new1 are left out. The two new rows
    // come as one insertion, rows 3 to 4, before the two signalUrlAdded in link order; their
    // priorities equal their rows.
    model->addUrls({QUrl(QStringLiteral("http://files.example/new1")), QUrl(links(3).at(1)),
                    QUrl(QStringLiteral("http://files.example/new2")),
                    QUrl(QStringLiteral("http://files.example/new1"))},
                   false);

    QCOMPARE(events, (QStringList{QStringLiteral("inserted 3 4"), QStringLiteral("added /new1"),
                                  QStringLiteral("added /new2")}));
    QCOMPARE(model->rowCount(), 5);
    for (int row = 3; row < 5; ++row) {
        const TreeItem* item = itemAt(*model, row);
        QCOMPARE(item->initialURL(), QStringLiteral("http://files.example/new%1").arg(row - 2));
        QCOMPARE(item->priority(), row);
        QCOMPARE(item->id(), lastId + row - 2);
        QCOMPARE(item->source(), QStringLiteral("files.example"));
    }
}

void ModelTest::rolesFlagsAndHeaders()
{
    auto model = makeModel(links(1));
    // Ten columns with fixed headers. Only column 1, Play, is centred, and its tooltip is checked
    // in playToolTips; every other column answers ToolTipRole with a valid empty string.
    const QStringList headers{QStringLiteral("ID"),
                              QStringLiteral("Play"),
                              QStringLiteral("Title"),
                              QStringLiteral("Status"),
                              QStringLiteral("Speed"),
                              QStringLiteral("Progress"),
                              QStringLiteral("Size"),
                              QStringLiteral("Source"),
                              QStringLiteral("Download fileName"),
                              QStringLiteral("Extract fileName")};
    QCOMPARE(model->columnCount(), headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headers.at(column));
        const QModelIndex index = model->index(0, column);
        const int alignment = model->data(index, Qt::TextAlignmentRole).toInt();
        QCOMPARE(alignment, column == 1 ? int(Qt::AlignHCenter | Qt::AlignVCenter)
                                        : int(Qt::AlignLeft | Qt::AlignVCenter));
        if (column != 1) {
            QVERIFY(model->data(index, Qt::ToolTipRole).isValid());
            QVERIFY(model->data(index, Qt::ToolTipRole).toString().isEmpty());
        }
        // No cell answers EditRole; cells can be selected and dragged, and only the invalid root
        // index accepts drops, with moving as the one drop action.
        QVERIFY(!model->data(index, Qt::EditRole).isValid());
        QCOMPARE(model->flags(index),
                 Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    }
    // Anything past the ten columns, vertical headers and header tooltips give an invalid
    // QVariant.
    QVERIFY(!model->headerData(10, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    QCOMPARE(model->supportedDropActions(), Qt::MoveAction);
}

void ModelTest::displayColumns()
{
    auto model = makeModel({QStringLiteral("http://www.ul.to/dir/archive.part1.rar")});
    TreeItem* item = itemAt(*model, 0);
    auto text = [&](int column) { return model->data(model->index(0, column)); };

    // Column 2 shows the last path segment of the link until a downloaded file is named, then that
    // file's name, while column 8 shows the full downloaded path. Column 6 shows "Unknown" while
    // the size text is still empty, and column 7 the site name derived from the link.
    QCOMPARE(text(0).toInt(), item->id());
    QCOMPARE(text(1).toInt(), int(PlayQueued));
    QCOMPARE(text(2).toString(), QStringLiteral("archive.part1.rar"));
    QCOMPARE(text(4).toString(), QString());
    QVERIFY(text(4).isValid());
    QCOMPARE(text(6).toString(), QStringLiteral("Unknown"));
    QCOMPARE(text(7).toString(), QStringLiteral("uploaded.net"));

    item->setDownloadedFileName(QStringLiteral("/downloads/Movie.avi"));
    item->setSpeed(12.5);
    item->setSize(5242880);
    item->setSizeCurrDownl(1572864);
    item->setPercentDWL(30);
    item->setExtractedFileName({QStringLiteral("/d/a.avi"), QStringLiteral("/d/b.avi")});
    QCOMPARE(text(2).toString(), QStringLiteral("Movie.avi"));
    // Speed, column 4, reads "12.5KB/s" for 12.5 and a valid but empty text for zero and for a
    // value as small as 1e-8.
    QCOMPARE(text(4).toString(), QStringLiteral("12.5KB/s"));
    QCOMPARE(text(5).toInt(), 30);
    QCOMPARE(text(6).toString(), QStringLiteral("1.5MB / 5.0MB"));
    QCOMPARE(text(8).toString(), QStringLiteral("/downloads/Movie.avi"));
    QCOMPARE(text(9).toStringList(),
             (QStringList{QStringLiteral("/d/a.avi"), QStringLiteral("/d/b.avi")}));

    item->setSpeed(1e-8);
    QCOMPARE(text(4).toString(), QString());
}

void ModelTest::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QVariant>("text");

    // Waiting shows its seconds when waiting is above zero, Queued ignores them, and Failed with
    // seconds left shows the same countdown as Waiting. A status outside the known ones gives an
    // invalid QVariant.
    QTest::newRow("waiting with time") << int(Waiting) << 30 << QVariant("Waiting (30 sec.)");
    QTest::newRow("waiting") << int(Waiting) << 0 << QVariant("Waiting...");
    QTest::newRow("queued") << int(Queued) << 30 << QVariant("Queued");
    QTest::newRow("downloading") << int(Downloading) << 0 << QVariant("Downloading");
    QTest::newRow("connecting") << int(Connecting) << 0 << QVariant("Connecting...");
    QTest::newRow("complete") << int(Complete) << 0 << QVariant("Complete");
    QTest::newRow("paused") << int(Paused) << 0 << QVariant("Paused");
    // A failure that restarts by itself counts down in the status.
    QTest::newRow("failed, restarts") << int(Failed) << 10 << QVariant("Waiting (10 sec.)");
    QTest::newRow("failed") << int(Failed) << 0 << QVariant("Failed");
    QTest::newRow("other") << 9 << 0 << QVariant();
}

void ModelTest::statusTexts()
{
    QFETCH(int, status);
    QFETCH(int, waiting);
    QFETCH(QVariant, text);

    auto model = makeModel(links(1));
    itemAt(*model, 0)->assignStatus(status);
    itemAt(*model, 0)->setWaiting(waiting);
    QCOMPARE(model->data(model->index(0, 3)), text);
}

void ModelTest::playToolTips_data()
{
    QTest::addColumn<int>("play");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("secondsAgo"); // of the last status change; -1: never
    QTest::addColumn<QString>("text");

    // PlayWaiting reports percentDWL, 40 here. PlayFailed with a restart delay subtracts the
    // seconds since the time mark: 10 - 4 = 6, and 10 - 30 is held at 1; with no mark the full 10
    // shows. A failure without delay has its own text, and queued and paused items a valid empty
    // one.
    QTest::newRow("partial") << int(PlayWaiting) << 0 << -1 << QStringLiteral("40% ready to play");
    QTest::newRow("ready") << int(PlayReady) << 0 << -1 << QStringLiteral("Play video");
    QTest::newRow("impossible")
        << int(PlayImpossible) << 0 << -1
        << QStringLiteral("Fennow cannot play this file. Click here to open the downloads folder "
                          "to access this file.");
    QTest::newRow("failed, restarts")
        << int(PlayFailed) << 10 << -1
        << QStringLiteral("Error detected, download will restart in 10 sec.");
    // The restart delay counts down from the failure.
    QTest::newRow("failed, restart counting down")
        << int(PlayFailed) << 10 << 4
        << QStringLiteral("Error detected, download will restart in 6 sec.");
    QTest::newRow("failed, restart due")
        << int(PlayFailed) << 10 << 30
        << QStringLiteral("Error detected, download will restart in 1 sec.");
    QTest::newRow("failed") << int(PlayFailed) << 0 << 4 << QStringLiteral("Download error...");
    QTest::newRow("queued") << int(PlayQueued) << 10 << -1 << QString();
    QTest::newRow("paused") << int(PlayPaused) << 0 << -1 << QString();
}

void ModelTest::playToolTips()
{
    QFETCH(int, play);
    QFETCH(int, waiting);
    QFETCH(int, secondsAgo);
    QFETCH(QString, text);

    auto model = makeModel(links(1));
    itemAt(*model, 0)->assignPlay(play);
    itemAt(*model, 0)->setWaiting(waiting);
    itemAt(*model, 0)->setPercentDWL(40);
    itemAt(*model, 0)->setTimeMark(
        secondsAgo < 0 ? 0u : unsigned(QDateTime::currentSecsSinceEpoch() - secondsAgo));
    const QVariant tip = model->data(model->index(0, 1), Qt::ToolTipRole);
    QVERIFY(tip.isValid());
    QCOMPARE(tip.toString(), text);
}

void ModelTest::updateSlotsCopyOnlyWhatTheyCover_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QStringList>("fields");  // changed in the stored item, sorted
    QTest::addColumn<QStringList>("columns"); // dataChanged, in order

    // Stored: a downloading item with a video among its files; the record
    // differs from it in every field (see the test).
    QTest::newRow("percent") << QByteArray("on_percentDownloadChange") << QStringList{"percentDWL"}
                             << QStringList{"5-5"};
    QTest::newRow("speed") << QByteArray("on_speedChange") << QStringList{"speed"}
                           << QStringList{"4-4"};
    QTest::newRow("size") << QByteArray("on_sizeChange") << QStringList{"size", "sizeForView"}
                          << QStringList{"6-6"};
    QTest::newRow("downloaded file") << QByteArray("on_downloadedFileNameChange")
                                     << QStringList{"downloadedFileName"} << QStringList{"2-2"};
    QTest::newRow("waiting") << QByteArray("on_waitingTimeChange") << QStringList{"waiting"}
                             << QStringList{"3-3"};
    QTest::newRow("first volume") << QByteArray("on_archive1tsFilenameChanged")
                                  << QStringList{"Archive1stVolumeFilename"} << QStringList{};
    QTest::newRow("actual link") << QByteArray("on_actualURLChange")
                                 << QStringList{"ActualURLURL", "source"} << QStringList{"7-7"};
    // 4 MB on disk of an announced 3 MB: the size grows with the file.
    QTest::newRow("bytes on disk")
        << QByteArray("on_sizeCurrDownlChange")
        << QStringList{"size", "sizeCurrDownl", "sizeForView"} << QStringList{"6-6", "6-6"};
    // A video is among the stored files, so play follows the record.
    QTest::newRow("play") << QByteArray("on_playChange") << QStringList{"play"}
                          << QStringList{"1-1"};
    QTest::newRow("status") << QByteArray("on_statusChange")
                            << QStringList{"play", "status", "timeMark"}
                            << QStringList{"1-1", "3-3"};
    QTest::newRow("extracted file") << QByteArray("on_extractedFileNameChange")
                                    << QStringList{"extractedFileName"} << QStringList{"9-9"};
    QTest::newRow("extracted files") << QByteArray("on_extractedFileNamesChange")
                                     << QStringList{"extractedFileName"} << QStringList{"9-9"};
    // Everything but the link, the identifier and the place; the record's
    // play (paused) first, then the one its status (complete) proposes.
    QTest::newRow("full update") << QByteArray("on_ItemDCchange")
                                 << QStringList{"ActualURLURL",
                                                "Archive1stVolumeFilename",
                                                "downloadedFileName",
                                                "extractedFileName",
                                                "lastError",
                                                "percentDWL",
                                                "play",
                                                "size",
                                                "sizeCurrDownl",
                                                "sizeForView",
                                                "source",
                                                "speed",
                                                "status",
                                                "timeMark",
                                                "waiting"}
                                 << QStringList{"7-7", "1-1", "1-1", "3-3", "2-7"};
}

void ModelTest::updateSlotsCopyOnlyWhatTheyCover()
{
    QFETCH(QByteArray, slot);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, columns);

    // QTest data rows name the slot as text; this table turns the name into a member pointer, and
    // the QVERIFY below fails on any name the table lacks.
    const QMap<QByteArray, Slot> slotTable{
        {"on_actualURLChange", &DownloadCollectionModel::on_actualURLChange},
        {"on_playChange", &DownloadCollectionModel::on_playChange},
        {"on_statusChange", &DownloadCollectionModel::on_statusChange},
        {"on_speedChange", &DownloadCollectionModel::on_speedChange},
        {"on_percentDownloadChange", &DownloadCollectionModel::on_percentDownloadChange},
        {"on_sizeChange", &DownloadCollectionModel::on_sizeChange},
        {"on_downloadedFileNameChange", &DownloadCollectionModel::on_downloadedFileNameChange},
        {"on_extractedFileNameChange", &DownloadCollectionModel::on_extractedFileNameChange},
        {"on_extractedFileNamesChange", &DownloadCollectionModel::on_extractedFileNamesChange},
        {"on_sizeCurrDownlChange", &DownloadCollectionModel::on_sizeCurrDownlChange},
        {"on_waitingTimeChange", &DownloadCollectionModel::on_waitingTimeChange},
        {"on_ItemDCchange", &DownloadCollectionModel::on_ItemDCchange},
        {"on_archive1tsFilenameChanged", &DownloadCollectionModel::on_archive1tsFilenameChanged},
    };
    QVERIFY(slotTable.contains(slot));
    const Slot call = slotTable.value(slot);

    auto model = makeModel(links(3));
    TreeItem* stored = itemAt(*model, 1);
    testfixture::fillAllFields(*stored, 1, Downloading, PlayWaiting);
    const QVariantMap before = testfixture::snapshot(*stored);

    ItemDC record;
    testfixture::fillAllFields(record, 7, Complete, PlayPaused);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // An id no item holds: the slot must change nothing and emit nothing.
    record.setId(10000);
    (model.get()->*call)(record);
    QCOMPARE(testfixture::snapshot(*stored), before);
    QCOMPARE(changed.count(), 0);

    record.setId(stored->id());
    (model.get()->*call)(record);
    // With the matching id, changedFields lists the snapshot keys whose values differ, which must
    // be exactly the row's fields.
    QCOMPARE(testfixture::changedFields(before, testfixture::snapshot(*stored)), fields);
    QCOMPARE(changedColumns(changed), columns);
    // Every emission concerns row 1 alone, in both its start and its end index.
    for (const QList<QVariant>& arguments : qAsConst(changed)) {
        QCOMPARE(arguments.at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(arguments.at(1).value<QModelIndex>().row(), 1);
    }
}

void ModelTest::actualUrlSlotIgnoresAnEmptyLink()
{
    auto model = makeModel(links(1));
    TreeItem* stored = itemAt(*model, 0);
    const QVariantMap before = testfixture::snapshot(*stored);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    ItemDC record;
    record.setId(stored->id());
    // An empty actual link in the record is ignored: no field changes and no signal fires.
    model->on_actualURLChange(record);
    QCOMPARE(testfixture::snapshot(*stored), before);
    QCOMPARE(changed.count(), 0);

    record.setActualURL(QStringLiteral("http://www.k2s.cc/file/1"));
    model->on_actualURLChange(record);
    QCOMPARE(stored->actualURL(), QStringLiteral("http://www.k2s.cc/file/1"));
    QCOMPARE(stored->source(), QStringLiteral("keep2share.cc"));
}

void ModelTest::bytesOnDiskUpdatePercentOrSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("onDisk");
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QStringList>("columns");

    // Against a known size, the expected percent is onDisk * 100 / size rounded down: 600 of 1000
    // is 60 and 2684354560 of 5368709120 is 50. 16777217 is 2^24 + 1, the first whole number a
    // float cannot hold, so computing in float would read 100 where 99 is expected.
    QTest::newRow("part of a known size")
        << qint64(1000) << qint64(600) << qint64(1000) << 60 << QStringList{"6-6", "5-5"};
    // Past the known size, size grows to the bytes on disk and percent keeps its 7, with column 6
    // signalled twice; with size 0 only the bytes on disk change, in one emission.
    QTest::newRow("outgrew the known size")
        << qint64(1000) << qint64(1200) << qint64(1200) << 7 << QStringList{"6-6", "6-6"};
    QTest::newRow("unknown size") << qint64(0) << qint64(500) << qint64(0) << 7
                                  << QStringList{"6-6"};
    QTest::newRow("beyond 4 GB") << qint64(5368709120) << qint64(2684354560) << qint64(5368709120)
                                 << 50 << QStringList{"6-6", "5-5"};
    QTest::newRow("just past float precision")
        << qint64(16777217) << qint64(16777216) << qint64(16777217) << 99
        << QStringList{"6-6", "5-5"};
}

void ModelTest::bytesOnDiskUpdatePercentOrSize()
{
    QFETCH(qint64, size);
    QFETCH(qint64, onDisk);
    QFETCH(qint64, newSize);
    QFETCH(int, percent);
    QFETCH(QStringList, columns);

    auto model = makeModel(links(1));
    TreeItem* stored = itemAt(*model, 0);
    stored->setSize(size);
    stored->setPercentDWL(7);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    ItemDC record;
    record.setId(stored->id());
    record.setSizeCurrDownl(onDisk);
    model->on_sizeCurrDownlChange(record);

    QCOMPARE(stored->sizeCurrDownl(), onDisk);
    QCOMPARE(stored->size(), newSize);
    QCOMPARE(stored->percentDWL(), percent);
    // The size text must equal ItemDC::sizeText of the bytes on disk and the resulting size.
    QCOMPARE(stored->sizeForView(), ItemDC::sizeText(onDisk, newSize));
    QCOMPARE(changedColumns(changed), columns);
}

void ModelTest::playRule_data()
{
    QTest::addColumn<int>("storedPlay");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("report"); // "status" or "play"
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("play");
    QTest::addColumn<bool>("signalled");

    const QStringList video{QStringLiteral("/d/notes.txt"), QStringLiteral("/d/movie.mkv")};
    const QStringList noVideo{QStringLiteral("/d/notes.txt")};
    // What an item saved without extracted files reads back with.
    const QStringList restoredEmpty{QString()};

    // Play after a report depends on whether a video is among the stored files. Complete gives
    // PlayReady with a video and PlayImpossible without, also for the one empty path of a restored
    // empty list; pausing keeps a ready video ready.
    QTest::newRow("complete with a video")
        << int(PlayWaiting) << video << "status" << int(Complete) << int(PlayReady) << true;
    QTest::newRow("complete without a video")
        << int(PlayWaiting) << noVideo << "status" << int(Complete) << int(PlayImpossible) << true;
    QTest::newRow("complete, restored empty list") << int(PlayWaiting) << restoredEmpty << "status"
                                                   << int(Complete) << int(PlayImpossible) << true;
    QTest::newRow("pausing a ready video")
        << int(PlayReady) << video << "status" << int(Paused) << int(PlayReady) << true;
    QTest::newRow("pausing without a video")
        << int(PlayReady) << noVideo << "status" << int(Paused) << int(PlayPaused) << true;
    QTest::newRow("root status proposes nothing")
        << int(PlayPaused) << noVideo << "status" << int(RootStatus) << int(PlayPaused) << false;
    QTest::newRow("same play") << int(PlayQueued) << QStringList() << "play" << int(PlayQueued)
                               << int(PlayQueued) << false;
    // A reported PlayReady without a video becomes PlayImpossible, and a ready video stays ready
    // even when PlayFailed is reported; RootStatus and an unchanged play signal nothing on column
    // 1.
    QTest::newRow("ready without a video") << int(PlayQueued) << QStringList() << "play"
                                           << int(PlayReady) << int(PlayImpossible) << true;
    QTest::newRow("failed") << int(PlayReady) << noVideo << "play" << int(PlayFailed)
                            << int(PlayFailed) << true;
    QTest::newRow("ready video keeps ready")
        << int(PlayReady) << video << "play" << int(PlayFailed) << int(PlayReady) << true;
}

void ModelTest::playRule()
{
    QFETCH(int, storedPlay);
    QFETCH(QStringList, files);
    QFETCH(QString, report);
    QFETCH(int, value);
    QFETCH(int, play);
    QFETCH(bool, signalled);

    auto model = makeModel(links(1));
    TreeItem* stored = itemAt(*model, 0);
    stored->assignPlay(storedPlay);
    stored->setExtractedFileName(files);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    ItemDC record;
    record.setId(stored->id());
    if (report == QLatin1String("status")) {
        record.assignStatus(value);
        model->on_statusChange(record);
        QCOMPARE(stored->status(), value);
    } else {
        record.assignPlay(value);
        model->on_playChange(record);
    }
    QCOMPARE(stored->play(), play);
    QCOMPARE(changedColumns(changed).contains(QStringLiteral("1-1")), signalled);
}

void ModelTest::everyStatusReportRestartsTheTimeMark()
{
    auto model = makeModel(links(1));
    TreeItem* stored = itemAt(*model, 0);
    stored->setTimeMark(1);
    ItemDC record;
    record.setId(stored->id());
    record.assignStatus(stored->status());
    // Every status report sets the time mark to now, even one that repeats the stored status; the
    // one-second window allows for the clock ticking between report and read.
    model->on_statusChange(record);
    QVERIFY(qAbs(qint64(stored->timeMark()) - QDateTime::currentSecsSinceEpoch()) <= 1);
    QCOMPARE(stored->secondsSinceMark(), 0);

    // A file found after completion makes the item playable.
    record.assignStatus(Complete);
    model->on_statusChange(record);
    QCOMPARE(stored->play(), int(PlayImpossible));
    record.setExtractedFileName({QStringLiteral("/d/movie.avi"), QStringLiteral("/d/other.avi")});
    // on_extractedFileNameChange takes only the first path of the record's list, as the stored
    // list holding movie.avi alone shows; that path being a video lifts PlayImpossible to
    // PlayReady.
    model->on_extractedFileNameChange(record);
    QCOMPARE(stored->extractedFileName(), QStringList{QStringLiteral("/d/movie.avi")});
    QCOMPARE(stored->play(), int(PlayReady));
}

void ModelTest::itemByIdCopiesTheStoredState()
{
    auto model = makeModel(links(2));
    TreeItem* stored = itemAt(*model, 1);
    testfixture::fillAllFields(*stored, 4);

    ItemDC record;
    record.setId(stored->id());
    // itemById fills the record from the stored item with that id and returns true; for an unknown
    // id it returns false and leaves every field as it was.
    QVERIFY(model->itemById(record));
    QCOMPARE(testfixture::snapshot(record), testfixture::snapshot(*stored));

    ItemDC unknown;
    unknown.setId(10000);
    const QVariantMap before = testfixture::snapshot(unknown);
    QVERIFY(!model->itemById(unknown));
    QCOMPARE(testfixture::snapshot(unknown), before);
}

// A task hands the files of a large archive over in batches; each batch is
// one change of the item, and the play rule looks only at what is new.
void ModelTest::extractedFilesArriveInBatches()
{
    auto model = makeModel(links(2));
    TreeItem* stored = itemAt(*model, 1);
    ItemDC record;
    record.setId(stored->id());
    record.assignStatus(Complete);
    model->on_statusChange(record);
    QCOMPARE(stored->play(), int(PlayImpossible));

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    record.setExtractedFileName(
        {QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt"), QStringLiteral("/d/a.txt")});
    // The repeated a.txt is stored once. The batch signals column 9, then column 1, though play
    // stays PlayImpossible, and schedules a save.
    model->on_extractedFileNamesChange(record);
    QCOMPARE(stored->extractedFileName(),
             (QStringList{QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")}));
    QCOMPARE(changedColumns(changed), (QStringList{"9-9", "1-1"}));
    QCOMPARE(stored->play(), int(PlayImpossible));
    QVERIFY(model->saveScheduled());

    record.setExtractedFileName({QStringLiteral("/d/c.txt"), QStringLiteral("/d/movie.avi")});
    // The second batch brings movie.avi, so play becomes PlayReady.
    model->on_extractedFileNamesChange(record);
    QCOMPARE(stored->play(), int(PlayReady));

    // Under other video suffixes the paths looked at before count again.
    const QString suffixes = settings::RemoteSettings_VideoFileExts.value();
    stored->setExtractedFileName({QStringLiteral("/d/a.zzq")});
    stored->assignPlay(PlayImpossible);
    // b.zzr is not a video under the default suffixes, so play stays PlayImpossible.
    record.setExtractedFileName({QStringLiteral("/d/b.zzr")});
    model->on_extractedFileNamesChange(record);
    QCOMPARE(stored->play(), int(PlayImpossible));
    settings::RemoteSettings_VideoFileExts.setValue(suffixes + QStringLiteral(",.zzq"));
    record.setExtractedFileName({QStringLiteral("/d/c.zzr")});
    // With .zzq added, a batch holding only c.zzr still turns play to PlayReady: a.zzq, already
    // stored, is checked again under the new suffixes.
    model->on_extractedFileNamesChange(record);
    // The setting is restored before the QCOMPARE, so a failed check leaves no changed suffix list
    // for later tests.
    settings::RemoteSettings_VideoFileExts.setValue(suffixes);
    QCOMPARE(stored->play(), int(PlayReady));

    // A list that fills what the saved list holds takes no more files; the
    // log says so once for the item.
    stored->setExtractedFileName({QString(ItemDC::kMaxSavedText - 10, QLatin1Char('x'))});
    {
        testsupport::LogCapture log;
        for (const char* late : {"/d/late-1.txt", "/d/late-2.txt", "/d/7.txt"}) {
            record.setExtractedFileName({QString::fromLatin1(late)});
            model->on_extractedFileNamesChange(record);
        }
        QCOMPARE(log.text().count(QStringLiteral("further extracted files are not listed")), 1);
    }
    QCOMPARE(stored->extractedFileName().size(), 2);
    QCOMPARE(stored->extractedFileName().constLast(), QStringLiteral("/d/7.txt"));
}

void ModelTest::removeItemByIdRenumbersAndKeepsFiles()
{
    QTemporaryDir downloads;
    // The downloaded file is written in a temporary folder so the test can show that removal
    // leaves it on disk.
    const QString file = downloads.filePath(QStringLiteral("movie.avi"));
    QVERIFY(writeAll(file, "data"));

    auto model = makeModel(links(4));
    TreeItem* removed = itemAt(*model, 1);
    removed->setDownloadedFileName(file);
    const int id = removed->id();
    const int rootId = qobject_cast<TreeItem*>(model->rootItem())->id();
    QStringList events;
    connect(model.get(), &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex&, int first, int last) {
                events.append(QStringLiteral("removed %1 %2").arg(first).arg(last));
            });
    connect(model.get(), &DownloadCollectionModel::signalDeleteURLFromModel,
            [&](int deleted) { events.append(QStringLiteral("deleted %1").arg(deleted)); });
    connect(model.get(), &DownloadCollectionModel::signalModelUpdated,
            [&] { events.append(QStringLiteral("updated")); });

    // Unknown and root ids are refused without any signal.
    QVERIFY(!model->removeItemById(10000));
    QVERIFY(!model->removeItemById(rootId));
    QVERIFY(events.isEmpty());
    QVERIFY(model->removeItemById(id));

    // A removal emits rowsRemoved for its row, then signalDeleteURLFromModel with the id, then
    // signalModelUpdated; the three rows left are renumbered 0 to 2 and the root gets -1.
    QCOMPARE(events,
             (QStringList{QStringLiteral("removed 1 1"), QStringLiteral("deleted %1").arg(id),
                          QStringLiteral("updated")}));
    QCOMPARE(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(itemAt(*model, row)->priority(), row);
    }
    QCOMPARE(qobject_cast<TreeItem*>(model->rootItem())->priority(), -1);
    QVERIFY(QFile::exists(file));
}

void ModelTest::clearCompletedRemovesOnlyCompleteItems()
{
    auto model = makeModel(links(3));
    // Rows 0 and 2 are complete, so clearCompleted removes both in one command.
    itemAt(*model, 0)->assignStatus(Complete);
    itemAt(*model, 2)->assignStatus(Complete);
    const int kept = itemAt(*model, 1)->id();
    const QList<int> removed{itemAt(*model, 0)->id(), itemAt(*model, 2)->id()};
    QSignalSpy deletedOne(model.get(), &DownloadCollectionModel::signalDeleteURLFromModel);
    QSignalSpy deleted(model.get(), &DownloadCollectionModel::signalDeleteURLsFromModel);
    QSignalSpy updated(model.get(), &DownloadCollectionModel::signalModelUpdated);

    // clearCompleted returns 1 here and again below, when nothing is left to clear; the second
    // call emits no further signal.
    QCOMPARE(model->clearCompleted(), 1);

    QCOMPARE(itemAt(*model, 0)->id(), kept);
    // One command: the ids told once, one update.
    QCOMPARE(deletedOne.count(), 0);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).value<QList<int>>(), removed);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(model->clearCompleted(), 1);
    QCOMPARE(deleted.count(), 1);
}

void ModelTest::removeItemsByIdRemovesRunsOfRows_data()
{
    // Rows are of eight items; -1 stands for the root's id and 100 for an id no item has, int max.
    // 6, 0, 3, 1, 4 forms the runs 6, 3-4 and 0-1, removed in that order. Rows 5 and 7 are not
    // neighbours, so each goes alone, 7 first, and a list of only the root and an unknown id
    // removes nothing.
    QTest::addColumn<QList<int>>("rows"); // of 8; -1 names the root, 100 an id no item has
    QTest::addColumn<QStringList>("removals");

    QTest::newRow("scattered, last run first")
        << QList<int>{6, 0, 3, 1, 4} << QStringList{"6 6", "3 4", "0 1"};
    QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << QStringList{"0 7"};
    QTest::newRow("named twice, the root and unknown ids")
        << QList<int>{5, -1, 5, 100, 7} << QStringList{"7 7", "5 5"};
    QTest::newRow("nothing") << QList<int>{-1, 100} << QStringList();
}

// The rows of one command leave in runs of neighbours, from the bottom, so
// each run's numbers hold when it goes; the rest keep their order and are
// renumbered once; the ids are told once, in list order.
void ModelTest::removeItemsByIdRemovesRunsOfRows()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, removals);

    QTemporaryDir downloads;
    const QString file = downloads.filePath(QStringLiteral("movie.avi"));
    QVERIFY(writeAll(file, "data"));
    auto model = makeModel(links(8));
    const int rootId = qobject_cast<TreeItem*>(model->rootItem())->id();
    QList<int> ids;
    QList<int> expectedIds;
    QStringList expectedLinks = links(8);
    // ids keep the given order, duplicates and all, while expectedIds is built in row order, so
    // the comparison shows the result follows rows, not the argument.
    for (int row : rows) {
        if (row < 0 || row >= 8) {
            ids.append(row < 0 ? rootId : std::numeric_limits<int>::max());
            continue;
        }
        // Each named row points at the same existing file, which must survive the removal.
        itemAt(*model, row)->setDownloadedFileName(file);
        ids.append(itemAt(*model, row)->id());
    }
    for (int row = 0; row < 8; ++row) {
        if (rows.contains(row)) {
            expectedIds.append(itemAt(*model, row)->id());
            expectedLinks.removeOne(links(8).at(row));
        }
    }
    QStringList events;
    connect(model.get(), &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex& parent, int first, int last) {
                // QVERIFY in a lambda returns only from the lambda, but the failure is still
                // recorded.
                QVERIFY(!parent.isValid());
                events.append(QStringLiteral("%1 %2").arg(first).arg(last));
            });
    QSignalSpy deletedOne(model.get(), &DownloadCollectionModel::signalDeleteURLFromModel);
    QSignalSpy deleted(model.get(), &DownloadCollectionModel::signalDeleteURLsFromModel);
    QSignalSpy updated(model.get(), &DownloadCollectionModel::signalModelUpdated);

    QCOMPARE(model->removeItemsById(ids), expectedIds);

    QCOMPARE(events, removals);
    QStringList left;
    for (int row = 0; row < model->rowCount(); ++row) {
        left.append(itemAt(*model, row)->initialURL());
        QCOMPARE(itemAt(*model, row)->priority(), row);
    }
    QCOMPARE(left, expectedLinks);
    QCOMPARE(deletedOne.count(), 0);
    // With nothing removed, neither the ids signal nor an update fires.
    QCOMPARE(deleted.count(), expectedIds.isEmpty() ? 0 : 1);
    if (!expectedIds.isEmpty()) {
        QCOMPARE(deleted.at(0).at(0).value<QList<int>>(), expectedIds);
    }
    QCOMPARE(updated.count(), expectedIds.isEmpty() ? 0 : 1);
    QVERIFY(QFile::exists(file));
}

void ModelTest::pauseAndContinue()
{
    auto model = makeModel(links(3));
    TreeItem* item = itemAt(*model, 2);
    item->assignStatus(Downloading);
    item->assignPlay(PlayWaiting);
    item->setPriority(9);
    QSignalSpy paused(model.get(), &DownloadCollectionModel::signalPauseDownloadItemWithID);
    QSignalSpy continued(model.get(), &DownloadCollectionModel::signalContinueDownloadItemWithID);

    // Invalid indexes are ignored: neither signal fires.
    model->pauseItem(QModelIndex());
    model->continueItem(QModelIndex());
    QCOMPARE(paused.count() + continued.count(), 0);

    // Any column selects the row. Pausing sets Paused and PlayPaused, sends the id and keeps
    // priority 9.
    model->pauseItem(model->index(2, 3));
    QCOMPARE(item->status(), int(Paused));
    QCOMPARE(item->play(), int(PlayPaused));
    QCOMPARE(paused.count(), 1);
    QCOMPARE(paused.at(0).at(0).toInt(), item->id());
    QCOMPARE(item->priority(), 9);

    // Continuing sets Queued and PlayQueued, sends the id and renumbers the item to its row, 2.
    model->continueItem(model->index(2, 0));
    QCOMPARE(item->status(), int(Queued));
    QCOMPARE(item->play(), int(PlayQueued));
    QCOMPARE(item->priority(), 2);
    QCOMPARE(continued.count(), 1);
    QCOMPARE(continued.at(0).at(0).toInt(), item->id());
}

void ModelTest::stopExtractionIsPassedOn()
{
    auto model = makeModel();
    QSignalSpy stop(model.get(), &DownloadCollectionModel::signalStopExtraction);
    // The path goes out unchanged in signalStopExtraction.
    model->stopExtraction(QStringLiteral("/d/archive.rar"));
    QCOMPARE(stop.count(), 1);
    QCOMPARE(stop.at(0).at(0).toString(), QStringLiteral("/d/archive.rar"));
}

void ModelTest::savedListComesBackInTheNextRun()
{
    struct Saved
    {
        int status;
        int play;
        int restoredStatus;
        int restoredPlay;
    };
    // Each saved status and play with what the next run restores: Waiting, Downloading and
    // Connecting come back Queued with PlayQueued, while Queued with PlayImpossible and the
    // complete, paused and failed pairs stay as saved.
    const QList<Saved> saved{
        {Waiting, PlayQueued, Queued, PlayQueued},
        {Queued, PlayImpossible, Queued, PlayImpossible},
        {Downloading, PlayWaiting, Queued, PlayQueued},
        {Connecting, PlayWaiting, Queued, PlayQueued},
        {Complete, PlayReady, Complete, PlayReady},
        {Paused, PlayPaused, Paused, PlayPaused},
        {Failed, PlayFailed, Failed, PlayFailed},
    };
    QMap<QString, QString> expected;
    {
        auto model = makeModel(links(saved.size()));
        for (int row = 0; row < saved.size(); ++row) {
            TreeItem* item = itemAt(*model, row);
            testfixture::fillAllFields(*item, row, saved.at(row).status, saved.at(row).play);
            // Moved on in this run: the saved order is the row order.
            item->setPriority(100 - row);
        }
        // Row 1 gets an empty list of files, row 2 a link full of characters XML must escape, row
        // 3 a non-ASCII file name; each must come back as it was.
        itemAt(*model, 1)->setExtractedFileName({});
        itemAt(*model, 2)->setInitialURL(QStringLiteral("http://files.example/a?b=c&d=<e>\"'"));
        itemAt(*model, 3)->setDownloadedFileName(QStringLiteral("/d/Ünïcödé 文件.avi"));

        const QMap<QString, QString> before = describe(*model);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            expected.insert(it.key(), it.value());
        }
        QVERIFY(model->saveToFile());
    }
    // Identifiers restart; run-only fields come back empty; priorities follow
    // the rows.
    expected.insert(QStringLiteral("root.id"), QStringLiteral("0"));
    // A list that was read leaves the root at priority -1 and rows at 0 upwards, unlike the 0 of a
    // fresh run.
    expected.insert(QStringLiteral("root.priority"), QStringLiteral("-1"));
    for (int row = 0; row < saved.size(); ++row) {
        const QString prefix = QStringLiteral("row%1.").arg(row);
        expected.insert(prefix + QStringLiteral("id"), QString::number(row + 1));
        expected.insert(prefix + QStringLiteral("status"),
                        QString::number(saved.at(row).restoredStatus));
        expected.insert(prefix + QStringLiteral("play"),
                        QString::number(saved.at(row).restoredPlay));
        expected.insert(prefix + QStringLiteral("priority"), QString::number(row));
        expected.insert(prefix + QStringLiteral("speed"), QStringLiteral("0"));
        expected.insert(prefix + QStringLiteral("waiting"), QStringLiteral("0"));
        expected.insert(prefix + QStringLiteral("timeMark"), QStringLiteral("0"));
        expected.insert(prefix + QStringLiteral("lastError"), QStringLiteral("0"));
    }
    // An empty list of files reads back as one empty path.
    expected.insert(QStringLiteral("row1.extractedFileName"), QStringLiteral("[1:]"));
    // Only the list itself is left after reading: no backup and no copy set aside.
    expected.insert(QStringLiteral("files"), QStringLiteral("modelState.xml"));

    // The child reads the list with a fresh identifier counter, so the root gets id 0 and the rows
    // 1 to 7.
    QMap<QString, QString> restored = runChild(QStringLiteral("reload"));
    QCOMPARE(restored.value(QStringLiteral("rows")), QString::number(saved.size()));
    QCOMPARE(restored, expected);
    // Reading changed nothing on disk; a second run reads the same.
    QCOMPARE(runChild(QStringLiteral("reload")), expected);
}

void ModelTest::savedListFileIsPrivateAndOrdered()
{
    {
        auto model = makeModel(links(2));
        QVERIFY(model->saveToFile());
    }
    const QFileInfo info(savedListPath());
    // The file must have no group or other permission bits and be readable by its owner.
    QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(info.permissions() & QFileDevice::ReadOwner);

    QFile file(savedListPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QStringList path;
    QList<QStringList> items;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        path.append(reader.name().toString());
        if (reader.name() == QLatin1String("childItems")) {
            QStringList names;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                names.append(attribute.name().toString());
            }
            items.append(names);
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Elements must nest as model, rootItem, childItems, one childItems per item, and the first
    // item's attributes must come in the order listed, with none for id, priority, speed, waiting,
    // timeMark or lastError.
    QCOMPARE(path.mid(0, 3), (QStringList{QStringLiteral("model"), QStringLiteral("rootItem"),
                                          QStringLiteral("childItems")}));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0),
             (QStringList{"objectId", "className", "play", "InitialURL", "ActualURLURL", "status",
                          "percentDWL", "size", "source", "downloadedFileName", "extractedFileName",
                          "sizeCurrDownl", "sizeForView", "Archive1stVolumeFilename"}));
}

void ModelTest::backupOfAnInterruptedSaveWins()
{
    QByteArray fromBackup;
    QByteArray fromList;
    {
        auto model = makeModel({QStringLiteral("http://files.example/backup")});
        // Saves a one-link list and keeps its bytes, then saves a two-link list over it.
        QVERIFY(model->saveToFile());
        fromBackup = readAll(savedListPath());
    }
    {
        auto model = makeModel(
            {QStringLiteral("http://files.example/a"), QStringLiteral("http://files.example/b")});
        QVERIFY(model->saveToFile());
        fromList = readAll(savedListPath());
    }
    // Writing the first bytes to the backup path stands for a save stopped midway.
    QVERIFY(writeAll(savedListPath() + QLatin1Char('-'), fromBackup));

    auto model = makeModel();
    QCOMPARE(model->rowCount(), 1);
    // The model reads the backup, not the list, and the backup takes the list's place: only
    // modelState.xml remains, holding the backup's bytes.
    QCOMPARE(itemAt(*model, 0)->initialURL(), QStringLiteral("http://files.example/backup"));
    QCOMPARE(savedListFiles(), QStringList{QStringLiteral("modelState.xml")});
    QCOMPARE(readAll(savedListPath()), fromBackup);
}

void ModelTest::unreadableListIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asBackup");

    // unknownClass names a root class no factory makes; noList has a model element without a root.
    const QByteArray unknownClass =
        "<?xml version=\"1.0\"?>\n<model objectId=\"1\" className=\"DownloadCollectionModel\">"
        "<rootItem objectId=\"2\" className=\"NoSuchItem\"/></model>\n";
    const QByteArray noList =
        "<?xml version=\"1.0\"?>\n<model objectId=\"1\" className=\"DownloadCollectionModel\"/>\n";
    // Five broken contents, each written once as the list and once as the backup.
    for (bool asBackup : {false, true}) {
        const char* const where = asBackup ? " as backup" : "";
        QTest::addRow("cut short%s", where) << QByteArray("<?xml version=\"1.0\"?>\n<model "
                                                          "objectId=\"1\" className=\"Download")
                                            << asBackup;
        QTest::addRow("not XML%s", where) << QByteArray("\x01\x02 not a list") << asBackup;
        QTest::addRow("empty file%s", where) << QByteArray() << asBackup;
        QTest::addRow("unknown class%s", where) << unknownClass << asBackup;
        QTest::addRow("no list in it%s", where) << noList << asBackup;
    }
    // Each item inside the one before: the reader gives up at its depth limit.
    QByteArray nested = "<?xml version=\"1.0\"?>\n<model objectId=\"1\" "
                        "className=\"DownloadCollectionModel\"><rootItem objectId=\"2\" "
                        "className=\"TreeItem\">";
    for (int level = 0; level < 100000; ++level) {
        nested += "<childItems objectId=\"i" + QByteArray::number(level) +
                  "\" className=\"TreeItem\" InitialURL=\"http://files.example/" +
                  QByteArray::number(level) + "\">";
    }
    QTest::newRow("100,000 items nested") << nested << false;
    // Each item two levels deep, but each one's alias makes a tree of 1,000
    // levels: the reader counts the depth that aliases reach.
    QTest::newRow("1,000 items chained through aliases") << chainedList(1000) << false;
}

void ModelTest::unreadableListIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asBackup);

    // Two runs in one folder: each writes the broken content, expects the warning, checks what was
    // read and that the content was kept aside, then saves a list with one new link. In the backup
    // case run 1 has no list to fall back on, since init removed it, and reads nothing.
    const QString written = asBackup ? savedListPath() + QLatin1Char('-') : savedListPath();
    const QString aside = savedListPath() + QStringLiteral(".unreadable");
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(writeAll(written, content));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is unreadable; kept as"));
        auto model = makeModel();
        // A broken backup leaves the list itself, saved by the first run.
        QCOMPARE(model->rowCount(), asBackup && run == 2 ? 1 : 0);
        // A second unreadable list does not replace the first one kept aside.
        const QString keptAs = run == 1 ? aside : aside + QStringLiteral("-2");
        QCOMPARE(readAll(keptAs), content);
        QVERIFY(QFile::exists(keptAs));

        model->addUrls({QUrl(QStringLiteral("http://files.example/new"))}, false);
        QVERIFY(model->saveToFile());
    }
    // The first copy set aside still holds the first run's content, and a fresh model reads the
    // one link the second run saved.
    QCOMPARE(readAll(aside), content);
    QCOMPARE(savedListFiles(), (QStringList{QStringLiteral("modelState.xml"),
                                            QStringLiteral("modelState.xml.unreadable"),
                                            QStringLiteral("modelState.xml.unreadable-2")}));
    auto model = makeModel();
    QCOMPARE(model->rowCount(), 1);
}

void ModelTest::unreadableBackupFallsBackToTheList()
{
    {
        auto model = makeModel(links(2));
        QVERIFY(model->saveToFile());
    }
    // The good two-item list stays byte for byte as saved, and the truncated backup written beside
    // it is set aside as .unreadable, leaving no backup file behind.
    const QByteArray list = readAll(savedListPath());
    QVERIFY(writeAll(savedListPath() + QLatin1Char('-'), "<model"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is unreadable; kept as"));
    auto model = makeModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(readAll(savedListPath()), list);
    QCOMPARE(readAll(savedListPath() + QStringLiteral(".unreadable")), QByteArray("<model"));
    QVERIFY(!QFile::exists(savedListPath() + QLatin1Char('-')));
}

// The deepest chain the reader takes: model, root and 62 items. Written back
// as the tree it became, it reads again the same.
void ModelTest::chainAtTheDepthLimitComesBackAfterASave()
{
    const int count = 62;
    // chainOf follows child(0) from row 0 and returns an empty list if any node on the way has
    // more than one child, so a match means one straight chain in that order.
    auto chainOf = [](DownloadCollectionModel& model) {
        QStringList chain;
        for (TreeItem* item = itemAt(model, 0); item; item = item->child(0)) {
            chain.append(item->initialURL());
            if (item->childCount() > 1) {
                return QStringList();
            }
        }
        return chain;
    };
    QStringList expected = links(count);
    // The last item written, item 61, is the top of the chain, so the links come in reverse.
    std::reverse(expected.begin(), expected.end());

    QVERIFY(writeAll(savedListPath(), chainedList(count)));
    // Each item but the last is already a child of the next one.
    for (int i = 1; i < count; ++i) {
        // One warning per item listed twice, 61 in all, each registered before the model reads.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    }
    {
        auto model = makeModel();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(chainOf(*model), expected);
        QVERIFY(model->saveToFile());
    }
    auto model = makeModel();
    QCOMPARE(chainOf(*model), expected);
    QCOMPARE(savedListFiles(), QStringList{QStringLiteral("modelState.xml")});

    // 63 items make 65 levels with model and root, one past the limit: the list is set aside and
    // nothing is read.
    QVERIFY(writeAll(savedListPath(), chainedList(count + 1)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("objects nested deeper than 64 levels"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is unreadable; kept as"));
    QCOMPARE(makeModel()->rowCount(), 0);
}

void ModelTest::itemNamedTwiceInTheListIsTakenOnce()
{
    {
        auto model = makeModel(links(1));
        QVERIFY(model->saveToFile());
    }
    QString text = QString::fromUtf8(readAll(savedListPath()));
    // Items without children are written as self-closing elements; the first match is the one
    // item, and its objectId is named again right after it.
    const QRegularExpressionMatch item =
        QRegularExpression(QStringLiteral("<childItems objectId=\"(\\w+)\"[^>]*/>")).match(text);
    QVERIFY(item.hasMatch());
    text.insert(item.capturedEnd(),
                QStringLiteral("<childItems objectId=\"%1\"/>").arg(item.captured(1)));
    QVERIFY(writeAll(savedListPath(), text.toUtf8()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    auto model = makeModel();
    // Reading warns once for the repeated name and keeps one row.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(itemAt(*model, 0)->initialURL(), links(1).constFirst());
}

void ModelTest::failedSaveKeepsThePreviousList()
{
    // Root is not bound by folder permissions, so the save could not be made to fail there.
    if (geteuid() == 0) {
        QSKIP("folder permissions do not bind root");
    }
    {
        auto model = makeModel(links(1));
        QVERIFY(model->saveToFile());
    }
    const QByteArray previous = readAll(savedListPath());
    const QString folder = QFileInfo(savedListPath()).absolutePath();
    const QFile::Permissions permissions = QFileInfo(folder).permissions();
    // A folder readable and searchable only by its owner takes no new files, so the save must
    // fail.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    auto model = makeModel(links(3));
    const bool saved = model->saveToFile();
    // Permissions are restored before any check, so a failed check does not leave the folder
    // locked.
    QVERIFY(QFile::setPermissions(folder, permissions));
    QVERIFY(!saved);
    // The failed save must leave the previous list byte for byte and no other file beside it.
    QCOMPARE(readAll(savedListPath()), previous);
    QCOMPARE(savedListFiles(), QStringList{QStringLiteral("modelState.xml")});
}

void ModelTest::overlongLinkDropsOnlyItsItem()
{
    {
        auto model = makeModel(links(3));
        QVERIFY(model->saveToFile());
    }
    // A 5 MB link in the middle one, as a tampered file may hold.
    QByteArray saved = readAll(savedListPath());
    const QByteArray middle = links(3).at(1).toUtf8();
    const int at = saved.indexOf("InitialURL=\"" + middle + "\"");
    QVERIFY(at > 0);
    // Replaces the whole attribute, from InitialURL=" through its closing quote, with a link of
    // five million 'x' after the prefix.
    saved.replace(at, int(qstrlen("InitialURL=\"")) + middle.size() + 1,
                  "InitialURL=\"http://files.example/" + QByteArray(5 * 1000 * 1000, 'x') + "\"");
    QVERIFY(writeAll(savedListPath(), saved));

    // Only the object holding the long link is dropped, with a warning naming it; the items on
    // either side are read, the third renumbered to priority 1, and the next save writes a small
    // file without that link.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("dropped object with name:  \"childItems\""
                                            " , className:  \"TreeItem\""));
    auto model = makeModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(itemAt(*model, 0)->initialURL(), links(3).at(0));
    QCOMPARE(itemAt(*model, 1)->initialURL(), links(3).at(2));
    QCOMPARE(itemAt(*model, 1)->priority(), 1);
    QVERIFY(model->saveToFile());
    QVERIFY(readAll(savedListPath()).size() < 10000);
}

// The extracted files of all items together are listed within a budget that
// keeps the saved list within what the next start reads, also where every
// character is written as six bytes (a quote as "&quot;"): with the
// listings at their budget, a change is saved and read back whole.
void ModelTest::listingsThatFillTheirBudgetAreSavedWhole()
{
    // Their own limits alone would let these items outgrow what is read.
    const int items = 12;
    const int pathsPerItem = 15;
    // Each path is "/row/i/" plus kMaxSavedText / 16 quote characters, so fifteen fit one item's
    // own limit, while twelve such items at six bytes per quote would exceed kMaxSavedListBytes,
    // as the QVERIFY confirms.
    const int pathLength = ItemDC::kMaxSavedText / 16;
    QVERIFY(qint64(items) * pathsPerItem * pathLength * 6 >
            DownloadCollectionModel::kMaxSavedListBytes);
    auto model = makeModel(links(items));
    {
        testsupport::LogCapture log;
        for (int row = 0; row < items; ++row) {
            QStringList paths;
            for (int i = 0; i < pathsPerItem; ++i) {
                paths.append(QStringLiteral("/%1/%2/").arg(row).arg(i) +
                             QString(pathLength, QLatin1Char('"')));
            }
            ItemDC record;
            record.setId(itemAt(*model, row)->id());
            record.setExtractedFileName(paths);
            model->on_extractedFileNamesChange(record);
        }
        // Once for each item that did not get all its files listed.
        QCOMPARE(log.text().count(QStringLiteral("are not listed")), 7);
    }
    qint64 listed = 0;
    for (int row = 0; row < items; ++row) {
        listed += itemAt(*model, row)->extractedTextLength();
    }
    // The total listed stays within kMaxListedText and falls short of it by less than one path
    // with its prefix, so the budget is filled as far as whole paths allow.
    QVERIFY(listed <= DownloadCollectionModel::kMaxListedText);
    QVERIFY(listed > DownloadCollectionModel::kMaxListedText - pathLength - 10);
    QCOMPARE(itemAt(*model, 4)->extractedFileName().size(), pathsPerItem);
    QCOMPARE(itemAt(*model, 6)->extractedFileName(), QStringList());

    // Adding a link schedules a save; the file stays within kMaxSavedListBytes, and the next model
    // reads all thirteen rows with each list as it was.
    model->addUrls({QUrl(QStringLiteral("http://files.example/late.rar"))}, false);
    QVERIFY(model->saveToFile());
    QVERIFY(QFileInfo(savedListPath()).size() <= DownloadCollectionModel::kMaxSavedListBytes);
    auto next = makeModel();
    QCOMPARE(next->rowCount(), items + 1);
    for (int row = 0; row < next->rowCount(); ++row) {
        QStringList expected = itemAt(*model, row)->extractedFileName();
        // An empty list of files reads back as one empty path.
        if (expected.isEmpty()) {
            expected.append(QString());
        }
        QCOMPARE(itemAt(*next, row)->extractedFileName(), expected);
    }

    // The list read back counts as full too.
    ItemDC record;
    record.setId(itemAt(*next, items)->id());
    record.setExtractedFileName({QStringLiteral("/late/") + QString(pathLength, QLatin1Char('x'))});
    // A path as long as the others is refused for the late item, whose list stays one empty path.
    next->on_extractedFileNamesChange(record);
    QCOMPARE(itemAt(*next, items)->extractedFileName(), QStringList{QString()});
    // Both models are destroyed first; init then deletes the large list files at once.
    next.reset();
    model.reset();
    init();
}

void ModelTest::changesAreSavedOnTheirOwn_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saved");

    // Structural and file changes schedule a save of their own; progress reports do not.
    for (const char* change : {"added", "removed", "moved", "status", "paused", "continued",
                               "file name", "extracted file", "actual link", "first volume"}) {
        QTest::newRow(change) << change << true;
    }
    // The progress of a download changes many times a second.
    for (const char* change : {"bytes on disk", "percent", "speed", "waiting", "size"}) {
        QTest::newRow(change) << change << false;
    }
}

void ModelTest::changesAreSavedOnTheirOwn()
{
    QFETCH(QString, change);
    QFETCH(bool, saved);

    auto model = makeModel(links(3));
    // A model that added links starts with a save scheduled; the delay is shortened to 20 so the
    // automatic save comes quickly.
    model->setAutoSaveDelay(20);
    QVERIFY(model->saveScheduled());
    // The exit save takes what was scheduled along.
    QVERIFY(model->saveToFile());
    QVERIFY(!model->saveScheduled());
    // Removing the file means that whatever the wait below finds can only come from the automatic
    // save.
    QVERIFY(QFile::remove(savedListPath()));

    ItemDC record;
    record.setId(itemAt(*model, 1)->id());
    if (change == QLatin1String("added")) {
        model->addUrls({QUrl(QStringLiteral("http://files.example/added"))}, false);
    } else if (change == QLatin1String("removed")) {
        QVERIFY(model->removeItemById(record.id()));
    } else if (change == QLatin1String("moved")) {
        model->moveItems({model->index(1, 0)}, -1);
    } else if (change == QLatin1String("status")) {
        record.assignStatus(Failed);
        model->on_statusChange(record);
    } else if (change == QLatin1String("paused")) {
        model->pauseItem(model->index(1, 0));
    } else if (change == QLatin1String("continued")) {
        model->continueItem(model->index(1, 0));
    } else if (change == QLatin1String("file name")) {
        record.setDownloadedFileName(QStringLiteral("/downloads/item1.rar"));
        model->on_downloadedFileNameChange(record);
    } else if (change == QLatin1String("extracted file")) {
        record.setExtractedFileName({QStringLiteral("/downloads/item1.avi")});
        model->on_extractedFileNameChange(record);
    } else if (change == QLatin1String("actual link")) {
        record.setActualURL(QStringLiteral("http://cdn.example/item1.rar"));
        model->on_actualURLChange(record);
    } else if (change == QLatin1String("first volume")) {
        record.setArchive1stVolumeFilename(QStringLiteral("/downloads/item1.part1.rar"));
        model->on_archive1tsFilenameChanged(record);
    } else if (change == QLatin1String("bytes on disk")) {
        record.setSizeCurrDownl(100);
        model->on_sizeCurrDownlChange(record);
    } else if (change == QLatin1String("percent")) {
        record.setPercentDWL(7);
        model->on_percentDownloadChange(record);
    } else if (change == QLatin1String("speed")) {
        record.setSpeed(12.5);
        model->on_speedChange(record);
    } else if (change == QLatin1String("waiting")) {
        record.setWaiting(30);
        model->on_waitingTimeChange(record);
    } else if (change == QLatin1String("size")) {
        record.setSize(1000);
        model->on_sizeChange(record);
    }
    // Progress reports stop here: they leave no save scheduled.
    QCOMPARE(model->saveScheduled(), saved);
    if (!saved) {
        return;
    }
    // Written on its own, complete; the next start reads the list as it is.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(savedListPath()).endsWith("</model>\n"), 30000);
    // No backup is left once the save completes.
    QVERIFY(!QFile::exists(savedListPath() + QLatin1Char('-')));
    auto next = makeModel();
    QCOMPARE(next->rowCount(), model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        QVariantMap expected = testfixture::snapshot(*itemAt(*model, row));
        QVariantMap read = testfixture::snapshot(*itemAt(*next, row));
        // Fields the saved list does not hold are removed from both snapshots before comparing.
        for (const char* runOnly : {"id", "timeMark", "speed", "waiting", "lastError"}) {
            expected.remove(QString::fromLatin1(runOnly));
            read.remove(QString::fromLatin1(runOnly));
        }
        // An empty list of files reads back as one empty path.
        if (expected.value(QStringLiteral("extractedFileName")).toStringList().isEmpty()) {
            expected.insert(QStringLiteral("extractedFileName"), QStringList{QString()});
        }
        QCOMPARE(read, expected);
    }
}

// One executable serves as the test and as its own child: with exactly "--child <scenario>" it
// runs the scenario and exits, otherwise QTest::qExec runs every ModelTest slot with the given
// arguments. The QCoreApplication is made first in both cases.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == kChildOption) {
        return runChildScenario(QString::fromLocal8Bit(argv[2]));
    }
    ModelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_model.moc"
