/*
 * Tests UsageStatisticsCollector against the settings storage: how added links are counted per
 * host and per navigation path, how a map that holds kMaxEntries keys starts afresh, how counts
 * are stored as Base64 text of compressed bytes and read back, and how the JSON upload body is
 * written. StreamBytes builds the expected stored bytes by hand. storedForm uses them to check
 * what the collector writes, and storedDataReadBack uses them to feed it cut, oversized or
 * malformed data. init runs before each test, turning collection on and emptying the stored value,
 * so no test sees counts saved by another. A second collector built after saveStatistics stands
 * for the next run of the program.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

#include "residentgrowth.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "usagestatisticscollector.h"

using Counts = QMap<QString, int>;

namespace {

// The stored form built by hand, byte by byte: a format number and three
// maps, each as a count and its pairs from the last key to the first, a key
// as UTF-16 big-endian with its byte count, a value as 32 bits, big-endian.
class StreamBytes
{
public:
    // Writes the value as four bytes, most significant first, so number(1) gives 00 00 00 01.
    StreamBytes& number(quint32 value)
    {
        char raw[4];
        qToBigEndian(value, raw);
        m_bytes.append(raw, 4);
        return *this;
    }
    StreamBytes& text(const QString& value)
    {
        // The prefix counts bytes, not characters: "x" gives 2 and "Vidéo" gives 10. Each QChar is
        // one UTF-16 unit, so a surrogate pair counts as two units.
        number(quint32(value.size() * 2));
        for (const QChar c : value) {
            m_bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        }
        return *this;
    }
    StreamBytes& map(const Counts& counts)
    {
        number(quint32(counts.size()));
        // Iterates backward from constEnd, so the largest key is written first; storedDataReadBack
        // relies on this to know which keys a reader meets first.
        for (auto it = counts.constEnd(); it != counts.constBegin();) {
            --it;
            text(it.key()).number(quint32(it.value()));
        }
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QString stored(const QByteArray& stream)
{
    // qCompress at level 9 puts the uncompressed length in front of the zlib data, and the Base64
    // of the result is what LocalSettings_ZippedStats holds.
    return QString::fromLatin1(qCompress(stream, 9).toBase64());
}

// Keys key000000, key000001, ... each counted once.
Counts numberedKeys(int count)
{
    Counts counts;
    for (int i = 0; i < count; ++i) {
        // Padding to six digits keeps QMap's string order equal to numeric order, so key000100
        // sorts after key000099 and lastKeys picks the highest numbers.
        counts.insert(QStringLiteral("key%1").arg(i, 6, 10, QLatin1Char('0')), 1);
    }
    return counts;
}

// The last keys of a map: those a stored map gives first.
Counts lastKeys(const Counts& counts, int count)
{
    Counts last;
    // Walks back from the end and stops at count keys: numberedKeys(101) with count 100 gives
    // key000001 to key000100, leaving out key000000.
    for (auto it = counts.constEnd(); it != counts.constBegin() && last.size() < count;) {
        --it;
        last.insert(it.key(), it.value());
    }
    return last;
}

// One member of the upload body.
Counts uploaded(const QString& body, const QString& member)
{
    Counts counts;
    // A member that is missing or not an object yields an empty map, which is what the rows expect
    // for empty counts.
    const QJsonObject object =
        QJsonDocument::fromJson(body.toUtf8()).object().value(member).toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // toInt turns a non-integer value into 0, so a wrong type shows up as a count mismatch.
        counts.insert(it.key(), it.value().toInt());
    }
    return counts;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class StatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void counting();
    void fullMapStartsAfresh_data();
    void fullMapStartsAfresh();
    void navigationPaths_data();
    void navigationPaths();
    void switchedOffForTheWholeRun();
    void storedForm();
    void storeAndLoadAgain();
    void storedDataReadBack_data();
    void storedDataReadBack();
    void jsonBody();
    void jsonKeysAreValidJson_data();
    void jsonKeysAreValidJson();
    void clearing();
};

void StatisticsTest::initTestCase()
{
    // Loads the settings once for the whole run, before init writes values into them.
    settings::StorageManager::instance()->loadAll();
}

void StatisticsTest::init()
{
    // init runs before every test function and every data row, so each one starts with collection
    // on and no stored counts.
    settings::RemoteSettings_CollectStats.setValue(true);
    settings::LocalSettings_ZippedStats.setValue(QString());
}

void StatisticsTest::counting()
{
    UsageStatisticsCollector collector;
    // An add-on link before any navigation counts under the empty path.
    collector.onUrlAdded(QUrl(QStringLiteral("plugin://first/")), true);
    collector.onUrlAdded(QUrl(QStringLiteral("http://www.host.example/a?secret=1")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("https://user:pw@WWW.Host.Example:8080/b")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://other.example/c")), false);
    collector.onXbmcLinkNavigated(QStringList{"Video", "News"}, false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/d")), true);
    collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/e")), true);

    // Only host names: nothing else of the links is kept.
    QCOMPARE(collector.ordinalDownloads(), (Counts{{"www.host.example", 2}, {"other.example", 1}}));
    // Both plugin links after the navigation count under Video>News: a navigation reported with
    // false still sets the current path.
    QCOMPARE(collector.xbmcDownloads(), (Counts{{"", 1}, {"Video>News", 2}}));
    // Navigation was only reported with false, which sets the path without counting it.
    QCOMPARE(collector.xbmcNavigation(), Counts());
}

void StatisticsTest::fullMapStartsAfresh_data()
{
    QTest::addColumn<QString>("host");

    QTest::newRow("a host already counted") << "host0.example";
    QTest::newRow("a new host") << "new.example";
}

void StatisticsTest::fullMapStartsAfresh()
{
    QFETCH(QString, host);

    UsageStatisticsCollector collector;
    // Fills both maps to kMaxEntries, which the next comparison holds at 100.
    for (int i = 0; i < UsageStatisticsCollector::kMaxEntries; ++i) {
        collector.onUrlAdded(QUrl(QStringLiteral("http://host%1.example/").arg(i)), false);
        collector.onXbmcLinkNavigated(QStringList{QString::number(i)}, true);
    }
    QCOMPARE(collector.ordinalDownloads().size(), 100);
    // Once the map holds kMaxEntries keys, any further link clears it first, so even
    // host0.example, counted before, ends at 1 and not 2.
    collector.onUrlAdded(QUrl(QStringLiteral("http://") + host + QLatin1Char('/')), false);
    QCOMPARE(collector.ordinalDownloads(), (Counts{{host, 1}}));

    QCOMPARE(collector.xbmcNavigation().size(), 100);
    // Navigation behaves the same way: "0" was already a key, yet the map restarts with it alone.
    collector.onXbmcLinkNavigated(QStringList{"0"}, true);
    QCOMPARE(collector.xbmcNavigation(), (Counts{{"0", 1}}));
}

void StatisticsTest::navigationPaths_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("key");

    QTest::newRow("three steps") << QStringList{"Video", "Channels", "News"}
                                 << "Video>Channels>News";
    QTest::newRow("one step") << QStringList{"Video"} << "Video";
    QTest::newRow("empty") << QStringList() << "";
    // Empty names are left out of the joined path instead of producing a leading ">".
    QTest::newRow("empty first name") << QStringList{"", "A", "B"} << "A>B";
}

void StatisticsTest::navigationPaths()
{
    QFETCH(QStringList, names);
    QFETCH(QString, key);

    UsageStatisticsCollector collector;
    // Setting an earlier path with false checks that the tested path replaces the current one, and
    // "Elsewhere" itself is never counted.
    collector.onXbmcLinkNavigated(QStringList{"Elsewhere"}, false);
    collector.onXbmcLinkNavigated(names, true);
    // Repeating the path with false must not add a second count, so each row expects 1.
    collector.onXbmcLinkNavigated(names, false);
    QCOMPARE(collector.xbmcNavigation(), (Counts{{key, 1}}));
    // The path stays current for links added from it.
    collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/")), true);
    QCOMPARE(collector.xbmcDownloads(), (Counts{{key, 1}}));
}

void StatisticsTest::switchedOffForTheWholeRun()
{
    // A valid stored value with one counted host, which must come through the run unchanged.
    const QString before =
        stored(StreamBytes().number(1).map({{"kept.example", 4}}).map({}).map({}).bytes());
    settings::LocalSettings_ZippedStats.setValue(before);
    settings::RemoteSettings_CollectStats.setValue(false);

    UsageStatisticsCollector collector;
    // With collection off, ensureLoaded reports false and the stored value is not read, so nothing
    // can come back from it.
    QVERIFY(!collector.ensureLoaded());
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    // The server switching it on later changes nothing in this run.
    settings::RemoteSettings_CollectStats.setValue(true);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    collector.onXbmcLinkNavigated(QStringList{"A"}, true);
    // Both link additions and the navigation were ignored, even those made after the setting
    // became true.
    QCOMPARE(collector.ordinalDownloads(), Counts());
    QCOMPARE(collector.xbmcNavigation(), Counts());
    QCOMPARE(collector.toJson(),
             QStringLiteral(R"({"ordinalDownloads":{},"xbmcDownloads":{},"xbmcNavigation":{}})"));

    // The stored counts are neither read nor replaced.
    collector.saveStatistics();
    QCOMPARE(settings::LocalSettings_ZippedStats.value(), before);

    // A run in which nothing asked for the counts stores nothing either.
    UsageStatisticsCollector untouched;
    // The setting is true again when untouched is built, so it is the absence of loading, not the
    // setting, that leaves the stored value alone.
    untouched.saveStatistics();
    QCOMPARE(settings::LocalSettings_ZippedStats.value(), before);
}

void StatisticsTest::storedForm()
{
    UsageStatisticsCollector collector;
    collector.onUrlAdded(QUrl(QStringLiteral("http://b.example/")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    // The accented name checks that keys are stored as UTF-16 units, not as Latin-1 or UTF-8
    // bytes.
    collector.onXbmcLinkNavigated(QStringList{"Vid\u00e9o"}, true);
    collector.saveStatistics();

    // Format number 1, then the ordinal, xbmc-download and navigation maps in that order; the
    // empty middle map is only a zero count.
    const QByteArray expected = StreamBytes()
                                    .number(1)
                                    .map({{"a.example", 2}, {"b.example", 1}})
                                    .map({})
                                    .map({{QStringLiteral("Vid\u00e9o"), 1}})
                                    .bytes();
    const QByteArray zipped =
        QByteArray::fromBase64(settings::LocalSettings_ZippedStats.value().toLatin1());
    // Qt's compressed form: the length of the stream, big-endian, then zlib.
    QCOMPARE(qFromBigEndian<quint32>(zipped.constData()), quint32(expected.size()));
    QCOMPARE(quint8(zipped.at(4)), quint8(0x78));
    QCOMPARE(qUncompress(zipped), expected);
    // The Base64 text must be a single line, with no breaks inside it.
    QVERIFY(!settings::LocalSettings_ZippedStats.value().contains(QLatin1Char('\n')));
}

void StatisticsTest::storeAndLoadAgain()
{
    Counts ordinal;
    {
        UsageStatisticsCollector collector;
        for (int i = 0; i < 30; ++i) {
            // i % 7 spreads 30 links over seven hosts: h0 gets i = 0, 7, 14, 21, 28 and h1
            // likewise gets 5, while h2 to h6 get 4 each.
            collector.onUrlAdded(QUrl(QStringLiteral("http://h%1.example/").arg(i % 7)), false);
        }
        collector.onXbmcLinkNavigated(QStringList{"A", "B"}, true);
        // Counted under A>B, the path set just before; the later navigation to A does not move
        // this count.
        collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/")), true);
        collector.onXbmcLinkNavigated(QStringList{"A"}, true);
        // Copied before saving so the next run can be compared against it.
        ordinal = collector.ordinalDownloads();
        collector.saveStatistics();
    }

    // The next run goes on counting from the stored counts.
    UsageStatisticsCollector next;
    // The new collector shows the stored counts plus this addition, so h0.example goes from 5 to
    // 6.
    next.onUrlAdded(QUrl(QStringLiteral("http://h0.example/")), false);
    ++ordinal[QStringLiteral("h0.example")];
    QCOMPARE(next.ordinalDownloads(), ordinal);
    QCOMPARE(next.xbmcDownloads(), (Counts{{"A>B", 1}}));
    QCOMPARE(next.xbmcNavigation(), (Counts{{"A>B", 1}, {"A", 1}}));
}

void StatisticsTest::storedDataReadBack_data()
{
    QTest::addColumn<QString>("storedValue");
    QTest::addColumn<Counts>("ordinal");
    QTest::addColumn<Counts>("navigation");
    QTest::addColumn<QStringList>("logged"); // lines that drop stored keys

    // first holds only the format number and the ordinal map; whole holds all three maps.
    const QByteArray first = StreamBytes().number(1).map({{"a.example", 3}}).bytes();
    const QByteArray whole =
        StreamBytes().number(1).map({{"a.example", 3}}).map({{"x", 1}}).map({{"N", 2}}).bytes();
    QTest::newRow("not Base64 of anything")
        << "!!!not stored statistics!!!" << Counts() << Counts() << QStringList();
    QTest::newRow("not compressed") << QString::fromLatin1(QByteArray("plain text").toBase64())
                                    << Counts() << Counts() << QStringList();
    QTest::newRow("cut in the second map")
        << stored(first + StreamBytes().number(2).text("x").bytes()) << Counts{{"a.example", 3}}
        << Counts() << QStringList();
    // Dropping the last two bytes cuts the value of "N", so navigation comes back empty while the
    // maps before it stay.
    QTest::newRow("cut in the last map") << stored(whole.left(whole.size() - 2))
                                         << Counts{{"a.example", 3}} << Counts() << QStringList();
    QTest::newRow("whole") << stored(whole) << Counts{{"a.example", 3}} << Counts{{"N", 2}}
                           << QStringList();
    // Unpacking stops at what statistics may hold, however far the stream goes.
    QByteArray bomb = qCompress(QByteArray(128 * 1024 * 1024, 'x'), 9);
    QTest::newRow("longer than statistics are")
        << QString::fromLatin1(bomb.toBase64()) << Counts() << Counts() << QStringList();
    // The prefix bytes become 00 10 00 00, so the stated length is far below what the data
    // inflates to.
    bomb[0] = 0;
    bomb[1] = 0x10; // says 1 MiB
    QTest::newRow("inflating past its length")
        << QString::fromLatin1(bomb.toBase64()) << Counts() << Counts() << QStringList();
    // A key byte count of 3 is not a whole number of UTF-16 units, so the stream is rejected and
    // no map is kept, not even the first.
    QTest::newRow("odd key length") << stored(StreamBytes().number(1).number(1).number(3).bytes() +
                                              "abc" + StreamBytes().number(1).bytes())
                                    << Counts() << Counts() << QStringList();

    // Stored maps are held to the bound counting keeps, whatever an earlier
    // run left: the keys read first stay.
    const Counts hundred = numberedKeys(100);
    // Exactly kMaxEntries keys per map are kept whole and log nothing.
    QTest::newRow("100 keys a map")
        << stored(StreamBytes().number(1).map(hundred).map(hundred).map(hundred).bytes()) << hundred
        << hundred << QStringList();
    const Counts more = numberedKeys(101);
    const QString dropped =
        QStringLiteral("UsageStatisticsCollector: the stored %1 held %2 keys; those past the "
                       "first 100 are dropped");
    // Stored maps give their last keys first and the first 100 read stay, so key000000 is the key
    // dropped from each 101-key map, with one warning per map.
    QTest::newRow("101 keys a map")
        << stored(StreamBytes().number(1).map(more).map(more).map(more).bytes())
        << lastKeys(more, 100) << lastKeys(more, 100)
        << QStringList{dropped.arg("ordinalDownloads").arg(101),
                       dropped.arg("xbmcDownloads").arg(101),
                       dropped.arg("xbmcNavigation").arg(101)};
    const Counts many = numberedKeys(100000);
    // The middle map has one key, so only the two large maps warn, and reading 100,000 pairs must
    // still pass the memory check.
    QTest::newRow("100,000 keys a map")
        << stored(StreamBytes().number(1).map(many).map({{"x", 1}}).map(many).bytes())
        << lastKeys(many, 100) << lastKeys(many, 100)
        << QStringList{dropped.arg("ordinalDownloads").arg(100000),
                       dropped.arg("xbmcNavigation").arg(100000)};
}

void StatisticsTest::storedDataReadBack()
{
    QFETCH(QString, storedValue);
    QFETCH(Counts, ordinal);
    QFETCH(Counts, navigation);
    QFETCH(QStringList, logged);

    settings::LocalSettings_ZippedStats.setValue(storedValue);
    UsageStatisticsCollector collector;
    for (const QString& line : logged) {
        // ignoreMessage both hides each listed warning and fails the test if that warning is never
        // logged.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    }
    // growth is taken just before loading, so the bound below covers unpacking and reading,
    // including the 128 MiB stream.
    const testsupport::ResidentGrowth growth;
    // With collection on, loading reports success even when the stored value is unreadable; the
    // maps are then empty.
    QVERIFY(collector.ensureLoaded());
    QVERIFY2(growth.kib() < 32 * 1024, qPrintable(QString::number(growth.kib())));
    QCOMPARE(collector.ordinalDownloads(), ordinal);
    QCOMPARE(collector.xbmcNavigation(), navigation);
    // What was read is what is uploaded.
    const QString body = collector.toJson();
    QCOMPARE(uploaded(body, QStringLiteral("ordinalDownloads")), ordinal);
    QCOMPARE(uploaded(body, QStringLiteral("xbmcNavigation")), navigation);

    // Counting goes on (a full map starts afresh), and the next save replaces
    // what could not be read.
    collector.onUrlAdded(QUrl(QStringLiteral("http://b.example/")), false);
    collector.saveStatistics();
    UsageStatisticsCollector next;
    // The new host lands in a map that held kMaxEntries keys, which starts afresh, so the expected
    // map is only b.example.
    if (ordinal.size() >= UsageStatisticsCollector::kMaxEntries) {
        ordinal.clear();
    }
    ordinal.insert(QStringLiteral("b.example"), 1);
    // The next collector reads what saveStatistics wrote, which replaced the unreadable or
    // oversized stored value.
    QVERIFY(next.ensureLoaded());
    QCOMPARE(next.ordinalDownloads(), ordinal);
}

void StatisticsTest::jsonBody()
{
    UsageStatisticsCollector collector;
    // With nothing stored and nothing counted, each of the three members is an empty object.
    QCOMPARE(collector.toJson(),
             QStringLiteral(R"({"ordinalDownloads":{},"xbmcDownloads":{},"xbmcNavigation":{}})"));

    collector.onUrlAdded(QUrl(QStringLiteral("http://b.example/")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    collector.onXbmcLinkNavigated(QStringList{"Z", "b"}, true);
    // "Z>b" and "Z>B" stay separate keys, with uppercase B sorting first; this last navigation
    // also sets the path the cdn link counts under.
    collector.onXbmcLinkNavigated(QStringList{"Z", "B"}, true);
    collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/")), true);
    // Pairs in ascending key order, no blanks anywhere.
    QCOMPARE(collector.toJson(),
             QStringLiteral(R"({"ordinalDownloads":{"a.example":2,"b.example":1},)"
                            R"("xbmcDownloads":{"Z>B":1},"xbmcNavigation":{"Z>B":1,"Z>b":1}})"));

    // Stored counts are in the body even when this run counted nothing.
    collector.saveStatistics();
    // next has counted nothing, so a.example can only come from the stored counts, read when the
    // body is made.
    UsageStatisticsCollector next;
    QVERIFY(next.toJson().contains(QLatin1String(R"("a.example":2)")));
}

void StatisticsTest::jsonKeysAreValidJson_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("double quote") << "say \"hi\""
                                  << R"(say \"hi\")";
    QTest::newRow("backslash") << "C:\\dir\\"
                               << R"(C:\\dir\\)";
    QTest::newRow("backslash before a quote") << "\\\""
                                              << R"(\\\")";
    QTest::newRow("line feed") << "two\nlines"
                               << R"(two\u000alines)";
    QTest::newRow("tab and carriage return") << "a\tb\r"
                                             << R"(a\u0009b\u000d)";
    QTest::newRow("non-ASCII stays")
        << QStringLiteral("Grüße 日本") << QStringLiteral("Grüße 日本");
    QTest::newRow("slash stays") << "a/b"
                                 << "a/b";
}

void StatisticsTest::jsonKeysAreValidJson()
{
    QFETCH(QString, name);
    QFETCH(QString, written);

    UsageStatisticsCollector collector;
    collector.onXbmcLinkNavigated(QStringList{name}, true);
    const QString body = collector.toJson();
    // The key must appear inside quotes exactly as written, followed by :1.
    QVERIFY2(body.contains(QLatin1Char('"') + written + QStringLiteral("\":1")), qPrintable(body));

    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(body.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject navigation =
        parsed.object().value(QStringLiteral("xbmcNavigation")).toObject();
    // Parsing the body back must give the original name as the only key, which shows the escaping
    // round-trips.
    QCOMPARE(navigation.keys(), QStringList{name});
    QCOMPARE(navigation.value(name).toInt(), 1);
}

void StatisticsTest::clearing()
{
    UsageStatisticsCollector collector;
    collector.onXbmcLinkNavigated(QStringList{"A"}, true);
    collector.onUrlAdded(QUrl(QStringLiteral("http://a.example/")), false);
    // clearStatistics empties all three maps.
    collector.clearStatistics();
    QCOMPARE(collector.ordinalDownloads(), Counts());
    QCOMPARE(collector.xbmcNavigation(), Counts());
    // The current path is forgotten as well.
    collector.onUrlAdded(QUrl(QStringLiteral("http://cdn.example/")), true);
    // The plugin link now counts under "", because the path set to A was cleared too.
    QCOMPARE(collector.xbmcDownloads(), (Counts{{"", 1}}));

    // After a successful upload the cleared counts are what is stored.
    collector.saveStatistics();
    UsageStatisticsCollector next;
    QVERIFY(next.ensureLoaded());
    QCOMPARE(next.ordinalDownloads(), Counts());
    QCOMPARE(next.xbmcDownloads(), (Counts{{"", 1}}));
}

// Builds main on QCoreApplication, without a GUI, and runs the private slots in order; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(StatisticsTest)
#include "tst_statistics.moc"
