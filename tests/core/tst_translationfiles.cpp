#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <QtTest>

#include "faketranslator.h"
#include "translation/tr.h"
#include "translation/translatable.h"
#include "translation/translationfiles.h"
#include "translation/uitexts.h"

namespace Tr = utilities::Tr;

// Runs beside its own folder "Translations", which the build fills with
// files named to try the naming rules (see CMakeLists.txt).
class TranslationFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheFilesOfThePrefix_data();
    void listsTheFilesOfThePrefix();
    void languageCodeOfFile_data();
    void languageCodeOfFile();
    void displayNameComesFromTheFileOrTheLocale_data();
    void displayNameComesFromTheFileOrTheLocale();
    void displayNameIgnoresInstalledTranslators();
    void setLanguageLoadsTheFileOfTheCode_data();
    void setLanguageLoadsTheFileOfTheCode();

private:
    static QString madePath(const QString& code);
    static void makeFile(const QString& made);
    static QString exitText()
    {
        return TranslatableText::translate(uitext::MainWindow::kExitTitle);
    }
};

// Each function starts from the prefix the program sets at its start (main),
// not from the built-in one or the one an earlier function left.
void TranslationFilesTest::init()
{
    utilities::Translatable::setTranslationPrefix(QStringLiteral("fennow"));
}

void TranslationFilesTest::cleanup()
{
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("es")}) {
        const QString path = madePath(code);
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

QString TranslationFilesTest::madePath(const QString& code)
{
    return Tr::translationsDirectory() + QStringLiteral("/made_") + code + QStringLiteral(".qm");
}

// "made_de.qm" as the row names it: the German file "damaged", padded past
// any translation's size ("huge"), or naming dependencies ("self", "loop"
// with "made_es.qm"); a FIFO, a folder or a link to nowhere; or the German
// file as it is, to be cut short while in use ("cut").
void TranslationFilesTest::makeFile(const QString& made)
{
    QFile german(Tr::translationsDirectory() + QStringLiteral("/fennow_de.qm"));
    QVERIFY(german.open(QIODevice::ReadOnly));
    const QByteArray content = german.readAll();
    const QString path = madePath(QStringLiteral("de"));
    const auto write = [](const QString& to, const QByteArray& bytes) {
        QFile file(to);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    if (made == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (made == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (made == QLatin1String("vanished")) {
        QVERIFY(QFile::link(path + QStringLiteral(".gone"), path));
    } else if (made == QLatin1String("damaged")) {
        write(path, content.left(content.size() / 2) + "not a translation");
    } else if (made == QLatin1String("huge")) {
        write(path, content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(qint64(64) * 1024 * 1024)); // sparse
    } else if (made == QLatin1String("self")) {
        write(path,
              testsupport::withTranslationDependencies(content, {QStringLiteral("made_de"), path}));
    } else if (made == QLatin1String("loop")) {
        write(path, testsupport::withTranslationDependencies(content, {QStringLiteral("made_es")}));
        write(madePath(QStringLiteral("es")),
              testsupport::withTranslationDependencies(content, {QStringLiteral("made_de")}));
    } else {
        write(path, content);
    }
}

void TranslationFilesTest::listsTheFilesOfThePrefix_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("fennow") << "fennow"
                            << QStringList{"fennow_de.qm", "fennow_FR.QM", "fennow_pt_BR.qm",
                                           "fennow_x.qm"};
    QTest::newRow("translation") << "translation" << QStringList{"translation_de.qm"};
    QTest::newRow("no such files") << "nothing" << QStringList();
}

void TranslationFilesTest::listsTheFilesOfThePrefix()
{
    QFETCH(QString, base);
    QFETCH(QStringList, names);

    utilities::Translatable::setTranslationPrefix(base);
    const QDir directory(QCoreApplication::applicationDirPath() + QStringLiteral("/Translations"));
    QStringList expected;
    for (const QString& name : names) {
        expected.append(directory.absoluteFilePath(name));
    }
    QCOMPARE(Tr::translationsDirectory(), directory.absolutePath());
    QCOMPARE(Tr::availableTranslations(), expected);
}

void TranslationFilesTest::languageCodeOfFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("code");

    QTest::newRow("plain") << "fennow_de.qm"
                           << "de";
    QTest::newRow("upper case") << "fennow_DE.QM"
                                << "de";
    QTest::newRow("full path") << "/opt/fennow/Translations/fennow_fr.qm"
                               << "fr";
    QTest::newRow("region") << "fennow_pt_BR.qm"
                            << "br";
    QTest::newRow("one letter") << "fennow_x.qm" << QString();
    QTest::newRow("three letters") << "fennow_deu.qm" << QString();
    QTest::newRow("nothing before the underscore") << "_de.qm" << QString();
    QTest::newRow("no underscore") << "de.qm" << QString();
    QTest::newRow("other suffix") << "fennow_de.ts" << QString();
    QTest::newRow("suffix not at the end") << "fennow_de.qm.bak" << QString();
    QTest::newRow("space in code") << "fennow_d .qm" << QString();
    QTest::newRow("line feed after the name") << "fennow_de.qm\n" << QString();
    QTest::newRow("underscore in the folder only") << "/my_de/fennow.qm" << QString();
}

void TranslationFilesTest::languageCodeOfFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, code);
    QCOMPARE(Tr::languageCodeOfFile(fileName), code);
}

void TranslationFilesTest::displayNameComesFromTheFileOrTheLocale_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("the file names its language") << "fennow_de.qm"
                                                 << "de"
                                                 << "Deutsch (Deutsch)";
    QTest::newRow("from the locale") << "fennow_FR.QM"
                                     << "fr"
                                     << "français (French)";
    QTest::newRow("from the locale of the code") << "fennow_FR.QM"
                                                 << "de"
                                                 << "Deutsch (German)";
}

void TranslationFilesTest::displayNameComesFromTheFileOrTheLocale()
{
    QFETCH(QString, file);
    QFETCH(QString, code);
    QFETCH(QString, name);

    QTranslator translator;
    QVERIFY(translator.load(Tr::translationsDirectory() + QLatin1Char('/') + file));
    QCOMPARE(Tr::languageDisplayName(uitext::Preferences::kLanguageName, code, translator), name);
}

void TranslationFilesTest::displayNameIgnoresInstalledTranslators()
{
    testsupport::FakeTranslator installed(QStringLiteral("installed:"));
    QCoreApplication::installTranslator(&installed);
    QTranslator french;
    QVERIFY(french.load(QStringLiteral("fennow_FR.QM"), Tr::translationsDirectory()));
    QCOMPARE(
        Tr::languageDisplayName(uitext::Preferences::kLanguageName, QStringLiteral("fr"), french),
        QStringLiteral("français (French)"));
    QCoreApplication::removeTranslator(&installed);
}

void TranslationFilesTest::setLanguageLoadsTheFileOfTheCode_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("exit");
    // A file "made_de.qm" the test makes (see makeFile) in place of a built one.
    QTest::addColumn<QString>("made");

    QTest::newRow("German") << "fennow"
                            << "de"
                            << "Beenden" << QString();
    QTest::newRow("name in other case") << "fennow"
                                        << "fr"
                                        << "Quitter" << QString();
    QTest::newRow("no file for the code") << "fennow"
                                          << "xx"
                                          << "Exit" << QString();
    QTest::newRow("region file is not the language") << "fennow"
                                                     << "pt"
                                                     << "Exit" << QString();
    QTest::newRow("other prefix") << "translation"
                                  << "de"
                                  << "Exit (other prefix)" << QString();
    QTest::newRow("shorter name as fallback") << "backup"
                                              << "de"
                                              << "Exit (fallback)" << QString();
    QTest::newRow("damaged") << "made"
                             << "de"
                             << "Exit"
                             << "damaged";
    QTest::newRow("huge") << "made"
                          << "de"
                          << "Exit"
                          << "huge";
    QTest::newRow("FIFO") << "made"
                          << "de"
                          << "Exit"
                          << "fifo";
    QTest::newRow("unreadable: a folder") << "made"
                                          << "de"
                                          << "Exit"
                                          << "folder";
    QTest::newRow("vanished: a link to nowhere") << "made"
                                                 << "de"
                                                 << "Exit"
                                                 << "vanished";
    // The text stays as loaded: the file is read no more.
    QTest::newRow("cut in place while in use") << "made"
                                               << "de"
                                               << "Beenden"
                                               << "cut";
    // Dependencies are not loaded; the file's own texts are.
    QTest::newRow("names itself as a dependency") << "made"
                                                  << "de"
                                                  << "Beenden"
                                                  << "self";
    QTest::newRow("names a partner that names it back") << "made"
                                                        << "de"
                                                        << "Beenden"
                                                        << "loop";
}

void TranslationFilesTest::setLanguageLoadsTheFileOfTheCode()
{
    QFETCH(QString, base);
    QFETCH(QString, code);
    QFETCH(QString, exit);
    QFETCH(QString, made);

    if (!made.isEmpty()) {
        makeFile(made);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    utilities::Translatable translatable;
    QObject screen(QCoreApplication::instance());
    Tr::bind(&screen, &QObject::setObjectName, uitext::MainWindow::kExitTitle);

    // Start from another language so that a failed load must undo it.
    translatable.setLanguage(QStringLiteral("fr"));
    QCOMPARE(exitText(), QStringLiteral("Quitter"));

    utilities::Translatable::setTranslationPrefix(base);
    translatable.setLanguage(code);
    if (made == QLatin1String("cut")) {
        QFile file(madePath(QStringLiteral("de")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(0));
        file.close();
    }
    QCOMPARE(exitText(), exit);
    QCOMPARE(screen.objectName(), exit);

    utilities::Translatable::setTranslationPrefix(QStringLiteral("fennow"));
    translatable.setLanguage(QStringLiteral("xx"));
    QCOMPARE(exitText(), QStringLiteral("Exit"));
}

QTEST_GUILESS_MAIN(TranslationFilesTest)
#include "tst_translationfiles.moc"
