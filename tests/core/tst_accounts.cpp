/*
 * Tests the site account store. It covers the raw byte cipher, how a login and password are packed
 * into one line of Base64 account text and decoded back for a host, how the cipher key is taken
 * from a setting, and how accounts are looked up by host in the kept map (SiteSettings) and the
 * this-run map (TempSiteSettings). init empties both maps before every test function, so no row
 * sees another row's accounts. The last test starts this same executable again as a child process,
 * and main sends those runs to runScenario instead of the test runner, so that each process reads
 * the settings the previous one saved.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "accounts/siteaccounts.h"
#include "childprocess.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "temporarysetting.h"
#include "utilities/credentialcipher.h"

using utilities::Credentials;

namespace {

// Account texts under the built-in key, from
//     printf 'user\npass' | openssl enc -des-cfb -provider legacy
//         -provider default -K 3c5b01f48d2e7a60 -iv 3d5b01f48c2f7a61 -nosalt -a -A
// (the starting vector is the key made odd-parity).
const char kUserPass[] = "tbcG+EXWlXmh";
const char kColonForm[] = "oquBtUoEv1jKEM==";   // "bob:secret"
const char kNoSeparator[] = "rqtD+SrWlXiMzcty"; // "no separator"
const char kTwoLineFeeds[] = "oc4BgCw=";        // "a\nb\nc"
// "user\npass" under the key a1b2c3d4e5f60718 (odd-parity a1b3c2d5e5f70719).
const char kOtherKey[] = "a1b2c3d4e5f60718";
const char kUserPassOtherKey[] = "BGSZTXg+Qt0M";

using testsupport::temporarily;

// Flattens an account into host|login|password|kept-or-run. Comparing these strings lets one
// QCOMPARE check all four fields, and a failure shows which field differs.
QString describe(const Credentials& account)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(account.host, account.login, account.password,
             account.remember ? QStringLiteral("kept") : QStringLiteral("run"));
}

// Packs with an empty host and the default remember flag. The tests treat the result as the stored
// text for whichever host they put it under.
QString pack(const QString& login, const QString& password)
{
    return packCredentials(Credentials(QString(), login, password));
}

// Body of a child process started by keptAccountSurvivesRestartUnderItsKey. It prints named values
// for the parent to read and returns 0, or returns 2 for a scenario name it does not know.
int runScenario(const QString& scenario)
{
    settings::StorageManager* manager = settings::StorageManager::instance();
    // Loads settings from the isolated configuration before any account call, so a "read" run sees
    // what an earlier "store" run saved.
    manager->loadAll();
    const auto print = &testsupport::printChildValue;
    if (scenario == QLatin1String("store")) {
        setSiteAccount(Credentials(QStringLiteral("example.com"), QStringLiteral("alice"),
                                   QStringLiteral("pässwörd")));
        Credentials forRun(QStringLiteral("example.com"), QStringLiteral("carol"),
                           QStringLiteral("temporary"));
        forRun.remember = false;
        // Both accounts are for example.com. The run-only one is set second and must shadow the
        // kept one in the lookup on the next line without replacing it on disk.
        setSiteAccount(forRun);
        print(QStringLiteral("account"), describe(siteAccount(QStringLiteral("dl.example.com"))));
        manager->saveAll();
    } else if (scenario == QLatin1String("read")) {
        print(QStringLiteral("account"), describe(siteAccount(QStringLiteral("dl.example.com"))));
        print(QStringLiteral("packed"), pack(QStringLiteral("user"), QStringLiteral("pass")));
        // Saves even though it only reads. The parent can then check that a save does not write
        // the cipher key back.
        manager->saveAll();
    } else {
        return 2;
    }
    return 0;
}

} // namespace

// Test functions use setSiteAccount, siteAccount and the settings maps directly. Cross-process
// persistence is checked only in the last test.
class AccountsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void cipherKnownAnswers_data();
    void cipherKnownAnswers();
    void packKnownAnswers_data();
    void packKnownAnswers();
    void roundTrip_data();
    void roundTrip();
    void decode_data();
    void decode();
    void cipherKey_data();
    void cipherKey();

    void siteAccountLookup_data();
    void siteAccountLookup();
    void accountForThisRunShadowsKeptOne();
    void keysAreExactHosts();
    void listRemoveAndPurge();

    void keptAccountSurvivesRestartUnderItsKey();
};

// Runs before every test function and every data row, so each one starts with no kept and no
// run-only accounts.
void AccountsTest::init()
{
    settings::SiteSettings.setValue(QVariantMap());
    settings::TempSiteSettings.setValue(QVariantMap());
}

void AccountsTest::cipherKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("enciphered");
    // From openssl enc -des-cfb as above, on the raw bytes.
    QTest::newRow("one block and a bit")
        << QByteArray("user\npass") << QByteArray::fromHex("b5b706f845d69579a1");
    QTest::newRow("zeros over three blocks")
        << QByteArray(20, '\0') << QByteArray::fromHex("c0c4638a4fa6f40a8f99f07919373b118b78588b");
    // Empty input must succeed and give empty output, not fail.
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void AccountsTest::cipherKnownAnswers()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, enciphered);
    // Starts with leftover bytes to prove that the output buffer is replaced, not appended to.
    QByteArray out("left over from before");
    QVERIFY(utilities::encipherBytes(plain, out));
    QCOMPARE(out.toHex(), enciphered.toHex());
    // Deciphers the expected ciphertext, not the bytes just produced, so each direction is checked
    // against the known answer on its own.
    QVERIFY(utilities::decipherBytes(enciphered, out));
    QCOMPARE(out, plain);
}

void AccountsTest::packKnownAnswers_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("accountText");
    QTest::newRow("user pass") << "user"
                               << "pass" << kUserPass;
    QTest::newRow("non-ASCII") << QStringLiteral("Jürgen") << QStringLiteral("Paßwort€")
                               << "igff+CjDmgA0vl1qYr9JdMgOAA==";
    QTest::newRow("several blocks")
        << "premium.user@example.com"
        << "correct horse battery staple"
        << "sLYG5ybTmSQgg/pREfqVIqBvOCD26zRx+4jQ3wlwh70M8DptjlOfWKl6br01XqEt51NMldE=";
    // An empty password still gives a non-empty text, because the packed form always holds the
    // separator.
    QTest::newRow("empty password") << "alice"
                                    << ""
                                    << "oagK6Sqs";
    QTest::newRow("colons on both sides") << "a:b"
                                          << "c:d"
                                          << "of4BgCyckA==";
}

void AccountsTest::packKnownAnswers()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, accountText);
    // The host and remember flag are set to values that must not affect the packed text. Decoding
    // under another host then has to give back only login and password.
    Credentials account(QStringLiteral("ignored.host"), login, password);
    account.remember = false;
    QCOMPARE(packCredentials(account), accountText);

    Credentials decoded;
    // The decoded account takes its host from the first argument, so files.net appears in the
    // result although the packed text never held a host.
    QVERIFY(decodeCredentials(QStringLiteral("files.net"), accountText, decoded));
    QCOMPARE(describe(decoded),
             describe(Credentials(QStringLiteral("files.net"), login, password)));
}

void AccountsTest::roundTrip_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("cyrillic") << QStringLiteral("пользователь") << QStringLiteral("пароль");
    QTest::newRow("CJK and emoji") << QStringLiteral("用户") << QStringLiteral("密码🔑");
    QTest::newRow("placeholders") << "%1%2"
                                  << "%1";
    QTest::newRow("colon in login") << "x:y"
                                    << "secret";
    QTest::newRow("colons in password") << "user"
                                        << "::";
    QTest::newRow("empty login") << ""
                                 << "a:b";
    QTest::newRow("both empty") << ""
                                << "";
    QTest::newRow("long") << QString(100, QLatin1Char('l')) << QString(300, QChar(0x00e9));
}

void AccountsTest::roundTrip()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    // Every row, including both-empty, must give non-empty text. An empty result is what a refused
    // key gives (see cipherKey).
    const QString text = pack(login, password);
    QVERIFY(!text.isEmpty());
    QCOMPARE(pack(login, password), text); // same key, same start, same text
    // Account text is stored as a single settings value, so it must stay one line.
    QVERIFY(!text.contains(QLatin1Char('\n')));

    Credentials decoded;
    QVERIFY(decodeCredentials(QStringLiteral("host.org"), text, decoded));
    QCOMPARE(decoded.host, QStringLiteral("host.org"));
    QCOMPARE(decoded.login, login);
    QCOMPARE(decoded.password, password);
}

void AccountsTest::decode_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("accountText");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("old colon form") << "h.com" << kColonForm << true << "bob"
                                    << "secret";
    // Base64 broken by CR LF still decodes, so line breaks inside the text are skipped before
    // decoding.
    QTest::newRow("line breaks inside the Base64") << "h.com"
                                                   << "tbcG+EX\r\nWlXmh" << true << "user"
                                                   << "pass";
    // Rows that must fail include text without a separator or with too many separators, bad
    // Base64, text made under another key, and an empty host. In each case decoding must be
    // rejected, not return junk.
    QTest::newRow("no separator") << "h.com" << kNoSeparator << false << ""
                                  << "";
    QTest::newRow("two line feeds") << "h.com" << kTwoLineFeeds << false << ""
                                    << "";
    QTest::newRow("empty text") << "h.com"
                                << "" << false << ""
                                << "";
    QTest::newRow("not Base64 at all") << "h.com"
                                       << "!!!" << false << ""
                                       << "";
    QTest::newRow("written under another key") << "h.com" << kUserPassOtherKey << false << ""
                                               << "";
    QTest::newRow("empty host") << "" << kUserPass << false << ""
                                << "";
}

void AccountsTest::decode()
{
    QFETCH(QString, host);
    QFETCH(QString, accountText);
    QFETCH(bool, decodes);
    QFETCH(QString, login);
    QFETCH(QString, password);
    // Fills the output with recognisable values before decoding, so a failed decode can be shown
    // to leave every field untouched.
    Credentials out(QStringLiteral("before"), QStringLiteral("old login"), QStringLiteral("old"));
    out.remember = false;
    const Credentials before = out;
    QCOMPARE(decodeCredentials(host, accountText, out), decodes);
    if (decodes) {
        QCOMPARE(describe(out), describe([&] {
                     Credentials expected(host, login, password);
                     expected.remember = false; // not decoder's business
                     return expected;
                 }()));
    } else {
        // On failure the whole account, remember flag included, must equal what it was before the
        // call.
        QCOMPARE(describe(out), describe(before));
    }
}

// Each row sets AccountCipherKey to a hex string. A non-empty expected text means the key is
// accepted, and the text must equal what kOtherKey gives. An empty text means the key is refused:
// wrong length, a non-hex digit, an empty string, or a value the rows label weak.
void AccountsTest::cipherKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("accountText"); // of user/pass; empty when the key is refused
    QTest::newRow("another key") << kOtherKey << kUserPassOtherKey;
    QTest::newRow("upper case digits")
        << QString::fromLatin1(kOtherKey).toUpper() << kUserPassOtherKey;
    QTest::newRow("weak") << "0101010101010101"
                          << "";
    QTest::newRow("weak after parity fixing") << "0000000000000000"
                                              << "";
    QTest::newRow("semi-weak") << "01fe01fe01fe01fe"
                               << "";
    QTest::newRow("too short") << "3c5b01f48d2e7a6"
                               << "";
    QTest::newRow("too long") << "3c5b01f48d2e7a600"
                              << "";
    QTest::newRow("not hexadecimal") << "3c5b01f48d2e7a6g"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void AccountsTest::cipherKey()
{
    QFETCH(QString, key);
    QFETCH(QString, accountText);
    // Puts the row's key into the setting for this row, through the object held in keyInUse.
    const auto keyInUse = temporarily(settings::AccountCipherKey, key);
    const bool usable = !accountText.isEmpty();
    if (!usable) {
        // A refused key must log a warning naming AccountCipherKey. QTest fails the row if an
        // ignored message never arrives, so this also proves the warning is emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AccountCipherKey")));
    }
    QCOMPARE(pack(QStringLiteral("user"), QStringLiteral("pass")), accountText);

    // A refused key stores nothing rather than an unreadable account.
    if (!usable) {
        // setSiteAccount is expected to log twice: once for the refused key and once naming the
        // host it could not store.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AccountCipherKey")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^setSiteAccount: .*h\\.com")));
    }
    setSiteAccount(
        Credentials(QStringLiteral("h.com"), QStringLiteral("user"), QStringLiteral("pass")));
    // The host key exists only if the cipher key was usable. When it does exist, its value is
    // exactly the packed text and decodes back to the password.
    QCOMPARE(settings::SiteSettings.value().contains(QStringLiteral("h.com")), usable);
    if (usable) {
        QCOMPARE(settings::SiteSettings.value().value(QStringLiteral("h.com")).toString(),
                 accountText);
        QCOMPARE(siteAccount(QStringLiteral("h.com")).password, QStringLiteral("pass"));
    }
}

// Expected values use the describe format. A miss gives empty fields with kept. A run-only entry
// that cannot be decoded gives empty fields with run.
void AccountsTest::siteAccountLookup_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected"); // host|login|password|kept or run
    QTest::newRow("kept") << "example.com"
                          << "example.com|alice|a1|kept";
    QTest::newRow("sub-domain of a kept host") << "dl.www.example.com"
                                               << "example.com|alice|a1|kept";
    QTest::newRow("this run's before the kept one") << "files.net"
                                                    << "files.net|carol|c1|run";
    QTest::newRow("sub-domain of this run's host") << "cdn.files.net"
                                                   << "files.net|carol|c1|run";
    // eu.mirror.org is kept, but mirror.org does not match it. Lookup walks from the host toward
    // its parents, never down to sub-domains.
    QTest::newRow("parent of a kept sub-domain") << "mirror.org"
                                                 << "|||kept";
    // Suffixes match only on whole labels, so notexample.com does not fall under example.com.
    QTest::newRow("merely ends with a kept host") << "notexample.com"
                                                  << "|||kept";
    QTest::newRow("undecodable kept entry") << "broken.org"
                                            << "|||kept";
    QTest::newRow("undecodable entry of this run") << "broken.run"
                                                   << "|||run";
    QTest::newRow("unknown") << "unknown.com"
                             << "|||kept";
    QTest::newRow("empty host") << ""
                                << "|||kept";
}

void AccountsTest::siteAccountLookup()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    // files.net is in both maps with different logins. The rows expect carol from the run-only
    // map, so that map is searched first for a host.
    settings::SiteSettings.setValue({
        {QStringLiteral("example.com"), pack(QStringLiteral("alice"), QStringLiteral("a1"))},
        {QStringLiteral("files.net"), pack(QStringLiteral("bob"), QStringLiteral("b1"))},
        {QStringLiteral("eu.mirror.org"), pack(QStringLiteral("dave"), QStringLiteral("d1"))},
        {QStringLiteral("broken.org"), QStringLiteral("garbage")},
    });
    // kNoSeparator is valid under the key but has no separator, so this entry is one that fails
    // only at the decode step.
    settings::TempSiteSettings.setValue({
        {QStringLiteral("files.net"), pack(QStringLiteral("carol"), QStringLiteral("c1"))},
        {QStringLiteral("broken.run"), QString::fromLatin1(kNoSeparator)},
    });
    QCOMPARE(describe(siteAccount(host)), expected);
}

void AccountsTest::accountForThisRunShadowsKeptOne()
{
    const QString host = QStringLiteral("example.com");
    setSiteAccount(Credentials(host, QStringLiteral("alice"), QStringLiteral("kept")));
    const QVariantMap kept = settings::SiteSettings.value();

    Credentials forRun(host, QStringLiteral("carol"), QStringLiteral("run"));
    forRun.remember = false;
    setSiteAccount(forRun);
    QCOMPARE(describe(siteAccount(host)), QStringLiteral("example.com|carol|run|run"));
    // Setting a run-only account must leave the kept map byte for byte as it was.
    QCOMPARE(settings::SiteSettings.value(), kept);

    // Remembering it again makes it the kept one and ends this run's.
    setSiteAccount(Credentials(host, QStringLiteral("erin"), QStringLiteral("new")));
    // Setting a kept account for the host removes the run-only entry for it, so the new kept one
    // is no longer shadowed.
    QVERIFY(!settings::TempSiteSettings.value().contains(host));
    QCOMPARE(describe(siteAccount(QStringLiteral("www.example.com"))),
             QStringLiteral("example.com|erin|new|kept"));
}

void AccountsTest::keysAreExactHosts()
{
    setSiteAccount(
        Credentials(QStringLiteral("example.com"), QStringLiteral("parent"), QStringLiteral("p")));
    setSiteAccount(Credentials(QStringLiteral("www.example.com"), QStringLiteral("child"),
                               QStringLiteral("c")));
    QCOMPARE(settings::SiteSettings.value().keys(),
             (QStringList{QStringLiteral("example.com"), QStringLiteral("www.example.com")}));
    QCOMPARE(siteAccount(QStringLiteral("dl.www.example.com")).login, QStringLiteral("child"));
    QCOMPARE(siteAccount(QStringLiteral("dl.example.com")).login, QStringLiteral("parent"));

    // Removal matches the key exactly and does not use the parent lookup that siteAccount uses.
    removeSiteAccount(QStringLiteral("dl.example.com")); // not a key: nothing removed
    QCOMPARE(settings::SiteSettings.value().size(), 2);
    removeSiteAccount(QStringLiteral("www.example.com"));
    // With the child removed, lookup falls through to example.com.
    QCOMPARE(siteAccount(QStringLiteral("dl.www.example.com")).login, QStringLiteral("parent"));
}

void AccountsTest::listRemoveAndPurge()
{
    settings::SiteSettings.setValue({
        {QStringLiteral("b.com"), pack(QStringLiteral("bob"), QStringLiteral("1"))},
        {QStringLiteral("a.com"), pack(QStringLiteral("ann"), QStringLiteral("2"))},
        {QStringLiteral("c.com"), pack(QString(), QStringLiteral("no login"))},
        {QStringLiteral("d.com"), QStringLiteral("garbage")},
        {QStringLiteral("e.com"), pack(QStringLiteral("eve"), QString())},
        {QStringLiteral("f.com"), QString::fromLatin1(kColonForm)},
    });
    const QVariantMap forRun = {
        {QStringLiteral("z.com"), pack(QStringLiteral("zed"), QStringLiteral("3"))}};
    settings::TempSiteSettings.setValue(forRun);
    const QStringList usable = {QStringLiteral("a.com"), QStringLiteral("b.com"),
                                QStringLiteral("e.com"), QStringLiteral("f.com")};

    QCOMPARE(accountHosts(), usable);
    // Purging deletes exactly the entries accountHosts skips, so afterwards the map keys equal the
    // usable list.
    purgeSiteAccounts();
    QCOMPARE(settings::SiteSettings.value().keys(), usable);
    QCOMPARE(accountHosts(), usable);

    removeSiteAccount(QStringLiteral("z.com")); // only kept accounts are removed
    removeSiteAccount(QStringLiteral("b.com"));
    QCOMPARE(accountHosts(), (QStringList{QStringLiteral("a.com"), QStringLiteral("e.com"),
                                          QStringLiteral("f.com")}));
    // Neither removal touched the run-only map.
    QCOMPARE(settings::TempSiteSettings.value(), forRun);
}

void AccountsTest::keptAccountSurvivesRestartUnderItsKey()
{
    QTemporaryDir root;
    // Each child gets its own config and data directories under the temporary root, so no real
    // user settings are read or written.
    const QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    const QString data = environment.value(QStringLiteral("XDG_DATA_HOME"));

    const testsupport::ChildRun store = testsupport::runChild(QStringLiteral("store"), environment);
    QCOMPARE(store.exitCode, 0);
    QCOMPARE(store.values.value(QStringLiteral("account")),
             QStringLiteral("example.com|carol|temporary|run"));

    // The saved XML must contain the host in readable form, but no login or password, not even the
    // run-only ones.
    QFile file(data + QStringLiteral("/Fennow/Fennow/config.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.contains("example.com"));
    for (const char* secret : {"alice", "pässwörd", "carol", "temporary"}) {
        QVERIFY2(!xml.contains(secret), secret);
    }

    // In a new process only the kept account is left: the run-only carol was never written to
    // disk. The packed text equals kUserPass, so without a configured key the built-in one is
    // used.
    const testsupport::ChildRun next = testsupport::runChild(QStringLiteral("read"), environment);
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(next.values.value(QStringLiteral("account")),
             QStringLiteral("example.com|alice|pässwörd|kept"));
    QCOMPARE(next.values.value(QStringLiteral("packed")), QString::fromLatin1(kUserPass));

    // A key configured by hand is used and never written back; the account
    // kept under the old key is then unreadable.
    const QString registryPath = config + QStringLiteral("/Fennow/Fennow.conf");
    // Two saves have already happened, and the built-in key must still not be written to the INI
    // file.
    QVERIFY(!QSettings(registryPath, QSettings::IniFormat).contains("AccountCipherKey"));
    QSettings(registryPath, QSettings::IniFormat)
        .setValue(QStringLiteral("AccountCipherKey"), QString::fromLatin1(kOtherKey));
    const testsupport::ChildRun otherKey =
        testsupport::runChild(QStringLiteral("read"), environment);
    QCOMPARE(otherKey.exitCode, 0);
    // With a key set by hand, the account kept under the built-in key no longer decodes, and
    // lookup reports a miss.
    QCOMPARE(otherKey.values.value(QStringLiteral("account")), QStringLiteral("|||kept"));
    QCOMPARE(otherKey.values.value(QStringLiteral("packed")),
             QString::fromLatin1(kUserPassOtherKey));
    // The "read" run saved its settings, but the hand-set key is left as written.
    QCOMPARE(QSettings(registryPath, QSettings::IniFormat).value("AccountCipherKey").toString(),
             QString::fromLatin1(kOtherKey));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString scenario;
    // When the arguments mark this process as a child run, only the scenario runs and the test
    // runner is skipped.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(scenario);
    }
    AccountsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accounts.moc"
