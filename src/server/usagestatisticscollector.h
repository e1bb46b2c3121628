#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDataStream;

// Counts links added to the download list (by host), links added from the
// add-on browser (by the add-on path they came from) and visits to add-on
// listing levels (by path). The counts live in memory and, between runs, in
// LocalSettings/ZippedStats; whether anything is counted at all is decided
// once per run by RemoteSettings/CollectStats. The main window connects the
// inputs and uploads toJson(); main saves the counts at exit.
class UsageStatisticsCollector : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 100;

    // The one collector of the program, created on first use.
    static UsageStatisticsCollector* instance();

    // The program uses instance(); a test makes a fresh one for "the next run".
    UsageStatisticsCollector();
    ~UsageStatisticsCollector() override;

    // Whether counting is on; the first call reads the setting and the
    // stored counts.
    bool ensureLoaded();
    // The upload body: one JSON object with the three maps.
    QString toJson();
    // Writes the counts into LocalSettings/ZippedStats (the caller saves the
    // storages).
    void saveStatistics();
    void clearStatistics();

    QMap<QString, int> ordinalDownloads() const { return m_ordinalDownloads; }
    QMap<QString, int> xbmcDownloads() const { return m_xbmcDownloads; }
    QMap<QString, int> xbmcNavigation() const { return m_xbmcNavigation; }

public slots:
    void onUrlAdded(const QUrl& url, bool isXbmc);
    // The add-on browser's path by the names of its steps (the main window
    // takes them from the add-on host's nodes, which this library cannot see).
    void onXbmcLinkNavigated(const QStringList& names, bool count);

private:
    void countIn(QMap<QString, int>& map, const QString& key);
    void readMap(QDataStream& stream, const char* name, QMap<QString, int>* map) const;

    QMap<QString, int> m_ordinalDownloads;
    QMap<QString, int> m_xbmcDownloads;
    QMap<QString, int> m_xbmcNavigation;
    bool m_loaded = false;
    bool m_enabled = false;
    QString m_currentNavigationPath;
    int m_maxEntries = kMaxEntries;
};
