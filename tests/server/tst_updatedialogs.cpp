/*
 * Qt Test checks of the advisory and progress update dialogs, each built on its own with a product
 * name and an icon path. The tests read the dialogs' children by object name and check their
 * texts, window flags and fixed sizes. They check the colours of the drawn panel, the signals each
 * way of answering emits, the layout under the program's style sheet, the progress bar's range,
 * and how texts follow an installed translator. The style-sheet test clears the application-wide
 * sheet when it ends, so later tests draw without it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "advisoryupdatedialog.h"
#include "faketranslator.h"
#include "translation/tr.h"
#include "updateprogressdialog.h"

using server_communications::AdvisoryUpdateDialog;
using server_communications::UpdateProgressDialog;

namespace {

// Finds a child by object name at any depth below the dialog, returning null when no child of that
// type has the name.
template <typename T> T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// The panel's colour near its top and near its bottom, as drawn.
QPair<QColor, QColor> panelColours(QWidget* dialog)
{
    // Polishing first applies the style and any sheet, so the grabbed pixels are the ones the
    // dialog really draws.
    dialog->ensurePolished();
    auto* panel = child<QFrame>(dialog, "mainFrame");
    // grab() renders the frame off screen into a pixmap, so the pixels can be read without reading
    // the screen.
    const QImage image = panel->grab().toImage();
    // Samples 3 pixels in from the right edge, once near the top and once near the bottom, to
    // compare the two ends of the panel's fill.
    return {image.pixelColor(image.width() - 3, 3),
            image.pixelColor(image.width() - 3, image.height() - 3)};
}

bool near(const QColor& colour, int red, int green, int blue)
{
    // Each channel may differ by up to 6: for example, (220,240,250) against (217,238,250) differs
    // by 3, 2 and 0, so it counts as near.
    return qAbs(colour.red() - red) <= 6 && qAbs(colour.green() - green) <= 6 &&
           qAbs(colour.blue() - blue) <= 6;
}

} // namespace

// Each private slot runs as one test, in declaration order; a slot ending in _data supplies the
// rows for the slot of the same name.
class UpdateDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void advisoryForm();
    void advisoryAnswers_data();
    void advisoryAnswers();
    void advisoryButtonsUnderTheSheet();
    void progressForm_data();
    void progressForm();
    void progressValues();
    void textsFollowTheLanguage();
    void longTranslationWidensTheProgressDialog();
};

void UpdateDialogsTest::advisoryForm()
{
    AdvisoryUpdateDialog dialog(QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"));
    QCOMPARE(dialog.objectName(), QStringLiteral("advisoryUpdateDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fennow"));
    QCOMPARE(child<QLabel>(&dialog, "labelCaption")->text(), QStringLiteral("Update Available."));
    QCOMPARE(child<QCheckBox>(&dialog, "checkBoxRemind")->text(),
             QStringLiteral("Don\u2019t remind me for a week"));
    // The remind box starts unchecked, so by default the user is asked again.
    QVERIFY(!child<QCheckBox>(&dialog, "checkBoxRemind")->isChecked());
    // Two lines: the product's name in the first.
    auto* text = child<QLabel>(&dialog, "labelText");
    QCOMPARE(text->text(), QStringLiteral("A new version of Fennow is available.<br/>"
                                          "Do you want to upgrade to the latest version now?"));
    // Rich text makes the <br/> render as a line break instead of showing literally.
    QCOMPARE(text->textFormat(), Qt::RichText);
    QCOMPARE(child<QLabel>(&dialog, "labelCaption")->font().weight(), int(QFont::Bold));

    const Qt::WindowFlags flags = dialog.windowFlags();
    // The title bar offers no minimize, maximize or help button.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowContextHelpButtonHint)));
    QVERIFY(!dialog.windowIcon().isNull());
    // Equal minimum and maximum sizes fix the dialog at 480 by 160.
    QCOMPARE(dialog.minimumSize(), QSize(480, 160));
    QCOMPARE(dialog.maximumSize(), QSize(480, 160));
    QCOMPARE(child<QDialogButtonBox>(&dialog, "buttonBox")->standardButtons(),
             QDialogButtonBox::Yes | QDialogButtonBox::No);

    // Shown first so that the panel is laid out at its real size before it is grabbed.
    dialog.show();
    const auto colours = panelColours(&dialog);
    QVERIFY2(near(colours.first, 217, 238, 250), qPrintable(colours.first.name()));
    QVERIFY2(near(colours.second, 255, 255, 255), qPrintable(colours.second.name()));
}

// Only Yes accepts; the remind box's state is read back only from rejectUpdate, so the accepted
// rows check no argument.
void UpdateDialogsTest::advisoryAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Yes") << "yes" << false << true;
    QTest::newRow("Yes, box checked") << "yes" << true << true;
    QTest::newRow("No") << "no" << false << false;
    QTest::newRow("No, box checked") << "no" << true << false;
    // Closing the window and pressing Escape both count as No.
    QTest::newRow("close button") << "close" << true << false;
    QTest::newRow("Escape") << "escape" << true << false;
}

void UpdateDialogsTest::advisoryAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, checked);
    QFETCH(bool, accepted);

    AdvisoryUpdateDialog dialog(QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"));
    QSignalSpy yes(&dialog, &AdvisoryUpdateDialog::acceptUpdate);
    QSignalSpy no(&dialog, &AdvisoryUpdateDialog::rejectUpdate);
    dialog.show();
    child<QCheckBox>(&dialog, "checkBoxRemind")->setChecked(checked);
    auto* buttons = child<QDialogButtonBox>(&dialog, "buttonBox");
    if (answer == QLatin1String("yes")) {
        buttons->button(QDialogButtonBox::Yes)->click();
    } else if (answer == QLatin1String("no")) {
        buttons->button(QDialogButtonBox::No)->click();
    } else if (answer == QLatin1String("close")) {
        dialog.close();
    } else {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }
    // Every way of answering hides the dialog.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(yes.count(), accepted ? 1 : 0);
    QCOMPARE(no.count(), accepted ? 0 : 1);
    if (!accepted) {
        // rejectUpdate's first argument carries whether the remind box was checked.
        QCOMPARE(no.first().at(0).toBool(), checked);
    }
}

// The program's sheet sizes a push button by its border picture and text:
// Yes and No still get the width other dialogs give their buttons.
void UpdateDialogsTest::advisoryButtonsUnderTheSheet()
{
    QFile sheet(QStringLiteral(":/style.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The sheet applies to every widget in the application, which is why it is cleared at the end
    // of the test.
    qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    AdvisoryUpdateDialog dialog(QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"));
    dialog.show();
    // Waits until the window is exposed, so the sheet-driven button sizes are final before they
    // are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* box = child<QDialogButtonBox>(&dialog, "buttonBox");
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Yes, QDialogButtonBox::No}) {
        QPushButton* button = box->button(which);
        // The button's text is the failure message, showing which of the two buttons is too
        // narrow.
        QVERIFY2(button->width() >= 75, qPrintable(button->text()));
        // The row still holds the check box's whole text.
        QVERIFY(button->mapTo(&dialog, QPoint(button->width(), 0)).x() <= dialog.width());
    }
    auto* remind = child<QCheckBox>(&dialog, "checkBoxRemind");
    // The check box is given at least its preferred width, so its text is not clipped.
    QVERIFY(remind->width() >= remind->sizeHint().width());
    qApp->setStyleSheet(QString());
}

void UpdateDialogsTest::progressForm_data()
{
    QTest::addColumn<bool>("cancelEnabled");
    QTest::newRow("with Cancel") << true;
    QTest::newRow("without Cancel") << false;
}

void UpdateDialogsTest::progressForm()
{
    QFETCH(bool, cancelEnabled);

    UpdateProgressDialog dialog(QStringLiteral("Fennow"), QStringLiteral(":/icon.ico"),
                                cancelEnabled);
    QCOMPARE(dialog.objectName(), QStringLiteral("progressDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fennow"));
    QCOMPARE(child<QLabel>(&dialog, "labelCaption")->text(),
             QStringLiteral("Please hold while the latest version of Fennow is being downloaded."));
    QCOMPARE(child<QLabel>(&dialog, "labelText")->text(),
             QStringLiteral("We'd like to take this opportunity to thank you for using Fennow."));
    QCOMPARE(dialog.minimumSize(), QSize(500, 160));
    QCOMPARE(dialog.maximumSize(), QSize(500, 160));
    QVERIFY(!dialog.isModal());

    QSignalSpy abort(&dialog, &UpdateProgressDialog::abort);
    dialog.show();
    // The Cancel control is a button box named pushButtonCancel, not a single push button.
    auto* cancel = child<QDialogButtonBox>(&dialog, "pushButtonCancel");
    QCOMPARE(cancel->isVisible(), cancelEnabled);
    QCOMPARE(cancel->isEnabled(), cancelEnabled);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    // The title bar has a close button only when cancelling is allowed.
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), cancelEnabled);
    QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 0);

    if (cancelEnabled) {
        // Clicking Cancel emits abort and hides the dialog; it is shown again so that Escape can
        // be tried as well.
        cancel->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(abort.count(), 1);
        dialog.show();
    }
    // Escape rejects it even without a Cancel button or a close button.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    // With Cancel there are two aborts (the click, then Escape); without it, only the one from
    // Escape.
    QCOMPARE(abort.count(), cancelEnabled ? 2 : 1);
}

void UpdateDialogsTest::progressValues()
{
    UpdateProgressDialog dialog(QStringLiteral("Fennow"), QString(), false);
    auto* bar = child<QProgressBar>(&dialog, "progressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // setProgress is emitted directly here to drive the bar, as the code feeding the dialog would.
    emit dialog.setProgress(42);
    QCOMPARE(bar->value(), 42);
    // Outside the range the bar stays where it is.
    emit dialog.setProgress(150);
    QCOMPARE(bar->value(), 42);
    emit dialog.setProgress(-1);
    QCOMPARE(bar->value(), 42);
    // The top of the range, 100, is accepted.
    emit dialog.setProgress(100);
    QCOMPARE(bar->value(), 100);

    dialog.show();
    const auto colours = panelColours(&dialog);
    // Only the top colour is checked for this dialog.
    QVERIFY2(near(colours.first, 217, 238, 250), qPrintable(colours.first.name()));
}

void UpdateDialogsTest::textsFollowTheLanguage()
{
    AdvisoryUpdateDialog advisory(QStringLiteral("Fennow"), QString());
    UpdateProgressDialog progress(QStringLiteral("Fennow"), QString(), true);

    // From the expected texts, the fake translator puts its given prefix in front of every source
    // text.
    testsupport::FakeTranslator translator(QStringLiteral("T:"));
    QCoreApplication::installTranslator(&translator);
    utilities::Tr::retranslateRecursive(&advisory);
    utilities::Tr::retranslateRecursive(&progress);
    // The translator is removed after retranslation; the labels keep the texts already set.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(child<QLabel>(&advisory, "labelText")->text(),
             QStringLiteral("T:A new version of Fennow is available.<br/>"
                            "Do you want to upgrade to the latest version now?"));
    QCOMPARE(
        child<QLabel>(&progress, "labelCaption")->text(),
        QStringLiteral("T:Please hold while the latest version of Fennow is being downloaded."));
    QCOMPARE(child<QLabel>(&progress, "labelText")->text(),
             QStringLiteral("T:We'd like to take this opportunity to thank you for using Fennow."));
    // The title is the product's name, never translated.
    QCOMPARE(advisory.windowTitle(), QStringLiteral("Fennow"));
    QCOMPARE(progress.windowTitle(), QStringLiteral("Fennow"));
}

void UpdateDialogsTest::longTranslationWidensTheProgressDialog()
{
    // Installed before the dialog is built, so the constructor's texts come out long; it is
    // removed right afterwards.
    testsupport::FakeTranslator translator(
        QStringLiteral("A translation quite a lot longer than the English text: "));
    QCoreApplication::installTranslator(&translator);
    UpdateProgressDialog dialog(QStringLiteral("Fennow"), QString(), false);
    QCoreApplication::removeTranslator(&translator);

    dialog.show();
    auto* caption = child<QLabel>(&dialog, "labelCaption");
    // The dialog grows wider than 500 but remains fixed in width, and its height stays 160.
    QVERIFY(dialog.width() > 500);
    QCOMPARE(dialog.minimumWidth(), dialog.maximumWidth());
    QCOMPARE(dialog.height(), 160);
    // The whole caption lies inside the dialog.
    QVERIFY(caption->width() >= caption->sizeHint().width());
    // The right end of the caption's preferred width still falls inside the dialog.
    QVERIFY(caption->mapTo(&dialog, QPoint(caption->sizeHint().width(), 0)).x() < dialog.width());
}

// Creates the QApplication the widgets need and runs every test slot.
QTEST_MAIN(UpdateDialogsTest)
#include "tst_updatedialogs.moc"
