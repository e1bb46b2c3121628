#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "application.h"
#include "log/logger.h"
#include "login/loginexchange.h"
#include "mainwindow.h"
#include "servercommunicator.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "style/fennowstyle.h"
#include "usagestatisticscollector.h"
#include "utilities/utilities.h"

namespace {

const char kIconPath[] = ":/icon.ico";
const int kMessageTimeoutMs = 5000;

// Logs the first show of the main window: the moment the start is over for
// the user.
class FirstShowLogger : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            qDebug() << "Main window shown";
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

// The order of start-up matters: settings before anything reads them, the
// single-instance test before any window, the window before the login whose
// end shows it; at the end the list is already saved and the settings go last.
int main(int argc, char* argv[])
{
    settings::StorageManager::instance()->loadAll();
    utilities::Logger::setEnabled(settings::DebugLog.value() != 0);

    Application app(utilities::productWord(), argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Files are named "fennow_<code>.qm"; the separator comes with the prefix.
    utilities::Translatable::setTranslationPrefix(utilities::productWord().toLower());
    qDebug().noquote()
        << QStringLiteral("Started %1 %2 in ").arg(utilities::productWord(), version()) +
               QLatin1Char('"') + QDir::currentPath() + QLatin1Char('"');
    qDebug().noquote() << QStringLiteral("Data folder: ") + utilities::dataDirectory();

    const QList<QUrl> links = commandLineLinks(argc, argv);
    if (app.isRunning()) {
        qDebug() << "Another application is running; exiting ...";
        // Links that did not reach the running one are not lost in silence.
        return app.passOnLinks(links, kMessageTimeoutMs) ? 0 : 1;
    }
    app.exitOnTerminationSignals();
    // Found while the settings loaded, before the log was on.
    settings::StorageManager::instance()->logLoadProblems();

    installApplicationStyle();
    app.setLanguage(settings::ln.value());

    MainWindow* window = MainWindow::instance();
    window->installEventFilter(new FirstShowLogger(&app));
    window->setStartupLinks(links);

    QString packagePath;
    QStringList packageArgs;
    auto* communicator = new server_communications::ServerCommunicator(
        utilities::productWord(), QString::fromLatin1(kIconPath), updatePackageFolder(), window,
        &packagePath, &packageArgs);
    QObject::connect(communicator, &server_communications::ServerCommunicator::loginFinished,
                     window, &MainWindow::checkForDemoAndShow, Qt::QueuedConnection);
    if (auto* trayIcon = window->findChild<QSystemTrayIcon*>()) {
        communicator->showTrayOffers(trayIcon);
    }
    communicator->start(clientInfoRequest(), serverUrl(settings::LocalSettings_UpdateURL.value()),
                        settings::RemoteSettings_ReconectTime.value(), &applyLoginResponse);

    app.setActivationWindow(window, true);
    QObject::connect(&app, &SingleApplication::messageReceived, window,
                     &MainWindow::startOnMessage);
    if (app.exitRequested() || window->exitChosen() || !packagePath.isEmpty()) {
        // A signal, Exit from the tray or an update package started during
        // the login wait may have ended the event loops already; exec() would
        // start afresh.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    }
    const int result = app.exec();

    // An update package that ended the run was started by the communicator
    // before the loop ended, so that one the system cannot run ends nothing.
    MainWindow::destroyInstance();
    qDebug().noquote() << QStringLiteral("End ") + utilities::productWord();
    UsageStatisticsCollector::instance()->saveStatistics();
    settings::StorageManager::instance()->saveAll();
    settings::StorageManager::destroyInstance();
    return result;
}
