/*
 * Asks for a login and password and shows which site or proxy asks. setQuestion() stores the
 * question and shows the host line, and fitText() grows the dialog when that text wraps. On OK the
 * fields are copied into the values login() and password() return. answer() runs the dialog
 * through askAndAnswer: it sets the retriever's question before exec and copies both values into
 * the answer only when the dialog was accepted.
 */
#include "logindialog.h"

#include <QEvent>

#include "dialogs/credentialsanswer.h"
#include "dialogs/fittext.h"
#include "ui_logindialog.h"

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::LoginDialog)
{
    m_ui->setupUi(this);
    showQuestion();
}

void LoginDialog::fitText()
{
    // The form has no layout of its own: it grows with the one it holds.
    const int gained = dialogs::growToFitText(m_ui->widget);
    if (gained > 0) {
        resize(width(), height() + gained);
    }
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::login() const
{
    return m_login;
}

QString LoginDialog::password() const
{
    return m_password;
}

void LoginDialog::setQuestion(const utilities::CredentialsQuestion& question)
{
    m_question = question;
    showQuestion();
}

void LoginDialog::showQuestion()
{
    // The label shows plain text: a host name is never read as markup.
    m_ui->labelHost->setVisible(!m_question.host.isEmpty());
    m_ui->labelHost->setText(m_question.proxy ? tr("Proxy: %1").arg(m_question.host)
                                              : tr("Site: %1").arg(m_question.host));
    fitText();
}

void LoginDialog::on_buttonBox_accepted()
{
    m_login = m_ui->editLogin->text();
    m_password = m_ui->editPassword->text();
}

void LoginDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The base class handles the event first. retranslateUi() puts the form's text back into
    // labelHost, so showQuestion() fills in the host again.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        showQuestion();
    }
}

void LoginDialog::answer(QWidget* parent, utilities::ICredentialsRetriever* retriever)
{
    dialogs::askAndAnswer<LoginDialog>(
        parent, retriever,
        [retriever](LoginDialog& dialog) { dialog.setQuestion(retriever->question()); },
        [](const LoginDialog& dialog, utilities::Credentials& credentials) {
            credentials.login = dialog.login();
            credentials.password = dialog.password();
        });
}
