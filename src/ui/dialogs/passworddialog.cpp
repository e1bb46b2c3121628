/*
 * Asks for an archive password. The form grows to fit wrapped text at construction and after each
 * language change. OK copies the field into the value password() returns, and answer() passes that
 * value to the retriever only when the dialog was accepted; its prepare step does nothing.
 */
#include "passworddialog.h"

#include <QEvent>

#include "dialogs/credentialsanswer.h"
#include "dialogs/fittext.h"
#include "ui_passworddialog.h"

PasswordDialog::PasswordDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::PasswordDialog)
{
    m_ui->setupUi(this);
    dialogs::growToFitText(this);
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::password() const
{
    return m_password;
}

void PasswordDialog::on_buttonBox_accepted()
{
    m_password = m_ui->editPassword->text();
}

void PasswordDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        dialogs::growToFitText(this);
    }
}

void PasswordDialog::answer(QWidget* parent, utilities::ICredentialsRetriever* retriever)
{
    dialogs::askAndAnswer<PasswordDialog>(
        parent, retriever, [](PasswordDialog&) {},
        [](const PasswordDialog& dialog, utilities::Credentials& credentials) {
            credentials.password = dialog.password();
        });
}
