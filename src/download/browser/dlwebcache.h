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

// Puts a DLWebCache in the data folder's "webcache", which only the user may
// enter, into manager.
void installWebCache(QNetworkAccessManager* manager);

// Keeps the web engine's own stores (web databases, local storage, the
// offline application cache, the icon database) off, so that no page leaves
// anything on disk: a page's web database is refused before the engine
// writes anything for it. Should the engine write all the same, it writes
// in the data folder's "webengine", which only the user may enter, never in
// the working folder, where it writes by default. Once, before the first
// page.
void confineEngineStores();
