/*
 * Checks that texts bound with Tr::bind follow the application's language at run time, that Qt's
 * own texts such as standard button labels and key names change only with a language the
 * application itself offers, and that an ElidedButton sizes itself to its text. main builds the
 * Application and sets the translation prefix before QTest runs the slots, because every test
 * reaches the translation machinery through the application instance. Window stands in for the
 * main window by retranslating its subtree on LanguageChange. Widgets under it therefore switch
 * only once that event is delivered, while an object parented to the application switches
 * synchronously inside setLanguage.
 */
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>

#include "application.h"
#include "elidedbutton.h"
#include "headerwidget.h"
#include "msgdialog.h"
#include "translation/tr.h"
#include "translation/translatable.h"
#include "translation/uitexts.h"

namespace Tr = utilities::Tr;

namespace {

// Answers a language change the way the main window does: its bound texts
// and those of everything below it are applied again.
class Window : public QWidget
{
protected:
    void changeEvent(QEvent* event) override
    {
        // Only LanguageChange triggers a retranslation; every event, that one included, is still
        // handed to QWidget afterwards.
        if (event->type() == QEvent::LanguageChange) {
            Tr::retranslateRecursive(this);
        }
        QWidget::changeEvent(event);
    }
};

int ruleCount(const QObject* object)
{
    // Counts the rules stored under Tr::kTranslationProperty; an object never bound has no such
    // property, and converting the empty QVariant gives an empty list, so the count is 0.
    return object->property(Tr::kTranslationProperty).value<Tr::TranslationRules>().size();
}

utilities::Translatable* translatableApplication()
{
    // Null when the application object does not implement Translatable; applicationIsTranslatable
    // checks this, and the other tests call through the result without checking it.
    return dynamic_cast<utilities::Translatable*>(QCoreApplication::instance());
}

} // namespace

// All slots share the one Application built in main, so a language set in one test is still in
// effect when the next starts; each test that switches language ends by switching back to English.
class UiTranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void applicationIsTranslatable();
    void everyBoundSetterFollowsTheLanguage();
    void qtTextsFollowOnlyAnInterfaceLanguage();
    void elidedButtonTakesTheWidthOfItsText();
};

void UiTranslationTest::applicationIsTranslatable()
{
    // Guards the remaining tests, which dereference translatableApplication() directly and so need
    // the instance to be both a QApplication and a Translatable.
    QVERIFY(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr);
    QVERIFY(translatableApplication() != nullptr);
}

// Binds one setter of each widget kind to a text id and checks the English result, the German
// result after a switch, and English again after switching back.
void UiTranslationTest::everyBoundSetterFollowsTheLanguage()
{
    Window window;
    auto* label = new QLabel(&window);
    auto* header = new HeaderWidget(&window);
    auto* dialog = new MsgDialog(&window);
    auto* autoPlay = new QCheckBox(&window);
    auto* pause = new QToolButton(&window);
    auto* filter = new QLineEdit(&window);
    auto* home = new ElidedButton(&window);
    auto* help = new QAction(&window);
    auto* tray = new QSystemTrayIcon(&window);
    // Not below a window: reached through the application object itself.
    QScopedPointer<QAction> show(new QAction(QCoreApplication::instance()));

    // The trailing argument is substituted into the translated text with arg(), as the expected
    // English for the message shows, and it is reapplied on every language switch.
    Tr::bind(&window, &QWidget::setWindowTitle, uitext::MainWindow::kDownloadManagerTitle,
             "Fennow");
    Tr::bind(label, &QLabel::setText, uitext::MainWindow::kPremiumUser);
    Tr::bind(header, &HeaderWidget::setText, uitext::Preferences::kPreferences);
    Tr::bind(dialog, &QWidget::setWindowTitle, uitext::MainWindow::kExitTitle);
    // A second bind on the same object adds a rule instead of replacing the first, so the dialog
    // ends up with one rule per setter.
    Tr::bind(dialog, &MsgDialog::setText, uitext::MainWindow::kExitQuestion, "Fennow");
    Tr::bind(autoPlay, &QAbstractButton::setText, uitext::MainWindow::kPlayAutomatically);
    Tr::bind(pause, &QAbstractButton::setText, uitext::MainWindow::kPause);
    Tr::bind(pause, &QWidget::setToolTip, uitext::MainWindow::kShowAddons);
    Tr::bind(filter, &QLineEdit::setPlaceholderText, uitext::PluginsWidget::kFilter);
    Tr::bind(home, &ElidedButton::setText, uitext::CategoriesWidget::kHome);
    Tr::bind(help, &QAction::setText, uitext::MainWindow::kHelp, "Fennow");
    Tr::bind(tray, &QSystemTrayIcon::setToolTip, uitext::MainWindow::kPlayerToolTip, "Fennow");
    Tr::bind(show.data(), &QAction::setText, uitext::MainWindow::kShow);

    // Pairs a name for failure messages with a getter and the expected text in each language, so a
    // single loop can check every binding for one language.
    struct Shown
    {
        const char* what;
        std::function<QString()> text;
        QString english;
        QString german;
    };
    // The header and message getters read inner labels by object name, because those widgets show
    // their text through a child QLabel.
    const QList<Shown> shown = {
        {"window title", [&] { return window.windowTitle(); }, "Fennow Download Manager",
         "Download-Manager von Fennow"},
        {"label", [&] { return label->text(); }, "Premium user?", "Premium-Nutzer?"},
        {"header", [&] { return header->findChild<QLabel*>("lText")->text(); }, "Preferences",
         "Einstellungen"},
        {"message title", [&] { return dialog->windowTitle(); }, "Exit", "Beenden"},
        {"message", [&] { return dialog->findChild<QLabel*>("labelText")->text(); },
         TranslatableText::translate(uitext::MainWindow::kExitQuestion).arg("Fennow"),
         "<span style=\"color:#2C637D;margin-bottom:14px;\">Möchten Sie Fennow wirklich "
         "beenden?</span><br/>Videowiedergabe und Downloads werden beim Schließen <br "
         "style=\"font-size:20px\"/>dieses Fensters angehalten."},
        {"check box", [&] { return autoPlay->text(); }, "Play videos automatically",
         "Videos automatisch abspielen"},
        {"tool button", [&] { return pause->text(); }, "Pause", "Anhalten"},
        {"tool tip", [&] { return pause->toolTip(); }, "Show Add-ons", "Add-ons anzeigen"},
        {"placeholder", [&] { return filter->placeholderText(); }, "Filter...", "Filtern..."},
        {"elided button", [&] { return home->text(); }, "Home", "Start"},
        {"action", [&] { return help->text(); }, "Fennow help...", "Hilfe zu Fennow..."},
        {"tray", [&] { return tray->toolTip(); }, "Fennow Player", "Fennow-Player"},
    };
    for (const Shown& item : shown) {
        QVERIFY2(item.text() == item.english, item.what);
    }
    // Two binds on the same object leave two rules; the label, bound once, keeps one.
    QCOMPARE(ruleCount(dialog), 2);
    QCOMPARE(ruleCount(pause), 2);
    QCOMPARE(ruleCount(label), 1);

    translatableApplication()->setLanguage(QStringLiteral("de"));
    // Under the application object the switch applies at once; the window
    // follows when its language-change event arrives.
    QCOMPARE(show->text(), QStringLiteral("&Anzeigen"));
    // No events have been processed yet, so the window's LanguageChange is still pending and the
    // label still reads English.
    QCOMPARE(label->text(), QStringLiteral("Premium user?"));
    // QTRY_COMPARE runs the event loop until the posted event is handled and Window retranslates
    // its children.
    QTRY_COMPARE(label->text(), QStringLiteral("Premium-Nutzer?"));
    for (const Shown& item : shown) {
        QVERIFY2(item.text() == item.german, item.what);
    }
    // Retranslating reapplies the existing rules without adding any, so the counts are unchanged
    // by the switch.
    QCOMPARE(ruleCount(dialog), 2);
    QCOMPARE(ruleCount(pause), 2);

    // Back to English so later tests start from it; again the application-parented action follows
    // at once, and the window follows on event delivery.
    translatableApplication()->setLanguage(QStringLiteral("en"));
    QCOMPARE(show->text(), QStringLiteral("&Show"));
    QTRY_COMPARE(label->text(), QStringLiteral("Premium user?"));
    for (const Shown& item : shown) {
        QVERIFY2(item.text() == item.english, item.what);
    }
}

void UiTranslationTest::qtTextsFollowOnlyAnInterfaceLanguage()
{
    // Fails early with a hint when Qt's German catalogue is missing, since the German expectations
    // below depend on it.
    QVERIFY2(QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_de.qm")),
             "Qt's translations are installed (scripts/install-deps.sh)");
    QWidget window;
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, &window);
    // Standard button texts plus the native text of the Paste shortcut, whose modifier name is
    // itself translated ("Ctrl" becomes "Strg").
    const auto shown = [buttons] {
        return QStringList{buttons->button(QDialogButtonBox::Yes)->text(),
                           buttons->button(QDialogButtonBox::No)->text(),
                           buttons->button(QDialogButtonBox::Cancel)->text(),
                           QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)};
    };
    const QStringList english{"&Yes", "&No", "Cancel", "Ctrl+V"};
    QCOMPARE(shown(), english);

    translatableApplication()->setLanguage(QStringLiteral("de"));
    QTRY_COMPARE(shown(), (QStringList{"&Ja", "&Nein", "Abbrechen", "Strg+V"}));

    // Qt knows French, Fennow does not: the interface stays English throughout.
    translatableApplication()->setLanguage(QStringLiteral("fr"));
    // Switching away from German must also drop Qt's German texts rather than leaving them in
    // place.
    QTRY_COMPARE(shown(), english);

    // German once more, then straight to English, so that leaving a loaded language for English
    // also restores Qt's texts.
    translatableApplication()->setLanguage(QStringLiteral("de"));
    QTRY_COMPARE(buttons->button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ja"));
    translatableApplication()->setLanguage(QStringLiteral("en"));
    QTRY_COMPARE(shown(), english);
}

void UiTranslationTest::elidedButtonTakesTheWidthOfItsText()
{
    ElidedButton button;
    const QString text = QStringLiteral("Select Add On");
    button.setText(text);
    // Measured with the button's own font, which is the width its maximum is compared against.
    const int textWidth = button.fontMetrics().size(Qt::TextSingleLine, text).width();
    QCOMPARE(button.text(), text);
    // The comparison leaves room for anything the style adds around the text.
    QVERIFY(button.maximumWidth() >= textWidth);
    QCOMPARE(button.width(), button.maximumWidth());

    // A shorter text narrows the button again.
    button.setText(QStringLiteral("Home"));
    QCOMPARE(button.text(), QStringLiteral("Home"));
    // "Home" is narrower than the earlier text, so a maximum below the old text width shows the
    // limit was lowered, not just kept.
    QVERIFY(button.maximumWidth() < textWidth);
}

int main(int argc, char* argv[])
{
    Application application(QStringLiteral("Fennow"), argc, argv);
    // Set once, after the application exists and before any slot switches language.
    utilities::Translatable::setTranslationPrefix(QStringLiteral("fennow"));
    UiTranslationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
