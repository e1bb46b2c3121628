#pragma once

#include <functional>

#include <QString>

class QWidget;

// The main window with a download list holding an item in each state.
void mainWindowScene(const std::function<void(QWidget*, const QString&)>& shoot);
