/*
 * Wraps the first-run widget in a dialog titled with the product word and with no help button.
 * Closing by any route rejects it. done() stores the widget's choice before the dialog ends, so
 * after exec returns the caller reads isDemoRequested().
 */
#include "welcomedialog.h"

#include <QCloseEvent>

#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_welcomedialog.h"
#include "utilities/utilities.h"

WelcomeDialog::WelcomeDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::WelcomeDialog)
{
    m_ui->setupUi(this);
    utilities::Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle,
                        uitext::WelcomeDialog::kFirstTime, utilities::productWord());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

WelcomeDialog::~WelcomeDialog() = default;

bool WelcomeDialog::isDemoRequested() const
{
    return m_ui->welcomeWidget->isDemoRequested();
}

void WelcomeDialog::done(int result)
{
    m_ui->welcomeWidget->storeChoice();
    QDialog::done(result);
}

void WelcomeDialog::startOnMessage(const QString& message)
{
    // The message text is ignored; only bringing the window forward matters.
    Q_UNUSED(message);
    activateWindow();
    show();
    raise();
}

void WelcomeDialog::on_welcomeWidget_closeWelcomeWidget()
{
    reject();
}

void WelcomeDialog::closeEvent(QCloseEvent* event)
{
    // reject() runs through done(), so the choice is stored on a window close too.
    reject();
    QDialog::closeEvent(event);
}
