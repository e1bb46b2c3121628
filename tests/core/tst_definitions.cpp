/*
 * Checks the settings listed in definitions(): which storage holds each one, whether it is written
 * on save, and its default value, plus the shape of generated and long defaults. The same binary
 * also runs as a child process: main hands a scenario name to runScenario, which loads all
 * storages through StorageManager, reads or changes settings, saves, and prints values back for
 * the parent test. Restart tests run the child twice against one isolated config and data folder,
 * so the second run sees exactly what the first one saved. The table from definitions() feeds both
 * the in-process checks and the first-run scenario.
 */
#include <functional>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitescripts.h"

using namespace settings;

namespace {

// One row of the settings table: the key as the storages know it, the storage expected to hold it
// (null when none should), whether the key must appear in that storage's save tree, and a reader
// returning the current value as a QVariant.
struct Definition
{
    const char* key;
    StorageInterface* storage;
    bool saved;
    std::function<QVariant()> read;
};

// The lambda keeps a reference, not a copy, so each call reads the value the setting has at that
// moment; the setting must therefore outlive the returned function.
template <typename Setting> std::function<QVariant()> reader(Setting& setting)
{
    return [&setting] { return QVariant::fromValue(setting.value()); };
}

// Every setting with its storage and whether it is saved; the expected
// defaults are in definitions_data.
QList<Definition> definitions()
{
    StorageInterface* xml = &xmlStorage();
    StorageInterface* memory = &memoryStorage();
    StorageInterface* reg = &projectRegistryStorage();
    StorageInterface* player = &playerRegistryStorage();
    // The order of this list is the row order of definitions_data and the index each row carries,
    // so both functions must see the same list; entries can be added anywhere in it.
    return {
        {"player_parameters", player, true, reader(player__parameters)},
        {"player_path", player, true, reader(player__path)},
        {"Home", reg, true, reader(Home)},
        {"sysid", reg, true, reader(sysid)},
        {"clid", reg, true, reader(clid)},
        {"DebugLog", reg, false, reader(DebugLog)},
        {"env", reg, false, reader(env)},
        {"AccountCipherKey", reg, false, reader(AccountCipherKey)},
        {"itime", reg, true, reader(itime)},
        {"ln", reg, true, reader(ln)},
        {"LocalSettings/AutoPlay", xml, true, reader(LocalSettings_AutoPlay)},
        {"LocalSettings/PlayAfter", xml, true, reader(LocalSettings_PlayAfter)},
        {"LocalSettings/VideoFolder", xml, true, reader(LocalSettings_VideoFolder)},
        {"LocalSettings/EarlierVideoFolders", xml, true, reader(LocalSettings_EarlierVideoFolders)},
        {"LocalSettings/UnlimitedLabel", xml, true, reader(LocalSettings_UnlimitedLabel)},
        {"LocalSettings/MaximumNumberLoads", xml, true, reader(LocalSettings_MaximumNumberLoads)},
        {"LocalSettings/TrafficLimitKbs", xml, true, reader(LocalSettings_TrafficLimitKbs)},
        {"LocalSettings/IsTrafficLimited", xml, true, reader(LocalSettings_IsTrafficLimited)},
        {"LocalSettings/ShowCancelWarning", xml, true, reader(LocalSettings_ShowCancelWarning)},
        {"LocalSettings/ShowWelcomeDialog", xml, true, reader(LocalSettings_ShowWelcomeDialog)},
        {"LocalSettings/ShowExitWarning", xml, true, reader(LocalSettings_ShowExitWarning)},
        {"LocalSettings/ZippedCookies", xml, true, reader(LocalSettings_ZippedCookies)},
        // The cookie migration drops the old key from config.xml at every load.
        {"LocalSettings/Cookies", nullptr, false, reader(LocalSettings_Cookies)},
        {"LocalSettings/ZippedStats", xml, true, reader(LocalSettings_ZippedStats)},
        {"LocalSettings/UpdateURL", memory, true, reader(LocalSettings_UpdateURL)},
        {"LocalSettings/FeedbackURL", memory, true, reader(LocalSettings_FeedbackURL)},
        {"LocalSettings/HelpURL", memory, true, reader(LocalSettings_HelpURL)},
        {"LocalSettings/LowSpeedURL", memory, true, reader(LocalSettings_LowSpeedURL)},
        {"LocalSettings/SiteURL", memory, true, reader(LocalSettings_SiteURL)},
        {"RemoteSettings/CollectStats", xml, true, reader(RemoteSettings_CollectStats)},
        {"RemoteSettings/StatisticsURL", xml, true, reader(RemoteSettings_StatisticsURL)},
        {"RemoteSettings/SampleURLs", xml, true, reader(RemoteSettings_SampleURLs)},
        {"RemoteSettings/ReconectTime", xml, true, reader(RemoteSettings_ReconectTime)},
        {"RemoteSettings/Hosters", xml, true, reader(RemoteSettings_Hosters)},
        {"RemoteSettings/VideoFileExts", xml, true, reader(RemoteSettings_VideoFileExts)},
        {"RemoteSettings/ArchiveFileExts", xml, true, reader(RemoteSettings_ArchiveFileExts)},
        {"RemoteSettings/StreamableArchiveFileExts", xml, true,
         reader(RemoteSettings_StreamableArchiveFileExts)},
        {"RemoteSettings/KnownSiteAliases", xml, true, reader(RemoteSettings_KnownSiteAliases)},
        {"RemoteSettings/xbmc-addon", xml, true, reader(RemoteSettings_xbmc_DASH_addon)},
        {"RemoteSettings/TimeoutForStrategy", xml, true, reader(RemoteSettings_TimeoutForStrategy)},
        {"RemoteSettings/HeadersPerHost", xml, true, reader(RemoteSettings_HeadersPerHost)},
        {"SiteSettings", xml, true, reader(SiteSettings)},
        {"TempSiteSettings", memory, true, reader(TempSiteSettings)},
        {"SiteStrategies", xml, true, reader(SiteStrategies)},
        {"ServerCommunicationsSettings/NextUpdateTime", xml, true,
         reader(ServerCommunicationsSettings_NextUpdateTime)},
        {"ServerCommunicationsSettings/UpdatePeriod", xml, true,
         reader(ServerCommunicationsSettings_UpdatePeriod)},
    };
}

// True only when the key leads to a group holding exactly one entry under its last name and that
// entry is a value, not a group; a key whose path ends at a group gives false.
bool inTree(KeyTree& tree, const QString& key)
{
    QString last;
    // last receives the name looked up under the returned group; a null parent means the path
    // leads to no group at all.
    KeyTree* parent = StorageInterface::findParentGroup(tree, key, last);
    return parent != nullptr && parent->count(last) == 1 && !parent->at(last).isGroup();
}

const QStringList kMemoryKeys = {QStringLiteral("UpdateURL"), QStringLiteral("FeedbackURL"),
                                 QStringLiteral("HelpURL"),   QStringLiteral("LowSpeedURL"),
                                 QStringLiteral("SiteURL"),   QStringLiteral("TempSiteSettings")};

// Body of a child process, returning its exit code: 0 for a known scenario and 2 for any other
// name, so the parent's exit-code check fails on a misspelt scenario. Values go out through
// printChildValue as name/value pairs that the parent reads back as ChildRun::values.
int runScenario(const QString& scenario)
{
    StorageManager* manager = StorageManager::instance();
    // Loading first matters: the scenarios work on what earlier runs or the test itself left in
    // config.xml and the registry file.
    manager->loadAll();
    const auto print = &testsupport::printChildValue;
    if (scenario == QLatin1String("first-run")) {
        // Read everything once, as a run of the program does sooner or later.
        for (const Definition& definition : definitions()) {
            definition.read();
        }
        // Memory-stored and unsaved settings are changed before saveAll so the parent can check
        // that none of these changes reach disk; "secret" is the marker searched for in
        // config.xml.
        LocalSettings_UpdateURL.setValue(QStringLiteral("changed"));
        TempSiteSettings.setValue({{QStringLiteral("host.com"), QStringLiteral("secret")}});
        DebugLog.setValue(5);
        env.setValue(QStringLiteral("changed"));
        manager->saveAll();
        // clid and itime are printed so the parent can compare them with what saveAll wrote to the
        // registry file.
        print(QStringLiteral("clid"), clid.value());
        print(QStringLiteral("itime"), itime.value());
    } else if (scenario == QLatin1String("load-limit")) {
        // The limit as it stands after loading, and every problem the load recorded, one per line,
        // so the parent can look for the key's name.
        print(QStringLiteral("loads"), QString::number(LocalSettings_MaximumNumberLoads.value()));
        print(QStringLiteral("noted"), manager->loadProblems().join(QLatin1Char('\n')));
    } else if (scenario == QLatin1String("next-run")) {
        // Each value here is what a restart sees after first-run's save; the parent compares the
        // whole set at once.
        print(QStringLiteral("clid"), clid.value());
        print(QStringLiteral("itime"), itime.value());
        print(QStringLiteral("env"), env.value());
        print(QStringLiteral("DebugLog"), QString::number(DebugLog.value()));
        print(QStringLiteral("UpdateURL"), LocalSettings_UpdateURL.value());
        print(QStringLiteral("TempSiteSettings"), QString::number(TempSiteSettings.value().size()));
        manager->saveAll();
    } else {
        return 2;
    }
    return 0;
}

} // namespace

// The in-process slots check registration and defaults against the state loaded in initTestCase;
// the restart and load-limit slots start the test binary again as a child with its own
// environment.
class DefinitionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void makeKey_data();
    void makeKey();
    void definitions_data();
    void definitions();
    void generatedDefaults();
    void longDefaults();
    void serverAddressTemplates_data();
    void serverAddressTemplates();

    void valuesSurviveRestartAndOthersAreNeverWritten();
    void loadLimitIsAtLeastOne_data();
    void loadLimitIsAtLeastOne();
};

void DefinitionsTest::initTestCase()
{
    // A machine with neither config.xml nor registry values.
    StorageManager::instance()->loadAll();
}

// Each row pairs a C++ identifier with the key makeKey must produce: one underscore separates
// groups, a doubled one stands for a literal underscore, _DASH_ for a dash and PROJECTNAME for the
// project's name. With three underscores the first two pair up, so "a___b" gives "a_" then "/"
// then "b".
void DefinitionsTest::makeKey_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("key");
    QTest::newRow("group and value") << "LocalSettings_AutoPlay"
                                     << "LocalSettings/AutoPlay";
    QTest::newRow("doubled underscore") << "player__path"
                                        << "player_path";
    QTest::newRow("dash") << "RemoteSettings_xbmc_DASH_addon"
                          << "RemoteSettings/xbmc-addon";
    QTest::newRow("long group") << "ServerCommunicationsSettings_NextUpdateTime"
                                << "ServerCommunicationsSettings/NextUpdateTime";
    QTest::newRow("product word") << "A_PROJECTNAME_B"
                                  << "A/Fennow/B";
    QTest::newRow("three underscores") << "a___b"
                                       << "a_/b";
    QTest::newRow("plain") << "clid"
                           << "clid";
}

void DefinitionsTest::makeKey()
{
    QFETCH(QString, identifier);
    QFETCH(QString, key);
    // makeKey takes a C string, so the identifier is converted to Latin-1 first.
    QCOMPARE(settings::makeKey(identifier.toLatin1().constData()), key);
}

// One row per entry of ::definitions(), named after its key and carrying its index; the test
// rebuilds the Definition from the same table by that index. Keys missing from the defaults map
// get an invalid QVariant from QMap::value, so only their storage is checked here, while long
// lists and URL templates have their own slots.
void DefinitionsTest::definitions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariant>("expected"); // invalid: checked in generatedDefaults

    // The expected NextUpdateTime is the current date, so it is taken from the clock here rather
    // than written out.
    const QDate today = QDate::currentDate();
    // Expected defaults by key; the video folder is the platform's Movies location with a trailing
    // separator, so that value differs by machine and user.
    const QMap<QString, QVariant> defaults = {
        {QStringLiteral("player_parameters"),
         QStringLiteral("--one-instance --no-qt-privacy-ask --avi-index=2")},
        {QStringLiteral("player_path"), QString()},
        {QStringLiteral("Home"), QString()},
        {QStringLiteral("sysid"), QStringLiteral("406")},
        {QStringLiteral("DebugLog"), 0},
        {QStringLiteral("env"), QString()},
        {QStringLiteral("AccountCipherKey"), QStringLiteral("3c5b01f48d2e7a60")},
        {QStringLiteral("ln"), QStringLiteral("en")},
        {QStringLiteral("LocalSettings/AutoPlay"), true},
        {QStringLiteral("LocalSettings/PlayAfter"), 3},
        {QStringLiteral("LocalSettings/UnlimitedLabel"), false},
        {QStringLiteral("LocalSettings/MaximumNumberLoads"), 5},
        {QStringLiteral("LocalSettings/TrafficLimitKbs"), 0},
        {QStringLiteral("LocalSettings/IsTrafficLimited"), false},
        {QStringLiteral("LocalSettings/ShowCancelWarning"), true},
        {QStringLiteral("LocalSettings/ShowWelcomeDialog"), true},
        {QStringLiteral("LocalSettings/ShowExitWarning"), true},
        {QStringLiteral("LocalSettings/ZippedCookies"), QString()},
        {QStringLiteral("LocalSettings/Cookies"), QString()},
        {QStringLiteral("LocalSettings/ZippedStats"), QString()},
        {QStringLiteral("RemoteSettings/CollectStats"), true},
        {QStringLiteral("RemoteSettings/SampleURLs"), QString()},
        {QStringLiteral("RemoteSettings/ReconectTime"), 840},
        {QStringLiteral("RemoteSettings/ArchiveFileExts"), QStringLiteral(".rar,.zip,.7z,.gz")},
        {QStringLiteral("RemoteSettings/StreamableArchiveFileExts"), QStringLiteral(".rar")},
        {QStringLiteral("RemoteSettings/xbmc-addon"), true},
        {QStringLiteral("RemoteSettings/TimeoutForStrategy"), 30},
        {QStringLiteral("RemoteSettings/HeadersPerHost"), QString()},
        {QStringLiteral("LocalSettings/EarlierVideoFolders"), QVariantMap()},
        {QStringLiteral("SiteSettings"), QVariantMap()},
        {QStringLiteral("TempSiteSettings"), QVariantMap()},
        {QStringLiteral("SiteStrategies"), siteScripts()},
        {QStringLiteral("ServerCommunicationsSettings/NextUpdateTime"), today},
        {QStringLiteral("ServerCommunicationsSettings/UpdatePeriod"), 3},
        {QStringLiteral("LocalSettings/VideoFolder"),
         QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QDir::separator()},
    };
    const QList<Definition> all = ::definitions();
    for (int i = 0; i < all.size(); ++i) {
        QTest::newRow(all.at(i).key) << i << defaults.value(QString::fromLatin1(all.at(i).key));
    }
}

// Each row checks three things: the key is found in the named storage and in no other, its
// presence in that storage's save tree matches saved, and, when an expected value exists, the
// default read back.
void DefinitionsTest::definitions()
{
    QFETCH(int, index);
    QFETCH(QVariant, expected);
    const Definition definition = ::definitions().at(index);
    const QString key = QString::fromLatin1(definition.key);

    // Registered in exactly one storage; saved unless read-only.
    const QList<StorageInterface*> storages = {&xmlStorage(), &memoryStorage(),
                                               &projectRegistryStorage(), &playerRegistryStorage()};
    for (StorageInterface* storage : storages) {
        // A null definition.storage equals none of the four pointers, so for LocalSettings/Cookies
        // the loop asserts that no storage knows the key.
        QCOMPARE(storage->findPath(key) != nullptr, storage == definition.storage);
    }
    // With no storage there is no save tree to look in.
    if (definition.storage) {
        QCOMPARE(inTree(definition.storage->saveTree(), key), definition.saved);
    }

    if (expected.isValid()) {
        const QVariant actual = definition.read();
        // QVariant equality can convert between types, so a default of the wrong type could still
        // compare equal; the type is compared first.
        QCOMPARE(actual.userType(), expected.userType());
        QCOMPARE(actual, expected);
    }
}

// clid must be a lowercase UUID in braces, and itime today's date in YYYY-MM-DD form.
void DefinitionsTest::generatedDefaults()
{
    const QString id = clid.value();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                               "[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    // A second read returning the same string shows the value is generated once and then kept, not
    // made anew on each read.
    QCOMPARE(clid.value(), id);
    QCOMPARE(itime.value(), QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"))
                .match(itime.value())
                .hasMatch());
}

// The long remote defaults are checked by shape rather than spelled out: counts, allowed
// characters, end entries and absence of duplicates.
void DefinitionsTest::longDefaults()
{
    const QStringList extensions = RemoteSettings_VideoFileExts.value().split(QLatin1Char(','));
    // Exactly 325 extensions, each a dot followed by lowercase letters, digits or dashes; the
    // first and last entries pin both ends of the list.
    QCOMPARE(extensions.size(), 325);
    for (const QString& extension : extensions) {
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.[0-9a-z-]+$")).match(extension).hasMatch(),
                 qPrintable(extension));
    }
    QCOMPARE(extensions.first(), QStringLiteral(".264"));
    QCOMPARE(extensions.last(), QStringLiteral(".zmv"));

    const QStringList hosters = RemoteSettings_Hosters.value().split(QLatin1Char(','));
    QCOMPARE(hosters.size(), 57);
    // A set built from the list having the same size shows no hoster appears twice.
    QCOMPARE(QSet<QString>(hosters.cbegin(), hosters.cend()).size(), 57);
    const QRegularExpression bareDomain(QStringLiteral("^[a-z0-9-]+\\.[a-z]{2,}$"));
    for (const QString& host : hosters) {
        QVERIFY2(bareDomain.match(host).hasMatch(), qPrintable(host));
    }

    // Alias groups are split by semicolons and names within a group by commas; each name needs at
    // least one dot, and the group sizes must come out as 3, 2, 2 and 3 in that order.
    const QStringList groups = RemoteSettings_KnownSiteAliases.value().split(QLatin1Char(';'));
    QList<int> sizes;
    for (const QString& group : groups) {
        sizes.append(group.split(QLatin1Char(',')).size());
        for (const QString& name : group.split(QLatin1Char(','))) {
            QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"))
                         .match(name)
                         .hasMatch(),
                     qPrintable(name));
        }
    }
    QCOMPARE(sizes, (QList<int>{3, 2, 2, 3}));

    // The option only Windows and macOS builds of VLC know stops Linux ones.
    QVERIFY(!player__parameters.value().contains(QStringLiteral("--no-qt-updates-notif")));
}

// The templates are read at data time, after initTestCase has loaded the storages: five
// memory-stored URLs and the statistics URL.
void DefinitionsTest::serverAddressTemplates_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("pathAndQuery");
    QTest::newRow("login") << LocalSettings_UpdateURL.value() << "/login";
    QTest::newRow("feedback") << LocalSettings_FeedbackURL.value() << "/support/feedback";
    QTest::newRow("help") << LocalSettings_HelpURL.value() << "/support/faq";
    QTest::newRow("low speed") << LocalSettings_LowSpeedURL.value()
                               << "/support?target=connection_slow";
    QTest::newRow("maker's site") << LocalSettings_SiteURL.value() << "/";
    QTest::newRow("statistics") << RemoteSettings_StatisticsURL.value() << "/usage_xbmc.php";
}

void DefinitionsTest::serverAddressTemplates()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, pathAndQuery);
    // "%1" stands directly in front of the registered domain, after the
    // service's own first label.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^https://[a-z]+\\.%1fennow\\.invalid(/.*)$"))
            .match(urlTemplate);
    // The template must be https with one lowercase first label, then the "%1" placeholder, the
    // registered domain and a path; capture 1 holds path and query, e.g.
    // "/support?target=connection_slow" for the low-speed row.
    QVERIFY2(match.hasMatch(), qPrintable(urlTemplate));
    QCOMPARE(match.captured(1), pathAndQuery);
}

// Runs the child twice on one temporary home: first-run saves, the test inspects config.xml, the
// registry file and the player file directly, and next-run prints what a restart loads.
void DefinitionsTest::valuesSurviveRestartAndOthersAreNeverWritten()
{
    QTemporaryDir root;
    // The child's config and data paths come from this environment's XDG_CONFIG_HOME and
    // XDG_DATA_HOME, which the test reads back to find the files.
    const QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    const QString data = environment.value(QStringLiteral("XDG_DATA_HOME"));
    {
        // Set by hand: the program reads them but never writes them.
        QSettings registry(config + QStringLiteral("/Fennow/Fennow.conf"), QSettings::IniFormat);
        // These values reach the file when registry is destroyed at the end of the block, before
        // the child starts.
        registry.setValue(QStringLiteral("DebugLog"), 1);
        registry.setValue(QStringLiteral("env"), QStringLiteral("int"));
    }

    const testsupport::ChildRun first =
        testsupport::runChild(QStringLiteral("first-run"), environment);
    QCOMPARE(first.exitCode, 0);

    // A missing or unreadable config.xml yields an empty array, so the contains checks below fail
    // rather than the test stopping here.
    const QByteArray xml = [&] {
        QFile file(data + QStringLiteral("/Fennow/Fennow/config.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(xml.contains("<LocalSettings>"));
    QVERIFY(xml.contains("<SiteStrategies>"));
    // No memory-stored key name may appear anywhere in config.xml, and neither may the marker
    // value put into TempSiteSettings.
    for (const QString& key : kMemoryKeys) {
        QVERIFY2(!xml.contains(key.toUtf8()), qPrintable(key));
    }
    QVERIFY(!xml.contains("secret"));
    QSettings registry(config + QStringLiteral("/Fennow/Fennow.conf"), QSettings::IniFormat);
    // Both generated values saved by first-run must equal what the child printed, and sysid is
    // written with its default although the child only read it.
    QCOMPARE(registry.value(QStringLiteral("clid")).toString(), first.values.value("clid"));
    QCOMPARE(registry.value(QStringLiteral("itime")).toString(), first.values.value("itime"));
    QCOMPARE(registry.value(QStringLiteral("sysid")).toString(), QStringLiteral("406"));
    // The child set DebugLog to 5 and env to "changed", but these settings are never saved, so the
    // hand-written values stay.
    QCOMPARE(registry.value(QStringLiteral("DebugLog")).toInt(), 1);
    QCOMPARE(registry.value(QStringLiteral("env")).toString(), QStringLiteral("int"));
    // section with -1 takes the last path segment, so a memory key stored under any group is
    // caught.
    for (const QString& key : registry.allKeys()) {
        QVERIFY2(!kMemoryKeys.contains(key.section(QLatin1Char('/'), -1)), qPrintable(key));
    }
    // Player settings go to their own file beside the registry file, and the default parameters
    // are written there on save.
    QSettings player(config + QStringLiteral("/Fennow/Player.conf"), QSettings::IniFormat);
    QCOMPARE(player.value(QStringLiteral("player_parameters")).toString(),
             QStringLiteral("--one-instance --no-qt-privacy-ask --avi-index=2"));

    const testsupport::ChildRun next =
        testsupport::runChild(QStringLiteral("next-run"), environment);
    QCOMPARE(next.exitCode, 0);
    // After the restart clid and itime are unchanged, DebugLog and env come from the file,
    // UpdateURL is back to its default template because the memory change was dropped, and
    // TempSiteSettings starts empty.
    const QMap<QString, QString> expected = {
        {QStringLiteral("clid"), first.values.value("clid")},
        {QStringLiteral("itime"), first.values.value("itime")},
        {QStringLiteral("env"), QStringLiteral("int")},
        {QStringLiteral("DebugLog"), QStringLiteral("1")},
        {QStringLiteral("UpdateURL"), QStringLiteral("https://login.%1fennow.invalid/login")},
        {QStringLiteral("TempSiteSettings"), QStringLiteral("0")},
    };
    QCOMPARE(next.values, expected);
}

// Each row gives the XML stored for MaximumNumberLoads and the limit the program must end up with:
// nothing stored keeps the default 5, while 0, -3, "five" and an empty value all become 1.
void DefinitionsTest::loadLimitIsAtLeastOne_data()
{
    QTest::addColumn<QByteArray>("stored"); // the value element, absent when empty
    QTest::addColumn<int>("loads");

    QTest::newRow("nothing stored") << QByteArray() << 5;
    QTest::newRow("2") << QByteArray("<value>2</value>") << 2;
    QTest::newRow("1") << QByteArray("<value>1</value>") << 1;
    QTest::newRow("0") << QByteArray("<value>0</value>") << 1;
    QTest::newRow("below 0") << QByteArray("<value>-3</value>") << 1;
    QTest::newRow("not a number") << QByteArray("<value>five</value>") << 1;
    QTest::newRow("empty") << QByteArray("<value></value>") << 1;
}

void DefinitionsTest::loadLimitIsAtLeastOne()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loads);

    // A hand-edited config.xml.
    QTemporaryDir root;
    const QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    const QString folder =
        environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Fennow/Fennow");
    QVERIFY(QDir().mkpath(folder));
    QFile config(folder + QStringLiteral("/config.xml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Without a stored value the LocalSettings group is written empty, so loading must fall back
    // to the default; row "2" writes <Config><LocalSettings><property
    // name="MaximumNumberLoads"><value>2</value></property></LocalSettings></Config>.
    const QByteArray limit =
        stored.isEmpty() ? QByteArray()
                         : "<property name=\"MaximumNumberLoads\">" + stored + "</property>";
    config.write("<Config><LocalSettings>" + limit + "</LocalSettings></Config>");
    config.close();

    const testsupport::ChildRun run =
        testsupport::runChild(QStringLiteral("load-limit"), environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value(QStringLiteral("loads")), QString::number(loads));
    // Said once the log is on when the stored value was not taken.
    const QString noted = run.values.value(QStringLiteral("noted"));
    // The key must be named exactly for the rows whose stored value was replaced: every non-empty
    // value except 2 and 1, the two taken unchanged.
    QCOMPARE(noted.contains(QStringLiteral("LocalSettings/MaximumNumberLoads")),
             !stored.isEmpty() && stored != "<value>2</value>" && stored != "<value>1</value>");
}

// One executable plays both roles: with child-run arguments it becomes a scenario process and
// exits with runScenario's code, otherwise it runs the test slots.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(scenario);
    }
    DefinitionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_definitions.moc"
