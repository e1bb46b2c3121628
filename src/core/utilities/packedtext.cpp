/*
 * Packs text in qCompress's format and unpacks it with a ceiling that is fixed before any memory
 * is taken. The four-byte big-endian length prefix is read and checked against maxBytes, a buffer
 * of exactly that size is allocated, and zlib's uncompress fills it.
 */
#include "packedtext.h"

#include <zlib.h>

#include <QtEndian>

namespace utilities {

namespace {

constexpr int kLengthBytes = 4;
// Highest zlib level: the texts are stored in config.xml.
constexpr int kCompressionLevel = 9;

} // namespace

QByteArray packText(const QByteArray& text)
{
    return qCompress(text, kCompressionLevel);
}

QString unpackText(const QByteArray& packed, int maxBytes, QByteArray* text)
{
    text->clear();
    if (packed.size() < kLengthBytes) {
        return QStringLiteral("no compressed text");
    }
    const quint32 length = qFromBigEndian<quint32>(packed.constData());
    if (length > quint32(maxBytes)) {
        return QStringLiteral("%1 bytes, more than the %2 it may hold").arg(length).arg(maxBytes);
    }
    // A stored length of zero gives an empty text and no error, without calling zlib.
    if (length == 0) {
        return QString();
    }
    QByteArray unpacked(int(length), Qt::Uninitialized);
    uLongf unpackedLength = length;
    const int result =
        ::uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedLength,
                     reinterpret_cast<const Bytef*>(packed.constData()) + kLengthBytes,
                     uLong(packed.size() - kLengthBytes));
    // A stream that would unpack to more than the stored length does not fit the buffer and lands
    // here as damaged, as does a truncated or corrupt one.
    if (result != Z_OK) {
        return QStringLiteral("damaged compressed text");
    }
    unpacked.resize(int(unpackedLength));
    *text = unpacked;
    return QString();
}

} // namespace utilities
