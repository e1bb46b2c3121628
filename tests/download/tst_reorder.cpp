/*
 * Tests how DownloadCollectionModel reorders its rows, by moveItems and by a drag that the test
 * plays out the way a view would, and how setData, setItemData, insertRows and removeRows treat
 * good and bad input. Before each test function, init builds a new model holding five downloads, A
 * to E in rows 0 to 4, with every field filled, a priority of 100 plus the row, and a snapshot of
 * the other fields per letter. Each check then reads the row order as letters through the id map,
 * and compares each row's fields with its letter's snapshot, so a move may change the priority but
 * nothing else.
 */
#include <algorithm>
#include <memory>

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QMimeData>
#include <QtTest>

#include "itemfixture.h"
#include "model/downloadcollectionmodel.h"

namespace {

// Row i starts as the download named by letter i; order() reports the rows in these letters.
const QString kLetters = QStringLiteral("ABCDE");
// The format of Qt's default item drag encoding: for each cell, a row, a column and a map of
// roles, in that order.
const QString kDragFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

// The view drags the visible columns; it hides 0, 8 and 9.
const QList<int> kVisibleColumns{1, 2, 3, 4, 5, 6, 7};

} // namespace

// Moving rows up and down and by drag and drop.
class ReorderTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each of its data rows, so every case starts from
    // the same five rows.
    void init();
    void cleanup();

    void reorder_data();
    void reorder();
    void updatesBetweenDropAndRemovalReachTheDroppedRow();
    void dragDataPutsTheIdentifierLast();
    void dropRefusesToCopy();
    void setDataWritesDisplayTexts_data();
    void setDataWritesDisplayTexts();
    void setItemDataWritesTheTextDespiteRefusedRoles();
    void insertAndRemoveRowsOutOfRangeAnnounceNothing();
    void moveOnInvalidOrRepeatedIndexes();

private:
    // Letters of the current rows from top to bottom; a row whose id is not in m_letterOfId shows
    // as '?'.
    QString order() const;
    TreeItem* item(int row) const { return m_model->getItem(m_model->index(row, 0)); }
    // Plays out a move by drag: rows are the dragged rows and dropRow is where they land, -1
    // meaning the empty area.
    void drag(const QList<int>& rows, int dropRow);

    // Built in init and destroyed in cleanup.
    std::unique_ptr<DownloadCollectionModel> m_model;
    // Dropped copies keep their download's id, so a copy shows the same letter as its original.
    QMap<int, QChar> m_letterOfId;
    QMap<QChar, QVariantMap> m_before; // every field but the priority
};

void ReorderTest::init()
{
    // Removed before the model is built, so the model starts without a file at that path and holds
    // just the five rows added below.
    QFile::remove(DownloadCollectionModel::savedListPath());
    m_model = std::make_unique<DownloadCollectionModel>();
    // The tester is a child of the model and is deleted with it; it checks the model's signals and
    // structure on every change and fails the running test when they disagree.
    new QAbstractItemModelTester(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_model.get());
    QList<QUrl> urls;
    for (const QChar letter : kLetters) {
        urls.append(QUrl(QStringLiteral("http://files.example/") + letter));
    }
    m_model->addUrls(urls, false);
    // One status per row, so the five rows differ in status as well as in their other fields.
    const QList<int> statuses{Complete, Downloading, Failed, Paused, Waiting};
    m_letterOfId.clear();
    m_before.clear();
    for (int row = 0; row < kLetters.size(); ++row) {
        TreeItem* node = item(row);
        // The row number seeds the values, so each download has its own field values.
        testfixture::fillAllFields(*node, row, statuses.at(row), PlayPaused);
        // Distinct from any row number, to see which priorities a move sets.
        node->setPriority(100 + row);
        m_letterOfId.insert(node->id(), kLetters.at(row));
        QVariantMap fields = testfixture::snapshot(*node);
        // Taken out because moves, drops and writes change the priority; reorder checks it on its
        // own against its priorities column.
        fields.remove(QStringLiteral("priority"));
        m_before.insert(kLetters.at(row), fields);
    }
}

void ReorderTest::cleanup()
{
    m_model.reset();
}

QString ReorderTest::order() const
{
    QString letters;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        letters.append(m_letterOfId.value(item(row)->id(), QLatin1Char('?')));
    }
    return letters;
}

void ReorderTest::drag(const QList<int>& rows, int dropRow)
{
    // What the view does for an internal move: encode the dragged cells,
    // drop them, then remove the dragged rows from their old places.
    QModelIndexList cells;
    QList<QPersistentModelIndex> dragged;
    for (int row : rows) {
        for (int column : kVisibleColumns) {
            cells.append(m_model->index(row, column));
        }
        // Persistent, because the drop inserts rows and shifts the originals; by removal time the
        // index gives each original's new row.
        dragged.append(QPersistentModelIndex(m_model->index(row, 0)));
    }
    std::unique_ptr<QMimeData> data(m_model->mimeData(cells));
    QVERIFY(data);
    // A column of -1 with an invalid parent drops between top-level rows at dropRow.
    QVERIFY(m_model->dropMimeData(data.get(), Qt::MoveAction, dropRow, -1, QModelIndex()));
    // The drop numbers every row by its position while the originals are still present. For "drop
    // higher", D lands at row 1: A D' B C D E gets 0 to 5, then removing D at row 4 leaves
    // 0,1,2,3,5.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QCOMPARE(item(row)->priority(), row);
    }
    // Highest row first, so each removal leaves the rows still to be removed where they are. In
    // "drop two at the top" the originals B and D sit at 3 and 5; 5 goes first, then 3.
    std::sort(dragged.begin(), dragged.end(),
              [](const QPersistentModelIndex& a, const QPersistentModelIndex& b) {
                  return a.row() > b.row();
              });
    for (const QPersistentModelIndex& index : qAsConst(dragged)) {
        QVERIFY(m_model->removeRows(index.row(), 1));
    }
}

void ReorderTest::reorder_data()
{
    QTest::addColumn<QString>("operation"); // "up", "down" or "drop"
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("dropRow");
    QTest::addColumn<QString>("expectedOrder");
    QTest::addColumn<QList<int>>("returnedRows"); // moves only
    QTest::addColumn<QList<int>>("priorities");   // by final row

    // A move renumbers only the rows from the first to the last place any selected row leaves or
    // reaches; the others keep 100 plus their row. In "given out of order", B goes to 0 and D to
    // 2, so rows 0 to 3 take 0 to 3 and E keeps 104.
    QTest::newRow("top row up") << "up" << QList<int>{0} << 0 << "ABCDE" << QList<int>{0}
                                << QList<int>{0, 101, 102, 103, 104};
    // Nothing moves past either edge, yet the selected row still takes its row number as its
    // priority.
    QTest::newRow("bottom row down") << "down" << QList<int>{4} << 0 << "ABCDE" << QList<int>{4}
                                     << QList<int>{100, 101, 102, 103, 4};
    QTest::newRow("block up") << "up" << QList<int>{2, 3} << 0 << "ACDBE" << QList<int>{1, 2}
                              << QList<int>{100, 1, 2, 3, 104};
    QTest::newRow("block at the top up") << "up" << QList<int>{0, 1} << 0 << "ABCDE"
                                         << QList<int>{0, 1} << QList<int>{0, 1, 102, 103, 104};
    QTest::newRow("top and third up") << "up" << QList<int>{0, 2} << 0 << "ACBDE"
                                      << QList<int>{0, 1} << QList<int>{0, 1, 2, 103, 104};
    QTest::newRow("given out of order") << "up" << QList<int>{3, 1} << 0 << "BADCE"
                                        << QList<int>{0, 2} << QList<int>{0, 1, 2, 3, 104};
    QTest::newRow("one down") << "down" << QList<int>{1} << 0 << "ACBDE" << QList<int>{2}
                              << QList<int>{100, 1, 2, 103, 104};
    QTest::newRow("block at the bottom down")
        << "down" << QList<int>{3, 4} << 0 << "ABCDE" << QList<int>{3, 4}
        << QList<int>{100, 101, 102, 3, 4};
    QTest::newRow("third and bottom down") << "down" << QList<int>{2, 4} << 0 << "ABDCE"
                                           << QList<int>{3, 4} << QList<int>{100, 101, 2, 3, 4};

    // A drop numbers the rows before the view removes the dragged ones, and
    // nothing renumbers them after.
    QTest::newRow("drop below the last row")
        << "drop" << QList<int>{0} << 5 << "BCDEA" << QList<int>{} << QList<int>{1, 2, 3, 4, 5};
    // A drop row of -1 appends, the same as dropping below the last row.
    QTest::newRow("drop on the empty area")
        << "drop" << QList<int>{0} << -1 << "BCDEA" << QList<int>{} << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("drop higher") << "drop" << QList<int>{3} << 1 << "ADBCE" << QList<int>{}
                                 << QList<int>{0, 1, 2, 3, 5};
    QTest::newRow("drop two at the top")
        << "drop" << QList<int>{1, 3} << 0 << "BDACE" << QList<int>{} << QList<int>{0, 1, 2, 4, 6};
    QTest::newRow("drop two lower")
        << "drop" << QList<int>{1, 2} << 4 << "ADBCE" << QList<int>{} << QList<int>{0, 3, 4, 5, 6};
    // C' lands at row 2 above the original C: A B C' C D E gets 0 to 5, and removing C at row 3
    // leaves 0,1,2,4,5.
    QTest::newRow("drop in place")
        << "drop" << QList<int>{2} << 2 << "ABCDE" << QList<int>{} << QList<int>{0, 1, 2, 4, 5};
}

void ReorderTest::reorder()
{
    QFETCH(QString, operation);
    QFETCH(QList<int>, rows);
    QFETCH(int, dropRow);
    QFETCH(QString, expectedOrder);
    QFETCH(QList<int>, returnedRows);
    QFETCH(QList<int>, priorities);

    // For a drop, the view's later removals must not count as deletions either, and the drop with
    // its removals gives a single update.
    QSignalSpy deleted(m_model.get(), &DownloadCollectionModel::signalDeleteURLFromModel);
    QSignalSpy updated(m_model.get(), &DownloadCollectionModel::signalModelUpdated);

    if (operation == QLatin1String("drop")) {
        drag(rows, dropRow);
        // A failed QVERIFY inside drag returns only from drag, so the test has to stop here
        // itself.
        if (QTest::currentTestFailed()) {
            return;
        }
    } else {
        QModelIndexList selected;
        for (int row : rows) {
            selected.append(m_model->index(row, 0));
        }
        const QModelIndexList returned =
            m_model->moveItems(selected, operation == QLatin1String("up") ? -1 : 1);
        QList<int> returnedAt;
        for (const QModelIndex& index : returned) {
            QCOMPARE(index.column(), 0);
            // Each returned index is in column 0 and holds the item now at its row.
            QCOMPARE(m_model->getItem(index), item(index.row()));
            returnedAt.append(index.row());
        }
        QCOMPARE(returnedAt, returnedRows);
        // The returned rows hold the moved downloads, in their old order.
        QList<int> sortedRows = rows;
        std::sort(sortedRows.begin(), sortedRows.end());
        QString movedLetters;
        QString lettersAtReturned;
        // Pairs the i-th lowest selected row with the i-th returned index. For {3,1}, the sorted
        // rows give "BD", and rows 0 and 2 of "BADCE" give "BD" too.
        for (int i = 0; i < sortedRows.size(); ++i) {
            movedLetters.append(kLetters.at(sortedRows.at(i)));
            lettersAtReturned.append(order().at(returnedAt.at(i)));
        }
        QCOMPARE(lettersAtReturned, movedLetters);
    }

    QCOMPARE(order(), expectedOrder);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(updated.count(), 1);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QChar letter = order().at(row);
        QVariantMap fields = testfixture::snapshot(*item(row));
        QCOMPARE(fields.take(QStringLiteral("priority")).toInt(), priorities.at(row));
        // An empty list means every field but the priority equals the letter's snapshot.
        QCOMPARE(testfixture::changedFields(m_before.value(letter), fields), QStringList());
        // A move must not nest a row under another.
        QCOMPARE(item(row)->parentItem(), m_model->rootItem());
    }
}

void ReorderTest::updatesBetweenDropAndRemovalReachTheDroppedRow()
{
    const int id = item(0)->id();
    std::unique_ptr<QMimeData> data(m_model->mimeData({m_model->index(0, 2)}));
    // A drop on row 5, the row count, appends a copy of A; A and its copy now share one id.
    QVERIFY(m_model->dropMimeData(data.get(), Qt::MoveAction, 5, 0, QModelIndex()));

    // The view removes the dragged row only after the drag ends; a task that
    // reports in between must reach the row that stays.
    ItemDC record;
    record.setId(id);
    record.setPercentDWL(77);
    // The change is found by id and goes to the copy at row 5, not to the original still at row 0.
    m_model->on_percentDownloadChange(record);
    QCOMPARE(item(5)->percentDWL(), 77);

    QVERIFY(m_model->removeRows(0, 1));
    QCOMPARE(order(), QStringLiteral("BCDEA"));
    ItemDC current;
    current.setId(id);
    // itemById fills the record from the item that has its id, which after the removal is the copy
    // now at the end.
    QVERIFY(m_model->itemById(current));
    QCOMPARE(current.percentDWL(), 77);
}

void ReorderTest::dragDataPutsTheIdentifierLast()
{
    // Rows 3 and 1, cells out of order, the identifier column among them.
    const QModelIndexList cells{m_model->index(3, 2), m_model->index(1, 0), m_model->index(1, 5),
                                m_model->index(3, 0), m_model->index(1, 2)};
    std::unique_ptr<QMimeData> data(m_model->mimeData(cells));
    QVERIFY(data && data->hasFormat(kDragFormat));
    QByteArray encoded = data->data(kDragFormat);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QStringList cellsInOrder;
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        cellsInOrder.append(QStringLiteral("%1,%2").arg(row).arg(column));
        if (column == 0) {
            QCOMPARE(roles.value(Qt::DisplayRole).toInt(), item(row)->id());
        }
    }
    // Cells that are not identifiers come first, by row and then by column; the identifier cells
    // follow, by row.
    QCOMPARE(cellsInOrder, (QStringList{"1,2", "1,5", "3,2", "1,0", "3,0"}));

    // Dropped, the hidden column that was dragged too adds no row.
    QVERIFY(m_model->dropMimeData(data.get(), Qt::MoveAction, 0, -1, QModelIndex()));
    // Two rows come in, one per dragged row, although five cells were dragged.
    QCOMPARE(m_model->rowCount(), 7);
    // B' D' A B C D E
    QVERIFY(m_model->removeRows(5, 1));
    QVERIFY(m_model->removeRows(3, 1));
    QCOMPARE(order(), QStringLiteral("BDACE"));
}

void ReorderTest::dropRefusesToCopy()
{
    std::unique_ptr<QMimeData> data(m_model->mimeData({m_model->index(1, 2)}));
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // Only a move is accepted; the copy is refused before any row is inserted.
    QVERIFY(!m_model->dropMimeData(data.get(), Qt::CopyAction, 0, -1, QModelIndex()));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(order(), QStringLiteral("ABCDE"));
}

void ReorderTest::setDataWritesDisplayTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    // Each case writes a display text to column `column` of row 1 (B).
    QTest::addColumn<QStringList>("fields"); // changed besides the priority
    QTest::addColumn<QVariant>("check");     // the new value of the first field

    QTest::newRow("identifier") << 0 << QVariant(777) << QStringList{"id"} << QVariant(777);
    QTest::newRow("play") << 1 << QVariant(int(PlayReady)) << QStringList{"play"}
                          << QVariant(int(PlayReady));
    QTest::newRow("title") << 2 << QVariant("file.rar") << QStringList{"InitialURL"}
                           << QVariant("file.rar");
    QTest::newRow("status") << 3 << QVariant("Queued") << QStringList{} << QVariant();
    // "12.5KB/s" is stored as the number 12.5, and an empty speed text as 0.
    QTest::newRow("speed") << 4 << QVariant("12.5KB/s") << QStringList{"speed"} << QVariant(12.5);
    QTest::newRow("no speed") << 4 << QVariant("") << QStringList{"speed"} << QVariant(0.0);
    QTest::newRow("progress") << 5 << QVariant(55) << QStringList{"percentDWL"} << QVariant(55);
    // The total after the slash is stored in bytes: 5.0 × 1024 × 1024 = 5242880.
    QTest::newRow("size") << 6 << QVariant("1.5MB / 5.0MB") << QStringList{"size", "sizeForView"}
                          << QVariant(qint64(5242880));
    QTest::newRow("unknown size") << 6 << QVariant("Unknown") << QStringList{"size", "sizeForView"}
                                  << QVariant(qint64(0));
    // A size text with no number leaves every field but the priority as it was.
    QTest::newRow("size text without a number")
        << 6 << QVariant("n/a") << QStringList{} << QVariant();
    QTest::newRow("source") << 7 << QVariant("site.example") << QStringList{"source"}
                            << QVariant("site.example");
    QTest::newRow("downloaded file") << 8 << QVariant("/d/new.rar")
                                     << QStringList{"downloadedFileName"} << QVariant("/d/new.rar");
    // The given names are added to the existing list; a name already in the list is not added
    // again, so the list grows by /d/new.avi alone.
    QTest::newRow("extracted files")
        << 9 << QVariant(QStringList{"/downloads/movie1.avi", "/d/new.avi"})
        << QStringList{"extractedFileName"}
        << QVariant(QStringList{"/downloads/movie1.avi", "/downloads/notes1.txt", "/d/new.avi"});
}

void ReorderTest::setDataWritesDisplayTexts()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QStringList, fields);
    QFETCH(QVariant, check);

    TreeItem* node = item(1);
    const QVariantMap before = testfixture::snapshot(*node);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    const QModelIndex index = m_model->index(1, column);

    // The edit role is refused, and refused writes leave the item as it was and emit no
    // dataChanged.
    QVERIFY(!m_model->setData(index, value, Qt::EditRole));
    QCOMPARE(testfixture::snapshot(*node), before);
    QCOMPARE(changed.count(), 0);

    QVERIFY(m_model->setData(index, value, Qt::DisplayRole));
    QStringList expected = fields;
    expected.append(QStringLiteral("priority"));
    expected.sort();
    const QVariantMap after = testfixture::snapshot(*node);
    QCOMPARE(testfixture::changedFields(before, after), expected);
    // An accepted write sets the row's priority to its row number (101 becomes 1), even when no
    // other field changes.
    QCOMPARE(node->priority(), 1);
    if (!fields.isEmpty()) {
        QCOMPARE(after.value(fields.constFirst()), check);
    }
    QCOMPARE(changed.count(), 1);
    // The signal covers just the written cell.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), index);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), index);
    QVERIFY(!m_model->setData(QModelIndex(), value, Qt::DisplayRole));
}

void ReorderTest::setItemDataWritesTheTextDespiteRefusedRoles()
{
    // A drop brings the tool tip and alignment along, which the model refuses:
    // the result is false, but no refused role keeps another from being written.
    const QMap<int, QVariant> roles{{Qt::DisplayRole, QStringLiteral("site.example")},
                                    {Qt::ToolTipRole, QStringLiteral("tip")},
                                    {Qt::UserRole, QStringLiteral("other")}};
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // The tool tip and user roles make the result false, but the display text is still written,
    // with one dataChanged.
    QVERIFY(!m_model->setItemData(m_model->index(2, 7), roles));
    QCOMPARE(item(2)->source(), QStringLiteral("site.example"));
    QCOMPARE(changed.count(), 1);
}

void ReorderTest::insertAndRemoveRowsOutOfRangeAnnounceNothing()
{
    QSignalSpy inserting(m_model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy removing(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    // Each of these is out of range or under a parent: a row past the end, a negative row, a count
    // of zero, a removal past the last row, a row under an item. Each is refused before any
    // about-to signal.
    QVERIFY(!m_model->insertRows(6, 1));
    QVERIFY(!m_model->insertRows(-1, 1));
    QVERIFY(!m_model->insertRows(0, 0));
    QVERIFY(!m_model->removeRows(4, 2));
    QVERIFY(!m_model->removeRows(-1, 1));
    QVERIFY(!m_model->insertRows(0, 1, m_model->index(0, 3)));
    QCOMPARE(inserting.count() + removing.count(), 0);
    QCOMPARE(order(), QStringLiteral("ABCDE"));

    // Inserting at the row count appends; the new rows have "test" as their initial URL and no
    // letter.
    QVERIFY(m_model->insertRows(5, 2));
    QCOMPARE(m_model->rowCount(), 7);
    QCOMPARE(item(5)->initialURL(), QStringLiteral("test"));
    QVERIFY(m_model->removeRows(5, 2));
    QCOMPARE(order(), QStringLiteral("ABCDE"));
}

void ReorderTest::moveOnInvalidOrRepeatedIndexes()
{
    // An invalid index moves nothing and comes back invalid.
    QVERIFY(!m_model->moveRow(QModelIndex(), 1).isValid());
    const QModelIndexList invalid = m_model->moveItems({QModelIndex()}, -1);
    // moveItems returns one index per distinct row it is given, even an invalid one.
    QCOMPARE(invalid.size(), 1);
    QVERIFY(!invalid.at(0).isValid());
    QCOMPARE(order(), QStringLiteral("ABCDE"));

    // A step of 0 moves nothing and returns the index it was given.
    const QModelIndexList unchanged = m_model->moveItems({m_model->index(2, 0)}, 0);
    QCOMPARE(unchanged, QModelIndexList{m_model->index(2, 0)});
    QCOMPARE(order(), QStringLiteral("ABCDE"));

    // A row selected in two columns moves once.
    const QModelIndexList moved =
        m_model->moveItems({m_model->index(2, 0), m_model->index(2, 3)}, -1);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).row(), 1);
    QCOMPARE(order(), QStringLiteral("ACBDE"));
}

QTEST_GUILESS_MAIN(ReorderTest)
#include "tst_reorder.moc"
