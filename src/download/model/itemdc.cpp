/*
 * Holds one download's record and keeps its derived fields in step with the fields they come from.
 * Copying transfers every field but not the QObject identity. The size setters rebuild the display
 * text. The extracted-path list keeps a running joined length so the saved text stays within the
 * reader's limit, and a set of its paths that is built lazily. The time mark and the waiting delay
 * give the restart countdown.
 */
#include "itemdc.h"

#include <QDateTime>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

} // namespace

ItemDC::ItemDC() = default;

// Starts from a fresh QObject with no parent, then takes the fields through operator=.
ItemDC::ItemDC(const ItemDC& other)
    : QObject()
{
    *this = other;
}

ItemDC& ItemDC::operator=(const ItemDC& other)
{
    if (this == &other) {
        return *this;
    }
    m_play = other.m_play;
    m_initialURL = other.m_initialURL;
    m_actualURL = other.m_actualURL;
    m_status = other.m_status;
    m_percentDWL = other.m_percentDWL;
    m_size = other.m_size;
    m_source = other.m_source;
    m_downloadedFileName = other.m_downloadedFileName;
    m_extractedFileName = other.m_extractedFileName;
    m_extractedIndex = other.m_extractedIndex;
    m_extractedIndexed = other.m_extractedIndexed;
    m_extractedTextLength = other.m_extractedTextLength;
    m_pathsKnownWithoutVideo = other.m_pathsKnownWithoutVideo;
    m_videoSuffixes = other.m_videoSuffixes;
    m_sizeCurrDownl = other.m_sizeCurrDownl;
    m_sizeForView = other.m_sizeForView;
    m_archive1stVolumeFilename = other.m_archive1stVolumeFilename;
    m_id = other.m_id;
    m_speed = other.m_speed;
    m_waiting = other.m_waiting;
    m_timeMark = other.m_timeMark;
    m_lastError = other.m_lastError;
    m_priority = other.m_priority;
    return *this;
}

void ItemDC::setPlay(int play)
{
    m_play = play == PlayWaiting ? PlayQueued : play;
}

void ItemDC::setStatus(int status)
{
    switch (status) {
    case Waiting:
    case Downloading:
    case Connecting:
        m_status = Queued;
        break;
    default:
        m_status = status;
        break;
    }
}

void ItemDC::setSize(qint64 size)
{
    m_size = size;
    rebuildSizeForView();
}

void ItemDC::setSizeCurrDownl(qint64 size)
{
    m_sizeCurrDownl = size;
    rebuildSizeForView();
}

void ItemDC::setExtractedFileName(const QStringList& paths)
{
    m_extractedFileName = paths;
    m_extractedIndex.clear();
    m_extractedIndexed = false;
    // The separators come first: n paths joined with "|" need n-1 of them, so ["a","bc"] gives
    // 1+1+2 = 4, the length of "a|bc". The index is dropped and rebuilt at the next addition.
    qint64 length = paths.isEmpty() ? 0 : paths.size() - 1;
    for (const QString& path : paths) {
        length += path.size();
    }
    m_extractedTextLength = length;
    m_pathsKnownWithoutVideo = 0;
}

ItemDC::Listing ItemDC::addExtractedFileName(const QString& path, qint64 listRoom)
{
    // The index is built once, at the first addition after setExtractedFileName, so a list read
    // from the saved file costs nothing until it grows.
    if (!m_extractedIndexed) {
        indexExtractedFileNames();
    }
    if (m_extractedIndex.contains(path)) {
        return Listing::AlreadyListed;
    }
    // A list set from elsewhere may already be longer: then nothing more fits.
    const qint64 growth = (m_extractedFileName.isEmpty() ? 0 : 1) + path.size();
    // The item's own limit is checked before the list's room, so NoRoom wins when both are
    // exceeded. Example: text length 4 and path "xyz" give growth 4 and a new length of 8, which
    // is "a|bc|xyz".
    if (m_extractedTextLength + growth > kMaxSavedText) {
        return Listing::NoRoom;
    }
    if (growth > listRoom) {
        return Listing::NoListRoom;
    }
    // The list, the index and the length change together, so later duplicate and room checks stay
    // exact.
    m_extractedFileName.append(path);
    m_extractedIndex.insert(path);
    m_extractedTextLength += growth;
    return Listing::Added;
}

void ItemDC::indexExtractedFileNames()
{
    m_extractedIndex.clear();
    m_extractedIndex.reserve(m_extractedFileName.size());
    for (const QString& path : qAsConst(m_extractedFileName)) {
        m_extractedIndex.insert(path);
    }
    m_extractedIndexed = true;
}

int ItemDC::pathsKnownWithoutVideo(const QString& videoSuffixes) const
{
    // A count taken under other video suffixes tells nothing, so 0 means no path is known yet.
    return videoSuffixes == m_videoSuffixes ? m_pathsKnownWithoutVideo : 0;
}

void ItemDC::setPathsKnownWithoutVideo(int count, const QString& videoSuffixes)
{
    m_pathsKnownWithoutVideo = count;
    m_videoSuffixes = videoSuffixes;
}

void ItemDC::markTime()
{
    m_timeMark = static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch());
}

int ItemDC::secondsSinceMark() const
{
    if (m_timeMark == 0) {
        return 0;
    }
    const qint64 elapsed = QDateTime::currentSecsSinceEpoch() - qint64(m_timeMark);
    // A clock set back behind the mark gives 0, never a negative age.
    return elapsed > 0 ? int(elapsed) : 0;
}

int ItemDC::secondsToRestart() const
{
    // With waiting 30 and 12 seconds past the mark this gives 18. At 35 seconds it gives max(1,
    // -5) = 1, which stays until the restart happens.
    return m_waiting > 0 ? qMax(1, m_waiting - secondsSinceMark()) : 0;
}

int ItemDC::proposedPlayForStatus(int status)
{
    switch (status) {
    case Waiting:
    case Queued:
        return PlayQueued;
    case Downloading:
    case Connecting:
        return PlayWaiting;
    case Complete:
        return PlayReady;
    case Paused:
        return PlayPaused;
    case Failed:
        return PlayFailed;
    default:
        // RootStatus and unknown values propose no play state.
        return -1;
    }
}

QString ItemDC::sizeText(qint64 current, qint64 total)
{
    // Example: 1572864 bytes divided by 1048576 gives "1.5MB".
    return QStringLiteral("%1MB / %2MB")
        .arg(double(current) / kBytesPerMegabyte, 0, 'f', 1)
        .arg(double(total) / kBytesPerMegabyte, 0, 'f', 1);
}

void ItemDC::rebuildSizeForView()
{
    m_sizeForView = sizeText(m_sizeCurrDownl, m_size);
}
