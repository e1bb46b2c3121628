/*
 * Tests ItemDC, the record of one download with its restore rules, size text, list of extracted
 * files and proposed play, and TreeItem, the node that carries such a record, owns its children,
 * finds nodes and renumbers priorities. QtTest runs the slots in declared order, and the first one
 * relies on that: TreeItem identifiers come from one counter per process, so it must run before
 * any other slot creates a node. The fixture helpers fillAllFields and snapshot set and read every
 * property, so copy and take-over checks can compare whole records at once.
 */
#include <QDateTime>
#include <QPointer>
#include <QtTest>

#include "itemfixture.h"
#include "model/itemdc.h"
#include "model/treeitem.h"
#include "serialization/classfactory.h"

// The download record and the node of the download tree.
class ItemTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: no item has been made in this process yet.
    void identifiersCountFromZeroInEveryRun();
    void newRecordDefaults();
    void propertyWritesApplyRestoreRules_data();
    void propertyWritesApplyRestoreRules();
    void reportedValuesAreStoredAsGiven();
    void sizeText_data();
    void sizeText();
    void changingOneSizeKeepsTheOtherInText();
    void copyTakesEveryFieldButNotTheObjectIdentity();
    void addExtractedFileNameSkipsExactRepeats();
    void extractedFilesStayWithinTheSavedText();
    void secondsSinceMark_data();
    void secondsSinceMark();
    void proposedPlayForStatus_data();
    void proposedPlayForStatus();

    void constructorSetsLinkSourceAndPriority();
    void childLookupsOutOfRange();
    void insertAndRemoveChildrenCheckTheirRange();
    void removeChildDeletesTheBranch();
    void findersWalkPreOrder();
    void renumberPrioritiesIsPreOrder();
    void childItemsPropertyReplacesAndOwnsChildren();
    void childItemsPropertySkipsWhatCannotBeAChild();
    void takeOverMovesRecordAndChildren();
};

// Five nodes made in five ways take ids 0 to 4 in creation order: the default one 0, the one given
// a link 1, the one the registered "TreeItem" factory makes 2, the placeholder insertChildren adds
// under second 3, and a temporary made last 4. Any node created earlier in the process would shift
// every expected value.
void ItemTest::identifiersCountFromZeroInEveryRun()
{
    TreeItem first;
    TreeItem second(QStringLiteral("http://example.com/a"));
    QScopedPointer<QObject> madeByFactory(
        classFactories().value(QStringLiteral("TreeItem"))->create());
    QVERIFY(second.insertChildren(0, 1, 10));

    QCOMPARE(first.id(), 0);
    QCOMPARE(second.id(), 1);
    QCOMPARE(qobject_cast<TreeItem*>(madeByFactory.data())->id(), 2);
    QCOMPARE(second.child(0)->id(), 3);
    QCOMPARE(TreeItem().id(), 4);
}

// A bare ItemDC takes no identifier from the TreeItem counter and holds -1. It starts queued for
// both status and play, with empty texts and zero numbers.
void ItemTest::newRecordDefaults()
{
    const ItemDC item;
    QCOMPARE(item.id(), -1);
    QCOMPARE(item.play(), int(PlayQueued));
    QCOMPARE(item.status(), int(Queued));
    QVERIFY(item.initialURL().isEmpty());
    QVERIFY(item.sizeForView().isEmpty());
    QVERIFY(item.extractedFileName().isEmpty());
    QCOMPARE(item.speed(), 0.0);
    QCOMPARE(item.size(), qint64(0));
    QCOMPARE(item.sizeCurrDownl(), qint64(0));
    QCOMPARE(item.percentDWL(), 0);
    QCOMPARE(item.waiting(), 0);
    QCOMPARE(item.timeMark(), 0u);
    QCOMPARE(item.lastError(), 0);
    QCOMPARE(item.priority(), 0);
}

// Each row writes one value through the property system and names what is then stored: the live
// states Waiting, Downloading and Connecting turn back into Queued, and PlayWaiting into
// PlayQueued, while finished, paused, failed and root values stay as written.
void ItemTest::propertyWritesApplyRestoreRules_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("stored");

    QTest::newRow("status Waiting") << QByteArray("status") << int(Waiting) << int(Queued);
    QTest::newRow("status Queued") << QByteArray("status") << int(Queued) << int(Queued);
    QTest::newRow("status Downloading") << QByteArray("status") << int(Downloading) << int(Queued);
    QTest::newRow("status Connecting") << QByteArray("status") << int(Connecting) << int(Queued);
    QTest::newRow("status Complete") << QByteArray("status") << int(Complete) << int(Complete);
    QTest::newRow("status Paused") << QByteArray("status") << int(Paused) << int(Paused);
    QTest::newRow("status Failed") << QByteArray("status") << int(Failed) << int(Failed);
    QTest::newRow("status root") << QByteArray("status") << int(RootStatus) << int(RootStatus);
    QTest::newRow("play waiting") << QByteArray("play") << int(PlayWaiting) << int(PlayQueued);
    QTest::newRow("play ready") << QByteArray("play") << int(PlayReady) << int(PlayReady);
    QTest::newRow("play impossible")
        << QByteArray("play") << int(PlayImpossible) << int(PlayImpossible);
    QTest::newRow("play failed") << QByteArray("play") << int(PlayFailed) << int(PlayFailed);
    QTest::newRow("play paused") << QByteArray("play") << int(PlayPaused) << int(PlayPaused);
}

void ItemTest::propertyWritesApplyRestoreRules()
{
    QFETCH(QByteArray, property);
    QFETCH(int, written);
    QFETCH(int, stored);

    ItemDC item;
    // The record starts paused for both, so a row whose stored value is Queued or PlayQueued shows
    // that the write replaced the start value.
    item.assignStatus(Paused);
    item.assignPlay(PlayPaused);
    // QObject::setProperty returns true only for a property declared with Q_PROPERTY, so this also
    // proves status and play are declared properties and not dynamic ones.
    QVERIFY(item.setProperty(property.constData(), written));
    QCOMPARE(item.property(property.constData()).toInt(), stored);
}

void ItemTest::reportedValuesAreStoredAsGiven()
{
    // Tasks report live states through records: no restore rule applies.
    ItemDC record;
    record.assignStatus(Downloading);
    record.assignPlay(PlayWaiting);
    QCOMPARE(record.status(), int(Downloading));
    QCOMPARE(record.play(), int(PlayWaiting));
}

void ItemTest::sizeText_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");

    QTest::newRow("partly") << qint64(1572864) << qint64(5242880)
                            << QStringLiteral("1.5MB / 5.0MB");
    QTest::newRow("nothing") << qint64(0) << qint64(0) << QStringLiteral("0.0MB / 0.0MB");
    QTest::newRow("one decimal, rounded")
        << qint64(1100000) << qint64(10485760000) << QStringLiteral("1.0MB / 10000.0MB");
    QTest::newRow("past 4 GB") << qint64(5368709120) << qint64(5368709120)
                               << QStringLiteral("5120.0MB / 5120.0MB");
}

void ItemTest::sizeText()
{
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(QString, text);

    ItemDC item;
    // Total is set before current here; either order gives the same text, since each setter
    // rebuilds it from both stored numbers.
    item.setSize(total);
    item.setSizeCurrDownl(current);
    QCOMPARE(item.sizeForView(), text);
}

void ItemTest::changingOneSizeKeepsTheOtherInText()
{
    // Setting only the bytes on disk gives a total of 0.0; setting the total afterwards keeps the
    // 1.5 already there.
    ItemDC item;
    item.setSizeCurrDownl(1572864);
    QCOMPARE(item.sizeForView(), QStringLiteral("1.5MB / 0.0MB"));
    item.setSize(5242880);
    QCOMPARE(item.sizeForView(), QStringLiteral("1.5MB / 5.0MB"));
    // A value read back from the saved list is stored as it is.
    QVERIFY(item.setProperty("sizeForView", QStringLiteral("as saved")));
    QCOMPARE(item.sizeForView(), QStringLiteral("as saved"));
}

// Assignment copies every property snapshot reads, the id 42 included, while the QObject identity
// stays with the target: its own objectName and its parent owner. The copy constructor yields the
// same snapshot.
void ItemTest::copyTakesEveryFieldButNotTheObjectIdentity()
{
    QObject owner;
    ItemDC source;
    source.setId(42);
    testfixture::fillAllFields(source, 3);
    source.setObjectName(QStringLiteral("source"));

    ItemDC target;
    target.setParent(&owner);
    target.setObjectName(QStringLiteral("target"));
    target = source;

    QCOMPARE(testfixture::snapshot(target), testfixture::snapshot(source));
    QCOMPARE(target.objectName(), QStringLiteral("target"));
    QCOMPARE(target.parent(), &owner);
    target.setParent(nullptr);

    const ItemDC constructed(source);
    QCOMPARE(testfixture::snapshot(constructed), testfixture::snapshot(source));
}

// Repeats are found by exact comparison: the same path a second time is dropped, while one that
// differs only in case becomes a new entry.
void ItemTest::addExtractedFileNameSkipsExactRepeats()
{
    ItemDC item;
    item.addExtractedFileName(QStringLiteral("/d/Movie.avi"));
    item.addExtractedFileName(QStringLiteral("/d/Movie.avi"));
    QCOMPARE(item.extractedFileName(), QStringList{QStringLiteral("/d/Movie.avi")});
    item.addExtractedFileName(QStringLiteral("/d/movie.avi"));
    QCOMPARE(item.extractedFileName(),
             (QStringList{QStringLiteral("/d/Movie.avi"), QStringLiteral("/d/movie.avi")}));
}

// The saved list holds the paths as one text, which its reader takes up to
// a length: the list never grows past it.
void ItemTest::extractedFilesStayWithinTheSavedText()
{
    using Listing = ItemDC::Listing;
    // With limit L, first has L/2 characters and second L - L/2 - 1, so joined with one '|' they
    // take exactly L: for L = 10, 5 + 1 + 4. Then even "c" needs two more characters and gets
    // NoRoom, while first, already listed, gets AlreadyListed although the list is full.
    const int limit = ItemDC::kMaxSavedText;
    const QString first(limit / 2, QLatin1Char('a'));
    const QString second(limit - first.size() - 1, QLatin1Char('b'));
    ItemDC item;
    QCOMPARE(item.addExtractedFileName(first), Listing::Added);
    QCOMPARE(item.addExtractedFileName(second), Listing::Added);
    QCOMPARE(item.extractedFileName().join(QLatin1Char('|')).size(), limit);
    QCOMPARE(item.addExtractedFileName(QStringLiteral("c")), Listing::NoRoom);
    QCOMPARE(item.addExtractedFileName(first), Listing::AlreadyListed);
    QCOMPARE(item.extractedFileName(), (QStringList{first, second}));

    // A list set whole counts anew: its paths are listed, the rest is room.
    item.setExtractedFileName({QStringLiteral("x"), QStringLiteral("y")});
    QCOMPARE(item.addExtractedFileName(QStringLiteral("x")), Listing::AlreadyListed);
    // x|y takes 3 characters; first adds 1 + L/2, so item now lists x, y and first in L/2 + 4
    // characters.
    QCOMPARE(item.addExtractedFileName(first), Listing::Added);
    // A copy goes on from the list it copied.
    ItemDC copy;
    copy = item;
    QCOMPARE(copy.addExtractedFileName(QStringLiteral("y")), Listing::AlreadyListed);
    // second would bring the text to L/2 + 4 + 1 + (L - L/2 - 1) = L + 4 characters, four too
    // many; the path of L - L/2 - 5 'd's lands exactly on L. The adds on copy leave item with its
    // three entries.
    QCOMPARE(copy.addExtractedFileName(second), Listing::NoRoom);
    QCOMPARE(copy.addExtractedFileName(QString(limit - first.size() - 5, QLatin1Char('d'))),
             Listing::Added);
    QCOMPARE(copy.extractedFileName().join(QLatin1Char('|')).size(), limit);
    QCOMPARE(item.extractedFileName().size(), 3);
}

// A mark in the future, as after the clock is set back, counts as zero seconds, as does a mark
// never set. A mark 600 seconds back may read up to 602, which allows for a slow run between
// setting and reading.
void ItemTest::secondsSinceMark_data()
{
    QTest::addColumn<qint64>("markOffset"); // seconds from now; 0: never marked
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    QTest::newRow("never marked") << qint64(0) << 0 << 0;
    QTest::newRow("clock went back") << qint64(3600) << 0 << 0;
    QTest::newRow("ten minutes ago") << qint64(-600) << 600 << 602;
}

void ItemTest::secondsSinceMark()
{
    QFETCH(qint64, markOffset);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    ItemDC item;
    if (markOffset != 0) {
        // The mark is whole seconds since the epoch, held unsigned; a zero offset leaves it at 0,
        // read as unset.
        item.setTimeMark(unsigned(QDateTime::currentSecsSinceEpoch() + markOffset));
    }
    QVERIFY(item.secondsSinceMark() >= minimum);
    QVERIFY(item.secondsSinceMark() <= maximum);
}

// Each status proposes one play: Waiting and Queued give PlayQueued, Downloading and Connecting
// PlayWaiting, Complete PlayReady, Paused and Failed their own play. The root status and a
// negative value give -1; in ModelTest::playRule a root status report leaves the stored play
// unchanged.
void ItemTest::proposedPlayForStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("play");

    QTest::newRow("Waiting") << int(Waiting) << int(PlayQueued);
    QTest::newRow("Queued") << int(Queued) << int(PlayQueued);
    QTest::newRow("Downloading") << int(Downloading) << int(PlayWaiting);
    QTest::newRow("Connecting") << int(Connecting) << int(PlayWaiting);
    QTest::newRow("Complete") << int(Complete) << int(PlayReady);
    QTest::newRow("Paused") << int(Paused) << int(PlayPaused);
    QTest::newRow("Failed") << int(Failed) << int(PlayFailed);
    QTest::newRow("root") << int(RootStatus) << -1;
    QTest::newRow("negative") << -1 << -1;
}

void ItemTest::proposedPlayForStatus()
{
    QFETCH(int, status);
    QFETCH(int, play);
    QCOMPARE(ItemDC::proposedPlayForStatus(status), play);
}

// A node built with a link and a parent takes that parent as parentItem and, as priority, the
// parent's child count at that moment, 3 here, but is not appended: the parent still lists three
// children.
void ItemTest::constructorSetsLinkSourceAndPriority()
{
    TreeItem parent;
    for (int i = 0; i < 3; ++i) {
        parent.appendChild(new TreeItem(QStringLiteral("http://example.com/%1").arg(i), &parent));
    }
    TreeItem notAppended(QStringLiteral("http://www.ul.to/file"), &parent);
    QCOMPARE(notAppended.priority(), 3);
    QCOMPARE(notAppended.parentItem(), &parent);
    QCOMPARE(parent.childCount(), 3);
    QCOMPARE(notAppended.initialURL(), QStringLiteral("http://www.ul.to/file"));
    // The site name: without "www.", an alias mapped to its site's first name.
    QCOMPARE(notAppended.source(), QStringLiteral("uploaded.net"));
    QCOMPARE(parent.child(2)->source(), QStringLiteral("example.com"));
    QCOMPARE(parent.priority(), 0);
    // A new node starts queued for status and play, like a bare ItemDC.
    QCOMPARE(notAppended.status(), int(Queued));
    QCOMPARE(notAppended.play(), int(PlayQueued));
}

// child() returns nullptr for any index outside 0 to childCount - 1. row() is a node's place in
// its parent's list: a node with no parent reads 0, and stranger, whose parentItem is set but
// which was never appended, reads -1, as does indexOfChild for it.
void ItemTest::childLookupsOutOfRange()
{
    TreeItem parent;
    auto* child = new TreeItem(QStringLiteral("a"), &parent);
    parent.appendChild(child);
    TreeItem stranger(QStringLiteral("b"), &parent);

    QCOMPARE(parent.child(-1), nullptr);
    QCOMPARE(parent.child(1), nullptr);
    QCOMPARE(parent.child(0), child);
    QCOMPARE(parent.row(), 0);
    QCOMPARE(child->row(), 0);
    QCOMPARE(stranger.row(), -1);
    QCOMPARE(parent.indexOfChild(&stranger), -1);
}

// A position must lie in 0 to childCount, so 3 fails with two children, and a removal needs
// position + count within childCount: 1 + 2 = 3 > 2 fails. Failed calls leave the children
// untouched.
void ItemTest::insertAndRemoveChildrenCheckTheirRange()
{
    TreeItem parent;
    auto* a = new TreeItem(QStringLiteral("a"), &parent);
    auto* b = new TreeItem(QStringLiteral("b"), &parent);
    parent.appendChild(a);
    parent.appendChild(b);

    QVERIFY(!parent.insertChildren(3, 1, 10));
    QVERIFY(!parent.insertChildren(-1, 1, 10));
    QVERIFY(!parent.removeChildren(1, 2));
    QVERIFY(!parent.removeChildren(-1, 1));
    QCOMPARE(parent.children(), (QList<TreeItem*>{a, b}));

    // A throwaway node draws one id, so the two placeholders take nextId and nextId + 1 in
    // creation order and the list ends as a, nextId + 1, nextId, b.
    const int nextId = TreeItem().id() + 1;
    QVERIFY(parent.insertChildren(1, 2, 10));
    QCOMPARE(parent.childCount(), 4);
    // Each placeholder lands before those the same call inserted earlier.
    QCOMPARE(parent.child(1)->id(), nextId + 1);
    QCOMPARE(parent.child(2)->id(), nextId);
    // Placeholders carry the link "test" and the node they were inserted under as parentItem.
    QCOMPARE(parent.child(1)->initialURL(), QStringLiteral("test"));
    QCOMPARE(parent.child(1)->parentItem(), &parent);

    // A QPointer clears when its object is deleted, so this shows removeChildren deletes the
    // removed nodes rather than only detaching them.
    QPointer<TreeItem> placeholder = parent.child(1);
    QVERIFY(parent.removeChildren(1, 2));
    QVERIFY(placeholder.isNull());
    QCOMPARE(parent.children(), (QList<TreeItem*>{a, b}));
}

// removeChild refuses a node that is not one of its children and returns false; for a child it
// deletes that child together with its own children, as the two QPointers show.
void ItemTest::removeChildDeletesTheBranch()
{
    TreeItem root;
    auto* child = new TreeItem(QStringLiteral("a"), &root);
    root.appendChild(child);
    auto* grandchild = new TreeItem(QStringLiteral("b"), child);
    child->appendChild(grandchild);
    QPointer<TreeItem> watchChild = child;
    QPointer<TreeItem> watchGrandchild = grandchild;
    TreeItem stranger;

    QVERIFY(!root.removeChild(&stranger));
    QVERIFY(root.removeChild(child));
    QVERIFY(watchChild.isNull());
    QVERIFY(watchGrandchild.isNull());
    QCOMPARE(root.childCount(), 0);
}

void ItemTest::findersWalkPreOrder()
{
    // root
    //   a  (link x)
    //     a1 (link y)
    //   b  (link y)
    TreeItem root;
    auto* a = new TreeItem(QStringLiteral("x"), &root);
    root.appendChild(a);
    auto* a1 = new TreeItem(QStringLiteral("y"), a);
    a->appendChild(a1);
    auto* b = new TreeItem(QStringLiteral("y"), &root);
    root.appendChild(b);

    // Both finders look at a node before its children, depth first: the root matches its own id,
    // and a1, under a, is met before b, so the link "y" finds a1. Links compare exactly, so "X"
    // finds nothing, while an empty link finds the root, whose own link is empty.
    QCOMPARE(root.findById(root.id()), &root);
    QCOMPARE(root.findById(b->id()), b);
    QCOMPARE(root.findById(a1->id()), a1);
    QCOMPARE(root.findById(-5), nullptr);
    QCOMPARE(root.findByInitialURL(QStringLiteral("y")), a1);
    QCOMPARE(root.findByInitialURL(QString()), &root);
    QCOMPARE(root.findByInitialURL(QStringLiteral("X")), nullptr);
}

// renumberPriorities gives next to each node in the order visited and then increments it: root -1,
// a 0, a1 1, b 2, leaving next at 3, one past the last number given. A nested node takes a number
// between its parent's and its parent's next sibling's.
void ItemTest::renumberPrioritiesIsPreOrder()
{
    TreeItem root;
    auto* a = new TreeItem(QStringLiteral("a"), &root);
    root.appendChild(a);
    auto* a1 = new TreeItem(QStringLiteral("a1"), a);
    a->appendChild(a1);
    auto* b = new TreeItem(QStringLiteral("b"), &root);
    root.appendChild(b);

    int next = -1;
    root.renumberPriorities(next);
    QCOMPARE(root.priority(), -1);
    QCOMPARE(a->priority(), 0);
    QCOMPARE(a1->priority(), 1);
    QCOMPARE(b->priority(), 2);
    QCOMPARE(next, 3);
}

// Writing childItems replaces the list: old, not named, is deleted; kept stays; fresh, made
// without a parent, is adopted with root as parentItem and keeps the priority 7 it brought.
// Reading the property gives the same two objects in the same order.
void ItemTest::childItemsPropertyReplacesAndOwnsChildren()
{
    TreeItem root;
    auto* old = new TreeItem(QStringLiteral("old"), &root);
    root.appendChild(old);
    auto* kept = new TreeItem(QStringLiteral("kept"), &root);
    root.appendChild(kept);
    QPointer<TreeItem> watchOld = old;

    auto* fresh = new TreeItem(QStringLiteral("fresh"));
    fresh->setPriority(7);
    QVERIFY(root.setProperty("childItems", QVariant::fromValue(QObjectList{fresh, kept})));

    QVERIFY(watchOld.isNull());
    QCOMPARE(root.children(), (QList<TreeItem*>{fresh, kept}));
    QCOMPARE(fresh->parentItem(), &root);
    QCOMPARE(fresh->priority(), 7);
    QCOMPARE(root.property("childItems").value<QObjectList>(), (QObjectList{fresh, kept}));
}

void ItemTest::childItemsPropertySkipsWhatCannotBeAChild()
{
    // A damaged list could name one item twice, or an item another node owns:
    // taking it would give it two owners.
    TreeItem root;
    TreeItem otherOwner;
    auto* owned = new TreeItem(QStringLiteral("owned"), &otherOwner);
    otherOwner.appendChild(owned);
    auto* item = new TreeItem(QStringLiteral("item"));
    QObject notAnItem;

    // Four of the five entries are refused, one warning each: the second item, owned (listed by
    // otherOwner), notAnItem (not a TreeItem) and root itself. QtTest fails the test if any of the
    // four expected messages does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::setChildItems"));
    root.setChildItems({item, item, owned, &notAnItem, &root});

    QCOMPARE(root.children(), QList<TreeItem*>{item});
    QCOMPARE(otherOwner.children(), QList<TreeItem*>{owned});
    QCOMPARE(owned->parentItem(), &otherOwner);
}

void ItemTest::takeOverMovesRecordAndChildren()
{
    TreeItem root;
    auto* dragged = new TreeItem(QStringLiteral("dragged"), &root);
    root.appendChild(dragged);
    // dragged gets every field filled from seed 5 and a child of its own; the placeholder is then
    // inserted at row 0, so root lists placeholder, then dragged.
    testfixture::fillAllFields(*dragged, 5);
    auto* grandchild = new TreeItem(QStringLiteral("grandchild"), dragged);
    dragged->appendChild(grandchild);
    QVERIFY(root.insertChildren(0, 1, 10));
    TreeItem* placeholder = root.child(0);

    // takeOver copies every field snapshot reads, the id included, and moves the children:
    // grandchild now points at placeholder, and dragged keeps its record but no children. The
    // placeholder keeps its own place under root.
    placeholder->takeOver(*dragged);

    QCOMPARE(testfixture::snapshot(*placeholder), testfixture::snapshot(*dragged));
    QCOMPARE(placeholder->children(), QList<TreeItem*>{grandchild});
    QCOMPARE(grandchild->parentItem(), placeholder);
    QCOMPARE(dragged->childCount(), 0);
    QCOMPARE(placeholder->parentItem(), &root);

    // A node cannot take over its own ancestor.
    grandchild->takeOver(root);
    // The refused call changes nothing: root still lists placeholder and dragged, and grandchild
    // gains no children.
    QCOMPARE(root.childCount(), 2);
    QCOMPARE(grandchild->childCount(), 0);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; the moc include supplies the
// meta-object code of ItemTest, which is declared in this file.
QTEST_GUILESS_MAIN(ItemTest)
#include "tst_item.moc"
