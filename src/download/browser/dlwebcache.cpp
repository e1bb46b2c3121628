#include "dlwebcache.h"

#include <QNetworkAccessManager>

#include "utilities/utilities.h"

namespace {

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
    cache->setCacheDirectory(utilities::dataDirectory(QStringLiteral("webcache")));
    manager->setCache(cache);
}
