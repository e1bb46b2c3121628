/*
 * Drives the preferences, welcome and about dialogs through their child widgets, found by object
 * name, and checks what reaches the stored settings, the disk and the log. initTestCase places
 * translation files under a test-only prefix and loads storage. Before each test, init resets
 * every setting the tests touch and saves it, so each test and each data row starts from the same
 * stored state. Nested modal dialogs (message boxes, the file dialog, the account dialog) are
 * answered by ModalWatcher actions, which the tests list one per expected dialog in the order the
 * dialogs open. reloadSettings reads storage back from disk, so assertions after it see only what
 * was saved.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include "accounts/siteaccounts.h"
#include "application.h"
#include "buttonlabel.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/preferences.h"
#include "dialogs/welcomedialog.h"
#include "faketranslator.h"
#include "headerwidget.h"
#include "logcapture.h"
#include "modalwatcher.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "style/fennowstyle.h"
#include "translation/tr.h"
#include "translation/translatable.h"
#include "translation/translationfiles.h"
#include "translation/uitexts.h"
#include "utilities/utilities.h"
#include "widgettesting.h"

using testsupport::LogCapture;
using testsupport::ModalWatcher;
using uitest::child;
using utilities::Credentials;

namespace {

// Translation files of their own prefix, so that no other test sees them.
const char kPrefix[] = "prefstest";

// Reads the "lText" label inside the named HeaderWidget child. The language tests use it to see
// whether a dialog's header was retranslated.
QString headerText(QWidget* dialog, const char* header)
{
    return child<QLabel>(child<HeaderWidget>(dialog, header), "lText")->text();
}

// Turns a data column's bool into the message-box button, so one resetWarnings row answers Yes and
// the other answers No.
QDialogButtonBox::StandardButton yesOrNo(bool yes)
{
    return yes ? QDialogButtonBox::Yes : QDialogButtonBox::No;
}

// Answers the next message box with the given button, keeping its title and text.
ModalWatcher::Action answerMessage(QDialogButtonBox::StandardButton button,
                                   QString* title = nullptr, QString* text = nullptr)
{
    // The lambda captures the pointers by value, so the QStrings they point to must live until the
    // watcher runs it; every caller declares them in the same scope before the watcher. A null
    // pointer means that part is not recorded. The button is looked up by its standard role, not
    // by its text.
    return [=](QDialog* dialog) {
        if (title != nullptr) {
            *title = dialog->windowTitle();
        }
        if (text != nullptr) {
            *text = child<QLabel>(dialog, "labelText")->text();
        }
        child<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
    };
}

// Reads every storage back from disk: what the dialog saved, and only that.
void reloadSettings()
{
    settings::StorageManager::instance()->loadAll();
}

// Returns config.xml from the data directory as UTF-8, or an empty QString when it cannot be
// opened. On an empty text, a contains check against a non-empty packed account is simply false.
QString configText()
{
    QFile file(utilities::dataDirectory() + QStringLiteral("config.xml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Cross-casts the running application to Translatable so cleanupTestCase can set the language
// directly; dynamic_cast yields null if the instance is not one.
utilities::Translatable* translatableApplication()
{
    return dynamic_cast<utilities::Translatable*>(QCoreApplication::instance());
}

} // namespace

// Every private slot is run by QTest in declaration order, with init before each one and once for
// each row of its _data slot. The two members are shared by all tests and live for the whole run.
class PreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void applyOkCancel_data();
    void applyOkCancel();
    void exclusiveLimitOptions();
    void hiddenTrafficLimitIsClamped();
    void folderRefused_data();
    void folderRefused();
    void folderCheckLeavesFilesAlone();
    void relativeFolderStoredAsChecked();
    void tildeFolderIsTheHomeFolder_data();
    void tildeFolderIsTheHomeFolder();
    void browseForFolder();
    void languageList_data();
    void languageList();
    void languageSwitchReachesOpenWindows();
    void accountsRoundTrip();
    void accountsTab();
    void resetWarnings_data();
    void resetWarnings();

    void welcomeDemoButton();
    void welcomeWaysOut_data();
    void welcomeWaysOut();
    void welcomeWithoutAddons();
    void welcomeComesForward();
    void aboutTexts();

private:
    // Temporary directory, removed with the test object. init points the video folder at it, and
    // tests make their subfolders and files inside it.
    QTemporaryDir m_folders;
    // Paths of the translation files that initTestCase placed, deleted again in cleanupTestCase.
    QStringList m_translationFiles;
};

void PreferencesTest::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // Set before storage is loaded and before any Preferences is built, so the language list only
    // sees files named with this prefix.
    utilities::Translatable::setTranslationPrefix(QString::fromLatin1(kPrefix));
    reloadSettings();
    installApplicationStyle();

    // German as the build made it, a broken file and a valid one without a
    // name of its own for its language.
    const QDir translations(utilities::Tr::translationsDirectory());
    // The German translation built with the program; it is copied under the test prefix so that a
    // real file gives a "Deutsch" entry.
    const QString german = translations.filePath(QStringLiteral("fennow_de.qm"));
    QVERIFY2(QFile::exists(german), qPrintable(german));
    // Removes any leftover file of that name first, then writes the data and records the path for
    // cleanup.
    const auto place = [&](const QString& name, const QByteArray& data) {
        const QString path = translations.filePath(name);
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        m_translationFiles << path;
    };
    QFile germanFile(german);
    QVERIFY(germanFile.open(QIODevice::ReadOnly));
    place(QStringLiteral("prefstest_de.qm"), germanFile.readAll());
    // Not a translation at all: languageList expects no entry for it.
    place(QStringLiteral("prefstest_xx.qm"), QByteArray("not a translation file"));
    // The file header of Qt's compiled translations and nothing else.
    const QByteArray header = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    // Header only and an upper-case code in the file name. languageList expects it listed as
    // "français (French)" with data "fr", named by its language because it has no name of its own.
    place(QStringLiteral("prefstest_FR.qm"), header);
    // One that names itself as a dependency, which is not followed.
    const QString italian = translations.filePath(QStringLiteral("prefstest_it.qm"));
    // Lists itself, by base name and by full path, as its own dependency. Since dependencies are
    // not followed, loading ends, and the list shows "italiano (Italian)=it".
    place(QStringLiteral("prefstest_it.qm"),
          testsupport::withTranslationDependencies(header,
                                                   {QStringLiteral("prefstest_it"), italian}));
}

void PreferencesTest::cleanupTestCase()
{
    // Goes back to English before the files it may have loaded are deleted.
    translatableApplication()->setLanguage(QStringLiteral("en"));
    for (const QString& path : qAsConst(m_translationFiles)) {
        QFile::remove(path);
    }
}

void PreferencesTest::init()
{
    // These are the baseline values the tests compare against, e.g. applyOkCancel expects 3 and 5
    // back on every Cancel row.
    settings::LocalSettings_AutoPlay.setValue(true);
    settings::LocalSettings_PlayAfter.setValue(3);
    settings::LocalSettings_VideoFolder.setValue(m_folders.path());
    settings::LocalSettings_UnlimitedLabel.setValue(false);
    settings::LocalSettings_MaximumNumberLoads.setValue(5);
    settings::LocalSettings_IsTrafficLimited.setValue(false);
    settings::LocalSettings_TrafficLimitKbs.setValue(100);
    settings::ln.setValue(QStringLiteral("en"));
    settings::SiteSettings.setValue(QVariantMap());
    settings::TempSiteSettings.setValue(QVariantMap());
    // Writes the baseline to disk, so a reloadSettings in a test reads these values rather than
    // what an earlier row saved.
    settings::StorageManager::instance()->saveAll();
}

void PreferencesTest::applyOkCancel_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("stored");

    // Five edits times four endings gives 20 rows; only Apply and OK are expected to store.
    for (const char* edit : {"auto play", "percent", "folder", "unlimited", "maximum"}) {
        QTest::addRow("%s, Apply", edit) << edit << "apply" << true;
        QTest::addRow("%s, OK", edit) << edit << "ok" << true;
        QTest::addRow("%s, Cancel", edit) << edit << "cancel" << false;
        QTest::addRow("%s, closed", edit) << edit << "close" << false;
    }
}

// Edits stay in the controls until Apply or OK, which store and save them;
// Cancel and the close button drop them.
void PreferencesTest::applyOkCancel()
{
    QFETCH(QString, edit);
    QFETCH(QString, end);
    QFETCH(bool, stored);

    // Not yet on disk: the test checks that only a stored folder edit creates it.
    const QString newFolder = QDir::toNativeSeparators(m_folders.filePath(QStringLiteral("new")));
    Preferences dialog(nullptr, Preferences::GeneralTab);
    auto* apply = child<QPushButton>(&dialog, "buttonApply");
    // A freshly opened dialog has no edit, so Apply starts disabled.
    QVERIFY(!apply->isEnabled());
    if (edit == QLatin1String("auto play")) {
        child<QCheckBox>(&dialog, "cbAutoPlay")->click();
    } else if (edit == QLatin1String("percent")) {
        child<QSpinBox>(&dialog, "sbPercent")->setValue(42);
    } else if (edit == QLatin1String("folder")) {
        auto* folder = child<QLineEdit>(&dialog, "leFolder");
        // Selecting all first makes the typed text replace the old folder, going through the same
        // key input a user would give.
        folder->selectAll();
        QTest::keyClicks(folder, newFolder);
    } else if (edit == QLatin1String("unlimited")) {
        child<QCheckBox>(&dialog, "unlimitedLabel")->click();
    } else {
        child<QSpinBox>(&dialog, "sbMaxNum")->setValue(8);
    }
    // Any one of the five edits is enough to enable Apply.
    QVERIFY(apply->isEnabled());

    if (end == QLatin1String("apply")) {
        apply->click();
        QVERIFY(!apply->isEnabled());
    } else if (end == QLatin1String("ok")) {
        child<QPushButton>(&dialog, "buttonOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    } else {
        // Cancel and close are only seen when the dialog runs modally, so exec is used and the
        // watcher's one action ends it; both ways must give Rejected.
        ModalWatcher watcher({[&](QDialog* shown) {
            if (end == QLatin1String("cancel")) {
                child<QPushButton>(shown, "buttonCancel")->click();
            } else {
                shown->close();
            }
        }});
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    // Reads back from disk: values that were only applied in memory and not saved would be lost
    // here and fail the compare.
    reloadSettings();
    // Example: row "auto play, Apply" expects false (the baseline true was clicked off), while
    // "auto play, Cancel" expects true.
    QCOMPARE(settings::LocalSettings_AutoPlay.value(), !(stored && edit == "auto play"));
    QCOMPARE(settings::LocalSettings_PlayAfter.value(), stored && edit == "percent" ? 42 : 3);
    QCOMPARE(settings::LocalSettings_UnlimitedLabel.value(), stored && edit == "unlimited");
    QCOMPARE(settings::LocalSettings_MaximumNumberLoads.value(),
             stored && edit == "maximum" ? 8 : 5);
    // Compared as absolute paths because the stored form carries native separators and a trailing
    // separator.
    QCOMPARE(QDir(settings::LocalSettings_VideoFolder.value()).absolutePath(),
             QDir(stored && edit == "folder" ? newFolder : m_folders.path()).absolutePath());
    // The new folder is made by the check when stored, and only then.
    QCOMPARE(QFileInfo(newFolder).isDir(), stored && edit == "folder");
    // Removed so that the next row starts without it.
    QDir(newFolder).removeRecursively();
}

// The two limit check boxes work as a pair: unchecking one checks the other, and the count spin
// box is enabled only while the maximum box is checked.
void PreferencesTest::exclusiveLimitOptions()
{
    Preferences dialog(nullptr, Preferences::GeneralTab);
    auto* maximum = child<QCheckBox>(&dialog, "maximumNumberLoads");
    auto* unlimited = child<QCheckBox>(&dialog, "unlimitedLabel");
    auto* number = child<QSpinBox>(&dialog, "sbMaxNum");
    QVERIFY(maximum->isChecked() && !unlimited->isChecked() && number->isEnabled());

    unlimited->click();
    QVERIFY(!maximum->isChecked() && unlimited->isChecked() && !number->isEnabled());
    unlimited->click();
    QVERIFY(maximum->isChecked() && !unlimited->isChecked() && number->isEnabled());
    maximum->click();
    QVERIFY(!maximum->isChecked() && unlimited->isChecked() && !number->isEnabled());
    // Switching between them counts as an edit.
    QVERIFY(child<QPushButton>(&dialog, "buttonApply")->isEnabled());

    // The traffic row is kept but not shown.
    for (const char* name : {"cbTrafficLimit", "sbTrafficLimit", "labelTrafficLimit"}) {
        // isVisibleTo the dialog, because the dialog is never shown here.
        QVERIFY(!child<QWidget>(&dialog, name)->isVisibleTo(&dialog));
    }
}

void PreferencesTest::hiddenTrafficLimitIsClamped()
{
    // A stored 0 is below what the spin box shows.
    settings::LocalSettings_TrafficLimitKbs.setValue(0);
    Preferences dialog(nullptr, Preferences::GeneralTab);
    // The spin box shows 50 for the stored 0, and applying an unrelated edit writes that shown 50
    // back, without any reload from disk.
    QCOMPARE(child<QSpinBox>(&dialog, "sbTrafficLimit")->value(), 50);
    child<QCheckBox>(&dialog, "cbAutoPlay")->click();
    child<QPushButton>(&dialog, "buttonApply")->click();
    QCOMPARE(settings::LocalSettings_TrafficLimitKbs.value(), 50);
}

void PreferencesTest::folderRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("end");

    // /proc takes no new files or folders, not even from root.
    for (const char* end : {"ok", "apply"}) {
        QTest::addRow("no write access, %s", end)
            << "/proc"
            << "The folder \"/proc\" cannot be used, as there is no write access for "
               "Fennow Download Manager. Please choose another one."
            << end;
        QTest::addRow("cannot be made, %s", end)
            << "/proc/fennow/downloads"
            << "The folder \"/proc/fennow/downloads\" cannot be created. Please choose another "
               "one."
            << end;
        QTest::addRow("a file, %s", end) << "FILE"
                                         << "The folder \"FILE\" cannot be used, as there is no "
                                            "write access for Fennow Download Manager. Please "
                                            "choose another one."
                                         << end;
        QTest::addRow("below a file, %s", end)
            << "FILE/sub"
            << "The folder \"FILE/sub\" cannot be created. Please choose another one." << end;
        // Empty and all-blank text get the same message, so blanks alone count as no folder.
        QTest::addRow("empty, %s", end) << ""
                                        << "Please choose a folder for your downloads." << end;
        QTest::addRow("blank, %s", end) << "   "
                                        << "Please choose a folder for your downloads." << end;
    }
}

// A folder that cannot be used is refused with a message; the dialog stays
// open on the General tab, nothing is applied and the old folder stays.
void PreferencesTest::folderRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, end);

    // A plain file with known content; the "a file" rows use it as the folder and then check that
    // it was not touched.
    const QString file = QDir::toNativeSeparators(m_folders.filePath(QStringLiteral("a file")));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("downloaded");
    plain.close();
    // The message quotes the folder just as it was typed, so FILE is put into both columns the
    // same way.
    folder.replace(QLatin1String("FILE"), file);
    message.replace(QLatin1String("FILE"), file);

    // Opened on the Accounts tab so the test can see that a refusal brings the General tab (index
    // 0) forward.
    Preferences dialog(nullptr, Preferences::AccountsTab);
    // Shown and exposed, because focus is only checked on a visible window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A second edit, to show that nothing from the same Apply or OK is stored when the folder is
    // refused.
    child<QCheckBox>(&dialog, "cbAutoPlay")->click();
    auto* folderEdit = child<QLineEdit>(&dialog, "leFolder");
    folderEdit->setText(folder);
    QString title;
    QString text;
    ModalWatcher watcher({answerMessage(QDialogButtonBox::Ok, &title, &text)});
    if (end == QLatin1String("ok")) {
        child<QPushButton>(&dialog, "buttonOK")->click();
    } else {
        child<QPushButton>(&dialog, "buttonApply")->click();
    }
    // Exactly one message box per refused attempt.
    QCOMPARE(watcher.shown(), 1);
    // The product's name, not the key that translation files name it under.
    QCOMPARE(title, QStringLiteral("Fennow Download Manager"));
    // The message label holds rich text; it is turned into plain text and whitespace-simplified
    // before comparing.
    QTextDocument shown;
    shown.setHtml(text);
    QCOMPARE(shown.toPlainText().simplified(), message);
    // The dialog stays open even on OK, and the focus is on the folder field holding the refused
    // text as typed.
    QVERIFY(dialog.isVisible());
    QCOMPARE(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 0);
    QCOMPARE(dialog.focusWidget(), folderEdit);
    QCOMPARE(folderEdit->text(), folder);
    QVERIFY(child<QPushButton>(&dialog, "buttonApply")->isEnabled());
    // Still the folder init stored, in stored form: native separators with a trailing separator.
    QCOMPARE(settings::LocalSettings_VideoFolder.value(),
             QDir::toNativeSeparators(m_folders.path()) + QDir::separator());
    QVERIFY(settings::LocalSettings_AutoPlay.value());
    // The file is as it was.
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("downloaded"));
}

// Testing a folder for write access leaves what is in it as it was.
void PreferencesTest::folderCheckLeavesFilesAlone()
{
    // Files named "test" and "test-" are put in the folder beforehand.
    const QString folder = m_folders.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"test", "test-"}) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    QCOMPARE(Preferences::checkFolder(folder), Preferences::Usable);
    // After the check, the listing (hidden files included) holds just these two, and "test" keeps
    // its content: whatever the check writes is gone, and the existing files are not overwritten.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"test", "test-"}));
    QFile kept(QDir(folder).filePath(QStringLiteral("test")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("test"));

    // Made with its parents when missing.
    const QString deep = m_folders.filePath(QStringLiteral("a/b/c"));
    QCOMPARE(Preferences::checkFolder(deep), Preferences::Usable);
    QVERIFY(QDir(deep).exists());
    QVERIFY(QDir(deep).isEmpty());
}

// A relative folder is stored as the absolute folder that was checked, not
// as a text that a later run would read against another working folder.
void PreferencesTest::relativeFolderStoredAsChecked()
{
    const QString previous = QDir::currentPath();
    // Relative text is read against the working folder, so it is set to the temporary directory
    // and restored right after OK, before any compare can fail and leave it changed.
    QVERIFY(QDir::setCurrent(m_folders.path()));
    Preferences dialog(nullptr, Preferences::GeneralTab);
    auto* folder = child<QLineEdit>(&dialog, "leFolder");
    folder->selectAll();
    QTest::keyClicks(folder, QStringLiteral("relative/../videos"));
    child<QPushButton>(&dialog, "buttonOK")->click();
    QDir::setCurrent(previous);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Example: "relative/../videos" typed in <temp> is stored as <temp>/videos/, in native
    // separators with a trailing separator.
    QCOMPARE(settings::LocalSettings_VideoFolder.value(),
             QDir::toNativeSeparators(m_folders.filePath(QStringLiteral("videos"))) +
                 QDir::separator());
}

void PreferencesTest::tildeFolderIsTheHomeFolder_data()
{
    QTest::addColumn<QString>("typed");
    // Only a leading "~" followed by nothing or a slash means home; "~videos" is an ordinary
    // relative name under the working folder.
    QTest::addColumn<QString>("stored"); // HOME: the home folder, HERE: the working folder
    QTest::newRow("alone") << "~"
                           << "HOME/";
    QTest::newRow("with a folder") << "~/my videos"
                                   << "HOME/my videos/";
    QTest::newRow("a name beginning with it") << "~videos"
                                              << "HERE/~videos/";
}

// A leading "~" typed into the folder field stands for the home folder: that
// folder is checked (and made) and stored; other text is taken as it is.
void PreferencesTest::tildeFolderIsTheHomeFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // Placeholders are filled at run time so the rows need no real paths.
    stored.replace(QLatin1String("HOME"), QDir::homePath());
    stored.replace(QLatin1String("HERE"), m_folders.path());

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folders.path()));
    Preferences dialog(nullptr, Preferences::GeneralTab);
    auto* folder = child<QLineEdit>(&dialog, "leFolder");
    folder->selectAll();
    QTest::keyClicks(folder, typed);
    child<QPushButton>(&dialog, "buttonOK")->click();
    QDir::setCurrent(previous);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(settings::LocalSettings_VideoFolder.value(), stored);
    // The stored folder exists, because the check made it if it was missing.
    QVERIFY(QFileInfo(stored).isDir());
    // No folder literally named "~" was made in the working folder.
    QVERIFY(!QFileInfo::exists(m_folders.filePath(QStringLiteral("~"))));
}

void PreferencesTest::browseForFolder()
{
    // Made beforehand so the file dialog can select an existing folder.
    const QString chosen = m_folders.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(chosen));
    Preferences dialog(nullptr, Preferences::GeneralTab);
    QString caption;
    QString startFolder;
    // Two actions for the two browse clicks: the first reads the dialog and accepts the chosen
    // folder, the second cancels.
    ModalWatcher watcher({[&](QDialog* shown) {
                              auto* files = qobject_cast<QFileDialog*>(shown);
                              // The modal must be a QFileDialog object for the watcher to read and
                              // drive it.
                              QVERIFY(files != nullptr);
                              caption = files->windowTitle();
                              startFolder = files->directory().absolutePath();
                              files->selectFile(chosen);
                              QMetaObject::invokeMethod(files, "accept");
                          },
                          [](QDialog* shown) { shown->reject(); }});
    child<QPushButton>(&dialog, "pbBrowse")->click();
    QCOMPARE(caption, QStringLiteral("Download to:"));
    // The file dialog starts at the folder currently in the field, here the one init stored.
    QCOMPARE(startFolder, QDir(m_folders.path()).absolutePath());
    QCOMPARE(QDir(child<QLineEdit>(&dialog, "leFolder")->text()).absolutePath(),
             QDir(chosen).absolutePath());
    QVERIFY(child<QPushButton>(&dialog, "buttonApply")->isEnabled());

    // Cancelled, the text stays.
    child<QPushButton>(&dialog, "buttonApply")->click();
    child<QPushButton>(&dialog, "pbBrowse")->click();
    QCOMPARE(watcher.shown(), 2);
    QCOMPARE(QDir(child<QLineEdit>(&dialog, "leFolder")->text()).absolutePath(),
             QDir(chosen).absolutePath());
    QVERIFY(!child<QPushButton>(&dialog, "buttonApply")->isEnabled());
}

void PreferencesTest::languageList_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("English stored") << "en"
                                    << "English (English)";
    QTest::newRow("German stored") << "de"
                                   << "Deutsch (Deutsch)";
    QTest::newRow("French stored") << "fr"
                                   << "français (French)";
    // The self-dependent file still loads and can be the stored choice.
    QTest::newRow("stored file names itself as a dependency") << "it"
                                                              << "italiano (Italian)";
    // No entry of its own: the first one shows.
    QTest::newRow("unknown code") << "zz"
                                  << "English (English)";
    // Codes match exactly: "DE" is not the stored "de" entry.
    QTest::newRow("upper case does not match") << "DE"
                                               << "English (English)";
}

// One entry per translation file that loads, named by the file's own
// translation or else by its language; a broken file gives none.
void PreferencesTest::languageList()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    // Set before the dialog is built, since the dialog picks its current entry from this stored
    // value.
    settings::ln.setValue(stored);
    Preferences dialog(nullptr, Preferences::GeneralTab);
    auto* languages = child<QComboBox>(&dialog, "comboBoxLanguage");
    QStringList entries;
    // Each entry is turned into "text=code", so both the shown name and the item data are compared
    // in one list.
    for (int index = 0; index < languages->count(); ++index) {
        entries << languages->itemText(index) + QLatin1Char('=') +
                       languages->itemData(index).toString();
    }
    // English needs no file and is always there.
    QCOMPARE(entries, QStringList({"English (English)=en", "Deutsch (Deutsch)=de",
                                   "français (French)=fr", "italiano (Italian)=it"}));
    QCOMPARE(languages->currentText(), shown);
    // Picking the stored language when the dialog opens is not an edit.
    QVERIFY(!child<QPushButton>(&dialog, "buttonApply")->isEnabled());
}

// Applying a language switches every open window at once, and the choice
// is in the program's settings file for the next start.
void PreferencesTest::languageSwitchReachesOpenWindows()
{
    uitest::RetranslatingWidget window;
    auto* label = new QLabel(&window);
    // The label's text follows the bound text key whenever the language changes.
    utilities::Tr::bind(label, &QLabel::setText, uitext::MainWindow::kPremiumUser);
    window.show();

    // Parented to the window, which stands for another open window of the program.
    Preferences dialog(&window, Preferences::GeneralTab);
    auto* languages = child<QComboBox>(&dialog, "comboBoxLanguage");
    QCOMPARE(languages->currentText(), QStringLiteral("English (English)"));
    languages->setCurrentIndex(languages->findData(QStringLiteral("de")));
    // Choosing an entry in the combo box does not switch the language; only Apply does.
    QCOMPARE(headerText(&dialog, "wPreference"), QStringLiteral("Preferences"));
    child<QPushButton>(&dialog, "buttonApply")->click();
    QCOMPARE(settings::ln.value(), QStringLiteral("de"));
    // The dialog itself at once, the other window with its language event.
    QCOMPARE(headerText(&dialog, "wPreference"), QStringLiteral("Einstellungen"));
    // The other window gets its language event through the event loop, so QTRY_COMPARE waits for
    // it.
    QTRY_COMPARE(label->text(), QStringLiteral("Premium-Nutzer?"));
    // The choice must also be in the QSettings store under these organization and application
    // names, read through a fresh QSettings object.
    QCOMPARE(QSettings(QStringLiteral("Fennow"), QStringLiteral("Fennow"))
                 .value(QStringLiteral("ln"))
                 .toString(),
             QStringLiteral("de"));

    // And back to the program's own language.
    languages->setCurrentIndex(languages->findData(QStringLiteral("en")));
    child<QPushButton>(&dialog, "buttonApply")->click();
    QCOMPARE(headerText(&dialog, "wPreference"), QStringLiteral("Preferences"));
    QTRY_COMPARE(label->text(), QStringLiteral("Premium user?"));
}

// Accounts added and edited through the account dialog are saved at once;
// a removal reaches config.xml with OK. No account data reaches the log.
void PreferencesTest::accountsRoundTrip()
{
    // Collects the log output while the test runs; it is checked at the end for any account data.
    LogCapture log;
    Preferences dialog(nullptr, Preferences::AccountsTab);
    auto* list = child<QListWidget>(&dialog, "listCreds");
    auto* edit = child<QToolButton>(&dialog, "editCredButton");
    auto* remove = child<QToolButton>(&dialog, "delCredButton");
    QCOMPARE(list->count(), 0);
    // With no account, or no selection, edit and remove stay disabled.
    QVERIFY(!edit->isEnabled() && !remove->isEnabled());

    // Makes a watcher action that fills the account dialog and presses OK. An empty host leaves
    // the host combo as it is, which the edit step relies on to keep the same host.
    const auto fill = [](const QString& login, const QString& password, const QString& host) {
        return [=](QDialog* shown) {
            if (!host.isEmpty()) {
                auto* hosts = child<QComboBox>(shown, "hostersComboBox");
                hosts->setCurrentIndex(hosts->findText(host));
            }
            auto* loginEdit = child<QLineEdit>(shown, "usernameLineEdit");
            auto* passwordEdit = child<QLineEdit>(shown, "passwordLineEdit");
            loginEdit->setText(login);
            passwordEdit->setText(password);
            child<QDialogButtonBox>(shown, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        };
    };
    // The first action answers the add click and the second the edit click.
    ModalWatcher watcher({fill(QStringLiteral("alice"), QStringLiteral("first-secret"),
                               QStringLiteral("turbobit.net")),
                          fill(QStringLiteral("alice2"), QStringLiteral("second-secret"), {})});
    child<QToolButton>(&dialog, "addCredButton")->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("turbobit.net"));
    QVERIFY(edit->isEnabled() && remove->isEnabled());
    // Reading back from disk shows that the add was saved at once, before any OK.
    reloadSettings();
    QCOMPARE(siteAccount(QStringLiteral("turbobit.net")).password, QStringLiteral("first-secret"));

    list->setCurrentRow(0);
    edit->click();
    QCOMPARE(watcher.shown(), 2);
    // Editing keeps the edited row selected.
    QCOMPARE(list->currentRow(), 0);
    reloadSettings();
    QCOMPARE(siteAccount(QStringLiteral("turbobit.net")).login, QStringLiteral("alice2"));
    // The account in its stored, packed form; config.xml must hold it after the edit.
    const QString packed = packCredentials(siteAccount(QStringLiteral("turbobit.net")));
    QVERIFY(configText().contains(packed));

    // "No" keeps it; "Yes" takes it out, and OK saves that.
    watcher.add(answerMessage(QDialogButtonBox::No));
    remove->click();
    QCOMPARE(list->count(), 1);
    QString question;
    watcher.add(answerMessage(QDialogButtonBox::Yes, nullptr, &question));
    remove->click();
    QCOMPARE(question, QStringLiteral("Are you sure you want to delete turbobit.net account?"));
    QCOMPARE(list->count(), 0);
    QVERIFY(!edit->isEnabled() && !remove->isEnabled());
    // The removal is still only in memory: the file holds the account until OK.
    QVERIFY(configText().contains(packed));
    child<QPushButton>(&dialog, "buttonOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!configText().contains(packed));
    reloadSettings();
    // An account that is not stored comes back with an empty host.
    QVERIFY(siteAccount(QStringLiteral("turbobit.net")).host.isEmpty());

    // "secret" appears in both passwords and "alice" starts both logins, so none of these
    // fragments, nor the packed form, may appear in the log.
    for (const QString& secret : {QStringLiteral("secret"), QStringLiteral("alice"), packed}) {
        QVERIFY2(!log.text().contains(secret), qPrintable(secret));
    }
}

void PreferencesTest::accountsTab()
{
    // Added out of order: the list shows a.example first, so it is sorted.
    setSiteAccount(
        Credentials(QStringLiteral("b.example"), QStringLiteral("u"), QStringLiteral("p")));
    setSiteAccount(
        Credentials(QStringLiteral("a.example"), QStringLiteral("u"), QStringLiteral("p")));
    // A free-user answer is no account to list.
    setSiteAccount(Credentials(QStringLiteral("free.example"), QString(), QString()));

    Preferences onAccounts(nullptr, Preferences::AccountsTab);
    auto* list = child<QListWidget>(&onAccounts, "listCreds");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("a.example"));
    QCOMPARE(child<QTabWidget>(&onAccounts, "tabWidget")->currentIndex(), 1);
    // Opening straight on the Accounts tab selects no row.
    QCOMPARE(list->currentRow(), -1);

    Preferences onGeneral(nullptr, Preferences::GeneralTab);
    onGeneral.show();
    QVERIFY(QTest::qWaitForWindowExposed(&onGeneral));
    // On a shown dialog, switching to the Accounts tab selects the first row and puts the focus on
    // the list.
    child<QTabWidget>(&onGeneral, "tabWidget")->setCurrentIndex(1);
    QCOMPARE(child<QListWidget>(&onGeneral, "listCreds")->currentRow(), 0);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&onGeneral, "listCreds"));
}

void PreferencesTest::resetWarnings_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void PreferencesTest::resetWarnings()
{
    QFETCH(bool, confirm);

    // Every warning is hidden and a cookie value is set, so the reset has something to undo.
    settings::LocalSettings_ShowCancelWarning.setValue(false);
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::LocalSettings_ShowExitWarning.setValue(false);
    settings::LocalSettings_ZippedCookies.setValue(QStringLiteral("cookies"));
    setSiteAccount(
        Credentials(QStringLiteral("kept.example"), QStringLiteral("u"), QStringLiteral("p")));
    QVariantMap accounts = settings::SiteSettings.value();
    // A value that is not an account in the site map: the reset drops it on Yes, and the valid
    // account stays either way.
    accounts.insert(QStringLiteral("broken.example"), QStringLiteral("not an account"));
    settings::SiteSettings.setValue(accounts);

    Preferences dialog(nullptr, Preferences::GeneralTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString title;
    QString text;
    ModalWatcher watcher({answerMessage(yesOrNo(confirm), &title, &text)});
    // A ButtonLabel, so it is pressed with a mouse click.
    QTest::mouseClick(child<ButtonLabel>(&dialog, "resetWDialogs"), Qt::LeftButton);
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(title, QStringLiteral("Reset all warning dialogs"));
    QVERIFY(text.startsWith(QLatin1String("All warning dialogs you've once hidden")));

    // On Yes the three flags are true, the cookies empty and the broken entry gone; on No all of
    // it is as set above.
    QCOMPARE(settings::LocalSettings_ShowCancelWarning.value(), confirm);
    QCOMPARE(settings::LocalSettings_ShowWelcomeDialog.value(), confirm);
    QCOMPARE(settings::LocalSettings_ShowExitWarning.value(), confirm);
    QCOMPARE(settings::LocalSettings_ZippedCookies.value().isEmpty(), confirm);
    QCOMPARE(settings::SiteSettings.value().contains(QStringLiteral("broken.example")), !confirm);
    QVERIFY(settings::SiteSettings.value().contains(QStringLiteral("kept.example")));
    // Changed in memory only, and no edit of the dialog.
    QVERIFY(!child<QPushButton>(&dialog, "buttonApply")->isEnabled());
}

void PreferencesTest::welcomeDemoButton()
{
    // No samples: the demo button is hidden.
    settings::RemoteSettings_SampleURLs.setValue(QString());
    WelcomeDialog without(nullptr);
    QVERIFY(!child<QPushButton>(&without, "demoButton")->isVisibleTo(&without));
    // Samples that are no web links give no demo: the button would only
    // clear the completed downloads away.
    settings::RemoteSettings_SampleURLs.setValue(
        QStringLiteral("file:///etc/passwd javascript:alert(1)"));
    WelcomeDialog noWebLinks(nullptr);
    QVERIFY(!child<QPushButton>(&noWebLinks, "demoButton")->isVisibleTo(&noWebLinks));

    // Two web links on separate lines: the button shows and is the default button.
    settings::RemoteSettings_SampleURLs.setValue(
        QStringLiteral("http://a.example/demo.mp4\nhttp://b.example/demo.mp4"));
    WelcomeDialog with(nullptr);
    QVERIFY(child<QPushButton>(&with, "demoButton")->isVisibleTo(&with));
    QVERIFY(child<QPushButton>(&with, "demoButton")->isDefault());
    QCOMPARE(with.windowTitle(), QStringLiteral("First time to Fennow Download Manager?"));
    // No context-help button, and a fixed size because the minimum equals the maximum.
    QVERIFY(!(with.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(child<QLabel>(&with, "welcomeLabel")->text().contains(QLatin1String(":/logo.png")));
    QCOMPARE(with.minimumSize(), QSize(718, 490));
    QCOMPARE(with.maximumSize(), QSize(718, 490));
}

void PreferencesTest::welcomeWaysOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("showNextTime");

    // Four ways out, each with the box ticked and unticked, gives 8 rows. showNextTime follows the
    // box alone, and only the demo button asks for a demo.
    QTest::newRow("Close") << "close button" << false << false << false;
    QTest::newRow("Close, box unticked") << "close button" << true << false << true;
    QTest::newRow("demo") << "demo" << false << true << false;
    QTest::newRow("demo, box unticked") << "demo" << true << true << true;
    // Every way out keeps what the box says.
    QTest::newRow("title bar") << "title bar" << false << false << false;
    QTest::newRow("title bar, box unticked") << "title bar" << true << false << true;
    QTest::newRow("Escape") << "escape" << false << false << false;
    QTest::newRow("Escape, box unticked") << "escape" << true << false << true;
}

void PreferencesTest::welcomeWaysOut()
{
    QFETCH(QString, way);
    QFETCH(bool, untick);
    QFETCH(bool, demo);
    QFETCH(bool, showNextTime);

    // One web link, so the demo button is there to press.
    settings::RemoteSettings_SampleURLs.setValue(QStringLiteral("http://a.example/demo.mp4"));
    // The other value beforehand: each way out must write the setting.
    settings::LocalSettings_ShowWelcomeDialog.setValue(!showNextTime);
    // A parent window that is never shown; the dialog runs modally with exec.
    QWidget window;
    WelcomeDialog dialog(&window);
    ModalWatcher watcher({[&](QDialog* shown) {
        if (untick) {
            child<QCheckBox>(shown, "dontShowCheckBox")->click();
        }
        if (way == QLatin1String("close button")) {
            child<QPushButton>(shown, "cancelButton")->click();
        } else if (way == QLatin1String("demo")) {
            child<QPushButton>(shown, "demoButton")->click();
        } else if (way == QLatin1String("escape")) {
            QTest::keyClick(shown, Qt::Key_Escape);
        } else {
            shown->close();
        }
    }});
    // Every way out, the demo included, ends the dialog as Rejected; the demo request is read
    // separately.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(dialog.isDemoRequested(), demo);
    QCOMPARE(settings::LocalSettings_ShowWelcomeDialog.value(), showNextTime);
}

void PreferencesTest::welcomeWithoutAddons()
{
    // Without the add-on flag: the channels label is hidden, the description shows, and the
    // frame's style sheet sets the alternative background image.
    settings::RemoteSettings_xbmc_DASH_addon.setValue(false);
    WelcomeDialog without(nullptr);
    QVERIFY(!child<QLabel>(&without, "channelsLabel")->isVisibleTo(&without));
    QVERIFY(child<QWidget>(&without, "welcomeFrame")
                ->styleSheet()
                .contains(QLatin1String(":/welcome_bg_noxbmc.png")));
    QVERIFY(child<QLabel>(&without, "descriptionLabel")->isVisibleTo(&without));

    // With the flag, the label shows and the frame has no style sheet of its own.
    settings::RemoteSettings_xbmc_DASH_addon.setValue(true);
    WelcomeDialog with(nullptr);
    QVERIFY(child<QLabel>(&with, "channelsLabel")->isVisibleTo(&with));
    QVERIFY(child<QWidget>(&with, "welcomeFrame")->styleSheet().isEmpty());
}

void PreferencesTest::welcomeComesForward()
{
    WelcomeDialog dialog(nullptr);
    QVERIFY(!dialog.isVisible());
    // Any message text makes the hidden dialog show.
    dialog.startOnMessage(QStringLiteral("anything"));
    QVERIFY(dialog.isVisible());
}

void PreferencesTest::aboutTexts()
{
    AboutDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Fennow"));
    QCOMPARE(headerText(&dialog, "wHeader"), QStringLiteral("About Fennow"));
    QCOMPARE(child<QLabel>(&dialog, "lBrand")->text(), QStringLiteral("Fennow"));
    QCOMPARE(child<QLabel>(&dialog, "lVersion")->text(), QStringLiteral("Version 4.0.0.3175"));
    QCOMPARE(child<QLabel>(&dialog, "lCopyright")->text(),
             QStringLiteral("Copyright (C) 2013 Tremak. All rights reserved."));
    // The link label's HTML must hold the link and its shown text, and the label opens links
    // externally.
    const QString link = child<QLabel>(&dialog, "lRef")->text();
    QVERIFY2(link.contains(QLatin1String("href=\"https://www.fennow.invalid/\"")),
             qPrintable(link));
    QVERIFY(link.contains(QLatin1String(">www.fennow.invalid</a>")));
    QVERIFY(child<QLabel>(&dialog, "lRef")->openExternalLinks());
    // No context-help button, a fixed size and OK as the only button.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.minimumSize(), QSize(400, 200));
    QCOMPARE(dialog.maximumSize(), QSize(400, 200));
    QCOMPARE(child<QDialogButtonBox>(&dialog, "buttonBox")->standardButtons(),
             QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok));
}

int main(int argc, char* argv[])
{
    // The program's own Application is built under a test name before any slot runs, so
    // translatableApplication can cast it; qExec then runs the slots and their data rows in
    // declaration order.
    Application application(QStringLiteral("FennowPreferencesTest"), argc, argv);
    PreferencesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preferences.moc"
