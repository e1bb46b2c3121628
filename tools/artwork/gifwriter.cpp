/*
 * Encodes frames of one size as a looping GIF89a. buildPalette scans every frame once per trial to
 * build one shared colour table. encodeGif then writes the header, that table and a looping
 * extension. For each frame it writes a control block, an image descriptor and the frame's palette
 * indices, compressed by lzw and packed by BitWriter. Index 0 is kept for transparency, so opaque
 * colours take indices 1 to 255. encodeGif must map pixels through the same Palette's shift and
 * key that built indexOf, or lookups fall back to index 0.
 */
#include "gifwriter.h"

#include <QHash>
#include <QMap>

namespace {

// Palette slot 0 is never given to an opaque colour, and every graphic control block names it as
// the transparent index.
const int TransparentIndex = 0;

// Lays a straight-alpha colour over opaque white, channel by channel, as c·a/255 + 255·(255−a)/255
// in integer maths. For example, a channel of 200 at alpha 128 gives (25600 + 32385) / 255 = 227.
QRgb onWhite(QRgb pixel)
{
    const int a = qAlpha(pixel);
    auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
    return qRgb(mix(qRed(pixel)), mix(qGreen(pixel)), mix(qBlue(pixel)));
}

// Opaque colours of every frame reduced to at most 255 entries by dropping
// low bits until they fit; each entry is the mean of the colours it stands for.
struct Palette
{
    // Count of low bits dropped from each channel before grouping. At shift 7 each channel keeps
    // only two values, so at most eight groups remain and buildPalette always stops by then.
    int shift = 0;
    // Reduced key to palette index; the indices start at 1.
    QHash<quint32, int> indexOf;
    QVector<QRgb> colours;

    quint32 key(QRgb c) const
    {
        // Packs the reduced channels into 24 bits, red highest. With shift 2, the colour (200,
        // 100, 50) becomes the key parts (50, 25, 12).
        return (quint32(qRed(c) >> shift) << 16) | (quint32(qGreen(c) >> shift) << 8) |
               quint32(qBlue(c) >> shift);
    }
};

Palette buildPalette(const QVector<QImage>& frames)
{
    Palette palette;
    // Tries ever coarser keys, rescanning all frames each time, until the distinct keys fit beside
    // the transparent slot.
    for (palette.shift = 0; palette.shift < 8; ++palette.shift) {
        QMap<quint32, QVector<QRgb>> groups;
        for (const QImage& frame : frames) {
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb pixel = frame.pixel(x, y);
                    // Pixels below half alpha are written as transparent by encodeGif, so they
                    // take no palette slot.
                    if (qAlpha(pixel) >= 128) {
                        const QRgb c = onWhite(pixel);
                        groups[palette.key(c)].append(c);
                    }
                }
            }
        }
        // The limit is 255, not 256, because index 0 is kept for transparency.
        if (groups.size() > 255)
            continue;
        // Slot 0 holds a white placeholder for the transparent index.
        palette.colours = {qRgb(255, 255, 255)};
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            qint64 r = 0, g = 0, b = 0;
            for (QRgb c : it.value()) {
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
            }
            const int n = it.value().size();
            // Entries follow QMap's ascending key order, so the same frames always give the same
            // palette.
            palette.indexOf.insert(it.key(), palette.colours.size());
            palette.colours.append(qRgb(int(r / n), int(g / n), int(b / n)));
        }
        break;
    }
    // The header declares 256 entries, so the unused slots are padded with zero (black).
    palette.colours.resize(256);
    return palette;
}

// Packs codes least significant bit first, as the GIF LZW stream requires. Each code goes above
// the pending bits, and whole bytes are flushed from the bottom.
class BitWriter
{
public:
    void write(int code, int width)
    {
        // Fewer than 8 bits are pending between calls and codes are at most 12 bits wide, so the
        // 32-bit buffer cannot overflow.
        m_buffer |= quint32(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.append(char(m_buffer & 0xff));
            m_buffer >>= 8;
            m_bits -= 8;
        }
    }

    QByteArray finish()
    {
        // The last partial byte goes out with its unused high bits zero.
        if (m_bits > 0)
            m_bytes.append(char(m_buffer & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_buffer = 0;
    int m_bits = 0;
};

// Variable-width LZW as GIF wants it, with 8-bit symbols.
QByteArray lzw(const QByteArray& indices)
{
    const int clearCode = 256;
    const int endCode = 257;
    BitWriter out;
    // Maps a prefix code and the next symbol, packed as prefix·256 + symbol, to the code for that
    // string. Codes 0–255 stand for single symbols and are not stored.
    QHash<quint32, int> table;
    int width = 9;
    int next = 258;
    out.write(clearCode, width);
    int prefix = quint8(indices.at(0));
    for (int i = 1; i < indices.size(); ++i) {
        const int symbol = quint8(indices.at(i));
        const quint32 key = (quint32(prefix) << 8) | quint32(symbol);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        // The longest known string is emitted at the width in force before the new entry is added.
        out.write(prefix, width);
        if (next < 4096) {
            table.insert(key, next);
            // Width grows when the code just assigned reaches 2^width. For example, assigning 512
            // makes later codes 10 bits wide. Width stays at 12 once reached.
            if (next == (1 << width) && width < 12)
                ++width;
            ++next;
        } else {
            // After all 4096 codes are used, a clear code tells the decoder to reset along with
            // the table and width here.
            out.write(clearCode, width);
            table.clear();
            width = 9;
            next = 258;
        }
        // The symbol that broke the match starts the next string.
        prefix = symbol;
    }
    out.write(prefix, width);
    out.write(endCode, width);
    return out.finish();
}

// GIF stores 16-bit values little-endian.
void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

QByteArray encodeGif(const QVector<QImage>& frames, int delayMs)
{
    const Palette palette = buildPalette(frames);
    // The canvas size comes from the first frame, and every frame is read over this area.
    const int width = frames.first().width();
    const int height = frames.first().height();

    QByteArray out("GIF89a");
    putWord(out, width);
    putWord(out, height);
    // 0xf7 sets bit 7 for a global table, bits 4–6 for 8-bit colour resolution, and low bits 7 for
    // 2^(7+1) = 256 entries.
    out.append(char(0xf7)); // global table of 256 colours
    out.append(char(TransparentIndex));
    // A pixel aspect ratio of 0 means none is given.
    out.append(char(0));
    for (QRgb c : palette.colours) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever

    for (const QImage& frame : frames) {
        out.append("\x21\xf9\x04", 3);
        out.append(char((2 << 2) | 1)); // restore to background, transparency on
        // The delay is counted in hundredths of a second, so 100 ms is written as 10 and anything
        // under 10 ms becomes 0.
        putWord(out, delayMs / 10);
        out.append(char(TransparentIndex));
        out.append(char(0));

        // Image descriptor covering the whole canvas from 0,0, with no local table and no
        // interlacing.
        out.append(char(0x2c));
        putWord(out, 0);
        putWord(out, 0);
        putWord(out, width);
        putWord(out, height);
        out.append(char(0));

        QByteArray indices;
        indices.reserve(width * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = frame.pixel(x, y);
                // Uses the same alpha threshold, onWhite and key as buildPalette, so every opaque
                // pixel's key is found.
                indices.append(char(qAlpha(pixel) < 128
                                        ? TransparentIndex
                                        : palette.indexOf.value(palette.key(onWhite(pixel)))));
            }
        }
        // The minimum code size is 8, which matches lzw's 256 single-symbol codes and its clear
        // code 256.
        out.append(char(8));
        const QByteArray data = lzw(indices);
        // Data goes out in sub-blocks of at most 255 bytes, each led by its length. For example,
        // 600 bytes become blocks of 255, 255 and 90.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        // A zero-length block ends the frame's data, and 0x3b below ends the file.
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}
