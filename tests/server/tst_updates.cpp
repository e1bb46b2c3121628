#include <memory>
#include <utility>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDomElement>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include "advisoryupdatedialog.h"
#include "filesizelimit.h"
#include "logcapture.h"
#include "modalwatcher.h"
#include "residentgrowth.h"
#include "servercommunicator.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "testcertificate.h"
#include "testhttpserver.h"
#include "updatedownloader.h"
#include "updateprogressdialog.h"

using server_communications::AdvisoryUpdateDialog;
using server_communications::ServerCommunicator;
using server_communications::UpdateDownloader;
using server_communications::UpdateProgressDialog;
using testsupport::HttpRoute;
using testsupport::ModalWatcher;
using testsupport::TestHttpServer;

namespace {

const int kGuardMs = 20000;
// The package: a script that writes how it was started, as one line of
// "[path][argument]... <pid> <session> <process group>" into the runs file
// (set up by initTestCase).
QByteArray g_package;
QString g_runsFile;
// Right digest, but not a program this system can run.
const char kForeignProgram[] = "MZ\x90\0\3\0\0\0 a program of another system";
const QByteArray kForeignPackage(kForeignProgram, sizeof(kForeignProgram) - 1);

const QString kOwnSession = QStringLiteral(" in a session of its own");

// The starts of packages in this test, one line each: "[path][argument]..."
// and where it ran. A package is started as a detached program is, leading
// a session and a process group of its own: it outlives the program and the
// terminal the program was started from, and a signal to the program's group
// does not reach it.
QStringList runs()
{
    QFile file(g_runsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        QStringList ids =
            line.section(QLatin1Char(']'), -1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        line.truncate(line.lastIndexOf(QLatin1Char(']')) + 1);
        if (ids.size() != 3) {
            line += QStringLiteral(" with no session recorded");
        } else if (ids.at(1) == ids.at(0) && ids.at(2) == ids.at(0)) {
            line += kOwnSession;
        } else {
            line += QStringLiteral(" in session %1, process group %2 (the program's: %3, %4)")
                        .arg(ids.at(1), ids.at(2))
                        .arg(::getsid(0))
                        .arg(::getpgrp());
        }
    }
    return lines;
}

QString runLine(const QString& path, const QStringList& arguments)
{
    return QLatin1Char('[') +
           QStringList(QStringList{path} + arguments).join(QStringLiteral("][")) +
           QLatin1Char(']') + kOwnSession;
}

QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray offerXml(const QString& type, const QString& url, const QString& hash)
{
    return "<auto_update><update_type>" + type.toUtf8() + "</update_type><pack_url>" +
           url.toHtmlEscaped().toUtf8() + "</pack_url><pack_hash>" + hash.toUtf8() +
           "</pack_hash></auto_update>";
}

QByteArray reply(const QByteArray& offers)
{
    return "<login_reply><properties><property name=\"SampleURLs\"><value>applied</value>"
           "</property></properties><news>" +
           offers + "</news></login_reply>";
}

void ignoreRoot(const QDomElement&)
{}

// The program leaves its event loop (an accepted package ends the run): the
// test runs the application's loop as main would, guarded against a hang.
bool leavesEventLoop()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(kGuardMs);
    return QCoreApplication::exec() == 0;
}

QList<AdvisoryUpdateDialog*> advisoryDialogs()
{
    QList<AdvisoryUpdateDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<AdvisoryUpdateDialog*>(widget)) {
            dialogs.append(dialog);
        }
    }
    return dialogs;
}

AdvisoryUpdateDialog* openAdvisoryDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AdvisoryUpdateDialog*>(widget);
        if (dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

QAbstractButton* button(QDialog* dialog, const char* box, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox*>(QLatin1String(box))->button(which);
}

// Downloads of the package (the downloader may also ask for its size alone).
int gets(const TestHttpServer& server, const QByteArray& path = "/package.sh")
{
    int count = 0;
    for (const testsupport::HttpRequest& request : server.requestsFor(path)) {
        count += request.method == "GET" ? 1 : 0;
    }
    return count;
}

bool isExecutableByOwnerOnly(const QString& path)
{
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return (permissions & QFileDevice::ExeOwner) &&
           !(permissions & (QFileDevice::ExeGroup | QFileDevice::ExeOther |
                            QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Packages started by the runs of a test, which go on on their own.
int g_startedPackages = 0;

// One run's communicator with what main hands it.
struct Run
{
    explicit Run(const QString& folder)
        : communicator(QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"), folder, nullptr,
                       &packagePath, &packageArgs)
        , finished(&communicator, &ServerCommunicator::loginFinished)
        , trayNotices(&communicator, &ServerCommunicator::trayUpdate)
    {}
    ~Run() { g_startedPackages += packagePath.isEmpty() ? 0 : 1; }

    int login(const QString& url)
    {
        return communicator.start(QStringLiteral("<login_request/>"), url, 840, &ignoreRoot);
    }

    QString packagePath;
    QStringList packageArgs;
    ServerCommunicator communicator;
    QSignalSpy finished;
    QSignalSpy trayNotices;
};

} // namespace

class UpdatesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offersThatWaitForNothing_data();
    void offersThatWaitForNothing();
    void advisoryAnsweredNo_data();
    void advisoryAnsweredNo();
    void advisoryAnsweredYes();
    void mandatoryShowsProgressWithoutCancel();
    void forcedAndSilentAreUnseen_data();
    void forcedAndSilentAreUnseen();
    void digests_data();
    void digests();
    void onlyHttps_data();
    void onlyHttps();
    void cancelled_data();
    void cancelled();
    void packageLargerThanTheDisk_data();
    void packageLargerThanTheDisk();
    void packageArguments_data();
    void packageArguments();
    void trayNoticeClicked();
    void progressPercent_data();
    void progressPercent();
    void packageFolder();
    void manyLoginsAskOneQuestion();
    void oneDownloadAtATime();
    void aNewPackageReplacesAnOlderOne();

private:
    QString packageUrl(TestHttpServer& server) const
    {
        return server.url(QStringLiteral("/package.sh")).toString();
    }
    QString packageUrl() { return packageUrl(m_server); }
    QString loginUrl() const { return m_server.url(QStringLiteral("/login")).toString(); }
    QString downloaded() const { return m_folder + QStringLiteral("package.sh"); }
    void serveReplies(const QList<QByteArray>& replies);

    QTemporaryDir m_work;
    QString m_folder;
    testsupport::TestCertificate m_certificate;
    TestHttpServer m_server;
    TestHttpServer m_plainServer;
};

void UpdatesTest::initTestCase()
{
    g_runsFile = m_work.filePath(QStringLiteral("runs.txt"));
    // Fields 5 and 6 of /proc/<pid>/stat, after the name in brackets, are
    // the process group and the session; the line is written at once, so
    // that a test never reads half of it.
    g_package = "#!/bin/sh\n"
                "stat=$(cat /proc/$$/stat)\n"
                "line=$(printf '[%s]' \"$0\" \"$@\")\n"
                "set -- ${stat##*) }\n"
                "printf '%s %s %s %s\\n' \"$line\" $$ \"$4\" \"$3\" >> '" +
                g_runsFile.toUtf8() + "'\n";
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_certificate.create(m_work.path()));
    m_certificate.trustInThisProcess();
    m_server.useTls(m_certificate.certificate(), m_certificate.key());
    QVERIFY(m_server.listen());
    QVERIFY(m_plainServer.listen());
    QCOMPARE(m_server.url().scheme(), QStringLiteral("https"));
    m_folder = m_work.filePath(QStringLiteral("updates")) + QLatin1Char('/');
}

void UpdatesTest::init()
{
    QDir(m_folder).removeRecursively();
    QFile::remove(g_runsFile);
    m_server.clearRequests();
    m_plainServer.clearRequests();
    m_server.setRoute("/package.sh", HttpRoute::ok(g_package, "application/octet-stream"));
    m_plainServer.setRoute("/package.sh", HttpRoute::ok(g_package, "application/octet-stream"));
    settings::ServerCommunicationsSettings_NextUpdateTime.setValue(QDate::currentDate());
    settings::ServerCommunicationsSettings_UpdatePeriod.setValue(3);
}

void UpdatesTest::cleanup()
{
    // A package started late must not write into the next test's runs.
    const int started = std::exchange(g_startedPackages, 0);
    QTRY_COMPARE(runs().size(), started);
    // The servers run on this thread: a request a test's client sent just
    // before it cancelled is still in its socket when the test ends, and
    // would be logged as one of the next test's. The clients are gone by
    // now, so each connection is taken (one still waiting to be accepted,
    // too), read and closed here.
    for (TestHttpServer* server : {&m_server, &m_plainServer}) {
        server->dropStalled();
        QCoreApplication::processEvents();
        QTRY_COMPARE(server->openConnections(), 0);
    }
    // Without the main window as their parent the dialogs stay behind.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        delete qobject_cast<AdvisoryUpdateDialog*>(widget);
    }
}

void UpdatesTest::serveReplies(const QList<QByteArray>& replies)
{
    auto next = std::make_shared<int>(0);
    m_server.setHandler("/login", [replies, next](const testsupport::HttpRequest&) {
        return HttpRoute::ok(replies.value((*next)++), "text/xml");
    });
}

void UpdatesTest::offersThatWaitForNothing_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("dueInDays");
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("trayNotices");

    QTest::newRow("advisory not due yet") << QStringList{"advisory"} << 1 << 1 << 0;
    QTest::newRow("two advisories not due yet")
        << QStringList{"advisory", "advisory"} << 1 << 2 << 0;
    QTest::newRow("tray due today") << QStringList{"tray"} << 0 << 1 << 1;
    QTest::newRow("tray due since yesterday") << QStringList{"tray"} << -1 << 1 << 1;
    QTest::newRow("tray not due yet") << QStringList{"tray"} << 1 << 1 << 0;
    QTest::newRow("unknown type") << QStringList{"beta"} << 0 << 1 << 0;
    QTest::newRow("types in another case")
        << QStringList{"Forced", "ADVISORY", "Tray", "Mandatory"} << 0 << 1 << 0;
    QTest::newRow("no type") << QStringList{""} << 0 << 1 << 0;
}

void UpdatesTest::offersThatWaitForNothing()
{
    QFETCH(QStringList, types);
    QFETCH(int, dueInDays);
    QFETCH(int, finished);
    QFETCH(int, trayNotices);

    settings::ServerCommunicationsSettings_NextUpdateTime.setValue(
        QDate::currentDate().addDays(dueInDays));
    QByteArray offers;
    for (const QString& type : types) {
        offers += offerXml(type, packageUrl(), digestOf(g_package));
    }
    serveReplies({reply(offers)});

    Run run(m_folder);
    ModalWatcher modal;
    QCOMPARE(run.login(loginUrl()), 1);
    QVERIFY(run.communicator.loginSucceeded());
    // The start goes on: the window shows, and nothing is downloaded or asked.
    QCOMPARE(run.finished.count(), finished);
    QCOMPARE(run.trayNotices.count(), trayNotices);
    QVERIFY(!openAdvisoryDialog());
    QCOMPARE(modal.shown(), 0);
    QVERIFY(m_server.requestsFor("/package.sh").isEmpty());
    QVERIFY(run.packagePath.isEmpty());
}

void UpdatesTest::advisoryAnsweredNo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("week");
    QTest::addColumn<int>("days");

    QTest::newRow("No") << "no" << false << 5;
    QTest::newRow("No, not for a week") << "no" << true << 7;
    QTest::newRow("title bar's close button") << "close" << false << 5;
    QTest::newRow("Escape") << "escape" << false << 5;
    QTest::newRow("Escape, not for a week") << "escape" << true << 7;
}

void UpdatesTest::advisoryAnsweredNo()
{
    QFETCH(QString, answer);
    QFETCH(bool, week);
    QFETCH(int, days);

    settings::ServerCommunicationsSettings_UpdatePeriod.setValue(5);
    const QByteArray offer = reply(offerXml("advisory", packageUrl(), digestOf(g_package)));
    serveReplies({offer, offer});
    Run run(m_folder);
    QCOMPARE(run.login(loginUrl()), 1);

    // Due today: the question waits, and with it the first show.
    AdvisoryUpdateDialog* dialog = openAdvisoryDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Fennow"));
    QCOMPARE(run.finished.count(), 0);

    dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxRemind"))->setChecked(week);
    if (answer == QLatin1String("no")) {
        button(dialog, "buttonBox", QDialogButtonBox::No)->click();
    } else if (answer == QLatin1String("close")) {
        dialog->close();
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(settings::ServerCommunicationsSettings_NextUpdateTime.value(),
             QDate::currentDate().addDays(days));
    QVERIFY(m_server.requestsFor("/package.sh").isEmpty());

    // Until that day the next logins ask nothing.
    run.finished.clear();
    QCOMPARE(run.communicator.sendRequest(), 1);
    QCOMPARE(run.finished.count(), 1);
    QVERIFY(!openAdvisoryDialog());
}

void UpdatesTest::advisoryAnsweredYes()
{
    serveReplies({reply(offerXml("advisory", packageUrl(), digestOf(g_package)))});
    Run run(m_folder);
    QCOMPARE(run.login(loginUrl()), 1);
    AdvisoryUpdateDialog* dialog = openAdvisoryDialog();
    QVERIFY(dialog);

    bool cancellable = false;
    ModalWatcher modal({[&](QDialog* progress) {
        QVERIFY(qobject_cast<UpdateProgressDialog*>(progress));
        const auto* cancel =
            progress->findChild<QDialogButtonBox*>(QStringLiteral("pushButtonCancel"));
        cancellable = cancel->isVisible() && cancel->isEnabled() &&
                      (progress->windowFlags() & Qt::WindowCloseButtonHint);
    }});
    // The download runs in the progress dialog inside the answer.
    button(dialog, "buttonBox", QDialogButtonBox::Yes)->click();
    QCOMPARE(modal.shown(), 1);
    QVERIFY(cancellable);

    QVERIFY(leavesEventLoop());
    QCOMPARE(run.finished.count(), 0);
    QCOMPARE(run.packagePath, downloaded());
    QCOMPARE(run.packageArgs, QStringList{"/update=advisory"});
    QVERIFY(isExecutableByOwnerOnly(downloaded()));
    QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), {"/update=advisory"})});
}

void UpdatesTest::mandatoryShowsProgressWithoutCancel()
{
    serveReplies({reply(offerXml("mandatory", packageUrl(), digestOf(g_package)))});
    Run run(m_folder);
    bool checked = false;
    ModalWatcher modal({[&](QDialog* progress) {
        const auto* cancel =
            progress->findChild<QDialogButtonBox*>(QStringLiteral("pushButtonCancel"));
        QVERIFY(!cancel->isVisible());
        QVERIFY(!cancel->isEnabled());
        QVERIFY(!(progress->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(progress->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(!(progress->windowFlags() & Qt::WindowContextHelpButtonHint));
        checked = true;
    }});
    // The dialog runs, and the package arrives, within the login's wait.
    QCOMPARE(run.login(loginUrl()), 1);
    QCOMPARE(modal.shown(), 1);
    QVERIFY(checked);
    QVERIFY(leavesEventLoop());
    QCOMPARE(run.finished.count(), 0);
    QCOMPARE(run.packagePath, downloaded());
    QCOMPARE(run.packageArgs, QStringList{"/update=mandatory"});
    QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), {"/update=mandatory"})});
}

void UpdatesTest::forcedAndSilentAreUnseen_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");   // of the package on the server, as sent
    QTest::addColumn<bool>("userParts"); // the addresses carry a user and a password

    QTest::newRow("forced") << "forced"
                            << "package.sh" << false;
    QTest::newRow("silent") << "silent"
                            << "package.sh" << false;
    // Whatever the server names it, the package stays in its folder and is
    // started as one program with the offers' arguments, no shell between.
    QTest::newRow("a name climbing up") << "forced"
                                        << "..%2F..%2F..%2Fescape.sh" << false;
    QTest::newRow("a leading dash") << "forced"
                                    << "-rf" << false;
    QTest::newRow("shell characters") << "silent"
                                      << "a;b$(touch%20x)%60id%60|c'%22*.sh" << false;
    QTest::newRow("a line end") << "forced"
                                << "line%0Aend%0D.sh" << false;
    QTest::newRow("400 characters") << "forced" << QString(396, QLatin1Char('p')) + ".sh" << false;
    // The log shows every address without its user part.
    QTest::newRow("addresses with user parts") << "forced"
                                               << "package.sh" << true;
}

void UpdatesTest::forcedAndSilentAreUnseen()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, userParts);

    QUrl package = QUrl::fromEncoded("/dir/" + name.toUtf8());
    m_server.setRoute(package.path(QUrl::FullyEncoded).toLatin1(),
                      HttpRoute::ok(g_package, "application/octet-stream"));
    package = m_server.url().resolved(package);
    QUrl login = m_server.url(QStringLiteral("/login"));
    if (userParts) {
        package.setUserInfo(QStringLiteral("dave:pack-secret"));
        login.setUserInfo(QStringLiteral("alice:login-secret"));
    }
    serveReplies(
        {reply(offerXml(type, QString::fromUtf8(package.toEncoded()), digestOf(g_package)))});
    Run run(m_folder);
    ModalWatcher modal;
    testsupport::LogCapture log;
    QCOMPARE(run.login(login.toString()), 1);
    // Nothing shows, the window included, and the run ends with the package.
    QVERIFY(leavesEventLoop());
    QCOMPARE(modal.shown(), 0);
    QVERIFY(!openAdvisoryDialog());
    QCOMPARE(run.finished.count(), 0);
    QCOMPARE(run.packageArgs, QStringList{"/update=" + type});

    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::System);
    QCOMPARE(files.size(), 1);
    QCOMPARE(run.packagePath, m_folder + files.first());
    QVERIFY(isExecutableByOwnerOnly(run.packagePath));
    // Started once, with exactly its path and the offer's argument.
    QTRY_COMPARE(runs(), QStringList{runLine(run.packagePath, {"/update=" + type})});
    QVERIFY(!QFile::exists(QStringLiteral("x")));

    QCOMPARE(log.text().count(QStringLiteral("Server Returned:")), 1);
    if (userParts) {
        for (const char* secret : {"alice", "login-secret", "dave", "pack-secret"}) {
            QVERIFY2(!log.text().contains(QLatin1String(secret)), secret);
        }
        // The addresses themselves are still there.
        QVERIFY(log.text().contains(QStringLiteral("<pack_url>") + m_server.url().toString() +
                                    QStringLiteral("dir/package.sh</pack_url>")));
        QVERIFY(log.text().contains(QStringLiteral("Downloading update: ") +
                                    m_server.url().toString() + QStringLiteral("dir/package.sh")));
    }
}

void UpdatesTest::digests_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right") << digestOf(g_package) << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("upper case") << digestOf(g_package).toUpper() << false;
    QTest::newRow("another file's") << digestOf("other") << false;
    QTest::newRow("with a blank") << digestOf(g_package) + " " << false;
    QTest::newRow("after a blank") << " " + digestOf(g_package) << false;
}

void UpdatesTest::digests()
{
    QFETCH(QString, hash);
    QFETCH(bool, accepted);

    serveReplies({reply(offerXml("forced", packageUrl(), hash))});
    Run run(m_folder);
    QCOMPARE(run.login(loginUrl()), 1);
    if (accepted) {
        QVERIFY(leavesEventLoop());
        QCOMPARE(run.packagePath, downloaded());
        QVERIFY(isExecutableByOwnerOnly(downloaded()));
        QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), {"/update=forced"})});
        return;
    }
    // One failure, one loginFinished: the window shows and the run goes on.
    QTRY_COMPARE(run.finished.count(), 1);
    QVERIFY(run.packagePath.isEmpty());
    QVERIFY(run.packageArgs.isEmpty());
    // The package is left where it is, never made executable.
    QVERIFY(QFile::exists(downloaded()));
    QVERIFY(!(QFileInfo(downloaded()).permissions() & QFileDevice::ExeOwner));
    QVERIFY(!ServerCommunicator::checkPackageHash(downloaded(), hash));
    QVERIFY(ServerCommunicator::checkPackageHash(downloaded(), digestOf(g_package)));
    QVERIFY(!ServerCommunicator::checkPackageHash(m_folder + "missing", digestOf(QByteArray())));
    QCOMPARE(run.finished.count(), 1);
    QVERIFY(runs().isEmpty());
}

void UpdatesTest::onlyHttps_data()
{
    QTest::addColumn<bool>("httpsLogin");
    QTest::addColumn<QString>("type");
    // Set: the package is offered over https, and its server sends it on
    // to this address ("plain" stands for the package over http).
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("logged");

    QTest::newRow("login over http") << false << "forced"
                                     << ""
                                     << "";
    QTest::newRow("package over http") << true << "forced"
                                       << ""
                                       << "";
    QTest::newRow("mandatory package over http") << true << "mandatory"
                                                 << ""
                                                 << "";
    // Nothing is asked or shown for what could not be installed.
    QTest::newRow("advisory, login over http") << false << "advisory"
                                               << ""
                                               << "";
    QTest::newRow("tray, package over http") << true << "tray"
                                             << ""
                                             << "";
    // A package stays on https through every redirect.
    QTest::newRow("redirected to http") << true << "forced"
                                        << "plain"
                                        << "this download stays on https";
    QTest::newRow("mandatory, redirected to http") << true << "mandatory"
                                                   << "plain"
                                                   << "this download stays on https";
    QTest::newRow("redirected to file:") << true << "forced"
                                         << "file"
                                         << "refusing a redirect to file";
    QTest::newRow("redirected to data:") << true << "forced"
                                         << "data:application/octet-stream;base64,IyEvYmluL3NoCg=="
                                         << "refusing a redirect to data";
    QTest::newRow("redirected to ftp:") << true << "forced"
                                        << "ftp://127.0.0.1/package.sh"
                                        << "refusing a redirect to ftp";
}

void UpdatesTest::onlyHttps()
{
    QFETCH(bool, httpsLogin);
    QFETCH(QString, type);
    QFETCH(QString, redirect);
    QFETCH(QString, logged);

    QString url = httpsLogin ? packageUrl(m_plainServer) : packageUrl();
    if (!redirect.isEmpty()) {
        // The same package, right digest and all, waits at the other end.
        const QString local = m_work.filePath(QStringLiteral("package.sh"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(g_package);
        file.close();
        const QString target = redirect == QLatin1String("plain") ? packageUrl(m_plainServer)
                               : redirect == QLatin1String("file")
                                   ? QUrl::fromLocalFile(local).toString()
                                   : redirect;
        m_server.setRoute("/moved.sh", HttpRoute::redirect(target.toUtf8()));
        url = m_server.url(QStringLiteral("/moved.sh")).toString();
    }
    testsupport::LogCapture log;
    const QByteArray body = reply(offerXml(type, url, digestOf(g_package)));
    m_server.setRoute("/login", HttpRoute::ok(body, "text/xml"));
    m_plainServer.setRoute("/login", HttpRoute::ok(body, "text/xml"));

    Run run(m_folder);
    ModalWatcher modal;
    const QString login =
        httpsLogin ? loginUrl() : m_plainServer.url(QStringLiteral("/login")).toString();
    QCOMPARE(run.login(login), 1);
    // A failed download ends the exchange.
    QTRY_COMPARE(run.finished.count(), 1);
    QCOMPARE(run.trayNotices.count(), 0);
    QVERIFY(!openAdvisoryDialog());
    // Only the progress of a mandatory download that was begun shows.
    QCOMPARE(modal.shown(), type == QLatin1String("mandatory") && !redirect.isEmpty() ? 1 : 0);
    QVERIFY(m_server.requestsFor("/package.sh").isEmpty());
    QVERIFY(m_plainServer.requestsFor("/package.sh").isEmpty());
    QVERIFY(run.packagePath.isEmpty());
    QCOMPARE(gets(m_server, "/moved.sh"), redirect.isEmpty() ? 0 : 1);
    if (!logged.isEmpty()) {
        QCOMPARE(log.text().count(logged), 1);
    }
    // No package is left that could run.
    QVERIFY(QDir(m_folder).entryList(QDir::Files | QDir::System).isEmpty());
}

void UpdatesTest::cancelled_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("how");

    QTest::newRow("advisory, Cancel") << "advisory"
                                      << "cancel";
    QTest::newRow("advisory, Escape") << "advisory"
                                      << "escape";
    // Without a Cancel button Escape still ends it.
    QTest::newRow("mandatory, Escape") << "mandatory"
                                       << "escape";
}

void UpdatesTest::cancelled()
{
    QFETCH(QString, type);
    QFETCH(QString, how);

    HttpRoute stalled = HttpRoute::ok(g_package, "application/octet-stream");
    stalled.stallAfter = 10;
    m_server.setRoute("/package.sh", stalled);
    serveReplies({reply(offerXml(type, packageUrl(), digestOf(g_package)))});
    Run run(m_folder);

    // Once the download has begun (its answer stalled: not the answer to
    // the downloader's question for the size alone), the user ends it.
    ModalWatcher modal({[&](QDialog* progress) {
        const auto end = [this, progress, how] {
            if (m_server.stalledCount() == 0 || !progress->isVisible()) {
                return;
            }
            if (how == QLatin1String("cancel")) {
                button(progress, "pushButtonCancel", QDialogButtonBox::Cancel)->click();
            } else {
                QTest::keyClick(progress, Qt::Key_Escape);
            }
        };
        // The server counts a stalled answer just after it says so.
        connect(&m_server, &TestHttpServer::responseDone, progress,
                [progress, end] { QTimer::singleShot(0, progress, end); });
        end();
    }});
    QCOMPARE(run.login(loginUrl()), 1);
    if (type == QLatin1String("advisory")) {
        button(openAdvisoryDialog(), "buttonBox", QDialogButtonBox::Yes)->click();
    }
    QCOMPARE(modal.shown(), 1);
    QCOMPARE(run.finished.count(), 1);
    QVERIFY(run.packagePath.isEmpty());
    // The partial package is gone.
    QVERIFY(!QFile::exists(downloaded()));
    m_server.dropStalled();
}

void UpdatesTest::packageLargerThanTheDisk_data()
{
    QTest::addColumn<bool>("lengthTold");

    QTest::newRow("endless") << false;
    QTest::newRow("a length of 1 TiB told") << true;
}

void UpdatesTest::packageLargerThanTheDisk()
{
    QFETCH(bool, lengthTold);

    HttpRoute endless = HttpRoute::ok(QByteArray(), "application/octet-stream");
    endless.patternLength = qint64(1) << 40;
    endless.sendContentLength = lengthTold;
    m_server.setRoute("/package.sh", endless);
    serveReplies({reply(offerXml("forced", packageUrl(), digestOf(g_package)))});

    // The disk is full after 16 MiB.
    const int mib = 1024 * 1024;
    const auto saved = testsupport::limitFileSize(16 * mib);
    QVERIFY(saved);
    const auto restore = qScopeGuard([&saved] { testsupport::restoreFileSizeLimit(*saved); });
    const testsupport::ResidentGrowth growth;
    Run run(m_folder);
    QCOMPARE(run.login(loginUrl()), 1);
    // The failed download ends the exchange; memory stayed flat meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kGuardMs);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps up to 256 MiB of freed blocks aside; a
    // package held in memory would grow far past it.
    const int boundMiB = 512;
#else
    const int boundMiB = 24;
#endif
    QVERIFY2(growth.kib() < boundMiB * 1024,
             qPrintable(QStringLiteral("grew by %1 KiB").arg(growth.kib())));
    QVERIFY(run.packagePath.isEmpty());
    QVERIFY(!QFile::exists(downloaded()));
    m_server.dropStalled();
}

void UpdatesTest::packageArguments_data()
{
    QTest::addColumn<QList<QStringList>>("replies");
    QTest::addColumn<QStringList>("arguments");

    // Offer types, one list per login; "-wrong" marks a package whose digest
    // does not match, so that its run goes on to the next login, "-foreign"
    // one with the right digest that this system cannot start.
    using Replies = QList<QStringList>;
    QTest::newRow("forced, then a due tray offer")
        << Replies{{"forced", "tray"}} << QStringList{"/update=forced", "/update=tray"};
    QTest::newRow("tray, then forced")
        << Replies{{"tray", "forced"}} << QStringList{"/update=tray", "/update=forced"};
    QTest::newRow("mandatory, then tray: copied when the package arrived")
        << Replies{{"mandatory", "tray"}} << QStringList{"/update=mandatory"};
    QTest::newRow("gathered over repeated logins")
        << Replies{{"forced-wrong"}, {"tray", "silent-wrong"}, {"forced"}}
        << QStringList{"/update=forced", "/update=tray", "/update=silent", "/update=forced"};
    QTest::newRow("an advisory offer starts afresh")
        << Replies{{"forced-wrong"}, {"advisory", "silent"}}
        << QStringList{"/update=advisory", "/update=silent"};
    // Once a package is accepted, no later offer touches it. A mandatory
    // package arrives within its offer, so that the next offer of the same
    // reply finds it accepted; a forced one is still on its way then, and
    // the same package offered after it waits (oneDownloadAtATime).
    QTest::newRow("mandatory, then the same package again")
        << Replies{{"mandatory", "mandatory"}} << QStringList{"/update=mandatory"};
    QTest::newRow("mandatory, then the same package as forced")
        << Replies{{"mandatory", "forced"}} << QStringList{"/update=mandatory"};
    // One that cannot start ends nothing and is not taken again in the run.
    QTest::newRow("a package that cannot start, then another")
        << Replies{{"forced-foreign"},
                   {"mandatory-foreign", "advisory-foreign", "tray-foreign", "silent"}}
        << QStringList{"/update=forced", "/update=silent"};
}

void UpdatesTest::packageArguments()
{
    QFETCH(QList<QStringList>, replies);
    QFETCH(QStringList, arguments);

    m_server.setRoute("/foreign.exe", HttpRoute::ok(kForeignPackage, "application/octet-stream"));
    const QString foreign = m_server.url(QStringLiteral("/foreign.exe")).toString();
    QList<QByteArray> bodies;
    for (const QStringList& types : replies) {
        QByteArray offers;
        for (QString type : types) {
            if (type.endsWith(QLatin1String("-foreign"))) {
                type.remove(QLatin1String("-foreign"));
                offers += offerXml(type, foreign, digestOf(kForeignPackage));
                continue;
            }
            const bool wrong = type.endsWith(QLatin1String("-wrong"));
            type.remove(QLatin1String("-wrong"));
            offers += offerXml(type, packageUrl(), wrong ? digestOf("x") : digestOf(g_package));
        }
        bodies.append(reply(offers));
    }
    serveReplies(bodies);

    testsupport::LogCapture log;
    Run run(m_folder);
    for (int i = 0; i < bodies.size(); ++i) {
        QCOMPARE(i == 0 ? run.login(loginUrl()) : run.communicator.sendRequest(), 1);
        if (i + 1 < bodies.size()) {
            // The failed package ends that login's exchange.
            QTRY_COMPARE(run.finished.count(), i + 1);
            QVERIFY(run.packagePath.isEmpty());
        }
    }
    QVERIFY(leavesEventLoop());
    QCOMPARE(run.packageArgs, arguments);
    // The package started is the one accepted, whole, and started once.
    QFile started(run.packagePath);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll(), g_package);
    QTRY_COMPARE(runs(), QStringList{runLine(run.packagePath, arguments)});
    // One that could not start was fetched once, and that was said once.
    const int foreignGets = gets(m_server, "/foreign.exe");
    QVERIFY(foreignGets <= 1);
    QCOMPARE(log.text().count(QStringLiteral("foreign.exe cannot be started: ")), foreignGets);
}

void UpdatesTest::trayNoticeClicked()
{
    serveReplies({reply(offerXml("tray", packageUrl(), digestOf(g_package)))});
    QSystemTrayIcon trayIcon;
    Run run(m_folder);
    run.communicator.showTrayOffers(&trayIcon);
    ModalWatcher modal({[](QDialog* progress) {
        QVERIFY(progress->findChild<QDialogButtonBox*>(QStringLiteral("pushButtonCancel"))
                    ->isVisible());
    }});
    QCOMPARE(run.login(loginUrl()), 1);
    QCOMPARE(run.trayNotices.count(), 1);
    QCOMPARE(run.finished.count(), 1);
    QVERIFY(m_server.requestsFor("/package.sh").isEmpty());

    // A click downloads with the progress dialog; a second click does nothing.
    emit trayIcon.messageClicked();
    QCOMPARE(modal.shown(), 1);
    emit trayIcon.messageClicked();
    QCOMPARE(modal.shown(), 1);
    QVERIFY(leavesEventLoop());
    QCOMPARE(gets(m_server), 1);
    QCOMPARE(run.packageArgs, QStringList{"/update=tray"});
    QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), {"/update=tray"})});
}

void UpdatesTest::progressPercent_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<bool>("sizeKnown");
    QTest::addColumn<int>("percent");

    QTest::newRow("50 of 200") << 200 << 50 << true << 25;
    QTest::newRow("199 of 200") << 200 << 199 << true << 99;
    QTest::newRow("half of 3 MiB") << 3 * 1024 * 1024 << 3 * 512 * 1024 << true << 50;
    QTest::newRow("size never told") << 200 << 100 << false << -1;
}

void UpdatesTest::progressPercent()
{
    QFETCH(int, size);
    QFETCH(int, stallAfter);
    QFETCH(bool, sizeKnown);
    QFETCH(int, percent);

    const QByteArray body(size, 'p');
    HttpRoute route = HttpRoute::ok(body, "application/octet-stream");
    route.stallAfter = stallAfter;
    route.sendContentLength = sizeKnown;
    m_plainServer.setRoute("/package.sh", route);

    UpdateDownloader downloader(nullptr, QStringLiteral("Fennow"), QString(), m_folder,
                                digestOf(body), {});
    QSignalSpy progress(&downloader, &UpdateDownloader::downloadProgress);
    QSignalSpy finished(&downloader, &UpdateDownloader::downloadFinished);
    QSignalSpy failed(&downloader, &UpdateDownloader::downloadError);
    downloader.start(packageUrl(m_plainServer), false, false);
    QTRY_COMPARE(m_plainServer.stalledCount(), 1);
    if (sizeKnown) {
        QTRY_COMPARE(progress.isEmpty() ? -1 : progress.last().at(0).toInt(), percent);
        for (const QList<QVariant>& signal : qAsConst(progress)) {
            QVERIFY(signal.at(0).toInt() <= percent);
        }
        m_plainServer.releaseStalled();
        QVERIFY(finished.wait(kGuardMs));
    } else {
        // While no size is known nothing is reported; the end is whole.
        QTRY_COMPARE(QFileInfo(downloaded()).size(), qint64(stallAfter));
        QVERIFY(progress.isEmpty());
        m_plainServer.dropStalled();
        QTRY_COMPARE(finished.count() + failed.count(), 1);
    }
    QCOMPARE(progress.last().at(0).toInt(), 100);
}

void UpdatesTest::packageFolder()
{
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Owner, group and others; the "user" flags depend on who runs the test.
    const auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077);
    };
    const QString fresh = m_work.filePath(QStringLiteral("a/b/updates/"));
    QVERIFY(ServerCommunicator::preparePackageFolder(fresh));
    QCOMPARE(mode(m_work.filePath(QStringLiteral("a/b/updates"))), ownerOnly);

    // A folder others could enter is closed to them first.
    const QString open = m_work.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    QVERIFY(QFile::setPermissions(open, ownerOnly | QFileDevice::ReadOther | QFileDevice::ExeOther |
                                            QFileDevice::WriteGroup));
    QVERIFY(ServerCommunicator::preparePackageFolder(open));
    QCOMPARE(mode(open), ownerOnly);

    // A link or a file in its place is refused.
    const QString link = m_work.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(open, link));
    QVERIFY(!ServerCommunicator::preparePackageFolder(link));
    const QString file = m_work.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!ServerCommunicator::preparePackageFolder(file));
    QVERIFY(!ServerCommunicator::preparePackageFolder(QString()));
}

void UpdatesTest::manyLoginsAskOneQuestion()
{
    // The same due offer at every repeated login, a few hundred times, then
    // an error that stops the repeat.
    const int logins = 200;
    const QByteArray offer = reply(offerXml("advisory", packageUrl(), digestOf(g_package)));
    auto served = std::make_shared<int>(0);
    m_server.setHandler("/login", [offer, served](const testsupport::HttpRequest&) {
        HttpRoute route = HttpRoute::ok(offer, "text/xml");
        route.status = ++*served > logins ? 500 : 200;
        return route;
    });

    Run run(m_folder);
    run.communicator.setMillisecondsPerMinute(1);
    QCOMPARE(run.communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 1, &ignoreRoot),
             1);
    const int ownObjects = run.communicator.findChildren<QObject*>().size();
    QVERIFY(openAdvisoryDialog());
    QCheckBox* remind =
        openAdvisoryDialog()->findChild<QCheckBox*>(QStringLiteral("checkBoxRemind"));
    remind->setChecked(true);

    // Every later offer goes to the open question: one window, unchanged,
    // and the exchange still waits for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(*served, logins + 1, 60000);
    QTRY_COMPARE(run.finished.count(), 1);
    QCOMPARE(advisoryDialogs().size(), 1);
    QVERIFY(openAdvisoryDialog());
    QVERIFY(remind->isChecked());
    // Nothing was left behind by the logins: no reply, no object.
    QTRY_VERIFY(run.communicator.networkAccessManager()->findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(run.communicator.findChildren<QObject*>().size(), ownObjects);

    // Answered, the next due offer asks afresh in the same window.
    button(openAdvisoryDialog(), "buttonBox", QDialogButtonBox::No)->click();
    QCOMPARE(run.finished.count(), 2);
    settings::ServerCommunicationsSettings_NextUpdateTime.setValue(QDate::currentDate());
    *served = 0;
    QCOMPARE(run.communicator.sendRequest(), 1);
    QCOMPARE(advisoryDialogs().size(), 1);
    QVERIFY(openAdvisoryDialog());
    QVERIFY(!remind->isChecked());
    QCOMPARE(run.finished.count(), 2);
}

void UpdatesTest::oneDownloadAtATime()
{
    HttpRoute stalled = HttpRoute::ok(g_package, "application/octet-stream");
    stalled.stallAfter = 10;
    m_server.setRoute("/package.sh", stalled);
    // Offers that would start a download or ask, while one runs: the same
    // package again in the reply that began it, and in later logins.
    const QString hash = digestOf(g_package);
    serveReplies(
        {reply(offerXml("forced", packageUrl(), hash) + offerXml("forced", packageUrl(), hash)),
         reply(offerXml("forced", packageUrl(), hash)),
         reply(offerXml("silent", packageUrl(), hash) + offerXml("advisory", packageUrl(), hash)),
         reply(offerXml("mandatory", packageUrl(), hash))});
    Run run(m_folder);
    // A progress window that should not be there is closed, so that its
    // count tells.
    ModalWatcher modal({[](QDialog* progress) { progress->reject(); }});
    const int ownObjects = run.communicator.findChildren<QObject*>().size();
    QCOMPARE(run.login(loginUrl()), 1);
    QTRY_COMPARE(m_server.stalledCount(), 1);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(run.communicator.sendRequest(), 1);
    }
    QCOMPARE(gets(m_server), 1);
    QCOMPARE(modal.shown(), 0);
    QVERIFY(!openAdvisoryDialog());
    QCOMPARE(run.finished.count(), 0);

    // The one download ends the run with the arguments of its own offer.
    m_server.releaseStalled();
    QVERIFY(leavesEventLoop());
    QCOMPARE(run.packagePath, downloaded());
    QCOMPARE(run.packageArgs, QStringList{"/update=forced"});
    QCOMPARE(gets(m_server), 1);
    QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), run.packageArgs)});
    // The finished downloader is gone, with everything it made.
    QTRY_COMPARE(run.communicator.findChildren<QObject*>().size(), ownObjects);
}

void UpdatesTest::aNewPackageReplacesAnOlderOne()
{
    // A package of an earlier run that was never started, and one of this
    // run whose digest was wrong: each new download takes their place.
    QVERIFY(ServerCommunicator::preparePackageFolder(m_folder));
    QFile earlier(downloaded());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier package");
    earlier.close();
    const QStringList onlyThePackage{QStringLiteral("package.sh")};
    const auto files = [this] { return QDir(m_folder).entryList(QDir::Files | QDir::System); };

    serveReplies({reply(offerXml("forced", packageUrl(), digestOf("x"))),
                  reply(offerXml("forced", packageUrl(), digestOf(g_package)))});
    Run run(m_folder);
    const int ownObjects = run.communicator.findChildren<QObject*>().size();
    QCOMPARE(run.login(loginUrl()), 1);
    QTRY_COMPARE(run.finished.count(), 1);
    QCOMPARE(files(), onlyThePackage);
    QTRY_COMPARE(run.communicator.findChildren<QObject*>().size(), ownObjects);

    QCOMPARE(run.communicator.sendRequest(), 1);
    QVERIFY(leavesEventLoop());
    QCOMPARE(run.packagePath, downloaded());
    QCOMPARE(files(), onlyThePackage);
    QFile package(downloaded());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), g_package);
    QTRY_COMPARE(runs(), QStringList{runLine(downloaded(), run.packageArgs)});
}

QTEST_MAIN(UpdatesTest)
#include "tst_updates.moc"
