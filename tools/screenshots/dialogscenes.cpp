#include "dialogscenes.h"

#include <QDialogButtonBox>
#include <QLineEdit>

#include "dialogs/logindialog.h"
#include "dialogs/passworddialog.h"

namespace {

using Shoot = std::function<void(QWidget*, const QString&)>;

void credentials(const Shoot& shoot)
{
    PasswordDialog password;
    password.findChild<QLineEdit*>(QStringLiteral("editPassword"))
        ->setText(QStringLiteral("secret"));
    shoot(&password, QStringLiteral("password"));

    LoginDialog login;
    login.setQuestion(utilities::CredentialsQuestion{QStringLiteral("files.example.com"), false});
    login.findChild<QLineEdit*>(QStringLiteral("editLogin"))->setText(QStringLiteral("alice"));
    login.findChild<QLineEdit*>(QStringLiteral("editPassword"))->setText(QStringLiteral("secret"));
    shoot(&login, QStringLiteral("login"));

    LoginDialog proxy;
    proxy.setQuestion(utilities::CredentialsQuestion{QStringLiteral("proxy.example.net"), true});
    shoot(&proxy, QStringLiteral("login-proxy"));
}

} // namespace

void dialogScenes(const Shoot& shoot)
{
    credentials(shoot);
}
