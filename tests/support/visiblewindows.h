#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

namespace testsupport {

// The top-level windows of one kind that are on screen. Header only: for
// tests that link the widgets module.
template <typename Window> QList<Window*> visibleWindows()
{
    QList<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<Window*>(widget);
        if (window != nullptr && window->isVisible()) {
            windows.append(window);
        }
    }
    return windows;
}

} // namespace testsupport
