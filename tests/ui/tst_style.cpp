/*
 * Renders progress bars, push buttons and focused widgets through FennowStyle and checks their
 * pixels, both under the bare style and with the application's sheet installed through
 * installApplicationStyle. Images come from direct drawControl calls on a white canvas or from
 * grabbing real widgets. The tests compare exact colours at computed coordinates and use
 * colour-range helpers for anti-aliased edges. A message-handler guard records toolkit warnings so
 * that sheet parsing can be checked. Each test starts from a fresh style with no sheet, so no test
 * depends on the ones before it.
 */
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "style/fennowstyle.h"

namespace {

// Decodes the sheet resource as Latin-1. If the resource cannot be opened, it returns an empty
// string, which the data function's check turns into a failure.
QString readSheet()
{
    QFile file(QStringLiteral(":/style.css"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Accepts a range of colours rather than one exact value, so that blended edge pixels of the fill
// also count. The green channel must be above 150, red and blue below 180, and green must exceed
// red by more than 40.
bool isGreen(QRgb c)
{
    return qGreen(c) > 150 && qRed(c) < 180 && qBlue(c) < 180 && qGreen(c) - qRed(c) > 40;
}

// Tolerates near-white, with every channel above 245, so faint anti-aliasing next to a shape still
// reads as background.
bool isWhite(QRgb c)
{
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// QRect's right() and bottom() are inclusive, so every pixel of the area is scanned; a grey level
// under 80 is taken as label text.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 80)
                ++count;
        }
    }
    return count;
}

// Draws a progress bar the way the download list's delegate does: through
// the application style, with a bar rectangle inside a larger picture.
QImage progressBar(QStyle* style, const QRect& bar, int percent, const QSize& canvas)
{
    // The canvas is larger than the bar, so that pixels just outside the bar's rectangle can be
    // checked for white.
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionProgressBar option;
    option.rect = bar;
    option.minimum = 0;
    option.maximum = 100;
    option.progress = percent;
    option.text = QStringLiteral("%1%").arg(percent);
    option.textVisible = true;
    option.textAlignment = Qt::AlignCenter;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    // The metrics come from the painter on this image, so the label is laid out for the device it
    // is drawn on.
    option.fontMetrics = painter.fontMetrics();
    style->drawControl(QStyle::CE_ProgressBar, &option, &painter);
    return image;
}

QImage withOptionFocus(QStyle* style, bool focused)
{
    // An 80×30 button at (5,2) leaves a margin on every side, so a focus frame drawn outside the
    // button face would still land in the image.
    QImage image(90, 34, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(5, 2, 80, 30);
    option.text = QStringLiteral("OK");
    option.state = QStyle::State_Enabled | QStyle::State_Raised;
    // Both flags are set, as after a Tab key, so a style that draws focus only for keyboard focus
    // changes still has its cue.
    if (focused)
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.fontMetrics = painter.fontMetrics();
    style->drawControl(QStyle::CE_PushButton, &option, &painter);
    return image;
}

// Collects the toolkit's warnings while it lives.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_warnings.clear();
        // The handler is a plain function with no user data, so the list it fills is static and
        // one catcher at a time is meaningful.
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    // Puts back whatever handler was active before, so output outside the catcher's scope goes
    // where it did before.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const { return s_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Warnings, criticals and fatals are collected; debug and info output is ignored.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_warnings.append(text);
    }
    static QStringList s_warnings;
    QtMessageHandler m_previous;
};

QStringList WarningCatcher::s_warnings;

} // namespace

class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function. It drops any sheet a previous test installed
    // and gives the application a new FennowStyle, which the application then owns.
    void init()
    {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(new FennowStyle);
    }

    void progressBarFillsItsPercentage_data()
    {
        QTest::addColumn<bool>("withSheet");
        QTest::newRow("style") << false;
        QTest::newRow("style under the sheet") << true;
    }

    void progressBarFillsItsPercentage()
    {
        QFETCH(bool, withSheet);
        if (withSheet)
            installApplicationStyle();
        QStyle* style = QApplication::style();
        // Tall enough that the label in the centre leaves rows to look at.
        const QRect bar(10, 0, 100, 41);
        const QSize canvas(130, 43);
        const int row = 10;

        const QImage empty = progressBar(style, bar, 0, canvas);
        QCOMPARE(QColor(empty.pixel(10, row)), QColor(QStringLiteral("#cccccc")));
        QCOMPARE(QColor(empty.pixel(109, row)), QColor(QStringLiteral("#cccccc")));
        QVERIFY(isWhite(empty.pixel(110, row)));
        QCOMPARE(QColor(empty.pixel(60, 40)), QColor(QStringLiteral("#cccccc")));
        QVERIFY(isWhite(empty.pixel(60, 41)));
        QCOMPARE(QColor(empty.pixel(60, 0)), QColor(QStringLiteral("#cccccc")));
        for (int x = 0; x < canvas.width(); ++x)
            QVERIFY2(!isGreen(empty.pixel(x, row)), qPrintable(QString::number(x)));
        QVERIFY(isWhite(empty.pixel(30, row)));
        QVERIFY2(darkPixels(empty, QRect(45, 12, 40, 18)) > 3, "the label shows at 0 %");

        // 96 px inside the outline and a pixel of white: 48 px filled at 50 %,
        // from x = 12; 7 px in from the groove's top and bottom.
        const QImage half = progressBar(style, bar, 50, canvas);
        QCOMPARE(QColor(half.pixel(12, row)), QColor(QStringLiteral("#00a300")));
        QCOMPARE(QColor(half.pixel(59, row)), QColor(QStringLiteral("#00a300")));
        QVERIFY(isGreen(half.pixel(13, row)));
        QVERIFY(isGreen(half.pixel(58, row)));
        QVERIFY(isWhite(half.pixel(11, row)));
        QVERIFY(isWhite(half.pixel(60, row)));
        QVERIFY(isWhite(half.pixel(100, row)));
        QCOMPARE(QColor(half.pixel(30, 7)), QColor(QStringLiteral("#00a300")));
        QVERIFY(isWhite(half.pixel(30, 6)));
        QCOMPARE(QColor(half.pixel(30, 33)), QColor(QStringLiteral("#00a300")));
        QVERIFY(isWhite(half.pixel(30, 34)));
        QVERIFY2(darkPixels(half, QRect(45, 12, 40, 18)) > 3, "the label shows over the fill");

        // At 100 % the 96 inner pixels from x = 12 end at x = 107. Then comes the white gap at
        // 108, the outline at 109 and the white canvas at 110.
        const QImage full = progressBar(style, bar, 100, canvas);
        QVERIFY(isGreen(full.pixel(13, row)));
        QVERIFY(isGreen(full.pixel(106, row)));
        QCOMPARE(QColor(full.pixel(107, row)), QColor(QStringLiteral("#00a300")));
        QVERIFY(isWhite(full.pixel(108, row)));
        QCOMPARE(QColor(full.pixel(109, row)), QColor(QStringLiteral("#cccccc")));
        QVERIFY(isWhite(full.pixel(110, row)));
    }

    // Whatever its height (the list's bars are 11 px, a dialog's 25), the
    // green stays inside the groove's outline, and the whole outline shows.
    void progressFillStaysInsideTheGroove_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("percent");
        // Heights as small as 3 px leave a single inner row. For example, a bar at top 7 spans
        // rows 7 to 9 with only row 8 inside, so any fill that overshoots shows at once.
        for (int height : {3, 4, 7, 11, 16, 25, 41}) {
            // 120 is past the option's maximum of 100, so fill drawn beyond the full width would
            // show as green outside the outline.
            for (int percent : {1, 50, 100, 120}) {
                QTest::addRow("%d px, %d %%", height, percent) << height << percent;
            }
        }
    }

    void progressFillStaysInsideTheGroove()
    {
        QFETCH(int, height);
        QFETCH(int, percent);
        const QRect bar(10, 7, 100, height);
        // The bar starts at y = 7, and the canvas adds 14 rows, leaving 7 white rows above and
        // below the bar.
        const QImage image =
            progressBar(QApplication::style(), bar, percent, QSize(130, height + 14));
        const QColor outline(QStringLiteral("#cccccc"));
        const QRect inside = bar.adjusted(1, 1, -1, -1);
        int green = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (isGreen(pixel) || QColor(pixel) == QColor(QStringLiteral("#00a300"))) {
                    ++green;
                    QVERIFY2(inside.contains(x, y),
                             qPrintable(QStringLiteral("green at %1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(green > 0);
        // The outline on the bar's edge pixels, nothing of it beyond them.
        const int middle = bar.top() + height / 2;
        QCOMPARE(QColor(image.pixel(bar.left(), middle)), outline);
        QCOMPARE(QColor(image.pixel(bar.right(), middle)), outline);
        QCOMPARE(QColor(image.pixel(bar.left() + 5, bar.top())), outline);
        QCOMPARE(QColor(image.pixel(bar.left() + 5, bar.bottom())), outline);
        QVERIFY(isWhite(image.pixel(bar.right() + 1, middle)));
        QVERIFY(isWhite(image.pixel(bar.left() + 5, bar.bottom() + 1)));
    }

    // A progress bar widget under the style and the sheet: its right and
    // bottom outline show, and a full bar's green stays inside them.
    void progressBarWidgetShowsItsWholeGroove_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("list height") << 11;
        QTest::newRow("dialog height") << 25;
    }

    void progressBarWidgetShowsItsWholeGroove()
    {
        QFETCH(int, height);
        installApplicationStyle();
        QProgressBar bar;
        bar.setAlignment(Qt::AlignCenter);
        bar.setValue(100);
        bar.setFixedSize(120, height);
        // Grabbing renders the widget with the style and sheet in effect. At a width of 120 the
        // outline is at x = 0 and x = 119, the white gap at 118 and the last fill column at 117.
        const QImage image = bar.grab().toImage();
        const QColor outline(QStringLiteral("#cccccc"));
        const int middle = height / 2;
        QCOMPARE(QColor(image.pixel(0, middle)), outline);
        QCOMPARE(QColor(image.pixel(119, middle)), outline);
        QCOMPARE(QColor(image.pixel(3, height - 1)), outline);
        QVERIFY(isWhite(image.pixel(118, middle)));
        QCOMPARE(QColor(image.pixel(117, middle)), QColor(QStringLiteral("#00a300")));
    }

    void buttonFocusDrawsNothing()
    {
        // Plain Fusion outlines a focused button; this style does not.
        QScopedPointer<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        // Fusion's images must differ for the focus flag, so the equality checked below shows that
        // the focus cue is suppressed rather than absent from the option.
        QVERIFY(withOptionFocus(fusion.data(), true) != withOptionFocus(fusion.data(), false));
        FennowStyle style;
        const QImage focused = withOptionFocus(&style, true);
        // A pixel on the button rectangle's top edge, where a focus outline would be, is compared
        // first; its failure message is more pointed than the whole-image comparison.
        QCOMPARE(focused.pixel(20, 2), withOptionFocus(&style, false).pixel(20, 2));
        QCOMPARE(focused, withOptionFocus(&style, false));
    }

    void focusedWidgetsShowNoFocusFrame_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withSheet");
        for (const char* kind : {"push button", "tool button", "check box"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, style").arg(kind))) << kind << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, sheet").arg(kind))) << kind << true;
        }
    }

    void focusedWidgetsShowNoFocusFrame()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withSheet);
        if (withSheet)
            installApplicationStyle();

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QAbstractButton* button = nullptr;
        if (kind == QLatin1String("push button"))
            button = new QPushButton(QStringLiteral("Download"));
        else if (kind == QLatin1String("tool button"))
            button = new QToolButton;
        else
            button = new QCheckBox(QStringLiteral("Play videos automatically"));
        // The tool button is created without text, so it gets one; the others keep their own.
        button->setText(button->text().isEmpty() ? QStringLiteral("Pause") : button->text());
        button->setFocusPolicy(Qt::StrongFocus);
        auto* other = new QPushButton(QStringLiteral("Other"));
        layout->addWidget(button);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Focus goes to the other button first, so the reference image shows the button truly
        // unfocused.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        // With this attribute set on the window, style options of its widgets carry
        // State_KeyboardFocusChange, the state under which focus frames are normally drawn.
        window.setAttribute(Qt::WA_KeyboardFocusChange); // as after a Tab key
        QCOMPARE(button->grab().toImage(), unfocused);
    }

    void dialogButtonsHaveNoIcons()
    {
        installApplicationStyle();
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok);
        // Each failure message names the button whose icon is set.
        for (QAbstractButton* button : box.buttons())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
    }

    void sheetParsesWithoutWarnings_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("clean");
        const QString sheet = readSheet();
        QVERIFY(!sheet.isEmpty());
        QTest::newRow("the program's sheet") << sheet << true;
        // Shows that a fault of the sheet would be heard.
        QTest::newRow("a brace missing")
            << QString(sheet).replace(sheet.lastIndexOf('}'), 1, ' ') << false;
    }

    void sheetParsesWithoutWarnings()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, clean);
        WarningCatcher catcher;
        // The catcher must exist before the sheet is set, because parse warnings can be emitted
        // from here or from the polishing below.
        qApp->setStyleSheet(sheet);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        layout->addWidget(new QCheckBox(QStringLiteral("Don't show this again")));
        dialog.grab(); // polishes and paints, which applies the sheet
        QVERIFY2(catcher.warnings().isEmpty() == clean, qPrintable(catcher.warnings().join('\n')));
    }

    void sheetSetsTheLook()
    {
        installApplicationStyle();
        QDialog dialog;
        dialog.resize(120, 60);
        auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->setGeometry(10, 10, 75, 30);
        const QImage picture = dialog.grab().toImage();
        // (100, 50) lies outside the button, which covers x 10–84 and y 10–39, so this is the
        // dialog's background colour.
        QCOMPARE(QColor(picture.pixel(100, 50)), QColor(247, 243, 247));
        // The button's face is its border picture: drawn in the middle row.
        const QImage face(QStringLiteral(":/button_normal.png"));
        QCOMPARE(picture.pixel(10 + 37, 10 + 1), face.pixel(37, 1));
        // Setting an application sheet wraps the style in Qt's QStyleSheetStyle, so either class
        // is accepted.
        QVERIFY(qobject_cast<FennowStyle*>(QApplication::style()) ||
                QApplication::style()->inherits("QStyleSheetStyle"));
    }

    void missingSheetLeavesThePlainStyle()
    {
        // Unregistering the artwork resource removes the sheet file from the resource system,
        // which the next line confirms.
        Q_CLEANUP_RESOURCE(artwork);
        QVERIFY(!QFile::exists(QStringLiteral(":/style.css")));
        WarningCatcher catcher;
        installApplicationStyle();
        const bool plain = qApp->styleSheet().isEmpty();
        const bool ours = qobject_cast<FennowStyle*>(QApplication::style()) != nullptr;
        // The results are stored in local variables and the resource is registered again before
        // any check. A failing QVERIFY returns at once and would otherwise leave the artwork
        // missing for the tests that follow.
        Q_INIT_RESOURCE(artwork);
        QVERIFY(plain);
        QVERIFY(ours);
        QVERIFY(catcher.warnings().isEmpty());
    }
};

// Creates the application object that QApplication::style and the widgets need, then runs every
// private slot with its data rows.
QTEST_MAIN(TestStyle)
#include "tst_style.moc"
