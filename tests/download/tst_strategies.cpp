#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include "browser/dlstrategywebview.h"
#include "sites/sitescripts.h"

namespace {

// Every member the scripted browser offers to page scripts: its own signals
// and public slots.
QStringList bridgeMembers()
{
    QStringList members;
    const QMetaObject& bridge = DLStrategyWebView::staticMetaObject;
    for (int i = bridge.methodOffset(); i < bridge.methodCount(); ++i) {
        const QMetaMethod method = bridge.method(i);
        if (method.methodType() == QMetaMethod::Signal ||
            (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)) {
            members << QString::fromLatin1(method.name());
        }
    }
    return members;
}

// The members the shipped strategies use between them.
const QStringList kUsedMembers = {
    "log",          "showPage",      "reloadScriptAfter", "startCountdown",   "StartDownload",
    "getUsername",  "getPassword",   "SetFileName",       "getUrl",           "ApplyJS",
    "HttpSendBody", "GetPage",       "SetRequestHeader",  "HttpSend",         "GetCookie",
    "SetCookie",    "ErrorHappened", "setRemainingTime",  "js_ErrorHappened", "isSameSite",
};

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Every strategy in the resource collection: the table's rows and the
// scripts that site pages hand over to.
QStringList strategyResources()
{
    QStringList paths;
    const QStringList names =
        QDir(QStringLiteral(":/"))
            .entryList({QStringLiteral("*.js"), QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        paths << QStringLiteral(":/") + name;
    }
    return paths;
}

// The script text of a strategy: a site script is one, a site page holds its
// scripts in script elements.
QStringList scriptsOf(const QString& path, const QString& text)
{
    if (path.endsWith(QLatin1String(".js"))) {
        return {text};
    }
    QStringList scripts;
    static const QRegularExpression element(QStringLiteral("<script[^>]*>(.*?)</script>"),
                                            QRegularExpression::DotMatchesEverythingOption |
                                                QRegularExpression::CaseInsensitiveOption);
    auto it = element.globalMatch(text);
    while (it.hasNext()) {
        scripts << it.next().captured(1);
    }
    return scripts;
}

// Compiles source without running it; empty when it parses, else the error.
QString syntaxError(QWebPage& page, const QString& source)
{
    const QByteArray literal = QJsonDocument(QJsonArray{source}).toJson(QJsonDocument::Compact);
    const QString check = QStringLiteral("(function (s) { try { new Function(s); return ''; }"
                                         " catch (e) { return String(e); } })(%1[0])")
                              .arg(QString::fromUtf8(literal));
    const QVariant result = page.mainFrame()->evaluateJavaScript(check);
    return result.isValid() ? result.toString() : QStringLiteral("the check itself did not run");
}

} // namespace

class StrategiesTest : public QObject
{
    Q_OBJECT

private slots:
    void tableRowsHaveTheirResource_data();
    void tableRowsHaveTheirResource();
    void tableHoldsFourteenScriptsAndFivePages();
    void strategiesParse_data();
    void strategiesParse();
    void strategiesAreAssembled();
    void handOverTargetsExist();
    void bridgeMembersAreTheOffered();
    void noOwnNetworkAccess();
    void noSecretsLogged();
};

void StrategiesTest::tableRowsHaveTheirResource_data()
{
    QTest::addColumn<QString>("resource");
    const QVariantMap table = siteScripts();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        QTest::newRow(qPrintable(it.key())) << it.value().toString();
    }
}

void StrategiesTest::tableRowsHaveTheirResource()
{
    QFETCH(QString, resource);
    QVERIFY2(resource.startsWith(QLatin1String(":/")), qPrintable(resource));
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    QVERIFY2(!readResource(resource).trimmed().isEmpty(), qPrintable(resource));
}

void StrategiesTest::tableHoldsFourteenScriptsAndFivePages()
{
    const QVariantMap table = siteScripts();
    QCOMPARE(table.size(), 19);
    int scripts = 0;
    int pages = 0;
    for (const QVariant& value : table) {
        const QString resource = value.toString();
        scripts += resource.endsWith(QLatin1String(".js"));
        pages += resource.endsWith(QLatin1String(".html"));
    }
    QCOMPARE(scripts, 14);
    QCOMPARE(pages, 5);
    // Nineteen different strategies: no row borrows another's.
    QSet<QString> distinct;
    for (const QVariant& value : table) {
        distinct.insert(value.toString());
    }
    QCOMPARE(distinct.size(), 19);
}

void StrategiesTest::strategiesParse_data()
{
    QTest::addColumn<QString>("resource");
    const QStringList resources = strategyResources();
    QVERIFY(resources.size() >= 19);
    for (const QString& resource : resources) {
        QTest::newRow(qPrintable(resource)) << resource;
    }
}

void StrategiesTest::strategiesParse()
{
    QFETCH(QString, resource);
    const QStringList scripts = scriptsOf(resource, readResource(resource));
    QVERIFY2(!scripts.isEmpty(), "a strategy without a script");
    QWebPage page;
    for (const QString& script : scripts) {
        const QString error = syntaxError(page, script);
        QVERIFY2(error.isEmpty(), qPrintable(resource + QLatin1String(": ") + error));
    }
}

// The browser loads one file per site: a strategy that still names a shared
// piece would run without it.
void StrategiesTest::strategiesAreAssembled()
{
    static const QRegularExpression include(QStringLiteral("^\\s*//\\s*@include\\b.*$"),
                                            QRegularExpression::MultilineOption);
    for (const QString& resource : strategyResources()) {
        const QRegularExpressionMatch match = include.match(readResource(resource));
        QVERIFY2(!match.hasMatch(), qPrintable(resource + QLatin1String(": ") + match.captured()));
    }
}

// A site page names the script it hands over to relative to itself; a name
// that does not sit beside it would leave the download with no script.
void StrategiesTest::handOverTargetsExist()
{
    static const QRegularExpression scriptName(QStringLiteral("\"([A-Za-z0-9_.-]+\\.js)\""));
    int named = 0;
    for (const QString& resource : strategyResources()) {
        auto it = scriptName.globalMatch(readResource(resource));
        while (it.hasNext()) {
            const QString target = QStringLiteral(":/") + it.next().captured(1);
            QVERIFY2(QFile::exists(target),
                     qPrintable(resource + QLatin1String(" names ") + target));
            ++named;
        }
    }
    QVERIFY(named >= 3);
}

// A misspelt member fails only when the script gets there; every call must
// name a member the browser offers, and together the strategies use the
// members they are meant to.
void StrategiesTest::bridgeMembersAreTheOffered()
{
    static const QRegularExpression call(QStringLiteral("\\bbridge\\.([A-Za-z_]+)\\s*\\("));
    const QStringList offered = bridgeMembers();
    QVERIFY(offered.contains(QStringLiteral("StartDownload")));
    QSet<QString> used;
    for (const QString& resource : strategyResources()) {
        auto it = call.globalMatch(readResource(resource));
        while (it.hasNext()) {
            const QString member = it.next().captured(1);
            QVERIFY2(offered.contains(member),
                     qPrintable(resource + QLatin1String(" calls ") + member));
            used.insert(member);
        }
    }
    QStringList usedList = used.values();
    usedList.sort();
    QStringList expected = kUsedMembers;
    expected.sort();
    QCOMPARE(usedList, expected);
}

// Strategies reach the network only through the bridge and the page itself.
void StrategiesTest::noOwnNetworkAccess()
{
    static const QRegularExpression ownAccess(
        QStringLiteral(
            "\\bnew\\s+(XMLHttpRequest|WebSocket|EventSource|Image|Worker)\\b|\\bfetch\\s*\\("
            "|sendBeacon|importScripts|\\.open\\s*\\(|\\.src\\s*="
            "|<script[^>]*\\ssrc\\s*=|<link\\b|<img\\b|<iframe\\b|\\burl\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& resource : strategyResources()) {
        const QRegularExpressionMatch match = ownAccess.match(readResource(resource));
        QVERIFY2(!match.hasMatch(), qPrintable(resource + QLatin1String(": ") + match.captured()));
    }
}

// Nothing secret goes to the debug log: no log line is built from the
// password, the account or a cookie.
void StrategiesTest::noSecretsLogged()
{
    static const QRegularExpression secretLogged(
        QStringLiteral("\\blog\\s*\\([^;]*(getPassword|getUsername|GetCookie|\\buser\\b|token|"
                       "document\\.cookie)"));
    for (const QString& resource : strategyResources()) {
        const QRegularExpressionMatch match = secretLogged.match(readResource(resource));
        QVERIFY2(!match.hasMatch(), qPrintable(resource + QLatin1String(": ") + match.captured()));
    }
}

QTEST_MAIN(StrategiesTest)
#include "tst_strategies.moc"
