#pragma once

#include <QString>

// The file of a picture in folder: its name, then "-" and the language code
// unless the pictures are taken in English, then ".png".
QString picturePath(const QString& folder, const QString& name);
