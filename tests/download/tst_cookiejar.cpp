#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include "network/sharedcookiejar.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"

namespace {

const QString kChildOption = QStringLiteral("--child");

QList<QNetworkCookie> sampleCookies()
{
    QNetworkCookie session("session", "abc=123");
    session.setDomain(QStringLiteral(".files.example"));
    session.setPath(QStringLiteral("/"));
    session.setHttpOnly(true);

    QNetworkCookie login("login", "token%2042");
    login.setDomain(QStringLiteral("premium.example"));
    login.setPath(QStringLiteral("/account"));
    login.setSecure(true);
    login.setExpirationDate(QDateTime(QDate(2040, 1, 2), QTime(3, 4, 5), Qt::UTC));
    return {session, login};
}

QStringList rawForms(const QList<QNetworkCookie>& cookies)
{
    QStringList forms;
    for (const QNetworkCookie& cookie : cookies) {
        forms.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::Full)));
    }
    return forms;
}

// The next run: load the settings, restore the jar, print its cookies.
int runChildScenario()
{
    settings::StorageManager::instance()->loadAll();
    sharedCookieJar.restore();
    QTextStream out(stdout);
    for (const QString& form : rawForms(sharedCookieJar.allCookies())) {
        out << form << '\n';
    }
    return 0;
}

} // namespace

// The cookie jar the scripted browsers share and its keeping across runs.
class CookieJarTest : public QObject
{
    Q_OBJECT

private slots:
    // Start-up order: the settings are loaded before the jar is used.
    void initTestCase() { settings::StorageManager::instance()->loadAll(); }
    void init();
    void savedTextHoldsOneLinePerCookie();
    void cookiesSurviveARestart();
    void nothingStoredLeavesTheJarAlone_data();
    void nothingStoredLeavesTheJarAlone();
    void deletingAManagerNeverDeletesTheJar();
};

void CookieJarTest::init()
{
    sharedCookieJar.setAllCookies({});
    settings::LocalSettings_ZippedCookies.setValue(QString());
}

void CookieJarTest::savedTextHoldsOneLinePerCookie()
{
    const QList<QNetworkCookie> cookies = sampleCookies();
    sharedCookieJar.setAllCookies(cookies);
    sharedCookieJar.save();

    const QString stored = settings::LocalSettings_ZippedCookies.value();
    const QByteArray packed = QByteArray::fromBase64(stored.toLatin1());
    QCOMPARE(QString::fromLatin1(packed.toBase64()), stored);
    // qCompress: the length as 4 bytes, most significant first, then zlib.
    const QByteArray text = qUncompress(packed);
    QCOMPARE(qFromBigEndian<quint32>(packed.constData()), quint32(text.size()));
    QCOMPARE(text, cookies.at(0).toRawForm(QNetworkCookie::Full) + '\n' +
                       cookies.at(1).toRawForm(QNetworkCookie::Full) + '\n');
}

void CookieJarTest::cookiesSurviveARestart()
{
    sharedCookieJar.setAllCookies(sampleCookies());
    sharedCookieJar.save();
    settings::StorageManager::instance()->saveAll();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kChildOption});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList restored = QString::fromLatin1(child.readAllStandardOutput())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(restored, rawForms(sampleCookies()));
}

void CookieJarTest::nothingStoredLeavesTheJarAlone_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warns");
    QTest::newRow("empty setting") << QString() << false;
    QTest::newRow("not compressed") << QStringLiteral("bm90IHppcHBlZA==") << true;
    QTest::newRow("no cookie in it")
        << QString::fromLatin1(qCompress(QByteArray("\n\n"), 9).toBase64()) << false;
}

void CookieJarTest::nothingStoredLeavesTheJarAlone()
{
    QFETCH(QString, stored);
    QFETCH(bool, warns);
    settings::LocalSettings_ZippedCookies.setValue(stored);
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("qUncompress"));
    }
    sharedCookieJar.restore();
    QVERIFY(sharedCookieJar.allCookies().isEmpty());
}

void CookieJarTest::deletingAManagerNeverDeletesTheJar()
{
    QPointer<SharedCookieJar> jar(&sharedCookieJar);
    auto* first = new QNetworkAccessManager;
    auto* second = new QNetworkAccessManager;
    installSharedCookieJar(first);
    installSharedCookieJar(second);
    QCOMPARE(first->cookieJar(), &sharedCookieJar);
    QCOMPARE(second->cookieJar(), &sharedCookieJar);
    QVERIFY(!sharedCookieJar.parent());

    delete first;
    delete second;
    QVERIFY(jar);
    sharedCookieJar.setAllCookies(sampleCookies());
    QCOMPARE(sharedCookieJar.allCookies().size(), 2);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && QString::fromLocal8Bit(argv[1]) == kChildOption) {
        return runChildScenario();
    }
    CookieJarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cookiejar.moc"
