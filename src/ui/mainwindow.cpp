#include "mainwindow.h"

#include <QApplication>
#include <QDebug>

namespace {
MainWindow* g_mainWindow = nullptr;
}

MainWindow* MainWindow::instance()
{
    if (!g_mainWindow) {
        g_mainWindow = new MainWindow;
    }
    return g_mainWindow;
}

void MainWindow::destroyInstance()
{
    delete g_mainWindow;
    g_mainWindow = nullptr;
}

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() = default;

void MainWindow::setStartupLinks(const QList<QUrl>& links)
{
    m_startupLinks = links;
}

void MainWindow::startOnMessage(const QString& message)
{
    Q_UNUSED(message);
    restore();
}

void MainWindow::checkForDemoAndShow()
{
    show();
}

void MainWindow::prepairToExit()
{
    qDebug() << "MainWindow::prepairToExit";
}

void MainWindow::restore()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    QApplication::alert(this, 0);
}
