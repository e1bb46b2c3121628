#pragma once

#include <QNetworkDiskCache>

class QNetworkAccessManager;

// The scripted browsers' disk cache: keeps pages, scripts, style sheets and
// images of the file hosts between runs, never files or data answers.
class DLWebCache : public QNetworkDiskCache
{
    Q_OBJECT

public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
};

// Puts a DLWebCache in the data folder's "webcache" into manager.
void installWebCache(QNetworkAccessManager* manager);
