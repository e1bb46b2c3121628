#pragma once

#include <QString>

// The add-on folder: "Plugins" in the folder of the Home setting, or in the
// data folder when Home is empty (never the folder the program was started
// from). Absolute; not created here.
QString pluginsDirectory();
