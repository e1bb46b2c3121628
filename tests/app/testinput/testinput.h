#pragma once

#include <QObject>
#include <QString>

// The helpers the test input plugin makes (testinput.cpp).
QObject* createDialogAnswers(const QString& answers);
QObject* createAddOnPicker(const QString& id);
QObject* createTray();
