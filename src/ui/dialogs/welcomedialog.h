#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class WelcomeDialog;
}

// The first-run dialog. Every way out rejects it; the caller then asks
// isDemoRequested().
class WelcomeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WelcomeDialog(QWidget* parent = nullptr);
    ~WelcomeDialog() override;

    bool isDemoRequested() const;
    // Every way out (Close, the demo, Escape, the window's close) keeps the
    // choice of "Don't show this again".
    void done(int result) override;

public slots:
    // A second start of the program brings the dialog to the front.
    void startOnMessage(const QString& message);

private slots:
    void on_welcomeWidget_closeWelcomeWidget();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QScopedPointer<Ui::WelcomeDialog> m_ui;
};
