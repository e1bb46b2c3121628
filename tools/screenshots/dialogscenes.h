#pragma once

#include <functional>

#include <QString>

class QWidget;

// The program's dialogs, each in the states a user meets.
void dialogScenes(const std::function<void(QWidget*, const QString&)>& shoot);
