/*
 * Runs XbmcPlugin against add-on folders built in one temporary directory, each test or data row
 * in its own subfolder. The constructor reads addon.xml and icon.png, falling back for name, id,
 * version and script when the descriptor is absent or unreadable. strings.xml and settings.xml are
 * read on activation, and settings again at every failed activation. Files beyond their size or
 * nesting limits are skipped with a warning the tests expect through QTest::ignoreMessage. Further
 * tests feed records to the setting and item sinks, build a script's argv and check where the
 * plugins folder and profile path lie.
 */
#include <sys/stat.h>

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "addonfixture.h"
#include "pluginsdirectory.h"
#include "residentgrowth.h"
#include "scriptsupport.h"
#include "settings/definitions.h"
#include "temporarysetting.h"
#include "utilities/utilities.h"
#include "xbmc/xbmcplugin.h"

using testsupport::writeFile;

namespace {

// Elements nested as deep as the levels, inside the root element.
QByteArray nested(const QByteArray& root, int levels)
{
    // For example nested("a", 2) gives <a><n><n></n></n></a>.
    return "<" + root + ">" + QByteArray("<n>").repeated(levels) +
           QByteArray("</n>").repeated(levels) + "</" + root + ">";
}

// The line that tells a file of the folder was skipped.
QRegularExpression skippedLine(const QString& file, const QString& reason)
{
    // Matches the start of the warning: any directory, the file name, then the opening of the
    // reason; escaping keeps the dot of addon.xml literal, and with no end anchor the reason's
    // first words are enough.
    return QRegularExpression(QStringLiteral("^XbmcPlugin::readDocument: skipped .*/") +
                              QRegularExpression::escape(file) + QStringLiteral(" \\(") +
                              QRegularExpression::escape(reason));
}

} // namespace

// An XBMC add-on's folder: descriptor, strings, settings, the arguments of
// its runs and the sinks its scripts deliver to.
class AddonsXbmcPluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void descriptor_data();
    void descriptor();
    void iconFromTheFolder_data();
    void iconFromTheFolder();
    void strings();
    void settings();
    void failedPicksReadSettingsAgain_data();
    void failedPicksReadSettingsAgain();
    void tablesBeyondTheLimitsAreSkipped();
    void settingSink();
    void itemSink();
    void scriptArguments_data();
    void scriptArguments();
    void pluginsFolder();

private:
    QString folder(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Removed with its contents when the test object is destroyed, so the folders written here
    // don't outlive the run.
    QTemporaryDir m_dir;
};

void AddonsXbmcPluginTest::initTestCase()
{
    // Every test writes below this directory, so failing to create it stops the run here.
    QVERIFY(m_dir.isValid());
}

void AddonsXbmcPluginTest::descriptor_data()
{
    QTest::addColumn<QByteArray>("descriptor"); // empty: no addon.xml
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("hasScript");
    QTest::addColumn<QString>("skipped"); // the reason logged, empty for none

    // Shared by the first two rows, which differ only in whether the named script file exists.
    const QByteArray foo = testsupport::addonXml("video.foo", "Foo", "1.2", "main.py");
    QTest::newRow("full") << foo << QStringList{"main.py"} << "Foo"
                          << "video.foo"
                          << "1.2"
                          << "main.py" << true << true << "";
    // A readable descriptor keeps the add-on valid even when its script file is absent.
    QTest::newRow("script missing") << foo << QStringList{"default.py"} << "Foo"
                                    << "video.foo"
                                    << "1.2"
                                    << "main.py" << true << false << "";
    // A root tag other than addon counts as broken: the fields fall back, version to Unknown and
    // script to default.py, and the add-on is invalid.
    QTest::newRow("other root tag") << QByteArray("<plugin id=\"x\" name=\"X\" version=\"2\"/>")
                                    << QStringList{"default.py"} << "folder"
                                    << "folder"
                                    << "Unknown"
                                    << "default.py" << false << false << "";
    QTest::newRow("broken descriptor")
        << QByteArray("<addon id=") << QStringList{"default.py"} << "folder"
        << "folder"
        << "Unknown"
        << "default.py" << false << false << "";
    // No descriptor at all stays valid, unlike a broken one, and the existing default.py counts as
    // the script.
    QTest::newRow("only default.py") << QByteArray() << QStringList{"default.py"} << "folder"
                                     << "folder"
                                     << "Unknown"
                                     << "default.py" << true << true << "";
    // An empty addon element is valid with the fallbacks, but no file exists, so there is no
    // script.
    QTest::newRow("no attributes") << QByteArray("<addon/>") << QStringList() << "folder"
                                   << "folder"
                                   << "Unknown"
                                   << "default.py" << true << false << "";
    // Among the pluginsource extensions b.py wins over a.py, the empty library does not reset it,
    // and the service extension is ignored although c.py exists.
    QTest::newRow("later extension wins")
        << QByteArray("<addon id=\"i\" name=\"N\" version=\"3\">"
                      "<extension point=\"xbmc.python.pluginsource\" library=\"a.py\"/>"
                      "<extension point=\"xbmc.python.pluginsource\" library=\"b.py\"/>"
                      "<extension point=\"xbmc.python.pluginsource\" library=\"\"/>"
                      "<extension point=\"xbmc.service\" library=\"c.py\"/></addon>")
        << QStringList{"a.py", "b.py", "c.py"} << "N"
        << "i"
        << "3"
        << "b.py" << true << true << "";
    // A descriptor that cannot be read within the limits: skipped, and the
    // add-on stays invalid, as with a broken one.
    QTest::newRow("100,000 levels")
        << nested("addon", 100000) << QStringList{"default.py"} << "folder"
        << "folder"
        << "Unknown"
        << "default.py" << false << false << "elements nested deeper than 64 levels";
    // The 1 MiB name with the markup around it puts the file past the 1048576-byte limit.
    QTest::newRow("over 1 MiB") << "<addon id=\"huge\" name=\"" + QByteArray(1024 * 1024, 'x') +
                                       "\"/>"
                                << QStringList{"default.py"} << "folder"
                                << "folder"
                                << "Unknown"
                                << "default.py" << false << false << "larger than 1048576 bytes";
    // Not a plain file: it cannot be opened, as if there were none, and
    // reading it would wait for a writer for ever.
    QTest::newRow("fifo") << QByteArray("fifo") << QStringList{"default.py"} << "folder"
                          << "folder"
                          << "Unknown"
                          << "default.py" << true << true << "";
}

void AddonsXbmcPluginTest::descriptor()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(QStringList, files);

    QFETCH(QString, skipped);

    // A subfolder per data tag keeps rows from seeing each other's files; the last directory and
    // the constructor's name and id are all "folder", the value the fallback rows expect.
    const QString path = folder(QStringLiteral("descriptors/") + QTest::currentDataTag()) +
                         QStringLiteral("/folder");
    QDir().mkpath(path);
    const QString descriptorFile = path + QStringLiteral("/addon.xml");
    // The tag fifo asks for a named pipe in place of the descriptor; an empty descriptor writes no
    // file.
    if (descriptor == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(descriptorFile).constData(), 0600), 0);
    } else if (!descriptor.isEmpty()) {
        writeFile(descriptorFile, descriptor);
    }
    for (const QString& file : files) {
        // Only the file's existence matters to hasScript; its content is not run here.
        writeFile(path + QLatin1Char('/') + file, "x = 1\n");
    }
    if (!skipped.isEmpty()) {
        // Registered before the constructor, where the reading happens; an expected warning that
        // never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg, skippedLine(QStringLiteral("addon.xml"), skipped));
    }
    const XbmcPlugin plugin(path, QStringLiteral("folder"), QStringLiteral("folder"));
    QTEST(plugin.name(), "name");
    QTEST(plugin.id(), "id");
    QTEST(plugin.version(), "version");
    QTEST(plugin.scriptFile(), "script");
    QTEST(plugin.isValid(), "valid");
    QTEST(plugin.hasScript(), "hasScript");
    // The type does not depend on the descriptor.
    QCOMPARE(plugin.type(), QStringLiteral("XBMC"));
    QCOMPARE(plugin.path(), path);
}

void AddonsXbmcPluginTest::iconFromTheFolder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("taken");

    QTest::newRow("small") << QSize(8, 8) << 0 << true;
    // 1024 is the largest side taken, since a side of 1025 is refused below.
    QTest::newRow("largest side") << QSize(1024, 1024) << 0 << true;
    // A few KiB of PNG that would decode to GiB, and a file of MiB.
    QTest::newRow("too wide") << QSize(20000, 8) << 0 << false;
    QTest::newRow("too high") << QSize(8, 1025) << 0 << false;
    // An 8 by 8 picture followed by 5 MiB of zero bytes: refused for its size in bytes, not its
    // dimensions.
    QTest::newRow("too many bytes") << QSize(8, 8) << 5 * 1024 * 1024 << false;
    QTest::newRow("not a picture") << QSize() << 0 << false;
}

void AddonsXbmcPluginTest::iconFromTheFolder()
{
    QFETCH(QSize, size);
    QFETCH(int, padding);
    QFETCH(bool, taken);

    const QString path = folder(QStringLiteral("icon"));
    // All rows share this folder; clearing it starts each row without the previous row's file.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    const QString file = path + QStringLiteral("/icon.png");
    if (size.isValid()) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file));
    } else {
        writeFile(file, "not a picture at all");
    }
    if (padding > 0) {
        // Bytes after the picture's end: still a PNG, a large file.
        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        // Appending keeps the PNG decodable while the file grows by the padding.
        QVERIFY(out.write(QByteArray(padding, '\0')) == padding);
    }
    if (!taken) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^XbmcPlugin::setPath: icon .* left out")));
    }
    const XbmcPlugin plugin(path, QString(), QString());
    // The icon is drawn at 8 by 8 and its centre sampled: red only when icon.png was taken. Index
    // -1 gives an icon in every row, taken or not, and index 0 none.
    const QColor drawn = plugin.icon(-1).pixmap(8, 8).toImage().pixelColor(4, 4);
    QCOMPARE(drawn == QColor(Qt::red), taken);
    QVERIFY(!plugin.icon(-1).isNull());
    QVERIFY(plugin.icon(0).isNull());
}

void AddonsXbmcPluginTest::strings()
{
    const QString path =
        testsupport::writeAddOn(m_dir.path(), QStringLiteral("strings"), "x = 1\n");
    // Entries with a non-numeric id or none are dropped, and of the two entries for 302 the later
    // one is kept, decoded as UTF-8.
    writeFile(path + QStringLiteral("/resources/language/English/strings.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings>\n"
              "  <string id=\"301\">Low</string>\n"
              "  <string id=\"abc\">Dropped</string>\n"
              "  <string>No id</string>\n"
              "  <string id=\"302\">First</string>\n"
              "  <string id=\"302\">Caf\xc3\xa9</string>\n"
              "</strings>\n");
    // Only the English table is used here, since 301 reads Low, not the German text.
    writeFile(path + QStringLiteral("/resources/language/German/strings.xml"),
              "<strings><string id=\"301\">Niedrig</string></strings>");
    XbmcPlugin plugin(path, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.localizedString(301).isEmpty()); // read on activation
    QVERIFY(plugin.activate());
    QCOMPARE(plugin.localizedString(301), QStringLiteral("Low"));
    QCOMPARE(plugin.localizedString(302), QString::fromUtf8("Caf\xc3\xa9"));
    QVERIFY(plugin.localizedString(1).isEmpty());
    // Neither the entry with id abc nor the one without an id lands under 0.
    QVERIFY(plugin.localizedString(0).isEmpty());
}

void AddonsXbmcPluginTest::settings()
{
    const QString path =
        testsupport::writeAddOn(m_dir.path(), QStringLiteral("settings"), "x = 1\n");
    writeFile(path + QStringLiteral("/resources/language/English/strings.xml"),
              "<strings><string id=\"301\">Low</string><string id=\"302\">High</string>"
              "</strings>");
    // Only setting elements directly under settings or under a category are kept; the one inside a
    // group, the slider and the one without an id are dropped, as the loop at the end shows.
    writeFile(path + QStringLiteral("/resources/settings.xml"),
              "<settings>\n"
              "  <setting id=\"quality\" type=\"select\" label=\"300\" lvalues=\"301|302\"/>\n"
              "  <setting id=\"chosen\" type=\"select\" lvalues=\"301|302\" default=\"Mine\"/>\n"
              "  <setting id=\"volume\" type=\"slider\" default=\"5\"/>\n"
              "  <setting id=\"user\" type=\"text\" default=\"guest\"/>\n"
              "  <setting type=\"text\" default=\"no id\"/>\n"
              "  <setting id=\"kind\" type=\"enum\" values=\"a||b\" lvalues=\"\"/>\n"
              "  <category label=\"Extra\">\n"
              "    <setting id=\"grouped\" type=\"bool\" default=\"true\"/>\n"
              "    <group><setting id=\"too deep\" type=\"bool\"/></group>\n"
              "  </category>\n"
              "</settings>\n");
    XbmcPlugin plugin(path, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.activate());

    const XbmcSettingRecord& quality = plugin.setting(QStringLiteral("quality"));
    // The label stays a number, not looked up.
    QCOMPARE(quality.type, int(XbmcSettingRecord::kSelect));
    QCOMPARE(quality.label, 300);
    QCOMPARE(quality.values, (QStringList{"301", "302"}));
    QVERIFY(quality.value.isEmpty());
    // With no value, a select's effective value is its first choice looked up in the plugin's
    // strings, 301 giving Low; without a plugin there is nothing to look up, hence the empty
    // string.
    QCOMPARE(quality.effectiveValue(&plugin), QStringLiteral("Low"));
    QCOMPARE(quality.effectiveValue(nullptr), QString());
    // A default takes precedence over the first choice.
    QCOMPARE(plugin.setting(QStringLiteral("chosen")).effectiveValue(&plugin),
             QStringLiteral("Mine"));
    QCOMPARE(plugin.setting(QStringLiteral("user")).value, QStringLiteral("guest"));
    // Splitting on the bar keeps the empty middle choice, and the empty lvalues does not replace
    // the values.
    QCOMPARE(plugin.setting(QStringLiteral("kind")).values, (QStringList{"a", "", "b"}));
    QCOMPARE(plugin.setting(QStringLiteral("grouped")).value, QStringLiteral("true"));

    // Unknown ids, dropped settings and the empty id all yield an empty record of type 0.
    for (const char* dropped : {"volume", "too deep", ""}) {
        const XbmcSettingRecord& record = plugin.setting(QString::fromLatin1(dropped));
        QVERIFY2(record.id.isEmpty() && record.type == 0 && record.value.isEmpty(), dropped);
    }
}

void AddonsXbmcPluginTest::failedPicksReadSettingsAgain_data()
{
    QTest::addColumn<QByteArray>("first"); // settings.xml at the first pick
    QTest::addColumn<QByteArray>("later"); // and at the later ones
    QTest::addColumn<QByteArray>("then");  // what the script does after reading the setting
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("seenFirst");
    QTest::addColumn<QString>("seenLater");

    const auto settings = [](const QByteArray& inner) {
        return "<settings>" + inner + "</settings>";
    };
    // The later file reverses the choices, so the first choice moves from 301, Low, to 302, High,
    // only if the file is read again.
    QTest::newRow("select setting")
        << settings(R"(<setting id="quality" type="select" lvalues="301|302"/>)")
        << settings(R"(<setting id="quality" type="select" lvalues="302|301"/>)") << QByteArray()
        << "quality"
        << "Low"
        << "High";
    // A setting inside a category is read again as well: its default flips from true to false.
    QTest::newRow("grouped setting")
        << settings(R"(<category><setting id="on" type="bool" default="true"/></category>)")
        << settings(R"(<category><setting id="on" type="bool" default="false"/></category>)")
        << QByteArray() << "on"
        << "true"
        << "false";
    const QByteArray user = settings(R"(<setting id="user" type="text" default="guest"/>)");
    // The value the script set at the first pick outlives the reading again, winning over the new
    // default other.
    QTest::newRow("a setting a script set")
        << user << settings(R"(<setting id="user" type="text" default="other"/>)")
        << QByteArray("a.setSetting('user', 'me')") << "user"
        << "guest"
        << "me";
    // A setting only the script added is absent at the first reading and still there after the
    // file is read again.
    QTest::newRow("a setting only a script has")
        << user << user << QByteArray("a.setSetting('added', 'v')") << "added"
        << ""
        << "v";
    // Each reading of it makes 300,000 records of choices.
    const QByteArray many = settings(R"(<setting id="many" type="select" lvalues="301)" +
                                     QByteArray("|301").repeated(299999) + "\"/>");
    // The same large file at every pick; its first choice, 301, reads Low each time, and the
    // memory check below tells whether readings accumulate.
    QTest::newRow("300,000 choices") << many << many << QByteArray() << "many"
                                     << "Low"
                                     << "Low";
}

void AddonsXbmcPluginTest::failedPicksReadSettingsAgain()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, later);
    QFETCH(QByteArray, then);
    QFETCH(QString, id);
    QFETCH(QString, seenFirst);
    QFETCH(QString, seenLater);

    // The script fails every time, telling what it read.
    const QString path = testsupport::writeAddOn(
        folder(QStringLiteral("picks")), QTest::currentDataTag(),
        "import xbmcaddon\na = xbmcaddon.Addon('x')\nseen = a.getSetting('" + id.toUtf8() + "')\n" +
            then + "\nraise ValueError('seen ' + seen)\n");
    writeFile(path + QStringLiteral("/resources/language/English/strings.xml"),
              "<strings><string id=\"301\">Low</string><string id=\"302\">High</string>"
              "</strings>");
    const QString settingsFile = path + QStringLiteral("/resources/settings.xml");
    writeFile(settingsFile, first);
    XbmcPlugin plugin(path, QString(), QString());
    ActivePlugin active(&plugin);
    // The script raises, so activation fails and lastError holds the exception's message, "seen "
    // and the value read.
    QVERIFY(!plugin.activate());
    QCOMPARE(plugin.lastError(), QStringLiteral("seen ") + seenFirst);

    // Every later pick reads the file again, in place of the earlier reading.
    writeFile(settingsFile, later);
#if defined(__SANITIZE_ADDRESS__)
    // Each reading freed stays resident in the sanitizer's quarantine: there
    // what the picks leave allocated tells whether readings pile up.
    const testsupport::AllocatedGrowth growth;
#else
    // Growth is measured from here, after the first pick's reading is already allocated.
    const testsupport::ResidentGrowth growth;
#endif
    // Four failed picks, each reading the later file.
    for (int pick = 0; pick < 4; ++pick) {
        QVERIFY(!plugin.activate());
        QCOMPARE(plugin.lastError(), QStringLiteral("seen ") + seenLater);
    }
    // The bound is 8 MiB over the four picks, counted in KiB; the measured growth is printed on
    // failure.
    QVERIFY2(growth.kib() < 8 * 1024, qPrintable(QString::number(growth.kib())));
}

void AddonsXbmcPluginTest::tablesBeyondTheLimitsAreSkipped()
{
    const QString path = testsupport::writeAddOn(m_dir.path(), QStringLiteral("limits"), "x = 1\n");
    // Nested 100,000 levels deep, far past the nesting limit.
    writeFile(path + QStringLiteral("/resources/language/English/strings.xml"),
              nested("strings", 100000));
    // A 4 MiB default puts the settings file just past its 4194304-byte limit, a larger limit than
    // the 1 MiB for descriptors.
    writeFile(path + QStringLiteral("/resources/settings.xml"),
              "<settings><setting id=\"user\" type=\"text\" default=\"" +
                  QByteArray(4 * 1024 * 1024, 'x') + "\"/></settings>");
    XbmcPlugin plugin(path, QString(), QString());
    ActivePlugin active(&plugin);
    // Both tables are read on activation, so the warnings are expected before activate is called.
    QTest::ignoreMessage(QtWarningMsg, skippedLine(QStringLiteral("strings.xml"),
                                                   QStringLiteral("elements nested deeper")));
    QTest::ignoreMessage(QtWarningMsg, skippedLine(QStringLiteral("settings.xml"),
                                                   QStringLiteral("larger than 4194304 bytes")));
    // The add-on works without them.
    QVERIFY(plugin.activate());
    QVERIFY(plugin.localizedString(1).isEmpty());
    // With both tables skipped there is no string and no setting.
    QVERIFY(plugin.setting(QStringLiteral("user")).id.isEmpty());
}

void AddonsXbmcPluginTest::settingSink()
{
    // An empty path: only the sinks are used, no folder is read.
    XbmcPlugin plugin(QString(), QStringLiteral("n"), QStringLiteral("i"));
    XbmcSettingRecord record;
    record.id = QStringLiteral("k");
    record.type = XbmcSettingRecord::kAddedByScript;
    record.value = QStringLiteral("one");
    plugin.setSetting(record);
    record.value = QStringLiteral("two");
    // A second record with the same id replaces the first rather than adding one.
    plugin.setSetting(record);
    QCOMPARE(plugin.setting(QStringLiteral("k")).value, QStringLiteral("two"));
    QCOMPARE(plugin.setting(QStringLiteral("k")).type, int(XbmcSettingRecord::kAddedByScript));

    XbmcSettingRecord untyped;
    untyped.id = QStringLiteral("u");
    // A record of type 0 is refused, and so is one with no id.
    plugin.setSetting(untyped);
    XbmcSettingRecord nameless;
    nameless.type = XbmcSettingRecord::kText;
    plugin.setSetting(nameless);
    QVERIFY(plugin.setting(QStringLiteral("u")).id.isEmpty());
    QVERIFY(plugin.setting(QString()).id.isEmpty());
}

void AddonsXbmcPluginTest::itemSink()
{
    XbmcPlugin plugin(QString(), QStringLiteral("n"), QStringLiteral("i"));
    // A null record is refused and nothing is stored.
    QVERIFY(!plugin.addItem(0, nullptr, 0));
    XbmcItemRecord record;
    record.label = QStringLiteral("One");
    record.path = QStringLiteral("http://h/1");
    QVERIFY(plugin.addItem(5, &record, 99));
    record.label = QStringLiteral("Changed afterwards");
    QCOMPARE(plugin.channelCount(), 1);
    QCOMPARE(plugin.item(0), QStringLiteral("One"));             // the sink keeps a copy
    plugin.setResolvedUrl(QStringLiteral("http://h/elsewhere")); // no entry asked: ignored
    // The entry keeps its own path as its URL, since the resolved URL was ignored.
    QCOMPARE(plugin.itemUrl(0, false), QUrl(QStringLiteral("http://h/1")));
}

void AddonsXbmcPluginTest::scriptArguments_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("argv");

    QTest::newRow("activation") << "/a/foo"
                                << "" << QStringList{"plugin://foo/", "0", ""};
    QTest::newRow("query") << "/a/foo"
                           << "plugin://foo/?a=1" << QStringList{"plugin://foo/", "0", "?a=1"};
    // A URL without a query is passed whole as the first argument, with an empty third.
    QTest::newRow("no query") << "/a/foo"
                              << "plugin://foo/play" << QStringList{"plugin://foo/play", "0", ""};
    QTest::newRow("id longer than the folder")
        << "/a/foo"
        << "plugin://video.foo/?a=1" << QStringList{"plugin://foo/", "0", "o.foo/?a=1"};
}

void AddonsXbmcPluginTest::scriptArguments()
{
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QTEST(XbmcPlugin::scriptArguments(folder, url), "argv");
}

void AddonsXbmcPluginTest::pluginsFolder()
{
    {
        // With Home empty, the folder lies in the data directory, not in the working directory.
        auto home = testsupport::temporarily(settings::Home, QString());
        QCOMPARE(pluginsDirectory(), QDir::cleanPath(utilities::dataDirectory() + "Plugins"));
        QVERIFY(pluginsDirectory() != QDir::current().absoluteFilePath(QStringLiteral("Plugins")));
    }
    {
        auto home = testsupport::temporarily(settings::Home, m_dir.path());
        // With Home set, Plugins lies directly below it.
        QCOMPARE(pluginsDirectory(), m_dir.path() + QStringLiteral("/Plugins"));
    }
    QCOMPARE(XbmcPlugin::profilePath(), utilities::dataDirectory(QStringLiteral("XbmcPlugin")));
    // The profile directory exists by the time of this check.
    QVERIFY(QFileInfo(XbmcPlugin::profilePath()).isDir());
}

QTEST_MAIN(AddonsXbmcPluginTest)
#include "tst_xbmcplugin.moc"
