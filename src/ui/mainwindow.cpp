/*
 * Builds the download manager's main window and wires its parts together: the download model, the
 * list view, DLManager, the tray icon, the menu-bar account link and the optional add-on pane.
 * Links arrive from the link box, the clipboard, the add-on pane, messages from later starts, the
 * startup list and the demo; each of these paths ends in the model's addUrls followed by
 * startLoad. Button and action states follow model and list signals through refreshButtons and
 * on_changePauseCancelState. instance() creates the one window, checkForDemoAndShow shows it once,
 * and closing only hides or minimizes it.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "application.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/addlinks.h"
#include "dialogs/credsdialog.h"
#include "dialogs/logindialog.h"
#include "dialogs/passworddialog.h"
#include "dialogs/preferences.h"
#include "dialogs/welcomedialog.h"
#include "downloadlist/downloadcollectiondelegate.h"
#include "linkintake.h"
#include "model/downloadcollectionmodel.h"
#include "msgdialog.h"
#include "panel/pluginswidget.h"
#include "player/playermanager.h"
#include "screenfit.h"
#include "servercommunicator.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "singleapplication.h"
#include "sites/sitehelpers.h"
#include "task/dlmanager.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_mainwindow.h"
#include "usagestatisticscollector.h"
#include "utilities/utilities.h"

namespace {

namespace Text = uitext::MainWindow;
using utilities::productWord;
using utilities::Tr::bind;

// Created on first use by instance() and freed by destroyInstance, which also resets it.
MainWindow* g_mainWindow = nullptr;
// closeEvent asks this whether a system tray exists; setTrayCheck can replace it, and passing null
// restores the platform query.
MainWindow::TrayCheck g_trayCheck = &QSystemTrayIcon::isSystemTrayAvailable;

// The executable name looked for beside the application and on PATH when no player path is stored.
const QString kPlayerName = QStringLiteral("vlc");
// The only size at which the disabled pause icon is given.
const QSize kToolIconSize(20, 18);

} // namespace

MainWindow* MainWindow::instance()
{
    if (!g_mainWindow) {
        // Code run by the constructor that asks for the window gets this one.
        g_mainWindow = static_cast<MainWindow*>(::operator new(sizeof(MainWindow)));
        // The storage is allocated and the pointer published first, and the window is then built
        // in place; with a plain new, the pointer would be set only after the constructor
        // returned.
        new (g_mainWindow) MainWindow;
    }
    return g_mainWindow;
}

void MainWindow::destroyInstance()
{
    // Deleting runs the destructor, which hides the tray icon and frees the form; the reset lets a
    // later instance() build a new window.
    delete g_mainWindow;
    g_mainWindow = nullptr;
}

void MainWindow::setTrayCheck(TrayCheck check)
{
    g_trayCheck = check ? check : &QSystemTrayIcon::isSystemTrayAvailable;
}

MainWindow::MainWindow()
    : ui(new Ui::MainWindow)
{
    // Must come first: every later step reaches its widgets through ui.
    ui->setupUi(this);
    connectCommands();
    // Read once: the command state is set again at every change of the list.
    m_resumeIcon.addFile(QStringLiteral(":/resume.png"));
    m_pauseIcon.addFile(QStringLiteral(":/pause.png"));
    // The resume icon has no disabled image, so QIcon derives one when the button is disabled.
    m_pauseIcon.addFile(QStringLiteral(":/pause_disabled.png"), kToolIconSize, QIcon::Disabled);

    // bind keeps the text tied to its translatable source, so languageChange can apply it again.
    bind(ui->checkBoxPlayAuto, &QAbstractButton::setText, Text::kPlayAutomatically);
    setupMenuBarWidgets();
    // A single blank; languageChange sets it again after retranslateUi, which would otherwise
    // bring back the form's text.
    ui->buttonOptions->setText(QStringLiteral(" "));
    bind(this, &QWidget::setWindowTitle, Text::kDownloadManagerTitle, productWord());
    bind(ui->actionAbout_fennow, &QAction::setText, Text::kAbout, productWord());
    bind(ui->actionFennow_help, &QAction::setText, Text::kHelp, productWord());

    setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
    setIconSize(QSize(48, 48));
    // CustomizeWindowHint limits the title bar to the minimize, maximize and close buttons listed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The menu bar carries the account link at its right end: the same on
    // every desktop.
    ui->menuBar->setNativeMenuBar(false);

    // Owned by the window through its parent.
    model = new DownloadCollectionModel(this);
    // Any removal from the model refreshes the buttons, since Cleanup and the command state depend
    // on the rows.
    connect(model, &DownloadCollectionModel::signalDeleteURLFromModel, this,
            &MainWindow::refreshButtons);
    connect(model, &DownloadCollectionModel::signalDeleteURLsFromModel, this,
            &MainWindow::refreshButtons);
    // Model updates re-check whether auto-play is allowed, which depends on the row count.
    connect(model, &DownloadCollectionModel::signalModelUpdated, this,
            &MainWindow::onUpdateCheckBoxPlayAuto);
    connect(model, &DownloadCollectionModel::signalUrlAdded, UsageStatisticsCollector::instance(),
            &UsageStatisticsCollector::onUrlAdded);
    // A zero-interval single-shot timer merges a burst of inserts, removals and resets into a
    // single urlsWereUpdated once control returns to the event loop; start() while it is pending
    // restarts it.
    m_urlsUpdate = new QTimer(this);
    m_urlsUpdate->setSingleShot(true);
    m_urlsUpdate->setInterval(0);
    connect(m_urlsUpdate, &QTimer::timeout, this, &MainWindow::emitUrlsWereUpdated);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::scheduleUrlsUpdate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::scheduleUrlsUpdate);
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::scheduleUrlsUpdate);
    // clicked comes from user clicks only, not from setChecked; the overload with no argument
    // reads the box's state itself.
    connect(ui->checkBoxPlayAuto, &QAbstractButton::clicked, this,
            qOverload<>(&MainWindow::onAutoPlayChanged));

    delegate = new DownloadCollectionDelegate(this);
    // DLManager works on the same model; its button, password and login requests come back to this
    // window.
    dlManager = new DLManager(model, this);
    connect(dlManager, &DLManager::updateButtons, this, &MainWindow::refreshButtons);
    connect(dlManager, &DLManager::needPassword, this, &MainWindow::needPassword);
    connect(dlManager, &DLManager::needLogin, this, &MainWindow::needLogin);
    // The network state goes straight to the list, which paints its offline hint.
    connect(dlManager, &DLManager::internetConnectedChanged, ui->listUrls,
            &DownloadCollectionTreeView::on_internetConnectedChanged);

    ui->listUrls->setItemDelegate(delegate);
    ui->listUrls->setCollectionModel(model);
    ui->actionPaste_Links->setShortcut(QKeySequence::Paste);

    connect(ui->listUrls, &DownloadCollectionTreeView::signalPlayVideo, this,
            &MainWindow::playFile);
    connect(ui->listUrls, &DownloadCollectionTreeView::signalOpenFolder, this,
            qOverload<const QString&>(&MainWindow::on_buttonOpenFolder_clicked));
    // The list's command state drives the pause and cancel buttons and their menu actions.
    connect(ui->listUrls, &DownloadCollectionTreeView::signalButtonchangePauseImage, this,
            &MainWindow::on_changePauseCancelState);

    connect(this, &MainWindow::autoPlayUpdated, this,
            qOverload<int>(&MainWindow::onAutoPlayChanged));
    setupTrayIcon();
    // The start button is enabled exactly while the link box holds text; Enter in the box acts
    // like the button.
    connect(ui->linkEdit, &LineEditEx::linksAdd, ui->buttonStart, &QWidget::setEnabled);
    connect(ui->linkEdit, &QLineEdit::returnPressed, this, &MainWindow::on_buttonStart_clicked);

    // The stored choice stands: a box the user unticked stays unticked.
    onAutoPlayChanged(settings::LocalSettings_AutoPlay.value() ? Qt::Checked : Qt::Unchecked);
    setupAddOnPane();

    // Nothing added or downloaded is lost at exit, whether or not the
    // window was ever shown.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::prepairToExit);

    // Initial states: the auto-play box from the row count, then the buttons, then the player path
    // check, which can open a file dialog when no player is found.
    onUpdateCheckBoxPlayAuto();
    refreshButtons();
    checkPlayerPath();
}

MainWindow::~MainWindow()
{
    // Hidden before the form is freed, so the icon leaves the tray together with the window.
    if (trayIcon) {
        trayIcon->setVisible(false);
    }
    delete ui;
}

void MainWindow::connectCommands()
{
    // The form's own slots, by their objects.
    connect(ui->buttonPaste, &QAbstractButton::clicked, this, &MainWindow::on_buttonPaste_clicked);
    connect(ui->pauseButton, &QAbstractButton::clicked, this, &MainWindow::on_pauseButton_clicked);
    connect(ui->cancelButton, &QAbstractButton::clicked, this,
            &MainWindow::on_cancelButton_clicked);
    connect(ui->clearButton, &QAbstractButton::clicked, this, &MainWindow::on_clearButton_clicked);
    connect(ui->buttonOptions, &QAbstractButton::clicked, this,
            &MainWindow::on_buttonOptions_clicked);
    connect(ui->buttonStart, &QAbstractButton::clicked, this, &MainWindow::on_buttonStart_clicked);
    connect(ui->tbPluginsMenu, &QAbstractButton::clicked, this,
            &MainWindow::on_tbPluginsMenu_clicked);
    connect(ui->buttonOpenFolder, &QAbstractButton::clicked, this,
            qOverload<>(&MainWindow::on_buttonOpenFolder_clicked));
    connect(ui->tbPluginsWidget, &QAbstractButton::clicked, this,
            &MainWindow::on_tbPluginsWidget_clicked);

    // Pairs each menu action with a slot; several (Paste, Cleanup, Pause, Cancel, Preferences)
    // share the slot of their button, so menu and button act alike.
    struct ActionSlot
    {
        QAction* action;
        void (MainWindow::*slot)();
    };
    const ActionSlot actions[] = {
        {ui->actionClose_Link, &MainWindow::on_actionClose_Link_clicked},
        {ui->actionExit_Link, &MainWindow::on_actionExit_Link_clicked},
        {ui->actionPaste_Links, &MainWindow::on_buttonPaste_clicked},
        {ui->actionCleanup, &MainWindow::on_clearButton_clicked},
        {ui->actionPause_unpause_Resume_selected, &MainWindow::on_pauseButton_clicked},
        {ui->actionCancel_selected, &MainWindow::on_cancelButton_clicked},
        {ui->actionConfigurePremiumAccounts, &MainWindow::on_btnConfigure_clicked},
        {ui->actionPreferences, &MainWindow::on_buttonOptions_clicked},
        {ui->actionFennow_help, &MainWindow::on_help_clicked},
        {ui->actionSend_feedback, &MainWindow::on_sendFeedback_clicked},
        {ui->actionAbout_fennow, &MainWindow::on_about_clicked},
    };
    // A pointer-to-member slot from the table connects like a named one.
    for (const ActionSlot& entry : actions) {
        connect(entry.action, &QAction::triggered, this, entry.slot);
    }
}

void MainWindow::setupMenuBarWidgets()
{
    // Both widgets get wFiles as parent, but adding them to the menu bar's layout reparents them
    // to the menu bar.
    textPremiumUser = new QLabel(ui->wFiles);
    textPremiumUser->setObjectName(QStringLiteral("textPremiumUser"));
    bind(textPremiumUser, &QLabel::setText, Text::kPremiumUser);

    btnConfigure = new QToolButton(ui->wFiles);
    btnConfigure->setObjectName(QStringLiteral("btnConfigure"));
    btnConfigure->setCursor(Qt::PointingHandCursor);
    bind(btnConfigure, &QAbstractButton::setText, Text::kConfigureAccounts);
    connect(btnConfigure, &QAbstractButton::clicked, this, &MainWindow::on_btnConfigure_clicked);

    auto* layout = new QHBoxLayout(ui->menuBar);
    layout->setObjectName(QStringLiteral("horizontalMenuBarLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(0, 2, 8, 2);
    // The expanding spacer pushes the label and the button to the right end.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(textPremiumUser);
    layout->addWidget(btnConfigure);
}

void MainWindow::setupTrayIcon()
{
    trayIconMenu = new QMenu(this);
    restoreAction = new QAction(this);
    bind(restoreAction, &QAction::setText, Text::kShow);
    connect(restoreAction, &QAction::triggered, this, &MainWindow::restore);
    trayIconMenu->addAction(restoreAction);
    trayIconMenu->addSeparator();
    // The tray's Exit is the menu bar's action, so both go through the same exit question.
    trayIconMenu->addAction(ui->actionExit_Link);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayIconMenu);
    trayIcon->setIcon(QIcon(QStringLiteral(":/icon.ico")));
    bind(trayIcon, &QSystemTrayIcon::setToolTip, Text::kPlayerToolTip, productWord());
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::iconActivated);
    trayIcon->setVisible(true);
}

void MainWindow::setupAddOnPane()
{
    // The remote setting turns the pane off: its buttons, divider and area are hidden, and
    // pluginsWidget stays null.
    if (!settings::RemoteSettings_xbmc_DASH_addon.value()) {
        // The registry stays, but nothing reaches it.
        ui->tbPluginsWidget->hide();
        ui->tbPluginsMenu->hide();
        ui->line_4->hide();
        ui->wPlugins->hide();
        return;
    }
    pluginsWidget = new PluginsWidget(this);
    auto* layout = new QVBoxLayout(ui->wPlugins);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignAbsolute);
    layout->addWidget(pluginsWidget);
    pluginsWidget->setPlugins(&plugins);
    // The pane takes the widget's size limits, so the splitter cannot size it outside them.
    ui->wPlugins->setMaximumSize(pluginsWidget->maximumSize());
    ui->wPlugins->setMinimumSize(pluginsWidget->minimumSize());
    connect(pluginsWidget, &PluginsWidget::urlSelected, this, &MainWindow::onXbmcUrlSelected);
    connect(pluginsWidget, &PluginsWidget::onError, this, &MainWindow::onXbmcError);
    connect(pluginsWidget, &PluginsWidget::closeBtnClicked, this, &MainWindow::on_XbmcClosed);
    // The collector is the context object; the node path is reduced to its names before it is
    // recorded.
    connect(pluginsWidget, &PluginsWidget::moved, UsageStatisticsCollector::instance(),
            [](const QList<CategoryNode>& path, bool count) {
                QStringList names;
                for (const CategoryNode& node : path) {
                    names.append(node.name);
                }
                UsageStatisticsCollector::instance()->onXbmcLinkNavigated(names, count);
            });
    // Each coalesced list change sends the pane the initial URLs of all rows.
    connect(this, &MainWindow::urlsWereUpdated, pluginsWidget, &PluginsWidget::setDownloadUrls);
    connect(&plugins, &Plugins::allPluginsRemoved, this, &MainWindow::on_allPluginsRemoved);
    // With no plugins at startup allPluginsRemoved never fires, so the pane is hidden and its
    // button disabled here.
    if (plugins.pluginCount() == 0) {
        on_allPluginsRemoved();
    }
    ui->tbPluginsWidget->setChecked(true);
    setupAddOnsButtonTooltip();
    // Starting sizes of the list and the pane; the pane (index 1) cannot be collapsed by dragging.
    ui->splitter->setSizes({535, 217});
    ui->splitter->setCollapsible(1, false);
}

void MainWindow::setStartupLinks(const QList<QUrl>& links)
{
    // Kept until checkForDemoAndShow, which adds them after the window is shown.
    m_startupLinks = links;
}

void MainWindow::scheduleUrlsUpdate()
{
    // After the change is complete: a move passes through placeholder rows.
    m_urlsUpdate->start();
}

void MainWindow::emitUrlsWereUpdated()
{
    QStringList urls;
    // The invisible root holds the top-level rows; their initial URLs go out in list order.
    const TreeItem* root = model->getItem(QModelIndex());
    urls.reserve(root->childCount());
    for (const TreeItem* item : root->children()) {
        urls.append(item->initialURL());
    }
    emit urlsWereUpdated(urls);
}

// Intake

void MainWindow::addLinks(QList<QUrl> links)
{
    // When nothing could be extracted, a message says so; this serves the link box as well as
    // paste.
    if (links.isEmpty()) {
        MsgDialog message(false, QDialogButtonBox::Ok, this);
        bind(&message, &QWidget::setWindowTitle, uitext::AddLinks::kPasteLinks);
        bind(&message, &MsgDialog::setText, uitext::AddLinks::kNoLinksInClipboard);
        message.exec();
        return;
    }
    // Two or more links open the selection dialog, and cancelling it adds nothing; a single link
    // is added without asking.
    if (links.size() > 1) {
        AddLinks selection(links, this);
        if (selection.exec() != QDialog::Accepted) {
            return;
        }
        links = selection.selectedUrls();
    }
    addChosenLinks(links);
}

void MainWindow::addChosenLinks(const QList<QUrl>& links)
{
    // Asks at most once per site, before the links enter the model, so the answers are stored
    // before startLoad runs.
    for (const QString& site : distinctSites(links)) {
        checkPremiumAccount(site);
    }
    model->addUrls(links, false);
    dlManager->startLoad();
    refreshButtons();
}

void MainWindow::checkPremiumAccount(const QString& site)
{
    if (!needsAccountQuestion(site)) {
        return;
    }
    // The dialog stores the answer itself.
    CredsDialog question(this, site, CredsDialog::NotSet);
    question.exec();
}

QStringList MainWindow::sampleUrls()
{
    return splitSampleUrls(settings::RemoteSettings_SampleURLs.value());
}

void MainWindow::on_buttonStart_clicked()
{
    // The whole text goes on to link extraction; an empty box adds nothing.
    const QString text = ui->linkEdit->text();
    if (!text.isEmpty()) {
        addLinks(utilities::extractLinks(text));
    }
    // Emptying the box emits linksAdd(false) through textChanged, which disables the start button.
    ui->linkEdit->setDefaultText();
    // Start also resumes loading of rows already listed, after the player path check.
    if (model->rowCount() > 0) {
        checkPlayerPath();
        dlManager->startLoad();
        refreshButtons();
    }
}

void MainWindow::on_buttonPaste_clicked()
{
    // Null mime data counts as empty text, which leads to the no-links message.
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    addLinks(utilities::extractLinks(data ? data->text() : QString()));
}

void MainWindow::onXbmcUrlSelected(const QUrl& url)
{
    // Only web addresses become downloads (the pane reports any other).
    if (!url.isValid() || !utilities::hasWebScheme(url)) {
        return;
    }
    model->addUrls({url}, true);
    dlManager->startLoad();
}

void MainWindow::startOnMessage(const QString& message)
{
    // Brings the window up, even from the tray, before the message's links are added.
    restore();
    const QList<QUrl> links = linksOfMessage(message);
    // A message without links only raises the window.
    if (!links.isEmpty()) {
        addChosenLinks(links);
    }
}

bool MainWindow::checkPlayerPath()
{
    // A stored path ends the check without testing the file.
    if (!settings::player__path.value().isEmpty()) {
        return true;
    }
    QString candidate;
    // A player beside the application wins over one found on PATH.
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(kPlayerName));
    if (beside.isFile() && beside.isExecutable()) {
        candidate = beside.absoluteFilePath();
    } else {
        candidate = QStandardPaths::findExecutable(kPlayerName);
    }
    if (candidate.isEmpty()) {
        // Nothing found: the user picks the file. Cancel returns a null string and leaves the
        // setting empty, so the question comes back at the next check.
        const QString chosen = QFileDialog::getOpenFileName(
            this, TranslatableText::translate(Text::kSpecifyVlcPath), QString(),
            TranslatableText::translate(Text::kVlcExecutableFilter).arg(kPlayerName), nullptr,
            QFileDialog::ReadOnly | QFileDialog::DontConfirmOverwrite);
        if (chosen.isNull()) {
            return false;
        }
        const QFileInfo file(chosen);
        // A chosen file that is not executable is logged and not stored.
        if (!file.isFile() || !file.isExecutable()) {
            qWarning() << "MainWindow::checkPlayerPath: not an executable file:" << chosen;
            return false;
        }
        candidate = file.absoluteFilePath();
    }
    // Stored with native separators; from then on every call returns at once.
    settings::player__path.setValue(QDir::toNativeSeparators(candidate));
    return true;
}

// Buttons

void MainWindow::refreshButtons()
{
    // Recomputes all command states: Start from the link box, Cleanup from the row count, Pause,
    // Resume and Cancel through the list's signal, and the auto-play tick from the stored setting.
    ui->buttonStart->setEnabled(!ui->linkEdit->text().isEmpty());
    const bool hasRows = model->rowCount() > 0;
    ui->clearButton->setEnabled(hasRows);
    ui->actionCleanup->setEnabled(hasRows);
    ui->listUrls->updatePauseCancelState();
    ui->checkBoxPlayAuto->setChecked(settings::LocalSettings_AutoPlay.value());
}

void MainWindow::onUpdateCheckBoxPlayAuto()
{
    // Auto-play is offered only while the list has at most one row: with two rows the box is
    // disabled.
    const bool allowed = model->rowCount() < 2;
    // Only a change between allowed and not allowed touches text, state and tick.
    if (ui->checkBoxPlayAuto->isEnabled() == allowed) {
        return;
    }
    bind(ui->checkBoxPlayAuto, &QAbstractButton::setText,
         allowed ? Text::kPlayAutomatically : Text::kPlayAutomaticallyUnavailable);
    ui->checkBoxPlayAuto->setEnabled(allowed);
    // A disabled box shows unticked, while the stored setting keeps its value, since setChecked
    // emits no clicked.
    ui->checkBoxPlayAuto->setChecked(allowed && settings::LocalSettings_AutoPlay.value());
}

void MainWindow::on_changePauseCancelState(bool pause, bool resume, bool cancel)
{
    // For a non-empty selection, pause and resume never hold together; resume switches the single
    // button to Resume text and icon, and with both false it is disabled.
    bind(ui->pauseButton, &QAbstractButton::setText, resume ? Text::kResume : Text::kPause);
    const QIcon& icon = resume ? m_resumeIcon : m_pauseIcon;
    ui->pauseButton->setIcon(icon);
    ui->actionPause_unpause_Resume_selected->setIcon(icon);
    ui->pauseButton->setEnabled(pause || resume);
    ui->actionPause_unpause_Resume_selected->setEnabled(pause || resume);
    ui->cancelButton->setEnabled(cancel);
    ui->actionCancel_selected->setEnabled(cancel);
}

void MainWindow::onAutoPlayChanged(int state)
{
    // -1 marks a click and means read the box; any other value is a Qt::CheckState, where
    // PartiallyChecked counts as on.
    const bool on = state == -1 ? ui->checkBoxPlayAuto->isChecked() : state != Qt::Unchecked;
    settings::LocalSettings_AutoPlay.setValue(on);
}

void MainWindow::onAutoPlayChanged()
{
    onAutoPlayChanged(-1);
}

// Commands

void MainWindow::on_pauseButton_clicked()
{
    ui->listUrls->pauseDownloadItem();
}

void MainWindow::on_cancelButton_clicked()
{
    // Cancel and Cleanup change the rows, so the buttons are refreshed afterwards.
    ui->listUrls->on_ItemCancel();
    refreshButtons();
}

void MainWindow::on_clearButton_clicked()
{
    ui->listUrls->clearCompleted();
    refreshButtons();
}

void MainWindow::on_buttonOptions_clicked()
{
    // Preferences opens on its first tab; btnConfigure opens tab 1 instead.
    showPreferences(0);
}

void MainWindow::on_btnConfigure_clicked()
{
    showPreferences(1);
}

void MainWindow::showPreferences(int tab)
{
    Preferences preferences(this, tab);
    // Only an accepted dialog restarts loading and refreshes the buttons; a cancelled one changes
    // nothing here.
    if (preferences.exec() == QDialog::Accepted) {
        dlManager->startLoad();
        refreshButtons();
    }
}

void MainWindow::on_about_clicked()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::on_help_clicked()
{
    // Opened only when serverUrl gives an http or https address.
    const QUrl page(serverUrl(settings::LocalSettings_HelpURL.value()));
    if (utilities::hasWebScheme(page)) {
        QDesktopServices::openUrl(page);
    }
}

void MainWindow::on_sendFeedback_clicked()
{
    const QUrl page(serverUrl(settings::LocalSettings_FeedbackURL.value()));
    if (utilities::hasWebScheme(page)) {
        QDesktopServices::openUrl(page);
    }
}

void MainWindow::on_buttonOpenFolder_clicked(const QString& path)
{
    // An existing file is shown selected in the file manager; an empty or missing path opens the
    // download folder instead.
    const QFileInfo file(path);
    if (!path.isEmpty() && file.isFile()) {
        showInFileManager(file.absoluteFilePath());
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(settings::LocalSettings_VideoFolder.value()));
}

void MainWindow::on_buttonOpenFolder_clicked()
{
    on_buttonOpenFolder_clicked(QString());
}

void MainWindow::showInFileManager(const QString& file)
{
    // The folder is the fallback whenever the desktop's file manager cannot be asked.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // ShowItems of the freedesktop FileManager1 interface takes a list of file URLs and a startup
    // id, here empty.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // Asynchronous, so a slow or absent file manager does not block the window; an error reply
    // opens the folder instead, and the watcher deletes itself in either case.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [folder](QDBusPendingCallWatcher* finished) {
                if (finished->isError()) {
                    QDesktopServices::openUrl(folder);
                }
                finished->deleteLater();
            });
}

bool MainWindow::showError(const QString& title, const QString& text)
{
    // An empty title shows nothing; the result tells whether a dialog appeared.
    if (title.isEmpty()) {
        return false;
    }
    MsgDialog::critical(this, title, text, QDialogButtonBox::Ok);
    return true;
}

void MainWindow::playFile(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // The path goes to the player with native separators.
    PlayerManager::instance()->play(QDir::toNativeSeparators(path));
}

void MainWindow::needPassword(utilities::ICredentialsRetriever* retriever)
{
    PasswordDialog::answer(this, retriever);
}

void MainWindow::needLogin(utilities::ICredentialsRetriever* retriever)
{
    LoginDialog::answer(this, retriever);
}

// Add-on pane

void MainWindow::setupAddOnsButtonTooltip()
{
    // The tooltip follows the button's checked state: Close when the pane is shown, Show
    // otherwise.
    bind(ui->tbPluginsWidget, &QWidget::setToolTip,
         ui->tbPluginsWidget->isChecked() ? Text::kCloseAddons : Text::kShowAddons);
}

void MainWindow::on_tbPluginsMenu_clicked()
{
    // No menu while a plugin script runs, the same as for the pane's toggles below.
    if (PluginsGui::isScriptRunning()) {
        return;
    }
    const QString id = plugins.showPluginsMenu(this, true, QCursor::pos());
    // No choice was made, or there is no pane because add-ons are turned off.
    if (id.isEmpty() || pluginsWidget == nullptr) {
        return;
    }
    if (!ui->wPlugins->isVisible()) {
        ui->wPlugins->show();
    }
    pluginsWidget->selectPlugin(id);
    ui->tbPluginsWidget->setChecked(true);
    setupAddOnsButtonTooltip();
}

void MainWindow::on_tbPluginsWidget_clicked(bool checked)
{
    if (PluginsGui::isScriptRunning()) {
        // The click is undone: the pane stays as it is during a run.
        ui->tbPluginsWidget->setChecked(!checked);
        ui->tbPluginsWidget->setDown(true);
        return;
    }
    // A toggle shows or hides the pane, and the tooltip follows.
    ui->wPlugins->setVisible(checked);
    setupAddOnsButtonTooltip();
}

void MainWindow::on_XbmcClosed()
{
    // The pane stays open during a script run.
    if (PluginsGui::isScriptRunning()) {
        return;
    }
    ui->tbPluginsWidget->setChecked(false);
    ui->wPlugins->hide();
    setupAddOnsButtonTooltip();
}

void MainWindow::on_allPluginsRemoved()
{
    // Hides the pane and disables its button; on_XbmcClosed then unticks the button unless a
    // script is running.
    ui->wPlugins->hide();
    ui->tbPluginsWidget->setEnabled(false);
    on_XbmcClosed();
}

void MainWindow::onXbmcError(const QString& title, const QString& detail)
{
    // The title alone decides whether a message appears; the user sees a fixed load-failure text,
    // not the detail.
    Q_UNUSED(detail);
    showError(title, TranslatableText::translate(uitext::PluginsManager::kLoadFailed));
}

// Showing, hiding and exit

void MainWindow::checkForDemoAndShow()
{
    // Reached directly or from the communicator's loginFinished, where sender() is that
    // communicator; the flag keeps it to one pass.
    if (m_firstShown) {
        return;
    }
    m_firstShown = true;
    auto* communicator = qobject_cast<server_communications::ServerCommunicator*>(sender());
    if (communicator) {
        // Later login results no longer reach this slot.
        disconnect(communicator, &server_communications::ServerCommunicator::loginFinished, this,
                   &MainWindow::checkForDemoAndShow);
        // Statistics go out only after a successful login.
        if (communicator->loginSucceeded()) {
            sendStatistics(communicator);
        }
    }

    dlManager->startLoad();
    refreshButtons();
    // With the welcome dialog the window is centred; otherwise it keeps its place and is only
    // resized to fit.
    if (settings::LocalSettings_ShowWelcomeDialog.value()) {
        showWelcome();
    } else {
        fitToScreen(false);
        show();
    }
    if (!m_startupLinks.isEmpty()) {
        // Copied and cleared before adding, so the startup links are added only once.
        const QList<QUrl> links = m_startupLinks;
        m_startupLinks.clear();
        addChosenLinks(links);
    }
}

void MainWindow::fitToScreen(bool centre)
{
    // The style sheet's minimum width holds once the window is polished.
    ensurePolished();
    QRect outer = frameGeometry();
    if (centre) {
        // Centres the window's own rect on the primary screen: a 1920x1080 screen and an 800x600
        // window give centres (959, 539) and (399, 299), so the top-left is (560, 240).
        const QRect whole = QGuiApplication::primaryScreen()->geometry();
        const QRect own = rect();
        outer.moveTopLeft(
            QPoint((whole.left() + whole.right()) / 2, (whole.top() + whole.bottom()) / 2) -
            QPoint((own.left() + own.right()) / 2, (own.top() + own.bottom()) / 2));
    }
    // The frame can still be empty before the first show; m_fitUntilFramed then lets event() fit
    // again once the frame is known.
    fitIntoScreen(outer, centre);
    // The window system's frame is known only once the window is shown.
    m_fitUntilFramed = windowFrame().isNull();
}

void MainWindow::fitIntoScreen(const QRect& outer, bool place)
{
    const QMargins frame = windowFrame();
    // The rect, including its frame, is fitted with the minimum size grown by the frame, inside
    // the available area of the primary screen.
    const QRect fitted = fitIntoArea(outer, minimumSize().grownBy(frame),
                                     QGuiApplication::primaryScreen()->availableGeometry());
    // resize sets the inner size, so the frame is taken off again.
    resize(fitted.size().shrunkBy(frame));
    if (place) {
        // move places the frame's top-left corner.
        move(fitted.topLeft());
    }
}

QMargins MainWindow::windowFrame() const
{
    // Frame widths are the differences between the frame and inner geometry; all zero while the
    // window system reports no frame, as before the first show.
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void MainWindow::showWelcome()
{
    // Shown first, so the dialog can be placed over the list.
    fitToScreen(true);
    show();

    WelcomeDialog welcome(this);
    // The dialog is the receiver, so the connection ends with the local dialog after exec returns.
    if (auto* application = qobject_cast<SingleApplication*>(QCoreApplication::instance())) {
        connect(application, &SingleApplication::messageReceived, &welcome,
                &WelcomeDialog::startOnMessage);
    }
    // Over the top-left corner of the download list.
    welcome.move(geometry().x() + ui->verticalLayout->contentsMargins().left(),
                 geometry().y() + ui->menuBar->height() + ui->wTop->height() +
                     ui->statusLayout->height());
    welcome.exec();
    // Demo: completed rows are removed, then the server's sample links are added and loading
    // starts.
    if (welcome.isDemoRequested()) {
        ui->listUrls->clearCompleted();
        // Server-given links: only web links, read as typed ones are.
        model->addUrls(demoLinks(sampleUrls()), false);
        dlManager->startLoad();
    }
}

void MainWindow::sendStatistics(server_communications::ServerCommunicator* communicator)
{
    const QString address = settings::RemoteSettings_StatisticsURL.value();
    // Nothing is sent when collection is off or no address is set.
    if (!settings::RemoteSettings_CollectStats.value() || address.isEmpty()) {
        return;
    }
    QNetworkRequest request(QUrl(serverUrl(address)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    const QString body = UsageStatisticsCollector::instance()->toJson();
    qDebug() << "MainWindow::checkForDemoAndShow"
             << "statistics sent:" << body;
    // Its own reply: no other reply of the manager reaches the handler.
    QNetworkReply* reply = communicator->postIgnoringAnswer(request, body.toUtf8());
    // The reply is handed to onStatisticsSent, which deletes it.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStatisticsSent(reply); });
}

void MainWindow::onStatisticsSent(QNetworkReply* reply)
{
    // On failure the statistics are kept and the error and headers are logged; only success clears
    // them and saves the cleared state and all settings.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "MainWindow::onStatisticsSent"
                   << "network error:" << reply->error() << "HTTP status:"
                   << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        utilities::dumpHeaders(reply);
    } else {
        UsageStatisticsCollector::instance()->clearStatistics();
        UsageStatisticsCollector::instance()->saveStatistics();
        settings::StorageManager::instance()->saveAll();
    }
    reply->deleteLater();
}

void MainWindow::restore()
{
    // Clears the minimized bit and marks the window active, then shows it normally and raises it;
    // alert with 0 lasts until the window is activated.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    QApplication::alert(this, 0);
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A single or double click on the tray icon restores the window; the context menu opens on its
    // own.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        restore();
    }
}

void MainWindow::on_actionClose_Link_clicked()
{
    // close() reaches closeEvent, which only hides or minimizes the window.
    close();
}

void MainWindow::on_actionExit_Link_clicked()
{
    // The tray menu stays usable while the warning is open: one Exit at a time.
    static bool exiting = false;
    if (exiting) {
        return;
    }
    exiting = true;
    // Asks only when tasks exist and the warning is on; declining leaves everything running and
    // allows another Exit.
    if (dlManager->hasTasks() && settings::LocalSettings_ShowExitWarning.value()) {
        MsgDialog warning(this);
        bind(&warning, &QWidget::setWindowTitle, Text::kExitTitle);
        bind(&warning, &MsgDialog::setText, Text::kExitQuestion, productWord());
        if (warning.exec() != QDialog::Accepted) {
            exiting = false;
            return;
        }
        // Ticking the dialog's box turns the warning off for later exits.
        settings::LocalSettings_ShowExitWarning.setValue(!warning.isChecked());
    }
    m_exitChosen = true;
    closeWindowsAndExit();
    // Cleared after closeWindowsAndExit returns, so a later Exit can run again while the
    // application still lives.
    exiting = false;
}

void MainWindow::prepairToExit()
{
    // Runs once, however often it is called; the download manager is prepared for exit before the
    // model saves its list.
    if (m_exitPrepared) {
        return;
    }
    m_exitPrepared = true;
    qDebug() << "MainWindow::prepairToExit";
    dlManager->prepareToExit();
    model->saveToFile();
}

bool MainWindow::event(QEvent* event)
{
    if (m_fitUntilFramed) {
        // Hiding before the frame became known ends the wait for it.
        if (event->type() == QEvent::Hide) {
            m_fitUntilFramed = false;
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                    event->type() == QEvent::Paint) &&
                   !windowFrame().isNull()) {
            m_fitUntilFramed = false;
            // Fitted without the frame it now has: once more with it, out of
            // the event's handling.
            QTimer::singleShot(0, this, [this] {
                // Refits, placing the window inside the area, only when the framed window now
                // sticks out of the available area.
                if (!QGuiApplication::primaryScreen()->availableGeometry().contains(
                        frameGeometry())) {
                    fitIntoScreen(frameGeometry(), true);
                }
            });
        }
    }
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QCoreApplication::processEvents();
        event->ignore();
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing never ends the application: the event is ignored, and the window is hidden or
    // minimized.
    event->ignore();
    if (g_trayCheck()) {
        hide();
    } else {
        // Without a tray a hidden window could not be brought back.
        showMinimized();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // A language change is passed on to languageChange.
        languageChange();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::languageChange()
{
    // The form's static texts first, so that texts bound to a state (Pause
    // or Resume, the auto-play text) are applied over them.
    ui->retranslateUi(this);
    // The blank text is set again over what retranslateUi restored.
    ui->buttonOptions->setText(QStringLiteral(" "));
    utilities::Tr::retranslateRecursive(this);
    // The tooltip depends on the toggle's state, not on the form, so it is set again.
    setupAddOnsButtonTooltip();
}
