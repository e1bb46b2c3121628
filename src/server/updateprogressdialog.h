#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class progressDialog;
}

namespace server_communications {

// The progress of an update package download, run modally. Without Cancel
// the title bar has no close button either; Escape still rejects it.
// Whenever it is rejected it emits abort().
class UpdateProgressDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateProgressDialog(const QString& title, const QString& iconPath, bool cancelEnabled,
                         QWidget* parent = nullptr);
    ~UpdateProgressDialog() override;

signals:
    void abort();
    // Sets the bar (0 to 100; other values leave it as it is).
    void setProgress(int percent);

private:
    void fitWidthToTexts();

    QScopedPointer<Ui::progressDialog> m_ui;
};

} // namespace server_communications
