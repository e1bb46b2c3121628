#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include "archivehandle.h"
#include "outputpath.h"
#include "streamfile.h"
#include "volumescanner.h"

struct archive;
struct archive_entry;

namespace rar {

// The object behind an ArchiveHandle: libarchive reads the RAR data, while
// every archive file and volume is opened, read and measured through
// StreamFile with the stream manager, so extraction can run while the
// volumes are still being downloaded.
class RarArchive
{
public:
    explicit RarArchive(IStreamInfoManager* manager);
    ~RarArchive();
    RarArchive(const RarArchive&) = delete;
    RarArchive& operator=(const RarArchive&) = delete;

    void SetStreamManager(IStreamInfoManager* manager) { m_manager = manager; }
    IStreamInfoManager* GetStreamManager() const { return m_manager; }

    // A result code; on success the first volume is open.
    int open(const QByteArray& name, unsigned int openMode);
    unsigned int openFlags() const { return m_openFlags; }
    void setCallback(ArchiveCallback callback, intptr_t userData);
    int readHeader(ArchiveHeaderData* header);
    int processFile(int operation, const QByteArray& destPath, const QByteArray& destName);
    // False when a file could not be closed.
    bool close();

private:
    struct Volume
    {
        int index = 0;
        QByteArray name;
        QByteArray alternativeName; // in the other numbering scheme
        StreamFile file;
        VolumeScanner scanner;
        QByteArray buffer;
        bool paddingGiven = false;
    };

    // The library reads the set from one client, the volume being read,
    // which moves on to the next volume where one ends: the volumes are
    // made one at a time, however many the set has.
    static int openCallback(struct archive* a, void* data);
    static ssize_t readCallback(struct archive* a, void* data, const void** buffer);
    static int64_t skipCallback(struct archive* a, void* data, int64_t request);
    static int closeCallback(struct archive* a, void* data);

    Volume& volumeAt(int index) const;
    bool volumeSet() const { return (m_openFlags & RAR_OF_VOLUME) != 0; }
    // The volume after the last one made, named by the numbering scheme.
    void addNextVolume();
    // Lets go of the volumes that both the reader and the walk over the
    // blocks are through with.
    void dropPassedVolumes();
    ssize_t readSet(const void** buffer);
    bool nextVolumeFollows(Volume& volume) const;
    bool moveToNextVolume();
    ssize_t readVolume(Volume& volume, const void** buffer);
    int64_t skipVolume(Volume& volume, int64_t request);
    bool openVolume(Volume& volume);
    bool openVolumeFile(Volume& volume, const QByteArray& name);
    // The names to try for a volume, the one on disk first. With a manager
    // and two possible names, waits until either exists; false when the
    // manager says stop meanwhile.
    bool volumeCandidates(const Volume& volume, QList<QByteArray>* names) const;
    // The volumes from index on keep to the numbering scheme found.
    void keepNumbering(int index, bool alternative);
    // Waits until the scanner has seen what it needs (enough) or no more
    // data can come; false when the manager says stop.
    template <typename Predicate> bool waitForScanner(Volume& volume, Predicate enough);
    // Reads the block headers of the volume as far as its next read reaches.
    static void scanAhead(Volume& volume, qint64 present);
    ssize_t endOfVolume(Volume& volume, const void** buffer);

    bool startReader(int firstVolume);
    void stopReader();
    bool continuesAfterEnd() const;
    int failureCode(int libarchiveResult, const char* where);

    bool notFirstHeader(ArchiveHeaderData* header);
    void fillHeader(ArchiveHeaderData* header, bool encrypted) const;
    bool entryEncrypted();
    // The header blocks of the current entry: its first part and its last.
    bool entryBlocks(VolumeScanner::FileBlock* first, VolumeScanner::FileBlock* last);
    // Goes on with the walk over the scanned blocks where it stopped.
    void findEntryBlocks();
    QString entryName() const;

    // Whether the manager has said stop.
    bool stopped() const;
    // Writes the entry's data to fd (none: -1); verify compares its size and
    // CRC32 with the headers, which libarchive does not do for stored data.
    // A failure that is no stop says in fault why the data is not whole.
    int copyData(int fd, bool verify, QString* fault);
    // Reads the entry's data without writing it; logs why it is not whole.
    int checkData(bool verify);
    int extractEntry(const QString& destination);
    int extractFile(const QString& path);

    IStreamInfoManager* m_manager;
    ArchiveCallback m_callback = nullptr;
    intptr_t m_userData = 0;
    struct archive* m_archive = nullptr;
    // From the first volume not yet let go to the last one made.
    std::deque<std::unique_ptr<Volume>> m_volumes;
    bool m_partNumbering = false;
    bool m_numberingKept = false; // no other scheme is tried
    extract::ArchiveVolumes m_volumeFiles;
    VolumeScanner::Format m_format = VolumeScanner::Format::Unknown;
    unsigned int m_openFlags = 0;
    int m_current = 0;       // the volume being read
    bool m_setEnded = false; // the reader could not go on to the next volume
    int m_failure = 0;       // a result code set by a callback during the current call
    bool m_notFirst = false;
    int m_headerCount = 0;
    int m_entryOrdinal = -1;
    struct archive_entry* m_entry = nullptr; // the header not yet processed
    // The blocks of the current entry as far as they are found. The walk
    // over the volumes' blocks goes on where it stopped for the entry before,
    // and the blocks of the entries done are dropped: each block is looked at
    // once, however many entries the archive holds.
    struct EntryBlocks
    {
        int ordinal = -1;
        bool firstFound = false;
        bool complete = false;
        VolumeScanner::FileBlock first;
        VolumeScanner::FileBlock last;
    };
    EntryBlocks m_blocks;
    int m_blockVolume = 0;   // the volume whose blocks the walk looks at
    int m_blockIndex = 0;    // the next of them it looks at
    int m_entriesPassed = 0; // entries whose first block it has passed
    QByteArray m_destName;
};

} // namespace rar
