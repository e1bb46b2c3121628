#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class advisoryUpdateDialog;
}

namespace server_communications {

// Asks whether to install an advisory update now: Yes, No, and a check box
// that postpones the next question for a week. Shown without being modal;
// No, Escape and the title bar's close button all answer No.
class AdvisoryUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    AdvisoryUpdateDialog(const QString& title, const QString& iconPath, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~AdvisoryUpdateDialog() override;

    // Shows the question afresh, not modal: the check box unticked.
    void ask();

signals:
    void acceptUpdate();
    void rejectUpdate(bool dontRemindForAWeek);

private:
    // Not a slot: the form would take the name for one of its own signals.
    void on_rejected();

    QScopedPointer<Ui::advisoryUpdateDialog> m_ui;
};

} // namespace server_communications
