/*
 * Checks the interface's pictures in the Qt resources. Every picture in the Pictures table must
 * load at its listed size and must not be fully transparent. Every picture path found in the style
 * sheet and the source tree must exist and have a listed size. The two animated GIFs must loop and
 * change between frames, and the application icon must carry several sizes. The Pictures table is
 * shared, through listedSize, by the size checks. usedPictures scans files below FENNOW_SOURCE_DIR
 * to find the paths the program names.
 */
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every picture of the interface with the size its users draw it at.
const struct
{
    // Resource path beginning with ":/"; it also names the data row.
    const char* path;
    // Expected pixel size, checked against the decoded image and against the size in the file
    // header.
    int width;
    int height;
} Pictures[] = {
    {":/button_normal.png", 75, 30},
    {":/button_hover.png", 75, 30},
    {":/button_down.png", 75, 30},
    {":/button_disable.png", 83, 30},
    {":/lineedit.png", 665, 29},
    {":/checkbox_unchecked.png", 13, 13},
    {":/checkbox_checked.png", 13, 13},
    {":/checkbox_disabled.png", 13, 13},
    {":/radio_normal.png", 13, 13},
    {":/radio_checked.png", 13, 13},
    {":/up_arrow.png", 16, 9},
    {":/up_arrow_hover.png", 16, 9},
    {":/up_arrow_pressed.png", 16, 9},
    {":/down_arrow.png", 16, 9},
    {":/down_arrow_hover.png", 16, 9},
    {":/down_arrow_pressed.png", 16, 9},
    {":/down_arrow_cr.png", 7, 5},
    {":/menubar_background.png", 81, 22},
    {":/header_view.png", 1, 21},
    {":/header_line.png", 10, 10},
    {":/background.png", 170, 80},
    {":/white-bkg.png", 20, 20},
    {":/search_button.png", 24, 24},
    {":/item_play.png", 15, 15},
    {":/item_play_impossible.png", 15, 15},
    {":/item_failed.png", 15, 15},
    {":/item_queued.png", 15, 15},
    {":/item_paused.png", 15, 15},
    {":/item_waiting.png", 15, 15},
    {":/item_up.png", 20, 18},
    {":/item_down.png", 20, 18},
    {":/folder.png", 20, 18},
    {":/folder_disabled.png", 20, 18},
    {":/pause.png", 20, 18},
    {":/pause_disabled.png", 20, 18},
    {":/resume.png", 20, 18},
    {":/stop.png", 20, 18},
    {":/stop_disabled.png", 20, 18},
    {":/cleanup.png", 20, 18},
    {":/cleanup_disabled.png", 20, 18},
    {":/links_paste.png", 19, 16},
    {":/links_paste_disabled.png", 20, 18},
    {":/settings.png", 20, 18},
    {":/settings_disabled.png", 20, 18},
    {":/plugins_bulb.png", 13, 19},
    {":/plugins_bulb_disabled.png", 20, 18},
    {":/links_add.png", 48, 48},
    {":/move_up.png", 24, 24},
    {":/move_down.png", 24, 24},
    {":/account_not_set.png", 48, 48},
    {":/account_edit.png", 45, 45},
    {":/account_add.png", 48, 48},
    {":/account_purchase.png", 48, 48},
    {":/account_new.png", 45, 45},
    {":/account_remove.png", 45, 45},
    {":/preferences.png", 28, 28},
    {":/warning.png", 44, 42},
    {":/criticalImage.png", 44, 42},
    {":/informationImage.png", 44, 42},
    {":/logo.png", 155, 64},
    {":/welcome_bg.png", 728, 433},
    {":/welcome_bg_noxbmc.png", 728, 433},
    {":/plugins_button.png", 49, 50},
    {":/plugins_close.png", 9, 9},
    {":/plugins_menu_button.png", 6, 3},
    {":/plugins_manager.png", 44, 40},
    {":/plugins_play.png", 19, 17},
    {":/categories_arrow.png", 15, 16},
    {":/plugins_downloading.gif", 15, 15},
    {":/plugins_waiting.gif", 34, 34},
};

// The icon holds several images, so it is kept out of the size table and checked in
// iconHasSeveralSizes.
const char* const IconPath = ":/icon.ico";

// Linear search of Pictures; an invalid QSize marks a path missing from the table, which
// everyUsedPictureExists reports.
QSize listedSize(const QString& path)
{
    for (const auto& picture : Pictures) {
        if (path == QLatin1String(picture.path))
            return QSize(picture.width, picture.height);
    }
    return QSize();
}

// A file that cannot be opened reads as empty text and so adds no matches.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Picture paths named in the sheet, in forms and in code: the sheet's
// "url(:/...)", a form's icon and pixmap properties and its style sheets,
// string literals and rich texts in sources.
QMap<QString, QStringList> usedPictures()
{
    // Static so the pattern is compiled once. It takes ":/" followed by letters, digits,
    // underscore, dot, slash or hyphen, ending in one of five picture extensions; a path with any
    // other character is not found.
    static const QRegularExpression picture(
        QStringLiteral(":/[A-Za-z0-9_./-]+\\.(?:png|gif|ico|jpg|svg)"));
    QMap<QString, QStringList> users;
    // The sheet is listed first, then every .ui, .cpp and .h file in any subfolder of src is
    // appended.
    const QString root = QStringLiteral(FENNOW_SOURCE_DIR);
    QStringList files = {root + QStringLiteral("/resources/style.css")};
    QDirIterator sources(root + QStringLiteral("/src"), {"*.ui", "*.cpp", "*.h"}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext())
        files.append(sources.next());
    for (const QString& file : files) {
        const QString text = readText(file);
        // Each match records the file relative to the root, since mid(root.size() + 1) drops the
        // root and the slash after it: ROOT/src/a.cpp becomes src/a.cpp. A path matched twice in
        // one file is listed twice.
        for (auto it = picture.globalMatch(text); it.hasNext();)
            users[it.next().captured()].append(file.mid(root.size() + 1));
    }
    // QMap keeps its keys sorted, so the data rows come out in path order.
    return users;
}

} // namespace

class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void picturesLoadAtTheirSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const auto& picture : Pictures) {
            QTest::newRow(picture.path)
                << QString::fromLatin1(picture.path) << QSize(picture.width, picture.height);
        }
    }

    void picturesLoadAtTheirSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // QImageReader is used instead of QImage so a failure can report the reader's error
        // string.
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
        QCOMPARE(image.size(), size);
        // Not blank: something is drawn, and not all of it transparent.
        int drawn = 0;
        // Counts pixels with non-zero alpha; a single visible pixel is enough.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY(drawn > 0);
    }

    void everyUsedPictureExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("users");
        const auto used = usedPictures();
        // Requiring the button picture guards against an empty scan, which would produce no rows
        // and no failures.
        QVERIFY2(used.contains(QStringLiteral(":/button_normal.png")), "the sheet was read");
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value().join(QLatin1Char(' '));
    }

    // Every found path must exist. The icon stops after that check. Any other path needs a table
    // entry, and that entry must match the size QImageReader reports for the file.
    void everyUsedPictureExists()
    {
        QFETCH(QString, path);
        QFETCH(QString, users);
        QVERIFY2(QFile::exists(path),
                 qPrintable(path + QStringLiteral(" is missing; used by ") + users));
        if (path == QLatin1String(IconPath))
            return;
        const QSize size = listedSize(path);
        QVERIFY2(size.isValid(), qPrintable(path + QStringLiteral(" has no listed size")));
        QCOMPARE(QImageReader(path).size(), size);
    }

    void animationsAnimate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("downloading") << QStringLiteral(":/plugins_downloading.gif");
        QTest::newRow("waiting") << QStringLiteral(":/plugins_waiting.gif");
    }

    // The GIF must be valid, have more than one frame, loop for ever, and show a positive delay on
    // frame 0. At least one later frame must differ from the first; the loop stops at the first
    // difference.
    void animationsAnimate()
    {
        QFETCH(QString, path);
        QMovie movie(path);
        QVERIFY(movie.isValid());
        QVERIFY(movie.frameCount() > 1);
        QCOMPARE(movie.loopCount(), -1); // for ever
        QVERIFY(movie.jumpToFrame(0));
        QVERIFY(movie.nextFrameDelay() > 0);
        const QImage first = movie.currentImage();
        bool changes = false;
        for (int i = 1; i < movie.frameCount() && !changes; ++i) {
            QVERIFY(movie.jumpToNextFrame());
            changes = movie.currentImage() != first;
        }
        QVERIFY2(changes, "every frame is the same");
    }

    void iconHasSeveralSizes()
    {
        const QIcon icon{QString::fromLatin1(IconPath)};
        const QList<QSize> sizes = icon.availableSizes();
        // Each missing size fails with its width in pixels as the message.
        for (const QSize& size : {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)})
            QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("%1 px").arg(size.width())));
        // A small size is drawn from its own picture, not scaled down.
        QImageReader reader(QString::fromLatin1(IconPath));
        QImage small;
        // Steps through the icon's images until a 16 by 16 one is read; if there is none, small
        // ends as the last image read and the comparison below fails.
        for (int i = 0; i < reader.imageCount() && small.size() != QSize(16, 16); ++i) {
            QVERIFY(reader.jumpToImage(i));
            small = reader.read();
        }
        // Both sides are converted to ARGB32 so that a difference in pixel format alone cannot
        // fail the comparison.
        QCOMPARE(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                 small.convertToFormat(QImage::Format_ARGB32));
        // Single-picture readers (labels, the header strip) get the 48 px one.
        QCOMPARE(QPixmap(QString::fromLatin1(IconPath)).size(), QSize(48, 48));
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
