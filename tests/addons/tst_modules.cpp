/*
 * Drives the emulated xbmc, xbmcaddon, xbmcgui and xbmcplugin modules from real Python scripts run
 * in the embedded interpreter. One add-on folder is written in initTestCase. Its script execs
 * setup.py, evaluates expr.txt and leaves the answer in result, and evaluate() rewrites both files
 * before every run. init() makes a new XbmcPlugin for each case and sets the global currentPlugin
 * to it, because the modules act on whichever add-on that names; cleanup() clears it. Most cases
 * are tables checked by checkTable() through matches(). The rest inspect the entries, labels and
 * URLs that scripts leave on the plugin.
 */
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "addonfixture.h"
#include "modalwatcher.h"
#include "python/pythonhost.h"
#include "scriptsupport.h"
#include "xbmc/xbmcchannel.h"
#include "xbmc/xbmcplugin.h"

using testsupport::writeFile;

namespace {

// Runs setup.py's statements and then evaluates expr.txt, both read by the
// add-on's script, and leaves repr() of the value, or "<Error>: <text>", in
// __main__.result.
const char* const kEvaluatingScript = R"py(
import os
import xbmc
import xbmcaddon
import xbmcgui
import xbmcplugin

here = os.path.dirname(__file__)
space = {'xbmc': xbmc, 'xbmcaddon': xbmcaddon, 'xbmcgui': xbmcgui, 'xbmcplugin': xbmcplugin}
try:
    with open(os.path.join(here, 'setup.py'), encoding='utf-8') as setup:
        exec(setup.read(), space)
    with open(os.path.join(here, 'expr.txt'), encoding='utf-8') as expression:
        result = repr(eval(expression.read(), space))
except BaseException as error:
    result = type(error).__name__ + ': ' + str(error)
)py";

// Expected texts may name the folders: %F the add-on, %P the profile, %T the
// temporary folder, %C the current folder. A trailing "*" asks for a prefix.
bool matches(const QString& actual, QString expected, const QString& addOn)
{
    // Tokens are replaced before the prefix check, so "'%F/skin'" becomes the add-on folder
    // followed by /skin, and a star may follow a folder.
    expected.replace(QStringLiteral("%F"), addOn)
        .replace(QStringLiteral("%P"), XbmcPlugin::profilePath())
        .replace(QStringLiteral("%T"), QDir::tempPath())
        .replace(QStringLiteral("%C"), QDir::currentPath());
    // A trailing star turns the check into a prefix match: "TypeError: *" becomes "TypeError: ",
    // which any TypeError message passes.
    if (expected.endsWith(QLatin1Char('*'))) {
        return actual.startsWith(expected.chopped(1));
    }
    return actual == expected;
}

// The columns of every module table: statements to run first, the
// expression, and what it must give.
void evaluationColumns()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
}

// Converts the UTF-8 C strings of a table row, so setup code and expected texts keep characters
// beyond ASCII.
void row(const char* name, const char* setup, const char* expression, const char* expected)
{
    QTest::newRow(name) << QString::fromUtf8(setup) << QString::fromUtf8(expression)
                        << QString::fromUtf8(expected);
}

// Gives the path of each entry the scripts left on the plugin, in the order they were added; the
// cast takes every channel of the plugin to be an XbmcChannel.
QStringList entryPaths(const XbmcPlugin& plugin)
{
    QStringList paths;
    for (BaseChannel* channel : plugin.channels()) {
        paths << static_cast<XbmcChannel*>(channel)->item().path;
    }
    return paths;
}

} // namespace

// The emulated modules, called by real scripts in the embedded interpreter.
class AddonsModulesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void xbmcModule_data();
    void xbmcModule();
    void addonModule_data();
    void addonModule();
    void guiModule_data();
    void guiModule();
    void pluginModule_data();
    void pluginModule();
    void playList_data();
    void playList();
    void directoryItemsReachTheListing();
    void playerDeliversWhatItPlays();
    void playableEntriesResolveThroughTheModules();
    void textsKeepEveryCharacter();
    void dialogsAnswerAtOnceWithoutAWindow();
    void modulesAreFreshAtEveryRun();
    void noActiveAddOn_data();
    void noActiveAddOn();

private:
    // Writes both files and runs the add-on's script once; the result is the repr() text or the
    // "<Error>: <text>" text left by the script.
    QString evaluate(const QString& expression, const QString& setup = QString());
    void checkTable();

    // Holds every add-on folder written during the run.
    QTemporaryDir m_dir;
    // Folder of the modules add-on written in initTestCase and reused by every case.
    QString m_folder;
    // Replaced in each init(), which also frees the previous case's plugin.
    QScopedPointer<XbmcPlugin> m_plugin;
};

void AddonsModulesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The add-on's script is the evaluating script, so every run reads whatever setup.py and
    // expr.txt hold at that moment.
    m_folder = testsupport::writeAddOn(m_dir.path(), QStringLiteral("modules"), kEvaluatingScript);
    // The id, name and version written here are what the xbmcaddon rows expect getAddonInfo to
    // report.
    writeFile(m_folder + QStringLiteral("/addon.xml"),
              testsupport::addonXml(QStringLiteral("video.modules"), QStringLiteral("Modules"),
                                    QStringLiteral("2.5")));
    // Strings 301 and 302 label the choices of the quality setting; 303 is read back by the text
    // case.
    writeFile(m_folder + QStringLiteral("/resources/language/English/strings.xml"),
              "<strings><string id=\"301\">Low</string><string id=\"302\">High</string>"
              "<string id=\"303\">Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac</string></strings>");
    // quality has no default, so its value depends on the label list; user defaults to guest,
    // which getSetting reports until a script sets it.
    writeFile(m_folder + QStringLiteral("/resources/settings.xml"),
              "<settings>"
              "<setting id=\"quality\" type=\"select\" lvalues=\"301|302\"/>"
              "<setting id=\"user\" type=\"text\" default=\"guest\"/>"
              "</settings>");
}

void AddonsModulesTest::init()
{
    // A fresh add-on for every case: no entries or settings carried over.
    writeFile(m_folder + QStringLiteral("/expr.txt"), "0");
    // An empty setup.py means a case that only evaluates an expression runs no statements first.
    writeFile(m_folder + QStringLiteral("/setup.py"), "");
    m_plugin.reset(new XbmcPlugin(m_folder, QString(), QString()));
    // The modules act on the plugin that currentPlugin names, so it is set before activate() and
    // any run.
    currentPlugin = m_plugin.data();
    QVERIFY(m_plugin->activate());
    // The play-list entries are global and outlive a plugin, so they are freed and removed here;
    // otherwise PlayList rows would see entries from earlier cases.
    qDeleteAll(sharedPlayListItems);
    sharedPlayListItems.clear();
}

void AddonsModulesTest::cleanup()
{
    // Cleared so that no code between cases reaches a plugin that the next init() frees.
    currentPlugin = nullptr;
}

QString AddonsModulesTest::evaluate(const QString& expression, const QString& setup)
{
    writeFile(m_folder + QStringLiteral("/expr.txt"), expression.toUtf8());
    writeFile(m_folder + QStringLiteral("/setup.py"), setup.toUtf8());
    // A failed run returns "run failed: " with the plugin's last error, so the expected text
    // cannot match and the message shows why.
    if (!m_plugin->runScript(QString())) {
        return QStringLiteral("run failed: ") + m_plugin->lastError();
    }
    // Reads result from the interpreter after the run.
    return pythonValue(QStringLiteral("result"));
}

void AddonsModulesTest::checkTable()
{
    QFETCH(QString, setup);
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    const QString actual = evaluate(expression, setup);
    // On a mismatch the message shows the expression and what it gave.
    QVERIFY2(matches(actual, expected, m_folder),
             qPrintable(QStringLiteral("%1 gave %2").arg(expression, actual)));
}

void AddonsModulesTest::xbmcModule_data()
{
    evaluationColumns();
    // Every xbmc row runs without setup, so the shadowing lambda passes an empty setup to the
    // shared row().
    auto row = [](const char* name, const char* expression, const char* expected) {
        ::row(name, "", expression, expected);
    };
    row("log", "xbmc.log('text', 99)", "None");
    row("log by keyword", "xbmc.log(msg='text')", "None");
    // log needs a text, and any TypeError message is accepted.
    row("log without text", "xbmc.log()", "TypeError: *");
    row("output", "xbmc.output('text', xbmc.LOGERROR)", "None");
    row("executebuiltin", "xbmc.executebuiltin('Container.Refresh')", "None");
    row("executebuiltin by keyword", "xbmc.executebuiltin(function='x')", "TypeError: *");
    row("sleep of True", "xbmc.sleep(True)", "None");
    row("sleep negative", "xbmc.sleep(-5000)", "None");
    row("sleep huge negative", "xbmc.sleep(-10 ** 30)", "None");
    // sleep accepts booleans and integers of any size, negative ones included, but refuses floats
    // and texts with this exact message.
    row("sleep of a float", "xbmc.sleep(1.5)", "TypeError: argument must be a bool(integer) value");
    row("sleep of a text", "xbmc.sleep('1')", "TypeError: argument must be a bool(integer) value");
    // The skin folder is expected inside the add-on folder.
    row("getSkinDir", "xbmc.getSkinDir()", "'%F/skin'");
    row("getLanguage", "xbmc.getLanguage()", "'English'");
    row("build version", "xbmc.getInfoLabel('System.BuildVersion')", "'10.1 Git:Unknown'");
    row("other info label", "xbmc.getInfoLabel('System.Date')", "''");
    // An empty label raises rather than answering an empty text.
    row("empty info label", "xbmc.getInfoLabel('')", "ValueError: *");
    row("info image", "xbmc.getInfoImage('Player.Art')", "''");
    row("condition is the integer 0", "xbmc.getCondVisibility('Player.HasVideo')", "0");
    // The condition answers the integer 0, so an identity test against False gives False.
    row("condition is not False", "xbmc.getCondVisibility('x') is False", "False");
    // The same name is expected for both cases of a text and for its bytes, while a number raises
    // ValueError.
    row("thumb name", "xbmc.getCacheThumbName('abc')", "'2608022668.tbn'");
    row("thumb name ignores case", "xbmc.getCacheThumbName('ABC')", "'2608022668.tbn'");
    row("thumb name of bytes", "xbmc.getCacheThumbName(b'abc')", "'2608022668.tbn'");
    row("thumb name of a number", "xbmc.getCacheThumbName(5)", "ValueError: *");
    row("region datelong", "xbmc.getRegion('datelong')", "'%A %B %d %Y'");
    row("region by keyword", "xbmc.getRegion(id='tempunit')", "'20027'");
    // Region names are matched case-sensitively, and an unknown or empty name gives an empty text.
    row("region is case-sensitive", "xbmc.getRegion('DateLong')", "''");
    row("region empty", "xbmc.getRegion('')", "''");
    row("skin image", "xbmc.skinHasImage(image='x.png')", "0");
    row("constants", "(xbmc.PLAYLIST_VIDEO, xbmc.PLAYER_CORE_PAPLAYER, xbmc.LOGNONE)", "(1, 3, 7)");

    row("path", "xbmc.translatePath('special://path')", "'%F'");
    row("path with separator", "xbmc.translatePath('special://path/')", "'%F/'");
    row("path in capitals", "xbmc.translatePath('special://PATH')", "'%F'");
    row("prefix in capitals", "xbmc.translatePath('SPECIAL://temp')", "'%F'");
    row("temp", "xbmc.translatePath('special://temp')", "'%T'");
    row("profile", "xbmc.translatePath('special://profile')", "'%P'");
    row("below the profile", "xbmc.translatePath('special://profile/addon_data/x')", "'%F'");
    row("home", "xbmc.translatePath('special://home/addons')", "'%F'");
    row("ordinary path", "xbmc.translatePath('D:/anything')", "'%F'");
    row("current folder", "xbmc.translatePath(__import__('os').getcwd())", "'%F'");
    row("current folder with separator", "xbmc.translatePath(__import__('os').getcwd() + '/')",
        "'%F/'");
    row("add-on folder unchanged", "xbmc.translatePath(xbmcaddon.Addon('x').getAddonInfo('path'))",
        "'%F'");
    // An empty path raises instead of answering the add-on folder.
    row("empty path", "xbmc.translatePath('')", "ValueError: *");
}

void AddonsModulesTest::xbmcModule()
{
    checkTable();
    // Paths are only answered: nothing is made below the profile folder.
    QVERIFY(!QFileInfo::exists(XbmcPlugin::profilePath() + QStringLiteral("addon_data")));
}

void AddonsModulesTest::addonModule_data()
{
    evaluationColumns();
    const char* addon = "a = xbmcaddon.Addon('someone.else')";
    // The id passed to Addon is ignored: any id, even another add-on's, reports this add-on.
    row("another id reports this add-on", addon, "a.getAddonInfo('id')", "'video.modules'");
    // Both the id argument and the info key may be given by keyword, and keys match in any case,
    // as ID and Version show.
    row("id by keyword", "a = xbmcaddon.Addon(id='x')", "a.getAddonInfo(id='ID')",
        "'video.modules'");
    row("without an id", "", "xbmcaddon.Addon()", "TypeError: *");
    row("name", addon, "a.getAddonInfo('name')", "'Modules'");
    row("version", addon, "a.getAddonInfo('Version')", "'2.5'");
    row("path", addon, "a.getAddonInfo('path')", "'%F'");
    row("profile", addon, "a.getAddonInfo('profile')", "'%P'");
    // stars is the only key that answers a number; other unknown keys give an empty text.
    row("stars is a number", addon, "a.getAddonInfo('stars')", "0");
    row("other keys", addon, "a.getAddonInfo('author')", "''");
    row("localized string", addon, "a.getLocalizedString(301)", "'Low'");
    row("missing string", addon, "a.getLocalizedString(1)", "''");
    row("string id must be a number", addon, "a.getLocalizedString('301')", "TypeError: *");
    // With no stored value the select setting reports the label of string 301.
    row("select setting", addon, "a.getSetting('quality')", "'Low'");
    row("text setting", addon, "a.getSetting(id='user')", "'guest'");
    row("unknown setting", addon, "a.getSetting('nothing')", "''");
    row("set and read back", "a = xbmcaddon.Addon('x')\na.setSetting('k', 'v')",
        "a.getSetting('k')", "'v'");
    row("set replaces", "a = xbmcaddon.Addon('x')\na.setSetting('user', 'me')",
        "a.getSetting('user')", "'me'");
    // Storing a number leaves no text to read back.
    row("a number has no text", "a = xbmcaddon.Addon('x')\na.setSetting('k', 5)",
        "a.getSetting('k')", "''");
    // An empty id is accepted without effect: setting answers None and reading gives an empty
    // text.
    row("empty id changes nothing", addon, "(a.setSetting('', 'v'), a.getSetting(''))",
        "(None, '')");
    row("open settings", addon, "a.openSettings()", "None");
    row("constants", "", "(xbmcaddon.__date__, xbmcaddon.__version__, xbmcaddon.__platform__)",
        "('1 May 2010', '1.0', 'XBOX')");
    // Addon can be subclassed, and the subclass still answers for this add-on.
    row("subclass", "class Mine(xbmcaddon.Addon):\n    pass\n", "Mine('x').getAddonInfo('id')",
        "'video.modules'");
}

void AddonsModulesTest::addonModule()
{
    checkTable();
    // Settings change in memory only.
    QFile settings(m_folder + QStringLiteral("/resources/settings.xml"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // After each row, the settings file must not hold the text stored by the set replaces row.
    QVERIFY(!settings.readAll().contains("me"));
}

void AddonsModulesTest::guiModule_data()
{
    evaluationColumns();
    row("labels", "",
        "xbmcgui.ListItem('a', 'b').getLabel() + xbmcgui.ListItem('a', 'b')"
        ".getLabel2()",
        "'ab'");
    row("labels by keyword", "", "xbmcgui.ListItem(label2='two').getLabel2()", "'two'");
    // A label that is not a text becomes empty rather than being converted.
    row("a number has no text", "", "xbmcgui.ListItem(label=5).getLabel()", "''");
    // A label given as bytes is decoded as UTF-8.
    row("bytes as UTF-8", "", "xbmcgui.ListItem(b'Caf\\xc3\\xa9').getLabel()", "'Café'");
    row("unknown keyword", "", "xbmcgui.ListItem(title='x')", "TypeError: *");
    row("set label", "li = xbmcgui.ListItem('a')\nli.setLabel('b')", "li.getLabel()", "'b'");
    row("set label of None", "li = xbmcgui.ListItem('a')\nli.setLabel(None)", "li.getLabel()",
        "''");
    // setPath takes its argument by position only; the keyword form raises.
    row("set path positionally", "li = xbmcgui.ListItem()", "li.setPath('p')", "None");
    row("set path by keyword", "li = xbmcgui.ListItem()", "li.setPath(path='p')", "TypeError: *");
    row("is selected", "", "xbmcgui.ListItem().isSelected()", "0");
    row("property", "", "xbmcgui.ListItem().getProperty('x')", "''");
    row("info and menus", "li = xbmcgui.ListItem()",
        "(li.setInfo('video', {'title': 'x'}), li.setProperty('IsPlayable', 'true'), "
        "li.addContextMenuItems([]), li.select(True))",
        "(None, None, None, None)");
    row("subclass",
        "class Mine(xbmcgui.ListItem):\n    def __init__(self, x):\n"
        "        super().__init__(label=x)\n",
        "Mine('m').getLabel()", "'m'");
    // Window properties accept keys in any case and by keyword, and every call answers None.
    row("window", "w = xbmcgui.Window(10000)",
        "(w.setProperty('Foo', '1'), w.setProperty(key='foo', value='2'), "
        "w.clearProperty('FOO'))",
        "(None, None, None)");
    // Setting a window property to an empty value raises.
    row("window property without value", "w = xbmcgui.Window()", "w.setProperty('k', '')",
        "ValueError: *");
    row("window with a text id", "", "xbmcgui.Window('x')", "TypeError: *");
    row("current window", "", "xbmcgui.getCurrentWindowId()", "0");
    row("lock", "", "(xbmcgui.lock(), xbmcgui.unlock())", "(None, None)");
    row("overlays", "", "(xbmcgui.ICON_OVERLAY_NONE, xbmcgui.ICON_OVERLAY_HD)", "(0, 8)");
    row("dialog documentation", "", "xbmcgui.Dialog.__doc__", "'Dialog class.\\n'");
    // select wants a list, and a tuple of the same texts is refused.
    row("select takes a list only", "", "xbmcgui.Dialog().select('h', ('a', 'b'))", "TypeError: *");
    row("yesno needs two texts", "", "xbmcgui.Dialog().yesno('h')", "TypeError: *");
    row("ok takes four texts at most", "", "xbmcgui.Dialog().ok('h', 'a', 'b', 'c', 'd')",
        "TypeError: *");
    // The assignment in setup raises, so result holds a TypeError before the expression runs:
    // scripts cannot change the module types.
    row("types cannot be changed", "xbmcgui.ListItem.getLabel = None",
        "xbmcgui.ListItem('a').getLabel()", "TypeError: *");
}

void AddonsModulesTest::guiModule()
{
    checkTable();
}

void AddonsModulesTest::pluginModule_data()
{
    evaluationColumns();
    row("sort methods", "",
        "(xbmcplugin.SORT_METHOD_NONE, xbmcplugin.SORT_METHOD_LABEL, "
        "xbmcplugin.SORT_METHOD_GENRE, xbmcplugin.SORT_METHOD_VIDEO_YEAR, "
        "xbmcplugin.SORT_METHOD_UNSORTED, xbmcplugin.SORT_METHOD_BITRATE)",
        "(0, 1, 15, 17, 35, 36)");
    // Thirty SORT_METHOD_ names exist, and their values skip numbers, as 35 and 36 after 17 show.
    row("sort method count", "",
        "len([n for n in dir(xbmcplugin) if n.startswith('SORT_METHOD_')])", "30");
    // Adding an item answers 1.
    row("add an item", "", "xbmcplugin.addDirectoryItem(0, 'http://h/a', xbmcgui.ListItem('a'))",
        "1");
    row("add by keyword", "",
        "xbmcplugin.addDirectoryItem(handle=0, url='u', listitem=xbmcgui.ListItem(), "
        "isFolder=True, totalItems=3)",
        "1");
    // addDirectoryItem wants exactly a ListItem, so a subclass is refused, unlike an Addon
    // subclass.
    row("a subclass is refused", "class Mine(xbmcgui.ListItem):\n    pass\n",
        "xbmcplugin.addDirectoryItem(0, 'u', Mine())", "TypeError: *");
    row("a text is refused", "", "xbmcplugin.addDirectoryItem(0, 'u', 'item')", "TypeError: *");
    // An empty list answers 0, while a list with items answers 1.
    row("no items", "", "xbmcplugin.addDirectoryItems(0, [])", "0");
    // The items must come as a list; a tuple is refused.
    row("items as a tuple", "", "xbmcplugin.addDirectoryItems(0, ())", "TypeError: *");
    row("items", "",
        "xbmcplugin.addDirectoryItems(0, [('u1', xbmcgui.ListItem('1')), "
        "('u2', xbmcgui.ListItem('2'), True)])",
        "1");
    // A single entry that is not a tuple makes the whole call raise.
    row("bad entry", "", "xbmcplugin.addDirectoryItems(0, [('u', xbmcgui.ListItem()), 'bad'])",
        "TypeError: *");
    // setResolvedUrl wants a ListItem and refuses a plain URL text.
    row("resolve with a text", "", "xbmcplugin.setResolvedUrl(0, True, 'http://h/a')",
        "TypeError: *");
    row("resolve", "", "xbmcplugin.setResolvedUrl(0, True, xbmcgui.ListItem(path='http://h'))",
        "None");
    // The plugin module reads settings from the same add-on, so user still shows its default.
    row("setting unchanged", "", "xbmcplugin.getSetting(0, 'user')", "'guest'");
    // Through xbmcplugin the select setting gives an empty text, while xbmcaddon reports Low for
    // the same setting.
    row("select setting without its rule", "", "xbmcplugin.getSetting(0, 'quality')", "''");
    row("setting needs a handle", "", "xbmcplugin.getSetting('user')", "TypeError: *");
    row("content", "", "xbmcplugin.setContent(0, 'movies')", "None");
    row("content needs text", "", "xbmcplugin.setContent(0, 5)", "TypeError: *");
    row("fixed answers", "",
        "(xbmcplugin.endOfDirectory(0), xbmcplugin.addSortMethod(0, 1), "
        "xbmcplugin.setSetting(0, 'k', 'v'), xbmcplugin.setPluginCategory(0, 'c'), "
        "xbmcplugin.setPluginFanart(0, 'f'), xbmcplugin.setProperty(0, 'k', 'v'))",
        "(None, None, None, None, None, None)");
}

void AddonsModulesTest::pluginModule()
{
    checkTable();
}

void AddonsModulesTest::playList_data()
{
    evaluationColumns();
    // Shared setup: one entry in the video list, which later rows index, extend or clear.
    const char* one = "p = xbmc.PlayList(xbmc.PLAYLIST_VIDEO)\np.add('http://h/1')";
    // Only lists 0 and 1 exist, and any other number raises with this message.
    row("no such list", "", "xbmc.PlayList(2)", "TypeError: PlayList does not exist");
    row("list number needed", "", "xbmc.PlayList()", "TypeError: *");
    // An entry added by URL alone takes the URL as its label, and -1 counts from the end.
    row("one entry", one, "(len(p), p.size(), p[0].getLabel(), p[-1].getLabel())",
        "(1, 1, 'http://h/1', 'http://h/1')");
    // List 0 sees the entry added to the video list, so both numbers name one shared list.
    row("both lists are one", one, "len(xbmc.PlayList(0))", "1");
    // With one entry, index 1 and index -2 are both out of bounds and raise TypeError with this
    // message.
    row("index at the length", one, "p[1]", "TypeError: array out of bound");
    row("index below the start", one, "p[-2]", "TypeError: array out of bound");
    row("index as text", one, "p['0']", "TypeError: playlist indices must be integers");
    // An index too large for a C integer raises OverflowError instead of the bounds error.
    row("huge index", one, "p[10 ** 30]", "OverflowError: *");
    // index=0 inserts before the existing entry, giving h/0 then h/1.
    row("insert first", one + QByteArray("\np.add('http://h/0', index=0)"),
        "[p[i].getLabel() for i in range(len(p))]", "['http://h/0', 'http://h/1']");
    // Index 99 is past the end of a one-entry list, so the entry is appended and becomes p[1].
    row("index past the end appends", one + QByteArray("\np.add('http://h/2', None, 99)"),
        "p[1].getLabel()", "'http://h/2'");
    row("with a list item",
        "p = xbmc.PlayList(1)\nli = xbmcgui.ListItem('Label')\np.add('http://h/l', li)",
        "(p[0].getLabel(), li.getLabel())", "('Label', 'Label')");
    // Indexing returns a copy, so relabelling p[0] leaves the stored label unchanged.
    row("entries are copies", one + QByteArray("\np[0].setLabel('changed')"), "p[0].getLabel()",
        "'http://h/1'");
    // An empty URL is refused.
    row("empty url", "p = xbmc.PlayList(0)", "p.add('')", "ValueError: *");
    row("clear", one + QByteArray("\np.clear()"), "len(p)", "0");
    row("fixed answers", one,
        "(p.load('x'), p.remove('x'), p.shuffle(), p.unshuffle(), p.getposition())",
        "(None, None, None, None, 0)");
    // play answers None both for a number and with no item, while playing a list answers 1, even
    // an empty one.
    row("player with a number", "", "xbmc.Player().play(5)", "None");
    row("player without an item", "", "xbmc.Player().play()", "None");
    // The player core must be a number.
    row("player with a text core", "", "xbmc.Player('x')", "TypeError: *");
    row("is playing video", "", "xbmc.Player(xbmc.PLAYER_CORE_AUTO).isPlayingVideo()", "0");
    row("player documentation", "", "xbmc.Player.isPlayingVideo.__doc__",
        "'isPlayingVideo() -- returns True if xbmc is playing a video.'");
    row("empty play list plays", "p = xbmc.PlayList(0)", "xbmc.Player().play(p)", "1");
}

void AddonsModulesTest::playList()
{
    checkTable();
}

void AddonsModulesTest::directoryItemsReachTheListing()
{
    // The last statement raises on the bad entry, so result holds a TypeError while the entries
    // added before it remain on the plugin.
    const QString result = evaluate(
        QStringLiteral("0"),
        QStringLiteral("li = xbmcgui.ListItem('Own', path='own')\n"
                       "xbmcplugin.addDirectoryItem(0, '', li)\n"
                       "xbmcplugin.addDirectoryItem(0, 'http://h/given', li, True)\n"
                       "xbmcplugin.addDirectoryItem(0, '', li)\n"
                       "del li\n"
                       "xbmcplugin.addDirectoryItems(0, [('http://h/a', xbmcgui.ListItem('A')),"
                       " 'bad'])\n"));
    QVERIFY2(result.startsWith(QStringLiteral("TypeError")), qPrintable(result));
    // An empty URL uses li's own path. The third call lists the URL of the second, so a given URL
    // stays with li. A from the failing batch is still listed.
    QCOMPARE(entryPaths(*m_plugin),
             (QStringList{"own", "http://h/given", "http://h/given", "http://h/a"}));
    QCOMPARE(m_plugin->itemType(0), CategoryType::kPlayable);
    QCOMPARE(m_plugin->itemType(1), CategoryType::kFolder);
    QCOMPARE(m_plugin->itemType(2), CategoryType::kPlayable); // isFolder given anew each time
}

void AddonsModulesTest::playerDeliversWhatItPlays()
{
    evaluate(QStringLiteral("0"),
             QStringLiteral("xbmc.Player().play('http://h/text')\n"
                            "xbmc.Player().play('http://h/item', xbmcgui.ListItem('I'))\n"
                            "xbmc.Player().play('http://h/ignored',"
                            " xbmcgui.ListItem('P', path='http://h/own'))\n"
                            "p = xbmc.PlayList(0)\n"
                            "for n in range(3):\n"
                            "    p.add('http://h/list%d' % n)\n"
                            "xbmc.Player().play(p)\n"));
    // A text becomes the entry path. With a ListItem that has no path, the given URL is used; a
    // ListItem's own path wins over the URL. Playing a list adds each of its entries in order.
    QCOMPARE(entryPaths(*m_plugin),
             (QStringList{"http://h/text", "http://h/item", "http://h/own", "http://h/list0",
                          "http://h/list1", "http://h/list2"}));
    const auto* first = static_cast<XbmcChannel*>(m_plugin->channelAt(0));
    // An entry played from a plain text has no label, while the second entry takes its label from
    // the ListItem.
    QVERIFY(first->item().label.isEmpty());
    QCOMPARE(m_plugin->item(1), QStringLiteral("I"));
}

void AddonsModulesTest::playableEntriesResolveThroughTheModules()
{
    // The listing add-on resolves with setResolvedUrl and with Player.play.
    const QString folder = testsupport::writeAddOn(m_dir.path(), QStringLiteral("listing"),
                                                   testsupport::kListingScript);
    XbmcPlugin plugin(folder, QString(), QString());
    // The local plugin replaces the shared one for these runs and is swapped back at the end.
    currentPlugin = &plugin;
    QVERIFY(plugin.activate());
    QVERIFY(plugin.navigate(nullptr, 0, true));
    // Resolving the entries runs the listing script again, once through setResolvedUrl and once
    // through Player.play.
    QCOMPARE(plugin.itemUrl(1, true), QUrl(QStringLiteral("http://127.0.0.1:1/resolved.mp4")));
    QCOMPARE(plugin.itemUrl(2, true), QUrl(QStringLiteral("http://127.0.0.1:1/played.mp4")));
    currentPlugin = m_plugin.data();
}

void AddonsModulesTest::textsKeepEveryCharacter()
{
    // Written to a file and read by the script, so the text passes through Python, a ListItem and
    // the listing before it is compared.
    const QString text = QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac");
    writeFile(m_folder + QStringLiteral("/label.txt"), text.toUtf8());
    const QString result = evaluate(
        QStringLiteral("(li.getLabel(), xbmcaddon.Addon('x').getLocalizedString(303))"),
        QStringLiteral("import os\n"
                       "label = open(os.path.join(xbmcaddon.Addon('x').getAddonInfo('path'),"
                       " 'label.txt'), encoding='utf-8').read()\n"
                       "li = xbmcgui.ListItem(label)\n"
                       "xbmcplugin.addDirectoryItem(0, 'http://h/x', li)\n"));
    // repr() keeps every character, so the expected answer is the label and string 303 between
    // quotes.
    QCOMPARE(result, QStringLiteral("('%1', '%2')")
                         .arg(text, QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac")));
    // The listing keeps the same text as the script gave.
    QCOMPARE(m_plugin->item(0), text);
}

void AddonsModulesTest::dialogsAnswerAtOnceWithoutAWindow()
{
    // Counts modal dialogs shown while the script runs.
    testsupport::ModalWatcher watcher;
    const QString result = evaluate(
        QStringLiteral("(d.yesno('Question', 'line 1', 'line 2', 'line 3', 'Nope', 'Sure'),"
                       " d.select('Pick', ['a', 'b', 'c']), d.select('None', []),"
                       " d.ok('Note', 'done'), d.ok('Note', 'a', 'b', 'c'))"),
        QStringLiteral("d = xbmcgui.Dialog()"));
    // Every dialog answers 0 at once, even select on an empty list and ok with four texts.
    QCOMPARE(result, QStringLiteral("(0, 0, 0, 0, 0)"));
    QCOMPARE(watcher.shown(), 0);
    // No dialog was shown and no window was left open.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void AddonsModulesTest::modulesAreFreshAtEveryRun()
{
    // A script deletes, rebinds and adds names of the four modules, and takes
    // xbmcgui out of the loaded modules; a module kept from it holds xbmc.
    const QString spoiled =
        evaluate(QStringLiteral("0"), QStringLiteral("import builtins, sys\n"
                                                     "builtins.kept_xbmc = xbmc\n"
                                                     "del xbmc.log\n"
                                                     "xbmc.translatePath = None\n"
                                                     "xbmc.LOGERROR = 'broken'\n"
                                                     "xbmc.extra = 1\n"
                                                     "del xbmcgui.ListItem\n"
                                                     "del sys.modules['xbmcgui']\n"
                                                     "xbmcplugin.addDirectoryItem = len\n"
                                                     "xbmcplugin.SORT_METHOD_LABEL = 99\n"
                                                     "xbmcaddon.Addon = None\n"
                                                     "xbmcaddon.__version__ = '9'\n"));
    // The spoiling run itself must succeed, so later failures come only from what it changed.
    QCOMPARE(spoiled, QStringLiteral("0"));

    const char* const fresh =
        "(xbmc.log('text'), xbmc.translatePath('special://temp'), xbmc.LOGERROR,"
        " hasattr(xbmc, 'extra'), xbmcgui.ListItem('a').getLabel(),"
        " xbmcplugin.addDirectoryItem(0, 'http://h/a', xbmcgui.ListItem('a')),"
        " xbmcplugin.SORT_METHOD_LABEL, xbmcaddon.Addon('x').getAddonInfo('id'),"
        " xbmcaddon.__version__, __import__('builtins').kept_xbmc.log is xbmc.log)";
    // Expected when every module is rebuilt: log and the temp path work again, LOGERROR is 4,
    // extra is gone, and names and constants have their first values.
    const QString expected = QStringLiteral("(None, '%1', 4, False, 'a', 1, 1, 'video.modules', "
                                            "'1.0', True)")
                                 .arg(QDir::tempPath());
    // The next run of the same add-on finds the modules rebuilt. The module kept in builtins
    // shares log with the new xbmc.
    QCOMPARE(evaluate(QString::fromLatin1(fresh)), expected);

    // Another add-on's next run finds them as they are made, too.
    const QString other = testsupport::writeAddOn(
        m_dir.path(), QStringLiteral("other"),
        QByteArray("import xbmc, xbmcgui, xbmcplugin, xbmcaddon\nresult = repr(") + fresh + ")\n");
    XbmcPlugin plugin(other, QString(), QString());
    currentPlugin = &plugin;
    QVERIFY2(plugin.runScript(QString()), qPrintable(plugin.lastError()));
    currentPlugin = m_plugin.data();
    // The same answers are expected from the other add-on, except the id, which is expected to be
    // other.
    QCOMPARE(pythonValue(QStringLiteral("result")),
             QString(expected).replace(QStringLiteral("video.modules"), QStringLiteral("other")));
}

void AddonsModulesTest::noActiveAddOn_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    // With no active add-on, addDirectoryItem answers 0. The calls that need an add-on raise
    // RuntimeError, and answers that need none are unchanged.
    QTest::newRow("addDirectoryItem answers 0")
        << "xbmcplugin.addDirectoryItem(0, 'u', xbmcgui.ListItem())"
        << "0";
    QTest::newRow("addDirectoryItems") << "xbmcplugin.addDirectoryItems(0, [])"
                                       << "RuntimeError: *";
    QTest::newRow("setResolvedUrl") << "xbmcplugin.setResolvedUrl(0, True, xbmcgui.ListItem())"
                                    << "RuntimeError: *";
    QTest::newRow("getSetting") << "xbmcplugin.getSetting(0, 'user')"
                                << "RuntimeError: *";
    QTest::newRow("play") << "xbmc.Player().play('http://h/a')"
                          << "RuntimeError: *";
    QTest::newRow("getSkinDir") << "xbmc.getSkinDir()"
                                << "RuntimeError: *";
    QTest::newRow("translatePath") << "xbmc.translatePath('special://path')"
                                   << "RuntimeError: *";
    QTest::newRow("Addon") << "xbmcaddon.Addon('x')"
                           << "RuntimeError: *";
    QTest::newRow("fixed answers still answer") << "xbmc.getCacheThumbName('abc')"
                                                << "'2608022668.tbn'";
}

void AddonsModulesTest::noActiveAddOn()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    // The add-on is taken away only for this run and restored at once so that the check below and
    // cleanup see it.
    currentPlugin = nullptr;
    const QString actual = evaluate(expression);
    currentPlugin = m_plugin.data();
    QVERIFY2(matches(actual, expected, m_folder), qPrintable(actual));
    // Nothing run without an active add-on reached the plugin's entries.
    QCOMPARE(m_plugin->channelCount(), 0);
}

int main(int argc, char* argv[])
{
    // A widget application is created here because the dialog case inspects top-level widgets;
    // every slot then runs with the command-line arguments passed on to QTest.
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    AddonsModulesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_modules.moc"
