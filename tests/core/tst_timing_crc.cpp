/*
 * Checks StringCrc32 against known checksums for whole strings, lowercased strings, raw byte
 * chunks and characters outside Latin-1. It also checks that EventTimer::wait blocks for its delay
 * while still delivering queued events. Each StringCrc32 starts fresh, takes one or more add
 * calls, and is then read through result.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "utilities/eventtimer.h"
#include "utilities/stringcrc32.h"

using utilities::EventTimer;
using utilities::StringCrc32;

class TimingCrcTest : public QObject
{
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void crcLowerCaseFolds();
    void crcRawBytes();
    void crcOutsideLatin1CountsAsQuestionMark();
    void waitKeepsEventsFlowing();
    void negativeWaitReturnsAtOnce();
    void metaObjectName();
};

// Each row is hashed with addString alone. The empty row pins the value that result gives before
// anything is added.
void TimingCrcTest::crc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("empty") << QString() << 0xFFFFFFFFu;
    QTest::newRow("check value") << QStringLiteral("123456789") << 0x0376E6E7u;
    QTest::newRow("abc") << QStringLiteral("abc") << 2608022668u;
}

void TimingCrcTest::crc()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    StringCrc32 crc;
    crc.addString(text);
    QCOMPARE(crc.result(), expected);
}

void TimingCrcTest::crcLowerCaseFolds()
{
    StringCrc32 upper;
    // addLowerCase of "ABC" must hash exactly like addString of "abc", checked both against each
    // other and against the known value.
    upper.addLowerCase(QStringLiteral("ABC"));
    StringCrc32 lower;
    lower.addString(QStringLiteral("abc"));
    QCOMPARE(upper.result(), lower.result());
    QCOMPARE(upper.result(), 0x9B73448Cu);
}

void TimingCrcTest::crcRawBytes()
{
    // Bytes fed in pieces give the same result as at once.
    StringCrc32 whole;
    whole.add("123456789", 9);
    StringCrc32 pieces;
    // Splitting the 9 bytes into 4 and 5 shows that the running state carries across add calls.
    pieces.add("1234", 4);
    pieces.add("56789", 5);
    QCOMPARE(whole.result(), 0x0376E6E7u);
    QCOMPARE(pieces.result(), whole.result());
}

void TimingCrcTest::crcOutsideLatin1CountsAsQuestionMark()
{
    StringCrc32 wide;
    // U+4E2D lies outside Latin-1, so this two-character string must hash like the two bytes "a?".
    wide.addString(QStringLiteral("a") + QChar(0x4E2D));
    StringCrc32 question;
    question.add("a?", 2);
    QCOMPARE(wide.result(), question.result());
}

void TimingCrcTest::waitKeepsEventsFlowing()
{
    bool delivered = false;
    // The 10 ms timer can only fire if wait keeps running the event loop during its 100 ms.
    QTimer::singleShot(10, this, [&] { delivered = true; });

    QElapsedTimer clock;
    clock.start();
    EventTimer timer;
    QCOMPARE(timer.wait(100), 0);
    // The test accepts 95 rather than 100 to leave room for timer granularity.
    QVERIFY(clock.elapsed() >= 95);
    QVERIFY(delivered);
}

void TimingCrcTest::negativeWaitReturnsAtOnce()
{
    EventTimer timer;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(timer.wait(-1), 0);
    // The 5 s bound only catches a wait that hangs. Both a negative and a zero delay must return
    // 0.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(timer.wait(0), 0);
}

void TimingCrcTest::metaObjectName()
{
    EventTimer timer;
    // The expected class name includes the namespace.
    QCOMPARE(timer.metaObject()->className(), "utilities::EventTimer");
}

// The guiless main creates a QCoreApplication, whose event loop the wait tests rely on.
QTEST_GUILESS_MAIN(TimingCrcTest)
#include "tst_timing_crc.moc"
