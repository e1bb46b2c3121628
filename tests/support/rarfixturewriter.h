#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// Writes small RAR 4 and RAR 5 archives in store mode (no compression) for
// tests: single archives and volume sets in both naming schemes, with
// directories, links, hostile names and entries flagged as encrypted. Entry
// names are written exactly as given, so tests can put "../x" or "/abs" in.
class RarFixtureWriter
{
public:
    enum class Format { Rar4, Rar5 };
    enum class Naming {
        Parts,              // name.part1.rar, name.part2.rar ...
        Extensions,         // name.rar, name.r00, name.r01 ...
        UpperCaseExtensions // NAME.RAR, NAME.R00, NAME.R01 ...
    };

    explicit RarFixtureWriter(Format format);

    void addFile(const QByteArray& name, const QByteArray& data);
    // The entry carries the encryption flag; its data is written as given.
    void addEncryptedFile(const QByteArray& name, const QByteArray& data);
    void addDirectory(const QByteArray& name);
    void addSymlink(const QByteArray& name, const QByteArray& target);

    // Largest size of one volume in bytes; 0 (the default) writes one archive.
    void setVolumeSize(qint64 bytes);
    void setNaming(Naming naming);
    // Digits of the first volume number in the "part" scheme ("part01" for 2).
    void setPartDigits(int digits);
    // Marks the block headers as encrypted: nothing after the archive
    // header is readable without a password.
    void setHeadersEncrypted(bool encrypted);
    // Leaves out the end-of-archive block of the last volume.
    void setWithoutEndBlock(bool without);

    // The bytes of every volume, first volume first.
    QList<QByteArray> volumes() const;
    // The file names of a set of count volumes made from base ("movie").
    QStringList volumeNames(const QString& base, int count) const;
    // Writes every volume into folder and returns their paths, first first.
    QStringList write(const QString& folder, const QString& base) const;

    static QByteArray randomData(int size, quint32 seed);
    // Flips a byte of volume where a piece of data lies in it, so that the
    // entry holding data fails its checksum; false when none lies there.
    static bool spoil(QByteArray* volume, const QByteArray& data);

private:
    enum class Kind { File, Directory, Symlink };

    struct Entry
    {
        Kind kind = Kind::File;
        QByteArray name;
        QByteArray data; // the link target for a link
        bool encrypted = false;
    };

    class Volume;

    QByteArray signature() const;
    QByteArray mainHeader(int volumeIndex, bool isVolume) const;
    QByteArray fileHeader(const Entry& entry, const QByteArray& part, bool splitBefore,
                          bool splitAfter, quint32 partCrc) const;
    QByteArray endBlock(int volumeIndex, bool isVolume, bool nextVolume) const;
    QByteArray rar4Block(quint8 type, quint16 flags, const QByteArray& fields) const;
    QByteArray rar5Block(quint64 type, quint64 flags, const QByteArray& fields,
                         const QByteArray& extra, qint64 dataSize) const;

    Format m_format;
    QList<Entry> m_entries;
    qint64 m_volumeSize = 0;
    Naming m_naming = Naming::Parts;
    int m_partDigits = 1;
    bool m_headersEncrypted = false;
    bool m_withoutEndBlock = false;
};

} // namespace testsupport
