/*
 * Tests the translation layer at three levels. First, the catalogue records (TranslatableText) and
 * the German .ts/.qm files, partly by running lupdate and parsing its XML output into Triple
 * values. Second, the Tr binding of a setter to a text rule and the later retranslation of one
 * object or a whole object tree. Third, Translatable::setLanguage loading and releasing
 * translators. Screen objects log each setter call in the shared setterCalls list, so the tests
 * can see which objects were called and in what order. cleanup runs after every test: it removes
 * and deletes any fake translator and clears that list.
 */
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include "faketranslator.h"
#include "residentgrowth.h"
#include "translation/tr.h"
#include "translation/translatable.h"
#include "translation/translationfiles.h"
#include "translation/uitexts.h"

// Registration lets TranslatableText serve as a QTest data column.
Q_DECLARE_METATYPE(TranslatableText)

using testsupport::FakeTranslator;
namespace Tr = utilities::Tr;

namespace {

// Every setter call of every Screen, in order; a pointer that turns up here
// after its object was deleted means a dead object was called.
QList<const QObject*> setterCalls;

// A QObject with two text setters that records each call.
class Screen : public QObject
{
public:
    explicit Screen(QObject* parent = nullptr)
        : QObject(parent)
    {}

    void setText(const QString& text)
    {
        // The call is logged before the hook runs, so an object the hook deletes still shows
        // exactly one call.
        setterCalls.append(this);
        m_text = text;
        // Only setText counts calls; setToolTip leaves m_textCalls alone.
        ++m_textCalls;
        notify();
    }
    void setToolTip(const QString& toolTip)
    {
        setterCalls.append(this);
        m_toolTip = toolTip;
        notify();
    }

    // A hook may delete this object, the hook included: call a copy.
    void notify() const
    {
        if (onSet) {
            const std::function<void()> hook = onSet;
            // After the hook returns, this object may already be gone, so nothing below touches a
            // member.
            hook();
        }
    }

    QString m_text;
    QString m_toolTip;
    int m_textCalls = 0;
    // Left empty unless a test sets it, in which case notify does nothing.
    std::function<void()> onSet;
};

// A second type with the same inherited setter, used to show that delegates of different types
// never compare equal.
class DerivedScreen : public Screen
{};

int ruleCount(const QObject* object)
{
    // When the property is missing or holds something else, value gives default rules and the
    // count is 0.
    return object->property(Tr::kTranslationProperty).value<Tr::TranslationRules>().size();
}

// One <message> of a .ts file.
struct Triple
{
    QString context;
    QString source;
    QString comment;
    // Separates an absent <comment> from an empty one, because a translator lookup then needs
    // nullptr rather than "".
    bool hasComment = false;
    // The translation, or one text per plural form.
    QStringList translations;
    // "unfinished", "vanished", "obsolete", or empty for a finished one.
    QString type;

    // An absent comment and an empty one give the same key. For example, "Unknown" in MainWindow
    // with no comment gives "MainWindow|Unknown|".
    QString key() const { return context + '|' + source + '|' + comment; }
};

// Reads a <translation> element: its text, or its plural forms.
QStringList readTranslation(QXmlStreamReader& xml)
{
    // Plain character data collects into text. A numerusform is read whole, so its text never
    // reaches text. An empty <translation/> yields {""}, which translationFaults reports as
    // "empty".
    QString text;
    QStringList forms;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
            forms.append(xml.readElementText());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("translation")) {
            // Stopping at </translation> leaves the reader just past the element for
            // readTsMessages.
            break;
        }
    }
    return forms.isEmpty() ? QStringList{text} : forms;
}

// The messages of a .ts file as (context, source, comment) triples with
// their translations.
QList<Triple> readTsMessages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives an empty list, which the callers' size and emptiness checks
        // then catch.
        return {};
    }
    QList<Triple> triples;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        // A <name> sets the context for every message that follows, up to the next <name>.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Each <message> opens a new triple. The <source>, <comment> and <translation>
            // elements after it fill that latest triple.
            triples.append(Triple{context, QString(), QString(), false, {}, QString()});
        } else if (xml.name() == QLatin1String("source")) {
            triples.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            triples.last().comment = xml.readElementText();
            triples.last().hasComment = true;
        } else if (xml.name() == QLatin1String("translation")) {
            // The type is empty when the attribute is absent, which marks a finished translation.
            triples.last().type = xml.attributes().value(QLatin1String("type")).toString();
            triples.last().translations = readTranslation(xml);
        }
    }
    return triples;
}

// The texts lupdate reads from the given files and folders, as the build's
// lupdate target reads them; none when lupdate fails.
QList<Triple> extractTexts(const QStringList& inputs)
{
    // The temporary folder and texts.ts are removed on return, after readTsMessages has read them.
    QTemporaryDir work;
    const QString extracted = work.filePath(QStringLiteral("texts.ts"));
    // The build hands its lupdate options over as one '|'-separated string.
    QStringList arguments = QString::fromUtf8(FENNOW_LUPDATE_OPTIONS).split(QLatin1Char('|'));
    arguments << inputs << QStringLiteral("-ts") << extracted;
    QProcess lupdate;
    lupdate.start(QStringLiteral(FENNOW_LUPDATE), arguments);
    // The result is an empty list with a warning when there is no temporary folder, when lupdate
    // takes longer than 60 s, or when it exits with a nonzero code.
    if (!work.isValid() || !lupdate.waitForFinished(60000) || lupdate.exitCode() != 0) {
        qWarning() << "lupdate failed:" << lupdate.readAllStandardError();
        return {};
    }
    return readTsMessages(extracted);
}

// The numbered placeholders of a text (%1, %L2, ...), each once.
QSet<QString> numberedPlaceholders(const QString& text)
{
    // The optional L is outside the capture, so "%1" and "%L1" both give "1". "%n" has no digit
    // and is not matched. For example, "%1 of %2" and "%2: %1" both give {"1", "2"}.
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d+)"));
    QSet<QString> found;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        found.insert(matches.next().captured(1));
    }
    return found;
}

// Accelerator marks: an "&" before a character, not "&&" (a plain "&")
// and not an entity such as "&nbsp;".
int acceleratorCount(const QString& text)
{
    // The pattern is anchored at the start, and it is matched against the text from the "&"
    // onwards.
    static const QRegularExpression entity(QStringLiteral("^&(#\\d+|[A-Za-z]+);"));
    int count = 0;
    // The loop stops one short of the end, so a trailing "&" is never counted.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            continue;
        }
        // "&&" skips both characters. For example, "Save && &Quit" counts 1: the pair is skipped
        // and "&Q" is counted. "& x" and "&nbsp;" count nothing.
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
        } else if (!text.at(i + 1).isSpace() && !entity.match(text.mid(i)).hasMatch()) {
            ++count;
        }
    }
    return count;
}

// What keeps a translation from shipping, one "source: fault" per fault:
// unfinished or stale entries, empty texts, placeholders lost or made up,
// accelerator marks lost or added.
QStringList translationFaults(const QList<Triple>& messages)
{
    QStringList faults;
    for (const Triple& message : messages) {
        const auto fault = [&](const char* what) {
            faults.append(message.source + QStringLiteral(": ") + QLatin1String(what));
        };
        if (!message.type.isEmpty()) {
            // A nonempty type becomes the fault text itself, such as "Gone: vanished".
            fault(qPrintable(message.type));
        }
        bool hasCount = false;
        for (const QString& form : message.translations) {
            // The else-if chain reports at most one fault per form, checking in the order empty,
            // placeholders, accelerator.
            if (form.isEmpty()) {
                fault("empty");
            } else if (numberedPlaceholders(form) != numberedPlaceholders(message.source)) {
                fault("placeholders");
            } else if (acceleratorCount(form) != acceleratorCount(message.source)) {
                fault("accelerator");
            }
            // hasCount is true if any single form holds %n.
            hasCount = hasCount || form.contains(QLatin1String("%n"));
        }
        // A plural form may spell its number out ("eine Datei"); not every one.
        if (message.source.contains(QLatin1String("%n")) && !hasCount) {
            fault("placeholders");
        }
    }
    return faults;
}

} // namespace

class TranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void catalogueTextsAreExact_data();
    void catalogueTextsAreExact();
    void catalogueIsReadByLupdateAndTranslatedInGerman();
    void translationFaultsAreFound();
    void germanCoversEveryTextOfTheSources();
    void sameSourceTextIsTranslatedPerContext();

    void bindAppliesAtOnceAndAgainAfterSwitch();
    void bindingTheSameSetterAgainKeepsOneRule();
    void twoSettersKeepTwoRules();
    void fixedTextAndCatalogueRuleReplaceEachOther();
    void argumentsGoInAfterTheTranslation_data();
    void argumentsGoInAfterTheTranslation();
    void nullObjectsAndForeignValues();
    void delegatesCompareBySetterAndType();

    void deepTreeIsAppliedOncePerObject();
    void destroyedObjectIsNeverCalled();
    void objectDeletedByAnotherSetterIsSkipped();
    void objectDeletingItselfStopsItsRules();

    void setLanguageSwitchesAndFallsBackToEnglish();

private:
    // A QPointer goes null if the translator is deleted elsewhere, so cleanup never deletes it
    // twice.
    QPointer<QTranslator> m_fake;
};

void TranslationTest::initTestCase()
{
    // The prefix is set before any load, and it names the fennow_de.qm file whose presence is
    // checked next.
    utilities::Translatable::setTranslationPrefix(QStringLiteral("fennow"));
    QVERIFY2(QFile::exists(Tr::translationsDirectory() + QStringLiteral("/fennow_de.qm")),
             "the build puts the German translation beside the executable");
}

void TranslationTest::cleanup()
{
    // Removing the translator returns later tests to the untranslated source texts.
    if (m_fake) {
        QCoreApplication::removeTranslator(m_fake);
        delete m_fake;
    }
    setterCalls.clear();
}

void TranslationTest::catalogueTextsAreExact_data()
{
    QTest::addColumn<TranslatableText>("record");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comment");

    // Each row pins the exact source text, including leading spaces, quotes, line feeds and the
    // accelerator mark, and pins whether a comment exists.
    QTest::newRow("leading spaces") << uitext::CredsDialog::kPurchaseAccountText << "CredsDialog"
                                    << "  Which website are you interested in?"
                                    << "Purchase account dialog text";
    QTest::newRow("leading space, percent sign")
        << uitext::InstallProgressDialog::kPercentComplete << "InstallProgressDialog"
        << " % Complete"
        << "Completeness label";
    QTest::newRow("quotes in html")
        << uitext::AddLinks::kNoLinksInClipboard << "AddLinks"
        << "<span style=\"color:#2C637D;\">No valid links were found in clipboard.</span><br/>"
           "Copy links and click 'Paste' again."
        << "No links in clipboard error message text";
    QTest::newRow("html without comment")
        << uitext::MainWindow::kExitQuestion << "MainWindow"
        << "<span style=\"color:#2C637D;margin-bottom:14px;\">Are you sure you wish to exit "
           "%1?</span><br/>Video playback and download will be stopped when <br "
           "style=\"font-size:20px\"/>closing this window."
        << QString();
    QTest::newRow("line feed") << uitext::MainWindow::kNoInternetForAddons << "MainWindow"
                               << "No Internet Connection\nYou must be online in order to "
                                  "download and play XBMC plugins"
                               << "No Internet message text";
    QTest::newRow("two line feeds")
        << uitext::Preferences::kResetWarningsQuestion << "Preferences"
        << "All warning dialogs you've once hidden will now appear again.\nAfter returning them "
           "you will still be able to hide them back.\nAre you sure you wish to continue?"
        << "Reset warnings dialog text";
    QTest::newRow("mnemonic") << uitext::MainWindow::kQuit << "MainWindow"
                              << "&Quit"
                              << "Quit label";
}

void TranslationTest::catalogueTextsAreExact()
{
    QFETCH(TranslatableText, record);
    QFETCH(QString, context);
    QFETCH(QString, text);
    QFETCH(QString, comment);

    QCOMPARE(QString::fromLatin1(record.context), context);
    // The source text comes back unchanged here because no installed translator matches it.
    QCOMPARE(TranslatableText::translate(record), text);
    // A null QString in the comment column stands for a record whose comment pointer is null.
    QCOMPARE(record.comment == nullptr, comment.isNull());
    if (!comment.isNull()) {
        QCOMPARE(QString::fromLatin1(record.comment), comment);
    }
    QCOMPARE(record.n, -1);
}

void TranslationTest::catalogueIsReadByLupdateAndTranslatedInGerman()
{
    // The update dialogs keep their records beside them.
    const QList<Triple> catalogue =
        extractTexts({QStringLiteral(FENNOW_SOURCE_DIR "/src/core/translation"),
                      QStringLiteral(FENNOW_SOURCE_DIR "/src/server/updatedialogtexts.h")});
    // The count of texts lupdate finds in the catalogue folder and the update dialog texts. Adding
    // or removing a record changes it.
    QCOMPARE(catalogue.size(), 110);

    QHash<QString, QString> shipped;
    for (const Triple& message :
         readTsMessages(QStringLiteral(FENNOW_SOURCE_DIR "/translations/fennow_de.ts"))) {
        // value(0) gives the first plural form, or an empty QString when there is no translation.
        shipped.insert(message.key(), message.translations.value(0));
    }
    QTranslator german;
    QVERIFY(german.load(QStringLiteral("fennow_de"), Tr::translationsDirectory()));
    for (const Triple& message : catalogue) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        const QString where = message.context + QStringLiteral(" / ") + message.source;
        // Both the .ts entry and the compiled .qm must hold the text. The comment is passed only
        // when the message has one, so the lookup matches the disambiguation.
        QVERIFY2(!shipped.value(message.key()).isEmpty(), qPrintable(where));
        QVERIFY2(!german
                      .translate(context.constData(), source.constData(),
                                 message.hasComment ? comment.constData() : nullptr)
                      .isEmpty(),
                 qPrintable(where));
    }
}

void TranslationTest::translationFaultsAreFound()
{
    const QList<Triple> sample =
        readTsMessages(QStringLiteral(FENNOW_SOURCE_DIR "/tests/core/translations/faults.ts"));
    // The expected faults follow the file's message order, one line per fault, so 9 messages can
    // give 7 lines.
    QCOMPARE(sample.size(), 9);
    QCOMPARE(translationFaults(sample), (QStringList{
                                            "Unfinished: unfinished",
                                            "Empty: empty",
                                            "Gone: vanished",
                                            "Waiting (%1 sec.): placeholders",
                                            "Version %1: placeholders",
                                            "&Quit: accelerator",
                                            "%n file(s): empty",
                                        }));
}

// Every text of the sources and forms, as lupdate reads them, has a finished
// German translation that keeps its placeholders and accelerators: a new
// text cannot ship in English unnoticed.
void TranslationTest::germanCoversEveryTextOfTheSources()
{
    const QList<Triple> shipped =
        readTsMessages(QStringLiteral(FENNOW_SOURCE_DIR "/translations/fennow_de.ts"));
    // An unreadable file would otherwise pass with no faults.
    QVERIFY(!shipped.isEmpty());
    const QStringList faults = translationFaults(shipped);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    QSet<QString> translated;
    for (const Triple& message : shipped) {
        translated.insert(message.key());
    }
    QStringList untranslated;
    // All of src is scanned, not just the catalogue, so texts in forms and other folders count
    // too.
    const QList<Triple> sources = extractTexts({QStringLiteral(FENNOW_SOURCE_DIR "/src")});
    for (const Triple& message : sources) {
        if (!translated.contains(message.key())) {
            untranslated.append(message.context + QStringLiteral(" / ") + message.source);
        }
    }
    QVERIFY2(untranslated.isEmpty(),
             qPrintable(QStringLiteral("not in translations/fennow_de.ts (run the target "
                                       "fennow_lupdate and translate):\n") +
                        untranslated.join(QLatin1Char('\n'))));
    // The catalogue and the forms of every folder are read.
    QVERIFY(sources.size() > 110);
}

void TranslationTest::sameSourceTextIsTranslatedPerContext()
{
    // add is a FakeTranslator member, which the QPointer<QTranslator> cannot reach.
    auto* fake = new FakeTranslator();
    m_fake = fake;
    // The same source text appears in two contexts, with and without a comment, and each must get
    // its own translation.
    fake->add("MainWindow", "Unknown", nullptr, QStringLiteral("size unknown"));
    fake->add("PluginsNode", "Unknown", "Unknown label", QStringLiteral("version unknown"));
    fake->add("AboutDialog", "About %1", "About dialog header", QStringLiteral("header"));
    fake->add("MainWindow", "About %1", nullptr, QStringLiteral("menu"));
    QCoreApplication::installTranslator(fake);

    QCOMPARE(TranslatableText::translate(uitext::MainWindow::kUnknown),
             QStringLiteral("size unknown"));
    QCOMPARE(TranslatableText::translate(uitext::PluginsNode::kUnknown),
             QStringLiteral("version unknown"));
    QCOMPARE(TranslatableText::translate(uitext::AboutDialog::kHeader), QStringLiteral("header"));
    QCOMPARE(TranslatableText::translate(uitext::MainWindow::kAbout), QStringLiteral("menu"));
}

void TranslationTest::bindAppliesAtOnceAndAgainAfterSwitch()
{
    QObject root;
    auto* screen = new Screen(&root);

    // bind applies the text at once, returns what it applied, and stores the rules in the object's
    // property.
    const QString applied = Tr::bind(screen, &Screen::setText, uitext::MainWindow::kStatusQueued);
    QCOMPARE(applied, QStringLiteral("Queued"));
    QCOMPARE(screen->m_text, QStringLiteral("Queued"));
    QCOMPARE(screen->m_textCalls, 1);
    QCOMPARE(QString::fromLatin1(screen->property(Tr::kTranslationProperty).typeName()),
             QStringLiteral("utilities::Tr::TranslationRules"));

    m_fake = new FakeTranslator(QStringLiteral("de:"));
    QCoreApplication::installTranslator(m_fake);
    // Installing a translator calls no setter by itself; only retranslate does.
    QCOMPARE(screen->m_text, QStringLiteral("Queued")); // nothing happens by itself
    Tr::retranslateRecursive(&root);
    QCOMPARE(screen->m_text, QStringLiteral("de:Queued"));
    QCOMPARE(screen->m_textCalls, 2);

    QCoreApplication::removeTranslator(m_fake);
    // The rule keeps the record rather than the translated text, so once the translator is
    // removed, English returns.
    Tr::retranslate(screen);
    QCOMPARE(screen->m_text, QStringLiteral("Queued"));
}

void TranslationTest::bindingTheSameSetterAgainKeepsOneRule()
{
    Screen screen;
    // Ten binds to one setter leave one rule, and the last one, kResume, wins.
    for (int i = 0; i < 5; ++i) {
        Tr::bind(&screen, &Screen::setText, uitext::MainWindow::kPause);
        Tr::bind(&screen, &Screen::setText, uitext::MainWindow::kResume);
    }
    QCOMPARE(ruleCount(&screen), 1);

    m_fake = new FakeTranslator(QStringLiteral("de:"));
    QCoreApplication::installTranslator(m_fake);
    screen.m_textCalls = 0;
    Tr::retranslate(&screen);
    QCOMPARE(screen.m_text, QStringLiteral("de:Resume"));
    QCOMPARE(screen.m_textCalls, 1);
}

void TranslationTest::twoSettersKeepTwoRules()
{
    Screen screen;
    // The extra argument fills %1 after translation: the fake gives "de:%1 Download Manager",
    // which becomes "de:Fennow Download Manager".
    Tr::bind(&screen, &Screen::setText, uitext::MainWindow::kDownloadManagerTitle, "Fennow");
    Tr::bind(&screen, &Screen::setToolTip, uitext::MainWindow::kShowAddons);
    // Rules are per setter, so this bind replaces the kShowAddons tooltip rule and leaves the text
    // rule in place.
    Tr::bind(&screen, &Screen::setToolTip, uitext::MainWindow::kCloseAddons);
    QCOMPARE(ruleCount(&screen), 2);

    m_fake = new FakeTranslator(QStringLiteral("de:"));
    QCoreApplication::installTranslator(m_fake);
    Tr::retranslate(&screen);
    QCOMPARE(screen.m_text, QStringLiteral("de:Fennow Download Manager"));
    QCOMPARE(screen.m_toolTip, QStringLiteral("de:Close Add-ons"));
}

void TranslationTest::fixedTextAndCatalogueRuleReplaceEachOther()
{
    Screen screen;
    Tr::bind(&screen, &Screen::setText, uitext::MainWindow::kPlayVideo);
    // A plain QString replaces the catalogue rule for the same setter and is never translated, so
    // retranslate keeps "Fixed".
    QCOMPARE(Tr::bind(&screen, &Screen::setText, QStringLiteral("Fixed")), QStringLiteral("Fixed"));
    QCOMPARE(ruleCount(&screen), 1);

    m_fake = new FakeTranslator(QStringLiteral("de:"));
    QCoreApplication::installTranslator(m_fake);
    Tr::retranslate(&screen);
    QCOMPARE(screen.m_text, QStringLiteral("Fixed"));

    // Binding a TranslationRule brings the catalogue text back, already translated by the fake.
    Tr::bind(&screen, &Screen::setText, Tr::TranslationRule(uitext::MainWindow::kPlayVideo));
    QCOMPARE(screen.m_text, QStringLiteral("de:Play video"));
    QCoreApplication::removeTranslator(m_fake);
    Tr::retranslate(&screen);
    QCOMPARE(screen.m_text, QStringLiteral("Play video"));
}

void TranslationTest::argumentsGoInAfterTheTranslation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");

    // Rows cover a moved placeholder, swapped placeholders, a literal percent after %1, an
    // argument that itself holds "%2" and is not expanded again, and a null translation, where the
    // fake gets no entry and the source text shows.
    QTest::newRow("placeholder moves")
        << "%1 Download Manager"
        << "Download-Manager von %1" << QStringList{"Fennow"} << "Download-Manager von Fennow";
    QTest::newRow("placeholders swap") << "%1 of %2"
                                       << "%2: %1" << QStringList{"3", "7"} << "7: 3";
    QTest::newRow("percent after placeholder") << "%1% ready to play"
                                               << "%1% bereit" << QStringList{"42"} << "42% bereit";
    QTest::newRow("argument holding a placeholder")
        << "Welcome to %1"
        << "Willkommen bei %1" << QStringList{"%2 x"} << "Willkommen bei %2 x";
    QTest::newRow("no translation")
        << "Version %1" << QString() << QStringList{"4.0"} << "Version 4.0";
}

void TranslationTest::argumentsGoInAfterTheTranslation()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);

    const QByteArray sourceText = source.toLatin1();
    const TranslatableText record = makeTranslatableText("Test", sourceText.constData());
    auto* fake = new FakeTranslator();
    m_fake = fake;
    if (!translation.isNull()) {
        fake->add("Test", sourceText.constData(), nullptr, translation);
    }
    QCoreApplication::installTranslator(fake);

    Screen screen;
    const QVector<QString> values(arguments.begin(), arguments.end());
    QCOMPARE(Tr::bind(&screen, &Screen::setText, Tr::TranslationRule(record, values)), shown);
    QCOMPARE(screen.m_text, shown);
    // Clearing the text first shows that retranslate puts the arguments in again on its own.
    screen.m_text.clear();
    Tr::retranslate(&screen);
    QCOMPARE(screen.m_text, shown);
}

void TranslationTest::nullObjectsAndForeignValues()
{
    Screen* nothing = nullptr;
    // A null object gives a null QString, and the retranslate calls on nullptr must simply return.
    QVERIFY(Tr::bind(nothing, &Screen::setText, uitext::MainWindow::kCancel).isNull());
    QVERIFY(Tr::bind(nothing, &Screen::setText, QStringLiteral("x")).isNull());
    Tr::retranslate(nullptr);
    Tr::retranslateRecursive(nullptr);

    Screen neverBound;
    // An object never bound gets no setter call, and retranslation does not create the property.
    Tr::retranslateRecursive(&neverBound);
    QCOMPARE(neverBound.m_textCalls, 0);
    QVERIFY(!neverBound.property(Tr::kTranslationProperty).isValid());

    Screen foreign;
    // A property of another type is ignored by retranslate and replaced by bind.
    foreign.setProperty(Tr::kTranslationProperty, QStringLiteral("not rules"));
    Tr::retranslate(&foreign);
    QCOMPARE(foreign.m_textCalls, 0);
    Tr::bind(&foreign, &Screen::setText, uitext::MainWindow::kCancel);
    QCOMPARE(ruleCount(&foreign), 1);
    QCOMPARE(foreign.m_text, QStringLiteral("Cancel"));
}

void TranslationTest::delegatesCompareBySetterAndType()
{
    Screen first;
    Screen second;
    DerivedScreen derived;
    const Tr::QStringSetterDelegateImpl<Screen> text(&first, &Screen::setText);
    const Tr::QStringSetterDelegateImpl<Screen> otherObject(&second, &Screen::setText);
    const Tr::QStringSetterDelegateImpl<Screen> toolTip(&first, &Screen::setToolTip);
    const Tr::QStringSetterDelegateImpl<DerivedScreen> otherType(&derived, &Screen::setText);

    // Delegates are equal with the same setter and the same type, whatever the object, and their
    // hashes agree.
    QVERIFY(text.equals(otherObject));
    QCOMPARE(text.hash(), otherObject.hash());
    QVERIFY(!text.equals(toolTip));
    // Different template types never compare equal, checked in both directions.
    QVERIFY(!text.equals(otherType));
    QVERIFY(!otherType.equals(text));
}

void TranslationTest::deepTreeIsAppliedOncePerObject()
{
    QObject window;
    auto* frame = new QObject(&window);
    auto* panel = new QObject(frame);
    auto* label = new Screen(panel);
    auto* sibling = new Screen(&window);
    Tr::bind(label, &Screen::setText, uitext::MainWindow::kPremiumUser);
    Tr::bind(sibling, &Screen::setText, uitext::MainWindow::kOpenFolder);
    // bind already called each setter once, so the counts restart from zero.
    label->m_textCalls = 0;
    sibling->m_textCalls = 0;

    // The walk reaches the label through the plain QObject frame and panel. Starting from panel,
    // it reaches only the label.
    Tr::retranslateRecursive(&window);
    QCOMPARE(label->m_textCalls, 1);
    QCOMPARE(sibling->m_textCalls, 1);
    Tr::retranslateRecursive(panel);
    QCOMPARE(label->m_textCalls, 2);
    QCOMPARE(sibling->m_textCalls, 1);
}

void TranslationTest::destroyedObjectIsNeverCalled()
{
    QObject window;
    auto* doomed = new Screen(&window);
    auto* kept = new Screen(&window);
    Tr::bind(doomed, &Screen::setText, uitext::MainWindow::kStatusPaused);
    Tr::bind(kept, &Screen::setText, uitext::MainWindow::kStatusFailed);
    // The address is kept only for comparison and is never dereferenced.
    const QObject* doomedAddress = doomed;
    delete doomed;
    setterCalls.clear();

    Tr::retranslateRecursive(&window);
    QVERIFY(!setterCalls.contains(doomedAddress));
    // Only the kept screen is called.
    QCOMPARE(setterCalls.size(), 1);
}

void TranslationTest::objectDeletedByAnotherSetterIsSkipped()
{
    QObject window;
    auto* first = new Screen(&window);
    auto* second = new Screen(&window);
    Tr::bind(first, &Screen::setText, uitext::MainWindow::kStatusComplete);
    Tr::bind(second, &Screen::setText, uitext::MainWindow::kStatusFailed);
    const QObject* secondAddress = second;
    // The first child is visited first; its setter takes its sibling away.
    QCOMPARE(window.children().first(), first);
    // The reference capture lets the hook set the test's pointer to null, so the deleted object is
    // not used afterwards.
    first->onSet = [&second] {
        delete second;
        second = nullptr;
    };
    setterCalls.clear();

    Tr::retranslateRecursive(&window);
    QCOMPARE(setterCalls, QList<const QObject*>{first});
    QVERIFY(!setterCalls.contains(secondAddress));
    // The deleted sibling has left the window's children.
    QCOMPARE(window.children().size(), 1);
}

void TranslationTest::objectDeletingItselfStopsItsRules()
{
    QObject window;
    auto* screen = new Screen(&window);
    Tr::bind(screen, &Screen::setText, uitext::MainWindow::kStatusComplete);
    Tr::bind(screen, &Screen::setToolTip, uitext::MainWindow::kPlayVideo);
    // Whichever of its two setters runs first deletes it.
    screen->onSet = [screen] { delete screen; };
    setterCalls.clear();

    Tr::retranslateRecursive(&window);
    QVERIFY(window.children().isEmpty());
    // One setter call: once the object is gone, its remaining rule does not run.
    QCOMPARE(setterCalls.size(), 1);
}

void TranslationTest::setLanguageSwitchesAndFallsBackToEnglish()
{
    utilities::Translatable translatable;
    // The screen hangs under the application object. The scoped pointer deletes it at the end,
    // because the application outlives the test.
    auto* screen = new Screen(QCoreApplication::instance());
    QScopedPointer<Screen> cleanup(screen);
    Tr::bind(screen, &Screen::setText, uitext::MainWindow::kStatusPaused);
    Tr::bind(screen, &Screen::setToolTip, uitext::MainWindow::kDownloadManagerTitle,
             QStringLiteral("Fennow"));

    // Counting direct translator children of the application shows how many translators
    // setLanguage leaves behind.
    const int translatorsBefore =
        QCoreApplication::instance()
            ->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)
            .size();
    translatable.setLanguage(QStringLiteral("de"));
    // These German texts come from the real .qm, not a fake.
    QCOMPARE(screen->m_text, QStringLiteral("Angehalten"));
    QCOMPARE(screen->m_toolTip, QStringLiteral("Download-Manager von Fennow"));

    // The first translator leaves at once and is deleted later.
    translatable.setLanguage(QStringLiteral("de"));
    QCOMPARE(screen->m_text, QStringLiteral("Angehalten"));
    // An unknown language falls back to the source texts, both on the screen and in direct
    // translate calls.
    translatable.setLanguage(QStringLiteral("xx"));
    QCOMPARE(screen->m_text, QStringLiteral("Paused"));
    QCOMPARE(TranslatableText::translate(uitext::MainWindow::kStatusPaused),
             QStringLiteral("Paused"));
    // QTRY_COMPARE keeps processing events until the deferred deletions leave one more translator
    // than before.
    QTRY_COMPARE(QCoreApplication::instance()
                     ->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)
                     .size(),
                 translatorsBefore + 1);

    translatable.setLanguage(QStringLiteral("de"));
    QCOMPARE(screen->m_toolTip, QStringLiteral("Download-Manager von Fennow"));
    translatable.setLanguage(QStringLiteral("en"));
    QCOMPARE(screen->m_toolTip, QStringLiteral("Fennow Download Manager"));

    // Each translation is held in memory: switching back and forth keeps
    // none of the earlier ones.
    const testsupport::ResidentGrowth growth;
    for (int i = 0; i < 200; ++i) {
        translatable.setLanguage(i % 2 == 0 ? QStringLiteral("de") : QStringLiteral("en"));
        // Flushing deferred deletes each round keeps released translators from piling up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The last round is i = 199, which is odd, so the language is "en".
    QCOMPARE(screen->m_toolTip, QStringLiteral("Fennow Download Manager"));
    QCOMPARE(QCoreApplication::instance()
                 ->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)
                 .size(),
             translatorsBefore + 1);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks aside, as much as all the
    // translations that pass through here: there the count above tells.
    QVERIFY2(growth.kib() < 4 * 1024, qPrintable(QString::number(growth.kib())));
#endif
}

QTEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
