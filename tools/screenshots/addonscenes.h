#pragma once

#include <functional>

#include <QString>

class QWidget;

// The add-on pane in the main window with a few add-ons of some levels; the
// add-on menu, the manager, the busy overlay, a
// script's dialog and the pane without add-ons (written to folder).
void addOnScenes(const std::function<void(QWidget*, const QString&)>& shoot, const QString& folder);
