#pragma once

#include <QDialog>
#include <QScopedPointer>

#include "utilities/credentials.h"

namespace Ui {
class LoginDialog;
}

// Asks a login and password for a site or proxy that wants them.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // Empty until the dialog is accepted.
    QString login() const;
    QString password() const;

    // Shows which host asks, so that a site's question can be told from a
    // proxy's; nothing is shown for an empty host.
    void setQuestion(const utilities::CredentialsQuestion& question);

    // Asks over parent and answers the retriever once, whatever way the
    // dialog ends; not accepted, the answer has an empty login and password.
    static void answer(QWidget* parent, utilities::ICredentialsRetriever* retriever);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_buttonBox_accepted();

private:
    void showQuestion();
    void fitText();

    QScopedPointer<Ui::LoginDialog> m_ui;
    QString m_login;
    QString m_password;
    utilities::CredentialsQuestion m_question;
};
