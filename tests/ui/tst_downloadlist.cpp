/*
 * Drives the download list through its tree view, list model and cell delegate in the Fusion
 * style. Each test builds a ListFixture, which points the download folder at a temporary
 * directory, parents model and view to one widget and fills the model with TreeItem rows made from
 * Row values. Selections are made through the view's selection model, and the tests then call view
 * slots or send keys and mouse clicks. Results are read from signal spies, the model's rows, files
 * on disk, the clipboard and grabbed or delegate-painted images. Several tests change settings or
 * the application style and put them back before they end.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include "dialogbuttons.h"
#include "downloadlist/downloadcollectiondelegate.h"
#include "downloadlist/downloadcollectiontreeview.h"
#include "faketranslator.h"
#include "model/downloadcollectionmodel.h"
#include "player/playermanager.h"
#include "settings/definitions.h"
#include "taskfixture.h"
#include "temporarysetting.h"
#include "translation/uitexts.h"

using testsupport::temporarily;
using uitest::ModalWatcher;

namespace {

// One list row as the fixture builds it: status and play state, the item's link, the downloaded
// file, the extracted files and the percentage shown in the progress column.
struct Row
{
    // Every argument but the status has a default, so Row(Queued) gives a queued row with no link,
    // no files and 0 percent.
    Row(int status, int play = PlayQueued, const QString& link = QString(),
        const QString& downloaded = QString(), const QStringList& extracted = QStringList(),
        int percent = 0)
        : status(status)
        , play(play)
        , link(link)
        , downloaded(downloaded)
        , extracted(extracted)
        , percent(percent)
    {}

    // A download status such as Waiting or Complete. oneRowPerStatus depends on these values
    // matching the row positions they get there.
    int status;
    // The play state (PlayQueued, PlayReady, ...), which picks the play column's picture and
    // whether a double click plays or opens the folder.
    int play;
    QString link;
    // Empty when the item has no file on disk. Cancel deletes this file, and it is the path
    // signalStopExtraction and signalOpenFolder carry.
    QString downloaded;
    // Files unpacked from the download. A click plays the first of these whose extension the video
    // setting lists.
    QStringList extracted;
    // Passed to setPercentDWL. A value of -1 is drawn as an empty bar labelled 0%.
    int percent;
};

// A view over a list model whose rows the test sets, inside a parent widget
// (the cancel question needs one), in a download folder of its own.
class ListFixture
{
public:
    // The download folder is set before the model and view exist, so both see the temporary folder
    // from the start.
    explicit ListFixture(const QList<Row>& rows)
    {
        m_folder = m_root.path() + QStringLiteral("/downloads");
        QDir().mkpath(m_folder);
        settings::LocalSettings_VideoFolder.setValue(m_folder);
        // Removes the file at the model's savedListPath before the model is created.
        QFile::remove(DownloadCollectionModel::savedListPath());
        // Model and view are children of parent and are destroyed with it. The delegate takes the
        // view as its parent.
        model = new DownloadCollectionModel(&parent);
        view = new DownloadCollectionTreeView(&parent);
        view->setItemDelegate(new DownloadCollectionDelegate(view));
        view->setCollectionModel(model);
        parent.resize(800, 400);
        view->resize(800, 400);
        // The rows go in only after the view holds the model, so the view sees them as a model
        // change.
        setRows(rows);
    }

    // Replaces the model's whole tree in one call, which is how the tests fill a list that is
    // already shown or make it empty again.
    void setRows(const QList<Row>& rows)
    {
        // A fresh root with RootStatus on each call. Each Row becomes a direct child in list
        // order, so row n of the model is rows[n].
        auto* root = new TreeItem();
        root->assignStatus(RootStatus);
        for (const Row& row : rows) {
            auto* item = new TreeItem(row.link, root);
            item->assignStatus(row.status);
            item->assignPlay(row.play);
            item->setDownloadedFileName(row.downloaded);
            item->setExtractedFileName(row.extracted);
            item->setPercentDWL(row.percent);
            root->appendChild(item);
        }
        model->setRootItem(root);
    }

    // Inside outside(), so paths built from outside() are siblings of the download folder, not
    // inside it.
    QString folder() const { return m_folder; }
    QString outside() const { return m_root.path(); }

    // Writes four bytes to path and returns the same path, so a file can be created inside a list
    // initialiser. The directory must already exist.
    QString makeFile(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("data");
        return path;
    }

    // Clears the selection, then selects each listed row whole. The first listed row becomes
    // current, and NoUpdate leaves the selection as it is; an empty list leaves the current index
    // alone.
    void select(const QList<int>& rows)
    {
        view->selectionModel()->clearSelection();
        for (int row : rows) {
            view->selectionModel()->select(model->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!rows.isEmpty()) {
            view->selectionModel()->setCurrentIndex(model->index(rows.first(), 0),
                                                    QItemSelectionModel::NoUpdate);
        }
    }

    // Status of the item in column 0 of each row, top to bottom, so a test can compare the whole
    // list in one QCOMPARE.
    QList<int> statuses() const
    {
        QList<int> result;
        for (int row = 0; row < model->rowCount(); ++row) {
            result.append(model->getItem(model->index(row, 0))->status());
        }
        return result;
    }

    // Each row's initialURL in list order. After a move or a cancel this shows which rows are left
    // and in what order.
    QStringList links() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row) {
            result.append(model->getItem(model->index(row, 0))->initialURL());
        }
        return result;
    }

    QWidget parent;
    DownloadCollectionModel* model = nullptr;
    DownloadCollectionTreeView* view = nullptr;

private:
    // Deleted with the fixture, together with the download folder and every file the test made in
    // it.
    QTemporaryDir m_root;
    QString m_folder;
};

// Seven rows in the order Waiting, Queued, Downloading, Connecting, Complete, Paused, Failed. Each
// link ends in its status number, so links tell rows apart.
QList<Row> oneRowPerStatus()
{
    QList<Row> rows;
    for (int status : {Waiting, Queued, Downloading, Connecting, Complete, Paused, Failed}) {
        rows.append({status, PlayQueued, QStringLiteral("http://host.example/%1").arg(status)});
    }
    return rows;
}

// Records what the delegate asks the style to paint as a progress bar.
class RecordingStyle : public QProxyStyle
{
public:
    // Wraps a new Fusion style, so everything except the recording looks as it does under the
    // style initTestCase sets.
    RecordingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}

    // For each CE_ProgressBar it copies the option and notes the widget, then draws as usual, so
    // the picture is the same as without recording.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ProgressBar) {
            if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
                bars.append(*bar);
                widgets.append(widget);
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because drawControl is const. Entries come in drawing order.
    mutable QList<QStyleOptionProgressBar> bars;
    mutable QList<const QWidget*> widgets;
};

// hideText: the cell's own text in white, so that only what the delegate
// adds shows.
QImage paintCell(const QModelIndex& index, const QRect& cell, bool hideText = false)
{
    // Ten pixels larger than the cell's right and bottom edges, so any painting past the cell is
    // still visible to nonWhitePixels.
    QImage image(cell.right() + 10, cell.bottom() + 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    // Only State_Enabled is set: no selection or focus colour can show up in the image.
    option.state = QStyle::State_Enabled;
    option.palette = QApplication::palette();
    if (hideText) {
        option.palette.setColor(QPalette::Text, Qt::white);
    }
    // Small enough for the percentage text below the bar to stay under it.
    option.font = QApplication::font();
    option.font.setPixelSize(6);
    // A temporary delegate with no parent. option.widget stays null, so the style receives no
    // widget.
    DownloadCollectionDelegate().paint(&painter, option, index);
    return image;
}

// The picture as it shows over white.
QImage onWhite(const QString& picture)
{
    // Painting the picture over white reproduces what the delegate leaves on a white RGB32 image,
    // so the two can be compared pixel for pixel.
    const QImage source(picture);
    QImage image(source.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, source);
    return image;
}

// Counts pixels that are not pure white. Both edges of area are included, so QRect(0, 0, 2, 25)
// covers columns 0 and 1 of rows 0 to 24.
int nonWhitePixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// QtTest runs these slots in the order declared. Each _data slot supplies the rows for the slot
// with the same name.
class DownloadListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandStatesFollowTheSelection_data();
    void commandStatesFollowTheSelection();
    void pauseTogglePausesRunningAndContinuesStopped();
    void cancelAsksOnlyWhenSomethingIsUnfinished_data();
    void cancelAsksOnlyWhenSomethingIsUnfinished();
    void cancelDeletesFilesOfUnfinishedItemsInsideTheFolderOnly();
    void cancelDeletesFilesInAnEarlierDownloadFolder();
    void cancelStopsThePlayerOnTheFile();
    void cancelOfAScatteredSelectionKeepsTheOtherRows();
    void cancelOfManyRowsMovesTheCurrentRowOnce_data();
    void cancelOfManyRowsMovesTheCurrentRowOnce();
    void moveKeepsTheMovedRowsSelected();
    void copyLinksPutsOneLinkALine();
    void commandsTakeTheWholeSelectedRows_data();
    void commandsTakeTheWholeSelectedRows();
    void playOrOpenFolder_data();
    void playOrOpenFolder();
    void keysActOnTheSelectionOnly();
    void contextMenuOffersWhatTheSelectionAllows();
    void emptyListShowsOnlyTheHint();
    void horizontalScrollBarOnlyWithRows();
    void offlineHintIsPaintedOverTheRows();
    void delegateDescribesTheProgressBar_data();
    void delegateDescribesTheProgressBar();
    void delegateBarStaysInsideItsCell();
    void delegateCentresThePlayPicture_data();
    void delegateCentresThePlayPicture();
    void columnsFitTheirTexts();
    void statusTextsShowWhole_data();
    void statusTextsShowWhole();
};

// Fusion draws the same on every platform, which the pixel counts and the delegate positions below
// depend on.
void DownloadListTest::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// Each of the last three columns is the expected value of one argument of
// signalButtonchangePauseImage. A Complete row in the selection turns off all three, even next to
// Failed, which on its own allows Resume.
void DownloadListTest::commandStatesFollowTheSelection_data()
{
    QTest::addColumn<QList<int>>("rows"); // rows of oneRowPerStatus(), by status
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<bool>("cancel");

    QTest::newRow("nothing selected") << QList<int>{} << false << false << false;
    QTest::newRow("downloading") << QList<int>{Downloading} << true << false << true;
    QTest::newRow("waiting, queued, connecting")
        << QList<int>{Waiting, Queued, Connecting} << true << false << true;
    QTest::newRow("paused") << QList<int>{Paused} << false << true << true;
    QTest::newRow("paused and failed") << QList<int>{Paused, Failed} << false << true << true;
    QTest::newRow("complete") << QList<int>{Complete} << false << false << false;
    // A running and a paused row together allow neither Pause nor Resume, since the two commands
    // would conflict, but they still allow Cancel.
    QTest::newRow("running and paused")
        << QList<int>{Downloading, Paused} << false << false << true;
    QTest::newRow("failed and complete") << QList<int>{Failed, Complete} << false << false << false;
}

void DownloadListTest::commandStatesFollowTheSelection()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, pause);
    QFETCH(bool, resume);
    QFETCH(bool, cancel);

    ListFixture list(oneRowPerStatus());
    // The spy is created before select so that it catches the signal the selection change sends.
    QSignalSpy states(list.view, &DownloadCollectionTreeView::signalButtonchangePauseImage);
    // Rows are in status order, so a status is its row.
    list.select(rows);
    // The order matches the signal's arguments, and QVariants from bools compare equal to the
    // spy's entries.
    const QList<QVariant> expected{pause, resume, cancel};
    // With nothing selected, clearing an already empty selection need not emit anything, so only
    // the explicit update below is checked in that case.
    if (!rows.isEmpty()) {
        QVERIFY(!states.isEmpty()); // a change of the selection tells at once
        QCOMPARE(states.takeLast(), expected);
    }
    // Asking again with an unchanged selection has to report the same three states.
    list.view->updatePauseCancelState();
    QCOMPARE(states.takeLast(), expected);
}

// Selects one running, one finished and two stopped rows. The toggle pauses the running row,
// leaves the complete row alone and queues Paused and Failed again.
void DownloadListTest::pauseTogglePausesRunningAndContinuesStopped()
{
    ListFixture list(oneRowPerStatus());
    // One command for all rows: the scheduler makes one pass for it.
    QSignalSpy command(list.model, &DownloadCollectionModel::signalDownloadItemsPausedAndContinued);
    QSignalSpy paused(list.model, &DownloadCollectionModel::signalPauseDownloadItemWithID);
    QSignalSpy continued(list.model, &DownloadCollectionModel::signalContinueDownloadItemWithID);
    // Looks up the item id of a row. Because rows follow status order, idOf(Paused) is the id of
    // the Paused row.
    auto idOf = [&](int row) { return list.model->getItem(list.model->index(row, 0))->id(); };

    list.select({Downloading, Complete, Paused, Failed});
    list.view->pauseDownloadItem();

    // Trace: Downloading at row 2 becomes Paused, Complete at row 4 stays, and Paused and Failed
    // at rows 5 and 6 both become Queued.
    QCOMPARE(list.statuses(),
             (QList<int>{Waiting, Queued, Paused, Connecting, Complete, Queued, Queued}));
    QCOMPARE(command.size(), 1);
    // The first argument holds the ids that were paused and the second the ids that were
    // continued, in row order. The per-item signals must not fire at all.
    QCOMPARE(command.first().at(0).value<QList<int>>(), QList<int>{idOf(Downloading)});
    QCOMPARE(command.first().at(1).value<QList<int>>(), (QList<int>{idOf(Paused), idOf(Failed)}));
    QCOMPARE(paused.size() + continued.size(), 0);

    // Nothing selected: nothing happens.
    list.select({});
    list.view->pauseDownloadItem();
    QCOMPARE(command.size(), 1);
}

void DownloadListTest::cancelAsksOnlyWhenSomethingIsUnfinished_data()
{
    // Each row lists the selection, the setting before, the button the dialog watcher presses,
    // whether it ticks the box, and then the expectations: whether a dialog appeared, whether the
    // rows left and what the setting is afterwards.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("warningOn");
    QTest::addColumn<int>("answer"); // QDialogButtonBox::StandardButton
    QTest::addColumn<bool>("tickBox");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("warningAfter");

    const int yes = QDialogButtonBox::Yes;
    const int no = QDialogButtonBox::No;
    // Answering No keeps the rows and leaves the warning on.
    QTest::newRow("running, no") << QList<int>{Downloading} << true << no << false << true << false
                                 << true;
    QTest::newRow("running, yes") << QList<int>{Downloading, Queued} << true << yes << false << true
                                  << true << true;
    // Yes with the box ticked removes the Paused row and turns the warning off for later cancels.
    QTest::newRow("yes, don't ask again")
        << QList<int>{Paused} << true << yes << true << true << true << false;
    QTest::newRow("warning off") << QList<int>{Downloading} << false << no << false << false << true
                                 << false;
    // Only finished rows are selected, so no dialog appears, the rows go and the setting is
    // unchanged.
    QTest::newRow("complete and failed go without asking")
        << QList<int>{Complete, Failed} << true << no << false << false << true << true;
}

void DownloadListTest::cancelAsksOnlyWhenSomethingIsUnfinished()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, warningOn);
    QFETCH(int, answer);
    QFETCH(bool, tickBox);
    QFETCH(bool, asked);
    QFETCH(bool, removed);
    QFETCH(bool, warningAfter);

    // Kept as a named guard so the setting stays changed for the rest of the test.
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, warningOn);
    ListFixture list(oneRowPerStatus());
    list.select(rows);
    QStringList titles;
    // Every modal dialog gets its title written into titles and gets the chosen button pressed,
    // with the tick box set if asked.
    ModalWatcher answerer({uitest::noting(
        &titles, uitest::press(QDialogButtonBox::StandardButton(answer), tickBox))});
    list.view->on_ItemCancel();

    QCOMPARE(answerer.shown(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(titles.first(),
                 TranslatableText::translate(uitext::MainWindow::kCancelDownloadTitle));
    }
    // The fixture has seven rows, so a confirmed cancel of two rows leaves 5.
    QCOMPARE(list.model->rowCount(), removed ? 7 - rows.size() : 7);
    // Rows and statuses match one to one here, so checking each selected status covers each
    // selected row.
    for (int status : rows) {
        QCOMPARE(list.statuses().contains(status), !removed);
    }
    QCOMPARE(settings::LocalSettings_ShowCancelWarning.value(), warningAfter);
}

// Files of unfinished items go; a complete item's files stay; nothing
// outside the download folder is deleted, not even through a link.
void DownloadListTest::cancelDeletesFilesOfUnfinishedItemsInsideTheFolderOnly()
{
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    // Built empty first so that folder() and outside() are known before the rows that use them are
    // made.
    ListFixture list({});
    const QString own = list.folder();
    const QString outside = list.outside();
    // Row 3 points outside the folder three ways: a downloaded file next to the folder, an
    // extracted path that climbs out with "..", and a link whose target lies outside.
    list.setRows({
        {Downloading, PlayWaiting, QStringLiteral("http://a.example/part"),
         own + QStringLiteral("/part.bin")},
        {Failed,
         PlayFailed,
         QStringLiteral("http://a.example/movie.rar"),
         own + QStringLiteral("/movie.rar"),
         {own + QStringLiteral("/sub/movie.avi"), own + QStringLiteral("/sub/notes.txt")}},
        {Complete,
         PlayReady,
         QStringLiteral("http://a.example/done.avi"),
         own + QStringLiteral("/done.avi"),
         {own + QStringLiteral("/done.avi")}},
        {Paused,
         PlayPaused,
         QStringLiteral("http://a.example/escape"),
         outside + QStringLiteral("/outside.txt"),
         {own + QStringLiteral("/../outside2.txt"), own + QStringLiteral("/link.txt")}},
        {Queued, PlayQueued, QStringLiteral("http://a.example/kept")},
    });
    // The sub directory must exist before makeFile, which does not create directories.
    QDir().mkpath(own + QStringLiteral("/sub"));
    const QStringList deleted = {
        list.makeFile(own + QStringLiteral("/part.bin")),
        list.makeFile(own + QStringLiteral("/movie.rar")),
        list.makeFile(own + QStringLiteral("/sub/movie.avi")),
        list.makeFile(own + QStringLiteral("/sub/notes.txt")),
    };
    const QStringList kept = {
        list.makeFile(own + QStringLiteral("/done.avi")),
        list.makeFile(outside + QStringLiteral("/outside.txt")),
        list.makeFile(list.outside() + QStringLiteral("/outside2.txt")),
        list.makeFile(list.outside() + QStringLiteral("/target.txt")),
        list.makeFile(own + QStringLiteral("/unrelated.bin")),
    };
    // Creates own/link.txt as a link to outside/target.txt. The check below wants the link itself
    // left in place, and the target stays as well.
    QVERIFY(QFile::link(list.outside() + QStringLiteral("/target.txt"),
                        own + QStringLiteral("/link.txt")));
    QSignalSpy stops(list.model, &DownloadCollectionModel::signalStopExtraction);

    // Rows 0 to 3 are selected, so only the Queued row at index 4 is left unselected.
    list.select({0, 1, 2, 3});
    list.view->on_ItemCancel();

    QCOMPARE(list.links(), QStringList{QStringLiteral("http://a.example/kept")});
    for (const QString& file : deleted) {
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    }
    for (const QString& file : kept) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
    }
    QVERIFY(QFileInfo(own + QStringLiteral("/link.txt")).isSymLink());
    // Every unfinished item's archive extraction is stopped.
    QStringList stopped;
    // Each emission's first argument is the item's downloaded file. Row 2 is complete and sends
    // none, while row 3 sends its outside path although that file is kept.
    for (const QList<QVariant>& stop : stops) {
        stopped.append(stop.first().toString());
    }
    QCOMPARE(stopped,
             (QStringList{own + QStringLiteral("/part.bin"), own + QStringLiteral("/movie.rar"),
                          list.outside() + QStringLiteral("/outside.txt")}));
}

// After a change of the download folder an unfinished item's files are still
// in the folder it used; Cancel deletes them there, and still nothing in a
// folder that was never the download folder.
void DownloadListTest::cancelDeletesFilesInAnEarlierDownloadFolder()
{
    // The guard turns the question off so that on_ItemCancel runs without a dialog.
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    ListFixture list({});
    // The fixture's folder, which is the download folder until it is changed below.
    const QString earlier = list.folder();
    // A sibling of the download folder that never serves as the download folder.
    const QString never = list.outside() + QStringLiteral("/never");
    QDir().mkpath(never);
    const QString part = list.makeFile(earlier + QStringLiteral("/part.bin"));
    const QString extracted = list.makeFile(earlier + QStringLiteral("/part.avi"));
    const QString stranger = list.makeFile(never + QStringLiteral("/stranger.bin"));
    // Rows are added while the first folder is still the download folder, and the folder is
    // switched only after that.
    list.setRows({
        {Paused, PlayPaused, QStringLiteral("http://a.example/part"), part, {extracted}},
        {Failed, PlayFailed, QStringLiteral("http://a.example/stranger"), stranger},
    });
    // The new folder is never created; only the setting's value changes.
    auto folder = temporarily(settings::LocalSettings_VideoFolder,
                              QString(list.outside() + QStringLiteral("/new")));

    list.select({0, 1});
    list.view->on_ItemCancel();

    QCOMPARE(list.model->rowCount(), 0);
    QVERIFY(!QFile::exists(part));
    QVERIFY(!QFile::exists(extracted));
    // The Failed row's file lies in a folder that was never the download folder, so only its row
    // goes.
    QVERIFY(QFile::exists(stranger));
}

void DownloadListTest::cancelStopsThePlayerOnTheFile()
{
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    QTemporaryDir playerFolder;
    // The player path setting points at a fake player written into playerFolder, which records the
    // arguments it is started with.
    auto player =
        temporarily(settings::player__path, testfixture::writeFakePlayer(playerFolder.path()));
    ListFixture list({{Downloading, PlayReady, QStringLiteral("http://a.example/movie.avi")}});
    const QString movie = list.makeFile(list.folder() + QStringLiteral("/movie.avi"));
    // The file name is set after makeFile because the file's path is only known once the fixture
    // exists.
    list.model->getItem(list.model->index(0, 0))->setDownloadedFileName(movie);

    PlayerManager::instance()->play(movie);
    // Starting the player is asynchronous. QTRY_VERIFY keeps polling until the fake player has
    // written down its arguments.
    QTRY_VERIFY(!testfixture::playedArguments(playerFolder.path()).isEmpty());
    QCOMPARE(PlayerManager::instance()->playingFile(), movie);

    list.select({0});
    // The row is Downloading, so Cancel deletes the file being played and must stop the player
    // first.
    list.view->on_ItemCancel();
    QCOMPARE(PlayerManager::instance()->playingFile(), QString());
    QVERIFY(!QFile::exists(movie));
}

// Rows picked here and there leave in one command: the rows between them
// stay in their order with their files, the unfinished items' files go, and
// the scheduler hears of the whole command once.
void DownloadListTest::cancelOfAScatteredSelectionKeepsTheOtherRows()
{
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    ListFixture list({});
    // Ends with a slash so that file names can be appended directly.
    const QString own = list.folder() + QLatin1Char('/');
    QList<Row> rows;
    QStringList files;
    for (int row = 0; row < 9; ++row) {
        // Rows 0, 3 and 6 are Complete, rows 1, 4 and 7 Downloading, and rows 2, 5 and 8 Failed.
        const int status = row % 3 == 0 ? Complete : (row % 3 == 1 ? Downloading : Failed);
        const QString file = own + QStringLiteral("%1.bin").arg(row);
        files.append(file);
        rows.append({status,
                     PlayQueued,
                     QStringLiteral("http://host.example/%1").arg(row),
                     file,
                     {file + QStringLiteral(".avi")}});
    }
    list.setRows(rows);
    for (const QString& file : qAsConst(files)) {
        list.makeFile(file);
        list.makeFile(file + QStringLiteral(".avi"));
    }
    QStringList removed;
    // Records each removal as first-last so that the order and grouping of the model's removals
    // can be compared as text.
    connect(list.model, &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex&, int first, int last) {
                removed.append(QStringLiteral("%1-%2").arg(first).arg(last));
            });
    QSignalSpy told(list.model, &DownloadCollectionModel::signalDeleteURLsFromModel);

    // Listed out of order on purpose. Row 7 becomes current, since select makes the first listed
    // row current.
    list.select({7, 1, 3, 4, 8});
    list.view->on_ItemCancel();

    // Neighbouring rows merge into one removal and the runs go bottom first (7-8, then 3-4, then
    // 1), so each removal leaves the row numbers of the runs above it valid.
    QCOMPARE(removed, (QStringList{"7-8", "3-4", "1-1"}));
    QCOMPARE(told.size(), 1);
    // A single signal carries the ids of all five removed rows.
    QCOMPARE(told.first().first().value<QList<int>>().size(), 5);
    QCOMPARE(list.links(), (QStringList{"http://host.example/0", "http://host.example/2",
                                        "http://host.example/5", "http://host.example/6"}));
    // Row 3 is complete: only taken off the list.
    for (int row = 0; row < 9; ++row) {
        // Rows 1 and 4 (Downloading), 7 (Downloading) and 8 (Failed) are the unfinished selected
        // rows. Row 3 is selected but complete, and the other rows were never selected.
        const bool gone = QList<int>{1, 4, 7, 8}.contains(row);
        QCOMPARE(QFile::exists(files.at(row)), !gone);
        QCOMPARE(QFile::exists(files.at(row) + QStringLiteral(".avi")), !gone);
    }
}

void DownloadListTest::cancelOfManyRowsMovesTheCurrentRowOnce_data()
{
    // The selection is the rows first to last inclusive, in a list of 60 rows.
    QTest::addColumn<int>("first"); // of the selected rows, of 60
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("current");
    // The former row of the current row afterwards (the nearest staying row
    // above, else below, as the toolkit chooses); -1 for none.
    QTest::addColumn<int>("currentAfter");
    // How many currentChanged signals the whole cancel may send: at most one.
    QTest::addColumn<int>("currentChanges");

    QTest::newRow("rows above stay") << 10 << 49 << 20 << 9 << 1;
    // With rows 0 to 29 gone there is no row above the current one, so the current row moves to
    // former row 30.
    QTest::newRow("every row above goes") << 0 << 29 << 10 << 30 << 1;
    QTest::newRow("every row") << 0 << 59 << 0 << -1 << 1;
    // The current row is outside the selection, so it keeps pointing at the same item and
    // currentChanged never fires.
    QTest::newRow("current not selected") << 10 << 49 << 5 << 5 << 0;
}

// A long selection goes at once: the current row and the command state are
// not handed from row to row through every removal (each such step lays out
// the whole list, which froze the window for long lists).
void DownloadListTest::cancelOfManyRowsMovesTheCurrentRowOnce()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, current);
    QFETCH(int, currentAfter);
    QFETCH(int, currentChanges);

    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    QList<Row> rows;
    // Every row is Complete, so Cancel never asks and deletes no files, whatever the warning
    // setting says.
    for (int row = 0; row < 60; ++row) {
        rows.append({Complete, PlayReady, QStringLiteral("http://host.example/%1").arg(row)});
    }
    ListFixture list(rows);
    const QStringList before = list.links();
    // One range selection rather than sixty separate selects.
    list.view->selectionModel()->select(
        QItemSelection(list.model->index(first, 0), list.model->index(last, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.view->selectionModel()->setCurrentIndex(list.model->index(current, 0),
                                                 QItemSelectionModel::NoUpdate);
    QSignalSpy currentChanged(list.view->selectionModel(), &QItemSelectionModel::currentChanged);
    QSignalSpy states(list.view, &DownloadCollectionTreeView::signalButtonchangePauseImage);

    // The Delete key runs the same cancel that on_ItemCancel does.
    QTest::keyClick(list.view, Qt::Key_Delete);

    QCOMPARE(list.model->rowCount(), 60 - (last - first + 1));
    // For 10 to 49: before rows 0 to 9 followed by rows 50 to 59.
    QCOMPARE(list.links(), before.mid(0, first) + before.mid(last + 1));
    const QModelIndex now = list.view->currentIndex();
    // An invalid current index is compared as an empty link, which is what -1 expects.
    QCOMPARE(now.isValid() ? list.model->getItem(now)->initialURL() : QString(),
             currentAfter >= 0 ? before.at(currentAfter) : QString());
    QCOMPARE(currentChanged.size(), currentChanges);
    // Only one command state report, made after the removal, with everything off because nothing
    // is selected any more.
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first(), (QVariantList{false, false, false}));
    QVERIFY(list.view->selectionModel()->selectedRows().isEmpty());
}

void DownloadListTest::moveKeepsTheMovedRowsSelected()
{
    ListFixture list(oneRowPerStatus());
    const QStringList before = list.links();
    // Rows 2 and 3 (Downloading and Connecting) are selected, and the first of them is current.
    list.select({2, 3});

    // Control+Up moves both rows up one together, so the row above them, former row 1, drops below
    // the pair.
    QTest::keyClick(list.view, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(list.links(), (QStringList{before[0], before[2], before[3], before[1], before[4],
                                        before[5], before[6]}));
    QModelIndexList selected = list.view->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected.size(), 2);
    QCOMPARE(selected.at(0).row(), 1);
    QCOMPARE(selected.at(1).row(), 2);

    // Each move shifts the selected pair down past one row: from positions 1 and 2 to 2 and 3,
    // then to 3 and 4, past before[1] and before[4].
    list.view->on_MoveDown();
    list.view->on_MoveDown();
    QCOMPARE(list.links(), (QStringList{before[0], before[1], before[4], before[2], before[3],
                                        before[5], before[6]}));
    QCOMPARE(list.view->selectionModel()->selectedRows().size(), 2);
}

void DownloadListTest::copyLinksPutsOneLinkALine()
{
    ListFixture list({{Queued, PlayQueued, QStringLiteral("http://a.example/my movie.avi")},
                      {Queued, PlayQueued, QStringLiteral("http://b.example/x")},
                      {Queued, PlayQueued, QStringLiteral("http://c.example/y")}});
    // A known clipboard value shows whether copyLinks wrote anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    list.select({});
    // With nothing selected the clipboard must stay untouched, not be emptied.
    list.view->copyLinks();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    list.select({0, 2});
    QTest::keyClick(list.view, Qt::Key_C, Qt::ControlModifier);
    // The space in the first link is written as %20, and links are joined by a newline with none
    // after the last.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("http://a.example/my%20movie.avi\nhttp://c.example/y"));
}

void DownloadListTest::commandsTakeTheWholeSelectedRows_data()
{
    // Each selection step: row, first and last column (-1: the whole row).
    QTest::addColumn<QList<QList<int>>>("steps");
    QTest::addColumn<QStringList>("links"); // what Ctrl+C copies, in order

    QTest::newRow("rows in the order selected")
        << QList<QList<int>>{{3, -1, -1}, {0, -1, -1}} << QStringList{"/3", "/0"};
    // Selecting cells 2 to 4 of row 1 again takes row 1 out of its first place and puts it after
    // row 2.
    QTest::newRow("a row selected again counts once, where it was last selected")
        << QList<QList<int>>{{1, -1, -1}, {2, -1, -1}, {1, 2, 4}} << QStringList{"/2", "/1"};
    QTest::newRow("a few cells are no row") << QList<QList<int>>{{2, 2, 4}} << QStringList{};
    // Columns 0 to 4 and then 5 to the last column: together they make the whole row, so it counts
    // as selected.
    QTest::newRow("a row completed cell by cell")
        << QList<QList<int>>{{4, 0, 4}, {4, 5, DownloadCollectionModel::ColumnCount - 1}}
        << QStringList{"/4"};
}

// The commands act on the rows whose every column is selected, in the order
// the selection holds them, as the selection model's selectedRows gives
// them.
void DownloadListTest::commandsTakeTheWholeSelectedRows()
{
    QFETCH(QList<QList<int>>, steps);
    QFETCH(QStringList, links);

    QList<Row> rows;
    for (int row = 0; row < 5; ++row) {
        rows.append({Queued, PlayQueued, QStringLiteral("http://a.example/%1").arg(row)});
    }
    ListFixture list(rows);
    QItemSelectionModel* selection = list.view->selectionModel();
    // A step's column bounds are inclusive. -1 in the second place selects the whole row.
    for (const QList<int>& step : steps) {
        if (step.at(1) < 0) {
            selection->select(list.model->index(step.at(0), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            selection->select(QItemSelection(list.model->index(step.at(0), step.at(1)),
                                             list.model->index(step.at(0), step.at(2))),
                              QItemSelectionModel::Select);
        }
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(list.view, Qt::Key_C, Qt::ControlModifier);

    QStringList expected;
    for (const QString& link : links) {
        expected.append(QStringLiteral("http://a.example") + link);
    }
    QCOMPARE(QApplication::clipboard()->text(),
             expected.isEmpty() ? QStringLiteral("before") : expected.join(QLatin1Char('\n')));
    // The cancel state follows the same rows: it is on exactly when at least one whole row is
    // selected.
    QCOMPARE(list.view->pauseCancelState().cancel, !links.isEmpty());
}

void DownloadListTest::playOrOpenFolder_data()
{
    QTest::addColumn<int>("play");
    QTest::addColumn<QStringList>("extracted");
    // Expected argument of signalPlayVideo.
    QTest::addColumn<QString>("played"); // empty: the folder is opened instead

    const QStringList files = {QStringLiteral("/d/readme.txt"), QStringLiteral("/d/movie.avi"),
                               QStringLiteral("/d/second.mkv")};
    // readme.txt comes first but its extension is not listed, so the first video is movie.avi,
    // ahead of second.mkv.
    QTest::newRow("ready, first video")
        << int(PlayReady) << files << QStringLiteral("/d/movie.avi");
    QTest::newRow("ready, no video")
        << int(PlayReady) << QStringList{QStringLiteral("/d/readme.txt")} << QString();
    QTest::newRow("not ready") << int(PlayWaiting) << files << QString();
    QTest::newRow("impossible") << int(PlayImpossible) << files << QString();
}

void DownloadListTest::playOrOpenFolder()
{
    QFETCH(int, play);
    QFETCH(QStringList, extracted);
    QFETCH(QString, played);

    // Only avi and mkv count as videos during this test.
    auto videos = temporarily(settings::RemoteSettings_VideoFileExts, QStringLiteral("avi,mkv"));
    // Row 0 is a filler, so that the clicked row is not the first row.
    ListFixture list({{Queued, PlayQueued, QStringLiteral("http://a.example/other")},
                      {Complete, play, QStringLiteral("http://a.example/movie.rar"),
                       QStringLiteral("/d/movie.rar"), extracted}});
    QSignalSpy plays(list.view, &DownloadCollectionTreeView::signalPlayVideo);
    QSignalSpy folders(list.view, &DownloadCollectionTreeView::signalOpenFolder);
    // Mouse events need a shown, exposed window with real cell geometry.
    list.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.parent));

    const QRect cell =
        list.view->visualRect(list.model->index(1, DownloadCollectionModel::TitleColumn));
    // A click and then a double click on the title cell. A double click plays the first video if
    // there is one and otherwise opens the folder of the downloaded file.
    QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.view->viewport(), Qt::LeftButton, {}, cell.center());
    if (played.isEmpty()) {
        QCOMPARE(plays.size(), 0);
        QCOMPARE(folders.size(), 1);
        // The folder signal carries the downloaded file's path, not a directory.
        QCOMPARE(folders.first().first().toString(), QStringLiteral("/d/movie.rar"));
    } else {
        QCOMPARE(plays.size(), 1);
        QCOMPARE(plays.first().first().toString(), played);
        QCOMPARE(folders.size(), 0);
    }

    // A single click plays only on the play column.
    plays.clear();
    const QRect playCell =
        list.view->visualRect(list.model->index(1, DownloadCollectionModel::PlayColumn));
    // A single click on the play cell plays exactly when the double click did, so a click on the
    // title column never plays.
    QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, playCell.center());
    QCOMPARE(plays.size(), played.isEmpty() ? 0 : 1);
}

void DownloadListTest::keysActOnTheSelectionOnly()
{
    auto warning = temporarily(settings::LocalSettings_ShowCancelWarning, false);
    ListFixture list(oneRowPerStatus());
    list.select({1});
    // Row 1 is selected and current. None of the navigation keys below may move or widen that.
    const QModelIndex current = list.view->currentIndex();

    // Plain A is included to show that select-all needs Control.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_A}) {
        QTest::keyClick(list.view, key);
        QCOMPARE(list.view->currentIndex(), current);
        QCOMPARE(list.view->selectionModel()->selectedRows().size(), 1);
    }
    // Other modifiers held with Control do not matter.
    QTest::keyClick(list.view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // Control+Shift+A still selects all seven rows.
    QCOMPARE(list.view->selectionModel()->selectedRows().size(), 7);

    list.select({Complete, Failed});
    // Shift+Delete cancels as plain Delete does. Both rows are finished, so no question is asked
    // and no files are involved.
    QTest::keyClick(list.view, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(list.statuses(), (QList<int>{Waiting, Queued, Downloading, Connecting, Paused}));
}

void DownloadListTest::contextMenuOffersWhatTheSelectionAllows()
{
    ListFixture list(oneRowPerStatus());
    // Play is possible only on the Complete row, so the Play entry has an enabled case to compare.
    list.model->getItem(list.model->index(Complete, 0))->assignPlay(PlayReady);
    // Fills a fresh menu and writes each action as its text, with " (off)" when disabled and "-"
    // for a separator, so a whole menu compares as one list.
    const auto entries = [&] {
        QMenu menu;
        list.view->fillContextMenu(menu);
        QStringList result;
        for (QAction* action : menu.actions()) {
            result.append(action->isSeparator()
                              ? QStringLiteral("-")
                              : action->text() +
                                    (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return result;
    };

    list.select({Downloading});
    // A running row: Pause and Cancel are on, Resume is off, and Play is off because the row is
    // not ready. Open folder and moves stay on.
    QCOMPARE(entries(), (QStringList{"Play (off)", "Open folder", "-", "Resume (off)", "Pause",
                                     "Cancel", "-", "Move Up", "Move Down"}));
    list.select({Complete});
    QCOMPARE(entries(), (QStringList{"Play", "Open folder", "-", "Resume (off)", "Pause (off)",
                                     "Cancel (off)", "-", "Move Up", "Move Down"}));
    // Failed and Paused together allow Resume and Cancel but not Pause.
    list.select({Failed, Paused});
    QCOMPARE(entries(), (QStringList{"Play (off)", "Open folder", "-", "Resume", "Pause (off)",
                                     "Cancel", "-", "Move Up", "Move Down"}));
}

void DownloadListTest::emptyListShowsOnlyTheHint()
{
    ListFixture list({});
    list.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.parent));
    const QImage image =
        list.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect all = image.rect();
    // Grey text in the middle band, nothing else painted.
    const int band = image.height() / 8;
    const QRect middle(0, all.center().y() - band, all.width(), 2 * band);
    // A corner pixel of the empty list stands for the background colour.
    const QRgb background = image.pixel(1, 1);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                (middle.contains(x, y) ? inside : outside) += 1;
            }
        }
    }
    // More than 100 changed pixels means some text is there. Zero outside means no header line,
    // grid or row was painted.
    QVERIFY(inside > 100);
    QCOMPARE(outside, 0);
    // Centred: as much painted left of the middle as right of it, give or take.
    const QImage left = image.copy(0, 0, image.width() / 2, image.height());
    const QImage right = image.copy(image.width() / 2, 0, image.width() / 2, image.height());
    const int leftCount = nonWhitePixels(left.convertToFormat(QImage::Format_RGB32), left.rect());
    const int rightCount =
        nonWhitePixels(right.convertToFormat(QImage::Format_RGB32), right.rect());
    // The halves may differ by less than a fifth of their sum: 300 and 250 give 50 against 110 and
    // pass.
    QVERIFY(qAbs(leftCount - rightCount) < (leftCount + rightCount) / 5);
}

// Narrower than its columns, as beside the add-on pane.
void DownloadListTest::horizontalScrollBarOnlyWithRows()
{
    ListFixture list({});
    // At 300 px the view is narrower than its columns, so the header is longer than the viewport,
    // as the first check confirms.
    list.view->resize(300, 300);
    list.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.parent));
    QScrollBar* bar = list.view->horizontalScrollBar();
    QVERIFY(list.view->header()->length() > list.view->viewport()->width());
    // Although the columns overflow, an empty list must not show the bar.
    QVERIFY(!bar->isVisible());

    list.setRows(oneRowPerStatus());
    // The scroll bar updates after layout, which happens later, so the check polls.
    QTRY_VERIFY(bar->isVisible());
    // Scrolled fully right, so the checks below can see the scroll position being reset.
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);

    // Emptied one row at a time, as a scattered selection's Cancel does.
    while (list.model->rowCount() > 0) {
        list.model->removeRow(0);
    }
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(bar->value(), 0);
    // Both the bar's value and the header's offset go back to 0, so the columns are not left
    // shifted once rows come back.
    QCOMPARE(list.view->header()->offset(), 0);

    // setRows with a single row shows the bar again, and an empty list hides it again, when the
    // whole tree is replaced.
    list.setRows({Row(Queued)});
    QTRY_VERIFY(bar->isVisible());
    list.setRows({});
    QTRY_VERIFY(!bar->isVisible());
}

void DownloadListTest::offlineHintIsPaintedOverTheRows()
{
    ListFixture list({{Queued, PlayQueued, QStringLiteral("http://a.example/x")}});
    list.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.parent));
    // Non-white pixels in row 0's title cell, measured from the visualRect in viewport
    // coordinates, which is also what grab covers.
    const auto paintedRows = [&](const QImage& image) {
        const QRect rowRect =
            list.view->visualRect(list.model->index(0, DownloadCollectionModel::TitleColumn));
        return nonWhitePixels(image, rowRect);
    };
    // A strip 60 px high across the middle of the viewport. With one row at the top, the rows do
    // not reach it.
    const auto middleBand = [&](const QImage& image) {
        return nonWhitePixels(image, QRect(0, image.height() / 2 - 30, image.width(), 60));
    };
    const QImage online =
        list.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(paintedRows(online) > 0);
    QCOMPARE(middleBand(online), 0);

    // Going offline repaints the middle with a hint and leaves the row's pixels exactly as they
    // were.
    list.view->on_internetConnectedChanged(false);
    const QImage offline =
        list.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(paintedRows(offline), paintedRows(online));
    QVERIFY(middleBand(offline) > 100);

    list.view->on_internetConnectedChanged(true);
    const QImage back =
        list.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(middleBand(back), 0);
}

void DownloadListTest::delegateDescribesTheProgressBar_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("text");

    // A percentage of -1 becomes progress 0 and text 0%, the same as 0.
    QTest::newRow("unknown") << -1 << 0 << QStringLiteral("0%");
    QTest::newRow("none") << 0 << 0 << QStringLiteral("0%");
    QTest::newRow("part") << 57 << 57 << QStringLiteral("57%");
    QTest::newRow("full") << 100 << 100 << QStringLiteral("100%");
}

void DownloadListTest::delegateDescribesTheProgressBar()
{
    QFETCH(int, percent);
    QFETCH(int, progress);
    QFETCH(QString, text);

    ListFixture list(
        {{Downloading, PlayWaiting, QStringLiteral("http://a.example/x"), QString(), {}, percent}});
    // Installed just for this test and replaced by a new Fusion style at the end.
    auto* style = new RecordingStyle;
    QApplication::setStyle(style); // the application owns it from now on
    paintCell(list.model->index(0, DownloadCollectionModel::ProgressColumn),
              QRect(10, 50, 100, 25));
    // Other columns paint no bar.
    paintCell(list.model->index(0, DownloadCollectionModel::SizeColumn), QRect(10, 50, 100, 25));

    QCOMPARE(style->bars.size(), 1);
    const QStyleOptionProgressBar& bar = style->bars.first();
    // The delegate passes on the null widget from paintCell's option.
    QCOMPARE(style->widgets.first(), nullptr);
    QCOMPARE(bar.minimum, 0);
    QCOMPARE(bar.maximum, 100);
    QCOMPARE(bar.progress, progress);
    QCOMPARE(bar.text, text);
    QVERIFY(bar.textVisible);
    QCOMPARE(bar.textAlignment, Qt::Alignment(Qt::AlignCenter));
    QVERIFY(bar.state.testFlag(QStyle::State_Enabled));
    // Three pixels in from the sides and seven from top and bottom: 94 x 11.
    QCOMPARE(bar.rect, QRect(13, 57, 94, 11));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void DownloadListTest::delegateBarStaysInsideItsCell()
{
    ListFixture list(
        {{Downloading, PlayWaiting, QStringLiteral("http://a.example/x"), QString(), {}, 100},
         {Downloading, PlayWaiting, QStringLiteral("http://a.example/y"), QString(), {}, 0}});
    // The bar should cover x 3 to 96 and y 7 to 17. The margin checks stop one pixel short of it
    // on every side (x 2 and 97, y 6 and 18).
    const QRect cell(0, 0, 100, 25);
    const QImage full =
        paintCell(list.model->index(0, DownloadCollectionModel::ProgressColumn), cell);
    const QImage empty =
        paintCell(list.model->index(1, DownloadCollectionModel::ProgressColumn), cell);
    for (const QImage* image : {&full, &empty}) {
        // The margins around the bar stay unpainted (the style may shade
        // one pixel around its groove).
        QCOMPARE(nonWhitePixels(*image, QRect(0, 0, 100, 6)), 0);
        QCOMPARE(nonWhitePixels(*image, QRect(0, 19, 100, 6)), 0);
        QCOMPARE(nonWhitePixels(*image, QRect(0, 0, 2, 25)), 0);
        QCOMPARE(nonWhitePixels(*image, QRect(98, 0, 2, 25)), 0);
        // A bar at 0 percent still paints its groove, so both images have pixels in the bar's
        // rectangle.
        QVERIFY(nonWhitePixels(*image, QRect(3, 7, 94, 11)) > 0);
    }
    // A full bar fills its groove near the right end; an empty one does not.
    const QRect nearEnd(85, 9, 8, 7);
    // nearEnd covers x 85 to 92 and y 9 to 15, inside the groove near its right end, where only
    // the full bar's fill shows.
    QVERIFY(nonWhitePixels(full, nearEnd) > nonWhitePixels(empty, nearEnd));
}

void DownloadListTest::delegateCentresThePlayPicture_data()
{
    QTest::addColumn<int>("play");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QPoint>("topLeft");

    // left = (cell left + cell right) / 2 (integer division) - width * 0.5,
    // truncated; top = cell top + (height - picture height) / 2: 5 px below
    // the top of a 25 px row.
    QTest::newRow("ready") << int(PlayReady) << ":/item_play.png" << QRect(0, 0, 30, 25)
                           << QPoint(6, 5);
    // Odd width: right is 10+33-1 = 42, (10+42)/2 = 26, 26 - 7.5 = 18.5 gives 18; top 25 + 5 = 30.
    QTest::newRow("impossible, odd width") << int(PlayImpossible) << ":/item_play_impossible.png"
                                           << QRect(10, 25, 33, 25) << QPoint(18, 30);
    // Width 40: right is 39, 39/2 = 19, 19 - 7.5 = 11.5 gives 11. Width 31 below: right 30, 15 -
    // 7.5 = 7.5 gives 7.
    QTest::newRow("failed") << int(PlayFailed) << ":/item_failed.png" << QRect(0, 0, 40, 25)
                            << QPoint(11, 5);
    QTest::newRow("queued") << int(PlayQueued) << ":/item_queued.png" << QRect(0, 0, 31, 25)
                            << QPoint(7, 5);
    QTest::newRow("paused") << int(PlayPaused) << ":/item_paused.png" << QRect(0, 0, 30, 25)
                            << QPoint(6, 5);
    QTest::newRow("waiting") << int(PlayWaiting) << ":/item_waiting.png" << QRect(0, 0, 30, 25)
                             << QPoint(6, 5);
}

void DownloadListTest::delegateCentresThePlayPicture()
{
    QFETCH(int, play);
    QFETCH(QString, picture);
    QFETCH(QRect, cell);
    QFETCH(QPoint, topLeft);

    const QImage expected = onWhite(picture);
    // Every picture is 15 by 15, which the positions in the data depend on.
    QCOMPARE(expected.size(), QSize(15, 15));
    ListFixture list({Row(Queued, play, QStringLiteral("http://a.example/x"))});
    const QImage image =
        paintCell(list.model->index(0, DownloadCollectionModel::PlayColumn), cell, true);
    QCOMPARE(image.copy(QRect(topLeft, expected.size())), expected);
    // Nothing else is painted.
    QCOMPARE(nonWhitePixels(image, image.rect()), nonWhitePixels(expected, expected.rect()));
}

void DownloadListTest::columnsFitTheirTexts()
{
    ListFixture list({Row(Queued)});
    // Evaluated on each call, so after a translator changes the header text it gives the new
    // width.
    const auto expected = [&] {
        return list.view->header()->fontMetrics().horizontalAdvance(
                   list.model->headerData(DownloadCollectionModel::PlayColumn, Qt::Horizontal)
                       .toString()) +
               7;
    };
    // The play column is exactly its header text's width plus 7 px and fixed, so the user cannot
    // resize it.
    QCOMPARE(list.view->columnWidth(DownloadCollectionModel::PlayColumn), expected());
    QCOMPARE(list.view->header()->sectionResizeMode(DownloadCollectionModel::PlayColumn),
             QHeaderView::Fixed);
    // Columns 0, 8 and 9 are hidden.
    for (int column : {0, 8, 9}) {
        QVERIFY(list.view->isColumnHidden(column));
    }
    QCOMPARE(list.view->columnWidth(DownloadCollectionModel::TitleColumn), 200);
    QCOMPARE(list.view->columnWidth(DownloadCollectionModel::SpeedColumn), 100);
    QCOMPARE(list.view->columnWidth(DownloadCollectionModel::SourceColumn), 80);
    // At least the table's width, more where the font needs it for a size.
    const int sizeWidth = list.view->columnWidth(DownloadCollectionModel::SizeColumn);
    QVERIFY(sizeWidth >= 100);
    // 999 * 1048576 is 999 MiB and fits in an int. The size column must be wider than the text for
    // 999 MiB of 999 MiB in the view's font.
    QVERIFY(sizeWidth > list.view->fontMetrics().horizontalAdvance(
                            ItemDC::sizeText(999 * 1048576, 999 * 1048576)));

    const int before = list.view->columnWidth(DownloadCollectionModel::PlayColumn);
    testsupport::FakeTranslator translator;
    // Gives the Play header a longer text, so the column must grow when the translator is
    // installed.
    translator.add("MainWindow", "Play", nullptr, QStringLiteral("Wiedergeben"));
    QCoreApplication::installTranslator(&translator);
    // Installing a translator posts a LanguageChange event, so the width changes only once events
    // are processed; QTRY polls until then.
    QTRY_VERIFY(list.view->columnWidth(DownloadCollectionModel::PlayColumn) > before);
    QCOMPARE(list.view->columnWidth(DownloadCollectionModel::PlayColumn), expected());
    QCoreApplication::removeTranslator(&translator);
    // Removing the translator brings back the original text and the original width.
    QTRY_COMPARE(list.view->columnWidth(DownloadCollectionModel::PlayColumn), before);
}

void DownloadListTest::statusTextsShowWhole_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("whileShown");

    const QString larger = QStringLiteral("QWidget { font-size: 22px; }");
    QTest::newRow("the desktop's font") << QString() << false;
    // A sheet's font reaches the list only once it is polished, after the
    // columns were first fitted.
    QTest::newRow("a sheet's larger font") << larger << false;
    QTest::newRow("a sheet's larger font, set while shown") << larger << true;
}

void DownloadListTest::statusTextsShowWhole()
{
    QFETCH(QString, sheet);
    QFETCH(bool, whileShown);

    testsupport::FakeTranslator translator;
    // Longer translations for two status texts, so the status column has to make room for longer
    // words than the untranslated ones.
    translator.add("MainWindow", "Connecting...", nullptr,
                   QStringLiteral("Verbindung wird aufgebaut..."));
    translator.add("MainWindow", "Waiting (%1 sec.)", nullptr, QStringLiteral("Wartet (%1 Sek.)"));
    QCoreApplication::installTranslator(&translator);
    // In the first two rows the sheet is set before the list exists; in the last it is set after
    // the window is shown.
    if (!whileShown) {
        qApp->setStyleSheet(sheet);
    }
    // Restores the sheet and removes the translator on every exit, including a failed check that
    // returns early.
    const auto restore = qScopeGuard([&] {
        qApp->setStyleSheet(QString());
        QCoreApplication::removeTranslator(&translator);
    });

    QList<Row> rows = oneRowPerStatus();
    ListFixture list(rows);
    // Row 0 is Waiting. 888 seconds fills the %1 in the waiting text.
    list.model->getItem(list.model->index(0, 0))->setWaiting(888);
    list.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.parent));
    if (whileShown) {
        qApp->setStyleSheet(sheet);
    }

    // A cell drawn as it is and drawn again with room to spare: an elided
    // text would differ.
    const int column = DownloadCollectionModel::StatusColumn;
    // The status cell of each row, grabbed at the width the view chose.
    QList<QImage> cells;
    for (int row = 0; row < list.model->rowCount(); ++row) {
        const QRect cell = list.view->visualRect(list.model->index(row, column));
        cells.append(list.view->viewport()->grab(cell).toImage());
    }
    const QRect firstCell = list.view->visualRect(list.model->index(0, column));
    // 300 px more room. Each cell is grabbed again at its old size from the same top-left, so text
    // that was elided before now shows more characters and the images differ.
    list.view->setColumnWidth(column, list.view->columnWidth(column) + 300);
    for (int row = 0; row < list.model->rowCount(); ++row) {
        const QRect wide = list.view->visualRect(list.model->index(row, column));
        const QImage again =
            list.view->viewport()->grab(QRect(wide.topLeft(), firstCell.size())).toImage();
        // On failure, prints that row's status text to show which one was cut.
        QVERIFY2(again == cells.at(row),
                 qPrintable(list.model->index(row, column).data().toString()));
    }
}

QTEST_MAIN(DownloadListTest)

#include "tst_downloadlist.moc"
