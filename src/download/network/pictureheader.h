#pragma once

#include <memory>

#include <QByteArray>
#include <QtGlobal>

class QXmlStreamReader;

namespace download {

// The size a picture in an answer decodes to, read from the answer's first
// bytes as they arrive, before anything decodes it, for every format the web
// engine decodes:
// - PNG, GIF, JPEG, BMP and WebP by its own decoders, which it picks by the
//   first 14 bytes and feeds as the answer arrives;
// - SVG and a JPEG that does not start as the engine's own decoder wants,
//   which it hands to Qt's reader once the answer is complete; an SVG is
//   then drawn whole at the size its document gives (not so an answer served
//   as SVG, which the engine draws itself at the size it shows).
// Each format is read the way its decoder reads it, so that no size the
// decoder would see is passed over. Icons (ICO, CUR) need nothing: the engine
// holds each of their pictures to the size the icon's directory gives, 256 x
// 256 at most. Nothing else is decoded.
class PictureHeader
{
public:
    enum class State {
        Reading,  // more bytes are needed
        Unsized,  // nothing the engine decodes at a size of its own
        Sized,    // width() x height() is what it decodes to
        TooLarge, // the picture's size already passes maxPixels
        Untold,   // an SVG document whose size is not told within kMaxSvgLead
    };

    // An SVG document tells its size within this many bytes.
    static constexpr qint64 kMaxSvgLead = 1024 * 1024;

    // maxPixels: a size read on the way that passes it ends the reading
    // (a GIF's screen comes before its first picture's own size). svg:
    // whether an SVG document counts as a picture.
    explicit PictureHeader(qint64 maxPixels, bool svg = true);
    ~PictureHeader();
    PictureHeader(const PictureHeader&) = delete;
    PictureHeader& operator=(const PictureHeader&) = delete;

    // The next bytes of the answer.
    void add(const char* data, qint64 size);
    // The answer has ended.
    void end();

    State state() const { return m_state; }
    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    qint64 pixels() const { return m_width * m_height; }
    // How many of the bytes added so far may reach the engine while the
    // state is Reading: none of them lets it decode at a size not read here.
    qint64 safeLength() const;
    // The picture's format, for log lines; empty while not known.
    QByteArray format() const;

private:
    enum class Format { Unknown, Png, Gif, Jpeg, Bmp, Webp, Svg, None };
    enum class Step {
        Seek,
        Fill,
        LengthHigh,
        LengthLow,
        Skip,
        Frame, // JPEG
        GifComponent,
    };

    void decide(bool ended);
    void feed(const char* data, qint64 size);
    void readFixedHeader();
    void feedJpeg(const char* data, qint64 size);
    void feedGif(const char* data, qint64 size);
    void gifComponent();
    void feedSvg(const char* data, qint64 size);
    void sized(qint64 width, qint64 height);
    void finish(State state) { m_state = state; }

    qint64 m_maxPixels;
    bool m_svg;
    State m_state = State::Reading;
    Format m_format = Format::Unknown;
    qint64 m_width = 0;
    qint64 m_height = 0;
    // The first bytes, enough for every format's fixed header.
    QByteArray m_start;
    qint64 m_received = 0;
    // Of the bytes added, those read by the format's reader, and where the
    // bytes held back begin (-1: none held).
    qint64 m_read = 0;
    qint64 m_holdFrom = 0;

    // JPEG and GIF, read a byte at a time as their decoders do.
    Step m_step = Step::Seek;
    qint64 m_skip = 0;
    int m_length = 0;
    QByteArray m_component;
    int m_gifState = 0;
    qint64 m_need = 0;
    qint64 m_have = 0;
    bool m_gif87 = false;

    std::unique_ptr<QXmlStreamReader> m_xml;
};

} // namespace download
