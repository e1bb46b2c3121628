/*
 * Checks that text bound through Tr reaches a plugin's setters and follows the installed
 * translators. Rules sit in a property on the object, one per setter, and retranslate or
 * retranslateRecursive applies them again after a translator is added or removed. The second test
 * binds setters of both bases of RootPlugin, showing that binding a setter again replaces its rule
 * and that plain strings stay untranslated.
 */
#include <QSignalSpy>
#include <QtTest>

#include "faketranslator.h"
#include "rootplugin.h"
#include "translation/tr.h"
#include "translation/uitexts.h"

namespace Tr = utilities::Tr;

namespace {

// An object without the property yields an empty list, so 0.
int ruleCount(const QObject* object)
{
    return object->property(Tr::kTranslationProperty).value<Tr::TranslationRules>().size();
}

} // namespace

// RootPlugin is a QObject first and a BasePlugin second, so its name setter,
// a virtual of the second base, is reached through a member pointer that
// carries a this-adjustment.
class AddonsTranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void rootNameFollowsTheLanguage();
    void setterOfTheSecondBaseKeepsOneRule();
};

void AddonsTranslationTest::rootNameFollowsTheLanguage()
{
    QObject panel;
    QList<BasePlugin*> plugins;
    RootPlugin root(&plugins);
    // As a child of panel, root is reached by retranslateRecursive(&panel).
    root.setParent(&panel);
    QCOMPARE(root.name(), QStringLiteral("Select Add On"));
    // The constructor has already bound the name, hence one rule before any bind here.
    QCOMPARE(ruleCount(&root), 1);
    QSignalSpy renamed(&root, &RootPlugin::onPluginNameChanged);

    testsupport::FakeTranslator german;
    german.add("RootPlugin", "Select Add On", "Root name text", QStringLiteral("Add-on auswählen"));
    QCoreApplication::installTranslator(&german);
    Tr::retranslateRecursive(&panel);
    QCOMPARE(root.name(), QStringLiteral("Add-on auswählen"));
    QCOMPARE(renamed.size(), 1);
    // The signal carries the plugin's id, not the new name.
    QCOMPARE(renamed.first().first().toString(), QStringLiteral("ROOT"));

    // The same language again: the name does not change, nobody is told.
    Tr::retranslateRecursive(&panel);
    QCOMPARE(renamed.size(), 1);

    QCoreApplication::removeTranslator(&german);
    Tr::retranslateRecursive(&panel);
    QCOMPARE(root.name(), QStringLiteral("Select Add On"));
    // Without the translator the source text returns, a second change and a second signal.
    QCOMPARE(renamed.size(), 2);
    QCOMPARE(root.id(), QStringLiteral("ROOT"));
    QCOMPARE(root.type(), QStringLiteral("ROOT"));
}

void AddonsTranslationTest::setterOfTheSecondBaseKeepsOneRule()
{
    QList<BasePlugin*> plugins;
    RootPlugin root(&plugins);
    QSignalSpy renamed(&root, &RootPlugin::onPluginNameChanged);

    Tr::bind(&root, &BasePlugin::setName, uitext::PluginsWidget::kPlugins);
    // This replaces the kPlugins rule; a plain string is not translated later either.
    Tr::bind(&root, &BasePlugin::setName, QStringLiteral("Fixed"));
    Tr::bind(&root, &QObject::setObjectName, uitext::MainWindow::kUnknown);
    QCOMPARE(ruleCount(&root), 2);
    QCOMPARE(root.name(), QStringLiteral("Fixed"));
    QCOMPARE(root.objectName(), QStringLiteral("Unknown"));
    // One signal per setName bind; the spy came after the constructor's own bind.
    QCOMPARE(renamed.size(), 2);

    testsupport::FakeTranslator translator(QStringLiteral("t:"));
    QCoreApplication::installTranslator(&translator);
    Tr::retranslate(&root);
    QCOMPARE(root.name(), QStringLiteral("Fixed"));
    QCOMPARE(root.objectName(), QStringLiteral("t:Unknown"));
    // With a translator installed the translated text is applied at once, and the rule is still
    // replaced.
    Tr::bind(&root, &BasePlugin::setName, uitext::RootPlugin::kRootName);
    QCOMPARE(root.name(), QStringLiteral("t:Select Add On"));
    QCOMPARE(ruleCount(&root), 2);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(root.id(), QStringLiteral("ROOT"));
}

QTEST_MAIN(AddonsTranslationTest)
#include "tst_translation.moc"
