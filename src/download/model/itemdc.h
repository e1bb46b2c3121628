#pragma once

#include <limits>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "serialization/modeldeserializer.h"

// What became of a download; the int kept in ItemDC::status. Use the
// qualified form (ItemStatus::Queued).
enum ItemStatus {
    Waiting = 0,
    Queued = 1,
    Downloading = 2,
    Connecting = 3,
    Complete = 4,
    Paused = 5,
    Failed = 6,
    RootStatus = 7 // held only by the invisible root of the list
};

// Whether the item's file can be played; the int kept in ItemDC::play.
enum PlayState {
    PlayWaiting = 0, // a partial file, not yet playable
    PlayReady = 1,
    PlayImpossible = 2, // finished, but nothing playable
    PlayFailed = 3,
    PlayQueued = 4,
    PlayPaused = 5
};

// The record of one download. The Qt properties are what the saved list
// holds, written and read in declaration order; the other fields live for
// one run only.
//
// A bare ItemDC is also an update record: code that changes a download fills
// one with the item's id and the changed fields and hands it to one of the
// list model's update slots, which copy only the fields that slot covers.
class ItemDC : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int play READ play WRITE setPlay)
    Q_PROPERTY(QString InitialURL READ initialURL WRITE setInitialURL)
    Q_PROPERTY(QString ActualURLURL READ actualURL WRITE setActualURL)
    Q_PROPERTY(int status READ status WRITE setStatus)
    Q_PROPERTY(int percentDWL READ percentDWL WRITE setPercentDWL)
    Q_PROPERTY(qint64 size READ size WRITE setSize)
    Q_PROPERTY(QString source READ source WRITE setSource)
    Q_PROPERTY(QString downloadedFileName READ downloadedFileName WRITE setDownloadedFileName)
    Q_PROPERTY(QStringList extractedFileName READ extractedFileName WRITE setExtractedFileName)
    Q_PROPERTY(qint64 sizeCurrDownl READ sizeCurrDownl WRITE setSizeCurrDownl)
    Q_PROPERTY(QString sizeForView READ sizeForView WRITE setSizeForView)
    Q_PROPERTY(QString Archive1stVolumeFilename READ archive1stVolumeFilename WRITE
                   setArchive1stVolumeFilename)

public:
    ItemDC();
    // Copies the record's fields (see operator=), never the QObject identity.
    ItemDC(const ItemDC& other);
    // Copies every property and every other field, id and priority included;
    // the object name and QObject parent stay as they are.
    ItemDC& operator=(const ItemDC& other);

    int play() const { return m_play; }
    // Property write of the saved list: a partial file is not playable after
    // a restart, so PlayWaiting is stored as PlayQueued.
    void setPlay(int play);
    // Stores the value as it is: what code that reports a change uses.
    void assignPlay(int play) { m_play = play; }

    const QString& initialURL() const { return m_initialURL; }
    void setInitialURL(const QString& url) { m_initialURL = url; }
    const QString& actualURL() const { return m_actualURL; }
    void setActualURL(const QString& url) { m_actualURL = url; }

    int status() const { return m_status; }
    // Property write of the saved list: an item that was waiting, connecting
    // or downloading when the list was saved is queued again.
    void setStatus(int status);
    // Stores the value as it is: what code that reports a change uses.
    void assignStatus(int status) { m_status = status; }

    int percentDWL() const { return m_percentDWL; }
    void setPercentDWL(int percent) { m_percentDWL = percent; }

    // Total size in bytes, 0 when unknown. Both size setters rebuild the
    // size text.
    qint64 size() const { return m_size; }
    void setSize(qint64 size);
    qint64 sizeCurrDownl() const { return m_sizeCurrDownl; }
    void setSizeCurrDownl(qint64 size);
    const QString& sizeForView() const { return m_sizeForView; }
    void setSizeForView(const QString& text) { m_sizeForView = text; }

    // The site name of the link.
    const QString& source() const { return m_source; }
    void setSource(const QString& source) { m_source = source; }

    const QString& downloadedFileName() const { return m_downloadedFileName; }
    void setDownloadedFileName(const QString& path) { m_downloadedFileName = path; }
    const QStringList& extractedFileName() const { return m_extractedFileName; }
    void setExtractedFileName(const QStringList& paths);
    // NoRoom: the item's own text is full; NoListRoom: the whole list's.
    enum class Listing { Added, AlreadyListed, NoRoom, NoListRoom };
    // Appends path unless the list already holds it (compared case-sensitively)
    // or has no room for it: the saved list holds the paths as one text, and
    // its reader takes no longer one; nor may the text grow by more than
    // listRoom characters (what the whole list has left for such texts).
    // Repeats are found in a set, so a long list grows in linear time.
    Listing addExtractedFileName(const QString& path,
                                 qint64 listRoom = std::numeric_limits<qint64>::max());
    // The characters of that text: the paths joined with "|".
    qint64 extractedTextLength() const { return m_extractedTextLength; }
    // The list model's mark: how many leading paths are known to name no
    // video file under these video suffixes. Replacing the list clears it,
    // adding paths keeps it.
    int pathsKnownWithoutVideo(const QString& videoSuffixes) const;
    void setPathsKnownWithoutVideo(int count, const QString& videoSuffixes);

    // The first volume when the download belongs to a multi-volume archive.
    const QString& archive1stVolumeFilename() const { return m_archive1stVolumeFilename; }
    void setArchive1stVolumeFilename(const QString& path) { m_archive1stVolumeFilename = path; }

    // Identifier within the run; -1 in a bare record.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    // KB/s.
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    // Seconds: the host's waiting time while the item waits, the restart
    // delay after a failure.
    int waiting() const { return m_waiting; }
    void setWaiting(int seconds) { m_waiting = seconds; }
    // Seconds since 1970-01-01 UTC of the last status change; 0 = never.
    unsigned int timeMark() const { return m_timeMark; }
    void setTimeMark(unsigned int seconds) { m_timeMark = seconds; }
    // Last task error code (utilities::ErrorCode::ERROR_CODES), 0 = none.
    int lastError() const { return m_lastError; }
    void setLastError(int code) { m_lastError = code; }
    // Place in the list; the root holds -1.
    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }

    void markTime();
    // Seconds since the last status change; 0 when there was none or the
    // clock has gone back behind it.
    int secondsSinceMark() const;
    // Seconds left of a failed item's restart delay, at least 1 until the
    // restart; 0 when it has none.
    int secondsToRestart() const;

    // The play state a status proposes; -1 when the status proposes none.
    static int proposedPlayForStatus(int status);
    // "<downloaded>MB / <total>MB" with one decimal each.
    static QString sizeText(qint64 current, qint64 total);

    // The longest text a property may hold in the saved list (the extracted
    // paths joined with "|"): its reader takes no longer one.
    static constexpr int kMaxSavedText = utilities::ModelDeserializer::kMaxTextLength;

private:
    void rebuildSizeForView();
    void indexExtractedFileNames();

    int m_play = PlayQueued;
    QString m_initialURL;
    QString m_actualURL;
    int m_status = Queued;
    int m_percentDWL = 0;
    qint64 m_size = 0;
    QString m_source;
    QString m_downloadedFileName;
    QStringList m_extractedFileName;
    // Built at the first addition after the list was set.
    QSet<QString> m_extractedIndex;
    bool m_extractedIndexed = false;
    qint64 m_extractedTextLength = 0;
    int m_pathsKnownWithoutVideo = 0;
    QString m_videoSuffixes;
    qint64 m_sizeCurrDownl = 0;
    QString m_sizeForView;
    QString m_archive1stVolumeFilename;

    int m_id = -1;
    double m_speed = 0.0;
    int m_waiting = 0;
    unsigned int m_timeMark = 0;
    int m_lastError = 0;
    int m_priority = 0;
};
