/*
 * Drives `CategoriesWidget` over fixed `TreePlugin` trees and checks what a user sees: the rows,
 * the breadcrumb read back from its link widgets, and the `moved`, `onError` and `urlSelected`
 * signals. Navigation goes through the widget's own slots or simulated mouse events, so the
 * helpers find rows by name and links by object name. The preview tests serve thumbnails from a
 * local `TestHttpServer` and watch `PreviewAccessManager`'s fetch, the loaded page and the grabbed
 * pixels. Pictures that Qt's writers do not produce, or produce only at great size, are built byte
 * by byte: a GIF, a huge PNG kept tiny by hand-made deflate, and an icon wrapping a PNG.
 */
#include <array>

#include <QBuffer>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>

#include "elidedbutton.h"
#include "listing/categorieswidget.h"
#include "listing/channelsview.h"
#include "listing/previewaccessmanager.h"
#include "logcapture.h"
#include "residentgrowth.h"
#include "rootplugin.h"
#include "testhttpserver.h"
#include "treeplugin.h"

// `HttpRoute` must be a registered metatype so it can serve as a `QTest` data column and be read
// back with `QFETCH`.
Q_DECLARE_METATYPE(testsupport::HttpRoute)

namespace {

// Levels below the add-on: a, b, "empty"; a holds a1, a2 (playable); a1
// holds x; x holds y; y holds deep.
Node deepTree()
{
    // `Node` holds its children by value, so the tree is built from the deepest level upward.
    // Opening a, a1, x and y gives a path of five steps, the add-on's own step included.
    const Node y = Node::folder("y", {Node::playable("deep")});
    const Node a1 = Node::folder("a1", {Node::folder("x", {y})});
    const Node a = Node::folder("a", {a1, Node::playable("a2", "http://h/a2")});
    return Node::folder(QString(), {a, Node::folder("b"), Node::folder("empty")});
}

// The breadcrumb as the user reads it, "[..]" around the current step.
QString crumbs(const CategoriesWidget& view)
{
    QStringList parts;
    const auto* home = view.findChild<ElidedButton*>(QStringLiteral("lnkHome"));
    // A disabled Home is shown in parentheses, which is how the list of add-ons, with no
    // breadcrumb, reads "(Home)".
    parts << (home->isEnabled() ? QStringLiteral("Home") : QStringLiteral("(Home)"));
    for (const char* name : {"lnkPluginName", "lnkBeforeLast", "lnkLast"}) {
        const auto* link = view.findChild<ElidedButton*>(QString::fromLatin1(name));
        // Hidden links are skipped. A disabled link is the current step and is bracketed, so "Home
        // > Test > [a]" means level a is shown.
        if (!link->isHidden()) {
            parts << (link->isEnabled() ? link->text() : "[" + link->text() + "]");
        }
    }
    return parts.join(QStringLiteral(" > "));
}

void open(CategoriesWidget& view, const QString& name)
{
    // The first row whose name matches is opened, through the same slot a double click reaches,
    // with that row's kind.
    ChannelsView* list = view.view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(ChannelModel::NameRole).toString() == name) {
            view.on_lvCategories_fileDoubleClicked(row, name,
                                                   index.data(ChannelModel::TypeRole).toInt());
            return;
        }
    }
    // `QFAIL` records the failure and returns from this helper only; the calling test carries on.
    QFAIL(qPrintable(QStringLiteral("no row ") + name));
}

QStringList shownRows(const CategoriesWidget& view)
{
    QStringList result;
    ChannelsView* list = view.view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (!list->isRowHidden(row)) {
            // Display text is read, so rows appear as shown, for example with a long label already
            // cut.
            result << list->model()->index(row, 0).data().toString();
        }
    }
    return result;
}

void click(CategoriesWidget& view, const char* link)
{
    // The link must exist under that object name; the result is dereferenced without a check.
    view.findChild<ElidedButton*>(QString::fromLatin1(link))->click();
}

// Every generated picture is filled with this colour, so the preview's grabbed pixel can be
// compared with it through `nearly()`.
const QColor kPictureColour(0, 102, 204);

// Uses Qt's own writer for the named format, such as "PNG", "JPEG" or "ICO", at 100 x 60 by
// default.
QByteArray pictureBytes(const char* format, const QSize& size = QSize(100, 60))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kPictureColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A GIF of one colour, which Qt does not write. The codes start afresh
// after every two pixels, so that they stay three bits wide.
QByteArray gifBytes(int width = 100, int height = 60)
{
    QByteArray gif("GIF89a");
    // Sizes are written as two bytes, low byte first.
    auto putSize = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char(value >> 8));
    };
    putSize(width);
    putSize(height);
    gif.append("\x80\x00\x00", 3); // a table of two colours
    gif.append(char(kPictureColour.red()));
    gif.append(char(kPictureColour.green()));
    gif.append(char(kPictureColour.blue()));
    // The second table entry is three zero bytes.
    gif.append(3, '\0');
    // The image descriptor: position 0,0, the full size, then a zero flags byte.
    gif.append(',');
    putSize(0);
    putSize(0);
    putSize(width);
    putSize(height);
    gif.append('\0');
    gif.append(char(2)); // the smallest code size
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed low bit first. At most seven bits wait in `bits`, so a three-bit code
    // shifted in never overflows it.
    auto put = [&](quint32 code) {
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) {
            codes.append(char(bits & 0xFF));
        }
    };
    // Each pass covers two pixels with clear, 0, 0, nine bits in all. For 100 x 60 that is 3000
    // passes plus the end code: 27003 bits, which is 3376 bytes once the last partial byte is
    // flushed.
    for (int pixel = 0; pixel < width * height; pixel += 2) {
        put(4); // clear
        put(0);
        put(0);
    }
    put(5); // end
    codes.append(char(bits & 0xFF));
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length. 3376 bytes make
    // thirteen full blocks and one of 61.
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size()));
        gif += block;
    }
    // A zero-length block ends the data, and ';' ends the file.
    gif.append("\0;", 2);
    return gif;
}

quint32 pngCrc(const QByteArray& data)
{
    // The 256-entry table is built once, on the first call, one bit at a time per entry.
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    // The register starts with all bits set and is inverted at the end. The chunk writer below
    // passes type plus data, so the length field is not covered.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray* out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->append(char((value >> shift) & 0xFF));
    }
}

// A complete PNG of black grey pixels that is small whatever its size: the
// rows are one run of zeros, which deflate sends as copies of the byte
// before, 258 bytes in 13 bits.
QByteArray blackPng(int width, int height)
{
    QByteArray deflated;
    quint32 bits = 0;
    int count = 0;
    // Plain deflate fields go in low bit first, the same bit-queue scheme as in `gifBytes`.
    auto put = [&](quint32 value, int length) { // least significant bit first
        bits |= value << count;
        count += length;
        for (; count >= 8; count -= 8, bits >>= 8) {
            deflated.append(char(bits & 0xFF));
        }
    };
    auto putCode = [&](quint32 code, int length) { // Huffman codes: most significant first
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i) {
            // Mirrors the code's bits, so that the low-bit-first queue sends the Huffman code most
            // significant bit first.
            reversed |= ((code >> i) & 1) << (length - 1 - i);
        }
        put(reversed, length);
    };
    // For 4000 x 3000 this is 12,003,000 zero bytes. After the first literal, 46,523 copies of 258
    // cover 12,002,934 bytes and 65 literals cover the rest.
    const qint64 total = qint64(height) * (width + 1); // a filter byte before each row
    put(1, 1);                                         // the last block
    put(1, 2);                                         // fixed codes
    putCode(0x30, 8);                                  // the literal 0
    // Each copy repeats the byte just written, which is always zero here.
    for (qint64 copies = (total - 1) / 258; copies > 0; --copies) {
        putCode(0xC5, 8); // length 258
        putCode(0, 5);    // distance 1
    }
    for (qint64 rest = (total - 1) % 258; rest > 0; --rest) {
        putCode(0x30, 8);
    }
    putCode(0, 7); // end of block
    // Seven zero bits push out the last partial byte; anything left over is padding only.
    put(0, 7);
    QByteArray zlib("\x78\x01");
    zlib += deflated;
    // Over zeros the first Adler sum stays 1 and the second grows by 1 per byte. For a 2 x 2
    // picture, total is 6 and the value is 6 << 16 | 1.
    appendBigEndian(&zlib, quint32(total % 65521) << 16 | 1); // Adler-32 of zeros

    QByteArray png("\x89PNG\r\n\x1a\n");
    auto chunk = [&png](const QByteArray& type, const QByteArray& data) {
        // Each chunk is its data length in big-endian, the type, the data, then the CRC over type
        // and data.
        appendBigEndian(&png, quint32(data.size()));
        png += type + data;
        appendBigEndian(&png, pngCrc(type + data));
    };
    QByteArray header;
    appendBigEndian(&header, quint32(width));
    appendBigEndian(&header, quint32(height));
    header += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, not interlaced
    chunk("IHDR", header);
    chunk("IDAT", zlib);
    chunk("IEND", QByteArray());
    return png;
}

// An icon file whose one entry, listed as 256 x 256, is the PNG given.
QByteArray iconHolding(const QByteArray& png)
{
    QByteArray icon("\0\0\1\0\1\0", 6);          // an icon of one entry
    icon += QByteArray("\0\0\0\0\1\0\x20\0", 8); // 256 x 256, one plane, 32 bits
    // Little-endian size and offset of the image. The offset is `icon.size()`, 14 at this point,
    // plus these eight bytes: 22, where the PNG starts.
    for (const quint32 value : {quint32(png.size()), quint32(icon.size() + 8)}) {
        for (int shift = 0; shift < 32; shift += 8) {
            icon.append(char((value >> shift) & 0xFF));
        }
    }
    return icon + png;
}

// The colour the preview shows at the top of its middle, where a picture
// narrower than the view is drawn; invalid when it holds no picture.
QColor shownColour(QWebView* preview)
{
    // A page without an `img` element counts as no picture, even if it shows something else.
    if (preview->page()->mainFrame()->findFirstElement(QStringLiteral("img")).isNull()) {
        return QColor();
    }
    // Reads a grabbed pixel five rows down at the horizontal middle, where the picture is drawn.
    return preview->grab().toImage().pixelColor(preview->width() / 2, 5);
}

bool nearly(const QColor& shown, const QColor& expected)
{
    // A tolerance of 8 per channel lets slightly shifted colours match. For example (3,100,206)
    // matches (0,102,204); an invalid colour never does.
    return shown.isValid() && qAbs(shown.red() - expected.red()) <= 8 &&
           qAbs(shown.green() - expected.green()) <= 8 && qAbs(shown.blue() - expected.blue()) <= 8;
}

// Counts how often the view asks a row for its size.
class SizeCountingDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // `sizeHint` is const, so the counter is mutable.
        ++asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int asked = 0;
};

} // namespace

// The listing view: levels, breadcrumb, filter, preview and overlay.
class AddonsListingTest : public QObject
{
    Q_OBJECT

private slots:
    void breadcrumbFollowsThePath();
    void addOnSlotReturnsToTheTop();
    void failedStepChangesNothing();
    void emptyLevelIsReported();
    void listOfAddOnsHasNoBreadcrumb();
    void oneClickOpens();
    void filterNarrowsTheRows();
    void longLabelsAreShownCut();
    void longListIsLaidOutWithoutAskingEveryRow();
    void playableEntriesBecomeUrls();
    void addedEntriesAreMarked();
    void previewFollowsThePointer();
    void previewFetchesOnlyThePicture();
    void previewShowsOnlyBoundedPictures_data();
    void previewShowsOnlyBoundedPictures();
    void previewFetchEndsWithTheHover_data();
    void previewFetchEndsWithTheHover();
    void overlayCoversTheView();
};

void AddonsListingTest::breadcrumbFollowsThePath()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    view.setPlugin(&plugin, true);
    // Setting the add-on shows its top level and emits `moved` once.
    QCOMPARE(crumbs(view), QStringLiteral("Home > [Test]"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(shownRows(view), (QStringList{"a", "b", "empty"}));

    open(view, "a");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(moved.last().at(1).toBool(), true); // a2 is playable
    open(view, "a1");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > a > [a1]"));
    open(view, "x");
    // Once more than one level lies between the add-on and the current level, the link before the
    // last reads "...".
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [x]"));
    open(view, "y");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [y]"));
    QCOMPARE(view.path().size(), 5);
    QCOMPARE(shownRows(view), QStringList{"deep"});
    // One move for `setPlugin` plus one for each of the four opens.
    QCOMPARE(moved.size(), 5);
    // The first argument of `moved` is the whole path, beginning with the add-on's own path step.
    const QList<CategoryNode> path = moved.last().at(0).value<QList<CategoryNode>>();
    QCOMPARE(path.size(), 5);
    QCOMPARE(path.at(0).type, CategoryType::kPathStep);
    QCOMPARE(path.at(4).name, QStringLiteral("y"));

    click(view, "lnkBeforeLast"); // "..."
    // "..." steps back one level only, not to the levels it stands for.
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [x]"));
    QCOMPARE(shownRows(view), QStringList{"y"});
    click(view, "lnkBeforeLast");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > a > [a1]"));
    QCOMPARE(shownRows(view), QStringList{"x"});
    click(view, "lnkBeforeLast");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(shownRows(view), (QStringList{"a1", "a2"}));
    // Three steps back bring the count from 5 to 8.
    QCOMPARE(moved.size(), 8);
    click(view, "lnkLast"); // the current step: not clickable
    QCOMPARE(moved.size(), 8);
}

void AddonsListingTest::addOnSlotReturnsToTheTop()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    open(view, "a");
    open(view, "a1");
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    // The add-on link jumps straight back to the top in a single move, whatever the depth.
    click(view, "lnkPluginName");
    QCOMPARE(crumbs(view), QStringLiteral("Home > [Test]"));
    QCOMPARE(view.path().size(), 1);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(shownRows(view), (QStringList{"a", "b", "empty"}));
    // Home forgets the path; the panel then switches to the list of add-ons.
    click(view, "lnkHome");
    QVERIFY(view.path().isEmpty());
}

void AddonsListingTest::failedStepChangesNothing()
{
    TreePlugin plugin;
    TreeChannel* channel = plugin.add(QString(), deepTree());
    // The error text is set before the failure, so the view can pass it on in its report.
    plugin.setLastError(QStringLiteral("went wrong"));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    open(view, "a");
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    // The next `loadItems` returns false without moving the channel's path.
    channel->failNext = true;
    open(view, "a1");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(shownRows(view), (QStringList{"a1", "a2"}));
    QVERIFY(moved.isEmpty());
    QCOMPARE(errors.size(), 1);
    // A failed step reports "Plugin error" with the plugin's last error, keeps the level and rows,
    // and leaves the waiting state.
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Plugin error"));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("went wrong"));
    QVERIFY(!view.isWaiting());

    // An activation that failed: the top level all the same, and the error.
    CategoriesWidget second;
    QSignalSpy secondErrors(&second, &CategoriesWidget::onError);
    // False stands for a failed activation. The error is reported once and the top level is still
    // listed.
    second.setPlugin(&plugin, false);
    QCOMPARE(secondErrors.size(), 1);
    QCOMPARE(crumbs(second), QStringLiteral("Home > [Test]"));
}

void AddonsListingTest::emptyLevelIsReported()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    open(view, "empty");
    // An empty level still counts as a move, but `onError` is also emitted with two empty strings
    // and no rows show.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first(), (QList<QVariant>{QString(), QString()}));
    QVERIFY(shownRows(view).isEmpty());
}

void AddonsListingTest::listOfAddOnsHasNoBreadcrumb()
{
    QList<BasePlugin*> addOns{new TreePlugin("One"), new TreePlugin("Two")};
    RootPlugin root(&addOns);
    // The root is activated before the view is given it, so its add-ons are already listed.
    root.activate();
    CategoriesWidget view;
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    view.setPlugin(&root, true);
    QCOMPARE(crumbs(view), QStringLiteral("(Home)"));
    QVERIFY(moved.isEmpty());
    QCOMPARE(shownRows(view), (QStringList{"One", "Two"}));
    // Choosing an add-on asks for it; the panel does the rest.
    QSignalSpy selected(&root, &RootPlugin::pluginSelected);
    open(view, "Two");
    QCOMPARE(selected.size(), 1);
    // The id carried is the lower-cased name that `TreePlugin`'s constructor passes on.
    QCOMPARE(selected.first().first().toString(), QStringLiteral("two"));
    QVERIFY(moved.isEmpty());
    qDeleteAll(addOns);
}

void AddonsListingTest::oneClickOpens()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.resize(200, 400);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget* viewport = view.view()->viewport();
    const QPoint first = view.view()->visualRect(view.view()->model()->index(0, 0)).center();
    const QPoint second = view.view()->visualRect(view.view()->model()->index(1, 0)).center();
    // Press and release on different rows must not open either row.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(view.path().size(), 1); // pressed on one row, released on another
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    // One click on the same row opens the level and leaves no row selected.
    QVERIFY(view.view()->selectionModel()->selectedIndexes().isEmpty()); // no selection
}

void AddonsListingTest::filterNarrowsTheRows()
{
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::folder("xABCy"), Node::folder("abcd"),
                                                   Node::folder("ab c")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    // Matching is case-insensitive and by substring: "ab c" is left out by its space.
    view.filter(QStringLiteral("abc"));
    QCOMPARE(shownRows(view), (QStringList{"xABCy", "abcd"}));
    view.filter(QString());
    QCOMPARE(shownRows(view).size(), 3);
}

void AddonsListingTest::longLabelsAreShownCut()
{
    const QString longLabel =
        QStringLiteral("Entry 1 ") + QString(10 * 1024, QLatin1Char('x')) + QStringLiteral("end");
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::playable(longLabel, "http://h/1"),
                                                   Node::folder(QString(200, QLatin1Char('y'))),
                                                   Node::folder("short")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    // Labels longer than 200 characters are cut to 199 plus an ellipsis. The 200-character label
    // is kept whole, which fixes the limit.
    const QString shown = longLabel.left(199) + QChar(0x2026);
    QCOMPARE(shownRows(view), (QStringList{shown, QString(200, QLatin1Char('y')), "short"}));
    QCOMPARE(view.view()->model()->index(0, 0).data(ChannelModel::NameRole).toString(), shown);
    // The filter reads what the rows show.
    view.filter(QStringLiteral("entry 1"));
    QCOMPARE(shownRows(view), QStringList{shown});
    // "xend" occurs only past the cut, so nothing matches.
    view.filter(QStringLiteral("xend"));
    QVERIFY(shownRows(view).isEmpty());
    // Opened, the entry keeps its name as shown.
    view.filter(QString());
    QSignalSpy urls(&view, &CategoriesWidget::urlSelected);
    open(view, shown);
    QCOMPARE(urls.size(), 1);
    // The emitted address is the entry's own, even though it was opened by its cut name.
    QCOMPARE(urls.first().first().toUrl(), QUrl(QStringLiteral("http://h/1")));
}

// Ten thousand rows: the list is laid out, filtered and cleared without a
// size asked of every row, which for long labels held the window up for
// seconds.
void AddonsListingTest::longListIsLaidOutWithoutAskingEveryRow()
{
    QList<Node> entries;
    for (int i = 0; i < 10000; ++i) {
        entries.append(Node::playable(QStringLiteral("Entry %1").arg(i), "http://h/e"));
    }
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), entries));
    CategoriesWidget view;
    SizeCountingDelegate counting;
    // The delegate is installed before the rows arrive, so every size query is counted.
    view.view()->setItemDelegate(&counting);
    view.resize(180, 551);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setPlugin(&plugin, true);
    QTRY_VERIFY(view.view()->indexAt(QPoint(5, 5)).isValid());
    view.filter(QStringLiteral("7"));
    // The filter "7" hides rows 0 to 6 and keeps "Entry 7", but hides "Entry 8".
    QTRY_VERIFY(!view.view()->isRowHidden(7) && view.view()->isRowHidden(8));
    QCOMPARE(view.view()->indexAt(QPoint(5, 5)).row(), 7);
    view.filter(QString());
    QTRY_COMPARE(view.view()->indexAt(QPoint(5, 5)).row(), 0);
    // Laying out, filtering and clearing 10000 rows together ask fewer than 100 sizes.
    QVERIFY2(counting.asked < 100, qPrintable(QString::number(counting.asked)));
}

void AddonsListingTest::playableEntriesBecomeUrls()
{
    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(QString(), {Node::playable("web", "https://h/v.mp4"),
                                        Node::playable("file", "file:///etc/passwd"),
                                        Node::playable("stream", "rtsp://alice:pa55@h/v"),
                                        Node::playable("none")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QSignalSpy urls(&view, &CategoriesWidget::urlSelected);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    // The capture collects log output while it lives, so `text()` holds whatever the four opens
    // logged.
    const testsupport::LogCapture log;
    for (const char* name : {"web", "file", "stream", "none"}) {
        open(view, name);
    }
    // The address's user part shows neither in the log nor in the error.
    QVERIFY(log.text().contains(QLatin1String("rtsp://h/v")));
    QVERIFY(!log.text().contains(QLatin1String("alice")));
    QVERIFY(!errors.at(1).at(1).toString().contains(QLatin1String("alice")));
    // Of the four opens only two reach `urlSelected`; the first carries the web address unchanged.
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).first().toUrl(), QUrl(QStringLiteral("https://h/v.mp4")));
    QCOMPARE(urls.at(1).first().toUrl(), QUrl()); // not resolved: the window ignores it
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Plugin error"));
    QCOMPARE(view.path().size(), 1); // playing opens no level
}

void AddonsListingTest::addedEntriesAreMarked()
{
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::playable("in list", "http://h/1"),
                                                   Node::playable("new", "http://h/2"),
                                                   Node::folder("folder")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    ChannelModel* model = view.view()->channelModel();
    QCOMPARE(shownRows(view), (QStringList{"in list", "new", "folder"}));
    QVERIFY(!model->index(0, 0).data(ChannelModel::AddedRole).toBool());
    // Marking matches by address, not by name: the folder named "folder" has no address and stays
    // unmarked.
    model->setUrls({QStringLiteral("http://h/1"), QStringLiteral("folder")});
    // A marked row's display text is replaced by the notice, while its address still identifies
    // it.
    QCOMPARE(shownRows(view), (QStringList{"Added to your downloads", "new", "folder"}));
    QVERIFY(model->index(0, 0).data(ChannelModel::AddedRole).toBool());
    QVERIFY(!model->index(2, 0).data(ChannelModel::AddedRole).toBool());
}

void AddonsListingTest::previewFollowsThePointer()
{
    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(QString(), {Node::playable("pictured", "http://127.0.0.1:1/v",
                                                       "http://127.0.0.1:1/p.png"),
                                        Node::folder("folder")}));
    CategoriesWidget view;
    view.resize(200, 500);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* picture = view.findChild<QWidget*>(QStringLiteral("wImage"));
    QWidget* viewport = view.view()->viewport();
    auto rowCentre = [&view](int row) {
        return view.view()->visualRect(view.view()->model()->index(row, 0)).center();
    };
    QVERIFY(picture->isHidden());
    QTest::mouseMove(viewport, rowCentre(0));
    QTRY_VERIFY(!picture->isHidden());
    // Port 1 has no server; the panel shows once the row is hovered, and only the hovered
    // picture's address is allowed.
    QCOMPARE(view.previewNetwork()->allowed(), QUrl(QStringLiteral("http://127.0.0.1:1/p.png")));
    QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5)); // empty space
    QTRY_VERIFY(picture->isHidden());
    // The row reported last has not changed, so the preview does not show again until another row
    // is hovered first.
    QTest::mouseMove(viewport, rowCentre(0)); // the row reported last: no preview again
    QTest::qWait(0);
    QVERIFY(picture->isHidden());
    QTest::mouseMove(viewport, rowCentre(1));
    QTest::mouseMove(viewport, rowCentre(0));
    QTRY_VERIFY(!picture->isHidden());
}

void AddonsListingTest::previewFetchesOnlyThePicture()
{
    testsupport::TestHttpServer server;
    QVERIFY(server.listen());
    // The page names a picture, a script and a local frame. The view should fetch the page alone.
    server.setRoute(
        "/picture",
        testsupport::HttpRoute::ok("<html><body><img src=\"/tracker.png\">"
                                   "<script src=\"/script.js\"></script>"
                                   "<iframe src=\"file:///etc/hostname\"></iframe></body></html>"));
    server.setRoute("/tracker.png", testsupport::HttpRoute::ok("x", "image/png"));
    server.setRoute("/script.js", testsupport::HttpRoute::ok("x", "text/javascript"));

    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(QString(), {Node::playable("pictured", "http://h/v",
                                                       server.url("/picture").toString())}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QWebView* preview = view.preview();
    // Scripts, plug-ins and local file access are switched off in the preview's settings.
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));

    QSignalSpy loaded(preview, &QWebView::loadFinished);
    // Calls the hover slot directly, with no mouse, to start the preview of row 0.
    view.on_lvCategories_fileSelected(0, QStringLiteral("pictured"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    QStringList paths;
    for (const testsupport::HttpRequest& request : server.requests()) {
        paths << QString::fromLatin1(request.path);
    }
    // None of the page's subresources is requested.
    QCOMPARE(paths, QStringList{"/picture"});

    // A picture named by a local file is not read.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.html"));
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>not for add-ons</p>");
    file.close();
    TreePlugin local;
    local.add(QString(),
              Node::folder(QString(), {Node::playable("local", "http://h/v",
                                                      QUrl::fromLocalFile(secret).toString())}));
    view.setPlugin(&local, true);
    loaded.clear();
    view.on_lvCategories_fileSelected(0, QStringLiteral("local"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    // The local file's text must not reach the preview page.
    QVERIFY(!preview->page()->mainFrame()->toPlainText().contains(QStringLiteral("not for")));
}

void AddonsListingTest::previewShowsOnlyBoundedPictures_data()
{
    QTest::addColumn<testsupport::HttpRoute>("route");
    QTest::addColumn<QColor>("shown"); // invalid: nothing
    QTest::addColumn<int>("timeLimitMs");

    using testsupport::HttpRoute;
    const QByteArray png = pictureBytes("PNG");
    // The picture-size limit in bytes, taken from the network manager itself so the rows track it.
    const qint64 limit = PreviewAccessManager::kMaxPictureBytes;
    QTest::newRow("png") << HttpRoute::ok(png, "image/png") << kPictureColour << 0;
    QTest::newRow("png as octet-stream")
        << HttpRoute::ok(png, "application/octet-stream") << kPictureColour << 0;
    QTest::newRow("jpeg as text") << HttpRoute::ok(pictureBytes("JPEG"), "text/plain")
                                  << kPictureColour << 0;
    QTest::newRow("gif") << HttpRoute::ok(gifBytes(), "image/gif") << kPictureColour << 0;
    // Twelve megapixels is within bounds and shows black; 20000 x 20000 is over the pixel bound
    // and shows nothing.
    QTest::newRow("photo of 12 megapixels")
        << HttpRoute::ok(blackPng(4000, 3000), "image/png") << QColor(Qt::black) << 0;
    QTest::newRow("20000 x 20000 pixels")
        << HttpRoute::ok(blackPng(20000, 20000), "image/png") << QColor() << 0;
    QTest::newRow("icon") << HttpRoute::ok(pictureBytes("ICO"), "image/x-icon") << kPictureColour
                          << 0;
    QTest::newRow("icon holding a PNG")
        << HttpRoute::ok(iconHolding(png), "image/x-icon") << kPictureColour << 0;
    // Its table says 256 x 256; the PNG decodes at its own size.
    QTest::newRow("icon holding a 12000 x 12000 PNG")
        << HttpRoute::ok(iconHolding(blackPng(12000, 12000)), "image/x-icon") << QColor() << 0;

    // Zeros after the PNG pad the body to exactly the limit. Chunked transfer leaves the length
    // untold, so only the count of bytes read can decide.
    HttpRoute atLimit = HttpRoute::ok(png + QByteArray(int(limit) - png.size(), '\0'), "image/png");
    atLimit.chunked = true;
    QTest::newRow("png at the size limit") << atLimit << kPictureColour << 0;
    HttpRoute pastLimit = atLimit;
    // One byte more than the limit.
    pastLimit.body += '\0';
    QTest::newRow("png past the size limit, length not told") << pastLimit << QColor() << 0;
    HttpRoute announced = HttpRoute::ok(QByteArray(), "image/png");
    // Per the row's name, the length is told in advance, one byte past the limit, with an empty
    // body.
    announced.patternLength = limit + 1;
    QTest::newRow("length told past the size limit") << announced << QColor() << 0;

    for (const QByteArray& type : {QByteArray("image/png"), QByteArray("text/html")}) {
        HttpRoute endless = HttpRoute::ok(QByteArray(), type);
        // After the PNG the route keeps producing pieces of 256 KiB of zeros. The lambda is
        // mutable so `first` flips after the first piece.
        endless.bodyPieces = [png, first = true]() mutable {
            const QByteArray piece = first ? png : QByteArray(256 * 1024, '\0');
            first = false;
            return piece;
        };
        QTest::newRow(("endless " + type).constData()) << endless << QColor() << 0;
    }
    HttpRoute stalled = HttpRoute::ok(png, "image/png");
    // Half the PNG arrives, then nothing more. Its row lowers the time limit to 200 ms.
    stalled.stallAfter = png.size() / 2;
    QTest::newRow("past the time limit") << stalled << QColor() << 200;

    QTest::newRow("page with a refresh")
        << HttpRoute::ok("<html><head><meta http-equiv=\"refresh\" content=\"0\"></head>"
                         "<body>a page</body></html>")
        << QColor() << 0;
    // The redirect leads to a good picture, yet nothing may show.
    QTest::newRow("redirect to a picture") << HttpRoute::redirect("/normal.png") << QColor() << 0;
    // The body is a valid PNG, but the 404 status must keep it from showing.
    QTest::newRow("picture with an error status") << [&png] {
        HttpRoute route = HttpRoute::ok(png, "image/png");
        route.status = 404;
        return route;
    }() << QColor() << 0;
}

// A thumbnail is shown only as a picture read within bounds of bytes, time
// and pixels; anything else shows nothing, costs little memory and is asked
// for once, and the next picture shows as usual.
void AddonsListingTest::previewShowsOnlyBoundedPictures()
{
    QFETCH(testsupport::HttpRoute, route);
    QFETCH(QColor, shown);
    QFETCH(int, timeLimitMs);

    testsupport::TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/thumbnail", route);
    server.setRoute("/normal.png", testsupport::HttpRoute::ok(pictureBytes("PNG"), "image/png"));
    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(
                   QString(),
                   {Node::playable("other", "http://h/1", server.url("/normal.png").toString()),
                    Node::playable("tested", "http://h/2", server.url("/thumbnail").toString())}));
    CategoriesWidget view;
    view.resize(180, 551);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (timeLimitMs > 0) {
        view.previewNetwork()->setTimeLimit(timeLimitMs);
    }
    QWebView* preview = view.preview();
    QSignalSpy loaded(preview, &QWebView::loadFinished);
    // A normal picture is shown first, so the tested one must replace a visible picture.
    view.on_lvCategories_fileSelected(0, QStringLiteral("other"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    QTRY_VERIFY(nearly(shownColour(preview), kPictureColour));

    // Growth is measured from here, over the tested fetch only.
    testsupport::ResidentGrowth growth;
    QSignalSpy fetched(view.previewNetwork(), &PreviewAccessManager::pictureFetched);
    loaded.clear();
    view.on_lvCategories_fileSelected(1, QStringLiteral("tested"), CategoryType::kPlayable);
    // Up to ten seconds, long enough for the size and time bounds to cut the endless and stalled
    // routes.
    QVERIFY(fetched.wait(10000));
    // The page's load may finish after the fetch signal, so it is awaited separately.
    QTRY_VERIFY(!loaded.isEmpty());
    if (shown.isValid()) {
        QTRY_VERIFY2(nearly(shownColour(preview), shown), qPrintable(shownColour(preview).name()));
        // A large picture reaches the page no larger than the view can be.
        const QImage picture = fetched.first().first().value<QImage>();
        QVERIFY(picture.width() <= preview->maximumWidth() * preview->devicePixelRatioF());
    } else {
        QVERIFY(fetched.first().first().value<QImage>().isNull());
        QVERIFY(!shownColour(preview).isValid());
        QVERIFY(preview->page()->mainFrame()->toPlainText().isEmpty());
        // A refused picture must leave resident memory below 48 MiB of growth, scaled by the
        // sanitizer slack.
        QVERIFY2(growth.kib() < 48 * 1024 * testsupport::ResidentGrowth::kSanitizerSlack,
                 qPrintable(QString::number(growth.kib())));
    }
    QVERIFY(!view.previewNetwork()->isFetching());

    loaded.clear();
    view.on_lvCategories_fileSelected(0, QStringLiteral("other"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    QTRY_VERIFY(nearly(shownColour(preview), kPictureColour));
    // The tested address is asked for once, with no retry. The normal picture is fetched again on
    // its second hover, not reused.
    QCOMPARE(server.requestsFor("/thumbnail").size(), 1);
    QCOMPARE(server.requestsFor("/normal.png").size(), 2);
}

void AddonsListingTest::previewFetchEndsWithTheHover_data()
{
    QTest::addColumn<QString>("end");
    for (const char* end : {"another entry", "empty space", "leaving the panel", "panel hidden",
                            "leaving the panel and coming back"}) {
        QTest::newRow(end) << QString::fromLatin1(end);
    }
}

// The pointer moving on ends the fetch of a thumbnail that is slow to come:
// its connection is closed and nothing of it is shown.
void AddonsListingTest::previewFetchEndsWithTheHover()
{
    QFETCH(QString, end);

    testsupport::TestHttpServer server;
    QVERIFY(server.listen());
    testsupport::HttpRoute slow = testsupport::HttpRoute::ok(QByteArray(), "image/png");
    // An endless body of 1 KiB pieces at 16 KiB/s never finishes in the test's time.
    slow.bodyPieces = [] { return QByteArray(1024, '\0'); };
    slow.bytesPerSecond = 16 * 1024;
    server.setRoute("/slow.png", slow);
    server.setRoute("/other.png", testsupport::HttpRoute::ok(pictureBytes("PNG"), "image/png"));
    TreePlugin plugin;
    plugin.add(
        QString(),
        Node::folder(QString(),
                     {Node::playable("slow", "http://h/1", server.url("/slow.png").toString()),
                      Node::playable("other", "http://h/2", server.url("/other.png").toString())}));
    CategoriesWidget view;
    view.resize(200, 500);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget* viewport = view.view()->viewport();
    auto rowCentre = [&view](int row) {
        return view.view()->visualRect(view.view()->model()->index(row, 0)).center();
    };
    // A move to where the pointer already is does not count.
    QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5));
    QTest::mouseMove(viewport, rowCentre(0));
    QTRY_COMPARE(server.requestsFor("/slow.png").size(), 1);
    QVERIFY(view.previewNetwork()->isFetching());
    // Wait until the server holds the connection open, so its closing can be observed afterwards.
    QTRY_COMPARE(server.openConnections(), 1);

    if (end == QLatin1String("another entry")) {
        QTest::mouseMove(viewport, rowCentre(1));
        QTRY_VERIFY(nearly(shownColour(view.preview()), kPictureColour));
    } else if (end == QLatin1String("empty space")) {
        QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5));
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("wImage"))->isHidden());
    } else if (end.startsWith(QLatin1String("leaving the panel"))) {
        QEvent leave(QEvent::Leave);
        // A Leave event sent straight to the panel stands in for the pointer leaving it.
        QApplication::sendEvent(&view, &leave);
    } else {
        view.hide();
    }
    // Each way of ending stops the fetch at once, before any event loop turn.
    QVERIFY(!view.previewNetwork()->isFetching());
    // The server then sees the connection closed, and no second request is made.
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(server.requestsFor("/slow.png").size(), 1);
    if (end != QLatin1String("another entry")) {
        QVERIFY(!shownColour(view.preview()).isValid());
    }
    if (end.endsWith(QLatin1String("coming back"))) {
        // Back on the same entry, whose picture now comes at once: it shows.
        server.setRoute("/slow.png", testsupport::HttpRoute::ok(pictureBytes("PNG"), "image/png"));
        // After a leave, the same row counts again; the one-pixel offset makes the move a real
        // one.
        QTest::mouseMove(viewport, rowCentre(0) + QPoint(1, 0));
        QTRY_VERIFY(nearly(shownColour(view.preview()), kPictureColour));
        // The second request shows the route now answers at once.
        QCOMPARE(server.requestsFor("/slow.png").size(), 2);
    }
}

void AddonsListingTest::overlayCoversTheView()
{
    CategoriesWidget view;
    view.resize(180, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* overlay = view.findChild<QLabel*>(QStringLiteral("waitingOverlay"));
    QVERIFY(overlay->isHidden());
    view.beginStasis();
    // Two begins are undone by a single end: `isWaiting` is false after the first `endStasis`.
    view.beginStasis();
    QVERIFY(view.isWaiting());
    QVERIFY(!overlay->isHidden());
    // The overlay covers the whole view and follows it when resized.
    QCOMPARE(overlay->geometry(), view.rect());
    // While waiting, the view carries a graphics effect and the overlay plays a running movie.
    QVERIFY(view.graphicsEffect() != nullptr);
    QVERIFY(overlay->movie() != nullptr && overlay->movie()->state() == QMovie::Running);
    view.resize(200, 320);
    QCOMPARE(overlay->geometry(), view.rect());
    // The pointer over the view reaches the overlay, not the list.
    QCOMPARE(view.childAt(view.rect().center()), static_cast<QWidget*>(overlay));
    view.endStasis();
    QVERIFY(!view.isWaiting());
    QVERIFY(overlay->isHidden());
    QVERIFY(view.graphicsEffect() == nullptr);
    // This further end is called with nothing left to end.
    view.endStasis();
}

// Creates the application object and runs every private slot, each one in the order declared.
QTEST_MAIN(AddonsListingTest)
#include "tst_listing.moc"
