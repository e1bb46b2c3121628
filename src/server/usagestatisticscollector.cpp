/*
 * Keeps three string-to-count maps of usage, loaded lazily on first use and written back the same
 * way. ensureLoaded decides once per object whether counting is on; every slot and toJson go
 * through it, while saveStatistics and clearStatistics act only if it found counting on. The
 * stored form is a QDataStream of a format number and the three maps, packed and then base64
 * encoded. toJson writes the upload body by hand, escaping the keys.
 */
#include "usagestatisticscollector.h"

#include <utility>

#include <QBuffer>
#include <QDataStream>
#include <QDebug>

#include "settings/definitions.h"
#include "utilities/packedtext.h"

namespace {

const qint32 kFormat = 1;
// What is stored and read back of the statistics, unpacked.
constexpr int kMaxStoredBytes = 16 * 1024 * 1024;

// A JSON string's content: backslash and double quote escaped, and every
// control character as \u00XX, so that no key can break the body.
QString jsonEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (c.unicode() < 0x20) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Builds "name":{"key":count,...} in the map's key order, and "name":{} for an empty map. The name
// goes in unescaped; toJson passes only fixed names.
QString jsonMember(const QString& name, const QMap<QString, int>& map)
{
    QStringList pairs;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        pairs.append(QLatin1Char('"') + jsonEscaped(it.key()) + QStringLiteral("\":") +
                     QString::number(it.value()));
    }
    return QLatin1Char('"') + name + QStringLiteral("\":{") + pairs.join(QLatin1Char(',')) +
           QLatin1Char('}');
}

} // namespace

UsageStatisticsCollector* UsageStatisticsCollector::instance()
{
    static UsageStatisticsCollector collector;
    return &collector;
}

UsageStatisticsCollector::UsageStatisticsCollector() = default;

UsageStatisticsCollector::~UsageStatisticsCollector() = default;

bool UsageStatisticsCollector::ensureLoaded()
{
    // Later calls return the first answer, so the setting is read only once in this object's life.
    if (m_loaded) {
        return m_enabled;
    }
    m_loaded = true;
    m_enabled = settings::RemoteSettings_CollectStats.value();
    if (!m_enabled) {
        return false;
    }
    const QString stored = settings::LocalSettings_ZippedStats.value();
    if (stored.isEmpty()) {
        return true;
    }
    // Corrupt data counts as none; the next save replaces it.
    QByteArray data;
    // An empty answer means success; the unpacked size is held to what a save ever writes.
    const QString whyNot =
        utilities::unpackText(QByteArray::fromBase64(stored.toLatin1()), kMaxStoredBytes, &data);
    if (!whyNot.isEmpty()) {
        qWarning().noquote() << "UsageStatisticsCollector: the stored statistics are not read: " +
                                    whyNot;
        return true;
    }
    if (data.isEmpty()) {
        return true;
    }
    QDataStream stream(data);
    qint32 format = 0;
    stream >> format;
    // A map cut short is dropped with every map after it.
    const std::pair<const char*, QMap<QString, int>*> maps[] = {
        {"ordinalDownloads", &m_ordinalDownloads},
        {"xbmcDownloads", &m_xbmcDownloads},
        {"xbmcNavigation", &m_xbmcNavigation}};
    for (const auto& [name, map] : maps) {
        if (stream.status() == QDataStream::Ok) {
            readMap(stream, name, map);
        }
        // Checked again after reading, so that a map read halfway is emptied rather than left
        // partial.
        if (stream.status() != QDataStream::Ok) {
            map->clear();
        }
    }
    return true;
}

void UsageStatisticsCollector::readMap(QDataStream& stream, const char* name,
                                       QMap<QString, int>* map) const
{
    // Stored counts are held to the bound counting keeps: the keys read
    // first stay, the ones past the bound are dropped.
    quint32 count = 0;
    // Reading stops at the first failure, so a false count in corrupt data does not run on over a
    // failed stream.
    stream >> count;
    quint32 dropped = 0;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        qint32 value = 0;
        stream >> key >> value;
        if (stream.status() != QDataStream::Ok) {
            return;
        }
        // A key already held is overwritten even at the bound, so duplicates cost no room.
        // Example: with a bound of 100 and 120 distinct stored keys, the first 100 stay, dropped
        // reaches 20, and the log says 120 keys.
        if (map->size() < m_maxEntries || map->contains(key)) {
            map->insert(key, value);
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) {
        qWarning().noquote() << QStringLiteral("UsageStatisticsCollector: the stored %1 held %2 "
                                               "keys; those past the first %3 are dropped")
                                    .arg(QLatin1String(name))
                                    .arg(quint64(map->size()) + dropped)
                                    .arg(m_maxEntries);
    }
}

void UsageStatisticsCollector::onUrlAdded(const QUrl& url, bool isXbmc)
{
    if (!ensureLoaded()) {
        return;
    }
    // Of an ordinary link only its host is kept.
    if (isXbmc) {
        // Counted under the path last set by onXbmcLinkNavigated, which is empty before any
        // navigation.
        countIn(m_xbmcDownloads, m_currentNavigationPath);
    } else {
        countIn(m_ordinalDownloads, url.host());
    }
}

void UsageStatisticsCollector::onXbmcLinkNavigated(const QStringList& names, bool count)
{
    if (!ensureLoaded()) {
        return;
    }
    // Example: the names Video, Movies, New give Video>Movies>New; no names give an empty path.
    QString path;
    for (const QString& name : names) {
        if (!path.isEmpty()) {
            path += QLatin1Char('>');
        }
        path += name;
    }
    // Kept even when count is false, so later add-on downloads are credited to it.
    m_currentNavigationPath = path;
    if (count) {
        countIn(m_xbmcNavigation, path);
    }
}

void UsageStatisticsCollector::countIn(QMap<QString, int>& map, const QString& key)
{
    // Full maps start afresh, so none ever holds more than the limit.
    if (map.size() >= m_maxEntries) {
        map.clear();
    }
    // operator[] inserts a new key at zero, so a key's first count is 1. Example: with 100 keys
    // held, even a repeated key clears the map and is left alone at 1.
    ++map[key];
}

QString UsageStatisticsCollector::toJson()
{
    // The result is not needed: with counting off all three maps are empty, and the body holds
    // three empty objects.
    ensureLoaded();
    return QLatin1Char('{') + jsonMember(QStringLiteral("ordinalDownloads"), m_ordinalDownloads) +
           QLatin1Char(',') + jsonMember(QStringLiteral("xbmcDownloads"), m_xbmcDownloads) +
           QLatin1Char(',') + jsonMember(QStringLiteral("xbmcNavigation"), m_xbmcNavigation) +
           QLatin1Char('}');
}

void UsageStatisticsCollector::saveStatistics()
{
    if (!m_enabled) {
        return;
    }
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << kFormat << m_ordinalDownloads << m_xbmcDownloads << m_xbmcNavigation;
    }
    // Never more than the next start reads; the last stored statistics stay.
    if (data.size() > kMaxStoredBytes) {
        qWarning().noquote() << QStringLiteral(
                                    "UsageStatisticsCollector: %1 bytes of statistics are not "
                                    "stored, more than the %2 that are read back")
                                    .arg(data.size())
                                    .arg(kMaxStoredBytes);
        return;
    }
    // Packed, then base64 encoded so the bytes fit a text setting; ensureLoaded reverses both
    // steps.
    settings::LocalSettings_ZippedStats.setValue(
        QString::fromLatin1(utilities::packText(data).toBase64()));
}

void UsageStatisticsCollector::clearStatistics()
{
    if (!m_enabled) {
        return;
    }
    // The stored setting keeps the old counts until the next saveStatistics writes the emptied
    // maps.
    m_ordinalDownloads.clear();
    m_xbmcDownloads.clear();
    m_xbmcNavigation.clear();
    m_currentNavigationPath.clear();
}
