/*
 * Tests the login exchange: the client-info request built from settings, and how a login reply is
 * merged into the settings, saved to config.xml and turned into pages handed to the desktop.
 * PageRecorder takes the desktop's place as URL handler, and savedSettings reads config.xml back
 * as the next start would. Cases that need a fresh installation or a whole start-up run this
 * executable again as a child in an isolated environment, where main calls runScenario instead of
 * QtTest. All other cases share one process, its settings and its config.xml.
 */
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "logcapture.h"
#include "login/loginexchange.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "utilities/utilities.h"

namespace {

// Records the pages the program asks the desktop to open, of every scheme a
// reply might name, so that nothing ever reaches a real browser.
class PageRecorder : public QObject
{
    Q_OBJECT

public:
    // Covers every scheme the fixtures use, plus ftp, so any address of these schemes handed to
    // the desktop lands in m_opened, where the assertions can see it.
    static const QStringList& schemes()
    {
        static const QStringList list = {"http", "https", "file", "ftp", "javascript", "custom"};
        return list;
    }

    PageRecorder()
    {
        for (const QString& scheme : schemes()) {
            // QDesktopServices calls the named slot with the QUrl, so open must stay a slot taking
            // a const QUrl&; the destructor removes the handlers again.
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~PageRecorder() override
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    // Returns the pages recorded so far and empties the list, so a second call sees only the pages
    // opened after the first.
    QStringList takeOpened() { return std::exchange(m_opened, QStringList()); }

public slots:
    // Keeps QUrl's text form, which is why a reply's HTTPS address is expected back with a
    // lower-case scheme.
    void open(const QUrl& url) { m_opened.append(url.toString()); }

private:
    QStringList m_opened;
};

QDomDocument parse(const QByteArray& xml)
{
    QDomDocument document;
    QString error;
    // A fixture that does not parse is only reported. The empty document's documentElement() is
    // null, so the failure shows up as a wrong result.
    if (!document.setContent(xml, &error)) {
        qWarning() << "tst_login: fixture does not parse:" << error;
    }
    return document;
}

QString configPath(const QString& dataHome = QString())
{
    // Without an argument, this is config.xml in this process's data directory, whose path already
    // ends in a separator. Given a child's XDG_DATA_HOME, it is the file that child wrote, below
    // its organisation and application folders.
    return dataHome.isEmpty() ? utilities::dataDirectory() + QStringLiteral("config.xml")
                              : dataHome + QStringLiteral("/Fennow/Fennow/config.xml");
}

// The value element texts of config.xml by their settings key, as the next
// start would read them.
QMap<QString, QString> savedSettings(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    QDomDocument document;
    // A missing or unparsable file gives an empty map, so every lookup then reads as an empty
    // string.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) {
        return values;
    }
    const QDomNodeList properties = document.elementsByTagName(QStringLiteral("property"));
    for (int i = 0; i < properties.size(); ++i) {
        const QDomElement property = properties.at(i).toElement();
        QStringList key{property.attribute(QStringLiteral("name"))};
        // The key is the element names from below Config down to the property: a property
        // TimeoutForStrategy inside RemoteSettings gives RemoteSettings/TimeoutForStrategy.
        for (QDomNode parent = property.parentNode();
             parent.isElement() && parent.nodeName() != QLatin1String("Config");
             parent = parent.parentNode()) {
            key.prepend(parent.nodeName());
        }
        // The value is the first child element's text; a key met twice keeps the later value.
        values.insert(key.join(QLatin1Char('/')), property.firstChildElement().text());
    }
    return values;
}

// Mixes what must be taken with what must not. It has a known remote property and an unknown one,
// and a provider that replaces a strategy, a new one and a nameless one. Its open_url entries use
// web and other schemes; one has no address, one is nested in news and the first is repeated at
// the end. The &amp; reaches the program as a plain &.
const QByteArray kReply = R"(<login_reply>
  <auto_update/>
  <properties>
    <property name="TimeoutForStrategy"><value>60</value></property>
    <property name="Hosters"><value>one.example,two.example</value></property>
    <property name="NotASetting"><value>ignored</value></property>
  </properties>
  <providers>
    <provider name="replaced.example"><value>http://127.0.0.1/new.js</value></provider>
    <provider name="added.example"><value>http://127.0.0.1/added.js</value></provider>
    <provider><value>http://127.0.0.1/nameless.js</value></provider>
  </providers>
  <open_url><url>http://127.0.0.1/first</url></open_url>
  <open_url><url>file:///etc/passwd</url></open_url>
  <open_url><url>javascript:alert(1)</url></open_url>
  <open_url><url>custom://127.0.0.1/page</url></open_url>
  <open_url><title>no address</title></open_url>
  <news><item><open_url><url>https://127.0.0.1/second?a=1&amp;b=2</url></open_url></item></news>
  <open_url><url>http://127.0.0.1/first</url></open_url>
</login_reply>)";

} // namespace

// QtTest runs the slots in the order declared. pagesOpenOncePerRun counts on the pages kReply
// opened in replyIsMergedIntoSettingsAndSaved, and the cases that remove config.xml need an
// earlier case to have saved it.
class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void xmlElementEscapes_data();
    void xmlElementEscapes();
    void requestText_data();
    void requestText();
    void requestEscapesSettingValues();

    void replyIsMergedIntoSettingsAndSaved();
    void pagesOpenOncePerRun();
    void replyWithoutSectionsStillSaves();
    void keysOutsideTheSections_data();
    void keysOutsideTheSections();
    void nullReplyDoesNothing();
    void firstReplyReplacesTheBuiltInStrategies();

    void cookieMigration_data();
    void cookieMigration();
};

void LoginTest::initTestCase()
{
    // As at start-up: nothing saves before the storages were loaded once.
    settings::StorageManager::instance()->loadAll();
}

// Rows show that <, > and & are escaped, with & handled first so an existing entity such as &lt;
// becomes &amp;lt;. Quotes stay as they are, and an empty value still gives an opening and a
// closing tag.
void LoginTest::xmlElementEscapes_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("element");

    QTest::newRow("plain") << "ln"
                           << "en"
                           << "<ln>en</ln>";
    QTest::newRow("empty") << "env"
                           << ""
                           << "<env></env>";
    QTest::newRow("markup") << "a"
                            << "<b>x</b>"
                            << "<a>&lt;b&gt;x&lt;/b&gt;</a>";
    QTest::newRow("ampersand first") << "a"
                                     << "&lt;"
                                     << "<a>&amp;lt;</a>";
    QTest::newRow("quotes stay") << "a"
                                 << "\"it's\""
                                 << "<a>\"it's\"</a>";
}

void LoginTest::xmlElementEscapes()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(QString, element);
    QCOMPARE(xmlElement(tag, value), element);
}

// Each row pairs the env setting with the appid the request must carry: no environment gives 0,
// int gives 99.
void LoginTest::requestText_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("appid");

    QTest::newRow("no environment") << ""
                                    << "0";
    QTest::newRow("integration") << "int"
                                 << "99";
}

void LoginTest::requestText()
{
    QFETCH(QString, env);
    QFETCH(QString, appid);

    // env is set only around the call and cleared at once, so the cases that follow build their
    // request without an environment.
    settings::env.setValue(env);
    const QString request = clientInfoRequest();
    settings::env.setValue(QString());

    // The first read created the client id and install date; they are kept.
    const QString clid = settings::clid.value();
    // The id must be 36 lower-case hex digits and dashes inside braces. The date equals today only
    // because it was made during this run.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f-]{36}\\}$")).match(clid).hasMatch());
    QCOMPARE(settings::itime.value(), QDate::currentDate().toString(Qt::ISODate));
    const QString platform = utilities::platformName();
    // The request is compared as one string, so the element order is fixed. The platform name
    // fills both platform and ostype, osl is the default locale's name, and sysid and ln are the
    // settings' usual 406 and en.
    const QString expected = "<login_request><client_info><sysid>406</sysid><appid>" + appid +
                             "</appid><clid>" + clid + "</clid><ln>en</ln><platform>" + platform +
                             "</platform><ostype>" + platform + "</ostype><osver>" +
                             utilities::osVersion() + "</osver><osl>" + QLocale().name() +
                             "</osl><pver>4.0.0.3175</pver><env>" + env + "</env><itime>" +
                             settings::itime.value() + "</itime></client_info></login_request>";
    QCOMPARE(request, expected);
}

void LoginTest::requestEscapesSettingValues()
{
    // A value with markup and one that already is an entity; the usual en and 406 are put back
    // right after the call for the cases that follow.
    settings::ln.setValue(QStringLiteral("a&b<c>"));
    settings::sysid.setValue(QStringLiteral("&amp;"));
    const QString request = clientInfoRequest();
    settings::ln.setValue(QStringLiteral("en"));
    settings::sysid.setValue(QStringLiteral("406"));

    QVERIFY2(request.contains(QStringLiteral("<ln>a&amp;b&lt;c&gt;</ln>")), qPrintable(request));
    // &amp; as a value becomes &amp;amp;, so an entity in a setting is never passed through as
    // markup.
    QVERIFY2(request.contains(QStringLiteral("<sysid>&amp;amp;</sysid>")), qPrintable(request));
    // Still well-formed, and the values read back as they were.
    const QDomDocument document = parse(request.toUtf8());
    // login_request, then client_info, then ln: parsing undoes the escaping and gives back the
    // value set above.
    QCOMPARE(document.documentElement().firstChildElement().firstChildElement("ln").text(),
             QStringLiteral("a&b<c>"));
}

void LoginTest::replyIsMergedIntoSettingsAndSaved()
{
    // Starts from the built-in strategies plus two local ones: the reply replaces one and does not
    // mention the other.
    QVariantMap strategies = settings::SiteStrategies.value();
    const int builtIn = strategies.size();
    QVERIFY(builtIn > 0);
    strategies.insert(QStringLiteral("replaced.example"), QStringLiteral(":/old.js"));
    strategies.insert(QStringLiteral("kept.example"), QStringLiteral(":/kept.js"));
    settings::SiteStrategies.setValue(strategies);
    // ReconectTime is not in the reply, so its value must come through unchanged.
    const int reconnect = settings::RemoteSettings_ReconectTime.value();

    PageRecorder pages;
    QDomDocument reply = parse(kReply);
    applyLoginResponse(reply.documentElement());

    QCOMPARE(settings::RemoteSettings_TimeoutForStrategy.value(), 60);
    QCOMPARE(settings::RemoteSettings_Hosters.value(), QStringLiteral("one.example,two.example"));
    QCOMPARE(settings::RemoteSettings_ReconectTime.value(), reconnect);

    const QVariantMap merged = settings::SiteStrategies.value();
    // builtIn + 3 counts kept.example and replaced.example, added above, plus added.example from
    // the reply. The reply only changes replaced.example's value, and its nameless provider adds
    // nothing.
    QCOMPARE(merged.size(), builtIn + 3);
    QCOMPARE(merged.value("replaced.example").toString(),
             QStringLiteral("http://127.0.0.1/new.js"));
    QCOMPARE(merged.value("added.example").toString(), QStringLiteral("http://127.0.0.1/added.js"));
    QCOMPARE(merged.value("kept.example").toString(), QStringLiteral(":/kept.js"));
    QVERIFY(!merged.contains(QString()));

    // On disk before the call returned.
    const QMap<QString, QString> saved = savedSettings(configPath());
    QCOMPARE(saved.value("RemoteSettings/TimeoutForStrategy"), QStringLiteral("60"));
    QCOMPARE(saved.value("SiteStrategies/added.example"),
             QStringLiteral("http://127.0.0.1/added.js"));
    QCOMPARE(saved.value("SiteStrategies/kept.example"), QStringLiteral(":/kept.js"));
    // Only names the settings know are saved.
    QVERIFY(!saved.contains("RemoteSettings/NotASetting"));

    // Web pages only, in document order, each once.
    QCOMPARE(pages.takeOpened(), QStringList({QStringLiteral("http://127.0.0.1/first"),
                                              QStringLiteral("https://127.0.0.1/second?a=1&b=2")}));
}

void LoginTest::pagesOpenOncePerRun()
{
    PageRecorder pages;
    // Both addresses are new to this run and open, the upper-case HTTPS one counting as a web
    // page. Applying the same reply again, or kReply, opens nothing, so the record of opened pages
    // outlives a single call.
    const QByteArray reply = "<login_reply><open_url><url>http://127.0.0.1/again</url></open_url>"
                             "<open_url><url>HTTPS://127.0.0.1/upper</url></open_url>"
                             "</login_reply>";
    applyLoginResponse(parse(reply).documentElement());
    QCOMPARE(pages.takeOpened(), QStringList({QStringLiteral("http://127.0.0.1/again"),
                                              QStringLiteral("https://127.0.0.1/upper")}));

    // The periodic re-login brings the same pages again.
    applyLoginResponse(parse(reply).documentElement());
    applyLoginResponse(parse(kReply).documentElement());
    QCOMPARE(pages.takeOpened(), QStringList());
}

void LoginTest::replyWithoutSectionsStillSaves()
{
    // With the value set and config.xml deleted, a reply with neither properties nor providers
    // leaves the value alone yet still writes the file again.
    settings::RemoteSettings_TimeoutForStrategy.setValue(45);
    QVERIFY(QFile::remove(configPath()));
    applyLoginResponse(parse("<login_reply><login_ok/></login_reply>").documentElement());
    QCOMPARE(settings::RemoteSettings_TimeoutForStrategy.value(), 45);
    QCOMPARE(savedSettings(configPath()).value("RemoteSettings/TimeoutForStrategy"),
             QStringLiteral("45"));
}

// Rows try to reach keys outside the sections. They name the properties or providers element
// itself after a key, with or without a leading separator, or nest elements below a section.
// warnings is how often the ignored-key warning must appear: once for each named section element.
void LoginTest::keysOutsideTheSections_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("warnings");

    // Each reply also carries keys of its own sections, which still apply.
    const QByteArray own = "<property name=\"Hosters\"><value>own.example</value></property>";
    const QByteArray site =
        "<provider name=\"own.example\"><value>http://127.0.0.1/own.js</value></provider>";
    QTest::newRow("properties named after a local key")
        << "<login_reply><properties name=\"LocalSettings/VideoFolder\"><value>/tmp/elsewhere"
           "</value>" +
               own + "</properties><providers>" + site + "</providers></login_reply>"
        << 1;
    QTest::newRow("providers named after a local key")
        << "<login_reply><properties>" + own +
               "</properties><providers name=\"LocalSettings/MaximumNumberLoads\"><value>0"
               "</value>" +
               site + "</providers></login_reply>"
        << 1;
    QTest::newRow("both roads, with a separator in front")
        << "<login_reply><properties name=\"/LocalSettings/MaximumNumberLoads\"><v>0</v>" + own +
               "</properties><providers name=\"LocalSettings/VideoFolder\"><v>/tmp/elsewhere</v>" +
               site + "</providers></login_reply>"
        << 2;
    QTest::newRow("providers named after a remote key")
        << "<login_reply><properties>" + own +
               "</properties><providers name=\"RemoteSettings/TimeoutForStrategy\"><v>5</v>" +
               site + "</providers></login_reply>"
        << 1;
    // Below a section every key is the section's own: these are unknown
    // remote keys, skipped as such.
    QTest::newRow("local keys below the sections")
        << "<login_reply><properties>" + own +
               "<LocalSettings><property name=\"VideoFolder\"><value>/tmp/elsewhere</value>"
               "</property></LocalSettings>"
               "<property name=\"../LocalSettings/MaximumNumberLoads\"><value>0</value>"
               "</property></properties><providers>" +
               site + "<LocalSettings name=\"MaximumNumberLoads\"><v>0</v></LocalSettings>" +
               "</providers></login_reply>"
        << 0;
}

void LoginTest::keysOutsideTheSections()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, warnings);

    QTemporaryDir folder;
    // The folder exists for the whole test. Its path is read back from the setting, so the
    // comparisons use the form the setting stores.
    settings::LocalSettings_VideoFolder.setValue(folder.path());
    const QString videoFolder = settings::LocalSettings_VideoFolder.value();
    // These are values a stray key would change. Hosters is emptied so that only the reply's own
    // key can fill it.
    settings::LocalSettings_MaximumNumberLoads.setValue(3);
    settings::RemoteSettings_TimeoutForStrategy.setValue(45);
    settings::RemoteSettings_Hosters.setValue(QString());

    // Captures the log for the rest of the test so the ignored-key warnings can be counted.
    testsupport::LogCapture log;
    applyLoginResponse(parse(reply).documentElement());

    QCOMPARE(settings::LocalSettings_VideoFolder.value(), videoFolder);
    QCOMPARE(settings::LocalSettings_MaximumNumberLoads.value(), 3);
    QCOMPARE(settings::RemoteSettings_TimeoutForStrategy.value(), 45);
    QCOMPARE(log.text().count(QStringLiteral("applyLoginResponse: ignored the key")), warnings);
    // What the sections rightly carry is taken all the same, and saved.
    QCOMPARE(settings::RemoteSettings_Hosters.value(), QStringLiteral("own.example"));
    QCOMPARE(settings::SiteStrategies.value().value(QStringLiteral("own.example")).toString(),
             QStringLiteral("http://127.0.0.1/own.js"));
    const QMap<QString, QString> saved = savedSettings(configPath());
    QCOMPARE(saved.value("RemoteSettings/Hosters"), QStringLiteral("own.example"));
    QCOMPARE(saved.value("LocalSettings/MaximumNumberLoads"), QStringLiteral("3"));
    QCOMPARE(saved.value("LocalSettings/VideoFolder"), videoFolder);
    QCOMPARE(saved.value("RemoteSettings/TimeoutForStrategy"), QStringLiteral("45"));
}

void LoginTest::nullReplyDoesNothing()
{
    // Needs a config.xml saved by an earlier case. A null element must neither change settings nor
    // save, so the file stays absent.
    QVERIFY(QFile::remove(configPath()));
    applyLoginResponse(QDomElement());
    QVERIFY(!QFile::exists(configPath()));
}

void LoginTest::firstReplyReplacesTheBuiltInStrategies()
{
    // A fresh installation whose first login reply brings site strategies.
    QTemporaryDir root;
    // The child gets an empty data folder of its own, so it starts without config.xml and with
    // only the built-in strategies.
    const QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    const testsupport::ChildRun run =
        testsupport::runChild(QStringLiteral("first-reply"), environment);
    QCOMPARE(run.exitCode, 0);
    // Unlike the merge in replyIsMergedIntoSettingsAndSaved, the first reply of a fresh
    // installation leaves only its own provider; the child printed the strategy keys, joined by
    // commas.
    QCOMPARE(run.values.value("strategies"), QStringLiteral("only.example"));
    const QMap<QString, QString> saved =
        savedSettings(configPath(environment.value(QStringLiteral("XDG_DATA_HOME"))));
    QCOMPARE(saved.value("SiteStrategies/only.example"),
             QStringLiteral("http://127.0.0.1/only.js"));
}

void LoginTest::cookieMigration_data()
{
    QTest::addColumn<QByteArray>("localSettings");
    QTest::addColumn<QByteArray>("expectedCookies"); // empty: nothing stored

    // Each row is the LocalSettings content of an existing config.xml and the cookie text that
    // ZippedCookies must hold after one start. It is stored as Base64 of qCompress output, as the
    // check below undoes.
    const QByteArray cookies = "session=abc123; Domain=.example; Path=/\n"
                               "lang=en; Domain=.example; Path=/";
    auto property = [](const char* name, const QByteArray& value) {
        return "<property name=\"" + QByteArray(name) + "\"><value>" + value +
               "</value></property>";
    };

    QTest::newRow("first start, no config.xml") << QByteArray() << QByteArray();
    QTest::newRow("old cookies") << property("Cookies", cookies.toBase64()) << cookies;
    // The old Cookies value moves into ZippedCookies, and when both are present the old one wins.
    QTest::newRow("old cookies replace zipped ones")
        << property("Cookies", cookies.toBase64()) +
               property("ZippedCookies", qCompress("stale=1", 9).toBase64())
        << cookies;
    QTest::newRow("zipped cookies kept")
        << property("ZippedCookies", qCompress(cookies, 9).toBase64()) << cookies;
    // Characters outside the Base64 alphabet are skipped when decoding, so this value still yields
    // the row's bytes.
    QTest::newRow("lenient Base64") << property("Cookies", "YW Jj!!ZG\nVm") << QByteArray("abcdef");
}

void LoginTest::cookieMigration()
{
    QFETCH(QByteArray, localSettings);
    QFETCH(QByteArray, expectedCookies);

    QTemporaryDir root;
    const QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    const QString config = configPath(environment.value(QStringLiteral("XDG_DATA_HOME")));
    // Without a fragment no file is written, as on a first start. Otherwise the folders are made
    // first, because the temporary root is empty.
    if (!localSettings.isEmpty()) {
        QDir().mkpath(QFileInfo(config).path());
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Config><LocalSettings>" + localSettings + "</LocalSettings></Config>");
    }

    // The child loads and then saves once, so any migration happens between those two steps.
    const testsupport::ChildRun run = testsupport::runChild(QStringLiteral("start"), environment);
    QCOMPARE(run.exitCode, 0);

    const QMap<QString, QString> saved = savedSettings(config);
    QVERIFY(!saved.contains("LocalSettings/Cookies"));
    if (expectedCookies.isEmpty()) {
        QVERIFY(!saved.contains("LocalSettings/ZippedCookies"));
    } else {
        const QByteArray zipped = saved.value("LocalSettings/ZippedCookies").toLatin1();
        QCOMPARE(qUncompress(QByteArray::fromBase64(zipped)), expectedCookies);
    }
}

namespace {

int runScenario(const QString& scenario)
{
    // Loads the storages first, as start-up does, before the scenario changes or saves anything.
    settings::StorageManager::instance()->loadAll();
    if (scenario == QLatin1String("first-reply")) {
        applyLoginResponse(
            parse("<login_reply><providers><provider name=\"only.example\">"
                  "<value>http://127.0.0.1/only.js</value></provider></providers></login_reply>")
                .documentElement());
        testsupport::printChildValue(
            QStringLiteral("strategies"),
            settings::SiteStrategies.value().keys().join(QLatin1Char(',')));
        return 0;
    }
    if (scenario == QLatin1String("start")) {
        // As at exit: the final save.
        settings::StorageManager::instance()->saveAll();
        return 0;
    }
    // Any other scenario name ends with 2, so the parent's exit-code check fails.
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // No GUI application: an address that escaped the test's handlers would
    // fail instead of starting a browser.
    QCoreApplication app(argc, argv);
    QString scenario;
    // A child run is told apart by its arguments before QtTest sees them; it runs its one scenario
    // and exits without any test case.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(scenario);
    }
    LoginTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login.moc"
