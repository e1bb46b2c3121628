#include "dlwebcache.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QWebSettings>

#include "utilities/utilities.h"

namespace {

// A folder of the data folder whose content is the user's alone, as
// config.xml is: the pages' content, cookies and what they store.
QString privateDataDirectory(const QString& name)
{
    const QString path = utilities::dataDirectory(name);
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning().noquote() << "cannot restrict" << path;
    }
    return path;
}

bool isCacheableType(const QByteArray& type)
{
    return type.startsWith("text/") || type.startsWith("image/") ||
           (type.startsWith("application/") &&
            (type.endsWith("javascript") || type.endsWith("ecmascript")));
}

} // namespace

QIODevice* DLWebCache::prepare(const QNetworkCacheMetaData& metaData)
{
    for (const QNetworkCacheMetaData::RawHeader& header : metaData.rawHeaders()) {
        if (header.first.toLower() == "content-type" && !isCacheableType(header.second)) {
            return nullptr;
        }
    }
    return QNetworkDiskCache::prepare(metaData);
}

void installWebCache(QNetworkAccessManager* manager)
{
    auto* cache = new DLWebCache(manager);
    cache->setCacheDirectory(privateDataDirectory(QStringLiteral("webcache")));
    manager->setCache(cache);
}

void confineEngineStores()
{
    static const bool confined = [] {
        const QString folder = privateDataDirectory(QStringLiteral("webengine"));
        // No room at all: a web database is refused before it is opened.
        QWebSettings::setOfflineStorageDefaultQuota(0);
        QWebSettings::setOfflineStoragePath(folder + QStringLiteral("databases"));
        QWebSettings::setOfflineWebApplicationCachePath(folder + QStringLiteral("appcache"));
        // An empty path keeps the icon database off.
        QWebSettings::setIconDatabasePath(QString());
        QWebSettings* settings = QWebSettings::globalSettings();
        settings->setLocalStoragePath(folder + QStringLiteral("localstorage"));
        settings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
        settings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
        settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
        return true;
    }();
    Q_UNUSED(confined);
}
