#pragma once

#include <functional>

#include <QString>

class QWidget;

// The main window with a download list holding an item in each state, its
// menus, and the dialogs of a paste over it (written to folder).
void mainWindowScene(const std::function<void(QWidget*, const QString&)>& shoot,
                     const QString& folder);
