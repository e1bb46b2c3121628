/*
 * Parses RAR block headers of a volume that may still be downloading, reading only bytes already
 * on disk through ReadAt so the reader's file position is untouched. advance works as a small
 * state machine: the signature selects RAR 4 or RAR 5, then blocks are parsed one at a time at
 * m_offset. A block whose header has not fully arrived returns without changing any state, so a
 * later call with a larger present length retries at the same offset. Each header is CRC-checked;
 * main, file and end blocks record archive flags, one FileBlock per file header, and where the
 * volume ends. A malformed header calls fail, which logs it and sets m_failed.
 */
#include "volumescanner.h"

#include <zlib.h>

#include <QDebug>

#include "streamfile.h"

namespace rar {

namespace {

const QByteArray kRar4Signature("Rar!\x1a\x07\x00", 7);
const QByteArray kRar5Signature("Rar!\x1a\x07\x01\x00", 8);
// Larger headers are not RAR 5 headers.
const quint64 kMaxRar5HeaderSize = 2 * 1024 * 1024;

enum Rar4Type : quint8 {
    Rar4Main = 0x73,
    Rar4File = 0x74,
    Rar4Service = 0x7a,
    Rar4End = 0x7b,
};

enum Rar5Type : quint64 {
    Rar5Main = 1,
    Rar5File = 2,
    Rar5Service = 3,
    Rar5Encryption = 4,
    Rar5End = 5,
};

quint32 crc(const QByteArray& data, int from = 0)
{
    // A zero seed starts a fresh CRC32 over the bytes from from to the end.
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()) + from,
                                      static_cast<uInt>(data.size() - from)));
}

quint64 le(const QByteArray& data, int at, int bytes)
{
    // Little-endian value of bytes bytes at at; callers read only within a header they have
    // size-checked.
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<quint64>(static_cast<quint8>(data.at(at + i))) << (8 * i);
    }
    return value;
}

QByteArray readBytes(const StreamFile& file, qint64 offset, qint64 count)
{
    QByteArray bytes(static_cast<int>(count), Qt::Uninitialized);
    const qint64 got = file.ReadAt(offset, bytes.data(), count);
    // A short or failed read shows as a shorter array, which callers treat as bytes not yet
    // arrived.
    bytes.resize(got < 0 ? 0 : static_cast<int>(got));
    return bytes;
}

// Reads the RAR 5 variable-length integers of one header in order.
class VintReader
{
public:
    VintReader(const QByteArray& data, int from, int to)
        : m_data(data)
        , m_at(from)
        , m_end(to)
    {}

    bool next(quint64* value)
    {
        *value = 0;
        // Seven bits per byte, low first, while the high bit is set: 0x85 0x01 gives 5 + (1 << 7)
        // = 133. Running out of bytes or past ten bytes fails.
        for (int shift = 0; shift < 64 && m_at < m_end; shift += 7) {
            const quint8 byte = static_cast<quint8>(m_data.at(m_at++));
            *value |= static_cast<quint64>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) {
                return true;
            }
        }
        // The failure sticks: later calls still run but ok stays false, so a caller can read
        // several fields and check once.
        m_ok = false;
        return false;
    }

    bool skip(int bytes)
    {
        // A failed skip or bytes leaves the position where it was.
        if (m_end - m_at < bytes) {
            m_ok = false;
            return false;
        }
        m_at += bytes;
        return true;
    }

    QByteArray bytes(quint64 count)
    {
        if (static_cast<quint64>(m_end - m_at) < count) {
            m_ok = false;
            return QByteArray();
        }
        const QByteArray result = m_data.mid(m_at, static_cast<int>(count));
        m_at += static_cast<int>(count);
        return result;
    }

    int position() const { return m_at; }
    bool ok() const { return m_ok; }

private:
    const QByteArray& m_data;
    int m_at;
    int m_end;
    bool m_ok = true;
};

} // namespace

void VolumeScanner::fail(const char* why)
{
    qDebug().noquote() << QStringLiteral("rar::VolumeScanner: %1 at offset %2")
                              .arg(QLatin1String(why))
                              .arg(m_offset);
    m_failed = true;
}

void VolumeScanner::advance(const StreamFile& file)
{
    advance(file, file.PresentLength());
}

void VolumeScanner::advance(const StreamFile& file, qint64 present, qint64 until)
{
    if (!file.IsOpen()) {
        return;
    }
    // Stops at until only between blocks, so a block that starts before until is parsed whole. A
    // failed step reports complete, leaving the stop to finished.
    while (!finished() && m_offset < until) {
        bool complete = false;
        switch (m_format) {
        case Format::Unknown:
            complete = readSignature(file, present);
            break;
        case Format::Rar4:
            complete = readRar4Block(file, present);
            break;
        case Format::Rar5:
            complete = readRar5Block(file, present);
            break;
        }
        if (!complete) {
            return;
        }
    }
}

void VolumeScanner::dropFileBlocks(int count)
{
    // The count is clamped to the list size, so dropping more than is held empties it.
    m_fileBlocks.erase(m_fileBlocks.begin(),
                       m_fileBlocks.begin() + qMin(count, m_fileBlocks.size()));
}

bool VolumeScanner::readSignature(const StreamFile& file, qint64 present)
{
    // Reads up to the longer signature's length. An empty or short file whose bytes could still
    // begin the RAR 5 signature waits; a full read matching neither fails.
    const QByteArray start = readBytes(file, 0, qMin<qint64>(present, kRar5Signature.size()));
    if (start.size() >= kRar4Signature.size() && start.startsWith(kRar4Signature)) {
        m_format = Format::Rar4;
        m_offset = kRar4Signature.size();
        return true;
    }
    if (start == kRar5Signature) {
        m_format = Format::Rar5;
        m_offset = kRar5Signature.size();
        return true;
    }
    if (start.size() == kRar5Signature.size() || !kRar5Signature.startsWith(start)) {
        fail("no RAR signature");
        return true;
    }
    return false;
}

bool VolumeScanner::readRar4Block(const StreamFile& file, qint64 present)
{
    // The fixed part holds the header CRC at 0, type at 2, flags at 3 and size at 5.
    const int kFixed = 7;
    if (present - m_offset < kFixed) {
        return false;
    }
    const QByteArray fixed = readBytes(file, m_offset, kFixed);
    if (fixed.size() < kFixed) {
        return false;
    }
    const quint8 type = static_cast<quint8>(fixed.at(2));
    const quint16 flags = static_cast<quint16>(le(fixed, 3, 2));
    const int size = static_cast<int>(le(fixed, 5, 2));
    const bool withData = flags & 0x8000;
    const bool large = (type == Rar4File || type == Rar4Service) && (flags & 0x0100);
    // Flag 0x8000 brings a data size at 7, so 11 bytes are needed; large file and service headers
    // carry its high half at 32, so 40. Smaller sizes fail instead of reading past the header.
    if (size < (withData ? 11 : kFixed) || (large && size < 40)) {
        fail("bad RAR 4 header size");
        return true;
    }
    // Nothing has changed yet, so waiting retries the same block later.
    if (present - m_offset < size) {
        return false;
    }
    const QByteArray header = readBytes(file, m_offset, size);
    if (header.size() < size) {
        return false;
    }
    const bool checked =
        type == Rar4Main || type == Rar4File || type == Rar4Service || type == Rar4End;
    // Only these four types are checked: the low 16 bits of the CRC from byte 2 on must match the
    // stored value.
    if (checked && (crc(header, 2) & 0xFFFF) != le(header, 0, 2)) {
        fail("RAR 4 header CRC error");
        return true;
    }
    quint64 dataSize = withData ? le(header, 7, 4) : 0;
    if (large) {
        // Low half 0x10 and high half 1 give 0x100000010.
        dataSize |= le(header, 32, 4) << 32;
    }

    switch (type) {
    case Rar4Main:
        m_mainSeen = true;
        m_isVolume = flags & 0x0001;
        m_solid = flags & 0x0008;
        m_partNumbering = flags & 0x0010;
        m_headersEncrypted = flags & 0x0080;
        // An archive that is no volume counts as its own first volume.
        m_firstVolume = !m_isVolume || (flags & 0x0100);
        break;
    case Rar4File: {
        const int nameSize = static_cast<int>(le(header, 26, 2));
        const int nameAt = large ? 40 : 32;
        // The name length is at 26 and the name follows the fixed fields at 32, or 40 when large.
        if (nameAt + nameSize > size) {
            fail("RAR 4 name outside its header");
            return true;
        }
        FileBlock block;
        block.name = header.mid(nameAt, nameSize);
        if (flags & 0x0200) {
            // A Unicode name follows the plain one after a zero byte.
            block.name = block.name.left(block.name.indexOf('\0'));
        }
        block.name.replace('\\', '/');
        block.continuedFromPrevious = flags & 0x0001;
        block.continuesInNext = flags & 0x0002;
        block.encrypted = flags & 0x0004;
        // A directory needs all three bits of 0x00E0 set.
        block.directory = (flags & 0x00E0) == 0x00E0;
        block.hasCrc = true;
        block.crc = static_cast<quint32>(le(header, 16, 4));
        m_fileBlocks.append(block);
        break;
    }
    case Rar4End:
        m_endSeen = true;
        // The end offset lies just past the end header.
        m_endOffset = m_offset + size;
        m_nextVolume = flags & 0x0001;
        break;
    default:
        break;
    }
    // The data area is skipped unread, so m_offset may pass the bytes present; the next block then
    // waits for them.
    m_offset += size + static_cast<qint64>(dataSize);
    return true;
}

bool VolumeScanner::readRar5Block(const StreamFile& file, qint64 present)
{
    // CRC32 and a header size of at most three bytes.
    const qint64 available = present - m_offset;
    if (available < 5) {
        return false;
    }
    const QByteArray start = readBytes(file, m_offset, qMin<qint64>(available, 7));
    quint64 headerSize = 0;
    VintReader sizeReader(start, 4, start.size());
    if (!sizeReader.next(&headerSize)) {
        // Fewer than seven bytes may still complete the size; with seven, the size needed more
        // than three bytes. A size of 300 is 0xAC 0x02: two bytes, total 4 + 2 + 300 = 306.
        if (start.size() < 7) {
            return false;
        }
        fail("bad RAR 5 header size");
        return true;
    }
    const int sizeLength = sizeReader.position() - 4;
    if (headerSize == 0 || headerSize > kMaxRar5HeaderSize) {
        fail("bad RAR 5 header size");
        return true;
    }
    const qint64 total = 4 + sizeLength + static_cast<qint64>(headerSize);
    if (available < total) {
        return false;
    }
    const QByteArray header = readBytes(file, m_offset, total);
    if (header.size() < total) {
        return false;
    }
    // The CRC covers everything after itself, the size field included.
    if (crc(header, 4) != le(header, 0, 4)) {
        fail("RAR 5 header CRC error");
        return true;
    }

    VintReader reader(header, 4 + sizeLength, header.size());
    quint64 type = 0;
    quint64 flags = 0;
    quint64 extraSize = 0;
    quint64 dataSize = 0;
    reader.next(&type);
    reader.next(&flags);
    if (flags & 0x0001) {
        reader.next(&extraSize);
    }
    if (flags & 0x0002) {
        reader.next(&dataSize);
    }
    // One ok check catches a short type, flags, extra size or data size; the extra area must fit
    // in the header.
    if (!reader.ok() || extraSize > headerSize) {
        fail("bad RAR 5 block");
        return true;
    }

    switch (type) {
    case Rar5Main: {
        quint64 archiveFlags = 0;
        quint64 volumeNumber = 0;
        reader.next(&archiveFlags);
        // The volume number is stored only with flag 0x0002, so a volume without one counts as
        // first.
        if (archiveFlags & 0x0002) {
            reader.next(&volumeNumber);
        }
        m_mainSeen = true;
        m_isVolume = archiveFlags & 0x0001;
        m_solid = archiveFlags & 0x0004;
        m_firstVolume = !m_isVolume || volumeNumber == 0;
        break;
    }
    case Rar5Encryption:
        m_headersEncrypted = true;
        break;
    case Rar5File: {
        FileBlock block;
        quint64 fileFlags = 0;
        quint64 value = 0;
        reader.next(&fileFlags);
        reader.next(&value); // unpacked size
        reader.next(&value); // attributes
        // The four bytes under 0x0002 are skipped; hasCrc is set only when the CRC's four bytes
        // under 0x0004 were there.
        if (fileFlags & 0x0002) {
            reader.skip(4);
        }
        if (fileFlags & 0x0004) {
            const int at = reader.position();
            if (reader.skip(4)) {
                block.hasCrc = true;
                block.crc = static_cast<quint32>(le(header, at, 4));
            }
        }
        reader.next(&value); // compression
        reader.next(&value); // host system
        quint64 nameSize = 0;
        reader.next(&nameSize);
        block.name = reader.bytes(nameSize);

        // The extra area closes the header: records of size, type, data.
        const int extraEnd = header.size();
        // The extra area is the header's last extraSize bytes. Each record's size counts from
        // after its size field. A malformed record ends this walk without failing the block; only
        // the main reader is checked below.
        VintReader extra(header, extraEnd - static_cast<int>(extraSize), extraEnd);
        while (extra.ok() && extra.position() < extraEnd) {
            quint64 recordSize = 0;
            quint64 recordType = 0;
            if (!extra.next(&recordSize)) {
                break;
            }
            const int recordStart = extra.position();
            if (!extra.next(&recordType)) {
                break;
            }
            if (recordType == 0x01) {
                block.encrypted = true;
            }
            const qint64 rest = static_cast<qint64>(recordSize) - (extra.position() - recordStart);
            if (rest < 0 || !extra.skip(static_cast<int>(rest))) {
                break;
            }
        }
        if (!reader.ok()) {
            fail("bad RAR 5 file header");
            return true;
        }
        // Continuation flags come from the common header flags, the directory flag from the file
        // flags.
        block.continuedFromPrevious = flags & 0x0008;
        block.continuesInNext = flags & 0x0010;
        block.directory = fileFlags & 0x0001;
        m_fileBlocks.append(block);
        break;
    }
    case Rar5End: {
        quint64 endFlags = 0;
        reader.next(&endFlags);
        m_endSeen = true;
        m_endOffset = m_offset + total;
        m_nextVolume = endFlags & 0x0001;
        break;
    }
    default:
        break;
    }
    // As in RAR 4, the data area is skipped unread.
    m_offset += total + static_cast<qint64>(dataSize);
    return true;
}

} // namespace rar
