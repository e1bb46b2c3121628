#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

// The program's one top-level window, created hidden on first use.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static MainWindow* instance();
    // Destroys the window made by instance(); the next instance() makes a new one.
    static void destroyInstance();

    // Links named on the command line; added to the list at the first show.
    void setStartupLinks(const QList<QUrl>& links);

public slots:
    void startOnMessage(const QString& message);
    void checkForDemoAndShow();
    void prepairToExit();
    void restore();

private:
    MainWindow();
    ~MainWindow() override;

    QList<QUrl> m_startupLinks;
};
