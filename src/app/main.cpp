#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include "log/logger.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "utilities/utilities.h"

// Until the main window exists the program only runs its start-up and
// shut-down around the settings: load everything, log the start, save.
int main(int argc, char* argv[])
{
    settings::StorageManager::instance()->loadAll();
    utilities::Logger::setEnabled(settings::DebugLog.value() != 0);

    QCoreApplication app(argc, argv);
    qDebug().noquote()
        << QStringLiteral("Started %1 %2 in ").arg(utilities::productWord(), version()) +
               QLatin1Char('"') + QDir::currentPath() + QLatin1Char('"');
    qDebug().noquote() << QStringLiteral("Data folder: ") + utilities::dataDirectory();

    qDebug().noquote() << QStringLiteral("End ") + utilities::productWord();
    settings::StorageManager::instance()->saveAll();
    settings::StorageManager::destroyInstance();
    return 0;
}
