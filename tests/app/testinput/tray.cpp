// Loaded as "fennowtray:" (see testinput.cpp), it stands in for a desktop
// with a tray where the user has closed the main window into it: once a page
// window shows, the main window is hidden, as its close does where there is a
// tray. An offscreen program has no tray, and its main window only minimizes.
// Said on stderr ("tray: main window hidden"), so a test can wait for it.
#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "testinput.h"

namespace {

class Tray : public QObject
{
public:
    // Qt deletes it with the application's other input plugins.
    Tray() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every object of the program passes here, the web engine's too,
        // which carries no type information for the undefined-behaviour
        // sanitizer's check of an object's dynamic type: only what is shown,
        // a widget or a window of Qt's own, is looked at.
        if (event->type() != QEvent::Show) {
            return QObject::eventFilter(watched, event);
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->isWindow() && widget->inherits("DLWebView")) {
            qApp->removeEventFilter(this);
            // After the page window's own show has ended.
            QTimer::singleShot(0, this, &Tray::hideMainWindow);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void hideMainWindow()
    {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (window->inherits("MainWindow") && window->isVisible()) {
                window->hide();
                std::fprintf(stderr, "tray: main window hidden\n");
                std::fflush(stderr);
            }
        }
    }
};

} // namespace

QObject* createTray()
{
    return new Tray;
}
