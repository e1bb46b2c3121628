#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QUrl>

#include "registry/plugins.h"
#include "utilities/credentials.h"

class DLManager;
class DownloadCollectionDelegate;
class DownloadCollectionModel;
class PluginsWidget;
class QLabel;
class QNetworkReply;
class QTimer;
class QToolButton;

namespace Ui {
class MainWindow;
}

namespace server_communications {
class ServerCommunicator;
}

// The program's one top-level window, created hidden on first use. It owns
// the download list with its view and manager and the tray icon, takes the
// links the user types, pastes or picks, and runs the window's commands.
// GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static MainWindow* instance();
    // Destroys the window made by instance(); the next instance() makes a new one.
    static void destroyInstance();

    // Links named on the command line; added to the list at the first show.
    void setStartupLinks(const QList<QUrl>& links);

    // The intake of links: asks which of several to take and for premium
    // accounts, then adds them and starts loading.
    void addLinks(QList<QUrl> links);
    // Asks for the account of a premium host that has no remembered answer.
    void checkPremiumAccount(const QString& site);
    void showPreferences(int tab);
    // False (and nothing shown) for an empty title.
    bool showError(const QString& title, const QString& text);
    // Makes sure a player program is set; false when none was found or chosen.
    bool checkPlayerPath();
    // The demo links of RemoteSettings/SampleURLs, as written there.
    static QStringList sampleUrls();

    DownloadCollectionModel* downloadModel() const { return model; }
    // The add-on registry, and the add-on pane (null when add-ons are off).
    Plugins* addOns() { return &plugins; }
    PluginsWidget* addOnPane() const { return pluginsWidget; }
    DLManager* downloadManager() const { return dlManager; }
    // Exit went through: the event loops were asked to end. An Exit chosen
    // during the login wait ends only that wait's loop, so main asks again.
    bool exitChosen() const { return m_exitChosen; }

    // Whether the desktop has a system tray; replaceable for tests.
    using TrayCheck = bool (*)();
    static void setTrayCheck(TrayCheck check);

signals:
    // The links of the list, after every change of its rows.
    void urlsWereUpdated(const QStringList& urls);
    void autoPlayUpdated(int state);

public slots:
    void on_changePauseCancelState(bool pause, bool resume, bool cancel);
    void refreshButtons();
    // A later start's message: its lines are links to add.
    void startOnMessage(const QString& message);
    void needPassword(utilities::ICredentialsRetriever* retriever);
    void needLogin(utilities::ICredentialsRetriever* retriever);
    void on_buttonStart_clicked();
    void on_actionClose_Link_clicked();
    void on_actionExit_Link_clicked();
    void on_help_clicked();
    void on_sendFeedback_clicked();
    void on_about_clicked();
    void onXbmcUrlSelected(const QUrl& url);
    void checkForDemoAndShow();
    void playFile(const QString& path);
    void restore();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void setupAddOnsButtonTooltip();
    void prepairToExit();
    void on_pauseButton_clicked();
    void on_cancelButton_clicked();
    void on_clearButton_clicked();
    void on_buttonPaste_clicked();
    void on_buttonOpenFolder_clicked(const QString& path);
    void on_buttonOpenFolder_clicked();
    void on_buttonOptions_clicked();
    void on_btnConfigure_clicked();
    // state: a Qt::CheckState; -1 takes the check box's state.
    void onAutoPlayChanged(int state);
    void onAutoPlayChanged();
    void on_tbPluginsMenu_clicked();
    void on_tbPluginsWidget_clicked(bool checked);
    void on_allPluginsRemoved();
    void onXbmcError(const QString& title, const QString& detail);
    void on_XbmcClosed();
    void onUpdateCheckBoxPlayAuto();
    // The end of the statistics upload: the counts are cleared only when it
    // arrived.
    void onStatisticsSent(QNetworkReply* reply);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void languageChange();

private:
    MainWindow();
    ~MainWindow() override;

    void setupMenuBarWidgets();
    void connectCommands();
    void setupTrayIcon();
    void setupAddOnPane();
    // Links the user has already picked (on the command line, by a later
    // start): no selection, only the account question; then loading starts.
    void addChosenLinks(const QList<QUrl>& links);
    // The first-run welcome over the centred window, and the demo it offers.
    void showWelcome();
    // Before the first show: the window and its frame within the screen's
    // free area, centred on the screen or where it is.
    void fitToScreen(bool centre);
    // Resizes the window so that with its frame, `outer` as it is or would
    // be, it fits the screen's free area; `place`: moves it there too.
    void fitIntoScreen(const QRect& outer, bool place);
    // The window system's frame around the window (none before it is shown).
    QMargins windowFrame() const;
    // The usage statistics, once, after a successful login.
    void sendStatistics(server_communications::ServerCommunicator* communicator);
    void scheduleUrlsUpdate();
    void emitUrlsWereUpdated();
    // Shows the file in the file manager, or opens its folder.
    void showInFileManager(const QString& file);

    // Before every other member: it is destroyed last of them, after the form
    // and before the window's children (the add-on pane holds its root).
    Plugins plugins;
    Ui::MainWindow* ui = nullptr;
    QLabel* textPremiumUser = nullptr;
    QToolButton* btnConfigure = nullptr;
    QAction* restoreAction = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayIconMenu = nullptr;
    DownloadCollectionModel* model = nullptr;
    DownloadCollectionDelegate* delegate = nullptr;
    DLManager* dlManager = nullptr;
    PluginsWidget* pluginsWidget = nullptr;

    QList<QUrl> m_startupLinks;
    bool m_firstShown = false;
    // From the first show until the window system's frame is known.
    bool m_fitUntilFramed = false;
    bool m_exitPrepared = false;
    bool m_exitChosen = false;
    QTimer* m_urlsUpdate = nullptr;
    // The two looks of the pause command.
    QIcon m_pauseIcon;
    QIcon m_resumeIcon;
};
