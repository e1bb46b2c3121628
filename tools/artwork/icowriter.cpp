/*
 * Builds an ICO container whose entries are PNG streams. Each image is first encoded to PNG in
 * memory. Then a 6-byte header, one 16-byte directory entry per image, and the PNG data are
 * written in the given order.
 */
#include "icowriter.h"

#include <QBuffer>

namespace {

// ICO fields are little-endian.
void putWord(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void putLong(QByteArray& out, quint32 value)
{
    putWord(out, quint16(value & 0xffff));
    putWord(out, quint16(value >> 16));
}

} // namespace

QByteArray encodeIco(const QVector<QImage>& images)
{
    QVector<QByteArray> entries;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        entries.append(png);
    }

    QByteArray out;
    putWord(out, 0);
    putWord(out, 1); // icon
    putWord(out, quint16(images.size()));
    // The first picture starts after the header and the whole directory. With three images that is
    // 6 + 16·3 = 54 bytes.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        // A dimension byte of 0 stands for 256 in the ICO directory.
        out.append(char(images[i].width() >= 256 ? 0 : images[i].width()));
        out.append(char(images[i].height() >= 256 ? 0 : images[i].height()));
        out.append(char(0)); // no colour table
        out.append(char(0));
        putWord(out, 1);  // planes
        putWord(out, 32); // bits per pixel
        putLong(out, quint32(entries[i].size()));
        putLong(out, offset);
        // Each entry starts where the previous one ends, so the PNG blocks lie back to back.
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out.append(entry);
    return out;
}
