// Renders the program's pictures from their SVG sources, as the manifest
// lists them: PNG pictures at their sizes, greyed disabled forms, animated
// GIFs and the multi-size application icon. Every colour comes from the
// palette file, so the pictures share the style sheet's colours.

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include "gifwriter.h"
#include "icowriter.h"

namespace {

// One manifest line: the output path, its size, the SVG source and the options after those three
// words.
struct Job
{
    QString output;
    QSize size;
    QString source;
    QMap<QString, QString> colours; // palette names redefined for this picture
    bool disabled = false;
    // Number of animation frames; only .gif outputs render more than the first.
    int frames = 1;
    int delayMs = 100;
    // Side lengths from sizes=…; an .ico gets one square image per value, and the manifest size is
    // ignored.
    QVector<int> iconSizes;
    // Manifest line the job came from, counted from 1.
    int line = 0;
};

// Prints the message and exits with status 1. Callers rely on it never returning, so a bad line or
// file stops every later job.
[[noreturn]] void fail(const QString& message)
{
    QTextStream(stderr) << "fennow_artwork: " << message << '\n';
    std::exit(1);
}

// Comment lines become empty strings instead of being dropped, so index + 1 stays the file's line
// number in messages.
QStringList meaningfulLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        lines.append(text.startsWith(QLatin1Char('#')) ? QString() : text);
    }
    return lines;
}

QMap<QString, QString> readPalette(const QString& path)
{
    // Names are lower-case identifiers and colours are exactly six lower-case hex digits. For
    // example, "accent #a0b0c0" passes, while "#A0B0C0" or a three-digit colour stops the run.
    static const QRegularExpression entry(QStringLiteral("^([a-z][a-z0-9_]*)\\s+(#[0-9a-f]{6})$"));
    QMap<QString, QString> palette;
    const QStringList lines = meaningfulLines(path);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const auto match = entry.match(lines[i]);
        if (!match.hasMatch())
            fail(QStringLiteral("%1:%2: expected \"name #rrggbb\"").arg(path).arg(i + 1));
        // A name given twice keeps its later colour, because insert replaces.
        palette.insert(match.captured(1), match.captured(2));
    }
    return palette;
}

QVector<Job> readManifest(const QString& path)
{
    QVector<Job> jobs;
    const QStringList lines = meaningfulLines(path);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList words =
            lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(i + 1);
        if (words.size() < 3)
            fail(where + QStringLiteral(": expected \"output WxH source [options]\""));
        Job job;
        job.line = i + 1;
        job.output = words[0];
        // "24x16" splits into two parts. Parts that are not numbers become 0 and are refused by
        // the empty-size check below.
        const QStringList size = words[1].split(QLatin1Char('x'));
        if (size.size() != 2)
            fail(where + QStringLiteral(": bad size ") + words[1]);
        job.size = QSize(size[0].toInt(), size[1].toInt());
        job.source = words[2];
        // The bare word disabled and the keys frames, delay and sizes are options. Any other
        // key=value points that palette name elsewhere for this picture. A bare unknown word stops
        // the run.
        for (const QString& option : words.mid(3)) {
            const QString key = option.section(QLatin1Char('='), 0, 0);
            // Everything after the first '=' is the value, so an option without '=' has an empty
            // value.
            const QString value = option.section(QLatin1Char('='), 1);
            if (option == QLatin1String("disabled")) {
                job.disabled = true;
            } else if (key == QLatin1String("frames")) {
                job.frames = value.toInt();
            } else if (key == QLatin1String("delay")) {
                job.delayMs = value.toInt();
            } else if (key == QLatin1String("sizes")) {
                for (const QString& s : value.split(QLatin1Char(',')))
                    job.iconSizes.append(s.toInt());
            } else if (!value.isEmpty()) {
                job.colours.insert(key, value);
            } else {
                fail(where + QStringLiteral(": unknown option ") + option);
            }
        }
        // QSize::isEmpty is true when either side is zero or less.
        if (job.size.isEmpty() || job.frames < 1)
            fail(where + QStringLiteral(": empty size or no frames"));
        jobs.append(job);
    }
    return jobs;
}

// Fills in the palette's colours (written "@name" in the sources; a manifest
// line may point a name at another palette colour or at "none") and the
// animation values of one frame: "%lin:A:B%" runs from A to B over the frames,
// "%pulse:P%" is an opacity that peaks once per cycle, P cycles late; and the
// picture's size: "%w:K%" and "%h:K%" are its width and height plus K, so one
// source serves pictures of several widths without stretching its corners.
QString prepareSvg(const QString& svg, const Job& job, const QMap<QString, QString>& palette,
                   int frame, const QSize& size)
{
    // A literal hex colour anywhere in the source stops the run, so every colour goes through the
    // palette.
    static const QRegularExpression rawColour(
        QStringLiteral("#[0-9a-fA-F]{3}(?:[0-9a-fA-F]{3})?\\b"));
    if (svg.contains(rawColour))
        fail(job.source + QStringLiteral(": colours must come from the palette (@name)"));

    static const QRegularExpression name(QStringLiteral("@([a-z][a-z0-9_]*)"));
    QString out;
    int last = 0;
    for (auto it = name.globalMatch(svg); it.hasNext();) {
        const auto match = it.next();
        QString colourName = match.captured(1);
        // A manifest option such as accent=warning swaps the name before lookup. The swap happens
        // once, so its target must be a palette name or "none".
        colourName = job.colours.value(colourName, colourName);
        const bool hidden = colourName == QLatin1String("none");
        if (!hidden && !palette.contains(colourName))
            fail(job.source + QStringLiteral(": no palette colour ") + colourName);
        // The text between matches is copied as is; each @name is replaced by its colour or by
        // "none".
        out += svg.midRef(last, match.capturedStart() - last) +
               (hidden ? colourName : palette.value(colourName));
        last = match.capturedEnd();
    }
    out += svg.midRef(last);

    // t runs from 0 up to (frames−1)/frames and never reaches 1, so a loop does not repeat its
    // first frame. For example, with 4 frames %lin:0:1% gives 0, 0.25, 0.5 and 0.75.
    const double t = double(frame) / job.frames;
    static const QRegularExpression animated(
        QStringLiteral("%(lin|pulse|w|h):([-0-9.]+)(?::([-0-9.]+))?%"));
    QString result;
    last = 0;
    for (auto it = animated.globalMatch(out); it.hasNext();) {
        const auto match = it.next();
        double value = 0;
        const QString kind = match.captured(1);
        if (kind == QLatin1String("w") || kind == QLatin1String("h")) {
            // For example, %w:-2% in a picture 24 px wide becomes 22.000.
            value = (kind == QLatin1String("w") ? size.width() : size.height()) +
                    match.captured(2).toDouble();
        } else if (kind == QLatin1String("lin")) {
            const double a = match.captured(2).toDouble();
            const double b = match.captured(3).toDouble();
            value = a + (b - a) * t;
        } else {
            // Phase is how far t lies past P within the cycle, wrapped into [0,1). The value is 1
            // at phase 0 and falls to 0.25 a third of a cycle away on either side. For example, t
            // = 0.25 with P = 0 gives 0.25 + 0.75·0.25 = 0.4375.
            double phase = t - match.captured(2).toDouble();
            phase -= std::floor(phase);
            value = 0.25 + 0.75 * std::max(0.0, 1.0 - 3.0 * std::min(phase, 1.0 - phase));
        }
        // Each value is written with three decimals.
        result += out.midRef(last, match.capturedStart() - last) + QString::number(value, 'f', 3);
        last = match.capturedEnd();
    }
    result += out.midRef(last);
    return result;
}

QImage render(const QString& svg, const QSize& size, const QString& source)
{
    QSvgRenderer renderer(svg.toUtf8());
    // KeepAspectRatio keeps a viewBox of another shape from being stretched to the target size.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    if (!renderer.isValid())
        fail(source + QStringLiteral(": not a valid SVG"));
    // The image is drawn premultiplied and handed back with straight alpha, which greyed and the
    // GIF writer read channel by channel.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The disabled form: grey, lighter and partly transparent, as toolkits show
// disabled icons.
QImage greyed(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Grey maps 0–255 onto 125–235, so black becomes 125 and white 235. Alpha keeps four
            // fifths, so 255 becomes 204.
            const int grey = 125 + qGray(line[x]) * 110 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 4 / 5);
        }
    }
    return image;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only if the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

void run(const Job& job, const QMap<QString, QString>& palette, const QString& sourceDir,
         const QString& outputDir)
{
    QFile file(QDir(sourceDir).filePath(job.source));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + file.fileName());
    const QString svg = QString::fromUtf8(file.readAll());
    const QString target = QDir(outputDir).filePath(job.output);
    // Creates the output's folders so manifest outputs may name subfolders.
    QDir().mkpath(QFileInfo(target).absolutePath());

    // Renders frame index at the given size, greyed when the job is disabled.
    auto frame = [&](int index, const QSize& size) {
        const QImage image = render(prepareSvg(svg, job, palette, index, size), size, job.source);
        return job.disabled ? greyed(image) : image;
    };

    bool written = false;
    // The output's extension picks the format: .gif takes job.frames frames at the manifest size,
    // .ico takes frame 0 at each listed size, and anything else is one PNG.
    if (job.output.endsWith(QLatin1String(".gif"))) {
        QVector<QImage> frames;
        for (int i = 0; i < job.frames; ++i)
            frames.append(frame(i, job.size));
        written = writeFile(target, encodeGif(frames, job.delayMs));
    } else if (job.output.endsWith(QLatin1String(".ico"))) {
        QVector<QImage> images;
        for (int side : job.iconSizes)
            images.append(frame(0, QSize(side, side)));
        if (images.isEmpty())
            fail(job.output + QStringLiteral(": an icon needs sizes=..."));
        written = writeFile(target, encodeIco(images));
    } else {
        written = frame(0, job.size).save(target, "PNG");
    }
    if (!written)
        fail(QStringLiteral("cannot write ") + target);
}

} // namespace

int main(int argc, char* argv[])
{
    // Text in SVG needs fonts, which the offscreen platform brings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable takes effect only because it is set before this object is built.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: fennow_artwork <manifest> <palette> <source folder> "
                               "<output folder>\n";
        return 2;
    }
    // The palette is read before the manifest, and jobs run in manifest order until one fails.
    const QMap<QString, QString> palette = readPalette(args[2]);
    for (const Job& job : readManifest(args[1]))
        run(job, palette, args[3], args[4]);
    return 0;
}
