#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QScopedPointer>

namespace Ui {
class Preferences;
}

// The program's settings: downloads, the download folder and the language
// on the General tab (kept in the controls until applied), and the premium
// accounts on their own tab (stored at once through the account dialog).
class Preferences : public QDialog
{
    Q_OBJECT

public:
    enum Tab { GeneralTab = 0, AccountsTab = 1 };

    Preferences(QWidget* parent, int tab);
    ~Preferences() override;

    // Why a download folder is refused; Usable when it is not.
    enum FolderProblem { Usable, NoFolderGiven, CannotCreate, CannotWrite };
    // Makes the folder with its parents when nothing is there and tries to
    // create a file in it; never touches a file that is already there.
    static FolderProblem checkFolder(const QString& absolutePath);
    // The folder text as the check and the settings take it: a leading "~"
    // read as the home folder, cleaned, absolute, native separators; empty
    // for an empty text.
    static QString absoluteFolder(const QString& text);

signals:
    void anyDataChanged();

public slots:
    void accept() override;
    void apply();

private slots:
    void on_resetWDialogs_clicked();
    void on_pbBrowse_clicked();
    void on_addCredButton_clicked();
    void on_editCredButton_clicked();
    void on_delCredButton_clicked();
    void on_buyAccountButton_clicked();
    void on_listCreds_doubleClicked(const QModelIndex& index);
    void on_tabWidget_currentChanged(int index);
    void on_unlimitedLabel_stateChanged(int state);
    void on_maximumNumberLoads_stateChanged(int state);
    void onAnyDataChanged();

private:
    void setChanged(bool changed);
    bool checkDownloadFolder();
    bool applyChecked();
    void fillAccounts();
    void updateAccountButtons();
    void fillLanguages();
    void refuseFolder(const QString& message);
    static QString productFullName();

    QScopedPointer<Ui::Preferences> m_ui;
    bool m_changed = false;
};
