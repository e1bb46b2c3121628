/*
 * Exercises the settings layer: properties declared at static initialisation, the XML storage with
 * its backups and its handling of unreadable files, the file backup guard, typed reads, folder
 * paths and the list of earlier folders, and restarts in child processes. In-process tests
 * register QVariant pointers into a storage's load and save trees with insertPath, then call load,
 * save, readElement or remove and inspect the variants and files. Restart tests point
 * XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh folder and run this binary again; main sends that
 * child to runChildScenario, which prints values the parent compares. The static properties and
 * the global storages are shared by every test function here, so a test's result can depend on
 * what earlier ones read or set.
 */
#include <deque>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "settings/property.h"
#include "settings/storagemanager.h"
#include "utilities/filebackupguard.h"
#include "utilities/utilities.h"

// Settings of this test, registered during static initialisation exactly as
// the program's own settings are.
namespace {

// Counts calls of generateOnce. The registry-read child prints it to show that a stored value was
// loaded and the default was not computed again; defaultIsKeptAfterFirstRead expects it to grow by
// exactly one over two reads.
int generatedCount = 0;

// Computed default of testRegistryGenerated: a text built from the current time in milliseconds,
// so the tests can tell a recomputed value from a stored one.
QString generateOnce()
{
    ++generatedCount;
    return QStringLiteral("generated-%1").arg(QDateTime::currentMSecsSinceEpoch());
}

// Each property takes its key path ("Group/Name") and its default. The extra true on
// testXmlReadOnly and testRegistryReadOnly makes them load but never be written back: the restart
// tests find no "ReadOnly" in config.xml, and the registry keeps its 3.
settings::Property<bool> testBool(QStringLiteral("Test/Bool"), true);
settings::Property<int> testInt(QStringLiteral("Test/Int"), 5);
settings::Property<QDate> testDate(QStringLiteral("Test/Date"), QDate(2000, 1, 1));
settings::Property<QString> testText(QStringLiteral("Test/Text"), QStringLiteral("default"));
settings::Property<QVariantMap> testMap(QStringLiteral("Test/Map"),
                                        QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}});
settings::Property<QString> testXmlReadOnly(QStringLiteral("Test/ReadOnly"), QStringLiteral("ro"),
                                            true);
// The folder default comes from a function. Values set or read are normalised to forward slashes
// with one trailing slash, as normalizeFolderPath checks.
settings::FolderProperty testFolder(QStringLiteral("Test/Folder"),
                                    [] { return QStringLiteral("/default/"); });
// The map of earlier folders for testTrackedFolder. Passing its address below links the two, so
// each change of the tracked folder updates this map.
settings::Property<QVariantMap> testEarlierFolders(QStringLiteral("Test/EarlierFolders"),
                                                   QVariantMap());
// Its default "/first/" becomes the oldest earlier folder once the xml-write child changes the
// folder for the first time.
settings::FolderProperty testTrackedFolder(
    QStringLiteral("Test/TrackedFolder"), [] { return QStringLiteral("/first/"); },
    &testEarlierFolders);
// Kept in memory only: after a restart it is back to "memory", although the write scenarios set it
// to "changed", and neither config.xml nor the .conf files hold it.
settings::MemoryProperty<QString> testMemory(QStringLiteral("Test/Memory"),
                                             QStringLiteral("memory"));
// Stored through QSettings in the main .conf file under the config folder, at the top level or
// under a group for keys with a slash.
settings::RegistryProperty<QString> testRegistry(QStringLiteral("TestValue"),
                                                 QStringLiteral("reg"));
settings::RegistryProperty<QString> testRegistryGroup(QStringLiteral("TestGroup/Inner"),
                                                      QStringLiteral("inner"));
// With a function as default, the value is computed on the first read and then kept and saved like
// a set value.
settings::RegistryProperty<QString> testRegistryGenerated(QStringLiteral("TestGenerated"),
                                                          &generateOnce);
settings::RegistryProperty<int> testRegistryReadOnly(QStringLiteral("TestReadOnly"), 0, true);
// Stored in a separate Player.conf, which afterwards holds this key and nothing else.
settings::PlayerProperty<QString> testPlayer(QStringLiteral("TestPlayer"),
                                             QStringLiteral("player"));

// Filled by postLoadCallback: the count shows how often it ran, and the text shows that it saw
// testText after config.xml had been read.
int callbackCount = 0;
QString textSeenByCallback;

void postLoadCallback()
{
    ++callbackCount;
    textSeenByCallback = testText.value();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the nine permission bits, such as 0600, or -1 when stat fails, such as for a missing file.
int posixMode(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                     : -1;
}

// True only when the file opened and every byte was written; QFile's WriteOnly truncates any
// content already there.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds a minimal config.xml whose only value is Test/Text. The text is joined in as bytes
// without escaping, so callers pass plain words.
QByteArray configWithText(const QByteArray& text)
{
    return "<Config><Test><property name=\"Text\"><value>" + text +
           "</value></property></Test></Config>";
}

// Storages made by a test stay registered with the manager for the rest of
// the process, like the program's own ones.
settings::XMLStorage* makeStorage(const QString& path)
{
    // Each storage is held through unique_ptr, so its address stays fixed as the deque grows. The
    // static deque frees them only at exit, as the manager still refers to them.
    static std::deque<std::unique_ptr<settings::XMLStorage>> storages;
    storages.push_back(std::make_unique<settings::XMLStorage>(path));
    return storages.back().get();
}

// The result of setContent is not checked; every caller passes a well-formed literal.
QDomElement parseElement(const QString& xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document.documentElement();
}

// Same type and same content: a loaded "7" is not the int 7.
bool sameVariant(const QVariant& actual, const QVariant& expected)
{
    return actual.userType() == expected.userType() && actual == expected;
}

QString describe(const QVariant& value)
{
    // Used in failure messages, so an int 7 shows as "int(7)" and a loaded text "7" shows with its
    // string type.
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()),
                                        QVariant(value).toString());
}

// The scenarios run in a child process: a fresh start of the program.
int runChildScenario(const QString& scenario)
{
    // Each printed name and value comes back to the parent in ChildRun::values, where the tests
    // compare them.
    const auto print = &testsupport::printChildValue;
    settings::StorageManager* manager = settings::StorageManager::instance();

    // Sets every registry-backed property, including the read-only one, reads the generated
    // default once so it becomes a value, then saves. The parent then inspects both .conf files.
    if (scenario == QLatin1String("registry-write")) {
        manager->loadAll();
        testRegistry.setValue(QStringLiteral("written"));
        testRegistryGroup.setValue(QStringLiteral("inner-written"));
        testPlayer.setValue(QStringLiteral("/usr/bin/vlc"));
        testRegistryReadOnly.setValue(7);
        print(QStringLiteral("generated"), testRegistryGenerated.value());
        testMemory.setValue(QStringLiteral("changed"));
        manager->saveAll();
    } else if (scenario == QLatin1String("registry-read")) {
        manager->loadAll();
        print(QStringLiteral("value"), testRegistry.value());
        print(QStringLiteral("group"), testRegistryGroup.value());
        print(QStringLiteral("player"), testPlayer.value());
        print(QStringLiteral("readonly"), QString::number(testRegistryReadOnly.value()));
        print(QStringLiteral("generated"), testRegistryGenerated.value());
        print(QStringLiteral("generatedCount"), QString::number(generatedCount));
        print(QStringLiteral("memory"), testMemory.value());
    } else if (scenario == QLatin1String("registry-remove")) {
        manager->loadAll();
        settings::projectRegistryStorage().remove(QStringLiteral("TestValue"));
    } else if (scenario == QLatin1String("xml-write")) {
        manager->loadAll();
        testBool.setValue(false);
        testInt.setValue(0);
        testText.setValue(QStringLiteral("saved"));
        testDate.setValue(QDate(2024, 2, 29));
        QVariantMap map = testMap.value();
        map.insert(QStringLiteral("b"), QStringLiteral("2"));
        testMap.setValue(map);
        // Normalised to "/data/films/new/", the value the xml-read child prints.
        testFolder.setValue(QStringLiteral("/data//films\\new"));
        testTrackedFolder.setValue(QStringLiteral("/data/old films"));
        testTrackedFolder.setValue(QStringLiteral("/data/films"));
        // The read-only and memory values changed here must not reach the file; the next start
        // prints "ro" and "memory".
        testXmlReadOnly.setValue(QStringLiteral("changed"));
        testMemory.setValue(QStringLiteral("changed"));
        manager->saveAll();
        print(QStringLiteral("path"), settings::xmlStorage().filePath());
    } else if (scenario == QLatin1String("xml-read")) {
        manager->loadAll();
        print(QStringLiteral("bool"),
              testBool.value() ? QStringLiteral("true") : QStringLiteral("false"));
        print(QStringLiteral("int"), QString::number(testInt.value()));
        print(QStringLiteral("text"), testText.value());
        print(QStringLiteral("date"), testDate.value().toString(Qt::ISODate));
        const QVariantMap map = testMap.value();
        print(QStringLiteral("map"), QStringList(map.keys()).join(QLatin1Char(',')));
        print(QStringLiteral("folder"), testFolder.value());
        print(QStringLiteral("earlier"), testTrackedFolder.earlierFolders().join(QLatin1Char('|')));
        print(QStringLiteral("readonly"), testXmlReadOnly.value());
        print(QStringLiteral("memory"), testMemory.value());
    } else if (scenario == QLatin1String("xml-save-only")) {
        testText.setValue(QStringLiteral("never loaded"));
        manager->saveAll();
    } else if (scenario == QLatin1String("xml-load-save")) {
        manager->loadAll();
        manager->saveAll();
    } else if (scenario == QLatin1String("xml-remove")) {
        manager->loadAll();
        settings::removeXmlSetting(testText);
        manager->saveAll();
        print(QStringLiteral("text"), testText.value());
    } else if (scenario == QLatin1String("post-load")) {
        manager->registerPostLoadCallback(&postLoadCallback);
        manager->registerPostLoadCallback(&postLoadCallback);
        manager->loadAll();
        print(QStringLiteral("count"), QString::number(callbackCount));
        print(QStringLiteral("seen"), textSeenByCallback);
    } else {
        // An unknown scenario exits with 2, so a misspelt scenario fails the parent's exit-code
        // check.
        return 2;
    }
    return 0;
}

} // namespace

// The QtTest object. Its slots run in the order declared, which matters where tests share the
// static properties, for example defaultIsKeptAfterFirstRead needs TestGenerated unread until
// then.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void managerSetsApplicationIdentity();

    void keyTreeRegistration();
    void xmlFormatIsExact();
    void readElement_data();
    void readElement();
    void firstRegistrationWins();
    void removeDropsKeyFromFile();
    void loadTakesNewestReadableBackupFirst_data();
    void loadTakesNewestReadableBackupFirst();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void saveLeavesFileAloneWhenBackupFails();
    void saveIntoBlockedFolderWritesNothing();

    void backupGuard_data();
    void backupGuard();
    void backupGuardGivesUpOnUnrenamableFile();

    void typedRead_data();
    void typedRead();
    void defaultIsKeptAfterFirstRead();
    void mapDefaultTakesMergedEntries();
    void normalizeFolderPath_data();
    void normalizeFolderPath();
    void folderReadsTildeAsHome_data();
    void folderReadsTildeAsHome();
    void folderKeepsEarlierFolders();

    void xmlSettingsSurviveRestart();
    void nothingIsSavedBeforeLoad();
    void onlyBackupLeftIsLoaded();
    void removedXmlSettingIsNotSavedAgain();
    void registrySettingsSurviveRestart();
    void registryRemoveIsImmediate();
    void postLoadCallbacksRunOnceAfterLoading();

private:
    testsupport::ChildRun runChild(const QString& scenario);
    void useFreshHome();

    // One temporary folder for the whole test object; each call of useFreshHome makes a new home
    // below it.
    QTemporaryDir m_home;
    QString m_dataDir;
    QString m_configDir;
};

// Makes a numbered home (home1, home2, and so on), so each restart test starts without files from
// another one. It creates the data and config folders under the application's names, where the
// child looks for config.xml and the .conf files.
void SettingsTest::useFreshHome()
{
    QVERIFY(m_home.isValid());
    static int count = 0;
    const QString root = m_home.path() + QStringLiteral("/home%1").arg(++count);
    m_dataDir = root + QStringLiteral("/data");
    m_configDir = root + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(m_dataDir + QStringLiteral("/Fennow/Fennow")));
    QVERIFY(QDir().mkpath(m_configDir + QStringLiteral("/Fennow")));
}

// Copies the parent's environment and points the XDG data and config folders at the current fresh
// home, so the child's files land there; useFreshHome must run first.
testsupport::ChildRun SettingsTest::runChild(const QString& scenario)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configDir);
    return testsupport::runChild(scenario, environment);
}

// Also checks that the data directory ends with the organisation and application folders and a
// trailing slash.
void SettingsTest::managerSetsApplicationIdentity()
{
    // The settings above made the storages and the manager before main.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Fennow"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Fennow"));
    QVERIFY(utilities::dataDirectory().endsWith(QStringLiteral("/Fennow/Fennow/")));
}

// insertPath registers a QVariant pointer under a slash-separated key, and findPath returns that
// pointer. It gives nullptr for a key never registered, for a group, for an empty key and for a
// key in other letter case, since "a/b" does not find "A/B".
void SettingsTest::keyTreeRegistration()
{
    QTemporaryDir dir;
    settings::XMLStorage* storage = makeStorage(dir.filePath(QStringLiteral("c.xml")));
    QVariant leaf, below, group, spaced;
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("G/Leaf"), &leaf);
    // A key below a leaf and a key naming a group are not registered.
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("G/Leaf/x"), &below);
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("G"), &group);
    // Empty components are skipped.
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("/A//B/"), &spaced);

    QCOMPARE(storage->findPath(QStringLiteral("G/Leaf")), &leaf);
    QCOMPARE(storage->findPath(QStringLiteral("G/Leaf/x")), nullptr);
    QCOMPARE(storage->findPath(QStringLiteral("G")), nullptr);
    QCOMPARE(storage->findPath(QStringLiteral("A/B")), &spaced);
    QCOMPARE(storage->findPath(QStringLiteral("a/b")), nullptr);
    QCOMPARE(storage->findPath(QStringLiteral("Missing")), nullptr);
    QCOMPARE(storage->findPath(QString()), nullptr);
}

// Saves a fixed set of values to check the exact file layout: four-space indents, no XML
// declaration, and entries of a level sorted by name with groups and properties mixed, capitals
// before small letters, so "Beta", "Empty" and "Zeta" come before the property "alpha". An invalid
// value and an empty map are left out, yet the group of an invalid value is written as "<Empty/>".
void SettingsTest::xmlFormatIsExact()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    settings::XMLStorage* storage = makeStorage(path);

    // Written as an ISO date; the int and bool as their text forms.
    QVariant boolValue(true), intValue(42), dateValue(QDate(2024, 5, 17));
    // Checks escaping: "<" and "&" become entities, while the double quote and the accented letter
    // are written as they are.
    QVariant textValue(QStringLiteral("a<b & \"c\" \u00e9"));
    QVariant invalid, emptyMap(QVariantMap{}), readOnly(QStringLiteral("ro"));
    // Map entries are written as properties of a group named after the key, and a nested map
    // becomes a nested group.
    QVariant map(QVariantMap{
        {QStringLiteral("b.example"), QStringLiteral("2")},
        {QStringLiteral("A.example"), QStringLiteral("1")},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}});
    QVariant unset, deep(QStringLiteral("z")), lower(QStringLiteral("lower"));
    const QList<QPair<QString, QVariant*>> saved = {
        {QStringLiteral("Beta/Text"), &textValue},  {QStringLiteral("Beta/Int"), &intValue},
        {QStringLiteral("Beta/Bool"), &boolValue},  {QStringLiteral("Beta/Date"), &dateValue},
        {QStringLiteral("Beta/Invalid"), &invalid}, {QStringLiteral("Beta/EmptyMap"), &emptyMap},
        {QStringLiteral("Beta/Map"), &map},         {QStringLiteral("alpha"), &lower},
        {QStringLiteral("Zeta/Deep/Value"), &deep}, {QStringLiteral("Empty/Unset"), &unset},
    };
    for (const auto& [key, value] : saved) {
        settings::StorageInterface::insertPath(storage->loadTree(), key, value);
        settings::StorageInterface::insertPath(storage->saveTree(), key, value);
    }
    // Registered for loading only, so save does not write it, as a read-only property behaves.
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("Beta/ReadOnly"),
                                           &readOnly);

    // Save follows a load; the restart tests expect nothing saved before a load. The file does not
    // exist yet, so nothing is read.
    storage->load();
    storage->save();

    const QByteArray expected = R"(<Config>
    <Beta>
        <property name="Bool">
            <value>true</value>
        </property>
        <property name="Date">
            <value>2024-05-17</value>
        </property>
        <property name="Int">
            <value>42</value>
        </property>
        <Map>
            <property name="A.example">
                <value>1</value>
            </property>
            <property name="b.example">
                <value>2</value>
            </property>
            <nested>
                <property name="k">
                    <value>v</value>
                </property>
            </nested>
        </Map>
        <property name="Text">
            <value>a&lt;b &amp; "c" é</value>
        </property>
    </Beta>
    <Empty/>
    <Zeta>
        <Deep>
            <property name="Value">
                <value>z</value>
            </property>
        </Deep>
    </Zeta>
    <property name="alpha">
        <value>lower</value>
    </property>
</Config>
)";
    QCOMPARE(readAll(path), expected);
    // The file is written with mode 0600, and after a good save no backup with a "-" suffix
    // remains.
    QCOMPARE(posixMode(path), 0600);
    QVERIFY(!QFile::exists(path + QLatin1Char('-')));

    // What was written reads back as strings (maps keep their plain entries).
    boolValue = intValue = dateValue = textValue = QVariant();
    map = QVariantMap{};
    storage->load();
    QCOMPARE(boolValue, QVariant(QStringLiteral("true")));
    QCOMPARE(intValue, QVariant(QStringLiteral("42")));
    QCOMPARE(dateValue, QVariant(QStringLiteral("2024-05-17")));
    QCOMPARE(textValue, QVariant(QStringLiteral("a<b & \"c\" \u00e9")));
    // The nested group under Map does not come back as an entry, so the keys are only the two
    // plain ones.
    QCOMPARE(map.toMap().keys(),
             (QStringList{QStringLiteral("A.example"), QStringLiteral("b.example")}));
}

// Each row gives an XML fragment, an optional prefix, and the expected value of each registered
// key G/Text, G/Map, G/Sub/Int and Top. A key that the row must not touch expects its old value,
// set afresh by readElement before each row.
void SettingsTest::readElement_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("map");
    QTest::addColumn<QVariant>("inner");
    QTest::addColumn<QVariant>("top");

    const QVariant oldText(QStringLiteral("old"));
    const QVariant oldMap(QVariantMap{{QStringLiteral("keep"), QStringLiteral("k")},
                                      {QStringLiteral("replace"), QStringLiteral("r0")}});
    const QVariant oldInner(1);
    const QVariant oldTop(QStringLiteral("t"));
    auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };

    QTest::newRow("top-level property")
        << "<property name=\"Top\"><value>new</value></property>" << QString() << oldText << oldMap
        << oldInner << text("new");
    QTest::newRow("property in a group")
        << "<G><property name=\"Text\"><value>v</value></property></G>" << QString() << text("v")
        << oldMap << oldInner << oldTop;
    // With prefix "G", a top-level property named Text is read as G/Text.
    QTest::newRow("prefix given") << "<property name=\"Text\"><value>v</value></property>"
                                  << "G" << text("v") << oldMap << oldInner << oldTop;
    // Storage does no typing: the int 1 under G/Sub/Int is replaced by the string "7".
    QTest::newRow("nested groups give strings")
        << "<G><Sub><property name=\"Int\"><value>7</value></property></Sub></G>" << QString()
        << oldText << oldMap << text("7") << oldTop;
    QTest::newRow("tags of property and value are not looked at")
        << "<anything name=\"Top\"><v>x</v></anything>" << QString() << oldText << oldMap
        << oldInner << text("x");
    // A property without a child element reads as an empty string, which replaces "t" rather than
    // leaving it.
    QTest::newRow("text without a child element is empty")
        << "<property name=\"Top\">direct</property>" << QString() << oldText << oldMap << oldInner
        << text("");
    // A property named like the group G does not touch the group's keys.
    QTest::newRow("name of a group changes nothing")
        << "<property name=\"G\"><value>x</value></property>" << QString() << oldText << oldMap
        << oldInner << oldTop;
    // Unknown names are skipped, and Text inside Other is G/Other/Text, not G/Text, so nothing
    // changes.
    QTest::newRow("unregistered keys are ignored")
        << "<G><property name=\"Unknown\"><value>x</value></property><Other><property "
           "name=\"Text\"><value>y</value></property></Other></G>"
        << QString() << oldText << oldMap << oldInner << oldTop;
    // Merges into the old map: "replace" goes from r0 to r1, "add" is added, "keep" stays.
    // Properties with no name attribute or an empty one are skipped, and "bare", which has no
    // value element, becomes an empty string.
    QTest::newRow("map keeps, replaces and adds entries")
        << "<G><Map><property name=\"replace\"><value>r1</value></property>"
           "<property name=\"add\"><value>a</value></property>"
           "<property><value>no name</value></property>"
           "<property name=\"\"><value>empty name</value></property>"
           "<property name=\"bare\"/></Map></G>"
        << QString() << oldText
        << QVariant(QVariantMap{{QStringLiteral("keep"), QStringLiteral("k")},
                                {QStringLiteral("replace"), QStringLiteral("r1")},
                                {QStringLiteral("add"), QStringLiteral("a")},
                                {QStringLiteral("bare"), QString("")}})
        << oldInner << oldTop;
    // Comments and loose text between elements are skipped when looking for properties and values.
    QTest::newRow("comments and text between elements")
        << "<G><!-- c -->loose<property name=\"Text\"><!-- c --><value>v</value></property></G>"
        << QString() << text("v") << oldMap << oldInner << oldTop;
}

void SettingsTest::readElement()
{
    QFETCH(QString, xml);
    QFETCH(QString, prefix);
    QFETCH(QVariant, text);
    QFETCH(QVariant, map);
    QFETCH(QVariant, inner);
    QFETCH(QVariant, top);

    // A storage with no file, used only through readElement. The static lambda registers the four
    // keys once for all rows; the values are reset for each row just below.
    static settings::XMLStorage* storage = makeStorage(QString());
    static QVariant values[4];
    static const bool registered = [] {
        const char* keys[4] = {"G/Text", "G/Map", "G/Sub/Int", "Top"};
        for (int i = 0; i < 4; ++i) {
            settings::StorageInterface::insertPath(storage->loadTree(),
                                                   QString::fromLatin1(keys[i]), &values[i]);
        }
        return true;
    }();
    Q_UNUSED(registered);
    values[0] = QStringLiteral("old");
    values[1] = QVariantMap{{QStringLiteral("keep"), QStringLiteral("k")},
                            {QStringLiteral("replace"), QStringLiteral("r0")}};
    values[2] = 1;
    values[3] = QStringLiteral("t");

    storage->readElement(parseElement(xml), prefix);

    // Same order as the keys registered above, so expected[i] belongs to values[i].
    const QVariant expected[4] = {text, map, inner, top};
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(sameVariant(values[i], expected[i]),
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(describe(values[i]))));
    }
    // Reading never creates keys.
    QCOMPARE(storage->findPath(QStringLiteral("G/Unknown")), nullptr);
}

// Two variants registered under one key: the file's value goes only to the first on load, and only
// the first is written on save.
void SettingsTest::firstRegistrationWins()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    QVERIFY(writeFile(path, "<Config><Dup><property name=\"Key\"><value>stored</value>"
                            "</property></Dup></Config>"));
    settings::XMLStorage* storage = makeStorage(path);
    QVariant first, second;
    for (QVariant* value : {&first, &second}) {
        settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("Dup/Key"),
                                               value);
        settings::StorageInterface::insertPath(storage->saveTree(), QStringLiteral("Dup/Key"),
                                               value);
    }
    storage->load();
    QCOMPARE(first, QVariant(QStringLiteral("stored")));
    QVERIFY(!second.isValid());

    first = QStringLiteral("first");
    second = QStringLiteral("second");
    storage->save();
    const QByteArray written = readAll(path);
    QVERIFY(written.contains("<value>first</value>"));
    QVERIFY(!written.contains("second"));
}

// Removing a key drops it from both trees: A/x leaves the file and findPath, yet the variant keeps
// "x". Removing the group A/B drops A/B/deep with it, and a key that does not exist is ignored.
void SettingsTest::removeDropsKeyFromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    settings::XMLStorage* storage = makeStorage(path);
    QVariant x(QStringLiteral("x")), y(QStringLiteral("y")), deep(QStringLiteral("d"));
    const QList<QPair<QString, QVariant*>> keys = {{QStringLiteral("A/x"), &x},
                                                   {QStringLiteral("A/y"), &y},
                                                   {QStringLiteral("A/B/deep"), &deep}};
    for (const auto& [key, value] : keys) {
        settings::StorageInterface::insertPath(storage->loadTree(), key, value);
        settings::StorageInterface::insertPath(storage->saveTree(), key, value);
    }
    storage->load();
    storage->remove(QStringLiteral("A/x"));
    storage->remove(QStringLiteral("A/B"));
    storage->remove(QStringLiteral("No/Such/Key"));
    storage->save();

    QCOMPARE(readAll(path), QByteArray("<Config>\n    <A>\n        <property name=\"y\">\n"
                                       "            <value>y</value>\n        </property>\n"
                                       "    </A>\n</Config>\n"));
    QCOMPARE(x, QVariant(QStringLiteral("x")));
    QCOMPARE(storage->findPath(QStringLiteral("A/x")), nullptr);
}

// Backups are named by adding "-", "--", and so on to the file name; in each row the list runs
// from oldest to newest, so the last entry gets the most dashes. Files that cannot be read are
// kept aside as ".unreadable", ".unreadable-2", and so on, newest first.
void SettingsTest::loadTakesNewestReadableBackupFirst_data()
{
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArrayList>("backups"); // "-", "--", ...
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArrayList>("keptAside"); // .unreadable, .unreadable-2, ...

    const QByteArray good = configWithText("main");
    QTest::newRow("only a backup")
        << QByteArray() << QByteArrayList{configWithText("backup")} << "backup" << QByteArrayList();
    // The file itself is what the save cut short was writing.
    QTest::newRow("backup and a file cut short")
        << QByteArray("<Config><Test>") << QByteArrayList{configWithText("backup")} << "backup"
        << QByteArrayList();
    // Even a complete config.xml loses to a readable backup.
    QTest::newRow("backup and a complete file")
        << good << QByteArrayList{configWithText("backup")} << "backup" << QByteArrayList();
    // "config.xml-" holds "older" and "config.xml--" holds "newer"; load reads "newer".
    QTest::newRow("newest backup first")
        << QByteArray() << QByteArrayList{configWithText("older"), configWithText("newer")}
        << "newer" << QByteArrayList();
    QTest::newRow("unreadable newest backup kept aside")
        << QByteArray() << QByteArrayList{configWithText("older"), QByteArray("<Config>")}
        << "older" << QByteArrayList{"<Config>"};
    QTest::newRow("unreadable backup, readable file")
        << good << QByteArrayList{QByteArray("<Other/>")} << "main" << QByteArrayList{"<Other/>"};
    // Neither can be read, so text keeps its "unset". The backup "y" is newest and becomes
    // ".unreadable", and the file "x" becomes ".unreadable-2".
    QTest::newRow("nothing readable") << QByteArray("x") << QByteArrayList{QByteArray("y")}
                                      << "unset" << QByteArrayList{"y", "x"};
}

void SettingsTest::loadTakesNewestReadableBackupFirst()
{
    QFETCH(QByteArray, main);
    QFETCH(QByteArrayList, backups);
    QFETCH(QString, expected);
    QFETCH(QByteArrayList, keptAside);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    if (!main.isEmpty()) {
        QVERIFY(writeFile(path, main));
    }
    // Each backup gets one more dash than the one before, from "config.xml-" on.
    QString backupName = path;
    for (const QByteArray& backup : backups) {
        backupName += QLatin1Char('-');
        QVERIFY(writeFile(backupName, backup));
    }
    settings::XMLStorage* storage = makeStorage(path);
    QVariant text(QStringLiteral("unset"));
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("Test/Text"), &text);
    settings::StorageInterface::insertPath(storage->saveTree(), QStringLiteral("Test/Text"), &text);

    storage->load();
    // Writes the warnings noted during load; no message is ignored here, so they appear in the
    // test output.
    settings::StorageManager::instance()->logLoadProblems();
    QCOMPARE(text.toString(), expected);

    storage->save();
    // The save writes what was read, or "unset" when nothing could be read.
    QVERIFY(readAll(path).contains("<value>" + expected.toUtf8() + "</value>"));
    // What was read is in the file now; every backup is gone, what could
    // not be read is kept, newest first.
    QStringList expectedFiles{QStringLiteral("config.xml")};
    // The first name kept aside has no number; the second is ".unreadable-2".
    for (int i = 0; i < keptAside.size(); ++i) {
        const QString name = QStringLiteral("config.xml.unreadable") +
                             (i == 0 ? QString() : QStringLiteral("-%1").arg(i + 1));
        QCOMPARE(readAll(dir.filePath(name)), keptAside.at(i));
        expectedFiles.append(name);
    }
    // The sorted list of files matches exactly, so no backup file remains after the save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expectedFiles);

    // The next start reads the file that was saved.
    text = QVariant();
    // Loading again reads the saved config.xml, not a backup.
    storage->load();
    QCOMPARE(text.toString(), expected);
}

// Each row gives the content, how it is made unreadable, and a text that must appear in the load
// warning.
void SettingsTest::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind"); // "file", "mode 000" or "fifo"
    QTest::addColumn<QString>("reason");

    const QByteArray good = configWithText("stored");
    for (int cut : {0, 1, 30, int(good.size()) - 1}) {
        QTest::addRow("cut at %d", cut) << good.left(cut) << "file"
                                        << "at line 1";
    }
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\xff\xfe garbage", 18) << "file"
                             << "at line 1";
    QTest::newRow("another root") << QByteArray("<Other/>") << "file"
                                  << "no \"Config\" element";
    QTest::newRow("mode 000") << good << "mode 000"
                              << "Permission denied";
    QTest::newRow("not a plain file") << QByteArray() << "fifo"
                                      << "not a plain file";
    // 100,000 nested Test elements; the load is expected to refuse them with a depth message.
    const int levels = 100000;
    QByteArray nested = "<Config><Test>";
    for (int level = 0; level < levels; ++level) {
        nested += "<Test>";
    }
    for (int level = 0; level < levels; ++level) {
        nested += "</Test>";
    }
    QTest::newRow("100,000 levels") << nested + "</Test></Config>"
                                    << "file"
                                    << "elements nested deeper than 64 levels at line 1";
    // 16 MiB of spaces in a comment plus the wrapper is over 16777216 bytes, so the load is
    // expected to refuse it by size.
    QTest::newRow("larger than 16 MiB")
        << "<Config><!--" + QByteArray(16 * 1024 * 1024, ' ') + "--></Config>"
        << "file"
        << "larger than 16777216 bytes";
}

// The loop runs twice with a broken file: the first save keeps it as ".unreadable", and the
// second, with that file still there, as ".unreadable-2". Load leaves the variant invalid and the
// file in place, and each expected warning is registered with ignoreMessage before the call that
// prints it.
void SettingsTest::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    if (kind == QLatin1String("mode 000") && geteuid() == 0) {
        QSKIP("a file of mode 000 is readable by root");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    settings::XMLStorage* storage = makeStorage(path);
    QVariant text;
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("Test/Text"), &text);
    settings::StorageInterface::insertPath(storage->saveTree(), QStringLiteral("Test/Text"), &text);

    // A second start with a broken file keeps the first one kept aside.
    for (const QString& keptAs : {QStringLiteral(".unreadable"), QStringLiteral(".unreadable-2")}) {
        if (kind == QLatin1String("fifo")) {
            // The path is free again in the second pass, as the first fifo was moved aside and the
            // file saved in its place was removed.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(writeFile(path, content));
        }
        if (kind == QLatin1String("mode 000")) {
            // No permission bits at all, so opening the file fails.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        text = QVariant();
        storage->load();
        QVERIFY(!text.isValid());
        // Noted while loading; logged once the log is on.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^settings::XMLStorage::load: .*"
                                                               "config.xml is unreadable \\(.*") +
                                                QRegularExpression::escape(reason) +
                                                QStringLiteral(".*\\); it is kept aside at the "
                                                               "next save$")));
        settings::StorageManager::instance()->logLoadProblems();

        // Left as it is until the first save, which keeps it aside first.
        QVERIFY(QFileInfo::exists(path));
        text = QStringLiteral("new");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^settings::XMLStorage::save: the "
                                                               "unreadable .* is kept as .*") +
                                                QRegularExpression::escape(keptAs) + '$'));
        storage->save();
        const QString aside = path + keptAs;
        if (kind == QLatin1String("fifo")) {
            QVERIFY(QFileInfo(aside).exists() && !QFileInfo(aside).isFile());
        } else {
            // A file kept aside with mode 000 keeps those bits, so it is made readable to compare
            // its content.
            QVERIFY(QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(readAll(aside), content);
        }
        QVERIFY(readAll(path).contains("<value>new</value>"));
        QFile::remove(path);
    }
}

// The save must give up: the backup cannot be made, so config.xml keeps its old bytes. The timer
// expects it to end within ten seconds, and no second backup name with "--" is tried.
void SettingsTest::saveLeavesFileAloneWhenBackupFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    const QByteArray old = configWithText("old");
    QVERIFY(writeFile(path, old));
    // The backup name points below a plain file, where a folder would have to
    // be: the rename fails although no file of that name exists.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("plain/sub")), path + QLatin1Char('-')));
    QVERIFY(!QFile::exists(path + QLatin1Char('-')));

    settings::XMLStorage* storage = makeStorage(path);
    QVariant text;
    settings::StorageInterface::insertPath(storage->loadTree(), QStringLiteral("Test/Text"), &text);
    settings::StorageInterface::insertPath(storage->saveTree(), QStringLiteral("Test/Text"), &text);
    storage->load();
    QCOMPARE(text, QVariant(QStringLiteral("old")));
    text = QStringLiteral("new");

    QElapsedTimer timer;
    timer.start();
    storage->save();
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(readAll(path), old);
    QVERIFY(!QFile::exists(path + QStringLiteral("--")));
}

// The folder of config.xml would have to be below a plain file, so it cannot be made. Save is
// expected to create nothing, leaving only "plain" with its "x".
void SettingsTest::saveIntoBlockedFolderWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    const QString path = dir.filePath(QStringLiteral("plain/config.xml"));
    settings::XMLStorage* storage = makeStorage(path);
    QVariant text(QStringLiteral("value"));
    settings::StorageInterface::insertPath(storage->saveTree(), QStringLiteral("Test/Text"), &text);
    storage->load();
    storage->save();
    QCOMPARE(readAll(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("plain")});
}

// Each row says whether the file exists, whether the "-" backup name is already taken, whether a
// new file is written inside the guard, whether the guard is committed, what the file holds
// afterwards, and which backup suffix remains.
void SettingsTest::backupGuard_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("backupTaken");
    QTest::addColumn<bool>("writeNew");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QByteArray>("finalContent");
    QTest::addColumn<QString>("leftBackup"); // the backup name that stays, if any

    QTest::newRow("nothing to protect")
        << false << false << true << true << QByteArray("new") << QString();
    QTest::newRow("committed") << true << false << true << true << QByteArray("new") << QString();
    // Not committed and nothing written: "old" is put back and no backup stays.
    QTest::newRow("not committed")
        << true << false << false << false << QByteArray("old") << QString();
    // Not committed after a new file was written: the new content stays and the "-" backup is kept
    // beside it.
    QTest::newRow("partial write not committed")
        << true << false << true << false << QByteArray("new") << "-";
    // With "-" taken, the guard uses "--". The leftover "-" is never touched, and no "---" is
    // made.
    QTest::newRow("backup name taken, committed")
        << true << true << true << true << QByteArray("new") << "-";
    QTest::newRow("backup name taken, not committed")
        << true << true << false << false << QByteArray("old") << "-";
}

void SettingsTest::backupGuard()
{
    QFETCH(bool, exists);
    QFETCH(bool, backupTaken);
    QFETCH(bool, writeNew);
    QFETCH(bool, commit);
    QFETCH(QByteArray, finalContent);
    QFETCH(QString, leftBackup);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.xml"));
    if (exists) {
        QVERIFY(writeFile(path, "old"));
    }
    if (backupTaken) {
        QVERIFY(writeFile(path + QLatin1Char('-'), "leftover"));
    }
    {
        // The guard's scope ends at the closing brace, where it acts on the commit state; the
        // checks after the brace see the result.
        FileBackupGuard guard(path);
        QVERIFY(!guard.failed());
        if (exists) {
            // With the file there, the guard has moved it to the backup name at once: path plus
            // "-", or plus "--" when "-" is taken.
            QCOMPARE(guard.backupFileName(), path + QString(backupTaken ? 2 : 1, QLatin1Char('-')));
            QVERIFY(!QFile::exists(path));
            QCOMPARE(readAll(guard.backupFileName()), QByteArray("old"));
        } else {
            QVERIFY(guard.backupFileName().isEmpty());
        }
        if (writeNew) {
            QVERIFY(writeFile(path, "new"));
        }
        guard.setCommitted(commit);
    }
    QCOMPARE(readAll(path), finalContent);
    if (leftBackup.isEmpty()) {
        QVERIFY(!QFile::exists(path + QLatin1Char('-')));
    } else {
        QVERIFY(QFile::exists(path + leftBackup));
    }
    if (backupTaken) {
        QCOMPARE(readAll(path + QLatin1Char('-')), QByteArray("leftover"));
    }
    QVERIFY(!QFile::exists(path + QStringLiteral("---")));
}

// With "-" taken and "--" too long, the guard reports failure, names no backup, and moves neither
// file.
void SettingsTest::backupGuardGivesUpOnUnrenamableFile()
{
    QTemporaryDir dir;
    // 254 characters: the name plus "-" fits, plus "--" is too long.
    const QString path = dir.filePath(QString(254, QLatin1Char('m')));
    QVERIFY(writeFile(path, "old"));
    QVERIFY(writeFile(path + QLatin1Char('-'), "leftover"));
    {
        FileBackupGuard guard(path);
        QVERIFY(guard.failed());
        QVERIFY(guard.backupFileName().isEmpty());
    }
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(readAll(path + QLatin1Char('-')), QByteArray("leftover"));
}

// For Bool, only "false" in any case, "0" and empty text give false, so "no" reads as true. An
// empty or non-numeric Int reads as 0, not the default 5, and a broken Date gives an invalid
// QDate.
void SettingsTest::typedRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("expected");

    auto row = [](const char* name, const char* key, const char* stored, const QVariant& expected) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromUtf8(stored) << expected;
    };
    row("bool true", "Bool", "true", true);
    row("bool false", "Bool", "false", false);
    row("bool FALSE", "Bool", "FALSE", false);
    row("bool 0", "Bool", "0", false);
    row("bool empty", "Bool", "", false);
    row("bool other text", "Bool", "no", true);
    row("int number", "Int", "12", 12);
    row("int negative", "Int", "-3", -3);
    row("int empty is 0, not the default", "Int", "", 0);
    row("int text", "Int", "abc", 0);
    row("date", "Date", "2024-02-29", QDate(2024, 2, 29));
    row("date broken", "Date", "yesterday", QDate());
    row("text", "Text", "h\u00e9llo", QStringLiteral("h\u00e9llo"));
    row("text empty", "Text", "", QString(""));
}

void SettingsTest::typedRead()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);

    // Built with DOM calls, so the stored text reaches readElement exactly, with no escaping to
    // think of.
    QDomDocument document;
    QDomElement group = document.createElement(QStringLiteral("Test"));
    QDomElement property = document.createElement(QStringLiteral("property"));
    property.setAttribute(QStringLiteral("name"), key);
    QDomElement value = document.createElement(QStringLiteral("value"));
    value.appendChild(document.createTextNode(stored));
    property.appendChild(value);
    group.appendChild(property);
    // Reads into the global XML storage, so the test properties keep these values for the later
    // tests.
    settings::xmlStorage().readElement(group);

    QVariant actual;
    if (key == QLatin1String("Bool")) {
        actual = testBool.value();
    } else if (key == QLatin1String("Int")) {
        actual = testInt.value();
    } else if (key == QLatin1String("Date")) {
        actual = testDate.value();
    } else {
        actual = testText.value();
    }
    QVERIFY2(sameVariant(actual, expected), qPrintable(describe(actual)));
}

// Needs TestGenerated unread until here: the stored variant is still invalid. Two reads then
// compute the default once, and the stored variant takes it.
void SettingsTest::defaultIsKeptAfterFirstRead()
{
    QVariant* stored = settings::projectRegistryStorage().findPath(QStringLiteral("TestGenerated"));
    QVERIFY(stored != nullptr);
    QVERIFY(!stored->isValid());
    const int before = generatedCount;
    const QString first = testRegistryGenerated.value();
    QCOMPARE(testRegistryGenerated.value(), first);
    QCOMPARE(generatedCount, before + 1);
    // The computed default is now the value, saved like any other.
    QCOMPARE(*stored, QVariant(first));

    // A read-only setting takes a new value for the run.
    testXmlReadOnly.setValue(QStringLiteral("run only"));
    QCOMPARE(testXmlReadOnly.value(), QStringLiteral("run only"));
}

// Reading a Map group merges entry "b" into the default {a: 1}. A plain text under the key Map
// then gives an empty map, not the default.
void SettingsTest::mapDefaultTakesMergedEntries()
{
    QCOMPARE(testMap.value(), (QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}}));
    settings::xmlStorage().readElement(
        parseElement("<Test><Map><property name=\"b\"><value>2</value></property></Map></Test>"));
    QCOMPARE(testMap.value(), (QVariantMap{{QStringLiteral("a"), QStringLiteral("1")},
                                           {QStringLiteral("b"), QStringLiteral("2")}}));
    // A stored text is no map.
    settings::xmlStorage().readElement(
        parseElement("<Test><property name=\"Map\"><value>x</value></property></Test>"));
    QCOMPARE(testMap.value(), QVariantMap());
}

// Backslashes become forward slashes, runs of separators collapse to one, and one trailing slash
// is added to a non-empty text: "a\\b\\\\c" gives "a/b/c/" and "//srv/share" gives "/srv/share/".
void SettingsTest::normalizeFolderPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("doubled separators") << "C:/Users//me"
                                        << "C:/Users/me/";
    QTest::newRow("backslashes") << "a\\b\\\\c"
                                 << "a/b/c/";
    QTest::newRow("trailing separator kept single") << "/a/b//"
                                                    << "/a/b/";
    QTest::newRow("two leading separators") << "//srv/share"
                                            << "/srv/share/";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("root stays root") << "/"
                                     << "/";
    QTest::newRow("mixed") << "/home\\me/Movies"
                           << "/home/me/Movies/";
}

// normalizeFolderPath returns a QVariant, and setValue on a folder property applies the same
// normalisation.
void SettingsTest::normalizeFolderPath()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(settings::normalizeFolderPath(text), QVariant(expected));
    testFolder.setValue(text);
    QCOMPARE(testFolder.value(), expected);
}

void SettingsTest::folderReadsTildeAsHome_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // HOME: the home folder

    QTest::newRow("alone") << "~"
                           << "HOME/";
    QTest::newRow("with a folder") << "~/Videos"
                                   << "HOME/Videos/";
    QTest::newRow("doubled separators") << "~//Videos\\new/"
                                        << "HOME/Videos/new/";
    QTest::newRow("backslash after it") << "~\\Videos"
                                        << "HOME/Videos/";
    QTest::newRow("another user's") << "~other/Videos"
                                    << "~other/Videos/";
    QTest::newRow("a name beginning with it") << "~Videos"
                                              << "~Videos/";
    QTest::newRow("inside a path") << "/data/~/Videos"
                                   << "/data/~/Videos/";
    QTest::newRow("relative") << "Videos/~"
                              << "Videos/~/";
}

// A leading "~" stands for the home folder in a text set and in a text read
// from config.xml; any other text is taken as it is.
void SettingsTest::folderReadsTildeAsHome()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // "HOME" in the expected column is replaced by the real home folder.
    expected.replace(QLatin1String("HOME"), QDir::homePath());

    testFolder.setValue(text);
    QCOMPARE(testFolder.value(), expected);

    // The normalised text, with its leading "~", is written into the XML, so the read checks the
    // expansion on load.
    settings::xmlStorage().readElement(parseElement(
        QStringLiteral("<Test><property name=\"Folder\"><value>%1</value></property></Test>")
            .arg(settings::normalizeFolderPath(text).toString())));
    QCOMPARE(testFolder.value(), expected);
}

// A change of the folder keeps the one before among the earlier folders,
// the latest first, never the current one, and only so many of them.
void SettingsTest::folderKeepsEarlierFolders()
{
    // Clears the map, sets "/a", then clears again, so the tracked folder is "/a/" with no earlier
    // folders, whatever earlier tests left.
    testEarlierFolders.setValue(QVariantMap());
    testTrackedFolder.setValue(QStringLiteral("/a"));
    testEarlierFolders.setValue(QVariantMap());

    testTrackedFolder.setValue(QStringLiteral("/b"));
    testTrackedFolder.setValue(QStringLiteral("/c"));
    QCOMPARE(testTrackedFolder.earlierFolders(), QStringList({"/b/", "/a/"}));
    testTrackedFolder.setValue(QStringLiteral("/c/")); // the same folder
    QCOMPARE(testTrackedFolder.earlierFolders(), QStringList({"/b/", "/a/"}));
    // Going back to "/a" drops "/a/" from the list, since it is now the current folder, and puts
    // "/c/" first.
    testTrackedFolder.setValue(QStringLiteral("/a"));
    QCOMPARE(testTrackedFolder.earlierFolders(), QStringList({"/c/", "/b/"}));
    // The "~" is expanded before "/a/" is recorded, so the value is the home folder's films
    // subfolder.
    testTrackedFolder.setValue(QStringLiteral("~/films"));
    QCOMPARE(testTrackedFolder.value(), QDir::homePath() + QStringLiteral("/films/"));
    QCOMPARE(testTrackedFolder.earlierFolders(), QStringList({"/a/", "/c/", "/b/"}));

    // Forty changes from "/many/0": the current folder is "/many/39/", so the 16 kept run from
    // "/many/38/" down to "/many/23/" (38 minus 15). The stored map is cut to 16 as well.
    for (int n = 0; n < 40; ++n) {
        testTrackedFolder.setValue(QStringLiteral("/many/%1").arg(n));
    }
    const QStringList earlier = testTrackedFolder.earlierFolders();
    QCOMPARE(earlier.size(), 16);
    QCOMPARE(earlier.first(), QStringLiteral("/many/38/"));
    QCOMPARE(earlier.last(), QStringLiteral("/many/23/"));
    QCOMPARE(testEarlierFolders.value().size(), 16);

    // Entries made by hand: odd places in time count as the oldest, and the
    // number of them read is bounded too.
    QVariantMap hand;
    // A hundred entries whose place in time is "x" count as the oldest. "/latest/" at 5 comes
    // before "~/home/" at 4, which is read with the home folder expanded.
    for (int n = 0; n < 100; ++n) {
        hand.insert(QStringLiteral("/hand/%1/").arg(n), QStringLiteral("x"));
    }
    hand.insert(QStringLiteral("/latest/"), QStringLiteral("5"));
    hand.insert(QStringLiteral("~/home/"), QStringLiteral("4"));
    testEarlierFolders.setValue(hand);
    const QStringList read = testTrackedFolder.earlierFolders();
    QCOMPARE(read.size(), 16);
    QCOMPARE(read.mid(0, 2),
             QStringList({"/latest/", QDir::homePath() + QStringLiteral("/home/")}));
}

// A first child saves and a second one reads back. In between, config.xml is expected under the
// data folder with mode 0600, with no XML declaration, and without the read-only and memory keys.
void SettingsTest::xmlSettingsSurviveRestart()
{
    useFreshHome();
    const testsupport::ChildRun written = runChild(QStringLiteral("xml-write"));
    QCOMPARE(written.exitCode, 0);
    const QString path = written.values.value(QStringLiteral("path"));
    QCOMPARE(path, m_dataDir + QStringLiteral("/Fennow/Fennow/config.xml"));
    QCOMPARE(posixMode(path), 0600);
    const QByteArray content = readAll(path);
    QVERIFY(!content.startsWith("<?xml"));
    QVERIFY(!content.contains("ReadOnly"));
    QVERIFY(!content.contains("Memory"));

    const testsupport::ChildRun read = runChild(QStringLiteral("xml-read"));
    QCOMPARE(read.exitCode, 0);
    const QMap<QString, QString> expected = {
        {QStringLiteral("bool"), QStringLiteral("false")},
        {QStringLiteral("int"), QStringLiteral("0")},
        {QStringLiteral("text"), QStringLiteral("saved")},
        {QStringLiteral("date"), QStringLiteral("2024-02-29")},
        {QStringLiteral("map"), QStringLiteral("a,b")},
        {QStringLiteral("folder"), QStringLiteral("/data/films/new/")},
        {QStringLiteral("earlier"), QStringLiteral("/data/old films/|/first/")},
        {QStringLiteral("readonly"), QStringLiteral("ro")},
        {QStringLiteral("memory"), QStringLiteral("memory")},
    };
    QCOMPARE(read.values, expected);
}

// A child that saves without loading must leave the existing config.xml as it was.
void SettingsTest::nothingIsSavedBeforeLoad()
{
    useFreshHome();
    const QString path = m_dataDir + QStringLiteral("/Fennow/Fennow/config.xml");
    const QByteArray old = configWithText("kept");
    QVERIFY(writeFile(path, old));
    QCOMPARE(runChild(QStringLiteral("xml-save-only")).exitCode, 0);
    QCOMPARE(readAll(path), old);
}

// xml-read loads without saving, so the backup still exists for the next child, whose load and
// save move its content into config.xml and remove it.
void SettingsTest::onlyBackupLeftIsLoaded()
{
    // A save that crashed after moving config.xml aside left only the backup.
    useFreshHome();
    const QString path = m_dataDir + QStringLiteral("/Fennow/Fennow/config.xml");
    QVERIFY(writeFile(path + QLatin1Char('-'), configWithText("from backup")));

    const testsupport::ChildRun read = runChild(QStringLiteral("xml-read"));
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.values.value(QStringLiteral("text")), QStringLiteral("from backup"));

    QCOMPARE(runChild(QStringLiteral("xml-load-save")).exitCode, 0);
    QVERIFY(readAll(path).contains("<value>from backup</value>"));
    QVERIFY(!QFile::exists(path + QLatin1Char('-')));
}

// Only the removed key leaves the file; the other property, Int, is written again with its 9.
void SettingsTest::removedXmlSettingIsNotSavedAgain()
{
    useFreshHome();
    const QString path = m_dataDir + QStringLiteral("/Fennow/Fennow/config.xml");
    QVERIFY(writeFile(path, "<Config><Test><property name=\"Text\"><value>gone</value></property>"
                            "<property name=\"Int\"><value>9</value></property></Test></Config>"));
    const testsupport::ChildRun result = runChild(QStringLiteral("xml-remove"));
    QCOMPARE(result.exitCode, 0);
    // The value stays in memory for the run.
    QCOMPARE(result.values.value(QStringLiteral("text")), QStringLiteral("gone"));
    const QByteArray content = readAll(path);
    QVERIFY(!content.contains("gone"));
    QVERIFY(!content.contains("\"Text\""));
    QVERIFY(content.contains("<value>9</value>"));
}

// The main .conf file first gets a key no property owns and a read-only value of 3. The write
// child must keep both and save the player key only to Player.conf. The read child then gets every
// value back without computing the generated default.
void SettingsTest::registrySettingsSurviveRestart()
{
    useFreshHome();
    const QString mainFile = m_configDir + QStringLiteral("/Fennow/Fennow.conf");
    const QString playerFile = m_configDir + QStringLiteral("/Fennow/Player.conf");
    {
        QSettings registry(mainFile, QSettings::IniFormat);
        registry.setValue(QStringLiteral("Foreign"), QStringLiteral("untouched"));
        registry.setValue(QStringLiteral("TestReadOnly"), 3);
    }

    const testsupport::ChildRun written = runChild(QStringLiteral("registry-write"));
    QCOMPARE(written.exitCode, 0);
    const QString generated = written.values.value(QStringLiteral("generated"));
    QVERIFY(generated.startsWith(QStringLiteral("generated-")));
    {
        QSettings registry(mainFile, QSettings::IniFormat);
        QCOMPARE(registry.value(QStringLiteral("TestValue")).toString(), QStringLiteral("written"));
        QCOMPARE(registry.value(QStringLiteral("TestGroup/Inner")).toString(),
                 QStringLiteral("inner-written"));
        QCOMPARE(registry.value(QStringLiteral("TestGenerated")).toString(), generated);
        QCOMPARE(registry.value(QStringLiteral("Foreign")).toString(), QStringLiteral("untouched"));
        // Read-only: loaded, never written back.
        QCOMPARE(registry.value(QStringLiteral("TestReadOnly")).toInt(), 3);
        QVERIFY(!registry.contains(QStringLiteral("TestPlayer")));
        QVERIFY(!registry.contains(QStringLiteral("Test/Memory")));
        QSettings player(playerFile, QSettings::IniFormat);
        QCOMPARE(player.allKeys(), QStringList{QStringLiteral("TestPlayer")});
        QCOMPARE(player.value(QStringLiteral("TestPlayer")).toString(),
                 QStringLiteral("/usr/bin/vlc"));
    }

    const testsupport::ChildRun read = runChild(QStringLiteral("registry-read"));
    QCOMPARE(read.exitCode, 0);
    const QMap<QString, QString> expected = {
        {QStringLiteral("value"), QStringLiteral("written")},
        {QStringLiteral("group"), QStringLiteral("inner-written")},
        {QStringLiteral("player"), QStringLiteral("/usr/bin/vlc")},
        {QStringLiteral("readonly"), QStringLiteral("3")},
        {QStringLiteral("generated"), generated},
        {QStringLiteral("generatedCount"), QStringLiteral("0")},
        {QStringLiteral("memory"), QStringLiteral("memory")},
    };
    QCOMPARE(read.values, expected);
}

// A key the child did not register stays in the file, so remove affects only the key named.
void SettingsTest::registryRemoveIsImmediate()
{
    useFreshHome();
    const QString mainFile = m_configDir + QStringLiteral("/Fennow/Fennow.conf");
    {
        QSettings registry(mainFile, QSettings::IniFormat);
        registry.setValue(QStringLiteral("TestValue"), QStringLiteral("stored"));
        registry.setValue(QStringLiteral("Foreign"), QStringLiteral("untouched"));
    }
    QCOMPARE(runChild(QStringLiteral("registry-remove")).exitCode, 0);
    QSettings registry(mainFile, QSettings::IniFormat);
    QVERIFY(!registry.contains(QStringLiteral("TestValue")));
    QCOMPARE(registry.value(QStringLiteral("Foreign")).toString(), QStringLiteral("untouched"));
}

// config.xml holds "loaded first", so the text the callback saw shows it ran after loading; the
// count shows it ran once.
void SettingsTest::postLoadCallbacksRunOnceAfterLoading()
{
    useFreshHome();
    QVERIFY(writeFile(m_dataDir + QStringLiteral("/Fennow/Fennow/config.xml"),
                      configWithText("loaded first")));
    const testsupport::ChildRun result = runChild(QStringLiteral("post-load"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.values.value(QStringLiteral("count")), QStringLiteral("1"));
    QCOMPARE(result.values.value(QStringLiteral("seen")), QStringLiteral("loaded first"));
}

int main(int argc, char* argv[])
{
    // QCoreApplication is made before the child check, so the child's scenarios run with the
    // application's names and paths set.
    QCoreApplication app(argc, argv);
    QString scenario;
    // In a child run, the scenario named on the command line decides the exit code, and no test
    // runs.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runChildScenario(scenario);
    }
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
