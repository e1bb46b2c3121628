#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class WelcomeWidget;
}

// The content of the first-run dialog: a greeting, the two ways of using
// the program, the demo offer and "Don't show this again".
class WelcomeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeWidget(QWidget* parent = nullptr);
    ~WelcomeWidget() override;

    // The user left with "Show demo video".
    bool isDemoRequested() const { return m_demoRequested; }
    // Whether the dialog shows at the next start, as "Don't show this again"
    // says; in memory only: written with the next save of all settings.
    void storeChoice() const;

signals:
    void closeWelcomeWidget();

private slots:
    void on_cancelButton_clicked();
    void on_demoButton_clicked();

private:
    QScopedPointer<Ui::WelcomeWidget> m_ui;
    bool m_demoRequested = false;
};
