/*
 * Checks the add-on navigation model and the entries built from item records. TreePlugin fixtures
 * hold channels whose content is a Node tree. Each case adds channels and then drives navigate()
 * with either a child index or a negative step count. It then reads depth(), itemCount() and the
 * listed names back through names(). The loads counter and the failNext switch on a channel let
 * cases count how often a level is listed and force one listing to fail. The last cases build
 * XbmcChannel entries straight from XbmcItemRecord values, with a table of path schemes.
 */
#include <QtTest>

#include "treeplugin.h"
#include "xbmc/xbmcchannel.h"

namespace {

// Four levels: L1 a, b; a holds L2 a1, a2; a1 holds L3 x; x holds L4 deep.
Node fourLevels()
{
    // x is built first so that a1 can hold it, which puts deep one level below a1.
    const Node x = Node::folder("x", {Node::playable("deep")});
    const Node a = Node::folder("a", {Node::folder("a1", {x}), Node::playable("a2")});
    // The root has an empty name, so a plugin with this as its single unnamed channel is expected
    // to list a and b at the top.
    return Node::folder(QString(), {a, Node::folder("b")});
}

// Gives the label of each entry at the current level, in listing order; an empty level gives an
// empty list.
QStringList names(BaseNavigationPlugin& plugin)
{
    QStringList result;
    for (int i = 0; i < plugin.itemCount(); ++i) {
        result << plugin.item(i);
    }
    return result;
}

} // namespace

class AddonsModelTest : public QObject
{
    Q_OBJECT

private slots:
    void pluginWithoutChannelsCannotNavigate();
    void rootListsChannelsByNameOrPosition();
    void singleUnnamedChannelIsTheRoot();
    void stepsForwardAndBack();
    void firstLevelComesFromTheCacheOnReentry();
    void failedStepKeepsTheLevel();
    void failedEntryAtTheRootLeavesNoTrace();
    void resetReturnsToTheRoot();
    void validityAndScriptFlags();
    void entriesFromRecords_data();
    void entriesFromRecords();
    void visitedEntryTakesNoChildren();
};

void AddonsModelTest::pluginWithoutChannelsCannotNavigate()
{
    TreePlugin plugin;
    // With no channels, both a forward step and a step back fail.
    QVERIFY(!plugin.navigate(nullptr, 0, true));
    QVERIFY(!plugin.navigate(nullptr, -1, true));
    QCOMPARE(plugin.itemCount(), 0);
    // Index 0 is already out of range here, and the queries answer the path-step type and empty
    // texts instead of failing.
    QCOMPARE(plugin.itemType(0), CategoryType::kPathStep);
    QVERIFY(plugin.item(0).isEmpty());
    QVERIFY(plugin.itemUrl(0, false).isEmpty());
    QVERIFY(plugin.itemImage(0).isEmpty());
    // The navigable flag is set even though nothing can be navigated yet.
    QVERIFY((plugin.flags() & BasePlugin::kNavigable) != 0);
}

void AddonsModelTest::rootListsChannelsByNameOrPosition()
{
    TreePlugin plugin;
    plugin.add(QStringLiteral("A"), Node::folder(QString()));
    plugin.add(QString(), Node::folder(QString()));
    plugin.add(QStringLiteral("C"), Node::folder(QString()));
    QList<CategoryNode> out;
    QVERIFY(plugin.navigate(&out, 0, false));
    QCOMPARE(out.size(), 3);
    // The second channel has no name, so it is expected to be listed by its position counted from
    // 1.
    QCOMPARE(names(plugin), (QStringList{"A", "2", "C"}));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(plugin.itemType(i), CategoryType::kFolder);
    }
    // An index equal to itemCount() is past the end and answers like an empty plugin: path-step
    // type and no name.
    QCOMPARE(plugin.itemType(plugin.itemCount()), CategoryType::kPathStep);
    QVERIFY(plugin.item(plugin.itemCount()).isEmpty());
    QVERIFY(!plugin.navigate(nullptr, 3, true)); // beyond the channels
    // The failed step leaves the plugin at the channel list.
    QCOMPARE(plugin.depth(), 0);
}

void AddonsModelTest::singleUnnamedChannelIsTheRoot()
{
    TreePlugin plugin;
    plugin.add(QString(), fourLevels());
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
    // With one unnamed channel the channel list is skipped, so listing starts at depth 1, not 0.
    QCOMPARE(plugin.depth(), 1);
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 2);
    QCOMPARE(names(plugin), (QStringList{"a1", "a2"}));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 3);
    // Back past the root: the channel's own level again, never a depth below 1.
    QVERIFY(plugin.navigate(nullptr, -3, true));
    // Three steps back from depth 3 would reach 0, but depth stops at 1 because there is no
    // channel list to return to.
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
}

void AddonsModelTest::stepsForwardAndBack()
{
    TreePlugin plugin;
    plugin.add(QStringLiteral("Main"), fourLevels());
    plugin.add(QStringLiteral("Other"), Node::folder(QString()));
    QCOMPARE(names(plugin), (QStringList{"Main", "Other"}));

    QVERIFY(plugin.navigate(nullptr, 0, true)); // Main
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
    QVERIFY(plugin.navigate(nullptr, 0, true)); // a
    QVERIFY(plugin.navigate(nullptr, 0, true)); // a1
    QCOMPARE(plugin.depth(), 3);
    QCOMPARE(names(plugin), (QStringList{"x"}));

    // Two steps back from depth 3 lands on the channel's first level, depth 1.
    QVERIFY(plugin.navigate(nullptr, -2, true));
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));

    QVERIFY(plugin.navigate(nullptr, 0, true));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 3);
    QVERIFY(plugin.navigate(nullptr, -3, true)); // rebuilds the root, resets Main
    QCOMPARE(plugin.depth(), 0);
    QVERIFY(plugin.currentChannel() == nullptr);
    QCOMPARE(names(plugin), (QStringList{"Main", "Other"}));
    // The channel list holds only folders, so nothing playable is listed.
    QVERIFY(!plugin.hasPlayableItems());

    QVERIFY(plugin.navigate(nullptr, 0, true));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(names(plugin), (QStringList{"a1", "a2"}));
    // a2 is playable, so this level reports playable items while the channel list did not.
    QVERIFY(plugin.hasPlayableItems());
}

void AddonsModelTest::firstLevelComesFromTheCacheOnReentry()
{
    TreePlugin plugin;
    TreeChannel* main = plugin.add(QStringLiteral("Main"), fourLevels());
    plugin.add(QStringLiteral("Other"), Node::folder(QString()));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    // Entering Main lists its first level once, so loads is 1.
    QCOMPARE(main->loads, 1);
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(main->loads, 3); // deeper steps are always listed afresh
    QVERIFY(plugin.navigate(nullptr, -3, true));

    // Entering again shows the first level, not the deep one listed last.
    QVERIFY(plugin.navigate(nullptr, 0, true));
    // Re-entering Main is served from the cache, so loads stays at 3 and the first level is shown
    // again.
    QCOMPARE(main->loads, 3);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
    QVERIFY(plugin.navigate(nullptr, 1, true));
    // b is an empty folder: stepping into it costs one fresh load and lists nothing.
    QCOMPARE(main->loads, 4);
    QCOMPARE(plugin.itemCount(), 0);
}

void AddonsModelTest::failedStepKeepsTheLevel()
{
    TreePlugin plugin;
    TreeChannel* main = plugin.add(QStringLiteral("Main"), fourLevels());
    plugin.add(QStringLiteral("Other"), Node::folder(QString()));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    main->failNext = true;
    // The forced failure stops the step into a, and the plugin stays on Main's first level.
    QVERIFY(!plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
    QVERIFY(!plugin.navigate(nullptr, 5, true)); // no such child
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"a", "b"}));
}

void AddonsModelTest::failedEntryAtTheRootLeavesNoTrace()
{
    TreePlugin plugin;
    TreeChannel* a = plugin.add(
        QStringLiteral("A"), Node::folder(QString(), {Node::playable("a1", QString(), "a1.png"),
                                                      Node::playable("a2", QString(), "a2.png")}));
    plugin.add(QStringLiteral("B"),
               Node::folder(QString(), {Node::playable("b1", QString(), "b1.png"),
                                        Node::playable("b2", QString(), "b2.png")}));
    QCOMPARE(names(plugin), (QStringList{"A", "B"}));
    a->failNext = true;
    // A's first listing fails, so the plugin must stay at the channel list with no current
    // channel.
    QVERIFY(!plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 0);
    QVERIFY(plugin.currentChannel() == nullptr);
    QCOMPARE(names(plugin), (QStringList{"A", "B"}));
    // The channel list must still answer for channel B after A's failure.
    QCOMPARE(plugin.itemImage(1), QStringLiteral("b2.png")); // B's, not A's

    QVERIFY(plugin.navigate(nullptr, 1, true));
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(names(plugin), (QStringList{"b1", "b2"}));
    QVERIFY(plugin.navigate(nullptr, -1, true));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    // The failure was for one listing only, so a later entry into A lists a1 and a2.
    QCOMPARE(names(plugin), (QStringList{"a1", "a2"}));
}

void AddonsModelTest::resetReturnsToTheRoot()
{
    TreePlugin plugin;
    plugin.add(QStringLiteral("Main"), fourLevels());
    plugin.add(QStringLiteral("Other"), Node::folder(QString()));
    QCOMPARE(plugin.itemCount(), 2);
    plugin.reset(); // at the root: nothing changes
    QCOMPARE(plugin.items().size(), 2);

    QVERIFY(plugin.navigate(nullptr, 0, true));
    // Reset from depth 1 empties items() and returns to depth 0, while item(i) still gives the
    // channel names.
    plugin.reset();
    QVERIFY(plugin.items().isEmpty());
    QCOMPARE(plugin.depth(), 0);
    QCOMPARE(names(plugin), (QStringList{"Main", "Other"}));
    QCOMPARE(plugin.channelCount(), 2); // channels survive a reset
}

void AddonsModelTest::validityAndScriptFlags()
{
    TreePlugin plugin;
    // A fresh plugin is neither valid nor scripted.
    QVERIFY(!plugin.isValid());
    QVERIFY(!plugin.hasScript());
    QCOMPARE(plugin.version(), QStringLiteral("Unknown"));
    plugin.setHasScript(true);
    // Setting the script flag also makes the plugin valid.
    QVERIFY(plugin.isValid());
    plugin.setValid(false);
    // Clearing validity clears the script flag as well.
    QVERIFY(!plugin.hasScript());
    plugin.addChannel(nullptr);
    // A null channel is not counted.
    QCOMPARE(plugin.channelCount(), 0);
    plugin.setPath(QStringLiteral("/somewhere/folder"));
    // A new path leaves the plugin's name unchanged.
    QCOMPARE(plugin.name(), QStringLiteral("Test")); // a name is kept
    QCOMPARE(plugin.path(), QStringLiteral("/somewhere/folder"));
}

void AddonsModelTest::entriesFromRecords_data()
{
    // Each row gives a record path, whether the record is a folder, the expected visited flag and
    // the expected known URL.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("visited");
    QTest::addColumn<QString>("url");

    // The rtmp schemes, the URL:rtmp form included, expect this fixed text as the known URL.
    const QString unsupported = QStringLiteral("http://not_supports");
    // Lower-case http and mms paths of non-folders are taken as they are and marked visited.
    QTest::newRow("http item") << "http://h/v.mp4" << false << true << "http://h/v.mp4";
    QTest::newRow("mms item") << "mms://h/v" << false << true << "mms://h/v";
    QTest::newRow("rtmp item") << "rtmp://h/v" << false << true << unsupported;
    QTest::newRow("rtmpe item") << "rtmpe://h/v" << false << true << unsupported;
    QTest::newRow("rtmpt item") << "rtmpt://h/v" << false << true << unsupported;
    QTest::newRow("URL:rtmp item") << "URL:rtmp://h/v" << false << true << unsupported;
    // Scheme matching is case-sensitive, so HTTP is not recognised and gives no known URL.
    QTest::newRow("capital scheme needs a run") << "HTTP://h/v" << false << false << "";
    QTest::newRow("https needs a run") << "https://h/v" << false << false << "";
    QTest::newRow("plugin item") << "plugin://a/?x=1" << false << false << "";
    // An http path on a folder is not taken as a known URL, so the folder stays unvisited.
    QTest::newRow("web folder is a folder") << "http://h/list" << true << false << "";
}

void AddonsModelTest::entriesFromRecords()
{
    QFETCH(QString, path);
    QFETCH(bool, isFolder);
    QFETCH(bool, visited);
    QFETCH(QString, url);

    XbmcItemRecord record;
    record.label = QStringLiteral("Label");
    record.path = path;
    record.isFolder = isFolder;
    // The entry is built from the record alone, with no parent and index 0.
    XbmcChannel channel(&record, nullptr, 0);
    QCOMPARE(channel.name(), QStringLiteral("Label"));
    QCOMPARE(channel.isVisited(), visited);
    QCOMPARE(channel.knownUrl().toString(), url);
    QCOMPARE(channel.kind(), isFolder ? CategoryType::kFolder : CategoryType::kPlayable);
    // Without a known URL and without resolving, the entry's own path answers.
    QCOMPARE(channel.url(0, false), QUrl(url.isEmpty() ? path : url));
}

void AddonsModelTest::visitedEntryTakesNoChildren()
{
    XbmcItemRecord record;
    record.path = QStringLiteral("http://h/v.mp4");
    XbmcChannel channel(&record, nullptr, 0);
    // An entry already visited through a direct http path refuses a child and keeps none.
    QVERIFY(!channel.addChild(&record));
    QVERIFY(channel.children().isEmpty());

    // An entry made without a record refuses a null child and gives an empty URL.
    XbmcChannel empty(nullptr, nullptr, 0);
    QVERIFY(!empty.addChild(nullptr));
    QCOMPARE(empty.url(0, false), QUrl());
}

QTEST_MAIN(AddonsModelTest)
#include "tst_model.moc"
