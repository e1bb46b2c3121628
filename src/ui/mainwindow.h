#pragma once

#include <QMainWindow>

// The program's one top-level window, created hidden on first use.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static MainWindow* instance();
    // Destroys the window made by instance(); the next instance() makes a new one.
    static void destroyInstance();

public slots:
    void startOnMessage(const QString& message);
    void checkForDemoAndShow();
    void prepairToExit();
    void restore();

private:
    MainWindow();
    ~MainWindow() override;
};
