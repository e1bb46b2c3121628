#include "dialogscenes.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>

#include "dialogs/addlinks.h"
#include "dialogs/credsdialog.h"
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

void linkConfirmation(const Shoot& shoot)
{
    AddLinks dialog({QUrl(QStringLiteral("http://files.example.com/holiday-video.part1.rar")),
                     QUrl(QStringLiteral("http://files.example.com/holiday-video.part2.rar")),
                     QUrl(QStringLiteral("http://files.example.com/holiday-video.part3.rar")),
                     QUrl(QStringLiteral("https://video.example.org/watch?v=abc123"))},
                    nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
    list->item(3)->setCheckState(Qt::Unchecked);
    list->item(3)->setForeground(QColor(0x80, 0x80, 0x80));
    list->setCurrentRow(1);
    QMetaObject::invokeMethod(&dialog, "updateMoveButtons");
    dialog.findChild<QWidget*>(QStringLiteral("selectAllButton"))->setEnabled(true);
    shoot(&dialog, QStringLiteral("add-links"));
}

void accounts(const Shoot& shoot)
{
    const struct
    {
        int mode;
        const char* host;
        const char* name;
    } scenes[] = {{CredsDialog::NotSet, "rapidgator.net", "account-not-set"},
                  {CredsDialog::Edit, "turbobit.net", "account-edit"},
                  {CredsDialog::Add, "", "account-add"},
                  {CredsDialog::Purchase, "", "account-purchase"}};
    for (const auto& scene : scenes) {
        CredsDialog dialog(nullptr, QString::fromLatin1(scene.host), scene.mode);
        if (scene.mode == CredsDialog::Edit) {
            dialog.findChild<QLineEdit*>(QStringLiteral("usernameLineEdit"))
                ->setText(QStringLiteral("tina"));
            dialog.findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"))
                ->setText(QStringLiteral("secret"));
        }
        shoot(&dialog, QString::fromLatin1(scene.name));
    }
}

} // namespace

void dialogScenes(const Shoot& shoot)
{
    credentials(shoot);
    linkConfirmation(shoot);
    accounts(shoot);
}
