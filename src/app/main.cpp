#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include "utilities/utilities.h"

int main(int argc, char* argv[])
{
    utilities::ensureApplicationIdentity();
    QCoreApplication app(argc, argv);
    qDebug().noquote() << QStringLiteral("Started %1 %2 in ").arg(QCoreApplication::applicationName(), version())
                              + QLatin1Char('"') + QDir::currentPath() + QLatin1Char('"');
    qDebug().noquote() << "Data folder:" << utilities::dataDirectory();
    return 0;
}
