#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

// Acts on the next popup menu the moment it is up (a test's stand-in for the
// user), once; modal dialogs are answered with testsupport::ModalWatcher.
inline QTimer* whenMenuShown(QObject* owner, std::function<void(QMenu*)> act)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, act]() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            act(menu);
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
