/*
 * Builds the first-run content and reports how the user left. The demo button is shown, and made
 * the default, only when demoLinks finds links among the sample URLs. When
 * RemoteSettings_xbmc_DASH_addon is false, the channels label is hidden and the frame gets the
 * other background. Both buttons store the checkbox choice and emit closeWelcomeWidget; the demo
 * button first sets the flag the dialog reads.
 */
#include "welcomewidget.h"

#include "linkintake.h"
#include "mainwindow.h"
#include "settings/definitions.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_welcomewidget.h"

WelcomeWidget::WelcomeWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WelcomeWidget)
{
    m_ui->setupUi(this);
    // The demo adds only the samples that are web links.
    if (demoLinks(MainWindow::sampleUrls()).isEmpty()) {
        m_ui->demoButton->hide();
    } else {
        m_ui->demoButton->setDefault(true);
    }
    utilities::Tr::bind(m_ui->welcomeLabel, &QLabel::setText, uitext::WelcomeDialog::kWelcome,
                        QStringLiteral("<img src=':/logo.png' alt='Fennow'/>"));
    if (!settings::RemoteSettings_xbmc_DASH_addon.value()) {
        m_ui->channelsLabel->hide();
        m_ui->welcomeFrame->setStyleSheet(
            QStringLiteral("QFrame#welcomeFrame{background-image: url(:/welcome_bg_noxbmc.png);}"));
    }
}

WelcomeWidget::~WelcomeWidget() = default;

void WelcomeWidget::storeChoice() const
{
    // A ticked box means "don't show", so the stored value is its negation.
    settings::LocalSettings_ShowWelcomeDialog.setValue(!m_ui->dontShowCheckBox->isChecked());
}

void WelcomeWidget::on_cancelButton_clicked()
{
    storeChoice();
    emit closeWelcomeWidget();
}

void WelcomeWidget::on_demoButton_clicked()
{
    m_demoRequested = true;
    on_cancelButton_clicked();
}
