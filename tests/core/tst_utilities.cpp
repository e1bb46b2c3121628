#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "testhttpserver.h"
#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace {

QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}

// What the log shows of the reply's headers, in capturedMessages; frees the
// reply.
void captureDumpedHeaders(QNetworkReply* reply)
{
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    utilities::dumpHeaders(reply);
    qInstallMessageHandler(previous);
    reply->deleteLater();
    QCOMPARE(capturedMessages.first(), QStringLiteral("v========Headers========v"));
    QCOMPARE(capturedMessages.last(), QStringLiteral("^=======================^"));
}

void touch(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class UtilitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void extractLinks_data();
    void extractLinks();
    void isUrl_data();
    void isUrl();
    void hasWebScheme_data();
    void hasWebScheme();
    void isSamePath_data();
    void isSamePath();
    void multiArg_data();
    void multiArg();
    void multiArgWarnsAboutUnusedArguments();
    void uiFont_data();
    void uiFont();

    void fileNameFromContentDisposition_data();
    void fileNameFromContentDisposition();
    void safeFileNameDropsControlCharacters();
    void dumpHeadersRedactsSecrets();
    void dumpHeadersIsBounded_data();
    void dumpHeadersIsBounded();
    void withoutUserParts_data();
    void withoutUserParts();
    void refusedReplyKeepsItsReason();

    void dataDirectoryIsCreatedUnderDataHome();
    void fileNameOfPath();
    void removeDirectoryNeverFollowsLinks();
    void removeDirectoryOfMissingPath();
    void copyDirectoryKeepsExistingFiles();
    void deleteFileWithWaiting();
    void systemIdentity();

private:
    QNetworkReply* fetchWithHeaders(const testsupport::HeaderList& headers);

    TestHttpServer m_server;
    QNetworkAccessManager m_manager;
};

void UtilitiesTest::initTestCase()
{
    utilities::ensureApplicationIdentity();
    QVERIFY(m_server.listen());
}

void UtilitiesTest::extractLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("pieces, quotes and line feeds")
        << "aa.bb/c\"ttp://cc.dd/e\"\nee.ff localhost/x"
        << QStringList{"http://aa.bb/c", "http://cc.dd/e"};
    QTest::newRow("host followed by slash") << "ee.ff/" << QStringList{"http://ee.ff/"};
    QTest::newRow("bad address") << "256.1.1.1/x" << QStringList();
    QTest::newRow("good address") << "10.0.0.1/x" << QStringList{"http://10.0.0.1/x"};
    QTest::newRow("number-only host") << "1234/x" << QStringList();
    QTest::newRow("number-only labels") << "12.34/x" << QStringList();
    QTest::newRow("unknown scheme") << "abc://x" << QStringList();
    QTest::newRow("leading double slash") << "//aa.bb/x" << QStringList{"http://aa.bb/x"};
    QTest::newRow("leading slash") << "/aa.bb/x" << QStringList{"http://aa.bb/x"};
    QTest::newRow("upper-case scheme") << "HTTP://Host.com/a" << QStringList{"http://host.com/a"};
    QTest::newRow("cut scheme") << "p://a.b/c ://d.e/f"
                                << QStringList{"http://a.b/c", "http://d.e/f"};
    QTest::newRow("https tail") << "s://a.b/c" << QStringList{"https://a.b/c"};
    QTest::newRow("ftp") << "ftp://files.example.com/x.zip"
                         << QStringList{"ftp://files.example.com/x.zip"};
    QTest::newRow("video host scheme")
        << QString::fromLatin1(utilities::kVideoHostSchemePrefix) + "abc"
        << QStringList{QString::fromLatin1(utilities::kVideoHostSchemePrefix) + "abc"};
    QTest::newRow("order kept") << "see https://x.org/1 and\tb.org/2 then http://c.org/3"
                                << QStringList{"https://x.org/1", "http://b.org/2",
                                               "http://c.org/3"};
    QTest::newRow("label with trailing hyphen") << "a-.com/x" << QStringList();
    QTest::newRow("only blanks") << " \t\n " << QStringList();
    QTest::newRow("every ASCII blank separates, others only trimmed")
        << QStringLiteral("\va.bb/x\fcc.dd/y\r\u00a0ee.ff/z\u2028")
        << QStringList{"http://a.bb/x", "http://cc.dd/y", "http://ee.ff/z"};
}

void UtilitiesTest::extractLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QStringList found;
    for (const QUrl& url : utilities::extractLinks(text)) {
        found.append(url.toString());
    }
    QCOMPARE(found, links);
}

void UtilitiesTest::isUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("upper case with blanks") << "  HTTP://x  " << true;
    QTest::newRow("https") << "https://a.b/c" << true;
    QTest::newRow("resource page") << "qrc:/page.html" << true;
    QTest::newRow("ftp") << "ftp://x" << false;
    QTest::newRow("plain text") << "example.com/x" << false;
}

void UtilitiesTest::isUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(utilities::isUrl(text), expected);
}

void UtilitiesTest::hasWebScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("expected");
    QTest::newRow("http") << "http://a.b/c" << true;
    QTest::newRow("upper-case https") << "HTTPS://a.b/c" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("resource") << "qrc:/page.html" << false;
    QTest::newRow("ftp") << "ftp://a.b/c" << false;
    QTest::newRow("relative") << "/c" << false;
}

void UtilitiesTest::hasWebScheme()
{
    QFETCH(QString, address);
    QFETCH(bool, expected);
    QCOMPARE(utilities::hasWebScheme(QUrl(address)), expected);
}

void UtilitiesTest::isSamePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("expected");
    QTest::newRow("backslashes and case") << "C:\\Data\\Dir\\"
                                          << "c:/data/dir" << true;
    QTest::newRow("longer name") << "c:/data/dirx"
                                 << "c:/data/dir" << false;
    QTest::newRow("dot is literal") << "c:/axb"
                                    << "c:/a.b" << false;
    QTest::newRow("two trailing slashes") << "c:/data/dir//"
                                          << "c:/data/dir" << false;
    QTest::newRow("equal") << "/home/u/Movies"
                           << "/home/u/Movies" << true;
    QTest::newRow("reference longer") << "/home/u"
                                      << "/home/u/" << false;
}

void UtilitiesTest::isSamePath()
{
    QFETCH(QString, path);
    QFETCH(QString, reference);
    QFETCH(bool, expected);
    QCOMPARE(utilities::isSamePath(path, reference), expected);
}

void UtilitiesTest::multiArg_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lowest number takes the first") << "%2 %1" << QStringList{"a", "b"} << "b a";
    QTest::newRow("gap in numbers") << "%1 %3" << QStringList{"a", "b"} << "a b";
    QTest::newRow("repeated placeholder") << "%1-%1" << QStringList{"x"} << "x-x";
    QTest::newRow("one pass") << "%1 %2" << QStringList{"%2", "b"} << "%2 b";
    QTest::newRow("higher stays") << "%1 %2 %3" << QStringList{"a"} << "a %2 %3";
    QTest::newRow("localised form") << "%L1!" << QStringList{"7"} << "7!";
    QTest::newRow("trailing percent") << "100%" << QStringList() << "100%";
    QTest::newRow("number above 999") << "%1000 %1" << QStringList{"a"} << "%1000 a";
    QTest::newRow("multi-digit") << "%10 %2" << QStringList{"a", "b"} << "b a";
}

void UtilitiesTest::multiArg()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(utilities::multiArg(text, args.size(), args.toVector().constData()), expected);
}

void UtilitiesTest::multiArgWarnsAboutUnusedArguments()
{
    const QStringList args{"a", "b"};
    QTest::ignoreMessage(QtWarningMsg, "QString::arg: 1 argument(s) missing in %1");
    QCOMPARE(utilities::multiArg(QStringLiteral("%1"), 2, args.toVector().constData()),
             QStringLiteral("a"));
}

void UtilitiesTest::uiFont_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pixels");
    QTest::newRow("8") << 8 << 10;
    QTest::newRow("9") << 9 << 12;
    QTest::newRow("10") << 10 << 13;
    QTest::newRow("11") << 11 << 14;
}

void UtilitiesTest::uiFont()
{
    QFETCH(int, size);
    QFETCH(int, pixels);
    const QFont font = utilities::uiFont(size);
    QCOMPARE(font.family(), QStringLiteral("Segoe UI"));
    QCOMPARE(font.pixelSize(), pixels);
}

QNetworkReply* UtilitiesTest::fetchWithHeaders(const testsupport::HeaderList& headers)
{
    HttpRoute route = HttpRoute::ok("x", "application/octet-stream");
    route.headers += headers;
    m_server.setRoute("/disposition", route);
    QNetworkReply* reply = m_manager.get(QNetworkRequest(m_server.url("/disposition")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    return reply;
}

void UtilitiesTest::fileNameFromContentDisposition_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("name");

    // Read as browsers read it: parameters apart at ";" outside quotes, names
    // in any case, filename* before filename, UTF-8 bytes as UTF-8.
    QTest::newRow("quoted with blank")
        << QByteArray("attachment; filename=\"a b.txt\"") << "a b.txt";
    QTest::newRow("quoted holding ;")
        << QByteArray("attachment; filename=\"a;b.txt\"; size=5") << "a;b.txt";
    QTest::newRow("quoted with escapes")
        << QByteArray("attachment; filename=\"say \\\"hi\\\".txt\"") << "say \"hi\".txt";
    QTest::newRow("plain token") << QByteArray("attachment; filename=plain.zip") << "plain.zip";
    QTest::newRow("inline") << QByteArray("inline; filename=\"shown.pdf\"") << "shown.pdf";
    QTest::newRow("blanks around =") << QByteArray("attachment; filename = x.zip") << "x.zip";
    QTest::newRow("name in capitals")
        << QByteArray("attachment; FILENAME=\"upper.zip\"") << "upper.zip";
    QTest::newRow("unquoted ends at ;")
        << QByteArray("attachment; filename=data.csv; size=1234") << "data.csv";
    QTest::newRow("both forms: the extended one wins")
        << QByteArray("attachment; filename=report.pdf; filename*=UTF-8''report%20final.pdf")
        << "report final.pdf";
    QTest::newRow("extended form only, UTF-8")
        << QByteArray("attachment; filename*=UTF-8''%E2%82%AC%20rates%202024.txt")
        << QString::fromUtf8("\u20ac rates 2024.txt");
    QTest::newRow("extended form only, Latin-1 with a language")
        << QByteArray("attachment; filename*=iso-8859-1'en'%A3%20price.txt")
        << QString::fromUtf8("\u00a3 price.txt");
    QTest::newRow("extended form undecodable: the plain one")
        << QByteArray("attachment; filename*=UTF-8''%FF%FE.txt; filename=\"plain.txt\"")
        << "plain.txt";
    QTest::newRow("extended form of an unknown charset: the plain one")
        << QByteArray("attachment; filename*=koi8-r''%C1.txt; filename=plain.txt") << "plain.txt";
    QTest::newRow("extended form with a broken escape")
        << QByteArray("attachment; filename*=UTF-8''a%2") << QString();
    QTest::newRow("UTF-8 bytes")
        << QString::fromUtf8("attachment; filename=\"\u00dcbersicht.pdf\"").toUtf8()
        << QString::fromUtf8("\u00dcbersicht.pdf");
    QTest::newRow("UTF-8 bytes of CJK characters")
        << QString::fromUtf8("attachment; filename=\"\u4e2d\u6587\u8d44\u6599.zip\"").toUtf8()
        << QString::fromUtf8("\u4e2d\u6587\u8d44\u6599.zip");
    QTest::newRow("Latin-1 bytes")
        << QByteArray("attachment; filename=\"caf\xe9.txt\"") << QString::fromUtf8("caf\u00e9.txt");
    QTest::newRow("empty value") << QByteArray("attachment; filename=\"\"") << QString();
    QTest::newRow("no file name") << QByteArray("attachment") << QString();
    QTest::newRow("name inside another value")
        << QByteArray("attachment; title=\"filename=fake.exe\"") << QString();
    QTest::newRow("no header") << QByteArray() << QString();
    QTest::newRow("parent folders")
        << QByteArray("attachment; filename=\"../../etc/passwd\"") << "passwd";
    QTest::newRow("parent folders in the extended form")
        << QByteArray("attachment; filename*=UTF-8''..%2F..%2Fescape.txt") << "escape.txt";
    QTest::newRow("windows folders")
        << QByteArray("attachment; filename=\"..\\..\\run.exe\"") << "run.exe";
    QTest::newRow("absolute") << QByteArray("attachment; filename=\"/etc/profile\"") << "profile";
    QTest::newRow("dot dot") << QByteArray("attachment; filename=\"..\"") << QString();
    QTest::newRow("dot") << QByteArray("attachment; filename=\".\"") << QString();
    QTest::newRow("trailing slash") << QByteArray("attachment; filename=\"dir/\"") << QString();
    // A backslash in quotes takes the next character as it is; a Windows
    // path is cut to its last part when its backslashes are escaped, and
    // when the name is not quoted.
    QTest::newRow("quoted backslash before a letter")
        << QByteArray("attachment; filename=\"f\\oo.html\"") << "foo.html";
    QTest::newRow("quoted backslash before a digit")
        << QByteArray("attachment; filename=\"foo-%\\41.html\"") << "foo-%41.html";
    QTest::newRow("windows folders, escaped")
        << QByteArray("attachment; filename=\"C:\\\\dir\\\\run.exe\"") << "run.exe";
    QTest::newRow("windows folders, unquoted")
        << QByteArray("attachment; filename=C:\\dir\\run.exe") << "run.exe";
    // Nothing that disguises a name's kind or hides the file.
    QTest::newRow("right-to-left override in the extended form")
        << QByteArray("attachment; filename*=UTF-8''invoice%E2%80%AEtxt.exe") << "invoicetxt.exe";
    QTest::newRow("right-to-left override as UTF-8 bytes")
        << QString::fromUtf8("attachment; filename=\"photo\u202egpj.scr\"").toUtf8()
        << "photogpj.scr";
    QTest::newRow("isolates and direction marks")
        << QByteArray("attachment; filename*=UTF-8''%E2%81%A6a%E2%81%A9%E2%80%8E%E2%80%8Fb%D8%9C"
                      "%E2%80%AA%E2%80%AB%E2%80%AC%E2%80%AD%E2%81%A7%E2%81%A8.txt")
        << "ab.txt";
    QTest::newRow("C1 controls as Latin-1 bytes")
        << QByteArray("attachment; filename=\"a\205b\233c.txt\"") << "abc.txt";
    QTest::newRow("C1 controls in the extended form")
        << QByteArray("attachment; filename*=UTF-8''a%C2%80b%C2%9Fc.txt") << "abc.txt";
    QTest::newRow("leading dot") << QByteArray("attachment; filename=\".bashrc\"") << "bashrc";
    QTest::newRow("leading dots and blanks, trailing blanks")
        << QByteArray("attachment; filename=\" . .x.txt  \"") << "x.txt";
    QTest::newRow("only dots") << QByteArray("attachment; filename=\"...\"") << QString();
    QTest::newRow("only blanks") << QByteArray("attachment; filename=\"   \"") << QString();
}

void UtilitiesTest::fileNameFromContentDisposition()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, name);
    testsupport::HeaderList headers;
    if (!header.isEmpty()) {
        headers.append({"Content-Disposition", header});
    }
    QNetworkReply* reply = fetchWithHeaders(headers);
    QCOMPARE(utilities::fileNameFromContentDisposition(reply), name);
    reply->deleteLater();
    QCOMPARE(utilities::fileNameFromContentDisposition(nullptr), QString());
}

void UtilitiesTest::safeFileNameDropsControlCharacters()
{
    QCOMPARE(utilities::safeFileName(QStringLiteral("a\x01"
                                                    "b\tc\x7f.txt")),
             QStringLiteral("abc.txt"));
    QCOMPARE(utilities::safeFileName(QStringLiteral("x/\n..")), QString());
}

void UtilitiesTest::dumpHeadersRedactsSecrets()
{
    QNetworkReply* reply = fetchWithHeaders({{"Set-Cookie", "session=secret1"},
                                             {"X-Plain", "visible"},
                                             {"Authorization", "Basic secret2"},
                                             {"Location", "http://user:secret3@host.test/a?k=v"},
                                             {"Content-Location", "https://u:secret4@h.test/"},
                                             {"Refresh", "0; url=http://me:secret5@h.test/b"},
                                             {"Link", "<https://secret6@h.test/c>; rel=next"}});
    captureDumpedHeaders(reply);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(capturedMessages.contains(QStringLiteral("X-Plain: visible")));
    QVERIFY(capturedMessages.contains(QStringLiteral("Set-Cookie: <redacted>")));
    QVERIFY(capturedMessages.contains(QStringLiteral("Authorization: <redacted>")));
    // Addresses lose their user part, as every address in the log does.
    QVERIFY(capturedMessages.contains(QStringLiteral("Location: http://host.test/a")));
    QVERIFY(capturedMessages.contains(QStringLiteral("Content-Location: https://h.test/")));
    QVERIFY(capturedMessages.contains(QStringLiteral("Refresh: 0; url=http://h.test/b")));
    QVERIFY(capturedMessages.contains(QStringLiteral("Link: <https://h.test/c>; rel=next")));
    QVERIFY(!capturedMessages.join('\n').contains(QLatin1String("secret")));
}

void UtilitiesTest::dumpHeadersIsBounded_data()
{
    QTest::addColumn<testsupport::HeaderList>("headers");

    testsupport::HeaderList many;
    for (int i = 0; i < 3000; ++i) {
        many.append({"X-Filler-" + QByteArray::number(i), "x"});
    }
    QTest::newRow("many small headers") << many;
    testsupport::HeaderList large;
    for (int i = 0; i < 40; ++i) {
        large.append({"X-Large-" + QByteArray::number(i), QByteArray(1000, 'v')});
    }
    QTest::newRow("large headers") << large;
}

// An answer's headers are logged within the bounds, first to last, and a
// line tells how many were left out.
void UtilitiesTest::dumpHeadersIsBounded()
{
    QFETCH(testsupport::HeaderList, headers);
    QNetworkReply* reply = fetchWithHeaders(headers);
    const QList<QNetworkReply::RawHeaderPair> received = reply->rawHeaderPairs();
    captureDumpedHeaders(reply);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList lines = capturedMessages.mid(1, capturedMessages.size() - 3);
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.size() <= utilities::kMaxLoggedHeaders);
    int logged = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i),
                 QString::fromLatin1(received.at(i).first + ": " + received.at(i).second));
        logged += lines.at(i).size();
    }
    QVERIFY(logged <= utilities::kMaxLoggedHeaderBytes);
    QVERIFY2(capturedMessages.at(capturedMessages.size() - 2)
                 .startsWith(
                     QStringLiteral("... %1 more headers of ").arg(received.size() - lines.size())),
             qPrintable(capturedMessages.at(capturedMessages.size() - 2)));
}

void UtilitiesTest::withoutUserParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("in markup") << "<pack_url>https://dave:pw@h.test/p.sh</pack_url>"
                               << "<pack_url>https://h.test/p.sh</pack_url>";
    QTest::newRow("in an attribute") << "<a href=\"ftp://u:p@h.test/\"/>"
                                     << "<a href=\"ftp://h.test/\"/>";
    QTest::newRow("an @ in the password") << "http://alice:p@ss@h.test:81/"
                                          << "http://h.test:81/";
    QTest::newRow("several") << "http://u@a.test/x https://v:w@b.test"
                             << "http://a.test/x https://b.test";
    QTest::newRow("an @ past the host stays") << "http://h.test/x@y?m=a@b"
                                              << "http://h.test/x@y?m=a@b";
    QTest::newRow("no address") << "write to me@h.test"
                                << "write to me@h.test";
}

void UtilitiesTest::withoutUserParts()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(utilities::withoutUserParts(text), shown);
}

void UtilitiesTest::refusedReplyKeepsItsReason()
{
    utilities::RefusedReply reply(QNetworkRequest(QUrl(QStringLiteral("file:///etc/passwd"))),
                                  QNetworkAccessManager::GetOperation,
                                  QNetworkReply::ContentAccessDenied, QStringLiteral("not here"),
                                  nullptr);
    QSignalSpy finished(&reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply.error(), QNetworkReply::ContentAccessDenied);
    QCOMPARE(reply.errorString(), QStringLiteral("not here"));
}

void UtilitiesTest::dataDirectoryIsCreatedUnderDataHome()
{
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QVERIFY(!dataHome.isEmpty());
    const QString folder = utilities::dataDirectory();
    QCOMPARE(folder, dataHome + "/Fennow/Fennow/");
    QVERIFY(QDir(folder).exists());

    const QString cache = utilities::dataDirectory(QStringLiteral("webcache"));
    QCOMPARE(cache, folder + "webcache/");
    QVERIFY(QDir(cache).exists());
}

void UtilitiesTest::fileNameOfPath()
{
    QCOMPARE(utilities::fileNameOfPath(QStringLiteral("/a/b/c.rar")), QStringLiteral("c.rar"));
    QCOMPARE(utilities::fileNameOfPath(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

void UtilitiesTest::removeDirectoryNeverFollowsLinks()
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    touch(outside + "/keep.txt");

    const QString tree = root.filePath("tree");
    QVERIFY(QDir().mkpath(tree + "/sub/.hidden"));
    touch(tree + "/a.txt");
    touch(tree + "/sub/.hidden/b.txt");
    QVERIFY(QFile::link(outside, tree + "/sub/link"));
    QVERIFY(QFile::link(outside + "/keep.txt", tree + "/filelink"));

    QVERIFY(utilities::removeDirectory(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFile::exists(outside + "/keep.txt"));

    // A link given as the folder itself is removed, not emptied.
    const QString link = root.filePath("link");
    QVERIFY(QFile::link(outside, link));
    QVERIFY(utilities::removeDirectory(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(outside + "/keep.txt"));
}

void UtilitiesTest::removeDirectoryOfMissingPath()
{
    QTemporaryDir root;
    QVERIFY(utilities::removeDirectory(root.filePath("missing")));
}

void UtilitiesTest::copyDirectoryKeepsExistingFiles()
{
    QTemporaryDir root;
    const QString from = root.filePath("from");
    const QString to = root.filePath("to");
    QVERIFY(!utilities::copyDirectory(from, to));

    QVERIFY(QDir().mkpath(from + "/sub"));
    touch(from + "/a.txt", "new");
    touch(from + "/sub/b.txt", "b");
    QVERIFY(QDir().mkpath(to));
    touch(to + "/a.txt", "old");

    QVERIFY(utilities::copyDirectory(from, to));
    QFile kept(to + "/a.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QVERIFY(QFile::exists(to + "/sub/b.txt"));
}

void UtilitiesTest::deleteFileWithWaiting()
{
    QTemporaryDir root;
    const QString path = root.filePath("f.bin");
    QVERIFY(utilities::DeleteFileWithWaiting(path));
    touch(path);
    QVERIFY(utilities::DeleteFileWithWaiting(path));
    QVERIFY(!QFile::exists(path));
}

void UtilitiesTest::systemIdentity()
{
    QVERIFY(QStringList({"win32", "win64"}).contains(utilities::platformName()));
    QVERIFY(QRegularExpression("^\\d+\\.\\d+$").match(utilities::osVersion()).hasMatch());
    QCOMPARE(version(), QStringLiteral("4.0.0.3175"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Fennow"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Fennow"));
    QVERIFY(utilities::isInternetConnected());
}

QTEST_MAIN(UtilitiesTest)
#include "tst_utilities.moc"
