/*
 * Exercises the project's own widgets: MsgDialog through its static helpers and constructors,
 * InformIMGLabel and ButtonLabel through the "state" property their style sheets select on,
 * ElidedButton under style sheets and in a layout, and HeaderWidget. Modal dialogs are driven by a
 * ModalWatcher whose callback receives the open dialog, records what it shows and ends it through
 * endDialog, so exec-style calls return without a user. Looks are checked by grabbing a widget and
 * reading its centre pixel. ButtonLabel is fed synthetic events through sendEvent, so those checks
 * need no shown or focused window.
 */
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "buttonlabel.h"
#include "elidedbutton.h"
#include "faketranslator.h"
#include "headerwidget.h"
#include "informimglabel.h"
#include "modalwatcher.h"
#include "msgdialog.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "widgettesting.h"

using testsupport::ModalWatcher;

namespace {

using Buttons = QDialogButtonBox::StandardButtons;

QDialogButtonBox* buttonBoxOf(QDialog* dialog)
{
    // These lookups depend on MsgDialog naming its button box, check box and picture label this
    // way; a renamed child makes them return null.
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
}

QCheckBox* checkBoxOf(QDialog* dialog)
{
    return dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"));
}

QString iconStateOf(QDialog* dialog)
{
    // Reads the picture label's "state" property as a string, the same value the style sheets
    // select on.
    return dialog->findChild<InformIMGLabel*>(QStringLiteral("labelImage"))
        ->property("state")
        .toString();
}

// Ends a dialog the way a user can: a button, the window's close button or
// the Escape key.
void endDialog(QDialog* dialog, const QString& how)
{
    if (how == QLatin1String("close")) {
        // Closing the open dialog rejects it, as the rows expecting 0 for "close" show.
        dialog->close();
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        // Any other word names a standard button; an unknown word gets the hash's default value,
        // NoButton, for which button() returns null and the check below fails with that word.
        const QHash<QString, QDialogButtonBox::StandardButton> buttons = {
            {"Ok", QDialogButtonBox::Ok},     {"Cancel", QDialogButtonBox::Cancel},
            {"Yes", QDialogButtonBox::Yes},   {"No", QDialogButtonBox::No},
            {"Save", QDialogButtonBox::Save}, {"Discard", QDialogButtonBox::Discard}};
        QPushButton* pushButton = buttonBoxOf(dialog)->button(buttons.value(how));
        // On failure QVERIFY2 returns from this helper only; the test is already marked failed.
        QVERIFY2(pushButton != nullptr, qPrintable(how));
        pushButton->click();
    }
}

QColor centreColour(QWidget* widget)
{
    // The grab renders the widget as styled, so the colour comes from the style sheet, and the
    // middle pixel lies clear of any border.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, const QPoint& at)
{
    // On release the held-buttons value is NoButton, as after a real release; press and double
    // click report the button as held. The global point is mapped from the local one.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendPlain(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    // For payload-free events such as Enter and Leave, delivered synchronously like the mouse
    // events.
    QApplication::sendEvent(widget, &event);
}

} // namespace

class WidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void messageStatics_data();
    void messageStatics();
    void messageConstructors_data();
    void messageConstructors();
    void dontShowAgainOnlyWithYes_data();
    void dontShowAgainOnlyWithYes();
    void messageParentGoneWhileOpen();
    void longMessageWraps();
    void pictureFollowsState_data();
    void pictureFollowsState();

    void buttonLabelStates_data();
    void buttonLabelStates();
    void buttonLabelLookFollowsState();

    void elidedButton_data();
    void elidedButton();
    void elidedButtonInARow();

    void headerWidget();
};

void WidgetsTest::messageStatics_data()
{
    // Each row gives the static to call, the buttons passed, how the watcher ends the dialog, and
    // the return expected: 1 for an accepting button, 0 for a rejecting one, the close button or
    // Escape.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("result");

    const Buttons okCancel = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    const Buttons yesNo = QDialogButtonBox::Yes | QDialogButtonBox::No;
    QTest::newRow("warning Ok") << "warning" << okCancel << "Ok" << 1;
    QTest::newRow("warning Cancel") << "warning" << okCancel << "Cancel" << 0;
    QTest::newRow("warning closed") << "warning" << okCancel << "close" << 0;
    QTest::newRow("warning Escape") << "warning" << okCancel << "escape" << 0;
    QTest::newRow("critical Ok") << "critical" << Buttons(QDialogButtonBox::Ok) << "Ok" << 1;
    QTest::newRow("critical closed") << "critical" << Buttons(QDialogButtonBox::Ok) << "close" << 0;
    QTest::newRow("information Yes") << "information" << yesNo << "Yes" << 1;
    QTest::newRow("information No") << "information" << yesNo << "No" << 0;
    // Any accepting button counts, not only Ok and Yes.
    QTest::newRow("warning Save") << "warning"
                                  << Buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel)
                                  << "Save" << 1;
    QTest::newRow("warning Save, Cancel")
        << "warning" << Buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel) << "Cancel" << 0;
    // A question asks Yes or No unless told otherwise.
    QTest::newRow("question Yes") << "question" << yesNo << "Yes" << 1;
    QTest::newRow("question No") << "question" << yesNo << "No" << 0;
    QTest::newRow("question Escape") << "question" << yesNo << "escape" << 0;
    // A question given other buttons shows those instead of Yes and No.
    QTest::newRow("question Ok, Cancel") << "question" << okCancel << "Ok" << 1;
}

void WidgetsTest::messageStatics()
{
    QFETCH(QString, kind);
    QFETCH(Buttons, buttons);
    QFETCH(QString, end);
    QFETCH(int, result);

    QWidget parent;
    QString title;
    QString text;
    QString state;
    // Starts true so that, if the watcher never ran, the check on the box fails as well as the
    // count of shown dialogs.
    bool boxShown = true;
    Buttons shownButtons;
    // Everything here runs while the static is still inside its modal loop; the checks after the
    // call see what was recorded.
    ModalWatcher watcher({[&](QDialog* dialog) {
        title = dialog->windowTitle();
        text = dialog->findChild<QLabel*>(QStringLiteral("labelText"))->text();
        state = iconStateOf(dialog);
        boxShown = checkBoxOf(dialog)->isVisible();
        shownButtons = buttonBoxOf(dialog)->standardButtons();
        QCOMPARE(dialog->parentWidget(), &parent);
        endDialog(dialog, end);
    }});

    const QString message = QStringLiteral("<b>Something</b> happened");
    int returned = -1;
    if (kind == QLatin1String("warning")) {
        returned = MsgDialog::warning(&parent, QStringLiteral("A title"), message, buttons);
    } else if (kind == QLatin1String("critical")) {
        returned = MsgDialog::critical(&parent, QStringLiteral("A title"), message, buttons);
    } else if (kind == QLatin1String("question")) {
        // Yes-and-No rows call the overload without buttons, testing its default; other rows pass
        // their buttons explicitly.
        returned = buttons == (QDialogButtonBox::Yes | QDialogButtonBox::No)
                       ? MsgDialog::question(&parent, QStringLiteral("A title"), message)
                       : MsgDialog::question(&parent, QStringLiteral("A title"), message, buttons);
    } else {
        returned = MsgDialog::information(&parent, QStringLiteral("A title"), message, buttons);
    }
    // Exactly one dialog per call.
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(returned, result);
    QCOMPARE(title, QStringLiteral("A title"));
    QCOMPARE(text, message);
    // A question is a confirmation: the warning picture.
    QCOMPARE(state, kind == QLatin1String("question") ? QStringLiteral("warning") : kind);
    // None of the static helpers shows the don't-show-again box.
    QVERIFY(!boxShown);
    QCOMPARE(shownButtons, buttons);
    // Nothing of the dialog is left behind.
    QVERIFY(parent.findChildren<MsgDialog*>().isEmpty());
}

void WidgetsTest::messageConstructors_data()
{
    // constructor selects one of five constructor forms; boxShown and buttons are what that form
    // must produce, the parent-only form giving the box with Yes and No.
    QTest::addColumn<int>("constructor");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<Buttons>("buttons");

    const Buttons yesNo = QDialogButtonBox::Yes | QDialogButtonBox::No;
    QTest::newRow("parent only") << 0 << true << yesNo;
    QTest::newRow("with box") << 1 << true << yesNo;
    QTest::newRow("without box") << 2 << false << yesNo;
    QTest::newRow("Ok without box") << 3 << false << Buttons(QDialogButtonBox::Ok);
    QTest::newRow("Ok and Cancel with box")
        << 4 << true << Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void WidgetsTest::messageConstructors()
{
    QFETCH(int, constructor);
    QFETCH(bool, boxShown);
    QFETCH(Buttons, buttons);

    QWidget parent;
    QScopedPointer<MsgDialog> dialog;
    switch (constructor) {
    case 0:
        dialog.reset(new MsgDialog(&parent));
        break;
    case 1:
        dialog.reset(new MsgDialog(true, &parent));
        break;
    case 2:
        dialog.reset(new MsgDialog(false, &parent));
        break;
    case 3:
        dialog.reset(new MsgDialog(false, QDialogButtonBox::Ok, &parent));
        break;
    default:
        dialog.reset(new MsgDialog(true, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &parent));
        break;
    }
    QCOMPARE(dialog->parentWidget(), &parent);
    QCOMPARE(dialog->objectName(), QStringLiteral("Dialog"));
    // isVisibleTo the dialog, because the dialog itself is never shown and isVisible would read
    // false for every row.
    QCOMPARE(checkBoxOf(dialog.data())->isVisibleTo(dialog.data()), boxShown);
    QCOMPARE(buttonBoxOf(dialog.data())->standardButtons(), buttons);
    // No context-help button in the title bar.
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    // SetFixedSize keeps the dialog at its layout's size hint, so a text change resizes it.
    QCOMPARE(dialog->layout()->sizeConstraint(), QLayout::SetFixedSize);
    // A new dialog shows the warning picture.
    QCOMPARE(iconStateOf(dialog.data()), QStringLiteral("warning"));
    QVERIFY(!dialog->isChecked());
    // A dialog that has not run yet reports Rejected, QDialog's initial result.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));

    dialog->setIconType(MsgDialog::Critical);
    // setIconType updates the picture's state property immediately.
    QCOMPARE(iconStateOf(dialog.data()), QStringLiteral("critical"));
    dialog->setText(QStringLiteral("Sure?"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("labelText"))->text(),
             QStringLiteral("Sure?"));
}

void WidgetsTest::dontShowAgainOnlyWithYes_data()
{
    // check ticks the box before the dialog is ended; result is what exec returns.
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("result");

    QTest::newRow("checked, Yes") << true << "Yes" << int(QDialog::Accepted);
    QTest::newRow("unchecked, No") << false << "No" << int(QDialog::Rejected);
    QTest::newRow("unchecked, Yes") << false << "Yes" << int(QDialog::Accepted);
    // Callers act on Accepted only: a checked box with the window closed
    // changes nothing although the box reads checked.
    QTest::newRow("checked, closed") << true << "close" << int(QDialog::Rejected);
    QTest::newRow("checked, Escape") << true << "escape" << int(QDialog::Rejected);
}

// While the box is ticked the No button is disabled, so "don't show again" can be confirmed only
// with Yes; the button follows the box in both directions.
void WidgetsTest::dontShowAgainOnlyWithYes()
{
    QFETCH(bool, check);
    QFETCH(QString, end);
    QFETCH(int, result);

    MsgDialog dialog;
    // Taken before exec so it can still be examined after the dialog has closed.
    QPushButton* no = buttonBoxOf(&dialog)->button(QDialogButtonBox::No);
    bool noEnabledWhileOpen = true;
    ModalWatcher watcher({[&](QDialog* shown) {
        if (check) {
            QTest::mouseClick(checkBoxOf(shown), Qt::LeftButton);
        }
        // Read while the dialog is open and after any tick.
        noEnabledWhileOpen = no->isEnabled();
        endDialog(shown, end);
    }});
    QCOMPARE(dialog.exec(), result);
    // The box keeps its state after exec returns, whatever ended the dialog.
    QCOMPARE(dialog.isChecked(), check);
    QCOMPARE(noEnabledWhileOpen, !check);

    // Unticking gives No back.
    checkBoxOf(&dialog)->setChecked(false);
    QVERIFY(no->isEnabled());
    checkBoxOf(&dialog)->setChecked(true);
    QVERIFY(!no->isEnabled());

    // A box without No: ticking has nothing to disable.
    MsgDialog okOnly(true, QDialogButtonBox::Ok, nullptr);
    checkBoxOf(&okOnly)->setChecked(true);
    QVERIFY(okOnly.isChecked());
    // With no No button, ticking still records the choice and leaves Ok usable.
    QVERIFY(buttonBoxOf(&okOnly)->button(QDialogButtonBox::Ok)->isEnabled());
}

void WidgetsTest::messageParentGoneWhileOpen()
{
    auto* parent = new QWidget;
    // Deleting the parent while the dialog runs also destroys the dialog, its child.
    ModalWatcher watcher({[&](QDialog*) { delete parent; }});
    const int result =
        MsgDialog::warning(parent, QStringLiteral("t"), QStringLiteral("m"), QDialogButtonBox::Ok);
    // The static still returns, with Rejected, after exactly one dialog was seen.
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(result, int(QDialog::Rejected));
}

// Word wrap on the message label is chosen per text: text with explicit breaks stays unwrapped and
// sets the width, while a long plain sentence wraps. The bound of ownWidth plus 120 is a margin
// that allows some growth but rules out the sentence on one line.
void WidgetsTest::longMessageWraps()
{
    const QString own = QStringLiteral(
        "<span style=\"color:#2C637D;\">Are you sure you wish to cancel this download?</span>"
        "<br/>Canceling will stop the download and remove the<br/>item from the list.");
    const QString sentence = QStringLiteral(
        "Oops! There's been a problem with loading this add-on. Please try again later or "
        "choose another add-on from the list; the add-on's own message is in the log.");
    MsgDialog dialog;
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("labelText"));
    QVERIFY(label);

    dialog.setText(own);
    // adjustSize resizes the dialog to its size hint for the current text.
    dialog.adjustSize();
    QVERIFY(!label->wordWrap());
    const int ownWidth = dialog.width();

    // A sentence far wider than the box wraps instead of widening it.
    dialog.setText(sentence);
    dialog.adjustSize();
    QVERIFY(label->wordWrap());
    QVERIFY2(dialog.width() < ownWidth + 120, qPrintable(QString::number(dialog.width())));
    // All of it shows: the label is as tall as its wrapped lines.
    dialog.show();
    // QTRY because the layout settles the label's height after showing; more than two font lines
    // tall means the sentence really took several lines.
    QTRY_VERIFY(label->height() > 2 * label->fontMetrics().height());
    // heightForWidth is the height the wrapped text needs at the label's current width, so a label
    // at least that tall clips no line.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    dialog.hide();

    // The next short text is laid out on its own lines again.
    dialog.setText(own);
    dialog.adjustSize();
    QVERIFY(!label->wordWrap());
    // Wrap is off again and the width matches the earlier one exactly, so nothing of the long
    // sentence's layout lingers.
    QCOMPARE(dialog.width(), ownWidth);
}

void WidgetsTest::pictureFollowsState_data()
{
    // state is the integer passed to setState, name the string it must produce, colour what the
    // sheet paints for that name; out-of-range values such as 7 and -1 fall back to warning.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("critical") << 1 << "critical" << QColor(Qt::red);
    QTest::newRow("information") << 2 << "information" << QColor(Qt::blue);
    QTest::newRow("warning") << 0 << "warning" << QColor(Qt::yellow);
    QTest::newRow("unknown reads as warning") << 7 << "warning" << QColor(Qt::yellow);
    QTest::newRow("negative reads as warning") << -1 << "warning" << QColor(Qt::yellow);
}

// The picture comes from the style sheet by the property: a change of state
// must show the new state's look at once.
void WidgetsTest::pictureFollowsState()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(QColor, colour);

    QWidget parent;
    parent.setStyleSheet(
        QStringLiteral("InformIMGLabel[state=\"critical\"] { background-color: red; }"
                       "InformIMGLabel[state=\"information\"] { background-color: blue; }"
                       "InformIMGLabel[state=\"warning\"] { background-color: yellow; }"));
    auto* label = new InformIMGLabel(&parent);
    // Large enough that the centre pixel falls inside the painted background.
    label->resize(70, 60);
    // Start from a state other than the row's.
    label->setState(state == 2 ? 1 : 2);
    QVERIFY(centreColour(label) != colour);

    label->setState(state);
    QCOMPARE(label->state(), name);
    // Grabbed right after setState with no event processing, which shows the new look applies
    // synchronously.
    QCOMPARE(centreColour(label), colour);
}

void WidgetsTest::buttonLabelStates_data()
{
    // Steps: e enter, l leave, p press, r release inside, o release outside,
    // d double click, P right press, R right release, - disable, + enable.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("doubleClicks");

    // A click needs a left press and then a left release inside; releasing outside returns to
    // normal, leaving while pressed stays pressed, the right button does nothing, and disabled
    // overrides every other state.
    QTest::newRow("new") << ""
                         << "normal" << 0 << 0;
    QTest::newRow("hovered") << "e"
                             << "hovered" << 0 << 0;
    QTest::newRow("hover ends") << "el"
                                << "normal" << 0 << 0;
    QTest::newRow("pressed") << "ep"
                             << "pressed" << 0 << 0;
    QTest::newRow("click") << "epr"
                           << "hovered" << 1 << 0;
    QTest::newRow("click without hover first") << "pr"
                                               << "hovered" << 1 << 0;
    QTest::newRow("leaving keeps it pressed") << "epl"
                                              << "pressed" << 0 << 0;
    QTest::newRow("released outside") << "eplo"
                                      << "normal" << 0 << 0;
    QTest::newRow("right button") << "ePR"
                                  << "normal" << 0 << 0;
    QTest::newRow("release without press") << "er"
                                           << "normal" << 0 << 0;
    // The double click counts as one more press, so its release clicks again.
    QTest::newRow("double click") << "eprdr"
                                  << "hovered" << 2 << 1;
    QTest::newRow("disabled") << "-"
                              << "disabled" << 0 << 0;
    QTest::newRow("disabled ignores the mouse") << "-eprdrl"
                                                << "disabled" << 0 << 0;
    QTest::newRow("enabled again") << "-e+"
                                   << "normal" << 0 << 0;
    QTest::newRow("enabled again clicks") << "-+epr"
                                          << "hovered" << 1 << 0;
    // Disabling between press and release discards the press: the release inside clicks nothing.
    QTest::newRow("disabled while pressed") << "ep-r"
                                            << "disabled" << 0 << 0;
}

void WidgetsTest::buttonLabelStates()
{
    QFETCH(QString, steps);
    QFETCH(QString, state);
    QFETCH(int, clicks);
    QFETCH(int, doubleClicks);

    // A bare, unshown label: every event reaches it through sendEvent.
    ButtonLabel label;
    label.resize(80, 30);
    QSignalSpy clicked(&label, &ButtonLabel::clicked);
    QSignalSpy doubleClicked(&label, &ButtonLabel::doubleClicked);
    // inside lies within the 80 by 30 label; outside, at x 200, is beyond its right edge.
    const QPoint inside(40, 15);
    const QPoint outside(200, 15);
    // Characters outside the legend match no case and are skipped.
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'e':
            sendPlain(&label, QEvent::Enter);
            break;
        case 'l':
            sendPlain(&label, QEvent::Leave);
            break;
        case 'p':
            sendMouse(&label, QEvent::MouseButtonPress, Qt::LeftButton, inside);
            break;
        case 'r':
            sendMouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton, inside);
            break;
        case 'o':
            sendMouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton, outside);
            break;
        case 'd':
            sendMouse(&label, QEvent::MouseButtonDblClick, Qt::LeftButton, inside);
            break;
        case 'P':
            sendMouse(&label, QEvent::MouseButtonPress, Qt::RightButton, inside);
            break;
        case 'R':
            sendMouse(&label, QEvent::MouseButtonRelease, Qt::RightButton, inside);
            break;
        case '-':
            label.setEnabled(false);
            break;
        case '+':
            label.setEnabled(true);
            break;
        }
    }
    QCOMPARE(label.state(), state);
    // state() and the "state" property must agree, because the style sheet reads the property.
    QCOMPARE(label.property("state").toString(), state);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(doubleClicked.count(), doubleClicks);
}

void WidgetsTest::buttonLabelLookFollowsState()
{
    // Each change of state restyles at once; the centre colour follows without any event
    // processing.
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("ButtonLabel { background-color: white; }"
                                        "ButtonLabel[state=\"hovered\"] { background-color: blue; }"
                                        "ButtonLabel[state=\"pressed\"] { background-color: red; }"
                                        "ButtonLabel[state=\"disabled\"] { background-color: "
                                        "green; }"));
    auto* label = new ButtonLabel(&parent);
    label->resize(80, 30);
    QCOMPARE(centreColour(label), QColor(Qt::white));
    sendPlain(label, QEvent::Enter);
    QCOMPARE(centreColour(label), QColor(Qt::blue));
    sendMouse(label, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(40, 15));
    QCOMPARE(centreColour(label), QColor(Qt::red));
    label->setEnabled(false);
    // The sheet's "green" is the CSS colour (0, 128, 0), not Qt::green.
    QCOMPARE(centreColour(label), QColor(0, 128, 0));
}

void WidgetsTest::elidedButton_data()
{
    QTest::addColumn<QString>("sheet");
    // For the padded row: 2 px border on each side plus 5 and 6 px padding gives 4 + 11 = 15.
    QTest::addColumn<int>("chrome"); // what the sheet puts around the text

    QTest::newRow("no border") << QStringLiteral("QPushButton { border: none; }") << 0;
    QTest::newRow("padding and border")
        << QStringLiteral("QPushButton { border: 2px solid black; padding: 0 5px 0 6px; }") << 15;
}

// The button's width is capped at its text width plus chrome; below that it elides at the right
// and keeps the full text for when room comes back.
void WidgetsTest::elidedButton()
{
    QFETCH(QString, sheet);
    QFETCH(int, chrome);

    QWidget window;
    window.setStyleSheet(sheet);
    auto* button = new ElidedButton(&window);
    const QString full = QStringLiteral("A rather long add-on name");
    button->setText(full);
    window.show();
    // Shown and exposed so that the style sheet and geometry are in effect before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int textWidth = button->fontMetrics().size(Qt::TextSingleLine, full).width();
    const int fullWidth = textWidth + chrome;
    QCOMPARE(button->text(), full);
    QCOMPARE(button->width(), fullWidth);
    // The size hint asks for exactly the full text plus chrome.
    QCOMPARE(button->sizeHint().width(), fullWidth);

    // It never grows wider than its text and what the sheet puts around it.
    button->resize(fullWidth + 100, button->height());
    // resize is clamped to the maximum width, which is the full width.
    QCOMPARE(button->width(), fullWidth);
    QCOMPARE(button->text(), full);

    // One pixel less and the text no longer fits.
    button->resize(fullWidth - 1, button->height());
    // One pixel short must already elide, so there is no rounding slack in the fit.
    QVERIFY2(button->text() != full, qPrintable(button->text()));

    // Narrower: cut at the right with an ellipsis, inside the padding.
    button->resize(fullWidth / 2, button->height());
    const QString cut = button->text();
    QVERIFY2(cut != full && cut.size() < full.size(), qPrintable(cut));
    // Either the single ellipsis character or three dots is accepted.
    QVERIFY(cut.endsWith(QChar(0x2026)) || cut.endsWith(QLatin1String("...")));
    QVERIFY(full.startsWith(cut.left(cut.size() - 1)));
    // The cut text fits in what is left inside border and padding: for the padded row, half the
    // width minus 15.
    QVERIFY(button->fontMetrics().horizontalAdvance(cut) <= fullWidth / 2 - chrome);
    // Still asking for the whole text.
    QCOMPARE(button->sizeHint().width(), fullWidth);

    // No room at all still shows that there is a text.
    button->setMinimumWidth(0);
    // The minimum was cleared first so that the resize can really reach 0.
    button->resize(0, button->height());
    QCOMPARE(button->text(), QStringLiteral("..."));

    // The full text was kept: wide again, all of it shows.
    button->resize(fullWidth, button->height());
    // Resizing back restores the full text, because the button elides from the kept original
    // rather than from its last shown text.
    QCOMPARE(button->text(), full);

    // A larger font measures the text again.
    QFont larger = button->font();
    // A font set in points reports pixelSize -1, so 30 px is used instead of doubling.
    larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 30);
    button->setFont(larger);
    // A font change recomputes the maximum width from the new metrics.
    QVERIFY(button->maximumWidth() > fullWidth);
    QCOMPARE(button->maximumWidth(),
             button->fontMetrics().size(Qt::TextSingleLine, full).width() + chrome);
}

// In a row with room to spare the whole text shows, also after the row was
// once too narrow for it.
void WidgetsTest::elidedButtonInARow()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QPushButton { border: 1px solid; padding: 0 4px; }"));
    auto* layout = new QHBoxLayout(&window);
    auto* button = new ElidedButton;
    // A small minimum lets the layout shrink the button below its text width.
    button->setMinimumWidth(10);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(button);
    // The stretch takes the rest of the row, so the button is not pushed to the right edge.
    layout->addStretch();
    const QString full = QStringLiteral("Old Cartoons");
    button->setText(full);
    window.resize(400, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QTRY because the layout gives the button its size only after showing.
    QTRY_COMPARE(button->text(), full);

    // 40 px cannot hold the text with its border, padding and the layout margins, so it elides.
    window.resize(40, 60);
    QTRY_VERIFY(button->text() != full);
    window.resize(400, 60);
    QTRY_COMPARE(button->text(), full);
    // With room again the button sits at its maximum width, not somewhere below it.
    QCOMPARE(button->width(), button->maximumWidth());
}

void WidgetsTest::headerWidget()
{
    // The owner is the widget the language change has to reach; installing and removing a
    // translator are each expected to change the header's text.
    uitest::RetranslatingWidget owner;
    auto* layout = new QVBoxLayout(&owner);
    auto* header = new HeaderWidget(&owner);
    layout->addWidget(header);
    layout->addStretch();
    owner.resize(400, 300);
    owner.show();

    auto* text = header->findChild<QLabel*>(QStringLiteral("lText"));
    auto* line = header->findChild<QWidget*>(QStringLiteral("wLine"));
    // A new header reads "Header" until given a text.
    QCOMPARE(text->text(), QStringLiteral("Header"));
    QCOMPARE(header->iconLabel(), header->findChild<QLabel*>(QStringLiteral("lIcon")));
    // The header's height stays at 67, with and without its line.
    QCOMPARE(header->height(), 67);

    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    header->setPixmap(picture);
    // pixmap(Qt::ReturnByValue) returns a copy of the label's pixmap, read here at one corner.
    QCOMPARE(header->iconLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0),
             QColor(Qt::green));

    // Without the line the strip keeps its height.
    header->setLineVisible(false);
    QVERIFY(!line->isVisible());
    QCOMPARE(header->height(), 67);
    header->setLineVisible(true);
    QVERIFY(line->isVisible());

    // A title bound by its owner follows the language.
    utilities::Tr::bind(header, &HeaderWidget::setText, uitext::Preferences::kPreferences);
    // Binding applies the text at once, in English while no translator is installed.
    QCOMPARE(text->text(), QStringLiteral("Preferences"));
    testsupport::FakeTranslator translator;
    translator.add("Preferences", "Preferences", "Preferences label", QStringLiteral("Optionen"));
    // Installing a translator makes Qt post LanguageChange, so the German text arrives only after
    // event processing, which QTRY provides.
    QCoreApplication::installTranslator(&translator);
    QTRY_COMPARE(text->text(), QStringLiteral("Optionen"));
    // Removing it posts another LanguageChange, and the English text comes back.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(text->text(), QStringLiteral("Preferences"));
}

// QTEST_MAIN supplies main with a plain QApplication, unlike the translation test, which builds
// its own Application.
QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
