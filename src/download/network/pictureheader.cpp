#include "pictureheader.h"

#include <cstring>

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

namespace download {

namespace {

// The engine picks its own decoder by this many first bytes; with fewer it
// picks none at all.
const int kSniffLength = 14;
// Qt's reader tells an SVG document by as many first bytes.
const int kSvgSniffLength = 64;
const int kStartLength = kSvgSniffLength;

// The GIF decoder's steps up to its first picture, each reading a piece of
// a known length (as the engine's GIFImageReader does, odd lengths and all).
enum GifState {
    GifType,
    GifGlobalHeader,
    GifGlobalColormap,
    GifImageStart,
    GifExtension,
    GifConsumeBlock,
    GifSkipBlock,
    GifControlExtension,
    GifCommentExtension,
    GifConsumeComment,
    GifApplicationExtension,
    GifNetscapeBlock,
    GifNetscapeExtension,
    GifImageHeader,
};
// Of a piece, as much as is looked at: an application extension's name.
const int kGifKept = 11;

bool bytesAt(const QByteArray& bytes, int offset, const char* text, int size)
{
    return bytes.size() >= offset + size &&
           std::memcmp(bytes.constData() + offset, text, size) == 0;
}

qint64 le16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

qint64 le24(const QByteArray& bytes, int offset)
{
    return le16(bytes, offset) | qint64(quint8(bytes.at(offset + 2))) << 16;
}

quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

qint64 be16(const QByteArray& bytes, int offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

qint64 be32(const QByteArray& bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// JPEG markers that begin a frame, whose header holds the picture's size:
// SOF0 to SOF15 but DHT, JPG and DAC.
bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JPEG markers without a length: TEM, RST0 to RST7, SOI and EOI.
bool isStandaloneMarker(uchar marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The info header lengths the engine's BMP decoder takes: OS/2 1.x, Windows
// 3 and 4 and 5, OS/2 2.x.
bool isBmpInfoLength(quint32 length)
{
    return length == 12 || length == 40 || length == 108 || length == 124 ||
           (length >= 16 && length <= 64 && (length % 4 == 0 || length == 42 || length == 46));
}

// Whether bytes may still begin a picture the engine decodes: the start of
// one of its decoders' signatures, or of what Qt's reader takes for an SVG
// document (a mark of the text's encoding, white space, a tag).
bool mayBeginPicture(const QByteArray& bytes, bool svg)
{
    static const QByteArray signatures[] = {QByteArrayLiteral("GIF87a"),
                                            QByteArrayLiteral("GIF89a"),
                                            QByteArrayLiteral("\x89PNG\r\n\x1a\n"),
                                            QByteArray("\0\0\1\0", 4),
                                            QByteArray("\0\0\2\0", 4),
                                            QByteArrayLiteral("\xFF\xD8"),
                                            QByteArrayLiteral("RIFF"),
                                            QByteArrayLiteral("BM")};
    for (const QByteArray& signature : signatures) {
        const int length = qMin(bytes.size(), signature.size());
        if (std::memcmp(bytes.constData(), signature.constData(), size_t(length)) == 0) {
            return true;
        }
    }
    static const QByteArray svgStarts("\xEF\xFE\xFF\0 \t\r\n<", 9);
    return svg && svgStarts.contains(bytes.at(0));
}

bool isSvgDocument(const QByteArray& start)
{
    QBuffer buffer;
    buffer.setData(start);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer) == "svg";
}

} // namespace

PictureHeader::PictureHeader(qint64 maxPixels, bool svg)
    : m_maxPixels(maxPixels)
    , m_svg(svg)
{}

PictureHeader::~PictureHeader() = default;

void PictureHeader::add(const char* data, qint64 size)
{
    if (m_state != State::Reading || size <= 0) {
        return;
    }
    const qint64 before = m_received;
    m_received += size;
    if (m_start.size() < kStartLength) {
        m_start.append(data, int(qMin<qint64>(size, kStartLength - m_start.size())));
    }
    if (m_format == Format::Unknown) {
        decide(false);
        if (m_format == Format::Unknown || m_state != State::Reading) {
            return;
        }
        // Undecided, fewer bytes than the start holds had come.
        feed(m_start.constData(), before);
    }
    feed(data, size);
}

void PictureHeader::end()
{
    if (m_state != State::Reading) {
        return;
    }
    if (m_format == Format::Unknown) {
        decide(true);
        if (m_format != Format::Unknown && m_state == State::Reading) {
            feed(m_start.constData(), m_received);
        }
    }
    // Cut before its size: nothing to decode.
    if (m_state == State::Reading) {
        finish(State::Unsized);
    }
}

qint64 PictureHeader::safeLength() const
{
    switch (m_format) {
    case Format::Unknown:
        // Past the engine's own decoders: Qt's reads only whole answers.
        return m_start.size() >= kSniffLength ? m_received : 0;
    case Format::Jpeg:
    case Format::Gif:
        return m_holdFrom >= 0 ? m_holdFrom : m_read;
    case Format::Svg:
    case Format::None:
        return m_received;
    case Format::Png:
    case Format::Bmp:
    case Format::Webp:
        break;
    }
    return 0;
}

QByteArray PictureHeader::format() const
{
    switch (m_format) {
    case Format::Png:
        return "PNG";
    case Format::Gif:
        return "GIF";
    case Format::Jpeg:
        return "JPEG";
    case Format::Bmp:
        return "BMP";
    case Format::Webp:
        return "WebP";
    case Format::Svg:
        return "SVG";
    case Format::Unknown:
    case Format::None:
        break;
    }
    return QByteArray();
}

void PictureHeader::decide(bool ended)
{
    const QByteArray& start = m_start;
    if (start.size() < kSniffLength) {
        // Nothing the engine decodes: the rest goes on as it comes.
        if (ended || (!start.isEmpty() && !mayBeginPicture(start, m_svg))) {
            m_format = Format::None;
            finish(State::Unsized);
        }
        return;
    }
    // The engine's own decoders, in the order it tries them.
    if (bytesAt(start, 0, "GIF87a", 6) || bytesAt(start, 0, "GIF89a", 6)) {
        m_format = Format::Gif;
        m_gif87 = bytesAt(start, 0, "GIF87a", 6);
        m_gifState = GifType;
        m_need = 6;
        m_holdFrom = 0;
    } else if (bytesAt(start, 0, "\x89PNG\r\n\x1a\n", 8)) {
        m_format = Format::Png;
    } else if (bytesAt(start, 0, "\0\0\1\0", 4) || bytesAt(start, 0, "\0\0\2\0", 4)) {
        m_format = Format::None;
        finish(State::Unsized);
    } else if (bytesAt(start, 0, "\xFF\xD8\xFF", 3)) {
        m_format = Format::Jpeg;
        m_holdFrom = -1;
    } else if (bytesAt(start, 0, "RIFF", 4) && bytesAt(start, 8, "WEBPVP", 6)) {
        m_format = Format::Webp;
    } else if (bytesAt(start, 0, "BM", 2)) {
        m_format = Format::Bmp;
        // Qt's reader for the rest: a JPEG its reader takes, a WebP where Qt
        // has a reader for it, and SVG.
    } else if (bytesAt(start, 0, "\xFF\xD8", 2)) {
        m_format = Format::Jpeg;
        m_holdFrom = -1;
    } else if (bytesAt(start, 0, "RIFF", 4) && bytesAt(start, 8, "WEBP", 4)) {
        m_format = Format::Webp;
    } else if (!m_svg) {
        m_format = Format::None;
        finish(State::Unsized);
    } else if (start.size() >= kSvgSniffLength || ended) {
        m_format = isSvgDocument(start) ? Format::Svg : Format::None;
        if (m_format == Format::None) {
            finish(State::Unsized);
        }
    }
}

void PictureHeader::feed(const char* data, qint64 size)
{
    if (size <= 0 || m_state != State::Reading) {
        return;
    }
    switch (m_format) {
    case Format::Png:
    case Format::Bmp:
    case Format::Webp:
        readFixedHeader();
        break;
    case Format::Jpeg:
        feedJpeg(data, size);
        break;
    case Format::Gif:
        feedGif(data, size);
        break;
    case Format::Svg:
        feedSvg(data, size);
        break;
    case Format::Unknown:
    case Format::None:
        break;
    }
}

// Formats whose size stands at a fixed place near the start.
void PictureHeader::readFixedHeader()
{
    const QByteArray& start = m_start;
    switch (m_format) {
    case Format::Png:
        // The signature, then the header chunk: its length, type, width and
        // height. The decoder fails on any other first chunk.
        if (start.size() < 24) {
            return;
        }
        if (!bytesAt(start, 12, "IHDR", 4)) {
            return finish(State::Unsized);
        }
        return sized(be32(start, 16), be32(start, 20));
    case Format::Bmp: {
        // The file header, then the info header's own length, width and
        // height (16 bits each in the oldest header, a height below zero for
        // a picture stored from the top).
        if (start.size() < 18) {
            return;
        }
        const quint32 infoLength = le32(start, 14);
        if (!isBmpInfoLength(infoLength)) {
            return finish(State::Unsized);
        }
        if (infoLength == 12) {
            if (start.size() < 22) {
                return;
            }
            return sized(le16(start, 18), le16(start, 20));
        }
        if (start.size() < 26) {
            return;
        }
        const qint64 width = qint32(le32(start, 18));
        const qint64 height = qint32(le32(start, 22));
        if (width <= 0 || height == 0) {
            return finish(State::Unsized);
        }
        return sized(width, qAbs(height));
    }
    case Format::Webp: {
        // The RIFF header, then the first chunk's type and length: the
        // extended format's canvas, or the lossy or lossless picture's own
        // header.
        if (start.size() < 16) {
            return;
        }
        if (bytesAt(start, 12, "VP8X", 4)) {
            if (start.size() < 30) {
                return;
            }
            return sized(1 + le24(start, 24), 1 + le24(start, 27));
        }
        if (bytesAt(start, 12, "VP8 ", 4)) {
            if (start.size() < 30) {
                return;
            }
            return sized(le16(start, 26) & 0x3fff, le16(start, 28) & 0x3fff);
        }
        if (bytesAt(start, 12, "VP8L", 4)) {
            if (start.size() < 25) {
                return;
            }
            const quint32 bits = le32(start, 21);
            return sized((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
        }
        return finish(State::Unsized);
    }
    default:
        break;
    }
}

// As libjpeg reads up to the frame header: after the start of image, bytes
// other than 0xFF are skipped, so are fill bytes 0xFF, 0xFF 0x00 is no
// marker, and a segment with a length is skipped whole (a length below two
// skips nothing). A frame marker and what follows it are held back until the
// size has been read.
void PictureHeader::feedJpeg(const char* data, qint64 size)
{
    qint64 i = 0;
    while (i < size && m_state == State::Reading) {
        if (m_step == Step::Skip) {
            const qint64 skipped = qMin(m_skip, size - i);
            m_skip -= skipped;
            i += skipped;
            m_read += skipped;
            if (m_skip == 0) {
                m_step = Step::Seek;
            }
            continue;
        }
        const auto byte = uchar(data[i]);
        ++i;
        ++m_read;
        switch (m_step) {
        case Step::Seek:
            if (byte == 0xFF) {
                m_holdFrom = m_read - 1;
                m_step = Step::Fill;
            }
            break;
        case Step::Fill:
            if (byte == 0xFF) {
                break;
            }
            if (isFrameMarker(byte)) {
                m_component.clear();
                m_step = Step::Frame;
                break;
            }
            m_holdFrom = -1;
            m_step = byte == 0x00 || isStandaloneMarker(byte) ? Step::Seek : Step::LengthHigh;
            break;
        case Step::LengthHigh:
            m_length = byte << 8;
            m_step = Step::LengthLow;
            break;
        case Step::LengthLow:
            m_length |= byte;
            m_skip = qMax(m_length - 2, 0);
            m_step = m_skip > 0 ? Step::Skip : Step::Seek;
            break;
        case Step::Frame:
            // The frame header's length, precision, height and width.
            m_component.append(char(byte));
            if (m_component.size() == 7) {
                sized(be16(m_component, 5), be16(m_component, 3));
            }
            break;
        case Step::Skip:
        case Step::GifComponent:
            break;
        }
    }
}

void PictureHeader::feedGif(const char* data, qint64 size)
{
    qint64 i = 0;
    while (i < size && m_state == State::Reading) {
        const qint64 taken = qMin(m_need - m_have, size - i);
        if (m_component.size() < kGifKept) {
            m_component.append(data + i, int(qMin<qint64>(taken, kGifKept - m_component.size())));
        }
        m_have += taken;
        i += taken;
        m_read += taken;
        if (m_have == m_need) {
            gifComponent();
        }
    }
}

// One piece read, as the engine's GIF reader takes it: which piece follows,
// how long it is, and the sizes on the way. The screen's size is the
// picture's, unless the first picture's own is larger or the file is a
// GIF87a: then that one replaces it.
void PictureHeader::gifComponent()
{
    const QByteArray component = m_component;
    const qint64 length = m_need;
    const qint64 componentStart = m_read - length;
    const auto next = [this](qint64 need, int state) {
        m_need = need;
        m_have = 0;
        m_component.clear();
        m_gifState = state;
    };
    const auto first = uchar(component.at(0));
    switch (m_gifState) {
    case GifType:
        return next(7, GifGlobalHeader);
    case GifGlobalHeader: {
        m_width = le16(component, 0);
        m_height = le16(component, 2);
        if (pixels() > m_maxPixels) {
            return finish(State::TooLarge);
        }
        m_holdFrom = -1;
        const auto flags = uchar(component.at(4));
        if ((flags & 0x80) != 0) {
            return next(3 * (2 << (flags & 0x07)), GifGlobalColormap);
        }
        return next(1, GifImageStart);
    }
    case GifGlobalColormap:
        return next(1, GifImageStart);
    case GifImageStart:
        if (first == ',') {
            m_holdFrom = componentStart;
            return next(9, GifImageHeader);
        }
        if (first == '!') {
            return next(2, GifExtension);
        }
        // The trailer, or anything else, ends the reading before a picture.
        return finish(State::Unsized);
    case GifExtension: {
        qint64 blockLength = uchar(component.at(1));
        int state = GifSkipBlock;
        if (first == 0xF9) {
            state = GifControlExtension;
            blockLength = qMax<qint64>(blockLength, 4);
        } else if (first == 0xFF) {
            state = GifApplicationExtension;
        } else if (first == 0xFE) {
            state = GifConsumeComment;
        }
        return blockLength > 0 ? next(blockLength, state) : next(1, GifImageStart);
    }
    case GifConsumeBlock:
        return first == 0 ? next(1, GifImageStart) : next(first, GifSkipBlock);
    case GifSkipBlock:
    case GifControlExtension:
        return next(1, GifConsumeBlock);
    case GifCommentExtension:
        return first == 0 ? next(1, GifImageStart) : next(first, GifConsumeComment);
    case GifConsumeComment:
        return next(1, GifCommentExtension);
    case GifApplicationExtension:
        if (length == 11 && (component == "NETSCAPE2.0" || component == "ANIMEXTS1.0")) {
            return next(1, GifNetscapeBlock);
        }
        return next(1, GifConsumeBlock);
    case GifNetscapeBlock:
        return first == 0 ? next(1, GifImageStart)
                          : next(qMax(3, int(first)), GifNetscapeExtension);
    case GifNetscapeExtension:
        if ((first & 0x07) == 1 || (first & 0x07) == 2) {
            return next(1, GifNetscapeBlock);
        }
        return finish(State::Unsized);
    case GifImageHeader: {
        const qint64 width = le16(component, 4);
        const qint64 height = le16(component, 6);
        if (m_gif87 || m_width < width || m_height < height) {
            return sized(width, height);
        }
        return sized(m_width, m_height);
    }
    default:
        break;
    }
}

// Qt's reader takes an SVG document's size from its root element alone (its
// width and height, in their units, or its view box): a copy of that
// element without anything else tells the same, without drawing anything.
void PictureHeader::feedSvg(const char* data, qint64 size)
{
    if (!m_xml) {
        m_xml = std::make_unique<QXmlStreamReader>();
        // As Qt's reader: a prefix nobody declared is no error.
        m_xml->setNamespaceProcessing(false);
    }
    m_read += size;
    m_xml->addData(QByteArray(data, int(size)));
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml->readNext();
        if (token == QXmlStreamReader::StartElement) {
            break;
        }
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml->error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                m_xml.reset();
                return finish(State::Unsized);
            }
            if (m_read > kMaxSvgLead) {
                m_xml.reset();
                return finish(State::Untold);
            }
            return;
        }
    }
    if (m_xml->characterOffset() > kMaxSvgLead) {
        m_xml.reset();
        return finish(State::Untold);
    }
    if (m_xml->name() != QLatin1String("svg")) {
        m_xml.reset();
        return finish(State::Unsized);
    }
    QByteArray root;
    QXmlStreamWriter writer(&root);
    writer.writeStartElement(QStringLiteral("svg"));
    const QXmlStreamAttributes attributes = m_xml->attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QString name = attribute.qualifiedName().toString();
        if (!name.contains(QLatin1Char(':')) && name != QLatin1String("xmlns")) {
            writer.writeAttribute(name, attribute.value().toString());
        }
    }
    writer.writeEndElement();
    m_xml.reset();
    QBuffer buffer(&root);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer, "svg").size();
    // The engine decodes nothing of an empty size.
    if (declared.isEmpty()) {
        return finish(State::Unsized);
    }
    sized(declared.width(), declared.height());
}

void PictureHeader::sized(qint64 width, qint64 height)
{
    m_width = width;
    m_height = height;
    finish(pixels() > m_maxPixels ? State::TooLarge : State::Sized);
}

} // namespace download
