/*
 * Tests the site helpers: domain-key lookup, site names and alias groups, file kinds by suffix,
 * built-in scripts and strategies, per-host request headers, the environment prefix and app id,
 * server URLs, and same-site and secure-address checks. Most slots swap one setting with
 * temporarily() and read it back through a helper; the checks after each block expect the old
 * value again. The binary also serves as its own child process: main asks isChildRun first, and
 * runScenario prints values that serverUrl compares. The hoster setting is written in
 * initTestCase, before any call to hosterList.
 */
#include <set>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "sites/sitescripts.h"
#include "temporarysetting.h"

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

using testsupport::temporarily;

// Child side of serverUrl. Only "server-urls" is known; any other scenario returns 2, so the
// parent's exit-code check fails. It prints name and value pairs that the parent reads back
// through run.values.
int runScenario(const QString& scenario)
{
    if (scenario != QLatin1String("server-urls")) {
        return 2;
    }
    // Loads the stored settings, including the env value the parent wrote to the INI file, before
    // any URL is built.
    settings::StorageManager::instance()->loadAll();
    const auto print = &testsupport::printChildValue;
    print(QStringLiteral("login"), serverUrl(settings::LocalSettings_UpdateURL.value()));
    print(QStringLiteral("statistics"), serverUrl(settings::RemoteSettings_StatisticsURL.value()));
    print(QStringLiteral("lowspeed"), serverUrl(settings::LocalSettings_LowSpeedURL.value()));
    print(QStringLiteral("escapes"), serverUrl(QStringLiteral("https://x.%1a.b/%20%0A%10%1")));
    print(QStringLiteral("appid"), appId());
    return 0;
}

} // namespace

// QtTest runs the private slots in declaration order, and each *_data slot supplies the rows of
// the slot with the same name.
class SitesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the hoster value is in place before hosterList first
    // reads it.
    void initTestCase();

    void findDomainEntry_data();
    void findDomainEntry();
    void siteNameOfHost_data();
    void siteNameOfHost();
    void siteNameOfUrl();
    void siteAliases();
    void sameSite_data();
    void sameSite();
    void secureAddress_data();
    void secureAddress();
    void hosterListSplitsServerValues();
    void fileKinds_data();
    void fileKinds();
    void fileKindsFollowTheList();
    void builtinSiteScripts();
    void strategyForSite();
    void requestForUrl_data();
    void requestForUrl();
    void appIdAndPrefix_data();
    void appIdAndPrefix();
    void serverUrl_data();
    void serverUrl();
};

void SitesTest::initTestCase()
{
    // hosterList keeps what it reads first: a value as the server sends it.
    settings::RemoteSettings_Hosters.setValue(QStringLiteral("a.com, b.com|c.com;;d.com  e.com,"));
}

void SitesTest::findDomainEntry_data()
{
    QTest::addColumn<QString>("host");
    // An empty key means the lookup returns the end iterator.
    QTest::addColumn<QString>("key"); // empty: no entry

    QTest::newRow("whole host") << "example.com"
                                << "example.com";
    QTest::newRow("sub-domain") << "www.example.com"
                                << "example.com";
    QTest::newRow("deep sub-domain") << "a.b.c.example.com"
                                     << "example.com";
    // The host "x.shop.example.org" meets "shop.example.org". The bare "example.org" finds
    // nothing, because no key is that short.
    QTest::newRow("more specific key first") << "x.shop.example.org"
                                             << "shop.example.org";
    QTest::newRow("parent of a specific key") << "example.org"
                                              << "";
    QTest::newRow("tail of the first label") << "myexample.com"
                                             << "";
    QTest::newRow("key inside the host") << "example.com.evil.net"
                                         << "";
    // The comparison keeps letter case, so an upper-case host misses its lower-case key.
    QTest::newRow("letter case counts") << "EXAMPLE.com"
                                        << "";
    QTest::newRow("last label alone") << "host.localdomain"
                                      << "localdomain";
    QTest::newRow("empty host") << ""
                                << "";
}

// The same lookup runs over a QVariantMap and a std::set. The helper must give the same answer for
// both container kinds, with the end iterator standing for no match.
void SitesTest::findDomainEntry()
{
    QFETCH(QString, host);
    QFETCH(QString, key);
    const QStringList keys = {QStringLiteral("example.com"), QStringLiteral("shop.example.org"),
                              QStringLiteral("localdomain")};

    QVariantMap map;
    for (const QString& k : keys) {
        map.insert(k, k);
    }
    const auto inMap = ::findDomainEntry(map, host);
    QCOMPARE(inMap == map.constEnd() ? QString() : inMap.key(), key);

    const std::set<QString> set(keys.cbegin(), keys.cend());
    const auto inSet = ::findDomainEntry(set, host);
    QCOMPARE(inSet == set.cend() ? QString() : *inSet, key);
}

void SitesTest::siteNameOfHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("site");
    QTest::newRow("plain host") << "other.net"
                                << "other.net";
    QTest::newRow("www dropped") << "www.other.net"
                                 << "other.net";
    QTest::newRow("WWW kept") << "WWW.other.net"
                              << "WWW.other.net";
    QTest::newRow("canonical name") << "uploaded.net"
                                    << "uploaded.net";
    QTest::newRow("alias") << "ul.to"
                           << "uploaded.net";
    QTest::newRow("www of an alias") << "www.ul.to"
                                     << "uploaded.net";
    QTest::newRow("below an alias") << "mirror.dfiles.eu"
                                    << "depositfiles.com";
    QTest::newRow("third name of a group") << "youtube-nocookie.com"
                                           << "youtube.com";
    // An empty host stays empty; no alias group claims it.
    QTest::newRow("empty") << ""
                           << "";
}

void SitesTest::siteNameOfHost()
{
    QFETCH(QString, host);
    QFETCH(QString, site);
    QCOMPARE(::siteNameOfHost(host), site);
}

void SitesTest::siteNameOfUrl()
{
    // QUrl gives the host in lower case.
    QCOMPARE(siteName(QUrl(QStringLiteral("http://WWW.Example.COM/x"))),
             QStringLiteral("example.com"));
    QCOMPARE(siteName(QUrl(QStringLiteral("https://youtu.be/abc"))), QStringLiteral("youtube.com"));
    // A file URL has no host, so the site name is empty.
    QCOMPARE(siteName(QUrl(QStringLiteral("file:///tmp/x"))), QString());
}

void SitesTest::siteAliases()
{
    // A known group is returned whole, with its site name first.
    QCOMPARE(::siteAliases(QStringLiteral("k2s.cc")),
             (QStringList{QStringLiteral("keep2share.cc"), QStringLiteral("k2s.cc")}));
    // An unknown name and an empty name each give a one-element list holding the name itself,
    // never an empty list.
    QCOMPARE(::siteAliases(QStringLiteral("x.y")), QStringList{QStringLiteral("x.y")});
    QCOMPARE(::siteAliases(QString()), QStringList{QString()});

    // Empty names of a group are kept in their place.
    auto aliases = temporarily(settings::RemoteSettings_KnownSiteAliases,
                               QStringLiteral("a.com,,b.com;;c.com"));
    QCOMPARE(::siteAliases(QStringLiteral("www.b.com")),
             (QStringList{QStringLiteral("a.com"), QString(), QStringLiteral("b.com")}));
    QCOMPARE(::siteNameOfHost(QStringLiteral("b.com")), QStringLiteral("a.com"));
}

void SitesTest::hosterListSplitsServerValues()
{
    // The value from initTestCase splits at commas, bars, semicolons and runs of spaces. Empty
    // pieces are skipped, so the trailing comma and ";;" add nothing and five names remain.
    const QStringList expected = {QStringLiteral("a.com"), QStringLiteral("b.com"),
                                  QStringLiteral("c.com"), QStringLiteral("d.com"),
                                  QStringLiteral("e.com")};
    QCOMPARE(hosterList(), expected);
    // Read once per run: a later change applies at the next start.
    auto hosters = temporarily(settings::RemoteSettings_Hosters, QStringLiteral("z.com"));
    QCOMPARE(hosterList(), expected);
}

void SitesTest::fileKinds_data()
{
    QTest::addColumn<QString>("name");
    // Each row checks three separate predicates on one file name.
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("streamable");

    QTest::newRow("video in capitals") << "Movie.MP4" << true << false << false;
    // "p4" is not itself an entry, yet it ends the video entry that "Movie.MP4" matches, so it
    // counts.
    QTest::newRow("suffix ending an entry") << "clip.p4" << true << false << false;
    QTest::newRow("video with path") << "/home/me/Movies/a.b.mkv" << true << false << false;
    // The suffix comes only from after the last dot of the last path part. No dot, a trailing dot
    // (an empty suffix) or a dot only in a folder name matches nothing.
    QTest::newRow("no dot") << "README" << false << false << false;
    QTest::newRow("trailing dot") << "name." << false << false << false;
    QTest::newRow("dot only in the folder") << "dir.mp4/file" << false << false << false;
    // Only rar files are streamable archives here; zip, 7z and gz are archives without that flag.
    QTest::newRow("multi-volume rar") << "film.part01.rar" << false << true << true;
    // The suffix may end any entry: "ar" ends ".rar" and the video ".par".
    QTest::newRow("tail of rar") << "x.ar" << true << true << true;
    QTest::newRow("zip") << "x.zip" << false << true << false;
    QTest::newRow("7z in capitals") << "x.7Z" << false << true << false;
    QTest::newRow("gzip, tail of the video .vgz") << "x.tar.gz" << true << true << false;
    QTest::newRow("text") << "x.txt" << false << false << false;
    // The suffix must end an entry; "mkvx" contains "mkv" but ends none.
    QTest::newRow("entry is only a part") << "x.mkvx" << false << false << false;
}

void SitesTest::fileKinds()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    QFETCH(bool, archive);
    QFETCH(bool, streamable);
    QCOMPARE(isVideoFile(name), video);
    QCOMPARE(isArchiveFile(name), archive);
    QCOMPARE(isStreamableArchive(name), streamable);
}

// The list is looked up through what was taken apart of it: a list changed
// while the program runs is the one asked, and a suffix with a comma in it
// is found over several entries as the search finds it.
void SitesTest::fileKindsFollowTheList()
{
    QVERIFY(isVideoFile("x.mkv"));
    {
        // Against ".Abc,.dé", case is folded beyond ASCII, so "ABC" and "DÉ" match, and "bc"
        // matches as a tail. A match must stop at a comma or the end of the text: "abc," is
        // followed by "." and fails, and "ab" is followed by "c".
        auto videos = temporarily(settings::RemoteSettings_VideoFileExts, QString(".Abc,.dé"));
        QVERIFY(!isVideoFile("x.mkv"));
        QVERIFY(isVideoFile("x.ABC"));
        QVERIFY(isVideoFile("x.bc"));
        QVERIFY(isVideoFile("x.DÉ"));
        QVERIFY(!isVideoFile("x.ab"));
        QVERIFY(!isVideoFile("x.abc,"));
    }
    {
        // The same rule over "abc,def" lets a suffix span the comma. "abc,def" and "c,def" end at
        // the end of the text and match; "c,de" is followed by "f" and does not.
        auto videos = temporarily(settings::RemoteSettings_VideoFileExts, QString("abc,def"));
        QVERIFY(isVideoFile("x.abc,def"));
        QVERIFY(isVideoFile("x.c,def"));
        QVERIFY(!isVideoFile("x.c,de"));
    }
    // Once the guards are gone, the built-in list answers again: "mkv" is a video and "bc" is not.
    QVERIFY(isVideoFile("x.mkv"));
    QVERIFY(!isVideoFile("x.bc"));
}

void SitesTest::builtinSiteScripts()
{
    const QVariantMap scripts = siteScripts();
    // There are 19 built-in entries, each a resource path of lower-case letters and digits ending
    // in .js or .html; five of them are pages.
    QCOMPARE(scripts.size(), 19);
    int pages = 0;
    const QRegularExpression resource(QStringLiteral("^:/[a-z0-9]+\\.(js|html)$"));
    for (auto it = scripts.constBegin(); it != scripts.constEnd(); ++it) {
        const QString path = it.value().toString();
        QVERIFY2(resource.match(path).hasMatch(), qPrintable(path));
        pages += path.endsWith(QLatin1String(".html")) ? 1 : 0;
    }
    QCOMPARE(pages, 5);
    QCOMPARE(scriptForSite(QStringLiteral("player.vimeo.com")), QStringLiteral(":/vimeo.js"));
    // A host with no entry gets an empty string, not a default script.
    QCOMPARE(scriptForSite(QStringLiteral("unknown.org")), QString());
}

void SitesTest::strategyForSite()
{
    QCOMPARE(::strategyForSite(QStringLiteral("www.rapidgator.net")),
             QStringLiteral(":/rapidgator.js"));
    QCOMPARE(::strategyForSite(QStringLiteral("unknown.org")), QString());

    // Only after this override does lookup follow the setting: a sub-domain such as dl.example.com
    // finds the example.com URL.
    auto strategies = temporarily(settings::SiteStrategies,
                                  QVariantMap{{QStringLiteral("example.com"),
                                               QStringLiteral("https://cdn.example.net/s.js")}});
    QCOMPARE(::strategyForSite(QStringLiteral("dl.example.com")),
             QStringLiteral("https://cdn.example.net/s.js"));
    // Only SiteStrategies counts; the built-in table is the fallback of the
    // scripted browser, not of this lookup.
    QCOMPARE(::strategyForSite(QStringLiteral("rapidgator.net")), QString());
}

void SitesTest::requestForUrl_data()
{
    // The columns are the JSON text stored in the setting, the URL asked for, and the exact
    // headers expected, in order.
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<HeaderList>("headers");

    // Keys are domains and values are objects of header names to values. A number becomes its text
    // ("7"), an entry that is not an object is ignored, and a value holding CR or LF is dropped
    // while the rest of its entry is kept.
    const QString config = QStringLiteral(
        R"({"example.com": {"X-B": "2", "User-Agent": "Fennow", "X-Num": 7},
            "other.org": "not an object",
            "bad.net": {"X-Split": "a\r\nInjected: 1", "X-Fine": "ok"}})");
    const QUrl sub(QStringLiteral("http://dl.example.com/file"));
    // The headers come out sorted by name (User-Agent, X-B, X-Num), not in the written order,
    // since the JSON object orders its keys.
    QTest::newRow("sub-domain, names in order")
        << config << sub << HeaderList{{"User-Agent", "Fennow"}, {"X-B", "2"}, {"X-Num", "7"}};
    QTest::newRow("the domain itself")
        << config << QUrl(QStringLiteral("https://example.com/"))
        << HeaderList{{"User-Agent", "Fennow"}, {"X-B", "2"}, {"X-Num", "7"}};
    // "notexample.com" does not end in "." plus "example.com", so no headers are added.
    QTest::newRow("other host") << config << QUrl(QStringLiteral("http://notexample.com/"))
                                << HeaderList();
    QTest::newRow("entry not an object")
        << config << QUrl(QStringLiteral("http://other.org/")) << HeaderList();
    QTest::newRow("line breaks never sent")
        << config << QUrl(QStringLiteral("http://bad.net/")) << HeaderList{{"X-Fine", "ok"}};
    // An empty setting, text that does not parse, and a top-level array all leave the request
    // without headers.
    QTest::newRow("empty setting") << QString() << sub << HeaderList();
    QTest::newRow("malformed") << QStringLiteral("{\"example.com\": {") << sub << HeaderList();
    QTest::newRow("not an object") << QStringLiteral("[1, 2]") << sub << HeaderList();
}

// Every raw header is collected in the request's own order, so an extra or reordered header fails
// the comparison; the URL must pass through unchanged.
void SitesTest::requestForUrl()
{
    QFETCH(QString, configured);
    QFETCH(QUrl, url);
    QFETCH(HeaderList, headers);

    auto setting = temporarily(settings::RemoteSettings_HeadersPerHost, configured);
    const QNetworkRequest request = ::requestForUrl(url);
    QCOMPARE(request.url(), url);
    HeaderList actual;
    for (const QByteArray& name : request.rawHeaderList()) {
        actual.append({name, request.rawHeader(name)});
    }
    QCOMPARE(actual, headers);
}

void SitesTest::appIdAndPrefix_data()
{
    // The prefix is the env value plus a dot, with letter case kept. The app id is "99" only for
    // lower-case "int"; "INT" and empty give "0", and empty also gives no prefix.
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("empty") << ""
                           << "0"
                           << "";
    QTest::newRow("int") << "int"
                         << "99"
                         << "int.";
    QTest::newRow("INT") << "INT"
                         << "0"
                         << "INT.";
}

void SitesTest::appIdAndPrefix()
{
    QFETCH(QString, environment);
    QFETCH(QString, appId);
    QFETCH(QString, prefix);
    auto setting = temporarily(settings::env, environment);
    QCOMPARE(::appId(), appId);
    QCOMPARE(envPrefix(), prefix);
}

void SitesTest::serverUrl_data()
{
    // The low-speed URL has no column; serverUrl derives it from login.
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<QString>("escapes");
    QTest::addColumn<QString>("appId");

    QTest::newRow("no environment") << QString() << "https://login.fennow.invalid/login"
                                    << "https://stats.fennow.invalid/usage_xbmc.php"
                                    << "https://x.a.b/%20%0A%10"
                                    << "0";
    QTest::newRow("int") << "int"
                         << "https://login.int.fennow.invalid/login"
                         << "https://stats.int.fennow.invalid/usage_xbmc.php"
                         << "https://x.int.a.b/%20%0A%10int."
                         << "99";
}

void SitesTest::serverUrl()
{
    QFETCH(QString, environment);
    QFETCH(QString, login);
    QFETCH(QString, statistics);
    QFETCH(QString, escapes);
    QFETCH(QString, appId);

    // The prefix is read once per run, so each case is a fresh start.
    QTemporaryDir root;
    // The child gets its own config home under the temporary directory, so neither the user's
    // settings nor an earlier case can leak in.
    const QProcessEnvironment processEnvironment = testsupport::isolatedEnvironment(root.path());
    // Only a non-empty environment is stored, so the first row starts with no env value at all.
    if (!environment.isEmpty()) {
        QSettings registry(processEnvironment.value(QStringLiteral("XDG_CONFIG_HOME")) +
                               QStringLiteral("/Fennow/Fennow.conf"),
                           QSettings::IniFormat);
        // registry goes out of scope at the end of this block and writes the file before the child
        // is launched.
        registry.setValue(QStringLiteral("env"), environment);
    }
    const testsupport::ChildRun run =
        testsupport::runChild(QStringLiteral("server-urls"), processEnvironment);
    // Exit code 0 shows that the child knew the scenario and printed every value.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value(QStringLiteral("login")), login);
    QCOMPARE(run.values.value(QStringLiteral("statistics")), statistics);
    QCOMPARE(
        run.values.value(QStringLiteral("lowspeed")),
        login.replace(QStringLiteral("login."), QStringLiteral("www."))
            .replace(QStringLiteral("/login"), QStringLiteral("/support?target=connection_slow")));
    QCOMPARE(run.values.value(QStringLiteral("escapes")), escapes);
    QCOMPARE(run.values.value(QStringLiteral("appid")), appId);
}

// The QCoreApplication must exist before either branch; the same binary runs either the whole test
// or one child scenario.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString scenario;
    // isChildRun reads the arguments and, for a child launch, fills scenario so the test slots
    // never run.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(scenario);
    }
    SitesTest test;
    return QTest::qExec(&test, argc, argv);
}

void SitesTest::sameSite_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The domain column is registrableDomain of the first host; it is empty for a public suffix,
    // an IP address, a single label, no host, or a name ending in two dots.
    QTest::addColumn<QString>("domain"); // of the first
    QTest::addColumn<bool>("same");
    QTest::newRow("the site from its www name") << "https://www.site.example/a"
                                                << "https://site.example/login"
                                                << "site.example" << true;
    QTest::newRow("a name below the site") << "https://www.site.example/"
                                           << "https://login.site.example/"
                                           << "site.example" << true;
    QTest::newRow("letter case") << "https://WWW.Site.Example/"
                                 << "https://login.site.example/"
                                 << "site.example" << true;
    QTest::newRow("another site") << "https://www.site.example/"
                                  << "https://site-example.example/"
                                  << "site.example" << false;
    QTest::newRow("a longer name that ends alike") << "https://site.example/"
                                                   << "https://evilsite.example/"
                                                   << "site.example" << false;
    // With a two-label public suffix such as co.uk, the site is the next label up. So shop.co.uk
    // is one site, but a.co.uk and b.co.uk are two.
    QTest::newRow("two levels of public suffix") << "https://www.shop.co.uk/"
                                                 << "https://login.shop.co.uk/"
                                                 << "shop.co.uk" << true;
    QTest::newRow("sites under one public suffix") << "https://a.co.uk/"
                                                   << "https://b.co.uk/"
                                                   << "a.co.uk" << false;
    QTest::newRow("a public suffix itself") << "https://co.uk/"
                                            << "https://x.co.uk/"
                                            << "" << false;
    // Suffixes from the private part of the list count too, so names under github.io are separate
    // sites.
    QTest::newRow("a suffix of the list's private part") << "https://one.github.io/"
                                                         << "https://two.github.io/"
                                                         << "one.github.io" << false;
    // Addresses are the same site only when the addresses are equal; ports are ignored, as the :80
    // and :81 row shows.
    QTest::newRow("addresses only when equal") << "http://127.0.0.1/"
                                               << "http://127.0.0.3/"
                                               << "" << false;
    QTest::newRow("the same address") << "http://127.0.0.1:80/"
                                      << "http://127.0.0.1:81/"
                                      << "" << true;
    // A single label has no registrable domain, yet equal hosts still count as the same site.
    QTest::newRow("a name of one label") << "http://localhost/"
                                         << "http://localhost/"
                                         << "" << true;
    // Two file URLs have no host and are never the same site.
    QTest::newRow("no host") << "file:///tmp/x"
                             << "file:///tmp/y"
                             << "" << false;
    // A name ending in a dot is the same name, fully qualified.
    QTest::newRow("names ending in a dot under one top-level domain") << "https://www.site.com./"
                                                                      << "https://attacker.com./"
                                                                      << "site.com" << false;
    QTest::newRow("a name ending in a dot and a name below its site") << "https://www.site.com./"
                                                                      << "https://login.site.com/"
                                                                      << "site.com" << true;
    QTest::newRow("a public suffix ending in a dot") << "https://co.uk./"
                                                     << "https://x.co.uk./"
                                                     << "" << false;
    // With two trailing dots no domain is found, and the two hosts differ.
    QTest::newRow("a name ending in two dots") << "https://site.com../"
                                               << "https://other.com../"
                                               << "" << false;
}

void SitesTest::secureAddress_data()
{
    // Only https, in any case, or http to a loopback host counts. The host must be the whole name,
    // so names that only start or end like a loopback host are not secure, and neither are file or
    // qrc URLs.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("secure");
    QTest::newRow("https") << "https://site.example/login" << true;
    QTest::newRow("https in capitals") << "HTTPS://site.example/" << true;
    QTest::newRow("http") << "http://site.example/login" << false;
    QTest::newRow("http to this machine by address") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("http to another loopback address") << "http://127.0.0.3/" << true;
    QTest::newRow("http to this machine by name") << "http://LocalHost/" << true;
    QTest::newRow("http to this machine over IPv6") << "http://[::1]/" << true;
    QTest::newRow("http to a name ending like this machine")
        << "http://localhost.site.example/" << false;
    QTest::newRow("http to a name starting like an address")
        << "http://127.0.0.1.site.example/" << false;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a program's resource") << "qrc:/page.html" << false;
}

void SitesTest::secureAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, secure);
    QCOMPARE(isSecureAddress(QUrl(address)), secure);
}

// Both argument orders are checked, so isSameSite must give the same answer either way.
void SitesTest::sameSite()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, domain);
    QFETCH(bool, same);
    // QUrl::host returns lower case, so the letter-case row expects a lower-case domain.
    QCOMPARE(registrableDomain(QUrl(first).host()), domain);
    QCOMPARE(isSameSite(QUrl(first), QUrl(second)), same);
    QCOMPARE(isSameSite(QUrl(second), QUrl(first)), same);
}

#include "tst_sites.moc"
