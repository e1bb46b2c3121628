/*
 * Joins "Plugins" to the Home setting or to the data folder, then cleans the resulting path.
 */
#include "pluginsdirectory.h"

#include <QDir>

#include "settings/definitions.h"
#include "utilities/utilities.h"

QString pluginsDirectory()
{
    const QString home = settings::Home.value();
    const QDir base(home.isEmpty() ? utilities::dataDirectory() : home);
    return QDir::cleanPath(base.absoluteFilePath(QStringLiteral("Plugins")));
}
