#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDomElement>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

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

const QByteArray kLoginReply = "<login_reply><properties></properties></login_reply>";

void ignoreReply(const QDomElement&)
{}

QStringList linksOf(const DownloadCollectionModel* model)
{
    QStringList links;
    for (int row = 0; row < model->rowCount(); ++row) {
        links.append(model->getItem(model->index(row, 0))->initialURL());
    }
    return links;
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
    void messageLinksAreReadLineByLine_data();
    void messageLinksAreReadLineByLine();
    void demoLinksAreWebLinksOnly();
    void typedAndPastedLinks_data();
    void typedAndPastedLinks();
    void downloadButtonStartsTheSavedQueue();
    void addOnLinksGoInWithoutQuestions();
    void statisticsAreSentOnceAfterALogin_data();
    void statisticsAreSentOnceAfterALogin();

private:
    MainWindow* m_window = nullptr;
    TestHttpServer m_server;
    QTemporaryDir m_root;
};

void IntakeTest::initTestCase()
{
    QVERIFY(m_server.listen());
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::LocalSettings_VideoFolder.setValue(m_root.path());
    // Nothing a test adds is fetched from anywhere.
    settings::LocalSettings_MaximumNumberLoads.setValue(0);
}

void IntakeTest::init()
{
    QFile::remove(DownloadCollectionModel::savedListPath());
    m_window = MainWindow::instance();
}

void IntakeTest::cleanup()
{
    MainWindow::destroyInstance();
    m_window = nullptr;
}

void IntakeTest::linkBoxTellsWhetherItHoldsText()
{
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

void IntakeTest::linkBoxEmptiesAfterLosingFocus()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* box = m_window->findChild<LineEditEx*>(QStringLiteral("linkEdit"));
    auto* download = m_window->findChild<QPushButton*>(QStringLiteral("buttonStart"));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("http://a.example/typed"));
    QVERIFY(download->isEnabled());

    // Focus elsewhere and back: the box still empties once, shortly after.
    download->setFocus();
    box->setFocus();
    QCOMPARE(box->text(), QStringLiteral("http://a.example/typed"));
    QTRY_COMPARE(box->text(), QString());
    QVERIFY(!download->isEnabled());
}

void IntakeTest::messageLinksAreReadLineByLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("links");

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
    for (const QUrl& url : linksOfMessage(message)) {
        found.append(url.toString());
    }
    QCOMPARE(found, links);
}

void IntakeTest::demoLinksAreWebLinksOnly()
{
    auto samples = temporarily(
        settings::RemoteSettings_SampleURLs,
        QStringLiteral(" http://a.example/1\tfile:///etc/passwd\n\nhttps://b.example/2\r"
                       "ftp://c.example/3 javascript:alert(1)"));
    const QStringList split = MainWindow::sampleUrls();
    QCOMPARE(split.size(), 5);
    QStringList links;
    for (const QUrl& url : demoLinks(split)) {
        links.append(url.toString());
    }
    QCOMPARE(links, (QStringList{"http://a.example/1", "https://b.example/2"}));
}

void IntakeTest::typedAndPastedLinks_data()
{
    QTest::addColumn<bool>("paste"); // else typed and Download pressed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("messages");

    const QStringList none;
    QTest::newRow("typed, no links") << false << "no links here" << none << none << 1;
    QTest::newRow("pasted, no links") << true << "" << none << none << 1;
    QTest::newRow("typed, one link") << false << "get http://a.example/one.avi" << none
                                     << QStringList{"http://a.example/one.avi"} << 0;
    QTest::newRow("pasted, one link already listed")
        << true << "http://a.example/one.avi" << QStringList{"http://a.example/one.avi"}
        << QStringList{"http://a.example/one.avi"} << 0;
}

void IntakeTest::typedAndPastedLinks()
{
    QFETCH(bool, paste);
    QFETCH(QString, text);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, messages);

    DownloadCollectionModel* model = m_window->downloadModel();
    for (const QString& link : before) {
        model->addUrls({QUrl(link)}, false);
    }
    QStringList titles;
    ModalWatcher watcher({uitest::noting(&titles, uitest::press(QDialogButtonBox::Ok))});
    auto* box = m_window->findChild<LineEditEx*>(QStringLiteral("linkEdit"));
    if (paste) {
        QApplication::clipboard()->setText(text);
        m_window->findChild<QAction*>(QStringLiteral("actionPaste_Links"))->trigger();
    } else {
        box->setText(text);
        m_window->findChild<QPushButton*>(QStringLiteral("buttonStart"))->click();
        QCOMPARE(box->text(), QString());
    }
    QCOMPARE(watcher.shown(), messages);
    if (messages > 0) {
        QCOMPARE(titles.first(), QStringLiteral("Paste links"));
    }
    QCOMPARE(linksOf(model), after);
}

void IntakeTest::downloadButtonStartsTheSavedQueue()
{
    DownloadCollectionModel* model = m_window->downloadModel();
    model->addUrls({QUrl(QStringLiteral("http://a.example/saved.avi"))}, false);
    auto player = temporarily(settings::player__path, QString());
    QTemporaryDir bin;
    // No player anywhere: the Download button asks for one although nothing
    // new is added.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    ModalWatcher watcher({[](QDialog* dialog) { dialog->reject(); }});
    m_window->on_buttonStart_clicked();
    qputenv("PATH", path);
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(model->rowCount(), 1);
}

void IntakeTest::addOnLinksGoInWithoutQuestions()
{
    UsageStatisticsCollector::instance()->clearStatistics();
    auto hosts = temporarily(settings::RemoteSettings_Hosters, QStringLiteral("premium.example"));
    ModalWatcher watcher;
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
    QTest::addColumn<bool>("loginAccepted");
    QTest::addColumn<bool>("addressSet");
    QTest::addColumn<int>("uploadStatus");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("arrives") << true << true << 200 << true << true;
    QTest::newRow("refused by the server") << true << true << 500 << true << false;
    QTest::newRow("no address") << true << false << 200 << false << false;
    QTest::newRow("login failed") << false << true << 200 << false << false;
}

void IntakeTest::statisticsAreSentOnceAfterALogin()
{
    QFETCH(bool, loginAccepted);
    QFETCH(bool, addressSet);
    QFETCH(int, uploadStatus);
    QFETCH(bool, posted);
    QFETCH(bool, cleared);

    auto collect = temporarily(settings::RemoteSettings_CollectStats, true);
    auto address =
        temporarily(settings::RemoteSettings_StatisticsURL,
                    addressSet ? m_server.url(QStringLiteral("/usage")).toString() : QString());
    m_server.clearRequests();
    m_server.setRoute("/login", loginAccepted ? HttpRoute::ok(kLoginReply, "text/xml")
                                              : HttpRoute::notFound());
    HttpRoute upload = HttpRoute::ok("thanks", "text/plain");
    upload.status = uploadStatus;
    m_server.setRoute("/usage", upload);

    UsageStatisticsCollector* collector = UsageStatisticsCollector::instance();
    QVERIFY(collector->ensureLoaded());
    collector->clearStatistics();
    m_window->downloadModel()->addUrls({QUrl(QStringLiteral("http://counted.example/a.avi"))},
                                       false);
    QCOMPARE(collector->ordinalDownloads().size(), 1);

    QString packagePath;
    QStringList packageArgs;
    auto* communicator = new server_communications::ServerCommunicator(
        QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"), m_root.path(), m_window,
        &packagePath, &packageArgs);
    connect(communicator, &server_communications::ServerCommunicator::loginFinished, m_window,
            &MainWindow::checkForDemoAndShow, Qt::QueuedConnection);
    communicator->start(QStringLiteral("<login_request/>"),
                        m_server.url(QStringLiteral("/login")).toString(), 840, &ignoreReply);
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(communicator->loginSucceeded(), loginAccepted);

    QNetworkAccessManager* manager = communicator->networkAccessManager();
    if (posted) {
        QTRY_COMPARE(m_server.requestsFor("/usage").size(), 1);
        const testsupport::HttpRequest request = m_server.requestsFor("/usage").first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(request.body.contains("counted.example"));
        // The handler has run once the reply is gone.
        QTRY_VERIFY(manager->findChildren<QNetworkReply*>().isEmpty());
    }
    QCOMPARE(collector->ordinalDownloads().isEmpty(), cleared);

    // A later login's reply is no statistics reply: the counts stay, and
    // nothing is sent again.
    collector->onUrlAdded(QUrl(QStringLiteral("http://later.example/b.avi")), false);
    const auto counts = collector->ordinalDownloads();
    communicator->sendRequest();
    QTRY_VERIFY(manager->findChildren<QNetworkReply*>().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(collector->ordinalDownloads(), counts);
    QCOMPARE(m_server.requestsFor("/usage").size(), posted ? 1 : 0);
}

QTEST_MAIN(IntakeTest)

#include "tst_intake.moc"
