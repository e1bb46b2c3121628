/*
 * Builds the account dialog for one host in one of four modes. The constructor starts from an
 * empty record for the host, or from the stored one when it was remembered, and fills the fields.
 * setupMode() then fits the titles, header, visible controls and OK button to the mode. While the
 * dialog is open, the radio buttons and field edits keep OK and the login fields in step. On OK,
 * on_buttonBox_accepted() either opens a purchase site or writes the record and saves every
 * settings storage, and fixSize() measures the dialog again whenever shown content or the language
 * changes.
 */
#include "credsdialog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QPushButton>

#include "accounts/siteaccounts.h"
#include "dialogs/singlelinevalidator.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_credsdialog.h"

namespace {

// The form's own question, bound with the host once it is known.
constexpr TranslatableText kPremiumQuestion =
    makeTranslatableText("CredsDialog", "Do you have a premium account on %1?");

} // namespace

namespace Tr = utilities::Tr;
namespace text = uitext::CredsDialog;

CredsDialog::CredsDialog(QWidget* parent, const QString& host, int mode)
    : QDialog(parent)
    , m_ui(new Ui::CredsDialog)
    , m_mode(mode)
{
    // Starts as an empty login and password under the given host. For Add and Purchase the host is
    // empty, and Add fills it from the combo box on OK.
    m_account = utilities::Credentials(host, QString(), QString());
    // Only a remembered answer is shown for editing, never one of this run.
    const utilities::Credentials stored = siteAccount(host);
    // A stored record whose host is empty counts as no record.
    if (!stored.host.isEmpty() && stored.remember) {
        m_account = stored;
    }

    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // OK starts disabled; each known mode enables it in setupMode(), so an unknown mode leaves it
    // off.
    setOkEnabled(false);
    m_ui->hostersComboBox->setFocusPolicy(Qt::StrongFocus);
    // The look keeps the description to one line; a long host name or a
    // translation wraps it, and then it takes the lines it needs.
    m_ui->labelDesc->setStyleSheet(QStringLiteral("max-height: 16777215px;"));
    // The host is text, never markup, in the rich-text description.
    Tr::bind(m_ui->labelDesc, &QLabel::setText, kPremiumQuestion, host.toHtmlEscaped());

    // The host choice stays hidden unless Add or Purchase shows it.
    m_ui->frameComb->hide();
    // One validator, parented to the dialog, serves both fields.
    auto* singleLine = new SingleLineValidator(this);
    m_ui->usernameLineEdit->setValidator(singleLine);
    m_ui->passwordLineEdit->setValidator(singleLine);
    setTabOrder(m_ui->usePassRadioButton, m_ui->usernameLineEdit);
    setTabOrder(m_ui->usernameLineEdit, m_ui->passwordLineEdit);
    connect(m_ui->usernameLineEdit, &QLineEdit::textChanged, this,
            &CredsDialog::on_loginOrPasswordChanged);
    connect(m_ui->passwordLineEdit, &QLineEdit::textChanged, this,
            &CredsDialog::on_loginOrPasswordChanged);

    // m_account.host is the constructor's host, so any named host checks the account choice and
    // prefills the fields, which stay empty when nothing was remembered. With no host, the free
    // choice is checked.
    if (!m_account.host.isEmpty()) {
        m_ui->usernameLineEdit->setText(m_account.login);
        m_ui->passwordLineEdit->setText(m_account.password);
        m_ui->usePassRadioButton->setChecked(true);
    } else {
        m_ui->noPassRadioButton->setChecked(true);
    }
    // setupMode() runs after the prefill and may override the radio choice.
    setupMode(host);
    fixSize();
}

CredsDialog::~CredsDialog() = default;

void CredsDialog::setupMode(const QString& host)
{
    switch (m_mode) {
    case NotSet:
        Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle, text::kAddAccountHeader,
                 host);
        // In NotSet the header shows the host name itself rather than a fixed text.
        Tr::bind(m_ui->header, &HeaderWidget::setText, host);
        m_ui->header->setPixmap(QPixmap(QStringLiteral(":/account_not_set.png")));
        // NotSet always asks afresh: the free choice is checked and the login fields are hidden,
        // even when a remembered account was filled in above.
        m_ui->noPassRadioButton->setChecked(true);
        setLoginFieldsVisible(false);
        setOkEnabled(true);
        break;
    case Edit:
        Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle, text::kEditAccountHeader);
        Tr::bind(m_ui->header, &HeaderWidget::setText, text::kEditAccountHeader);
        m_ui->header->setPixmap(QPixmap(QStringLiteral(":/account_edit.png")));
        Tr::bind(m_ui->labelDesc, &QLabel::setText, text::kEditAccountText, host.toHtmlEscaped());
        // Edit and Add have nothing to choose: the radio buttons and the remember box are hidden,
        // and the account choice is forced on.
        m_ui->noPassRadioButton->hide();
        m_ui->usePassRadioButton->hide();
        m_ui->saveSettingsCheck->hide();
        m_ui->usePassRadioButton->setChecked(true);
        m_ui->usernameLineEdit->setFocus();
        setOkEnabled(true);
        break;
    case Add: {
        Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle, text::kAddAccount);
        Tr::bind(m_ui->header, &HeaderWidget::setText, text::kAddAccount);
        m_ui->header->setPixmap(QPixmap(QStringLiteral(":/account_add.png")));
        Tr::bind(m_ui->labelDesc, &QLabel::setText, text::kAddAccountText);
        // Only hosts without a stored account are offered, so Add never lists a host that already
        // has one.
        m_ui->hostersComboBox->addItems(hostsWithoutAccount(hosterList(), accountHosts()));
        m_ui->frameComb->show();
        m_ui->noPassRadioButton->hide();
        m_ui->usePassRadioButton->hide();
        m_ui->saveSettingsCheck->hide();
        m_ui->usePassRadioButton->setChecked(true);
        // With the fields empty, bothFieldsFilled() is false and OK stays disabled until both are
        // typed.
        m_ui->usernameLineEdit->clear();
        m_ui->passwordLineEdit->clear();
        m_ui->usernameLineEdit->setFocus();
        setOkEnabled(bothFieldsFilled());
        break;
    }
    case Purchase:
        Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle,
                 text::kPurchaseAccountHeader);
        Tr::bind(m_ui->header, &HeaderWidget::setText, text::kPurchaseAccountHeader);
        m_ui->header->setPixmap(QPixmap(QStringLiteral(":/account_purchase.png")));
        Tr::bind(m_ui->labelDesc, &QLabel::setText, text::kPurchaseAccountText);
        // Purchase offers every premium host, whether or not an account exists for it.
        m_ui->hostersComboBox->addItems(hosterList());
        m_ui->frameComb->show();
        m_ui->frameEx2->hide();
        m_ui->saveSettingsCheck->hide();
        setOkEnabled(true);
        break;
    // An unknown mode keeps whatever the form and constructor set, with OK disabled.
    default:
        qWarning() << "CredsDialog::CredsDialog unknown mode" << m_mode;
        break;
    }
}

// Keeps the order of hosters, including any duplicates. For example, hosters {A, B, C} with
// accountHosts {b} gives {A, C}.
QStringList CredsDialog::hostsWithoutAccount(const QStringList& hosters,
                                             const QStringList& accountHosts)
{
    QStringList hosts;
    for (const QString& host : hosters) {
        if (!accountHosts.contains(host, Qt::CaseInsensitive)) {
            hosts << host;
        }
    }
    return hosts;
}

QUrl CredsDialog::purchaseUrl(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (host.isEmpty() || url.host().isEmpty() || !url.isValid()) {
        return QUrl();
    }
    return url;
}

// The dialog takes the size its content needs for its mode and keeps it; a
// description that wraps onto more lines makes it taller.
void CredsDialog::fixSize()
{
    ensurePolished();
    // The previous fixed size is lifted first; otherwise the layouts would be measured against the
    // old bounds.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The layouts of the frames inside would follow fields shown or hidden
    // only later: they are brought up to date first, the innermost first.
    const QList<QWidget*> inside = findChildren<QWidget*>();
    for (auto widget = inside.crbegin(); widget != inside.crend(); ++widget) {
        if (QLayout* own = (*widget)->layout()) {
            own->activate();
        }
    }
    layout()->activate();
    // The width is at least 400. The height is the larger of the minimum height and the height
    // wrapped text needs at that width; totalHeightForWidth gives -1 when nothing wraps, and qMax
    // then keeps the minimum. For example, a minimum of 180 that needs 220 at width 400 gives
    // 400×220.
    const int width = qMax(400, layout()->totalMinimumSize().width());
    const int height =
        qMax(layout()->totalMinimumSize().height(), layout()->totalHeightForWidth(width));
    setFixedSize(width, height);
}

void CredsDialog::setLoginFieldsVisible(bool visible)
{
    // Only NotSet lets the user show or hide the login fields; every other mode keeps its setup.
    if (m_mode != NotSet) {
        return;
    }
    m_ui->usernameLabel->setVisible(visible);
    m_ui->usernameLineEdit->setVisible(visible);
    m_ui->passwordLabel->setVisible(visible);
    m_ui->passwordLineEdit->setVisible(visible);
    // The fields take their room, or give it back.
    fixSize();
}

void CredsDialog::setOkEnabled(bool enabled)
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

bool CredsDialog::bothFieldsFilled() const
{
    return !m_ui->usernameLineEdit->text().isEmpty() && !m_ui->passwordLineEdit->text().isEmpty();
}

// Each edit to either field decides OK again, enabling it only when both are non-empty. In Edit
// this replaces the OK state setupMode() gave, so clearing a field disables OK there too.
void CredsDialog::on_loginOrPasswordChanged(const QString& text)
{
    Q_UNUSED(text);
    setOkEnabled(bothFieldsFilled());
}

void CredsDialog::on_noPassRadioButton_toggled(bool checked)
{
    // Unchecking also emits toggled; only the newly checked button acts, and only in NotSet.
    if (!checked || m_mode != NotSet) {
        return;
    }
    setOkEnabled(true);
    setLoginFieldsVisible(false);
}

void CredsDialog::on_usePassRadioButton_toggled(bool checked)
{
    if (!checked || m_mode != NotSet) {
        return;
    }
    // Choosing an account enables OK only once both fields hold text; shown fields then take their
    // room through setLoginFieldsVisible().
    setOkEnabled(bothFieldsFilled());
    m_ui->usernameLineEdit->setFocus();
    setLoginFieldsVisible(true);
}

void CredsDialog::on_hostersComboBox_currentIndexChanged(const QString& text)
{
    Q_UNUSED(text);
    m_ui->usernameLineEdit->setFocus();
}

void CredsDialog::on_buttonBox_accepted()
{
    // Purchase stores nothing: OK only opens the chosen host's site in the browser.
    if (m_mode == Purchase) {
        const QUrl site = purchaseUrl(m_ui->hostersComboBox->currentText());
        if (site.isValid()) {
            QDesktopServices::openUrl(site);
        } else {
            qDebug() << "CredsDialog::on_buttonBox_accepted no site to open";
        }
        return;
    }
    if (m_mode == Add) {
        // Add takes its host from the combo box. An empty combo box leaves the host empty, and the
        // check below then saves nothing.
        m_account.host = m_ui->hostersComboBox->currentText();
    }
    if (m_account.host.isEmpty()) {
        qDebug() << "Cannot save credentials without host";
        return;
    }
    // The free choice stores the host with an empty login and password.
    const bool withAccount = m_ui->usePassRadioButton->isChecked();
    m_account.login = withAccount ? m_ui->usernameLineEdit->text() : QString();
    m_account.password = withAccount ? m_ui->passwordLineEdit->text() : QString();
    m_account.remember = m_ui->saveSettingsCheck->isChecked();
    setSiteAccount(m_account);
    settings::StorageManager::instance()->saveAll();
}

void CredsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // The form's texts replaced the bound ones of the mode.
        Tr::retranslateRecursive(this);
        // Translated texts differ in length, so the size is measured again.
        fixSize();
    }
    QDialog::changeEvent(event);
}
