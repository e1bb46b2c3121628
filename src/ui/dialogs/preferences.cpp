/*
 * Shows and edits the program's local settings and stored site accounts. The constructor loads the
 * settings into the widgets and connects each edit to anyDataChanged, which marks the dialog
 * changed and enables Apply. Apply and a changed OK both go through applyChecked(), which refuses
 * everything while the download folder cannot be used, then stores all values, switches the
 * language when it changed, and saves all storages. The account buttons open CredsDialog, which
 * stores accounts itself, so this dialog only reloads its list afterwards.
 */
#include "preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextDocument>

#include "accounts/siteaccounts.h"
#include "dialogs/credsdialog.h"
#include "msgdialog.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "translation/inmemorytranslator.h"
#include "translation/tr.h"
#include "translation/translatable.h"
#include "translation/translationfiles.h"
#include "translation/uitexts.h"
#include "ui_preferences.h"
#include "utilities/utilities.h"

namespace Tr = utilities::Tr;
namespace text = uitext::Preferences;

Preferences::Preferences(QWidget* parent, int tab)
    : QDialog(parent)
    , m_ui(new Ui::Preferences)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    connect(m_ui->buttonOK, &QPushButton::clicked, this, &Preferences::accept);
    connect(m_ui->buttonApply, &QPushButton::clicked, this, &Preferences::apply);
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, &Preferences::reject);
    const auto changed = &Preferences::anyDataChanged;
    connect(m_ui->comboBoxLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            changed);
    for (QSpinBox* box : {m_ui->sbPercent, m_ui->sbMaxNum, m_ui->sbTrafficLimit}) {
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    }
    for (QCheckBox* box : {m_ui->cbTrafficLimit, m_ui->cbAutoPlay}) {
        connect(box, &QCheckBox::stateChanged, this, changed);
    }
    // A text set by the program is no edit.
    connect(m_ui->leFolder, &QLineEdit::textEdited, this, changed);
    connect(this, &Preferences::anyDataChanged, this, &Preferences::onAnyDataChanged);

    Tr::bind(m_ui->wPreference, &HeaderWidget::setText, text::kPreferences);
    m_ui->wPreference->setPixmap(QPixmap(QStringLiteral(":/preferences.png")));
    m_ui->wPreference->iconLabel()->setScaledContents(false);
    m_ui->wPreference->iconLabel()->setFixedSize(28, 28);
    m_ui->wPreference->setLineVisible(false);

    // Loading these values fires the connected signals and marks the dialog changed;
    // setChanged(false) at the end of the constructor clears that.
    m_ui->cbAutoPlay->setChecked(settings::LocalSettings_AutoPlay.value());
    m_ui->sbPercent->setValue(settings::LocalSettings_PlayAfter.value());
    m_ui->leFolder->setText(settings::LocalSettings_VideoFolder.value());
    m_ui->tabWidget->setCurrentIndex(tab);
    m_ui->unlimitedLabel->setChecked(settings::LocalSettings_UnlimitedLabel.value());
    m_ui->maximumNumberLoads->setChecked(!m_ui->unlimitedLabel->isChecked());
    m_ui->sbMaxNum->setValue(settings::LocalSettings_MaximumNumberLoads.value());
    m_ui->cbTrafficLimit->setChecked(settings::LocalSettings_IsTrafficLimited.value());
    m_ui->sbTrafficLimit->setValue(settings::LocalSettings_TrafficLimitKbs.value());

    fillAccounts();
    updateAccountButtons();
    fillLanguages();

    // The hidden traffic-limit controls still hold their loaded values, which applyChecked()
    // writes back unchanged.
    m_ui->cbTrafficLimit->hide();
    m_ui->sbTrafficLimit->hide();
    m_ui->labelTrafficLimit->hide();
    setChanged(false);
}

Preferences::~Preferences() = default;

void Preferences::setChanged(bool changed)
{
    m_changed = changed;
    m_ui->buttonApply->setEnabled(changed);
}

void Preferences::onAnyDataChanged()
{
    setChanged(true);
}

void Preferences::accept()
{
    // With changes, applying decides: a refused folder keeps the dialog open. Without changes
    // nothing is stored, yet a stored folder that can no longer be used, for example one deleted
    // meanwhile, keeps it open too.
    if (m_changed ? !applyChecked() : !checkDownloadFolder()) {
        return;
    }
    QDialog::accept();
}

void Preferences::apply()
{
    // The result is not needed here, because refuseFolder() has already shown why a folder was
    // refused.
    applyChecked();
}

// A folder that cannot be used is never stored: nothing is applied then and
// the old folder stays.
bool Preferences::applyChecked()
{
    if (!checkDownloadFolder()) {
        return false;
    }
    settings::LocalSettings_AutoPlay.setValue(m_ui->cbAutoPlay->isChecked());
    settings::LocalSettings_PlayAfter.setValue(m_ui->sbPercent->value());
    settings::LocalSettings_IsTrafficLimited.setValue(m_ui->cbTrafficLimit->isChecked());
    settings::LocalSettings_TrafficLimitKbs.setValue(m_ui->sbTrafficLimit->value());
    // The folder that was checked, not a relative text that would depend on
    // the working folder of a later run.
    settings::LocalSettings_VideoFolder.setValue(absoluteFolder(m_ui->leFolder->text()));
    settings::LocalSettings_UnlimitedLabel.setValue(m_ui->unlimitedLabel->isChecked());
    settings::LocalSettings_MaximumNumberLoads.setValue(m_ui->sbMaxNum->value());

    // Each language item carries its code as data. Only a different code calls setLanguage() and
    // retranslates this dialog, whose bound texts retranslateUi() would otherwise leave in the
    // form's wording.
    const QString code = m_ui->comboBoxLanguage->currentData(Qt::UserRole).toString();
    if (code != settings::ln.value()) {
        settings::ln.setValue(code);
        if (auto* application =
                dynamic_cast<utilities::Translatable*>(QCoreApplication::instance())) {
            application->setLanguage(code);
        } else {
            qDebug() << "Translation error: Application is not Translatable";
        }
        m_ui->retranslateUi(this);
        Tr::retranslateRecursive(this);
    }
    settings::StorageManager::instance()->saveAll();
    setChanged(false);
    return true;
}

// Blank text gives an empty path, which checkFolder() reports as NoFolderGiven. Otherwise
// expandHomeFolder() is applied, and the path is cleaned and made absolute against the working
// folder. For example, "videos/../dl" run in /home/u gives /home/u/dl, with native separators.
QString Preferences::absoluteFolder(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return QString();
    }
    const QString folder = settings::expandHomeFolder(text);
    return QDir::toNativeSeparators(QDir(QDir::cleanPath(folder)).absolutePath());
}

// Checks in order that a path is given, that it exists or can be made, that it is a folder, and
// that a new file can be written in it. A dangling symlink is not created over; it then fails the
// folder test as CannotWrite.
Preferences::FolderProblem Preferences::checkFolder(const QString& absolutePath)
{
    if (absolutePath.isEmpty()) {
        return NoFolderGiven;
    }
    const QFileInfo info(absolutePath);
    // mkpath may leave created folders behind even when a later step refuses the path.
    if (!info.exists() && !info.isSymLink() && !QDir().mkpath(absolutePath)) {
        return CannotCreate;
    }
    if (!QFileInfo(absolutePath).isDir()) {
        return CannotWrite;
    }
    // The probe name gets "-" appended until nothing, not even a dangling link, has that name:
    // test, then test-, then test--.
    QString probe = QDir(absolutePath).filePath(QStringLiteral("test"));
    while (QFileInfo::exists(probe) || QFileInfo(probe).isSymLink()) {
        probe += QLatin1Char('-');
    }
    // NewOnly: a file that appeared meanwhile is never opened, let alone
    // removed.
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return CannotWrite;
    }
    file.close();
    file.remove();
    return Usable;
}

QString Preferences::productFullName()
{
    // Translation files name the product under this key; without one the
    // message shows the product's name, never the key.
    const char* const key = "ABSTRACT_PROJECT_FULLNAME";
    // tr() returns the key itself when no translation has it, which the comparison below detects.
    const QString name = tr(key);
    if (name != QLatin1String(key)) {
        return name;
    }
    // The fallback is the translated main-window title, with productWord() filled in for %1.
    return TranslatableText::translate(uitext::MainWindow::kDownloadManagerTitle)
        .arg(utilities::productWord());
}

bool Preferences::checkDownloadFolder()
{
    const QString path = absoluteFolder(m_ui->leFolder->text());
    const QString productName = productFullName();
    // Each problem is reported once through refuseFolder() and the caller gets false; the trailing
    // return covers a value outside the enum.
    switch (checkFolder(path)) {
    case Usable:
        return true;
    case NoFolderGiven:
        refuseFolder(tr("Please choose a folder for your downloads."));
        return false;
    case CannotCreate:
        refuseFolder(
            tr("The folder \"%1\" cannot be created. Please choose another one.").arg(path));
        return false;
    case CannotWrite:
        refuseFolder(tr("The folder \"%1\" cannot be used, as there is no write access for %2. "
                        "Please choose another one.")
                         .arg(path, productName));
        return false;
    }
    return false;
}

void Preferences::refuseFolder(const QString& message)
{
    // The folder field is on the General tab, so that tab comes forward before the message. Focus
    // goes to the field afterwards so it can be corrected.
    m_ui->tabWidget->setCurrentIndex(GeneralTab);
    // The message becomes rich text here, so a path holding < or & is escaped rather than read as
    // markup.
    MsgDialog::critical(this, productFullName(), Qt::convertFromPlainText(message),
                        QDialogButtonBox::Ok);
    m_ui->leFolder->setFocus();
}

void Preferences::fillLanguages()
{
    // One scratch translator is reused for every file, only to read each language's display name.
    // Files that fail to load, or that give no name, are skipped.
    Tr::InMemoryTranslator scratch;
    for (const QString& file : Tr::availableTranslations()) {
        if (!scratch.loadFile(file)) {
            continue;
        }
        const QString code = Tr::languageCodeOfFile(file);
        const QString name = Tr::languageDisplayName(text::kLanguageName, code, scratch);
        if (!name.isEmpty()) {
            m_ui->comboBoxLanguage->addItem(QIcon(), name, code);
        }
    }
    // English, the language of the program's own texts, needs no file: it
    // is always offered, or a user could switch to a translation but never
    // back.
    const QString english = QStringLiteral("en");
    if (m_ui->comboBoxLanguage->findData(english) < 0) {
        m_ui->comboBoxLanguage->insertItem(0, QIcon(), QStringLiteral("English (English)"),
                                           english);
    }
    // The stored code is matched exactly and case-sensitively. A code with no item gives -1, and
    // qMax selects row 0 instead.
    const int current = m_ui->comboBoxLanguage->findData(settings::ln.value(), Qt::UserRole,
                                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->comboBoxLanguage->setCurrentIndex(qMax(current, 0));
}

void Preferences::on_unlimitedLabel_stateChanged(int state)
{
    // The two boxes mirror each other. Setting the other box fires its slot, which sets this one
    // to the value it already has, so no further signal follows.
    m_ui->maximumNumberLoads->setChecked(state != Qt::Checked);
    setChanged(true);
}

void Preferences::on_maximumNumberLoads_stateChanged(int state)
{
    m_ui->unlimitedLabel->setChecked(state != Qt::Checked);
    setChanged(true);
}

void Preferences::on_tabWidget_currentChanged(int index)
{
    // Entering the accounts tab selects and focuses the first account, so the keyboard and the
    // Edit button act on it.
    if (index == AccountsTab && m_ui->listCreds->count() > 0) {
        m_ui->listCreds->setCurrentRow(0);
        m_ui->listCreds->setFocus(Qt::OtherFocusReason);
    }
}

void Preferences::on_pbBrowse_clicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, TranslatableText::translate(text::kDownloadTo),
                                          m_ui->leFolder->text(), QFileDialog::DontUseNativeDialog);
    // The chosen folder is checked only on Apply or OK. setText() emits no textEdited, so the
    // change is marked here.
    if (!folder.isEmpty()) {
        m_ui->leFolder->setText(folder);
        setChanged(true);
    }
}

void Preferences::fillAccounts()
{
    m_ui->listCreds->clear();
    m_ui->listCreds->addItems(accountHosts());
}

void Preferences::updateAccountButtons()
{
    const bool any = m_ui->listCreds->count() > 0;
    m_ui->editCredButton->setEnabled(any);
    m_ui->delCredButton->setEnabled(any);
}

void Preferences::on_addCredButton_clicked()
{
    // On OK, CredsDialog stores and saves the account itself; this dialog only reloads the list
    // and enables Apply.
    CredsDialog dialog(nullptr, QString(), CredsDialog::Add);
    if (dialog.exec() == QDialog::Accepted) {
        fillAccounts();
        updateAccountButtons();
        setChanged(true);
    }
}

void Preferences::on_editCredButton_clicked()
{
    // The row is kept so that the same position is selected again after the list is rebuilt.
    const int row = m_ui->listCreds->currentRow();
    QListWidgetItem* item = m_ui->listCreds->currentItem();
    if (item == nullptr) {
        return;
    }
    CredsDialog dialog(nullptr, item->text(), CredsDialog::Edit);
    if (dialog.exec() == QDialog::Accepted) {
        fillAccounts();
        m_ui->listCreds->setCurrentRow(row);
        setChanged(true);
    }
}

void Preferences::on_listCreds_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    CredsDialog dialog(this, index.data().toString(), CredsDialog::Edit);
    if (dialog.exec() == QDialog::Accepted) {
        fillAccounts();
        setChanged(true);
    }
}

void Preferences::on_buyAccountButton_clicked()
{
    // Purchase stores nothing, so the result is ignored.
    CredsDialog dialog(nullptr, QString(), CredsDialog::Purchase);
    dialog.exec();
}

void Preferences::on_delCredButton_clicked()
{
    // Each selected account is asked about separately, and a declined one stays listed.
    const QList<QListWidgetItem*> selected = m_ui->listCreds->selectedItems();
    for (QListWidgetItem* item : selected) {
        const QString host = item->text();
        MsgDialog question(false, this);
        Tr::bind(static_cast<QWidget*>(&question), &QWidget::setWindowTitle,
                 text::kRemoveAccountTitle);
        Tr::bind(&question, &MsgDialog::setText, text::kRemoveAccountQuestion,
                 host.toHtmlEscaped());
        if (question.exec() == QDialog::Accepted) {
            // The account is kept under the host as listed; the alias group's
            // first name is where it is stored when the site was named so.
            removeSiteAccount(host);
            removeSiteAccount(siteAliases(host).first());
            // The row is looked up again for each item, because earlier removals shift the rows;
            // deleting the taken item frees it.
            delete m_ui->listCreds->takeItem(m_ui->listCreds->row(item));
            setChanged(true);
        }
        // Runs after every question, so Edit and Delete are disabled as soon as the list becomes
        // empty.
        updateAccountButtons();
    }
}

void Preferences::on_resetWDialogs_clicked()
{
    MsgDialog question(false, this);
    Tr::bind(static_cast<QWidget*>(&question), &QWidget::setWindowTitle, text::kResetWarningsTitle);
    Tr::bind(&question, &MsgDialog::setText, text::kResetWarningsQuestion);
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    // These values are written at once rather than through Apply, and nothing marks the dialog
    // changed. Every warning is shown again, the stored cookies are cleared and all site accounts
    // are purged.
    settings::LocalSettings_ShowCancelWarning.setValue(true);
    settings::LocalSettings_ShowWelcomeDialog.setValue(true);
    settings::LocalSettings_ShowExitWarning.setValue(true);
    settings::LocalSettings_ZippedCookies.setValue(QString());
    purgeSiteAccounts();
}
