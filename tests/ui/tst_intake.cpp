/*
 * Drives the main window's link intake through Qt Test: the link box that empties after losing
 * focus, links parsed from messages and from the demo setting, the paste and Download paths with
 * their message, AddLinks and credentials dialogs, and the usage-statistics upload sent after a
 * login to a local HTTP server. initTestCase sets the settings once per run. init removes the
 * saved list and takes a fresh MainWindow singleton, and cleanup destroys it, so each test and
 * each data row starts with an empty download model. ModalWatcher handlers answer each modal
 * dialog so no test blocks.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDomElement>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "accounts/siteaccounts.h"
#include "dialogbuttons.h"
#include "lineeditex.h"
#include "linkintake.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "servercommunicator.h"
#include "settings/definitions.h"
#include "temporarysetting.h"
#include "testhttpserver.h"
#include "usagestatisticscollector.h"

using testsupport::HttpRoute;
using testsupport::temporarily;
using testsupport::TestHttpServer;
using uitest::ModalWatcher;

namespace {

// Body served on /login when a row accepts the login: a login reply whose properties element is
// empty.
const QByteArray kLoginReply = "<login_reply><properties></properties></login_reply>";

// Reply callback handed to ServerCommunicator::start; these tests check the login through
// loginSucceeded, not through this callback.
void ignoreReply(const QDomElement&)
{}

// Each row's initial URL in row order, so comparisons such as {b2, a1, c3} check the order as well
// as the contents.
QStringList linksOf(const DownloadCollectionModel* model)
{
    QStringList links;
    for (int row = 0; row < model->rowCount(); ++row) {
        links.append(model->getItem(model->index(row, 0))->initialURL());
    }
    return links;
}

// Waits as long as a link box takes to empty after a focus loss (200 ms),
// on a box of its own: a clearing started before the wait has run by then.
bool waitOneClearingDelay()
{
    // A separate box leaves the box under test untouched; a Tab focus loss starts its clearing,
    // unlike the popup reason, and qWaitFor returns false if the text is still there after its
    // default five seconds.
    LineEditEx clock;
    clock.setText(QStringLiteral("http://a.example/clock"));
    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&clock, &tabbedAway);
    return QTest::qWaitFor([&clock] { return clock.text().isEmpty(); });
}

} // namespace

class IntakeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkBoxTellsWhetherItHoldsText();
    void linkBoxEmptiesAfterLosingFocus();
    void linkBoxKeepsItsTextForItsOwnMenu();
    void slowClickOnDownloadTakesTheTypedLink();
    void messageLinksAreReadLineByLine_data();
    void messageLinksAreReadLineByLine();
    void demoLinksAreWebLinksOnly();
    void intake_data();
    void intake();
    void downloadButtonStartsTheSavedQueue();
    void addOnLinksGoInWithoutQuestions();
    void statisticsAreSentOnceAfterALogin_data();
    void statisticsAreSentOnceAfterALogin();

private:
    // The shown window's link box, with text typed into it.
    LineEditEx* typeIntoLinkBox(const QString& text);

    // Set by init and reset by cleanup, so it points at the current test's window only.
    MainWindow* m_window = nullptr;
    // Listens once for the whole run; each test sets its routes and clears recorded requests
    // itself.
    TestHttpServer m_server;
    // Used as the video folder and as the communicator's root directory.
    QTemporaryDir m_root;
};

void IntakeTest::initTestCase()
{
    // A failure in initTestCase stops the whole run, as no test can reach the server without it.
    QVERIFY(m_server.listen());
    // A player path that exists; downloadButtonStartsTheSavedQueue empties it to make Download ask
    // for a player.
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::LocalSettings_VideoFolder.setValue(m_root.path());
    // Nothing a test adds is fetched from anywhere.
    settings::LocalSettings_MaximumNumberLoads.setValue(0);
    // Read once per run, like the program does.
    settings::RemoteSettings_Hosters.setValue(QStringLiteral("premium.example|Other.example"));
}

void IntakeTest::init()
{
    // Removed before MainWindow::instance so the new window's model has no rows saved by an
    // earlier test.
    QFile::remove(DownloadCollectionModel::savedListPath());
    m_window = MainWindow::instance();
}

void IntakeTest::cleanup()
{
    // The next init then builds a new window instead of reusing this one and its rows.
    MainWindow::destroyInstance();
    m_window = nullptr;
}

void IntakeTest::linkBoxTellsWhetherItHoldsText()
{
    // Three emissions are expected: a single space already counts as holding text (true), a link
    // gives true, and setDefaultText gives false.
    LineEditEx box;
    QSignalSpy states(&box, &LineEditEx::linksAdd);
    box.setText(QStringLiteral(" "));
    box.setText(QStringLiteral("http://a.example/x"));
    box.setDefaultText();
    QCOMPARE(states.size(), 3);
    QCOMPARE(states.at(0).first().toBool(), true);
    QCOMPARE(states.at(1).first().toBool(), true);
    QCOMPARE(states.at(2).first().toBool(), false);
}

LineEditEx* IntakeTest::typeIntoLinkBox(const QString& text)
{
    // Shown and exposed so that setFocus and key clicks reach a visible widget; an exposure
    // failure only warns and the test goes on.
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        qWarning("IntakeTest: the window was not shown");
    }
    auto* box = m_window->findChild<LineEditEx*>(QStringLiteral("linkEdit"));
    box->setFocus();
    QTest::keyClicks(box, text);
    return box;
}

void IntakeTest::linkBoxEmptiesAfterLosingFocus()
{
    LineEditEx* box = typeIntoLinkBox(QStringLiteral("http://a.example/typed"));
    // Download is enabled while the box holds text and disabled once it empties.
    auto* download = m_window->findChild<QPushButton*>(QStringLiteral("buttonStart"));
    QVERIFY(download->isEnabled());

    // Focus elsewhere and back: the box still empties once, shortly after.
    download->setFocus();
    // Taking the focus back does not cancel the pending clearing: the text is still there right
    // away, then QTRY_COMPARE waits for it to go.
    box->setFocus();
    QCOMPARE(box->text(), QStringLiteral("http://a.example/typed"));
    QTRY_COMPARE(box->text(), QString());
    QVERIFY(!download->isEnabled());
}

// The box's own context menu (Copy, Paste, Select All) takes the focus only
// while it is open: the text it acts on stays.
void IntakeTest::linkBoxKeepsItsTextForItsOwnMenu()
{
    LineEditEx box;
    box.setText(QStringLiteral("http://a.example/typed"));
    // PopupFocusReason is the focus loss a context menu causes.
    QFocusEvent menuOpens(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&box, &menuOpens);

    // One clearing delay measured on another box; if this box were going to clear, it would have
    // cleared by then.
    QVERIFY(waitOneClearingDelay());
    QCOMPARE(box.text(), QStringLiteral("http://a.example/typed"));
}

// Pressing Download leaves the focus in the link box: a press held longer
// than the box waits before it empties still downloads what was typed.
void IntakeTest::slowClickOnDownloadTakesTheTypedLink()
{
    LineEditEx* box = typeIntoLinkBox(QStringLiteral("http://a.example/slow"));
    auto* download = m_window->findChild<QPushButton*>(QStringLiteral("buttonStart"));

    // The press moves no focus, so the box's text survives the wait; the release completes the
    // click, which adds the typed link and then empties the box.
    QTest::mousePress(download, Qt::LeftButton);
    QVERIFY(waitOneClearingDelay());
    QTest::mouseRelease(download, Qt::LeftButton);

    QCOMPARE(linksOf(m_window->downloadModel()), QStringList{"http://a.example/slow"});
    QCOMPARE(box->text(), QString());
}

void IntakeTest::messageLinksAreReadLineByLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("links");

    // Rows cover an empty message, CRLF and LF line ends, a path with no scheme and a link with
    // words around it.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one a line") << "http://a.example/1\r\nhttps://b.example/2\n"
                                << QStringList{"http://a.example/1", "https://b.example/2"};
    QTest::newRow("a file name is no link") << "/home/user/links.txt\n" << QStringList();
    QTest::newRow("text around a link")
        << "see http://a.example/1 now" << QStringList{"http://a.example/1"};
}

void IntakeTest::messageLinksAreReadLineByLine()
{
    QFETCH(QString, message);
    QFETCH(QStringList, links);
    QStringList found;
    // linksOfMessage yields QUrls; comparing their string forms keeps the expected lists readable.
    for (const QUrl& url : linksOfMessage(message)) {
        found.append(url.toString());
    }
    QCOMPARE(found, links);
}

void IntakeTest::demoLinksAreWebLinksOnly()
{
    // The sample setting mixes a leading space, a tab, a blank line and a CR, held in samples for
    // the whole test.
    auto samples = temporarily(
        settings::RemoteSettings_SampleURLs,
        QStringLiteral(" http://a.example/1\tfile:///etc/passwd\n\nhttps://b.example/2\r"
                       "ftp://c.example/3 javascript:alert(1)"));
    const QStringList split = MainWindow::sampleUrls();
    // Split on whitespace gives five entries, the blank line adding none; demoLinks then drops
    // file, ftp and javascript, keeping only http and https.
    QCOMPARE(split.size(), 5);
    QStringList links;
    for (const QUrl& url : demoLinks(split)) {
        links.append(url.toString());
    }
    QCOMPARE(links, (QStringList{"http://a.example/1", "https://b.example/2"}));
}

// What the user does in each dialog the intake opens, by the dialog's
// object name: "Dialog" (the message box) is answered with Ok, "AddLinks"
// with its action, "CredsDialog" with Cancel (nothing stored).
ModalWatcher::Action answer(QStringList* seen, const QString& addLinksAction)
{
    // Every dialog's name is recorded in seen before it is answered, so the test can compare the
    // order of dialogs; any name other than Dialog or AddLinks is answered with Cancel.
    return [seen, addLinksAction](QDialog* dialog) {
        seen->append(dialog->objectName());
        if (dialog->objectName() != QLatin1String("AddLinks")) {
            uitest::press(dialog->objectName() == QLatin1String("Dialog")
                              ? QDialogButtonBox::Ok
                              : QDialogButtonBox::Cancel)(dialog);
            return;
        }
        if (addLinksAction == QLatin1String("cancel")) {
            dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            return;
        }
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("listWidget"));
        // "untick <rows>": those rows are unticked before Add.
        const QStringList words = addLinksAction.split(QLatin1Char(' '));
        for (int i = 1; i < words.size(); ++i) {
            list->item(words.at(i).toInt())->setCheckState(Qt::Unchecked);
        }
        dialog->findChild<QPushButton*>(QStringLiteral("addButton"))->click();
    };
}

void IntakeTest::intake_data()
{
    // Each row gives the input, the rows already listed, the account state, the AddLinks answer,
    // the dialogs expected in order, and the rows expected after.
    QTest::addColumn<bool>("paste"); // else typed and Download pressed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("before");
    // "kept" stores credentials with remember set, "run" stores them with remember cleared, ""
    // stores none.
    QTest::addColumn<QString>("account"); // of premium.example: "", "kept", "run"
    QTest::addColumn<QString>("addLinksAction");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    const QString a1 = QStringLiteral("http://a.example/1.avi");
    const QString b2 = QStringLiteral("http://b.example/2.avi");
    const QString c3 = QStringLiteral("http://c.example/3.avi");
    const QString p1 = QStringLiteral("http://premium.example/1.avi");
    const QString p2 = QStringLiteral("http://www.premium.example/2.avi");
    const QString o1 = QStringLiteral("http://other.example/1.avi");
    // Three links split by a space and a newline, so both separators are read.
    const QString three = a1 + " " + b2 + "\n" + c3;

    QTest::newRow("typed, no links") << false << "no links here" << none << ""
                                     << "" << QStringList{"Dialog"} << none;
    QTest::newRow("pasted, nothing") << true << "" << none << ""
                                     << "" << QStringList{"Dialog"} << none;
    QTest::newRow("one link") << false << "get " + a1 << none << ""
                              << "" << none << QStringList{a1};
    QTest::newRow("several, added in order")
        << true << three << none << ""
        << "add" << QStringList{"AddLinks"} << QStringList{a1, b2, c3};
    QTest::newRow("several, cancelled") << true << three << none << ""
                                        << "cancel" << QStringList{"AddLinks"} << none;
    QTest::newRow("several, partly unticked")
        << false << three << none << ""
        << "untick 1" << QStringList{"AddLinks"} << QStringList{a1, c3};
    QTest::newRow("several, all unticked") << false << three << none << ""
                                           << "untick 0 1 2" << QStringList{"AddLinks"} << none;
    // A single link already in the list opens no dialog and adds no second row.
    QTest::newRow("one link already listed") << true << a1 << QStringList{a1} << ""
                                             << "" << none << QStringList{a1};
    QTest::newRow("the same link twice") << true << a1 + " " + a1 << none << ""
                                         << "add" << QStringList{"AddLinks"} << QStringList{a1};
    // b2 was listed first and stays first; only a1 and c3 are appended, giving {b2, a1, c3}.
    QTest::newRow("several, one already listed")
        << true << three << QStringList{b2} << ""
        << "add" << QStringList{"AddLinks"} << QStringList{b2, a1, c3};
    QTest::newRow("premium host, never answered: asked once for two links")
        << true << p1 + " " + p2 << none << ""
        << "add" << QStringList{"AddLinks", "CredsDialog"} << QStringList{p1, p2};
    QTest::newRow("premium host, remembered account") << false << p1 << none << "kept"
                                                      << "" << none << QStringList{p1};
    QTest::newRow("premium host, answered for this run only")
        << false << p1 << none << "run"
        << "" << QStringList{"CredsDialog"} << QStringList{p1};
    // The hoster list holds "Other.example" while this link's host is lower case.
    QTest::newRow("host listed in other letter case") << false << o1 << none << ""
                                                      << "" << none << QStringList{o1};
}

void IntakeTest::intake()
{
    QFETCH(bool, paste);
    QFETCH(QString, text);
    QFETCH(QStringList, before);
    QFETCH(QString, account);
    QFETCH(QString, addLinksAction);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, after);

    // Both site settings are emptied so credentials stored by an earlier row do not change this
    // row's dialogs.
    settings::SiteSettings.setValue(QVariantMap());
    settings::TempSiteSettings.setValue(QVariantMap());
    if (!account.isEmpty()) {
        utilities::Credentials credentials(QStringLiteral("premium.example"),
                                           QStringLiteral("user"), QStringLiteral("secret"));
        credentials.remember = account == QLatin1String("kept");
        setSiteAccount(credentials);
    }
    DownloadCollectionModel* model = m_window->downloadModel();
    for (const QString& link : before) {
        model->addUrls({QUrl(link)}, false);
    }
    QStringList seen;
    // Two handlers cover the longest dialog sequence in the rows, AddLinks then CredsDialog;
    // shown() must match the expected count.
    ModalWatcher watcher({answer(&seen, addLinksAction), answer(&seen, addLinksAction)});
    auto* box = m_window->findChild<LineEditEx*>(QStringLiteral("linkEdit"));
    if (paste) {
        QApplication::clipboard()->setText(text);
        m_window->findChild<QAction*>(QStringLiteral("actionPaste_Links"))->trigger();
    } else {
        box->setText(text);
        m_window->findChild<QPushButton*>(QStringLiteral("buttonStart"))->click();
        // On the typed path the box empties right after the click, not after the focus delay.
        QCOMPARE(box->text(), QString());
    }
    QCOMPARE(seen, dialogs);
    QCOMPARE(watcher.shown(), dialogs.size());
    QCOMPARE(linksOf(model), after);
}

void IntakeTest::downloadButtonStartsTheSavedQueue()
{
    DownloadCollectionModel* model = m_window->downloadModel();
    model->addUrls({QUrl(QStringLiteral("http://a.example/saved.avi"))}, false);
    // With no player path and PATH pointing at an empty directory no player can be found; PATH is
    // restored before the checks so a failing QCOMPARE cannot leave it changed.
    auto player = temporarily(settings::player__path, QString());
    QTemporaryDir bin;
    // No player anywhere: the Download button asks for one although nothing
    // new is added.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    // The player question is rejected; the saved row must still be the only row afterwards.
    ModalWatcher watcher({[](QDialog* dialog) { dialog->reject(); }});
    m_window->on_buttonStart_clicked();
    qputenv("PATH", path);
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(model->rowCount(), 1);
}

void IntakeTest::addOnLinksGoInWithoutQuestions()
{
    // Cleared first so the counts checked below come only from this test.
    UsageStatisticsCollector::instance()->clearStatistics();
    ModalWatcher watcher;
    // An empty URL adds nothing and opens no dialog; the statistics are checked only when the
    // collector can load them.
    m_window->onXbmcUrlSelected(QUrl());
    m_window->onXbmcUrlSelected(QUrl(QStringLiteral("http://premium.example/video.mp4")));
    QCOMPARE(watcher.shown(), 0);
    QCOMPARE(linksOf(m_window->downloadModel()), QStringList{"http://premium.example/video.mp4"});
    if (UsageStatisticsCollector::instance()->ensureLoaded()) {
        QCOMPARE(UsageStatisticsCollector::instance()->xbmcDownloads().size(), 1);
        QVERIFY(UsageStatisticsCollector::instance()->ordinalDownloads().isEmpty());
    }
}

void IntakeTest::statisticsAreSentOnceAfterALogin_data()
{
    // answer selects how the upload route replies: "short", "endless", "stalled" or "oversized".
    QTest::addColumn<bool>("loginAccepted");
    QTest::addColumn<bool>("addressSet");
    QTest::addColumn<int>("uploadStatus");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("answer");

    // A 500 reply is still posted once but keeps the counts; without an address or a login no POST
    // is made.
    QTest::newRow("arrives") << true << true << 200 << true << true << "short";
    QTest::newRow("refused by the server") << true << true << 500 << true << false << "short";
    QTest::newRow("no address") << true << false << 200 << false << false << "short";
    QTest::newRow("login failed") << false << true << 200 << false << false << "short";
    // A server's answer that would fill the memory or hold the request for
    // ever is abandoned: a failed upload, the counts kept.
    QTest::newRow("endless answer") << true << true << 200 << true << false << "endless";
    QTest::newRow("answer never ends") << true << true << 200 << true << false << "stalled";
    QTest::newRow("headers larger than an answer may have")
        << true << true << 200 << true << false << "oversized";
}

void IntakeTest::statisticsAreSentOnceAfterALogin()
{
    QFETCH(bool, loginAccepted);
    QFETCH(bool, addressSet);
    QFETCH(int, uploadStatus);
    QFETCH(bool, posted);
    QFETCH(bool, cleared);
    QFETCH(QString, answer);

    // Statistics collection is on; an empty address in the "no address" row means nothing is
    // posted.
    auto collect = temporarily(settings::RemoteSettings_CollectStats, true);
    auto address =
        temporarily(settings::RemoteSettings_StatisticsURL,
                    addressSet ? m_server.url(QStringLiteral("/usage")).toString() : QString());
    // Requests recorded by earlier rows are dropped so requestsFor counts only this row's.
    m_server.clearRequests();
    m_server.setRoute("/login", loginAccepted ? HttpRoute::ok(kLoginReply, "text/xml")
                                              : HttpRoute::notFound());
    HttpRoute upload = HttpRoute::ok("thanks", "text/plain");
    upload.status = uploadStatus;
    if (answer == QLatin1String("endless")) {
        // Each call yields another 64 KiB (65536 bytes) of 'x', so the body never ends.
        upload.bodyPieces = [] { return QByteArray(64 * 1024, 'x'); };
    } else if (answer == QLatin1String("stalled")) {
        upload.patternLength = 1000;
        upload.stallAfter = 10;
    } else if (answer == QLatin1String("oversized")) {
        // 300 headers of 1000 bytes each add about 300 KB of headers to the reply.
        for (int i = 0; i < 300; ++i) {
            upload.withHeader("X-Filler-" + QByteArray::number(i), QByteArray(1000, 'x'));
        }
    }
    m_server.setRoute("/usage", upload);

    UsageStatisticsCollector* collector = UsageStatisticsCollector::instance();
    // Unlike addOnLinksGoInWithoutQuestions, this test needs the collector loaded and fails
    // otherwise.
    QVERIFY(collector->ensureLoaded());
    collector->clearStatistics();
    // Adding one link must count one ordinary download, which the upload then carries.
    m_window->downloadModel()->addUrls({QUrl(QStringLiteral("http://counted.example/a.avi"))},
                                       false);
    QCOMPARE(collector->ordinalDownloads().size(), 1);

    QString packagePath;
    QStringList packageArgs;
    auto* communicator = new server_communications::ServerCommunicator(
        QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"), m_root.path(), m_window,
        &packagePath, &packageArgs);
    // A 3000 ms request time-out ends the stalled answer well inside the 15 s wait below.
    communicator->setRequestTimeout(3000);
    // Queued, so checkForDemoAndShow runs from the event loop after the login finishes; the window
    // becoming visible shows that handling has run.
    connect(communicator, &server_communications::ServerCommunicator::loginFinished, m_window,
            &MainWindow::checkForDemoAndShow, Qt::QueuedConnection);
    communicator->start(QStringLiteral("<login_request/>"),
                        m_server.url(QStringLiteral("/login")).toString(), 840, &ignoreReply);
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(communicator->loginSucceeded(), loginAccepted);

    QNetworkAccessManager* manager = communicator->networkAccessManager();
    if (posted) {
        // Exactly one POST, form-encoded, carrying the counted host and asking for an uncompressed
        // answer.
        QTRY_COMPARE(m_server.requestsFor("/usage").size(), 1);
        const testsupport::HttpRequest request = m_server.requestsFor("/usage").first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(request.body.contains("counted.example"));
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        // The handler has run once the reply is gone (an answer that never
        // ends, after the time-out).
        QTRY_VERIFY_WITH_TIMEOUT(manager->findChildren<QNetworkReply*>().isEmpty(), 15000);
    }
    // The counts are cleared only when the upload is answered with 200 in full.
    QCOMPARE(collector->ordinalDownloads().isEmpty(), cleared);

    // A later login's reply is no statistics reply: the counts stay, and
    // nothing is sent again.
    collector->onUrlAdded(QUrl(QStringLiteral("http://later.example/b.avi")), false);
    const auto counts = collector->ordinalDownloads();
    communicator->sendRequest();
    QTRY_VERIFY(manager->findChildren<QNetworkReply*>().isEmpty());
    // Lets queued slots from the finished reply run before the counts are compared.
    QCoreApplication::processEvents();
    QCOMPARE(collector->ordinalDownloads(), counts);
    QCOMPARE(m_server.requestsFor("/usage").size(), posted ? 1 : 0);
}

// Builds main with a QApplication, needed for the widgets and the clipboard, and runs every slot
// and data row.
QTEST_MAIN(IntakeTest)

#include "tst_intake.moc"
