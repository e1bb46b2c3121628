#pragma once

#include <QDialog>
#include <QScopedPointer>
#include <QStringList>
#include <QUrl>

#include "utilities/credentials.h"

namespace Ui {
class CredsDialog;
}

// Asks, for one file host that sells premium accounts, whether the user
// downloads there as a free user or with an account, and stores the answer
// as the host's site account. One class for four purposes, chosen by mode.
class CredsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        NotSet = 0,  // the link intake asks about a host
        Edit = 1,    // the preferences edit a stored account
        Add = 2,     // the preferences add an account for a chosen host
        Purchase = 3 // the preferences open a host's site to buy one
    };

    // After OK in NotSet, Edit and Add the answer is stored and every
    // settings storage saved before exec() returns; Purchase stores nothing.
    CredsDialog(QWidget* parent, const QString& host, int mode);
    ~CredsDialog() override;

    // The hosts Add offers: the premium hosts in their order, less those
    // that already have a stored login (compared without regard to case).
    static QStringList hostsWithoutAccount(const QStringList& hosters,
                                           const QStringList& accountHosts);
    // The site Purchase opens for a host: plain http, nothing but the host;
    // invalid when the text is no host name.
    static QUrl purchaseUrl(const QString& host);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_loginOrPasswordChanged(const QString& text);
    void on_usePassRadioButton_toggled(bool checked);
    void on_noPassRadioButton_toggled(bool checked);
    void on_buttonBox_accepted();
    void on_hostersComboBox_currentIndexChanged(const QString& text);

private:
    void setupMode(const QString& host);
    void setLoginFieldsVisible(bool visible);
    void setOkEnabled(bool enabled);
    bool bothFieldsFilled() const;
    void fixSize();

    QScopedPointer<Ui::CredsDialog> m_ui;
    utilities::Credentials m_account;
    int m_mode;
};
