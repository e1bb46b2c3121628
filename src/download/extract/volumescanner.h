#pragma once

#include <limits>

#include <QByteArray>
#include <QList>

namespace rar {

class StreamFile;

// Follows the chain of block headers of one RAR 4 or RAR 5 volume as far as
// the bytes on disk allow, without reading the data areas. It tells what the
// decompressor does not: where the volume ends, whether another volume
// follows, whether the set starts here and which entries are encrypted.
class VolumeScanner
{
public:
    enum class Format { Unknown, Rar4, Rar5 };

    static constexpr qint64 kWholeFile = std::numeric_limits<qint64>::max();

    struct FileBlock
    {
        QByteArray name;
        bool continuedFromPrevious = false;
        bool continuesInNext = false;
        bool encrypted = false;
        bool directory = false;
        // For a split entry the last part holds the whole entry's CRC32.
        bool hasCrc = false;
        quint32 crc = 0;
    };

    // Reads every block header that is complete on disk now.
    void advance(const StreamFile& file);
    // Reads every block header that is complete within the first present
    // bytes of the file (a length measured before) and starts before until:
    // a reader looks only as far ahead as it reads, so the blocks kept stay
    // few however many the volume holds.
    void advance(const StreamFile& file, qint64 present, qint64 until = kWholeFile);

    Format format() const { return m_format; }
    // The structure could not be followed (no signature, a broken header).
    bool failed() const { return m_failed; }
    bool mainHeaderSeen() const { return m_mainSeen; }
    bool isVolume() const { return m_isVolume; }
    bool isFirstVolume() const { return m_firstVolume; }
    bool partNumbering() const { return m_partNumbering; }
    bool solid() const { return m_solid; }
    bool headersEncrypted() const { return m_headersEncrypted; }
    // Nothing after this point can be followed.
    bool finished() const { return m_failed || m_endSeen || m_headersEncrypted; }

    bool endSeen() const { return m_endSeen; }
    // Offset just past the end-of-archive block.
    qint64 endOffset() const { return m_endOffset; }
    bool nextVolumeFollows() const { return m_nextVolume; }

    // The file blocks read and not dropped yet, in the order of the volume.
    const QList<FileBlock>& fileBlocks() const { return m_fileBlocks; }
    // Forgets the first count of them, once their entries are done.
    void dropFileBlocks(int count);

private:
    bool readSignature(const StreamFile& file, qint64 present);
    // Each returns false when the block is not complete on disk yet.
    bool readRar4Block(const StreamFile& file, qint64 present);
    bool readRar5Block(const StreamFile& file, qint64 present);
    void fail(const char* why);

    Format m_format = Format::Unknown;
    qint64 m_offset = 0;
    bool m_failed = false;
    bool m_mainSeen = false;
    bool m_isVolume = false;
    bool m_firstVolume = true;
    bool m_partNumbering = false;
    bool m_solid = false;
    bool m_headersEncrypted = false;
    bool m_endSeen = false;
    qint64 m_endOffset = -1;
    bool m_nextVolume = false;
    QList<FileBlock> m_fileBlocks;
};

} // namespace rar
