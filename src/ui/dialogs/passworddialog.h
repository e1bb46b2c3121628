#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace utilities {
class ICredentialsRetriever;
}

namespace Ui {
class PasswordDialog;
}

// Asks the password of a password-protected archive.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // Empty until the dialog is accepted.
    QString password() const;

    // Asks over parent and answers the retriever once, whatever way the
    // dialog ends; not accepted, the answer has an empty password.
    static void answer(QWidget* parent, utilities::ICredentialsRetriever* retriever);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_buttonBox_accepted();

private:
    QScopedPointer<Ui::PasswordDialog> m_ui;
    QString m_password;
};
