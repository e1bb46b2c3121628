/*
 * Presents a RAR or RAR 5 archive, possibly split into volumes that may still be downloading,
 * through an unrar-style interface of open, readHeader and processFile built on libarchive.
 * libarchive reads through the four static callbacks, which feed it the set as one stream: readSet
 * takes bytes from the current volume up to its end-of-archive block and then opens the next
 * volume. That volume is named by the numbering scheme, by an alternative scheme, or by the
 * caller's RAR_CHANGE_VOLUME callback. Each volume's VolumeScanner parses block headers a little
 * ahead of the reader and supplies the format, the flags, the end offset and the file blocks that
 * the split, encryption and CRC checks use. m_current names the volume being read, and
 * m_blockVolume with m_blockIndex track the walk over file blocks; volumes below both are dropped.
 * Callers call open first, then readHeader before each processFile, which clears the entry it
 * handled.
 */
#include "rararchive.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include "istreaminfomanager.h"
#include "outputpath.h"
#include "volumenames.h"

namespace rar {

namespace {

// Size of each read handed to libarchive and of the look-ahead the scanner keeps past the file
// position: 64 * 1024 = 65536 bytes.
const int kReadBlock = 64 * 1024;
// Pause between retries when the volume callback supplies a name that still cannot be opened.
const unsigned long kPollMs = 100;
// RAR 5 looks for the next volume's signature in 512-byte steps after every
// end-of-archive block, also after the last one; zeros after the set's end
// let that search run out instead of failing on a short last volume.
const int kRar5Padding = 512;
// Zero-initialised and of static storage, so the pointer given to libarchive as padding stays
// valid after endOfVolume returns.
const char kZeros[kRar5Padding] = {};

// Copies at most size - 1 bytes of name and always terminates, silently cutting longer names; with
// size 4 and "abcdef" the target becomes "abc". size must be at least 1.
void copyName(char* target, int size, const QByteArray& name)
{
    const int length = qMin(size - 1, name.size());
    std::memcpy(target, name.constData(), static_cast<size_t>(length));
    target[length] = '\0';
}

// Packs a local time into the DOS date-time word: the year offset from tm_year 80 at bit 25, the
// month at bit 21, the day at 16, the hour at 11, the minute at 5 and halved seconds at bit 0. For
// 14:30:17 the low half is 14*2048 + 30*32 + 8 = 29640. Non-positive times, failed conversions and
// years before the field's base give 0.
unsigned int dosTime(time_t time)
{
    struct tm local;
    if (time <= 0 || !localtime_r(&time, &local) || local.tm_year < 80) {
        return 0;
    }
    return static_cast<unsigned int>(((local.tm_year - 80) << 25) | ((local.tm_mon + 1) << 21) |
                                     (local.tm_mday << 16) | (local.tm_hour << 11) |
                                     (local.tm_min << 5) | (local.tm_sec / 2));
}

// Prefers libarchive's UTF-8 form of a string and falls back to the local 8-bit form, decoded as
// file names are; if both are null the result is an empty string.
QString fromArchiveText(const char* utf8, const char* local)
{
    if (utf8) {
        return QString::fromUtf8(utf8);
    }
    return local ? QFile::decodeName(local) : QString();
}

} // namespace

// The manager may be null. With no manager, stopped() is always false and volumeCandidates does
// not wait for either name to appear.
RarArchive::RarArchive(IStreamInfoManager* manager)
    : m_manager(manager)
{}

// Frees the libarchive reader and closes every volume still held.
RarArchive::~RarArchive()
{
    close();
}

// userData goes back unchanged as the second argument of every callback call, for
// RAR_CHANGE_VOLUME and RAR_PROCESS_DATA alike.
void RarArchive::setCallback(ArchiveCallback callback, intptr_t userData)
{
    m_callback = callback;
    m_userData = userData;
}

// Lets the scanner parse what is present up to one read block past the file position, so the
// headers of blocks the next read will hand over are known before libarchive sees them.
void RarArchive::scanAhead(Volume& volume, qint64 present)
{
    volume.scanner.advance(volume.file, present, volume.file.Tell() + kReadBlock);
}

// Re-scans and waits until the predicate holds, the scanner is finished, or no more bytes can
// come. true does not mean the predicate held, so callers test the scanner again; false comes only
// from a failed WaitStep.
template <typename Predicate> bool RarArchive::waitForScanner(Volume& volume, Predicate enough)
{
    const StreamFile& file = volume.file;
    for (;;) {
        // The file may grow at any moment: the length is measured once and
        // both the scan and the decision rest on it, never on a later one.
        const qint64 present = file.PresentLength();
        scanAhead(volume, present);
        if (enough(volume.scanner) || volume.scanner.finished()) {
            return true;
        }
        // A plain file, or a growing one already at its full length, gets no further bytes, so
        // waiting longer would never end.
        if (!file.IsStream() || present >= file.FileLength()) {
            return true;
        }
        if (!file.WaitStep()) {
            return false;
        }
    }
}

int RarArchive::open(const QByteArray& name, unsigned int openMode)
{
    Q_UNUSED(openMode);
    // The volume is listed before it is opened, so close() releases it on every failure path
    // below.
    auto first = std::make_unique<Volume>();
    first->name = name;
    Volume& volume = *first;
    m_volumes.push_back(std::move(first));

    if (!volume.file.Open(name, false, m_manager)) {
        return RAR_EOPEN;
    }
    // libarchive reads nothing before the main header is known, since the format and the volume
    // and solid flags come from it.
    const bool waited = waitForScanner(
        volume, [](const VolumeScanner& scanner) { return scanner.mainHeaderSeen(); });
    if (!waited) {
        qWarning() << "rar::RarArchive::open stopped while waiting for the archive header";
        return RAR_EREAD;
    }
    const VolumeScanner& scanner = volume.scanner;
    // A format still unknown after the wait means the bytes do not start as either RAR format.
    if (scanner.format() == VolumeScanner::Format::Unknown) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::open not a RAR archive: ") +
                                    QFile::decodeName(name);
        return RAR_BAD_ARCHIVE;
    }
    if (scanner.headersEncrypted()) {
        qWarning().noquote() << QStringLiteral(
                                    "rar::RarArchive::open %1 has encrypted headers; encrypted RAR "
                                    "archives cannot be decrypted")
                                    .arg(QFile::decodeName(name));
        // Plain assignment: an archive refused here reports only this flag.
        m_openFlags = RAR_OF_ENCRYPTED_HEADERS;
        return RAR_UNKNOWN;
    }
    if (!scanner.mainHeaderSeen()) {
        // The format was recognised, but the file ended before its main header.
        return RAR_BAD_DATA;
    }
    m_format = scanner.format();
    // A later volume opened alone; readHeader then reports its continued entry through
    // notFirstHeader.
    m_notFirst = scanner.isVolume() && !scanner.isFirstVolume();
    // Paths of the set's volumes, kept so that extractEntry can refuse to write over one.
    m_volumeFiles = extract::ArchiveVolumes(QFile::decodeName(name), scanner.isVolume());

    if (scanner.isVolume()) {
        // RAR 4 records its numbering scheme in the header; for RAR 5 it is read from the name.
        m_partNumbering =
            m_format == VolumeScanner::Format::Rar4 ? scanner.partNumbering() : hasPartNumber(name);
        m_openFlags |= RAR_OF_VOLUME;
        if (m_partNumbering) {
            m_openFlags |= RAR_OF_NEW_NUMBERING;
        }
        if (scanner.isFirstVolume()) {
            m_openFlags |= RAR_OF_FIRST_VOLUME;
        }
    }
    if (scanner.solid()) {
        m_openFlags |= RAR_OF_SOLID;
    }

    // A later volume may fail to start a reader of its own without failing open: readHeader still
    // reports its continued entry.
    if (!startReader(0) && !m_notFirst) {
        return m_failure ? m_failure : RAR_BAD_ARCHIVE;
    }
    return RAR_SUCCESS;
}

// Replaces any reader with a fresh one over the set from volume firstVolume on. m_current must be
// set before archive_read_open1, because the open and read callbacks that call may reach work on
// that volume.
bool RarArchive::startReader(int firstVolume)
{
    stopReader();
    m_archive = archive_read_new();
    if (!m_archive) {
        m_failure = RAR_NO_MEMORY;
        return false;
    }
    archive_read_support_format_rar(m_archive);
    archive_read_support_format_rar5(m_archive);
    archive_read_set_open_callback(m_archive, &RarArchive::openCallback);
    archive_read_set_read_callback(m_archive, &RarArchive::readCallback);
    archive_read_set_skip_callback(m_archive, &RarArchive::skipCallback);
    archive_read_set_close_callback(m_archive, &RarArchive::closeCallback);
    archive_read_set_callback_data(m_archive, this);
    // Volumes up to firstVolume are listed by name only; each is opened when reached.
    while (m_volumes.back()->index < firstVolume) {
        addNextVolume();
    }
    m_current = firstVolume;
    m_setEnded = false;
    m_failure = 0;
    // Volumes before the new start can go, unless the block walk still needs them.
    dropPassedVolumes();
    if (archive_read_open1(m_archive) != ARCHIVE_OK) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::startReader: ") +
                                    QString::fromLocal8Bit(archive_error_string(m_archive));
        stopReader();
        return false;
    }
    return true;
}

void RarArchive::stopReader()
{
    if (m_archive) {
        archive_read_free(m_archive);
        m_archive = nullptr;
    }
    // m_entry belongs to the freed reader, so it is cleared along with it.
    m_entry = nullptr;
}

bool RarArchive::close()
{
    stopReader();
    bool closed = true;
    for (auto& volume : m_volumes) {
        // Close() runs before the && test, so every volume is closed even after one fails; the
        // result is false if any close failed.
        closed = volume->file.Close() && closed;
    }
    m_volumes.clear();
    return closed;
}

// A volume opened earlier, such as the first one by open(), is used as it is; only volumes not yet
// open are opened here.
int RarArchive::openCallback(struct archive* a, void* data)
{
    RarArchive& self = *static_cast<RarArchive*>(data);
    Volume& volume = self.volumeAt(self.m_current);
    if (volume.file.IsOpen()) {
        return ARCHIVE_OK;
    }
    if (!self.openVolume(volume)) {
        archive_set_error(a, ENOENT, "cannot open volume %s", volume.name.constData());
        return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
}

ssize_t RarArchive::readCallback(struct archive* a, void* data, const void** buffer)
{
    RarArchive& self = *static_cast<RarArchive*>(data);
    const ssize_t result = self.readSet(buffer);
    // The cause of a negative result is in m_failure; failureCode reports it ahead of this EIO.
    if (result < 0) {
        archive_set_error(a, EIO, "read of %s failed or was stopped",
                          self.volumeAt(self.m_current).name.constData());
    }
    return result;
}

// Returns how many bytes were passed over, which may be fewer than requested, or 0.
int64_t RarArchive::skipCallback(struct archive* a, void* data, int64_t request)
{
    RarArchive& self = *static_cast<RarArchive*>(data);
    Volume& volume = self.volumeAt(self.m_current);
    const int64_t result = self.skipVolume(volume, request);
    if (result < 0) {
        archive_set_error(a, EIO, "seek in %s failed or was stopped", volume.name.constData());
    }
    return result;
}

// Called when libarchive closes the reader; it closes the volume being read and drops its read
// buffer.
int RarArchive::closeCallback(struct archive* a, void* data)
{
    Q_UNUSED(a);
    RarArchive& self = *static_cast<RarArchive*>(data);
    Volume& volume = self.volumeAt(self.m_current);
    volume.buffer = QByteArray();
    return volume.file.Close() ? ARCHIVE_OK : ARCHIVE_WARN;
}

// m_volumes holds consecutive indexes starting at front()->index, so the slot is the offset from
// it: with a front index of 3, volume 5 is slot 2. An index below the front, already dropped, or
// past the back is out of range.
RarArchive::Volume& RarArchive::volumeAt(int index) const
{
    return *m_volumes[static_cast<size_t>(index - m_volumes.front()->index)];
}

// Appends the volume that follows the last one, named by the current numbering scheme.
void RarArchive::addNextVolume()
{
    const Volume& last = *m_volumes.back();
    auto next = std::make_unique<Volume>();
    next->index = last.index + 1;
    next->name = nextVolumeName(last.name, m_partNumbering);
    if (!m_numberingKept) {
        // The names of the other scheme go on from its own name of the volume before.
        const QByteArray alternative = nextVolumeName(
            last.alternativeName.isEmpty() ? last.name : last.alternativeName, !m_partNumbering);
        // Where both schemes give the same name there is nothing to fall back on, so no
        // alternative is kept.
        if (alternative != next->name) {
            next->alternativeName = alternative;
        }
    }
    m_volumes.push_back(std::move(next));
}

// Frees the volumes below both the one being read and the one the block walk is in, while always
// keeping the front one. With m_current 4 and m_blockVolume 2, volumes 0 and 1 go.
void RarArchive::dropPassedVolumes()
{
    const int passed = qMin(m_current, m_blockVolume);
    while (m_volumes.size() > 1 && m_volumes.front()->index < passed) {
        m_volumes.front()->file.Close();
        m_volumes.pop_front();
    }
}

// A result of 0 from the current volume moves on to the next volume when another follows;
// otherwise it is the end of data. Once a move fails, every later call returns 0.
ssize_t RarArchive::readSet(const void** buffer)
{
    while (!m_setEnded) {
        const ssize_t result = readVolume(volumeAt(m_current), buffer);
        if (result != 0 || !nextVolumeFollows(volumeAt(m_current))) {
            return result;
        }
        // Without the next volume the data ends early; m_failure tells why.
        m_setEnded = !moveToNextVolume();
    }
    return 0;
}

// Scans the whole present file rather than one block ahead, since the end-of-archive block decides
// whether another volume follows.
bool RarArchive::nextVolumeFollows(Volume& volume) const
{
    if (!volumeSet()) {
        return false;
    }
    // A volume without an end-of-archive block is followed by the next one.
    volume.scanner.advance(volume.file);
    return !volume.scanner.endSeen() || volume.scanner.nextVolumeFollows();
}

// The old volume is closed first in any case. m_current moves only after the next volume has
// opened, so a failure leaves it on the volume it had.
bool RarArchive::moveToNextVolume()
{
    if (m_volumes.back()->index == m_current) {
        addNextVolume();
    }
    Volume& from = volumeAt(m_current);
    Volume& to = volumeAt(m_current + 1);
    from.file.Close();
    from.buffer = QByteArray();
    if (!to.file.IsOpen() && !openVolume(to)) {
        return false;
    }
    m_current = to.index;
    // The walk over the blocks keeps up with the entry being read, so the
    // volumes it spans can go as the reader passes them.
    if (m_entryOrdinal >= 0 && m_blocks.ordinal == m_entryOrdinal && !m_blocks.complete) {
        findEntryBlocks();
    }
    dropPassedVolumes();
    return true;
}

// Gives the zero padding once per volume, and only to a RAR 5 volume whose end-of-archive block
// says no volume follows. Every other case returns 0, the end of this volume's data.
ssize_t RarArchive::endOfVolume(Volume& volume, const void** buffer)
{
    const VolumeScanner& scanner = volume.scanner;
    if (m_format == VolumeScanner::Format::Rar5 && scanner.endSeen() &&
        !scanner.nextVolumeFollows() && !volume.paddingGiven) {
        volume.paddingGiven = true;
        *buffer = kZeros;
        return kRar5Padding;
    }
    return 0;
}

// Hands libarchive up to one read block from the volume, waiting while a growing file has nothing
// new. 0 means this volume has no more data; a volume that is not open gives 0 at once.
ssize_t RarArchive::readVolume(Volume& volume, const void** buffer)
{
    StreamFile& file = volume.file;
    if (!file.IsOpen()) {
        return 0;
    }
    for (;;) {
        const qint64 present = file.PresentLength();
        const qint64 position = file.Tell();
        // Every block that starts within what this read hands over is
        // scanned, so the end of the volume is known and each entry's header
        // is there when the library returns it.
        scanAhead(volume, present);
        qint64 available = present - position;
        // Nothing after the end-of-archive block belongs to the set.
        if (volume.scanner.endSeen()) {
            // With 100000 bytes present, a position of 90000 and the end block at 95000, 5000
            // bytes are available.
            available = qMin(available, volume.scanner.endOffset() - position);
            if (available <= 0) {
                return endOfVolume(volume, buffer);
            }
        }
        if (available > 0) {
            // The buffer grows to one block once. The pointer given to libarchive points into it
            // until the next read.
            if (volume.buffer.size() < kReadBlock) {
                volume.buffer.resize(kReadBlock);
            }
            const qint64 got =
                file.DirectRead(volume.buffer.data(), qMin<qint64>(available, kReadBlock));
            if (got < 0) {
                m_failure = RAR_EREAD;
                return ARCHIVE_FATAL;
            }
            *buffer = volume.buffer.constData();
            return static_cast<ssize_t>(got);
        }
        // An ordinary file has ended; a growing one has reached its length.
        if (!file.IsStream() || position >= file.FileLength()) {
            return endOfVolume(volume, buffer);
        }
        // A failed WaitStep ends the read as an error with RAR_EREAD, not as the end of the
        // volume.
        if (!file.WaitStep()) {
            m_failure = RAR_EREAD;
            return ARCHIVE_FATAL;
        }
    }
}

// Passes over up to request bytes that are present and lie before the end-of-archive block. Those
// bytes are scanned first, so headers inside the skipped range are still seen. With 200000 bytes
// present past the position and a request of 1000000, both the scan and the step cover 200000.
int64_t RarArchive::skipVolume(Volume& volume, int64_t request)
{
    StreamFile& file = volume.file;
    if (!file.IsOpen()) {
        return 0;
    }
    const qint64 present = file.PresentLength();
    const qint64 position = file.Tell();
    volume.scanner.advance(file, present,
                           position + qBound<qint64>(0, present - position, request));
    qint64 limit = present;
    if (volume.scanner.endSeen()) {
        limit = qMin(limit, volume.scanner.endOffset());
    }
    // Only over bytes that are there; reads wait for the rest.
    const qint64 step = qMin<qint64>(request, limit - position);
    if (step <= 0) {
        return 0;
    }
    if (!file.RawSeek(position + step, StreamFile::FromStart)) {
        m_failure = RAR_EREAD;
        return ARCHIVE_FATAL;
    }
    return step;
}

// The volume takes the name only when the open succeeds, so afterwards its name tells which
// candidate was used.
bool RarArchive::openVolumeFile(Volume& volume, const QByteArray& name)
{
    if (!volume.file.Open(name, false, m_manager)) {
        return false;
    }
    volume.name = name;
    return true;
}

// Fills names with the volume's name and, if it has one, its alternative. With a manager, waits
// until one of the two exists and puts that one first; returns false only when the wait stops.
bool RarArchive::volumeCandidates(const Volume& volume, QList<QByteArray>* names) const
{
    *names = {volume.name};
    if (volume.alternativeName.isEmpty()) {
        return true;
    }
    names->append(volume.alternativeName);
    if (!m_manager) {
        return true;
    }
    // The manager would wait for the one name it is asked about, while the
    // set may come under the other.
    for (bool logged = false;; logged = true) {
        if (::access(volume.name.constData(), F_OK) == 0) {
            return true;
        }
        if (::access(volume.alternativeName.constData(), F_OK) == 0) {
            std::swap((*names)[0], (*names)[1]);
            return true;
        }
        // Logged once per call; later rounds only wait.
        if (!logged) {
            qDebug().noquote() << QStringLiteral("Waiting for %1 or %2")
                                      .arg(QFile::decodeName(volume.name),
                                           QFile::decodeName(volume.alternativeName));
        }
        if (!StreamFile::WaitStep(m_manager)) {
            return false;
        }
    }
}

// Settles the numbering scheme once a volume has opened under it. If the alternative won, the
// scheme flips and every volume from index on takes its alternative name; in either case their
// alternatives are dropped.
void RarArchive::keepNumbering(int index, bool alternative)
{
    m_numberingKept = true;
    if (alternative) {
        m_partNumbering = !m_partNumbering;
    }
    for (const auto& volume : m_volumes) {
        Volume& later = *volume;
        if (later.index < index) {
            continue;
        }
        if (alternative && !later.alternativeName.isEmpty()) {
            later.name = later.alternativeName;
        }
        later.alternativeName.clear();
    }
}

// Opens the volume by its candidate names, then by names the RAR_CHANGE_VOLUME callback supplies.
// It then checks that the volume is in the set's format and notifies the callback; on failure
// m_failure says why.
bool RarArchive::openVolume(Volume& volume)
{
    QList<QByteArray> candidates;
    if (!volumeCandidates(volume, &candidates)) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::openVolume stopped while "
                                               "waiting for ") +
                                    QFile::decodeName(volume.name);
        m_failure = RAR_EOPEN;
        return false;
    }
    bool opened = false;
    for (const QByteArray& name : qAsConst(candidates)) {
        // Short-circuit: names after the first one that opens are not tried.
        opened = opened || openVolumeFile(volume, name);
    }
    if (opened && !volume.alternativeName.isEmpty()) {
        // The volume opened under its alternative name exactly when its name now equals that
        // alternative.
        keepNumbering(volume.index + 1, volume.name == volume.alternativeName);
    }
    QByteArray nameBuffer(RAR_VOLUME_NAME_SIZE, '\0');
    copyName(nameBuffer.data(), RAR_VOLUME_NAME_SIZE, volume.name);
    // Asks until a name opens or the callback answers -1. The callback may write a new name into
    // the buffer, whose last byte is reset so the name always ends in a terminator.
    while (!opened && m_callback &&
           m_callback(RAR_CHANGE_VOLUME, m_userData, reinterpret_cast<intptr_t>(nameBuffer.data()),
                      RAR_VOL_ASK) != -1) {
        nameBuffer[RAR_VOLUME_NAME_SIZE - 1] = '\0';
        opened = openVolumeFile(volume, QByteArray(nameBuffer.constData()));
        if (!opened) {
            QThread::msleep(kPollMs);
        }
    }
    if (!opened) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::openVolume cannot open ") +
                                    QFile::decodeName(volume.name);
        m_failure = RAR_EOPEN;
        return false;
    }

    // Only the format is needed here; the wait returns once it is known or no more bytes can come.
    const bool waited = waitForScanner(volume, [](const VolumeScanner& scanner) {
        return scanner.format() != VolumeScanner::Format::Unknown;
    });
    if (!waited) {
        m_failure = RAR_EREAD;
        return false;
    }
    // A volume in the other format, or in one still unknown, does not belong to this set.
    if (volume.scanner.format() != m_format) {
        qWarning().noquote() << QStringLiteral(
                                    "rar::RarArchive::openVolume not a volume of the set: ") +
                                    QFile::decodeName(volume.name);
        volume.file.Close();
        m_failure = RAR_BAD_ARCHIVE;
        return false;
    }
    // The notice carries the name that opened, which may differ from the one asked about; an
    // answer of -1 refuses the volume.
    copyName(nameBuffer.data(), RAR_VOLUME_NAME_SIZE, volume.name);
    if (m_callback &&
        m_callback(RAR_CHANGE_VOLUME, m_userData, reinterpret_cast<intptr_t>(nameBuffer.data()),
                   RAR_VOL_NOTIFY) == -1) {
        volume.file.Close();
        m_failure = RAR_EOPEN;
        return false;
    }
    return true;
}

bool RarArchive::continuesAfterEnd() const
{
    // libarchive ends a RAR 4 set at an end-of-archive block that falls
    // between two entries; the next volume starts a reader of its own.
    if (m_format != VolumeScanner::Format::Rar4 || !volumeSet()) {
        return false;
    }
    const VolumeScanner& scanner = volumeAt(m_current).scanner;
    return scanner.endSeen() && scanner.nextVolumeFollows();
}

// Logs the libarchive error and turns it into a RAR code. m_failure wins over libarchive's errno,
// because this class's callbacks report their own failures only as EIO or ENOENT.
int RarArchive::failureCode(int libarchiveResult, const char* where)
{
    const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
    qWarning().noquote() << QStringLiteral("rar::RarArchive::%1 failed (%2): %3")
                                .arg(QLatin1String(where))
                                .arg(libarchiveResult)
                                .arg(text ? QString::fromLocal8Bit(text) : QStringLiteral("-"));
    if (m_failure) {
        return m_failure;
    }
    if (!m_archive) {
        return RAR_UNKNOWN;
    }
    switch (archive_errno(m_archive)) {
    case ENOMEM:
        return RAR_NO_MEMORY;
    case EILSEQ: // libarchive's "file format" error on this platform
        return RAR_BAD_DATA;
    case EIO:
        return RAR_EREAD;
    default:
        return RAR_UNKNOWN;
    }
}

QString RarArchive::entryName() const
{
    return m_entry ? fromArchiveText(archive_entry_pathname_utf8(m_entry),
                                     archive_entry_pathname(m_entry))
                   : QString();
}

// Builds the first header of a set opened at a later volume: the entry continued from the volume
// before, named from the first file block and flagged as split. m_entry is cleared, so processFile
// refuses this header. Returns false when the first block is not a continued one.
bool RarArchive::notFirstHeader(ArchiveHeaderData* header)
{
    Volume& first = *m_volumes.front();
    if (!m_notFirst) {
        scanAhead(first, first.file.PresentLength());
        const QList<VolumeScanner::FileBlock>& blocks = first.scanner.fileBlocks();
        // Even a volume that claims to be first may begin with a continued block; the scanner's
        // blocks decide.
        m_notFirst = !blocks.isEmpty() && blocks.front().continuedFromPrevious;
        if (!m_notFirst) {
            return false;
        }
    }
    waitForScanner(first,
                   [](const VolumeScanner& scanner) { return !scanner.fileBlocks().isEmpty(); });
    const QList<VolumeScanner::FileBlock>& blocks = first.scanner.fileBlocks();
    copyName(header->ArcName, sizeof(header->ArcName), first.name);
    header->Flags = RAR_HF_SPLIT_BEFORE;
    if (!blocks.isEmpty()) {
        copyName(header->FileName, sizeof(header->FileName), blocks.front().name);
        if (blocks.front().continuesInNext) {
            header->Flags |= RAR_HF_SPLIT_AFTER;
        }
    }
    m_entry = nullptr;
    qWarning().noquote() << QStringLiteral("rar::RarArchive::readHeader %1 is not the first volume")
                                .arg(QFile::decodeName(first.name));
    return true;
}

// Gives the first and last file blocks of the entry readHeader last returned, as found by the
// block walk; first and last are written only once the first block has been found. Returns whether
// the entry's final block, one not continued in the next volume, has been reached.
bool RarArchive::entryBlocks(VolumeScanner::FileBlock* first, VolumeScanner::FileBlock* last)
{
    // A new entry restarts the collection.
    if (m_blocks.ordinal != m_entryOrdinal) {
        m_blocks = EntryBlocks();
        m_blocks.ordinal = m_entryOrdinal;
        // What the walk has passed belongs to entries done.
        volumeAt(m_blockVolume).scanner.dropFileBlocks(m_blockIndex);
        m_blockIndex = 0;
    }
    if (!m_blocks.complete) {
        findEntryBlocks();
    }
    if (m_blocks.firstFound) {
        *first = m_blocks.first;
        *last = m_blocks.last;
    }
    return m_blocks.complete;
}

// Walks file blocks from m_blockVolume and m_blockIndex through the volume being read, keeping the
// position across calls. m_entriesPassed counts blocks that start an entry, so with m_entryOrdinal
// 2 the third such block starts this entry; a continued block belongs to the entry before it.
void RarArchive::findEntryBlocks()
{
    const int lastVolume = m_current;
    while (m_blockVolume <= lastVolume) {
        VolumeScanner& scanner = volumeAt(m_blockVolume).scanner;
        const QList<VolumeScanner::FileBlock>& blocks = scanner.fileBlocks();
        for (; m_blockIndex < blocks.size(); ++m_blockIndex) {
            const VolumeScanner::FileBlock& block = blocks.at(m_blockIndex);
            if (m_blocks.firstFound) {
                // The next entry's first block stays for the next entry.
                if (!block.continuedFromPrevious) {
                    return;
                }
                m_blocks.last = block;
            } else if (block.continuedFromPrevious || m_entriesPassed++ != m_entryOrdinal) {
                continue; // of an entry before
            } else {
                m_blocks.firstFound = true;
                m_blocks.first = block;
                m_blocks.last = block;
            }
            if (!block.continuesInNext) {
                m_blocks.complete = true;
                ++m_blockIndex;
                return;
            }
        }
        // Later volumes are not open yet, so their blocks cannot be known.
        if (m_blockVolume == lastVolume) {
            return;
        }
        // The walk is through with this volume; later blocks come only in later ones.
        scanner.dropFileBlocks(m_blockIndex);
        m_blockIndex = 0;
        ++m_blockVolume;
        dropPassedVolumes();
    }
}

bool RarArchive::entryEncrypted()
{
    // The walk over the blocks runs for every entry, so it keeps up with
    // the reader. libarchive does not see every kind of encryption: the
    // headers tell.
    VolumeScanner::FileBlock first;
    VolumeScanner::FileBlock last;
    entryBlocks(&first, &last);
    return archive_entry_is_data_encrypted(m_entry) || archive_entry_is_encrypted(m_entry) ||
           first.encrypted;
}

// Fills the header from libarchive's entry. readHeader has already zeroed the header, so the flags
// are only ORed in.
void RarArchive::fillHeader(ArchiveHeaderData* header, bool encrypted) const
{
    copyName(header->ArcName, sizeof(header->ArcName), volumeAt(m_current).name);
    copyName(header->FileName, sizeof(header->FileName), QFile::encodeName(entryName()));
    if (archive_entry_filetype(m_entry) == AE_IFDIR) {
        header->Flags |= RAR_HF_DIRECTORY;
    }
    if (encrypted) {
        header->Flags |= RAR_HF_ENCRYPTED;
    }
    const quint64 size =
        archive_entry_size_is_set(m_entry) ? static_cast<quint64>(archive_entry_size(m_entry)) : 0;
    // The size is split into 32-bit halves: 5368709120 bytes give UnpSizeHigh 1 and UnpSize
    // 1073741824.
    header->UnpSize = static_cast<unsigned int>(size & 0xFFFFFFFFu);
    header->UnpSizeHigh = static_cast<unsigned int>(size >> 32);
    header->FileTime = dosTime(archive_entry_mtime(m_entry));
    header->FileAttr = archive_entry_mode(m_entry);
}

// Clears the header but keeps the caller's comment buffer pointer and size, then returns the next
// entry's header.
int RarArchive::readHeader(ArchiveHeaderData* header)
{
    char* commentBuffer = header->CmtBuf;
    const unsigned int commentBufferSize = header->CmtBufSize;
    std::memset(header, 0, sizeof(*header));
    header->CmtBuf = commentBuffer;
    header->CmtBufSize = commentBufferSize;
    m_failure = 0;

    // A set opened at a later volume reports its continued entry first, even when it has no reader
    // of its own.
    if (m_headerCount == 0 && m_notFirst && notFirstHeader(header)) {
        ++m_headerCount;
        return RAR_SUCCESS;
    }
    if (!m_archive) {
        return RAR_BAD_ARCHIVE;
    }
    for (;;) {
        const int result = archive_read_next_header(m_archive, &m_entry);
        // A RAR 4 end-of-archive between entries is not the end of the set: a reader is started at
        // the next volume and the next header is read from it.
        if (result == ARCHIVE_EOF && continuesAfterEnd()) {
            if (!startReader(m_current + 1)) {
                return m_failure ? m_failure : RAR_EOPEN;
            }
            continue;
        }
        if (result == ARCHIVE_EOF) {
            m_entry = nullptr;
            return RAR_END_ARCHIVE;
        }
        // ARCHIVE_WARN still yields a usable header and falls through.
        if (result < ARCHIVE_WARN) {
            m_entry = nullptr;
            return failureCode(result, "readHeader");
        }
        break;
    }
    // Counts libarchive's entries, which the block walk matches blocks against.
    ++m_entryOrdinal;
    // The first volume may still begin with a continued entry, found in its blocks. That header is
    // reported in place of the one libarchive read.
    if (m_headerCount == 0 && notFirstHeader(header)) {
        ++m_headerCount;
        return RAR_SUCCESS;
    }
    ++m_headerCount;
    fillHeader(header, entryEncrypted());
    return RAR_SUCCESS;
}

bool RarArchive::stopped() const
{
    return m_manager && m_manager->IsStopped();
}

// Reads the current entry's data to its end. It writes the data to fd when fd is not negative,
// hashes it with CRC-32 when verify is set, and reports each block to RAR_PROCESS_DATA. fault gets
// a description whenever the data or the write went wrong.
int RarArchive::copyData(int fd, bool verify, QString* fault)
{
    fault->clear();
    // -1 when the header carried no size; the length check is then skipped.
    const qint64 size = archive_entry_size_is_set(m_entry) ? archive_entry_size(m_entry) : -1;
    qint64 total = 0;
    quint32 crc = 0;
    for (;;) {
        const void* data = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(m_archive, &data, &length, &offset);
        if (result == ARCHIVE_EOF) {
            break;
        }
        if (result < ARCHIVE_WARN) {
            const char* text = archive_error_string(m_archive);
            const QString cause = text ? QString::fromLocal8Bit(text) : QStringLiteral("-");
            const int code = failureCode(result, "processFile");
            // A stop ends the reads too; what it leaves is no fault of the data.
            if (!stopped()) {
                *fault = extract::readFault(total, cause);
            }
            return code;
        }
        if (fd >= 0) {
            // A block that does not start where the last one ended is placed by seeking, so the
            // file gets libarchive's offsets.
            if (offset != total && ::lseek(fd, offset, SEEK_SET) != offset) {
                *fault = extract::writeFault(QString::fromLocal8Bit(std::strerror(errno)));
                return RAR_EWRITE;
            }
            size_t done = 0;
            while (done < length) {
                const ssize_t put =
                    ::write(fd, static_cast<const char*>(data) + done, length - done);
                // An interrupted write is retried, and a short one continues from where it
                // stopped.
                if (put < 0 && errno == EINTR) {
                    continue;
                }
                if (put <= 0) {
                    *fault = extract::writeFault(QString::fromLocal8Bit(std::strerror(errno)));
                    return RAR_EWRITE;
                }
                done += static_cast<size_t>(put);
            }
        }
        if (verify && length > 0) {
            crc = static_cast<quint32>(
                crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
        }
        // total is the end of the latest block, not a sum of lengths.
        total = offset + static_cast<qint64>(length);
        if (length > 0 && m_callback &&
            m_callback(RAR_PROCESS_DATA, m_userData, reinterpret_cast<intptr_t>(data),
                       static_cast<intptr_t>(length)) == -1) {
            qDebug() << "rar::RarArchive::processFile stopped by the callback";
            return RAR_UNKNOWN;
        }
    }

    // A volume that could not be opened ends the data early without an error.
    if (m_failure) {
        if (!stopped()) {
            *fault = extract::lengthFault(total, size);
        }
        return m_failure;
    }
    if (!verify) {
        return RAR_SUCCESS;
    }
    // The length is compared before the CRC.
    if (size >= 0 && total != size) {
        *fault = extract::lengthFault(total, size);
        return RAR_BAD_DATA;
    }
    VolumeScanner::FileBlock first;
    VolumeScanner::FileBlock last;
    // The CRC is checked only when the walk found the entry's final block and that block carries
    // one.
    if (entryBlocks(&first, &last) && last.hasCrc && last.crc != crc) {
        *fault = extract::checksumFault();
        return RAR_BAD_DATA;
    }
    return RAR_SUCCESS;
}

// Reads the entry through without writing anything, for tests and for link entries whose data must
// still be consumed.
int RarArchive::checkData(bool verify)
{
    QString fault;
    const int result = copyData(-1, verify, &fault);
    if (!fault.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("rar::RarArchive::processFile %1: %2").arg(entryName(), fault);
    }
    return result;
}

// Writes a regular entry to path with verification. A failed close counts only when the copy
// itself succeeded.
int RarArchive::extractFile(const QString& path)
{
    const int fd = extract::createOutputFile(path);
    if (fd < 0) {
        return RAR_ECREATE;
    }
    QString fault;
    int result = copyData(fd, true, &fault);
    if (::close(fd) != 0 && result == RAR_SUCCESS) {
        fault = extract::writeFault(QString::fromLocal8Bit(std::strerror(errno)));
        result = RAR_EWRITE;
    }
    // As the RAR library does unless asked to keep broken files. A stopped
    // extraction keeps what it wrote; it is run again from the start.
    if (!fault.isEmpty()) {
        extract::removeBrokenEntry(path, entryName(), fault);
    }
    return result;
}

// Writes one entry below destination after checking that its path, any hardlink source and any
// symlink target stay inside it. Any refused or failed creation returns RAR_ECREATE.
int RarArchive::extractEntry(const QString& destination)
{
    const QString name = entryName();
    const QStringList components = extract::containedComponents(name);
    const QString hardlink =
        fromArchiveText(archive_entry_hardlink_utf8(m_entry), archive_entry_hardlink(m_entry));
    const QStringList hardlinkSource = extract::containedComponents(hardlink);
    const bool symlink = hardlink.isEmpty() && archive_entry_filetype(m_entry) == AE_IFLNK;
    const QString symlinkTarget = symlink ? fromArchiveText(archive_entry_symlink_utf8(m_entry),
                                                            archive_entry_symlink(m_entry))
                                          : QString();
    // Refused when the name gives no components inside destination, when a hardlink source gives
    // none, or when a symlink target leads outside.
    if (components.isEmpty() || (!hardlink.isEmpty() && hardlinkSource.isEmpty()) ||
        (symlink && !extract::linkTargetContained(destination, components, symlinkTarget))) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::processFile refused %1: it would "
                                               "be written or point outside %2")
                                    .arg(name, destination);
        return RAR_ECREATE;
    }
    const QString path = extract::prepareOutputPath(destination, components, hardlinkSource);
    if (path.isEmpty()) {
        return RAR_ECREATE;
    }
    // The volumes are read (and may still be downloading) while entries land.
    if (m_volumeFiles.contains(path)) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::processFile refused %1: it would "
                                               "replace a volume of the archive")
                                    .arg(name);
        return RAR_ECREATE;
    }

    const QByteArray local = QFile::encodeName(path);
    if (!hardlink.isEmpty() || symlink) {
        // An empty destination means the working directory, so hardlink sources are joined to
        // that.
        const QString root = destination.isEmpty() ? QDir::currentPath() : destination;
        const QString source = extract::joinPath(root, hardlinkSource);
        // Whatever non-directory stands at path is removed first, because link and symlink fail on
        // a name that already exists.
        const bool made =
            extract::removeNonDirectory(path) &&
            (symlink ? ::symlink(QFile::encodeName(symlinkTarget).constData(), local.constData())
                     : ::link(QFile::encodeName(source).constData(), local.constData())) == 0;
        if (!made) {
            qWarning().noquote() << QStringLiteral("rar::RarArchive::processFile cannot link ") +
                                        path;
            return RAR_ECREATE;
        }
        // The link comes from the header alone; the data is still read through so the reader stays
        // in step.
        return checkData(false);
    }
    if (archive_entry_filetype(m_entry) == AE_IFDIR) {
        return QDir().mkpath(path) ? RAR_SUCCESS : RAR_ECREATE;
    }
    return extractFile(path);
}

// Handles the entry readHeader last returned, then clears it, so a second call without readHeader
// fails.
int RarArchive::processFile(int operation, const QByteArray& destPath, const QByteArray& destName)
{
    m_failure = 0;
    m_destName = destName;
    if (!m_archive || !m_entry) {
        qWarning() << "rar::RarArchive::processFile without a header to process";
        return RAR_UNKNOWN;
    }
    // Encrypted entries are skipped over and reported as RAR_UNKNOWN, whatever the operation.
    if (entryEncrypted()) {
        qWarning().noquote() << QStringLiteral("rar::RarArchive::processFile cannot decrypt %1: "
                                               "encrypted RAR entries are not supported")
                                    .arg(entryName());
        archive_read_data_skip(m_archive);
        m_entry = nullptr;
        return RAR_UNKNOWN;
    }

    int result = RAR_UNKNOWN;
    switch (operation) {
    case RAR_SKIP:
        // A failed skip is mapped as a fatal result.
        result = archive_read_data_skip(m_archive) < ARCHIVE_WARN
                     ? failureCode(ARCHIVE_FATAL, "skip")
                     : RAR_SUCCESS;
        break;
    case RAR_TEST:
        // Only regular files that are not hardlinks are checked against length and CRC; other
        // entries are only read through.
        result = checkData(archive_entry_filetype(m_entry) == AE_IFREG &&
                           !archive_entry_hardlink(m_entry));
        break;
    case RAR_EXTRACT:
        result = extractEntry(QFile::decodeName(destPath));
        break;
    default:
        qWarning() << "rar::RarArchive::processFile unknown operation" << operation;
        break;
    }
    m_entry = nullptr;
    return result;
}

} // namespace rar
