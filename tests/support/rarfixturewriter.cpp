/*
 * Builds RAR 4 or RAR 5 archive bytes in memory from entries queued by the add methods, then can
 * write them out as files. volumes() walks the entries in order, asks fileHeader for each piece's
 * header and appends the stored bytes. When a volume size is set, it cuts an entry's data across
 * volumes, closing each with endBlock and opening the next with signature and mainHeader.
 * rar4Block and rar5Block frame every header with its length and CRC, and volumeNames turns the
 * volume count into file names in the chosen scheme. The setters only store options, so they take
 * effect on the next volumes() or write().
 */
#include "rarfixturewriter.h"

#include <zlib.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace testsupport {

namespace {

const QByteArray kRar4Signature("Rar!\x1a\x07\x00", 7);
const QByteArray kRar5Signature("Rar!\x1a\x07\x01\x00", 8);

// 2020-01-01 00:00 as a DOS date and time.
const quint32 kDosTime = ((2020 - 1980) << 25) | (1 << 21) | (1 << 16);

const quint32 kUnixFile = 0100644;
const quint32 kUnixDirectory = 040755;
const quint32 kUnixSymlink = 0120777;

// zlib CRC-32 seeded with 0. RAR 4 headers keep only its low 16 bits; RAR 5 headers and file CRCs
// keep all 32.
quint32 crc(const QByteArray& data)
{
    return static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

// Appends the low bytes of value, least significant first: 0x1234 with 2 bytes gives 0x34 then
// 0x12. Bits above 8*bytes are dropped.
void appendLe(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Encodes value 7 bits at a time, low group first, setting the top bit on every byte but the last:
// 300 becomes 0xAC 0x02. 0 still yields one byte because the loop body runs at least once.
QByteArray vint(quint64 value)
{
    QByteArray out;
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        out.append(static_cast<char>(byte));
    } while (value != 0);
    return out;
}

QByteArray fixedBytes(int size, char value)
{
    return QByteArray(size, value);
}

} // namespace

RarFixtureWriter::RarFixtureWriter(Format format)
    : m_format(format)
{}

// Entries keep their insertion order, which is the order volumes() writes them in; a repeated name
// becomes a second entry.
void RarFixtureWriter::addFile(const QByteArray& name, const QByteArray& data)
{
    m_entries.append({Kind::File, name, data, false});
}

void RarFixtureWriter::addEncryptedFile(const QByteArray& name, const QByteArray& data)
{
    m_entries.append({Kind::File, name, data, true});
}

void RarFixtureWriter::addDirectory(const QByteArray& name)
{
    m_entries.append({Kind::Directory, name, QByteArray(), false});
}

void RarFixtureWriter::addSymlink(const QByteArray& name, const QByteArray& target)
{
    // The target sits in the data field. volumes() stores it as file data in RAR 4, while
    // fileHeader puts it in a header record in RAR 5.
    m_entries.append({Kind::Symlink, name, target, false});
}

// Any value of 0 or below gives a single archive, since volumes() tests for a positive size.
void RarFixtureWriter::setVolumeSize(qint64 bytes)
{
    m_volumeSize = bytes;
}

void RarFixtureWriter::setNaming(Naming naming)
{
    m_naming = naming;
}

void RarFixtureWriter::setPartDigits(int digits)
{
    m_partDigits = digits;
}

void RarFixtureWriter::setHeadersEncrypted(bool encrypted)
{
    m_headersEncrypted = encrypted;
}

void RarFixtureWriter::setWithoutEndBlock(bool without)
{
    m_withoutEndBlock = without;
}

QByteArray RarFixtureWriter::signature() const
{
    return m_format == Format::Rar4 ? kRar4Signature : kRar5Signature;
}

// Lays out type, flags, a 16-bit size and the fields, and puts the 16-bit CRC of all that in
// front. The size counts the 7 fixed bytes (CRC 2, type 1, flags 2, size 2) plus the fields, so
// empty fields give a 7-byte block.
QByteArray RarFixtureWriter::rar4Block(quint8 type, quint16 flags, const QByteArray& fields) const
{
    QByteArray header;
    header.append(static_cast<char>(type));
    appendLe(header, flags, 2);
    appendLe(header, 7 + fields.size(), 2);
    header += fields;
    QByteArray block;
    appendLe(block, crc(header) & 0xFFFF, 2);
    return block + header;
}

// Writes type, flags, the optional extra-area size and data size as vints, then fields and extra.
// All of that is prefixed by its own vint length, and the CRC-32 of length plus body goes first. A
// negative dataSize means no data area, while 0 still declares an empty one.
QByteArray RarFixtureWriter::rar5Block(quint64 type, quint64 flags, const QByteArray& fields,
                                       const QByteArray& extra, qint64 dataSize) const
{
    // The flag bits follow from the arguments, so callers never set them: 0x0001 whenever extra is
    // present, 0x0002 whenever a data size is given.
    if (!extra.isEmpty()) {
        flags |= 0x0001;
    }
    if (dataSize >= 0) {
        flags |= 0x0002;
    }
    QByteArray body = vint(type) + vint(flags);
    if (!extra.isEmpty()) {
        body += vint(static_cast<quint64>(extra.size()));
    }
    if (dataSize >= 0) {
        body += vint(static_cast<quint64>(dataSize));
    }
    body += fields + extra;
    const QByteArray header = vint(static_cast<quint64>(body.size())) + body;
    QByteArray block;
    appendLe(block, crc(header), 4);
    return block + header;
}

// Only the RAR 5 branch writes the volume index, and only from the second volume on. With header
// encryption, RAR 4 just sets a flag bit, while RAR 5 adds a whole block.
QByteArray RarFixtureWriter::mainHeader(int volumeIndex, bool isVolume) const
{
    if (m_format == Format::Rar4) {
        quint16 flags = 0;
        if (isVolume) {
            flags |= 0x0001;
            if (volumeIndex == 0) {
                flags |= 0x0100;
            }
            if (m_naming == Naming::Parts) {
                flags |= 0x0010;
            }
        }
        if (m_headersEncrypted) {
            flags |= 0x0080;
        }
        return rar4Block(0x73, flags, fixedBytes(6, 0));
    }

    QByteArray fields;
    quint64 archiveFlags = isVolume ? 0x0001 : 0;
    if (isVolume && volumeIndex > 0) {
        archiveFlags |= 0x0002;
    }
    fields += vint(archiveFlags);
    if (archiveFlags & 0x0002) {
        fields += vint(static_cast<quint64>(volumeIndex));
    }
    QByteArray block = rar5Block(1, 0, fields, QByteArray(), -1);
    if (m_headersEncrypted) {
        // Version 0 (AES-256), no check value, KDF count 15, salt.
        const QByteArray crypt = vint(0) + vint(0) + QByteArray(1, 15) + fixedBytes(16, 'S');
        // Prepended, so the type 4 block lies between the signature and the main block.
        block = rar5Block(4, 0, crypt, QByteArray(), -1) + block;
    }
    return block;
}

// part is the slice of payload this block carries, and its size is written as the packed size.
// unpackedSize is the whole entry's. The caller picks partCrc: the slice's CRC for a piece
// continued in the next volume, the whole payload's otherwise.
QByteArray RarFixtureWriter::fileHeader(const Entry& entry, const QByteArray& part,
                                        bool splitBefore, bool splitAfter, quint32 partCrc) const
{
    // A RAR 5 link carries no data, so its unpacked size is 0 like a directory's. A RAR 4 link
    // counts its target's length.
    const bool rar5Link = m_format == Format::Rar5 && entry.kind == Kind::Symlink;
    const quint64 unpackedSize =
        entry.kind == Kind::Directory || rar5Link ? 0 : static_cast<quint64>(entry.data.size());
    const quint32 attributes = entry.kind == Kind::Directory ? kUnixDirectory
                               : entry.kind == Kind::Symlink ? kUnixSymlink
                                                             : kUnixFile;

    if (m_format == Format::Rar4) {
        quint16 flags = 0x8000;
        if (splitBefore) {
            flags |= 0x0001;
        }
        if (splitAfter) {
            flags |= 0x0002;
        }
        if (entry.encrypted) {
            flags |= 0x0004 | 0x0400;
        }
        if (entry.kind == Kind::Directory) {
            flags |= 0x00E0;
        }
        QByteArray fields;
        appendLe(fields, static_cast<quint64>(part.size()), 4);
        appendLe(fields, unpackedSize, 4);
        fields.append(static_cast<char>(3)); // Unix
        appendLe(fields, partCrc, 4);
        appendLe(fields, kDosTime, 4);
        fields.append(static_cast<char>(20));
        fields.append(static_cast<char>(0x30)); // store
        appendLe(fields, static_cast<quint64>(entry.name.size()), 2);
        appendLe(fields, attributes, 4);
        fields += entry.name;
        if (entry.encrypted) {
            fields += fixedBytes(8, 'S');
        }
        return rar4Block(0x74, flags, fields);
    }

    quint64 flags = 0;
    if (splitBefore) {
        flags |= 0x0008;
    }
    if (splitAfter) {
        flags |= 0x0010;
    }
    quint64 fileFlags = 0;
    if (entry.kind == Kind::Directory) {
        fileFlags |= 0x0001;
    }
    // Only regular files carry a data CRC in RAR 5; directories and links leave the field out.
    const bool withCrc = entry.kind == Kind::File;
    if (withCrc) {
        fileFlags |= 0x0004;
    }
    QByteArray fields = vint(fileFlags) + vint(unpackedSize) + vint(attributes);
    if (withCrc) {
        appendLe(fields, partCrc, 4);
    }
    fields += vint(0); // version 0, store
    fields += vint(1); // Unix
    fields += vint(static_cast<quint64>(entry.name.size())) + entry.name;

    QByteArray extra;
    if (entry.kind == Kind::Symlink) {
        // Each extra record is its content prefixed by its own vint size, and both records can
        // follow one another in one extra area.
        const QByteArray record = vint(5) + vint(1) + vint(0) +
                                  vint(static_cast<quint64>(entry.data.size())) + entry.data;
        extra += vint(static_cast<quint64>(record.size())) + record;
    }
    if (entry.encrypted) {
        const QByteArray record = vint(1) + vint(0) + vint(0) + QByteArray(1, 15) +
                                  fixedBytes(16, 'S') + fixedBytes(16, 'I');
        extra += vint(static_cast<quint64>(record.size())) + record;
    }
    // Every file block has a data area, even an empty one.
    return rar5Block(2, flags, fields, extra, part.size());
}

// RAR 4 adds the 2-byte volume number only inside a volume set. RAR 5 writes one vint, 1 when
// another volume follows. In both formats the flag does not change the block's length.
QByteArray RarFixtureWriter::endBlock(int volumeIndex, bool isVolume, bool nextVolume) const
{
    if (m_format == Format::Rar4) {
        quint16 flags = 0x4000;
        QByteArray fields;
        if (nextVolume) {
            flags |= 0x0001;
        }
        if (isVolume) {
            flags |= 0x0008;
            appendLe(fields, static_cast<quint64>(volumeIndex), 2);
        }
        return rar4Block(0x7B, flags, fields);
    }
    return rar5Block(5, 0, vint(nextVolume ? 1 : 0), QByteArray(), -1);
}

// Fills volumes greedily. For each piece it measures the header, works out how many payload bytes
// still fit under m_volumeSize after keeping room for the end block, and then either writes a
// piece of that size or opens a new volume. Without a volume size, every entry goes out in one
// piece into a single volume.
QList<QByteArray> RarFixtureWriter::volumes() const
{
    const bool isVolume = m_volumeSize > 0;
    QList<QByteArray> result;
    int volumeIndex = 0;
    QByteArray current = signature() + mainHeader(0, isVolume);
    int freshSize = current.size();
    // Measured once and kept free in every volume, so the closing block always fits; the final
    // block without a follower has the same length.
    const int endSize = endBlock(0, isVolume, true).size();

    // Closes the current volume with an end block that announces a follower and starts the next
    // one. freshSize records the size of an empty volume, so the loop can tell whether anything
    // was added since.
    auto nextVolume = [&] {
        current += endBlock(volumeIndex, isVolume, true);
        result.append(current);
        ++volumeIndex;
        current = signature() + mainHeader(volumeIndex, isVolume);
        freshSize = current.size();
    };

    for (const Entry& entry : m_entries) {
        // A RAR 5 link keeps its target in the header, a RAR 4 one in the data.
        QByteArray payload = entry.kind == Kind::File ? entry.data : QByteArray();
        if (entry.kind == Kind::Symlink && m_format == Format::Rar4) {
            payload = entry.data;
        }
        // The last piece of a split entry carries this CRC of the whole payload, and so does the
        // only piece of an unsplit one.
        const quint32 wholeCrc = crc(payload);
        int offset = 0;
        bool splitBefore = false;
        for (;;) {
            const int remaining = payload.size() - offset;
            int part = remaining;
            if (isVolume) {
                // Sized with the whole remainder and with split-after set. The header finally
                // written is never longer, since its flags and packed-size vint can only be
                // smaller.
                const int header =
                    fileHeader(entry, payload.mid(offset), splitBefore, true, 0).size();
                // Example: volume size 1000, current 200, endSize 20, header 50 gives room 730.
                // With 2000 bytes remaining, the piece is 730.
                const qint64 room = m_volumeSize - current.size() - endSize - header;
                if (room < remaining) {
                    // When nothing fits and the volume already holds something, the loop starts a
                    // fresh volume and measures again. In a fresh volume at least one byte is
                    // written anyway, so a volume size smaller than the headers still makes
                    // progress instead of looping.
                    if (room < 1 && current.size() > freshSize) {
                        nextVolume();
                        continue;
                    }
                    part = static_cast<int>(qMax<qint64>(1, room));
                }
            }
            const QByteArray partBytes = payload.mid(offset, part);
            const bool splitAfter = offset + part < payload.size();
            current += fileHeader(entry, partBytes, splitBefore, splitAfter,
                                  splitAfter ? crc(partBytes) : wholeCrc);
            current += partBytes;
            offset += part;
            if (!splitAfter) {
                break;
            }
            // Every piece but the last ends its volume, and the next piece starts a new one with
            // split-before set.
            nextVolume();
            splitBefore = true;
        }
    }
    // The option affects only the last volume; earlier ones always end with a block that announces
    // a follower.
    if (!m_withoutEndBlock) {
        current += endBlock(volumeIndex, isVolume, false);
    }
    result.append(current);
    return result;
}

// Parts with 2 digits and count 3 for "movie" gives movie.part01.rar to movie.part03.rar.
// Extensions gives movie.rar, movie.r00, movie.r01. Index 101 gives number 100, letter 's' and
// movie.s00.
QStringList RarFixtureWriter::volumeNames(const QString& base, int count) const
{
    const bool upper = m_naming == Naming::UpperCaseExtensions;
    const QString first = upper ? QStringLiteral(".RAR") : QStringLiteral(".rar");
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // A single archive without a volume size always gets the plain extension, even when Parts
        // naming is set.
        if ((count == 1 && m_volumeSize <= 0) || (m_naming != Naming::Parts && i == 0)) {
            names.append(base + first);
        } else if (m_naming == Naming::Parts) {
            names.append(QStringLiteral("%1.part%2.rar")
                             .arg(base)
                             .arg(i + 1, m_partDigits, 10, QLatin1Char('0')));
        } else {
            const int number = i - 1;
            const QChar letter = QLatin1Char(static_cast<char>((upper ? 'R' : 'r') + number / 100));
            names.append(QStringLiteral("%1.%2%3").arg(base).arg(letter).arg(number % 100, 2, 10,
                                                                             QLatin1Char('0')));
        }
    }
    return names;
}

// Stops at the first volume it cannot open or fully write and returns an empty list; files written
// before it stay in folder.
QStringList RarFixtureWriter::write(const QString& folder, const QString& base) const
{
    const QList<QByteArray> data = volumes();
    const QStringList names = volumeNames(base, data.size());
    QStringList paths;
    for (int i = 0; i < data.size(); ++i) {
        const QString path = QDir(folder).filePath(names.at(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data.at(i)) != data.at(i).size()) {
            qWarning() << "RarFixtureWriter::write cannot write" << path;
            return QStringList();
        }
        paths.append(path);
    }
    return paths;
}

// The same seed and size always give the same bytes, so a test can rebuild the expected content.
QByteArray RarFixtureWriter::randomData(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>(generator.bounded(256));
    }
    return data;
}

// Searches for 16-byte pieces of data in order and inverts the first byte where the first found
// piece starts. This works because stored data appears verbatim in the volume. Data shorter than
// 16 bytes is never found, and a trailing remainder under 16 bytes is not searched.
bool RarFixtureWriter::spoil(QByteArray* volume, const QByteArray& data)
{
    const int piece = 16;
    for (int at = 0; at + piece <= data.size(); at += piece) {
        const int found = volume->indexOf(data.mid(at, piece));
        if (found >= 0) {
            (*volume)[found] = static_cast<char>(volume->at(found) ^ 0xFF);
            return true;
        }
    }
    return false;
}

} // namespace testsupport
