/*
 * Tests the shared cookie jar: saving its cookies as compressed base64 text in a setting,
 * restoring them, checking saved lines and cookies set by pages, keeping within its count and byte
 * bounds, and outliving the network managers that use it. The binary has two roles. main either
 * runs the QTest slots or, given kChildOption, runs runChildScenario, which restores the jar from
 * the saved settings and prints each cookie. cookiesAfterARestart compares that output with what
 * was saved. Each test shares the global sharedCookieJar and the LocalSettings_ZippedCookies
 * setting; init empties both first.
 */
#include <QApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include "browser/dlstrategywebview.h"
#include "eventloopgaps.h"
#include "logcapture.h"
#include "network/sharedcookiejar.h"
#include "serverthread.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "testhttpserver.h"

namespace {

// main takes the child role only when this is the sole argument; cookiesAfterARestart passes it to
// the process it starts.
const QString kChildOption = QStringLiteral("--child");
// Page loads are slow on a busy machine; results are waited for.
const int kResultTimeout = 30000;

// Two cookies whose attributes differ: a leading-dot domain with HttpOnly, and a secure one with a
// path and an expiry. Their values hold '=' and '%', so a round trip that drops or mangles any
// part shows up in the raw forms.
QList<QNetworkCookie> sampleCookies()
{
    QNetworkCookie session("session", "abc=123");
    session.setDomain(QStringLiteral(".files.example"));
    session.setPath(QStringLiteral("/"));
    session.setHttpOnly(true);

    QNetworkCookie login("login", "token%2042");
    login.setDomain(QStringLiteral("premium.example"));
    login.setPath(QStringLiteral("/account"));
    login.setSecure(true);
    login.setExpirationDate(QDateTime(QDate(2040, 1, 2), QTime(3, 4, 5), Qt::UTC));
    return {session, login};
}

// The Full raw form carries domain, path, flags and expiry, so comparing these strings compares
// whole cookies in order; Latin-1 maps each byte to one character.
QStringList rawForms(const QList<QNetworkCookie>& cookies)
{
    QStringList forms;
    for (const QNetworkCookie& cookie : cookies) {
        forms.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::Full)));
    }
    return forms;
}

// The stored form of a jar whose compressed text says it is length bytes long.
QString storedJar(quint32 length, const QByteArray& zlibStream)
{
    // Four zero bytes are then overwritten with length, most significant byte first, as qCompress
    // frames its output; length 5 gives 00 00 00 05. The claimed length need not match what the
    // stream inflates to.
    QByteArray packed(4, '\0');
    qToBigEndian(length, packed.data());
    return QString::fromLatin1((packed + zlibStream).toBase64());
}

QString storedJar(const QByteArray& text)
{
    // qCompress writes the true length header itself, so this gives a correctly framed stored jar.
    return QString::fromLatin1(qCompress(text, 9).toBase64());
}

QByteArray zlibStream(const QByteArray& text)
{
    // mid(4) strips qCompress's four-byte length header and leaves the bare zlib stream, to be
    // paired with a chosen length by storedJar(length, stream).
    return qCompress(text, 9).mid(4);
}

// Keeps the list order, so comparisons check both which cookies remain and their order.
QStringList namesOf(const QList<QNetworkCookie>& cookies)
{
    QStringList names;
    for (const QNetworkCookie& cookie : cookies) {
        names.append(QString::fromLatin1(cookie.name()));
    }
    return names;
}

// The next run: load the settings, restore the jar, print its cookies.
int runChildScenario()
{
    // Settings load first because restore reads the jar from LocalSettings_ZippedCookies. Each raw
    // form goes out on its own line, and the parent splits the output back on '\n'.
    settings::StorageManager::instance()->loadAll();
    sharedCookieJar.restore();
    QTextStream out(stdout);
    for (const QString& form : rawForms(sharedCookieJar.allCookies())) {
        out << form << '\n';
    }
    return 0;
}

// count live cookies c0, c1, ... of domain with values of valueBytes, then
// one that has expired.
QList<QNetworkCookie> manyCookies(int count, const QString& domain, int valueBytes = 1)
{
    // The returned list has count + 1 entries. For count 3 it is c0, c1, c2 and then the expired
    // "gone", always last.
    QList<QNetworkCookie> cookies;
    for (int i = 0; i < count; ++i) {
        QNetworkCookie cookie(QByteArray("c") + QByteArray::number(i), QByteArray(valueBytes, 'v'));
        cookie.setDomain(domain);
        cookie.setPath(QStringLiteral("/"));
        cookies.append(cookie);
    }
    QNetworkCookie expired("gone", "1");
    expired.setDomain(domain);
    expired.setExpirationDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    cookies.append(expired);
    return cookies;
}

} // namespace

// The cookie jar the scripted browsers share and its keeping across runs.
class CookieJarTest : public QObject
{
    Q_OBJECT

private slots:
    // Start-up order: the settings are loaded before the jar is used.
    void initTestCase() { settings::StorageManager::instance()->loadAll(); }
    // Runs before every test function and before every data row.
    void init();
    void savedTextHoldsOneLinePerCookie();
    void savedJarKeepsTheNewestCookiesWithinItsBounds_data();
    void savedJarKeepsTheNewestCookiesWithinItsBounds();
    void cookiesSurviveARestart_data();
    void cookiesSurviveARestart();
    void nothingStoredLeavesTheJarAlone_data();
    void nothingStoredLeavesTheJarAlone();
    void savedLinesAreHeldToTheCookieRules_data();
    void savedLinesAreHeldToTheCookieRules();
    void pageCookiesAreTakenAsCookiesAllow_data();
    void pageCookiesAreTakenAsCookiesAllow();
    void pageCookieLeavesTheOtherCookiesAsTheyWere();
    void fullJarTakesOnlyReplacedPageCookies();
    void pageCookiesThroughTheBridgeSurviveARestart();
    void answersCookiesAreHeldToTheHostsBound_data();
    void answersCookiesAreHeldToTheHostsBound();
    void deletingAManagerNeverDeletesTheJar();

private:
    // Saves the jar and the settings; the cookies the next start restores.
    QStringList cookiesAfterARestart();
};

// The jar is written into the setting before saveAll, so the stored settings hold the current
// cookies when the child calls loadAll. The child is this same executable, and its error output is
// forwarded.
QStringList CookieJarTest::cookiesAfterARestart()
{
    sharedCookieJar.save();
    settings::StorageManager::instance()->saveAll();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kChildOption});
    // A start that does not finish within 60 s, or exits non-zero, gives a one-line message
    // instead of cookies, so the caller's comparison fails and shows why.
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return {QStringLiteral("the next start failed")};
    }
    // Empty parts are skipped, so an empty jar reads back as an empty list.
    return QString::fromLatin1(child.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void CookieJarTest::init()
{
    // Emptying both the jar and the stored text stops cookies or a saved jar from one row from
    // reaching the next row's restore.
    sharedCookieJar.setAllCookies({});
    settings::LocalSettings_ZippedCookies.setValue(QString());
}

// Checks the stored format: canonical base64 of a qCompress frame, with a header that states the
// true text length. The text is each cookie's Full raw form followed by '\n', in jar order.
void CookieJarTest::savedTextHoldsOneLinePerCookie()
{
    const QList<QNetworkCookie> cookies = sampleCookies();
    sharedCookieJar.setAllCookies(cookies);
    sharedCookieJar.save();

    const QString stored = settings::LocalSettings_ZippedCookies.value();
    const QByteArray packed = QByteArray::fromBase64(stored.toLatin1());
    // Re-encoding the decoded bytes must give back the stored string exactly, which holds only for
    // canonical base64 with nothing that fromBase64 would skip.
    QCOMPARE(QString::fromLatin1(packed.toBase64()), stored);
    // qCompress: the length as 4 bytes, most significant first, then zlib.
    const QByteArray text = qUncompress(packed);
    // qCompress: the length as 4 bytes, most significant first, then zlib.
    QCOMPARE(qFromBigEndian<quint32>(packed.constData()), quint32(text.size()));
    QCOMPARE(text, cookies.at(0).toRawForm(QNetworkCookie::Full) + '\n' +
                       cookies.at(1).toRawForm(QNetworkCookie::Full) + '\n');
}

void CookieJarTest::savedJarKeepsTheNewestCookiesWithinItsBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("valueBytes");
    QTest::addColumn<int>("kept");
    // The length of one saved line for a 1 MiB cookie: the raw form of c0 plus the domain, path
    // and newline suffix. sizeof counts the terminating NUL, hence the - 1. The row's expected
    // count is kMaxSavedTextBytes divided by this.
    const int line =
        QNetworkCookie("c0", QByteArray(1 << 20, 'v')).toRawForm(QNetworkCookie::Full).size() +
        int(sizeof("; domain=site.example; path=/\n")) - 1;
    // Rows: few enough to keep all, more cookies than kMaxCookies (the newest kMaxCookies stay),
    // and too many bytes for the saved text.
    QTest::newRow("a few") << 3 << 10 << 3;
    QTest::newRow("more cookies than kept")
        << SharedCookieJar::kMaxCookies + 5 << 10 << SharedCookieJar::kMaxCookies;
    QTest::newRow("more bytes than kept")
        << 20 << (1 << 20) << SharedCookieJar::kMaxSavedTextBytes / line;
}

// Cookies a server set without bound: the newest are kept, so that the next
// start can read all that was saved.
void CookieJarTest::savedJarKeepsTheNewestCookiesWithinItsBounds()
{
    QFETCH(int, count);
    QFETCH(int, valueBytes);
    QFETCH(int, kept);
    const QList<QNetworkCookie> cookies =
        manyCookies(count, QStringLiteral("site.example"), valueBytes);
    sharedCookieJar.setAllCookies(cookies);
    // When some are dropped, save logs how many older cookies it left out. ignoreMessage hides
    // that line and also fails the test if it never appears.
    if (kept < count) {
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(
                            QStringLiteral("SharedCookieJar::save: %1 older").arg(count - kept)));
    }
    sharedCookieJar.save();

    // The jar is emptied first, so every restored cookie comes from the saved text alone.
    sharedCookieJar.setAllCookies({});
    sharedCookieJar.restore();
    const QList<QNetworkCookie> restored = sharedCookieJar.allCookies();
    QCOMPARE(restored.size(), kept);
    // The expected names are the last kept live cookies. With kMaxCookies + 5 cookies that starts
    // at c5. The expired "gone" sits at index count, outside mid, so it must not come back.
    QCOMPARE(namesOf(restored), namesOf(cookies.mid(count - kept, kept)));
    // The newest cookie's value keeps its full size, so kept cookies are not truncated.
    QCOMPARE(restored.last().value().size(), valueBytes);
}

void CookieJarTest::cookiesSurviveARestart_data()
{
    // Each row gives cookies to insert between the two sample cookies; an empty list is the plain
    // round trip.
    QTest::addColumn<QList<QNetworkCookie>>("hostile");
    const auto cookie = [](const QByteArray& name, const QByteArray& value) {
        QNetworkCookie planted(name, value);
        planted.setDomain(QStringLiteral("site.example"));
        planted.setPath(QStringLiteral("/"));
        return QList<QNetworkCookie>{planted};
    };
    // The path a page's own cookie gets from its address, as the jar gives it.
    const auto fromAddress = [](const char* address) {
        QNetworkCookie planted("sid", "1");
        planted.normalize(QUrl(QString::fromLatin1(address)));
        return QList<QNetworkCookie>{planted};
    };
    QTest::newRow("well-formed cookies") << QList<QNetworkCookie>();
    QTest::newRow("a name with a line end")
        << cookie("a\nplanted=X; Domain=other.example; Expires=Wed, 01-Jan-2031 00:00:00 GMT", "1");
    QTest::newRow("a value with a line end")
        << cookie("s", "1\nplanted=X; Domain=other.example; Path=/");
    QTest::newRow("a value with ';'") << cookie("s", "1; Domain=other.example");
    QTest::newRow("a name with '='") << cookie("a=b", "c");
    QTest::newRow("a path with a line end from its address")
        << fromAddress("http://site.example/%0Aplanted=X;%20Domain=other.example;%20"
                       "Expires=Wed,%2001-Jan-2031%2000:00:00%20GMT;%20y/page");
    QTest::newRow("a path with ';' from its address")
        << fromAddress("http://site.example/x;%20Domain=other.example;%20y/page");
}

// The saved jar holds one cookie a line: no cookie's text makes a cookie of
// its own, or changes another's attributes, at the next start.
void CookieJarTest::cookiesSurviveARestart()
{
    QFETCH(QList<QNetworkCookie>, hostile);
    const QList<QNetworkCookie> sample = sampleCookies();
    // The odd cookie is placed between the two samples, so any line it could split or extend has a
    // neighbour to disturb.
    sharedCookieJar.setAllCookies(QList<QNetworkCookie>{sample.first()} + hostile + sample.mid(1));
    // save leaves out a cookie whose text would not stay on one line and logs it; the plain row
    // logs nothing.
    if (!hostile.isEmpty()) {
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("SharedCookieJar::save: 1 cookies with text"));
    }
    // After the restart only the two sample cookies come back, unchanged: nothing planted and no
    // attribute altered.
    QCOMPARE(cookiesAfterARestart(), rawForms(sample));
}

void CookieJarTest::nothingStoredLeavesTheJarAlone_data()
{
    // stored is the setting's text, logged a fragment of the expected restore log line (empty for
    // none), and keeps whether the sample cookies must remain.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("keeps");
    const int most = SharedCookieJar::kMaxSavedTextBytes;
    QTest::newRow("empty setting") << QString() << QString() << true;
    QTest::newRow("empty jar saved") << storedJar(QByteArray()) << QString() << true;
    // Base64 bytes that are not a qCompress frame; their first four bytes, read as a length,
    // exceed the bound, as the expected log line shows.
    QTest::newRow("not compressed")
        << QStringLiteral("bm90IHppcHBlZA==") << "more than the 16777216 it may hold" << true;
    QTest::newRow("shorter than its length")
        << QStringLiteral("YWI=") << "no compressed text" << true;
    // A correct stream whose header claims one byte more than kMaxSavedTextBytes is refused before
    // inflating.
    QTest::newRow("longer than a saved jar") << storedJar(quint32(most) + 1, zlibStream("x=1\n"))
                                             << "more than the 16777216 it may hold" << true;
    // The header claims the bound, but the stream inflates 1 MiB past it, so it counts as damaged.
    QTest::newRow("inflating past its length")
        << storedJar(quint32(most), zlibStream(QByteArray(most + (1 << 20), 'x')))
        << "damaged compressed text" << true;
    QTest::newRow("damaged stream")
        << storedJar(10, "not zlib") << "damaged compressed text" << true;
    // Text that holds no cookie replaces the jar's cookies, as ever.
    QTest::newRow("no cookie in it") << storedJar("\n\n") << QString() << false;
}

void CookieJarTest::nothingStoredLeavesTheJarAlone()
{
    QFETCH(QString, stored);
    QFETCH(QString, logged);
    QFETCH(bool, keeps);
    // The jar is filled first, so keeps means restore left it untouched.
    sharedCookieJar.setAllCookies(sampleCookies());
    settings::LocalSettings_ZippedCookies.setValue(stored);
    if (!logged.isEmpty()) {
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("SharedCookieJar::restore: .*" + logged));
    }
    sharedCookieJar.restore();
    QCOMPARE(rawForms(sharedCookieJar.allCookies()),
             keeps ? rawForms(sampleCookies()) : QStringList());
}

void CookieJarTest::savedLinesAreHeldToTheCookieRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("logged");
    const QByteArray first = "first=1; domain=site.example; path=/\n";
    const QByteArray last = "last=2; secure; domain=.site.example; path=/account\n";
    const QStringList both{QStringLiteral("first"), QStringLiteral("last")};
    const auto between = [&](const QByteArray& line) { return first + line + '\n' + last; };
    QTest::newRow("well-formed lines") << first + last << both << QString();
    QTest::newRow("line without a cookie")
        << between("a") << both << "1 saved lines .* first line 2: no one cookie";
    QTest::newRow("line without a name")
        << between("=1; domain=site.example") << both << "first line 2: no one cookie";
    QTest::newRow("control character in a name")
        << between("a\x01z=1; domain=site.example") << both << "first line 2: .* name";
    QTest::newRow("control character in a value")
        << between("a=1\x7f; domain=site.example") << both << "first line 2: .* value";
    QTest::newRow("control character in a path")
        << between("a=1; domain=site.example; path=/\x02/") << both << "first line 2: .* path";

    QByteArray many;
    QStringList newest;
    // kMaxCookies + 2 lines c0, c1, ... are built. newest skips c0 and c1, since restore keeps
    // only the newest kMaxCookies and logs that the 2 oldest are dropped.
    for (int i = 0; i < SharedCookieJar::kMaxCookies + 2; ++i) {
        many += "c" + QByteArray::number(i) + "=1; domain=site.example\n";
        if (i >= 2) {
            newest.append(QStringLiteral("c%1").arg(i));
        }
    }
    QTest::newRow("more cookies than kept")
        << many << newest << QStringLiteral("the 2 oldest saved cookies are dropped");
}

// A saved jar is text from outside as well: its lines are held to the rules
// of a page's cookies, a bad one is dropped and the rest kept.
void CookieJarTest::savedLinesAreHeldToTheCookieRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, kept);
    QFETCH(QString, logged);
    // init emptied the jar, so the names compared are exactly what restore accepted.
    settings::LocalSettings_ZippedCookies.setValue(storedJar(text));
    if (!logged.isEmpty()) {
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("SharedCookieJar::restore: .*" + logged));
    }
    sharedCookieJar.restore();
    QCOMPARE(namesOf(sharedCookieJar.allCookies()), kept);
}

void CookieJarTest::pageCookiesAreTakenAsCookiesAllow_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Holds the expected name=value text of the stored cookie.
    QTest::addColumn<QString>("stored"); // empty when refused

    const QString page = QStringLiteral("http://www.site.example/dir/page");
    // Name "n" plus this value come to kMaxCookieBytes characters and are taken; the row with one
    // more 'x' is refused.
    const QString longest(SharedCookieJar::kMaxCookieBytes - 1, QLatin1Char('x'));
    QTest::newRow("plain") << page << "sid"
                           << "abc123"
                           << "sid=abc123";
    QTest::newRow("blanks, commas, quotes and '=' in a value") << page << "v"
                                                               << "\"a b\", c=d"
                                                               << "v=\"a b\", c=d";
    QTest::newRow("Latin-1 letters") << page << "größe"
                                     << "weiß"
                                     << "größe=weiß";
    // Blanks around name and value are trimmed before storing.
    QTest::newRow("blanks around") << page << " sid\t"
                                   << "  v "
                                   << "sid=v";
    QTest::newRow("empty value") << page << "e" << QString() << "e=";
    QTest::newRow("longest cookie") << page << "n" << longest << "n=" + longest;

    // From here every row must be refused: line ends, '=' or ';' in a name, an empty or blank
    // name, ';', line ends or control characters in a value, an oversized cookie, or an address
    // whose path would carry a line end or ';'.
    QTest::newRow("name with a line end")
        << page << "a\nplanted=X; Domain=other.example; Expires=Wed, 01-Jan-2031 00:00:00 GMT"
        << "1" << QString();
    QTest::newRow("name with a carriage return") << page << "a\rb"
                                                 << "1" << QString();
    QTest::newRow("name with '='") << page << "a=b"
                                   << "c" << QString();
    QTest::newRow("name with ';'") << page << "a;b"
                                   << "c" << QString();
    QTest::newRow("no name") << page << QString() << "v" << QString();
    QTest::newRow("blank name") << page << "  "
                                << "v" << QString();
    QTest::newRow("value with ';'") << page << "s"
                                    << "1; Domain=other.example" << QString();
    QTest::newRow("value with a line end") << page << "s"
                                           << "1\nplanted=X" << QString();
    QTest::newRow("value with a control character")
        << page << "s" << QStringLiteral("1\x01") << QString();
    QTest::newRow("longer than a cookie") << page << "n" << longest + "x" << QString();
    QTest::newRow("address whose path holds a line end")
        << "http://www.site.example/%0Aplanted=X;%20Domain=other.example/page"
        << "s"
        << "1" << QString();
    QTest::newRow("address whose path holds ';'")
        << "http://www.site.example/x;%20Domain=other.example;%20y/page"
        << "s"
        << "1" << QString();
}

// What a page sets through the bridge: a cookie's text as cookies allow, the
// page's own cookie (host-only, the address's path), nothing else.
void CookieJarTest::pageCookiesAreTakenAsCookiesAllow()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    const QUrl otherSite(QStringLiteral("http://other.example/"));
    // A cookie of another site is set first; a refused page cookie must leave the jar's raw forms
    // exactly as before, and an accepted one must leave that cookie alone.
    sharedCookieJar.setCookiesFromUrl({QNetworkCookie("k", "theirs")}, otherSite);
    const QStringList before = rawForms(sharedCookieJar.allCookies());

    QString whyNot;
    // whyNot is filled only on refusal, as the next two comparisons require.
    const bool taken = sharedCookieJar.setPageCookie(QUrl(url), name, value, &whyNot);
    QCOMPARE(taken, !stored.isEmpty());
    QCOMPARE(whyNot.isEmpty(), taken);
    QCOMPARE(namesOf(sharedCookieJar.cookiesForUrl(otherSite)), QStringList{"k"});
    const QList<QNetworkCookie> cookies = sharedCookieJar.allCookies();
    if (!taken) {
        QCOMPARE(rawForms(cookies), before);
        return;
    }
    // An accepted cookie is appended last, host-only on the exact host, with the address's
    // directory as path ("/dir/page" gives "/dir/"); a subdomain gets nothing.
    QCOMPARE(cookies.size(), before.size() + 1);
    const QNetworkCookie& set = cookies.last();
    QCOMPARE(QString::fromLatin1(set.name() + '=' + set.value()), stored);
    QCOMPARE(set.domain(), QStringLiteral("www.site.example"));
    QCOMPARE(set.path(), QStringLiteral("/dir/"));
    QVERIFY(sharedCookieJar.cookiesForUrl(QUrl(QStringLiteral("http://a.www.site.example/dir/")))
                .isEmpty());
}

// A page's cookie used to re-set every cookie of its address as one for the
// whole domain, so host-only ones went to the hosts below it.
void CookieJarTest::pageCookieLeavesTheOtherCookiesAsTheyWere()
{
    const QUrl page(QStringLiteral("https://www.site.example/dir/page"));
    // As the site's server set them.
    sharedCookieJar.setCookiesFromUrl(QNetworkCookie::parseCookies("host=1; Path=/\n"
                                                                   "site=2; Domain=site.example\n"
                                                                   "deep=3\n"
                                                                   "safe=4; Secure; HttpOnly\n"
                                                                   "n=old"),
                                      page);
    // Setting "n" replaces the server's n=old, so that entry is removed and the replacement
    // expected at the end, host-only with path "/dir/".
    QStringList expected = rawForms(sharedCookieJar.allCookies());
    expected.removeLast();

    QString whyNot;
    QVERIFY(
        sharedCookieJar.setPageCookie(page, QStringLiteral("n"), QStringLiteral("new"), &whyNot));
    expected.append(QStringLiteral("n=new; domain=www.site.example; path=/dir/"));
    QCOMPARE(rawForms(sharedCookieJar.allCookies()), expected);
    // host, site, deep, safe and the new n all apply to the page.
    QCOMPARE(namesOf(sharedCookieJar.cookiesForUrl(page)).size(), 5);
    const QUrl below(QStringLiteral("https://sub.www.site.example/dir/page"));
    // Only "site", set with Domain=site.example, reaches the host below; every other cookie stays
    // host-only.
    QCOMPARE(namesOf(sharedCookieJar.cookiesForUrl(below)), QStringList{"site"});

    // And so they stay in the saved jar.
    sharedCookieJar.save();
    sharedCookieJar.setAllCookies({});
    sharedCookieJar.restore();
    QCOMPARE(rawForms(sharedCookieJar.allCookies()), expected);
    QCOMPARE(namesOf(sharedCookieJar.cookiesForUrl(below)), QStringList{"site"});
}

void CookieJarTest::fullJarTakesOnlyReplacedPageCookies()
{
    const QUrl page(QStringLiteral("http://www.site.example/"));
    // The expired one takes no room.
    sharedCookieJar.setAllCookies(
        manyCookies(SharedCookieJar::kMaxCookies - 1, QStringLiteral("other.example")));

    QString whyNot;
    QVERIFY(
        sharedCookieJar.setPageCookie(page, QStringLiteral("mine"), QStringLiteral("1"), &whyNot));
    // A new name would exceed kMaxCookies and is refused, with whyNot naming the bound; replacing
    // "mine" does not add a cookie and is taken.
    QVERIFY(
        !sharedCookieJar.setPageCookie(page, QStringLiteral("more"), QStringLiteral("1"), &whyNot));
    QVERIFY2(whyNot.contains(QString::number(SharedCookieJar::kMaxCookies)), qPrintable(whyNot));
    QVERIFY(
        sharedCookieJar.setPageCookie(page, QStringLiteral("mine"), QStringLiteral("2"), &whyNot));
    QCOMPARE(sharedCookieJar.cookiesForUrl(page).size(), 1);
    QCOMPARE(sharedCookieJar.cookiesForUrl(page).first().value(), QByteArray("2"));
}

// The whole way: a page of the test server (its site, 127.0.0.1) sets its
// cookies through the bridge, tries to plant one for "localhost", and the
// jar is read back as after a restart.
void CookieJarTest::pageCookiesThroughTheBridgeSurviveARestart()
{
    testsupport::TestHttpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    // The server's own address goes into the script, so the page sets cookies for its own site
    // through the bridge.
    const QByteArray own = server.url().toEncoded();
    // The script's first two SetCookie calls carry text that would add attributes or a cookie and
    // must be refused; "lang" is taken. GetCookie then reads lang and the HttpOnly sid that the
    // Set-Cookie header set, reported through ErrorHappened with code 7.
    server.setRoute("/page",
                    testsupport::HttpRoute::ok(
                        "<html><head><script>\n"
                        "var own = '" +
                        own +
                        "';\n"
                        "globalObj.SetCookie(own, 'a\\nplanted=X; Domain=localhost; "
                        "Expires=Wed, 01-Jan-2031 00:00:00 GMT', '1');\n"
                        "globalObj.SetCookie(own, 's', '1; Domain=localhost');\n"
                        "globalObj.SetCookie(own, 'lang', 'en');\n"
                        "globalObj.ErrorHappened(7, 'lang:' + globalObj.GetCookie(own, 'lang')"
                        "    + ' sid:' + globalObj.GetCookie(own, 'sid'));\n"
                        "</script></head><body>page</body></html>")
                        .withHeader("Set-Cookie", "sid=42; Path=/; HttpOnly"));

    testsupport::LogCapture log;
    DLStrategyWebView browser;
    QSignalSpy result(&browser, &DLStrategyWebView::ErrorHappened);
    browser.start(server.url(QStringLiteral("/page")), QString());
    QVERIFY(result.wait(kResultTimeout));
    // The signal's second argument is the text the script passed.
    QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("lang:en sid:42"));
    // Exactly the two odd cookies are logged as refused, and no log line carries their planted
    // text.
    QCOMPARE(log.text().count(QLatin1String("DLStrategyWebView::SetCookie: refused")), 2);
    QVERIFY(!log.text().contains(QLatin1String("planted")));

    // The header's sid comes first, then lang, both on the server's host with path "/", the
    // directory of "/page".
    const QStringList kept{QStringLiteral("sid=42; HttpOnly; domain=127.0.0.1; path=/"),
                           QStringLiteral("lang=en; domain=127.0.0.1; path=/")};
    QCOMPARE(rawForms(sharedCookieJar.allCookies()), kept);
    QCOMPARE(cookiesAfterARestart(), kept);
}

void CookieJarTest::answersCookiesAreHeldToTheHostsBound_data()
{
    QTest::addColumn<int>("cookies");
    QTest::addColumn<int>("kept");
    QTest::newRow("an ordinary answer") << 40 << 40;
    // 5000 cookies from one answer exceed kMaxCookiesPerHost; 40 stay within it.
    QTest::newRow("more than a host keeps") << 5000 << SharedCookieJar::kMaxCookiesPerHost;
}

// A page's answer sets its cookies, c0 to c<n>: the jar keeps the newest a
// host may have, with a line for those it drops, and takes them without
// holding the window for long (Qt's own reading of 5,000 of them held it
// for seconds); what it keeps reads back the same after a restart.
void CookieJarTest::answersCookiesAreHeldToTheHostsBound()
{
    QFETCH(int, cookies);
    QFETCH(int, kept);
    // One Set-Cookie header per cookie: c0=0, c1=1, ... all with Path=/. The script reports how
    // many cookies document.cookie shows, by splitting on "; ".
    const testsupport::ServerThread server([cookies](testsupport::TestHttpServer& server) {
        testsupport::HttpRoute page = testsupport::HttpRoute::ok(
            "<html><head><script>\n"
            "globalObj.ErrorHappened(7, String(document.cookie.split('; ').length));\n"
            "</script></head><body>page</body></html>");
        for (int i = 0; i < cookies; ++i) {
            page.withHeader("Set-Cookie",
                            'c' + QByteArray::number(i) + '=' + QByteArray::number(i) + "; Path=/");
        }
        server.setRoute("/page", page);
    });

    testsupport::LogCapture log;
    DLStrategyWebView browser;
    QSignalSpy result(&browser, &DLStrategyWebView::ErrorHappened);
    qint64 heldMs = 0;
    {
        // The gaps are measured only over the page load; the longest is read before gaps leaves
        // its scope.
        const testsupport::EventLoopGaps gaps;
        browser.start(server.url(QStringLiteral("/page")), QString());
        QVERIFY(result.wait(kResultTimeout));
        heldMs = gaps.longestCpuMs();
    }
    QCOMPARE(result.at(0).at(1).toString(), QString::number(kept));
    QVERIFY2(heldMs < 1000, qPrintable(QString::number(heldMs)));
    QStringList names;
    // The expected names are the newest kept: for 5000 cookies that is c(5000 -
    // kMaxCookiesPerHost) through c4999.
    for (int i = cookies - kept; i < cookies; ++i) {
        names.append(QStringLiteral("c%1").arg(i));
    }
    QCOMPARE(namesOf(sharedCookieJar.allCookies()), names);
    const QString dropped =
        QStringLiteral("SharedCookieJar: %1 cookies dropped").arg(cookies - kept);
    // One line is logged when cookies are dropped, none otherwise, and it states how many were
    // dropped.
    QCOMPARE(log.text().count(QLatin1String("SharedCookieJar: ")), kept < cookies ? 1 : 0);
    QVERIFY2(kept == cookies || log.text().contains(dropped), qPrintable(log.text()));
    QCOMPARE(cookiesAfterARestart(), rawForms(sharedCookieJar.allCookies()));
}

void CookieJarTest::deletingAManagerNeverDeletesTheJar()
{
    // The QPointer becomes null if the jar is ever deleted as a QObject.
    QPointer<SharedCookieJar> jar(&sharedCookieJar);
    auto* first = new QNetworkAccessManager;
    auto* second = new QNetworkAccessManager;
    installSharedCookieJar(first);
    installSharedCookieJar(second);
    QCOMPARE(first->cookieJar(), &sharedCookieJar);
    QCOMPARE(second->cookieJar(), &sharedCookieJar);
    // The jar has no parent, so neither manager's deletion removes it as a child; the jar must
    // stay usable afterwards.
    QVERIFY(!sharedCookieJar.parent());

    delete first;
    delete second;
    QVERIFY(jar);
    sharedCookieJar.setAllCookies(sampleCookies());
    QCOMPARE(sharedCookieJar.allCookies().size(), 2);
}

int main(int argc, char* argv[])
{
    // The QApplication is built before either role, since both the child restore and the web view
    // tests run inside it.
    QApplication app(argc, argv);
    if (argc == 2 && QString::fromLocal8Bit(argv[1]) == kChildOption) {
        return runChildScenario();
    }
    CookieJarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cookiejar.moc"
