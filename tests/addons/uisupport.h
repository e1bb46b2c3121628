#pragma once

#include <functional>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;

// Acts on the next menu or modal dialog of type T the moment it is up (a
// test's stand-in for the user), once. Keep the returned object alive until
// the window was handled.
template <typename T> QTimer* whenShown(QObject* owner, std::function<void(T*)> act)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, act]() {
        QWidget* shown = QApplication::activePopupWidget();
        if (qobject_cast<T*>(shown) == nullptr) {
            shown = QApplication::activeModalWidget();
        }
        if (T* window = qobject_cast<T*>(shown)) {
            timer->stop();
            act(window);
        }
    });
    timer->start(5);
    return timer;
}

// Clicks the entry of a menu with that text.
void chooseMenuEntry(QMenu* menu, const QString& text);
// The entries' texts of a menu, with "-" for a separator and "(off)" after a
// disabled entry.
QStringList menuEntries(const QMenu* menu);
