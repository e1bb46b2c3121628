/*
 * Builds each of the program's dialogs in turn, puts it in a state a user meets by filling fields
 * or picking a mode, and hands it to the shoot callback with a picture name. dialogScenes runs the
 * six groups in a fixed order. Each group makes its dialogs on the stack, so a dialog is destroyed
 * when its group returns, after shoot has shown, grabbed and hidden it. preferences stores two
 * site accounts and nothing here removes them. welcomeAndAbout changes remote settings and sets
 * the add-on flag back to true before it returns.
 */
#include "dialogscenes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "accounts/siteaccounts.h"
#include "advisoryupdatedialog.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/addlinks.h"
#include "dialogs/credsdialog.h"
#include "dialogs/logindialog.h"
#include "dialogs/passworddialog.h"
#include "dialogs/preferences.h"
#include "dialogs/welcomedialog.h"
#include "settings/definitions.h"
#include "updateprogressdialog.h"

namespace {

using Shoot = std::function<void(QWidget*, const QString&)>;

void credentials(const Shoot& shoot)
{
    // Fields are reached by their object names, so these strings must match the names in the
    // dialog's form for the text to be set.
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
    // Same dialog as above with the question's flag set to true and its fields left empty, giving
    // the picture named login-proxy.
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
    // Row 3 is the fourth link; unchecking and greying it makes the picture show a link the user
    // left out.
    list->item(3)->setCheckState(Qt::Unchecked);
    list->item(3)->setForeground(QColor(0x80, 0x80, 0x80));
    list->setCurrentRow(1);
    // Called by name through the meta-object system after row 1 is made current, so the move
    // buttons already match that selection in the picture.
    QMetaObject::invokeMethod(&dialog, "updateMoveButtons");
    dialog.findChild<QWidget*>(QStringLiteral("selectAllButton"))->setEnabled(true);
    shoot(&dialog, QStringLiteral("add-links"));
}

void accounts(const Shoot& shoot)
{
    // One row per dialog mode; Add and Purchase take an empty host, which fromLatin1 turns into an
    // empty QString.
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
        // Only the Edit scene gets filled fields; the other modes are shot as they open.
        if (scene.mode == CredsDialog::Edit) {
            dialog.findChild<QLineEdit*>(QStringLiteral("usernameLineEdit"))
                ->setText(QStringLiteral("tina"));
            dialog.findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"))
                ->setText(QStringLiteral("secret"));
        }
        shoot(&dialog, QString::fromLatin1(scene.name));
    }

    // The question after "Yes, I have an account", answered on screen.
    CredsDialog withAccount(nullptr, QStringLiteral("rapidgator.net"), CredsDialog::NotSet);
    // Shown and given one round of events first, so the radio button is clicked on a window that
    // is already up, as a user would click it.
    withAccount.show();
    QCoreApplication::processEvents();
    withAccount.findChild<QRadioButton*>(QStringLiteral("usePassRadioButton"))->click();
    withAccount.findChild<QLineEdit*>(QStringLiteral("usernameLineEdit"))
        ->setText(QStringLiteral("tina"));
    withAccount.findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"))
        ->setText(QStringLiteral("secret"));
    shoot(&withAccount, QStringLiteral("account-not-set-yes"));
}

void preferences(const Shoot& shoot)
{
    // Two accounts are stored before the dialog is built, so the Accounts tab has entries and row
    // 0 can be made current below.
    setSiteAccount(utilities::Credentials(QStringLiteral("rapidgator.net"), QStringLiteral("u"),
                                          QStringLiteral("p")));
    setSiteAccount(utilities::Credentials(QStringLiteral("turbobit.net"), QStringLiteral("u"),
                                          QStringLiteral("p")));
    Preferences general(nullptr, Preferences::GeneralTab);
    shoot(&general, QStringLiteral("preferences-general"));
    Preferences accounts(nullptr, Preferences::AccountsTab);
    accounts.findChild<QListWidget*>(QStringLiteral("listCreds"))->setCurrentRow(0);
    shoot(&accounts, QStringLiteral("preferences-accounts"));
}

void welcomeAndAbout(const Shoot& shoot)
{
    // Each setting is changed before the dialog that is shot next is constructed; the add-on flag
    // is false only for the second welcome dialog.
    settings::RemoteSettings_SampleURLs.setValue(QStringLiteral("http://example.com/demo.mp4"));
    WelcomeDialog welcome(nullptr);
    shoot(&welcome, QStringLiteral("welcome"));
    settings::RemoteSettings_xbmc_DASH_addon.setValue(false);
    WelcomeDialog withoutAddons(nullptr);
    shoot(&withoutAddons, QStringLiteral("welcome-without-addons"));
    settings::RemoteSettings_xbmc_DASH_addon.setValue(true);
    AboutDialog about(nullptr);
    shoot(&about, QStringLiteral("about"));
}

void updates(const Shoot& shoot)
{
    const QString icon = QStringLiteral(":/icon.ico");
    // All three dialogs get the same name and icon resource; the progress dialogs differ only in
    // the third argument, true for update-progress and false for update-progress-mandatory.
    server_communications::AdvisoryUpdateDialog advisory(QStringLiteral("Fennow"), icon);
    shoot(&advisory, QStringLiteral("advisory-update"));
    server_communications::UpdateProgressDialog progress(QStringLiteral("Fennow"), icon, true);
    // emit is an empty macro, so this is a plain call setting the bar to 35.
    emit progress.setProgress(35);
    shoot(&progress, QStringLiteral("update-progress"));
    server_communications::UpdateProgressDialog mandatory(QStringLiteral("Fennow"), icon, false);
    emit mandatory.setProgress(70);
    shoot(&mandatory, QStringLiteral("update-progress-mandatory"));
}

} // namespace

void dialogScenes(const Shoot& shoot)
{
    // Groups run one after another; preferences leaves its accounts stored for the groups after
    // it.
    credentials(shoot);
    linkConfirmation(shoot);
    accounts(shoot);
    preferences(shoot);
    welcomeAndAbout(shoot);
    updates(shoot);
}
