/*
 * Runs the program binary as child processes against a local HTTP test server and checks its
 * startup order, its log, the handing of links from a second start to a running instance, recovery
 * from stale, odd or removed instance files, broken saved files, shutdown on signals and the
 * forced update; it also calls the link reading and message splitting functions directly. Each
 * end-to-end test makes a fresh Home, points the program's UpdateURL at m_server through
 * pointAtServer, starts one or more FennowRun objects and polls their output with QTRY macros for
 * up to kWaitMs. init resets the shared server's requests and its /login route before every test,
 * so a held or changed login route does not carry over into the next test. A second start is
 * judged by its exit code and by the kSecond, kTakenIn and kEnd lines in the outputs.
 */
#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "application.h"
#include "fennowprocess.h"
#include "testcertificate.h"
#include "testhttpserver.h"
#include "utilities/utilities.h"

using apptest::FennowRun;
using apptest::Home;
using apptest::kShown;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace {

// Upper bound in milliseconds for every QTRY wait and socket connect in this file: 30000 ms, that
// is 30 s.
const int kWaitMs = 30000;
// Printed by a start that finds an instance already running; the tests require it on every second
// start and its absence on a start that should run as the first one.
const QString kSecond = QStringLiteral("Another application is running; exiting ...");
// Expected exactly once for each clean exit, so counting it, not just finding it, also catches a
// shutdown that runs twice.
const QString kEnd = QStringLiteral("End Fennow");
// Stored as the "clid" setting; startUpOrder looks for it inside the login request body, which
// shows the settings were read before the login was posted.
const QString kClientId = QStringLiteral("{0f0e0d0c-0b0a-0908-0706-050403020100}");
// Substring the running instance prints for each message it takes in; largeLinkFileArrivesWhole
// compares its count with the number of messages.
const QString kTakenIn = QStringLiteral("from another instance");

// Login reply served at /login by default; startUpOrder checks that its SampleURLs value reaches
// config.xml, which shows the reply was applied and saved.
const QByteArray kReply = "<login_reply><properties><property name=\"SampleURLs\">"
                          "<value>http://127.0.0.1/sample</value></property></properties>"
                          "</login_reply>";

// Whole file decoded as UTF-8, or an empty string when the file cannot be opened, so a missing
// file and an empty one look the same to callers.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One item element for modelState.xml; its objectId comes from qHash of the link, and the link
// goes into the InitialURL attribute as is, without escaping.
QByteArray savedItem(const QByteArray& link)
{
    // Paused: nothing is fetched.
    return "<childItems objectId=\"i" + QByteArray::number(qHash(link)) +
           "\" className=\"TreeItem\" play=\"5\" InitialURL=\"" + link +
           "\" ActualURLURL=\"\" status=\"5\" percentDWL=\"0\" size=\"0\" source=\"\" "
           "downloadedFileName=\"\" extractedFileName=\"\" sizeCurrDownl=\"0\" "
           "sizeForView=\"\" Archive1stVolumeFilename=\"\"/>";
}

// Wraps the items in the model and root item elements; the result ends in "</model>\n", the ending
// the tests look for to tell a fully written list.
QByteArray savedList(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model objectId=\"m\" "
           "className=\"DownloadCollectionModel\"><rootItem objectId=\"r\" "
           "className=\"TreeItem\">" +
           items + "</rootItem></model>\n";
}

// Concatenates part the given number of times, with a single reservation up front; used for
// 100,000-fold nesting, for example 15 bytes times 100000 gives 1.5 MB. Zero times gives an empty
// array.
QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray result;
    result.reserve(part.size() * times);
    for (int i = 0; i < times; ++i) {
        result += part;
    }
    return result;
}

// Returns the file's path, or an empty string when the file cannot be opened or the write comes up
// short; linksFromFile checks the empty path as the failure sign.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return QString();
    }
    return path;
}

// A link of exactly the given length.
QUrl linkOfLength(int length, int number = 0)
{
    const QString start = QStringLiteral("http://a.example/%1/").arg(number);
    // Pads with 'x' up to the total length: a length of 40 with number 0 adds 21 x's. All
    // characters are ASCII, so the encoded length equals the requested length.
    return QUrl(start + QString(length - start.size(), QLatin1Char('x')));
}

// Sets the soft descriptor limit of this process (and so of the programs
// it starts from now on); the old limit comes back when it goes.
class DescriptorLimit
{
public:
    // Keeps the limits the process had when the object was made; set always starts from this copy,
    // and the destructor puts it back.
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &m_old); }
    // Restores the saved limits when the object goes out of scope, including when QSKIP returns
    // from the test early.
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
    // Changes only the soft limit. Returns false without calling setrlimit when the soft value is
    // above the saved hard maximum, because the && stops at the first false test.
    bool set(rlim_t soft)
    {
        rlimit limit = m_old;
        limit.rlim_cur = soft;
        return soft <= m_old.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }

private:
    // Limits read at construction, zeroed before that.
    rlimit m_old = {};
};

} // namespace

// Each private slot is a QtTest test function; a slot with a _data twin runs once per row that the
// twin adds, and reads the row with QFETCH.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once before every other slot; init runs before each test function and each
    // of its data rows.
    void initTestCase();
    void init();

    void startUpOrder_data();
    void startUpOrder();
    void languageOfTheSettings();
    void secondStart_data();
    void secondStart();
    void linksReachTheList();
    void largeLinkFileArrivesWhole();
    void secondStartAsksForAnAccount_data();
    void secondStartAsksForAnAccount();
    void secondStartThatCannotDeliver_data();
    void secondStartThatCannotDeliver();
    void floodedChannelStillTakesALink();
    void staleLockAfterACrash();
    void lockFileOfNoInstance_data();
    void lockFileOfNoInstance();
    void instanceFilesRemovedUnderTheRunningOne_data();
    void instanceFilesRemovedUnderTheRunningOne();
    void brokenSavedFileIsKeptAside_data();
    void brokenSavedFileIsKeptAside();
    void linksSurviveAKill();
    void terminationSignals_data();
    void terminationSignals();
    void forcedUpdate_data();
    void forcedUpdate();

    void linksFromFile_data();
    void linksFromFile();
    void commandLineLinks_data();
    void commandLineLinks();
    void linksMessages_data();
    void linksMessages();

private:
    // Starts the program against the test server and waits until it is held
    // in its login wait, or until it has shown its window.
    void startAndWait(const Home& home, FennowRun& run, bool duringLogin)
    {
        // The program reads UpdateURL from its settings, so this line must come before run.start.
        pointAtServer(home);
        HttpRoute reply = HttpRoute::ok(kReply, "text/xml");
        // A held route keeps the login request unanswered until releaseHeld is called, which keeps
        // the program in its login wait.
        reply.held = duringLogin;
        m_server.setRoute("/login", reply);
        run.start();
        if (duringLogin) {
            // One held request means the program's login has arrived and is now waiting for its
            // reply.
            QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, kWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(run.has(kShown), kWaitMs);
        }
    }

    void pointAtServer(const Home& home)
    {
        // Writes UpdateURL into the Home's settings so that the program posts its login to this
        // server's /login route.
        home.setRegistryValue(QStringLiteral("UpdateURL"),
                              m_server.url(QStringLiteral("/login")).toString());
    }

    // Shared by all tests and listening from initTestCase on. init resets only /login, so routes
    // such as /page stay set for later tests.
    TestHttpServer m_server;
};

void StartupTest::initTestCase()
{
    // FENNOW_BINARY comes from the build; the tests stop here when the program is missing, not
    // later with a timeout.
    QVERIFY(QFile::exists(QStringLiteral(FENNOW_BINARY)));
    QVERIFY(m_server.listen());
}

void StartupTest::init()
{
    // Clears the requests recorded so far, so counts such as requestsFor("/login").size() cover
    // the current test only.
    m_server.clearRequests();
    // Undoes a held or changed login route left by the test before.
    m_server.setRoute("/login", HttpRoute::ok(kReply, "text/xml"));
}

void StartupTest::startUpOrder_data()
{
    // The DebugLog setting; logFile says whether Fennow.txt is expected to have content.
    QTest::addColumn<QString>("debugLog");
    QTest::addColumn<bool>("logFile");

    QTest::newRow("DebugLog 1") << "1" << true;
    QTest::newRow("DebugLog 7") << "7" << true;
    QTest::newRow("DebugLog 0") << "0" << false;
    // An empty string means DebugLog is not written to the settings at all.
    QTest::newRow("DebugLog absent") << "" << false;
}

void StartupTest::startUpOrder()
{
    QFETCH(QString, debugLog);
    QFETCH(bool, logFile);

    Home home;
    pointAtServer(home);
    home.setRegistryValue(QStringLiteral("clid"), kClientId);
    // Only rows with a value write DebugLog; the "absent" row checks the default.
    if (!debugLog.isEmpty()) {
        home.setRegistryValue(QStringLiteral("DebugLog"), debugLog);
    }

    FennowRun run(home);
    run.start();
    // A shown window means the login has finished, so the login request has been recorded by now.
    QTRY_VERIFY_WITH_TIMEOUT(run.has(kShown), kWaitMs);
    // The request carries the client id of Fennow.conf: the settings were
    // loaded before the login.
    QCOMPARE(m_server.requestsFor("/login").size(), 1);
    // The client id appears in the login body only when Fennow.conf was read before the request
    // was posted.
    QVERIFY(m_server.requestsFor("/login").first().body.contains("<clid>" + kClientId.toLatin1() +
                                                                 "</clid>"));

    // SIGTERM is the clean way out: exit code 0 and a single End line.
    run.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(run.count(kEnd), 1);
    // The reply was applied and every storage saved at the end.
    QVERIFY(readFile(home.dataFile(QStringLiteral("config.xml")))
                .contains(QStringLiteral("http://127.0.0.1/sample")));

    const QString log = readFile(home.dataFile(QStringLiteral("Fennow.txt")));
    // Fennow.txt has content for DebugLog 1 and 7 and none for 0 or when DebugLog is absent;
    // readFile gives an empty string for both a missing file and an empty one.
    QCOMPARE(!log.isEmpty(), logFile);
    if (logFile) {
        // The log steps in the order they must happen; the first also checks the version string
        // and the working directory.
        const QStringList steps = {
            QStringLiteral("Started Fennow 4.0.0.3175 in \"%1\"").arg(QDir::currentPath()),
            QStringLiteral("Posted update request to ") +
                m_server.url(QStringLiteral("/login")).toString(),
            QStringLiteral("Server Returned:"), kShown, kEnd};
        // Each step's first match must come after the one before. indexOf gives -1 for a missing
        // step, which fails at > previous, so a step that is absent fails as well as one out of
        // order.
        int previous = -1;
        for (const QString& step : steps) {
            const int at = log.indexOf(step);
            QVERIFY2(at > previous, qPrintable(step));
            previous = at;
        }
    }
}

void StartupTest::languageOfTheSettings()
{
    // The translation of the language in Fennow.conf is loaded before the
    // window is built; one that is not shipped leaves the program in English.
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("fr")}) {
        // A fresh Home for each language, so the setting of the first run cannot carry over into
        // the second.
        Home home;
        home.setRegistryValue(QStringLiteral("ln"), code);
        FennowRun run(home);
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.has(kShown), kWaitMs);
        // Only "fr" is expected to log a missing translation; "de" must load without that message.
        QCOMPARE(run.has(QStringLiteral("no translation for ") + code),
                 code == QLatin1String("fr"));
        run.signal(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
    }
}

void StartupTest::secondStart_data()
{
    QTest::addColumn<bool>("duringLogin");

    // The second start arrives while the first shows its window, or while its login is still held.
    QTest::newRow("first one running") << false;
    QTest::newRow("first one waiting for its login") << true;
}

void StartupTest::secondStart()
{
    QFETCH(bool, duringLogin);

    Home home;
    FennowRun first(home);
    // A failing QTRY inside startAndWait returns only from that helper, so the test must check
    // currentTestFailed itself and stop.
    startAndWait(home, first, duringLogin);
    if (QTest::currentTestFailed()) {
        return;
    }

    FennowRun second(home);
    // The link is handed to the running instance, not opened here.
    second.start({QStringLiteral("http://127.0.0.1/passed-on")});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.has(kSecond));
    QVERIFY(!second.has(kShown));
    QVERIFY(!second.has(kEnd));
    // The second start posts no login of its own: the count stays at the first instance's single
    // request.
    QCOMPARE(m_server.requestsFor("/login").size(), 1);

    // The first one took the message in; during its login wait it shows
    // nothing, and the window first shows when the login ends.
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    // While its login is held, the first instance takes the message in but shows no window until
    // releaseHeld lets the login end.
    if (duringLogin) {
        QVERIFY(!first.has(kShown));
        m_server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    }
    // The window shows once even after a message arrived during the login.
    QCOMPARE(first.count(kShown), 1);

    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
}

void StartupTest::linksReachTheList()
{
    QTemporaryDir files;
    // Links among plain text, with both CRLF and LF line ends; the list must pick out only the two
    // links.
    const QString list = writeFile(files, QStringLiteral("links.txt"),
                                   "Films:\nhttp://127.0.0.1/one.avi\r\n"
                                   "and http://127.0.0.1/two.avi\n");
    Home home;
    pointAtServer(home);

    FennowRun first(home);
    // The first instance gets a file and a link on its own command line, so links from both
    // sources must reach its own list.
    first.start({list, QStringLiteral("http://127.0.0.1/zero.avi")});
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    FennowRun second(home);
    // Three links on the command line of a second start, all handed over to the first instance.
    second.start({QStringLiteral("http://127.0.0.1/three.avi"),
                  QStringLiteral("http://127.0.0.1/four.avi"),
                  QStringLiteral("http://127.0.0.1/five.avi")});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    // The first instance must have taken the message in before SIGTERM, or the exit would save a
    // list without those links.
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);

    // The exit saves the list, so all six links must be in modelState.xml, from the first's own
    // start and from the second start.
    const QString saved = readFile(home.dataFile(QStringLiteral("modelState.xml")));
    QVERIFY(!saved.isEmpty());
    for (const char* link :
         {"zero.avi", "one.avi", "two.avi", "three.avi", "four.avi", "five.avi"}) {
        QVERIFY2(saved.contains(QStringLiteral("http://127.0.0.1/") + QLatin1String(link)), link);
    }
}

void StartupTest::secondStartAsksForAnAccount_data()
{
    // Each answer is "action@delay in ms", or "hold" for leaving the question open.
    QTest::addColumn<QString>("answer");

    // The answers come after half a second, as from a quick user.
    QTest::newRow("Yes, with an account") << "account@500";
    QTest::newRow("No, a free user") << "free@500";
    QTest::newRow("Enter") << "enter@500";
    QTest::newRow("Escape") << "escape@500";
    QTest::newRow("closed") << "close@500";
    // After the time a connection may last.
    QTest::newRow("Escape after 4 seconds") << "escape@4000";
    // No answer is given; the test sends SIGTERM while the question is still open.
    QTest::newRow("SIGTERM while it is open") << "hold";
}

// A second start's links of two premium hosts ask for their accounts in the
// running one; whatever the answers, the program lives on and the links are
// in the list. SIGTERM with a question open ends the run as Exit does.
void StartupTest::secondStartAsksForAnAccount()
{
    QFETCH(QString, answer);

    // Links of two premium hosts, each asking for an account once.
    const QStringList links = {QStringLiteral("https://rapidgator.net/file/x"),
                               QStringLiteral("https://uploaded.net/file/y")};
    // Text before '@': "escape@4000" gives "escape", and "hold" has no '@' and stays "hold".
    const QString action = answer.section(QLatin1Char('@'), 0, 0);
    const bool terminated = action == QLatin1String("hold");
    // Printed by the running instance each time the account question is shown.
    const QString asked = QStringLiteral("answers: shown CredsDialog");
    Home home;
    FennowRun first(home);
    // Answers in order: the welcome dialog is closed, then one answer for each of the two account
    // questions. For "enter@500" the script reads
    // "WelcomeDialog=close;CredsDialog=enter@500;CredsDialog=enter@500".
    first.answerDialogs(
        QStringLiteral("WelcomeDialog=close;CredsDialog=%1;CredsDialog=%1").arg(answer));
    startAndWait(home, first, false);
    if (QTest::currentTestFailed()) {
        return;
    }

    FennowRun second(home);
    // Both links as one argument separated by a space; the links are picked out of the text.
    second.start({links.join(QLatin1Char(' '))});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    // Waits for the first question, so in the "hold" case SIGTERM arrives while it is open.
    QTRY_VERIFY_WITH_TIMEOUT(first.has(asked), kWaitMs);
    if (terminated) {
        first.signal(SIGTERM);
    } else {
        // Both questions answered with the row's action, counted by the action part only.
        QTRY_COMPARE_WITH_TIMEOUT(
            first.count(QStringLiteral("answers: %1 CredsDialog").arg(action)), 2, kWaitMs);
        // Alive, and still taking later starts' links in.
        FennowRun third(home);
        third.start({QStringLiteral("http://127.0.0.1/after-the-question.avi")});
        QTRY_VERIFY_WITH_TIMEOUT(third.finished(), kWaitMs);
        QCOMPARE(third.exitCode(), 0);
        // Two messages taken in: one from the second start and one from the third.
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kTakenIn), 2, kWaitMs);
        QVERIFY2(!first.finished(), qPrintable(first.output()));
        // The third start's plain link asks nothing, so the question count stays at two.
        QCOMPARE(first.count(asked), 2);
        first.signal(SIGTERM);
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    // Exit code 0 also when SIGTERM came with a question open, as an Exit would give.
    QVERIFY2(first.exitCode() == 0, qPrintable(first.output()));
    QCOMPARE(first.count(kEnd), 1);
    const QString saved = readFile(home.dataFile(QStringLiteral("modelState.xml")));
    for (const QString& link : links) {
        QVERIFY2(saved.contains(link), qPrintable(link));
    }
    // The third start ran only when nothing was held open.
    if (!terminated) {
        QVERIFY(saved.contains(QStringLiteral("http://127.0.0.1/after-the-question.avi")));
    }
}

void StartupTest::largeLinkFileArrivesWhole()
{
    // Several MiB of links: more than one message can carry.
    QTemporaryDir files;
    QList<QUrl> links;
    QByteArray content;
    // About 4030 bytes per link; 600 of them come to roughly 2.4 MB of links in the file.
    const QString padding(4000, QLatin1Char('x'));
    for (int i = 0; i < 600; ++i) {
        links.append(QUrl(QStringLiteral("http://127.0.0.1/big/%1/%2.avi").arg(i).arg(padding)));
        content += links.last().toEncoded() + '\n';
    }
    // The expected number of messages comes from the same splitting function the program uses for
    // a second start.
    const int messages = ::linksMessages(links).size();
    // Makes sure the test really crosses a message boundary; with a single message it would prove
    // nothing.
    QVERIFY(messages > 1);
    const QString list = writeFile(files, QStringLiteral("links.txt"), content);

    Home home;
    FennowRun first(home);
    startAndWait(home, first, false);
    FennowRun second(home);
    second.start({list});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    // One kTakenIn line for each message, so all the parts must arrive.
    QTRY_COMPARE_WITH_TIMEOUT(first.count(kTakenIn), messages, kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);

    const QString saved = readFile(home.dataFile(QStringLiteral("modelState.xml")));
    for (const QUrl& link : links) {
        // Only the start of a failing link goes into the message, since each link is over 4000
        // characters.
        QVERIFY2(saved.contains(link.toString()), qPrintable(link.toString().left(40)));
    }
}

void StartupTest::secondStartThatCannotDeliver_data()
{
    QTest::addColumn<bool>("firstRunning");
    QTest::addColumn<bool>("withTooLongLink");
    // The line the second start must print about what it could not deliver.
    QTest::addColumn<QString>("said");

    // A live process holds the lock, and nothing listens.
    QTest::newRow("nobody answers")
        << false << false
        << "the running instance did not take the message in; 1 of 1 links not passed on";
    // The file holds a short link and one just over the limit, hence "1 of 2".
    QTest::newRow("a link too long to pass on")
        << true << true << "1 of 2 links too long to pass on to the running instance";
}

void StartupTest::secondStartThatCannotDeliver()
{
    QFETCH(bool, firstRunning);
    QFETCH(bool, withTooLongLink);
    QFETCH(QString, said);

    Home home;
    // Made in both rows but locked only when no instance runs; its destructor releases the lock
    // when the test ends.
    QLockFile lock(home.path(QStringLiteral("runtime/Fennow.lock")));
    FennowRun first(home);
    if (firstRunning) {
        startAndWait(home, first, false);
    } else {
        // tryLock(0) does not wait; the lock must be free in this fresh Home.
        QVERIFY(lock.tryLock(0));
    }
    QTemporaryDir files;
    QByteArray content = "http://127.0.0.1/short.avi\n";
    if (withTooLongLink) {
        // One byte over kMaxMessageBytes, the smallest length that cannot be passed on.
        content += linkOfLength(SingleApplication::kMaxMessageBytes + 1).toEncoded();
    }
    const QString list = writeFile(files, QStringLiteral("links.txt"), content);

    FennowRun second(home);
    second.start({list});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QVERIFY(second.has(kSecond));
    QVERIFY2(second.has(said), qPrintable(second.output()));
    // Exit code 1 whenever any link did not reach the running instance, even when others did.
    QCOMPARE(second.exitCode(), 1);
    if (firstRunning) {
        // What fits still arrives.
        QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    }
}

void StartupTest::floodedChannelStillTakesALink()
{
    // The program gets fewer descriptors than the connections made to it.
    const int programDescriptors = 512;
    // 600 connections against a program limit of 512 descriptors, so the program cannot keep them
    // all open.
    const int connections = 600;
    DescriptorLimit limit;
    // A child process takes the parent's limits when it starts, so the limit must be lowered
    // before first.start.
    if (!limit.set(programDescriptors)) {
        QSKIP("cannot set the descriptor limit");
    }
    Home home;
    FennowRun first(home);
    pointAtServer(home);
    first.start();
    // Raised again only for the test process, to 856 descriptors: 600 sockets plus 256 to spare.
    // The program keeps the 512 it started with.
    if (!limit.set(connections + 256)) {
        QSKIP("too few descriptors for the test's own connections");
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);

    const QString socket = home.path(QStringLiteral("runtime/Fennow.socket"));
    // The sockets stay owned here, so none of them closes from the test's side while the program
    // deals with them.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < connections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socket);
        QVERIFY(idle.back()->waitForConnected(kWaitMs));
    }
    // Those past the cap end at once, the others when they time out.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                         [](const auto& socket) {
                                             return socket->state() ==
                                                    QLocalSocket::UnconnectedState;
                                         }),
                             kWaitMs);
    // The program logs that it turned connections away once it reached its cap.
    QVERIFY(first.has(QStringLiteral("refusing more")));

    FennowRun second(home);
    // After the flood, a second start can still hand a link over.
    second.start({QStringLiteral("http://127.0.0.1/after-the-flood.avi")});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
}

void StartupTest::staleLockAfterACrash()
{
    Home home;
    FennowRun crashed(home);
    crashed.start();
    QTRY_VERIFY_WITH_TIMEOUT(crashed.has(kShown), kWaitMs);
    // SIGKILL gives the program no chance to clean up, so its lock file stays behind, as the next
    // line checks.
    crashed.signal(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(crashed.finished(), kWaitMs);
    QVERIFY(QFile::exists(home.path(QStringLiteral("runtime/Fennow.lock"))));

    // The lock of the dead process does not count: this start is the first.
    FennowRun next(home);
    // Same Home, so the same lock path; the dead holder's lock must not turn this start into a
    // second one.
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(next.has(kShown), kWaitMs);
    QVERIFY(!next.has(kSecond));
    next.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(next.finished(), kWaitMs);
    QCOMPARE(next.exitCode(), 0);
}

void StartupTest::lockFileOfNoInstance_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");

    // Starts a short-lived process and waits until kill with signal 0 fails, which gives a process
    // id whose process has already ended.
    qint64 ended = 0;
    QVERIFY(QProcess::startDetached(QStringLiteral("true"), {}, QString(), &ended));
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(ended), 0) != 0, kWaitMs);
    // Each row's second column is the reason the program must log when it takes the lock file
    // over.
    QTest::newRow("empty") << QByteArray() << "that is empty";
    // A fixed 15-byte sequence with no process id in it; the size is given outright.
    QTest::newRow("garbage") << QByteArray("\x7f"
                                           "ELF\x02\x01 garbage\n",
                                           15)
                             << "without a process in it";
    // Laid out as lines of a process id, a name and a host, but naming the process that has ended.
    QTest::newRow("of a process that has ended")
        << QByteArray::number(ended) + "\nfennow\n" + QSysInfo::machineHostName().toUtf8() + "\n"
        << QStringLiteral("of process %1, which holds it no longer").arg(ended);
    // Not readable as a file at all.
    QTest::newRow("a link to nowhere") << QByteArray("->") << "that cannot be read";
    // An empty reason marks the row where a live instance holds the lock.
    QTest::newRow("of the running instance") << QByteArray() << QString();
}

// A lock file that no running Fennow holds (a crash or a full disk left it)
// is taken over, with a line in the log; one of a running Fennow sends the
// links to it.
void StartupTest::lockFileOfNoInstance()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);

    // In the live row no lock file is planted; the first instance makes its own.
    const bool live = logged.isEmpty();
    const QString took = QStringLiteral("took over the lock file");
    Home home;
    FennowRun first(home);
    if (live) {
        startAndWait(home, first, false);
    } else {
        const QString lock = home.path(QStringLiteral("runtime/Fennow.lock"));
        if (content == "->") {
            // A symbolic link to a file that does not exist, so the lock path cannot be read as a
            // file.
            QVERIFY(QFile::link(home.path(QStringLiteral("nowhere")), lock));
        } else {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        // The planted file must not make this start a second one; it takes the lock over once and
        // logs why.
        startAndWait(home, first, false);
        QVERIFY(!first.has(kSecond));
        QCOMPARE(first.count(took), 1);
        QVERIFY2(first.has(logged), qPrintable(first.output()));
    }
    if (QTest::currentTestFailed()) {
        return;
    }

    // Whatever the planted file was, the instance that took the lock now answers later starts.
    FennowRun second(home);
    second.start({QStringLiteral("http://127.0.0.1/handed-over.avi")});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.has(kSecond));
    // Only the instance that found the planted file takes over; a start that finds a live holder
    // hands its link over instead.
    QVERIFY(!second.has(took));
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(readFile(home.dataFile(QStringLiteral("modelState.xml")))
                .contains(QStringLiteral("http://127.0.0.1/handed-over.avi")));
    // A clean exit removes the lock file.
    QVERIFY(!QFile::exists(home.path(QStringLiteral("runtime/Fennow.lock"))));
}

void StartupTest::instanceFilesRemovedUnderTheRunningOne_data()
{
    // socketToo also removes Fennow.socket; stopped freezes the first instance with SIGSTOP before
    // the files go.
    QTest::addColumn<bool>("socketToo");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("the lock file") << false << false;
    // Stopped, the running one cannot take its files back before the later
    // start looks at them.
    QTest::newRow("the lock file, the running one stopped meanwhile") << false << true;
    QTest::newRow("the lock file and the socket, the running one stopped meanwhile")
        << true << true;
}

// Fennow.lock (and Fennow.socket) removed under a running instance: a later
// start never takes the socket from a live instance, so at most one serves
// it and the later starts' links reach one of them.
void StartupTest::instanceFilesRemovedUnderTheRunningOne()
{
    QFETCH(bool, socketToo);
    QFETCH(bool, stopped);

    // Lines the instances print on losing the socket, on leaving it to another instance, and on
    // handing a link to an instance without its lock file.
    const QString lost = QStringLiteral("lost the socket");
    const QString leaving = QStringLiteral("another instance serves");
    const QString handing = QStringLiteral("an instance without its lock file serves");
    Home home;
    FennowRun first(home);
    startAndWait(home, first, false);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QString lock = home.path(QStringLiteral("runtime/Fennow.lock"));
    if (stopped) {
        // SIGSTOP freezes the first instance so it cannot make its files again before the second
        // start looks at them.
        first.signal(SIGSTOP);
    }
    // Removing the lock file does not stop the running instance; it goes on serving the socket.
    QVERIFY(QFile::remove(lock));
    if (socketToo) {
        QVERIFY(QFile::remove(home.path(QStringLiteral("runtime/Fennow.socket"))));
    }
    FennowRun second(home);
    second.start({QStringLiteral("http://127.0.0.1/second.avi")});
    // With no socket file, the second start gets no answer and runs as an instance with its own
    // window.
    if (socketToo) {
        // Nothing serves the socket: the second start runs as well, and the
        // first one leaves the socket to it.
        QTRY_VERIFY_WITH_TIMEOUT(second.has(kShown), kWaitMs);
        // Once resumed, the first instance finds the socket is no longer its own and logs that it
        // leaves it.
        first.signal(SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(first.has(leaving), kWaitMs);
    } else {
        if (stopped) {
            // The first one's socket still takes connections: the second
            // start hands its link over, once the first goes on.
            QTRY_VERIFY_WITH_TIMEOUT(second.has(handing), kWaitMs);
            // Resuming the first instance lets it take the connection that the second start has
            // already made.
            first.signal(SIGCONT);
        }
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.has(kSecond));
        QTRY_VERIFY_WITH_TIMEOUT(first.has(kTakenIn), kWaitMs);
    }
    // Given time to fight over the socket, they do not.
    QTest::qWait(3000);
    // Only the first instance can lose the socket, and only when its file was removed; the second
    // never does.
    QCOMPARE(first.count(lost), socketToo ? 1 : 0);
    QCOMPARE(first.count(leaving), socketToo ? 1 : 0);
    QCOMPARE(second.count(lost), 0);
    QCOMPARE(second.count(leaving), 0);
    // The lock file is back, and a later start's link reaches the one that
    // serves the socket.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), kWaitMs);
    // The instance left serving the socket: the second when the socket file was removed, otherwise
    // the first.
    FennowRun& serving = socketToo ? second : first;
    // The count before the third start, so the check below looks only at its one new message.
    const int takenBefore = serving.count(kTakenIn);
    FennowRun third(home);
    third.start({QStringLiteral("http://127.0.0.1/third.avi")});
    QTRY_VERIFY_WITH_TIMEOUT(third.finished(), kWaitMs);
    QCOMPARE(third.exitCode(), 0);
    // The third start's link reaches the serving instance: one more kTakenIn line there.
    QTRY_COMPARE_WITH_TIMEOUT(serving.count(kTakenIn), takenBefore + 1, kWaitMs);
    // The third start hands over and never runs as an instance.
    QVERIFY(!third.has(kShown));

    // Stops whichever instance still runs; the checks only count a run that has not already
    // finished.
    for (FennowRun* run : {&first, &second}) {
        if (!run->finished()) {
            run->signal(SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(run->finished(), kWaitMs);
            QCOMPARE(run->exitCode(), 0);
        }
    }
    // With two instances each writes its own list, so both links are only looked for when one
    // instance served throughout.
    if (!socketToo) {
        // (Two instances would each write their own list.)
        const QString saved = readFile(home.dataFile(QStringLiteral("modelState.xml")));
        QVERIFY(saved.contains(QStringLiteral("http://127.0.0.1/second.avi")));
        QVERIFY(saved.contains(QStringLiteral("http://127.0.0.1/third.avi")));
    }
}

void StartupTest::brokenSavedFileIsKeptAside_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QByteArrayList>("keptLinks"); // the item of a huge link is dropped

    // A valid config that turns the welcome dialog off; the first row keeps only its first half.
    const QByteArray config =
        "<Config><LocalSettings><property name=\"ShowWelcomeDialog\"><value>false</value>"
        "</property></LocalSettings></Config>\n";
    const QString unreadableConfig = QStringLiteral("config.xml is unreadable");
    // Each row gives the file to plant, its content, the log line expected after startup, and the
    // links that must survive; an empty link list means the whole file is kept aside.
    QTest::newRow("config.xml cut short")
        << "config.xml" << config.left(config.size() / 2) << unreadableConfig << QByteArrayList();
    // 17 bytes given outright, since the literal holds a NUL byte that would otherwise end it.
    QTest::newRow("config.xml of garbage") << "config.xml"
                                           << QByteArray("\x7f"
                                                         "ELF\x02\x01\x01\x00 garbage",
                                                         17)
                                           << unreadableConfig << QByteArrayList();
    // 100,000 levels of nesting in the config.
    QTest::newRow("config.xml of 100,000 levels")
        << "config.xml"
        << "<Config>" + repeated("<LocalSettings>", 100000) + repeated("</LocalSettings>", 100000) +
               "</Config>"
        << unreadableConfig << QByteArrayList();
    // 100,000 item elements that are opened and never closed.
    QTest::newRow("modelState.xml of 100,000 nested items")
        << "modelState.xml"
        << savedList(repeated("<childItems objectId=\"x\" className=\"TreeItem\">", 100000))
        << "is unreadable; kept as" << QByteArrayList();
    // Port 1 on the loopback address, for links that are only stored, not fetched.
    const QByteArray first = "http://127.0.0.1:1/first.avi";
    const QByteArray last = "http://127.0.0.1:1/last.avi";
    // A 50,000,000-byte link between two normal items: its item is dropped and logged, and the
    // first and last are kept.
    QTest::newRow("modelState.xml with a 50 MB link")
        << "modelState.xml"
        << savedList(savedItem(first) +
                     savedItem("http://127.0.0.1:1/" + QByteArray(50 * 1000 * 1000, 'x')) +
                     savedItem(last))
        << "dropped object with name:  \"childItems\"" << QByteArrayList{first, last};
}

void StartupTest::brokenSavedFileIsKeptAside()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    QFETCH(QByteArrayList, keptLinks);

    Home home;
    pointAtServer(home);
    // DebugLog 1 so Fennow.txt is written and the reason can be looked for.
    home.setRegistryValue(QStringLiteral("DebugLog"), QStringLiteral("1"));
    const QString path = home.dataFile(file);
    // The data folder may not exist before the first run, so it is made here.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        QCOMPARE(broken.write(content), content.size());
    }

    // The start goes on, and the exit saves without writing over the file.
    FennowRun run(home);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(kShown), kWaitMs);
    run.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
    QCOMPARE(run.exitCode(), 0);

    // Said in the log, once it is on.
    const QString log = readFile(home.dataFile(QStringLiteral("Fennow.txt")));
    // The reason must come after the "Started Fennow" line, where logging has begun.
    const int started = log.indexOf(QStringLiteral("Started Fennow"));
    QVERIFY(started >= 0);
    QVERIFY2(log.indexOf(logged, started) > started, qPrintable(logged));

    const QByteArray saved = readFile(path).toUtf8();
    if (keptLinks.isEmpty()) {
        // The unreadable file is kept byte for byte next to the original under a ".unreadable"
        // name.
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QVERIFY(aside.readAll() == content);
        // The exit writes a new, complete file in its place, ending as a whole config or list
        // does.
        QVERIFY(saved.endsWith(file == QLatin1String("config.xml") ? "</Config>\n" : "</model>\n"));
    } else {
        for (const QByteArray& link : keptLinks) {
            QVERIFY2(saved.contains("InitialURL=\"" + link + "\""), link.constData());
        }
        // Under 100,000 bytes shows the 50 MB item is no longer in the saved list.
        QVERIFY(saved.size() < 100000);
    }
}

// Links added to the list are on disk within seconds: a killed run loses
// none of them.
void StartupTest::linksSurviveAKill()
{
    Home home;
    pointAtServer(home);
    // The links point at the test server; they only need to be stored, not fetched.
    const QStringList links = {m_server.url(QStringLiteral("/kept/one.avi")).toString(),
                               m_server.url(QStringLiteral("/kept/two.avi")).toString()};
    const QString savedList = home.dataFile(QStringLiteral("modelState.xml"));
    // True only when both links are in the saved list and the file ends whole.
    auto holdsLinks = [&] {
        const QString saved = readFile(savedList);
        for (const QString& link : links) {
            if (!saved.contains(link)) {
                return false;
            }
        }
        // Written whole: a kill now leaves the complete list.
        return saved.endsWith(QStringLiteral("</model>\n"));
    };

    {
        // The block ends the killed run's objects before the next start.
        FennowRun first(home);
        first.start();
        QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
        FennowRun second(home);
        // Both links in one argument, separated by a space.
        second.start({links.join(QLatin1Char(' '))});
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
        // The list must reach the disk while the instance is still running.
        QTRY_VERIFY_WITH_TIMEOUT(holdsLinks(), kWaitMs);
        first.signal(SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
        // The exit preparation never ran, so the saved list came from a save during the run, not
        // from an exit.
        QVERIFY(!first.has(QStringLiteral("MainWindow::prepairToExit")));
    }

    // The next start reads them back (from the backup when the kill cut a
    // save short): its exit saves them again.
    FennowRun next(home);
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(next.has(kShown), kWaitMs);
    next.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(next.finished(), kWaitMs);
    QCOMPARE(next.exitCode(), 0);
    // The next run's exit saved both links again, so nothing was lost through the kill.
    QVERIFY(holdsLinks());
}

void StartupTest::terminationSignals_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("duringLogin");
    // Where a download waits in its page window for the user: "shown" with
    // the main window shown, "tray" with the main window closed into a tray.
    QTest::addColumn<QString>("pageWindow");

    QTest::newRow("SIGTERM while running") << int(SIGTERM) << 1 << false << QString();
    // Two SIGINTs back to back; the program must exit only once.
    QTest::newRow("SIGINT twice while running") << int(SIGINT) << 2 << false << QString();
    QTest::newRow("SIGTERM during the login wait") << int(SIGTERM) << 1 << true << QString();
    // Signals during the held login, before any window shows.
    QTest::newRow("SIGINT twice during the login wait") << int(SIGINT) << 2 << true << QString();
    // Closing every window stops at the main window, which only hides or
    // minimizes: with it shown, whether the page window was reached first
    // depends on the order Qt lists the windows in, which nothing outside
    // the program sets. With it in the tray the page window is always met.
    QTest::newRow("SIGTERM with a page window open") << int(SIGTERM) << 1 << false << "shown";
    QTest::newRow("SIGTERM with a page window open, the main window in the tray")
        << int(SIGTERM) << 1 << false << "tray";
}

void StartupTest::terminationSignals()
{
    QFETCH(int, number);
    QFETCH(int, times);
    QFETCH(bool, duringLogin);
    QFETCH(QString, pageWindow);

    const QString pageShown = QStringLiteral("DLStrategyWebView::showPage()");
    const QString link = m_server.url(QStringLiteral("/page")).toString();
    // A page that only a person can get past, so the download waits in its page window.
    m_server.setRoute("/page", HttpRoute::ok("<html><body>only a person gets on</body></html>"));
    Home home;
    FennowRun run(home);
    if (pageWindow == QLatin1String("tray")) {
        // Set before start so the main window goes into the tray instead of being shown.
        run.closeMainWindowIntoTray();
    }
    startAndWait(home, run, duringLogin);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (!pageWindow.isEmpty()) {
        FennowRun second(home);
        // A second start hands over the page link, which opens the download's page window in the
        // first instance.
        second.start({link});
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(run.has(pageShown), kWaitMs);
    }
    if (pageWindow == QLatin1String("tray")) {
        // Waits until the main window is really hidden before the signal is sent.
        QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("tray: main window hidden")), kWaitMs);
    }
    // All signals are sent without waiting between them.
    for (int i = 0; i < times; ++i) {
        run.signal(number);
    }

    // The way out of Exit: the event loop ends, main saves every storage.
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
    QCOMPARE(run.exitCode(), 0);
    // One exit line even when the signal came twice.
    QCOMPARE(run.count(QStringLiteral("signal %1, exiting").arg(number)), 1);
    QCOMPARE(run.count(kEnd), 1);
    QVERIFY(QFile::exists(home.dataFile(QStringLiteral("config.xml"))));
    // The window was shown only when the login was not held.
    QCOMPARE(run.has(kShown), !duringLogin);
    if (pageWindow.isEmpty()) {
        return;
    }
    // The download is saved as it was, not cancelled, and the next start
    // brings its page window back.
    QVERIFY2(!run.has(QStringLiteral("Manually closed")), qPrintable(run.output()));
    const QString saved = readFile(home.dataFile(QStringLiteral("modelState.xml")));
    QVERIFY(saved.contains(link));
    QVERIFY2(!saved.contains(QStringLiteral("status=\"6\"")), qPrintable(saved));
    FennowRun next(home);
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(next.has(pageShown), kWaitMs);
    // Two page requests: one in the killed run and one when the next start brings the page window
    // back.
    QCOMPARE(m_server.requestsFor("/page").size(), 2);
    next.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(next.finished(), kWaitMs);
    QCOMPARE(next.exitCode(), 0);
}

void StartupTest::forcedUpdate_data()
{
    QTest::addColumn<QString>("package");     // what the offer brings
    QTest::addColumn<QString>("authorities"); // what CACertificates names

    QTest::newRow("package accepted") << "right"
                                      << "certificate";
    QTest::newRow("digest does not match") << "wrong digest"
                                           << "certificate";
    // The program goes on with its own version.
    QTest::newRow("a package this system cannot run") << "foreign"
                                                      << "certificate";
    // The server is not trusted: nothing is taken, and the log says why.
    QTest::newRow("CA file missing") << "right"
                                     << "missing";
}

void StartupTest::forcedUpdate()
{
    QFETCH(QString, package);
    QFETCH(QString, authorities);

    // The program under test alone trusts the test server's certificate,
    // through its hand-set settings; nothing is relaxed for it.
    Home home;
    // Files under the Home, so each row makes its own certificate.
    testsupport::TestCertificate certificate;
    QVERIFY(certificate.create(home.path(QStringLiteral("home"))));
    TestHttpServer server;
    // A TLS server of this test alone, separate from m_server.
    server.useTls(certificate.certificate(), certificate.key());
    QVERIFY(server.listen());
    home.setRegistryValue(QStringLiteral("UpdateURL"),
                          server.url(QStringLiteral("/login")).toString());
    // Either the test certificate's file or a path where no file exists.
    const QString caFile = authorities == QLatin1String("certificate")
                               ? certificate.certificatePath()
                               : home.path(QStringLiteral("home/missing.pem"));
    home.setRegistryValue(QStringLiteral("CACertificates"), caFile);
    home.setRegistryValue(QStringLiteral("DebugLog"), QStringLiteral("1"));

    // A program of another system: what the package holds when it cannot run.
    static const char kForeignProgram[] = "MZ\x90\0 a program of another system";
    // The package proves it ran by writing its arguments into a file.
    const QString marker = home.path(QStringLiteral("ran.txt"));
    // A shell script writing each argument on its own line; "/update=forced" gives the file
    // "/update=forced\n".
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.toUtf8() + "'\n";
    // sizeof minus one leaves out the literal's closing NUL. fromRawData does not copy, and the
    // static array outlives the data.
    const QByteArray served = package == QLatin1String("foreign")
                                  ? QByteArray::fromRawData(kForeignProgram,
                                                            sizeof(kForeignProgram) - 1)
                                  : script;
    // MD5 in hex of what is served; for "wrong digest" it is the hash of "x" instead, so it never
    // matches the package.
    const QByteArray digest =
        QCryptographicHash::hash(package == QLatin1String("wrong digest") ? QByteArray("x")
                                                                          : served,
                                 QCryptographicHash::Md5)
            .toHex();
    server.setRoute("/package.sh", HttpRoute::ok(served, "application/octet-stream"));
    // A forced update offer naming the package's URL and its digest.
    server.setRoute("/login",
                    HttpRoute::ok("<login_reply><auto_update><update_type>forced</update_type>"
                                  "<pack_url>" +
                                      server.url(QStringLiteral("/package.sh")).toEncoded() +
                                      "</pack_url><pack_hash>" + digest +
                                      "</pack_hash></auto_update></login_reply>",
                                  "text/xml"));

    FennowRun run(home);
    run.start();
    // The one row where the package passes its check and can run.
    if (package == QLatin1String("right") && authorities == QLatin1String("certificate")) {
        // It exits on its own without ever showing its window, then the
        // package runs with the offer's argument.
        QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(!run.has(kShown));
        QCOMPARE(run.count(kEnd), 1);
        // The package ran after the program exited, with the argument given by the offer.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), QStringLiteral("/update=forced\n"), kWaitMs);
        const QString installed =
            home.path(QStringLiteral("cache/Fennow/Fennow/updates/package.sh"));
        QVERIFY(QFileInfo(installed).isExecutable());
        return;
    }
    // A package that fails its check, or cannot start, is never run; the
    // window shows.
    QTRY_VERIFY_WITH_TIMEOUT(run.has(kShown), kWaitMs);
    // Without the CA file the handshake fails, so the server never sees the login; in every other
    // row it sees exactly one.
    QCOMPARE(server.requestsFor("/login").size(), authorities == QLatin1String("missing") ? 0 : 1);
    run.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), kWaitMs);
    QCOMPARE(run.exitCode(), 0);
    // No marker file: the package never ran.
    QVERIFY(!QFile::exists(marker));

    // Each reason is in the log file.
    const QString log = readFile(home.dataFile(QStringLiteral("Fennow.txt")));
    if (package == QLatin1String("foreign")) {
        // The reason appears once in the log.
        QCOMPARE(log.count(QStringLiteral("package.sh cannot be started: ")), 1);
    }
    if (authorities == QLatin1String("missing")) {
        // Both the unused CA setting and the failed handshake are logged, and the package is never
        // fetched.
        QCOMPARE(log.count(
                     QStringLiteral("CACertificates \"%1\" is not used: no such file").arg(caFile)),
                 1);
        QCOMPARE(log.count(QStringLiteral("failed: SSL handshake failed (")), 1);
        QVERIFY(server.requestsFor("/package.sh").isEmpty());
    }
}

void StartupTest::linksFromFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("links");

    // Links picked out of text, with CRLF line ends; the query string stays part of the link.
    QTest::newRow("links among text")
        << QByteArray("See http://a.example/x and\r\nhttps://b.example/y?q=1\n")
        << QStringList{"http://a.example/x", "https://b.example/y?q=1"};
    // UTF-8 bytes in the file must come back as the same characters in the link.
    QTest::newRow("UTF-8") << QByteArray("http://a.example/Gr\xc3\xbc\xc3\x9f"
                                         "e\n")
                           << QStringList{QStringLiteral("http://a.example/Grüße")};
    QTest::newRow("no links") << QByteArray("nothing here\n") << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void StartupTest::linksFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, links);

    QTemporaryDir folder;
    const QString path = writeFile(folder, QStringLiteral("links.txt"), content);
    QVERIFY(!path.isEmpty());
    QStringList found;
    // Every link is compared in its toString form.
    for (const QUrl& url : ::linksFromFile(path)) {
        found.append(url.toString());
    }
    QCOMPARE(found, links);
    // A file that does not exist gives no links.
    QVERIFY(::linksFromFile(folder.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

void StartupTest::commandLineLinks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("links");
    // The arguments a line in the log names as skipped.
    QTest::addColumn<QVector<int>>("skipped");

    // A link with the video host scheme prefix, kept as a link.
    const QString video = QLatin1String(utilities::kVideoHostSchemePrefix) + QStringLiteral("/abc");
    // A path that cannot be read, so it is skipped.
    const QString missing = QStringLiteral("/nonexistent/links.txt");
    // The first argument is the program name and is never read as a link.
    QTest::newRow("none") << QStringList{"fennow"} << QStringList() << QVector<int>();
    QTest::newRow("outside video host")
        << QStringList{"fennow", video} << QStringList{video} << QVector<int>();
    QTest::newRow("a link") << QStringList{"fennow", "http://a.example/x"}
                            << QStringList{"http://a.example/x"} << QVector<int>();
    // "@file" is replaced in the test by the path of the file holding two links.
    QTest::newRow("a file") << QStringList{"fennow", "@file"}
                            << QStringList{"http://f.example/1", "http://f.example/2"}
                            << QVector<int>();
    QTest::newRow("three links") << QStringList{"fennow", "http://a.example/x",
                                                "http://b.example/y", "http://c.example/z"}
                                 << QStringList{"http://a.example/x", "http://b.example/y",
                                                "http://c.example/z"}
                                 << QVector<int>();
    QTest::newRow("a link, a file of two links, a link")
        << QStringList{"fennow", "http://a.example/x", "@file", "http://b.example/y"}
        << QStringList{"http://a.example/x", "http://f.example/1", "http://f.example/2",
                       "http://b.example/y"}
        << QVector<int>();
    // Duplicates are dropped and the first occurrence keeps its place: f2, then f1 and f2 from the
    // file, then f2 again gives f2, f1.
    QTest::newRow("a link again, also in the file")
        << QStringList{"fennow", "http://f.example/2", "@file", "http://f.example/2"}
        << QStringList{"http://f.example/2", "http://f.example/1"} << QVector<int>();
    QTest::newRow("text holding two links")
        << QStringList{"fennow", "see http://a.example/x and\nhttps://b.example/y?q=1"}
        << QStringList{"http://a.example/x", "https://b.example/y?q=1"} << QVector<int>();
    // Argument 2, the missing file, must be named in a warning as skipped.
    QTest::newRow("an unreadable file among links")
        << QStringList{"fennow", "http://a.example/x", missing, "http://b.example/y"}
        << QStringList{"http://a.example/x", "http://b.example/y"} << QVector<int>{2};
    QTest::newRow("missing file") << QStringList{"fennow", missing} << QStringList()
                                  << QVector<int>{1};
}

void StartupTest::commandLineLinks()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, links);
    QFETCH(QVector<int>, skipped);

    QTemporaryDir folder;
    // Two links, one of them among text.
    const QString file =
        writeFile(folder, QStringLiteral("l.txt"), "x http://f.example/1 y\nhttp://f.example/2\n");
    // argv points into these arrays' buffers, so they must live until the call below returns.
    QList<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& argument : arguments) {
        bytes.append(argument == QLatin1String("@file") ? file.toLocal8Bit()
                                                        : argument.toLocal8Bit());
    }
    // Pointers are taken only after all arguments are in the list.
    for (QByteArray& argument : bytes) {
        argv.push_back(argument.data());
    }
    for (const int index : skipped) {
        // QtTest fails the test when an expected warning is not printed; the argument is escaped
        // because paths and links contain regex characters.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^commandLineLinks: argument %1 "
                                              "\"%2\" .*skipped$")
                                   .arg(index)
                                   .arg(QRegularExpression::escape(arguments.at(index)))));
    }
    // Called like main, with argc and argv.
    const QList<QUrl> read = ::commandLineLinks(int(argv.size()), argv.data());
    QStringList found;
    for (const QUrl& url : read) {
        found.append(url.toString());
    }
    QCOMPARE(found, links);
    // The same links travel to a running instance one per line.
    QCOMPARE(::linksMessages(read), QStringList{found.join(QLatin1Char('\n'))});
}

void StartupTest::linksMessages_data()
{
    QTest::addColumn<QVector<int>>("lengths");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("leftOut");

    // Lengths below are whole link lengths in bytes, chosen around this limit.
    const int max = SingleApplication::kMaxMessageBytes;
    // No links still give one message, an empty one.
    QTest::newRow("no links") << QVector<int>() << 1 << 0;
    QTest::newRow("a few links") << QVector<int>{30, 40, 50} << 1 << 0;
    // max/2 - 1 bytes, a newline, and max/2 bytes make exactly max bytes (for an even limit), so
    // they fit together.
    QTest::newRow("two filling one message") << QVector<int>{max / 2 - 1, max / 2} << 1 << 0;
    // One byte more than max together, so each link goes into its own message.
    QTest::newRow("one byte more") << QVector<int>{max / 2, max / 2} << 2 << 0;
    // A link of exactly the limit fills a message alone, so three messages.
    QTest::newRow("one link of the limit") << QVector<int>{40, max, 40} << 3 << 0;
    // The link over the limit is left out and counted; the two short ones share one message.
    QTest::newRow("a link over the limit") << QVector<int>{40, max + 1, 40} << 1 << 1;
    // Nothing fits: one empty message, and both links counted as left out.
    QTest::newRow("only links over the limit") << QVector<int>{max + 1, max + 2} << 1 << 2;
    // 3000 links of 1000 bytes, which split into three messages under the limit.
    QTest::newRow("thousands of links") << QVector<int>(3000, 1000) << 3 << 0;
}

void StartupTest::linksMessages()
{
    QFETCH(QVector<int>, lengths);
    QFETCH(int, messages);
    QFETCH(int, leftOut);

    QList<QUrl> links;
    QStringList fitting;
    for (int i = 0; i < lengths.size(); ++i) {
        // The index as number keeps links of the same length apart.
        links.append(linkOfLength(lengths.at(i), i));
        // Only links up to the limit are expected in the messages, in their original order.
        if (lengths.at(i) <= SingleApplication::kMaxMessageBytes) {
            fitting.append(links.last().toString(QUrl::FullyEncoded));
        }
    }
    // Starts at -1, so a call that never writes the count fails the comparison.
    int counted = -1;
    const QStringList made = ::linksMessages(links, &counted);
    QCOMPARE(made.size(), messages);
    QCOMPARE(counted, leftOut);
    // Each within the limit, all together the fitting links in order.
    for (const QString& message : made) {
        // Each message within the limit when encoded as UTF-8.
        QVERIFY(message.toUtf8().size() <= SingleApplication::kMaxMessageBytes);
    }
    // Joining the messages gives back every fitting link, in order and with none lost.
    QCOMPARE(made.join(QLatin1Char('\n')), fitting.join(QLatin1Char('\n')));
}

// Runs the tests without a GUI application in the test process; the program under test runs as its
// own process.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
