/*
 * Checks the table behind utilities::ErrorCode: the text and restart delay of each known code, the
 * fallback for unknown codes, and that lookups of unknown codes add no entries. A small emitter
 * class sends an ERROR_CODES value through a queued connection to show the enum passes through
 * Qt's event queue.
 */
#include <QSignalSpy>
#include <QtTest>

#include "utilities/errorcode.h"

using utilities::ErrorCode;

// Declares just a signal carrying ERROR_CODES; a queued connection needs that argument type known
// to Qt's meta-type system.
class ErrorEmitter : public QObject
{
    Q_OBJECT

signals:
    void ErrorHappened(utilities::ErrorCode::ERROR_CODES code, QString text);
};

class ErrorCodeTest : public QObject
{
    Q_OBJECT

private slots:
    void lookups_data();
    void lookups();
    void unknownCodesLeaveTableUnchanged();
    void travelsThroughQueuedConnection();
};

// Codes 1 to 11 have texts, and only 2, 5 and 7 have a restart delay, 10. Codes outside that range
// fall back to "errorcode" followed by the number, e.g. -3 gives "errorcode-3", with delay 0.
void ErrorCodeTest::lookups_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("delay");

    QTest::newRow("script") << 1 << "Script error" << 0;
    QTest::newRow("strategy network") << 2 << "Strategy network error" << 10;
    QTest::newRow("html") << 3 << "HTML Loading error" << 0;
    QTest::newRow("closed") << 4 << "Manually closed" << 0;
    QTest::newRow("hanged") << 5 << "Hanged, waiting too much... enough!" << 10;
    QTest::newRow("file") << 6 << "Can't open file for writing" << 0;
    QTest::newRow("downloader network") << 7 << "Downloader network error" << 10;
    QTest::newRow("http status") << 8 << "HTTP status > 400" << 0;
    QTest::newRow("content") << 9 << "Invalid content" << 0;
    QTest::newRow("redirects") << 10 << "Endless redirect loop" << 0;
    QTest::newRow("unknown file") << 11 << "Unknown file error" << 0;
    QTest::newRow("zero") << 0 << "errorcode0" << 0;
    QTest::newRow("past the end") << 12 << "errorcode12" << 0;
    QTest::newRow("negative") << -3 << "errorcode-3" << 0;
}

void ErrorCodeTest::lookups()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, delay);
    QCOMPARE(ErrorCode::text(code), text);
    QCOMPARE(ErrorCode::restartDelay(code), delay);
}

void ErrorCodeTest::unknownCodesLeaveTableUnchanged()
{
    // Lookups from -5 to 49 cover both sides of the known range; afterwards the table must still
    // hold 11 entries keyed 1 to 11.
    for (int code = -5; code < 50; ++code) {
        ErrorCode::text(code);
        ErrorCode::restartDelay(code);
    }
    QCOMPARE(ErrorCode::instance().entries().size(), 11);
    QCOMPARE(ErrorCode::instance().entries().firstKey(), 1);
    QCOMPARE(ErrorCode::instance().entries().lastKey(), 11);
}

void ErrorCodeTest::travelsThroughQueuedConnection()
{
    ErrorEmitter emitter;
    // Starting from SCRIPT_ERROR, a change to HANGED can only come from the queued call.
    ErrorCode::ERROR_CODES received = ErrorCode::SCRIPT_ERROR;
    QString receivedText;
    connect(&emitter, &ErrorEmitter::ErrorHappened, this,
            [&](ErrorCode::ERROR_CODES code, const QString& text) {
                received = code;
                receivedText = text;
            },
            Qt::QueuedConnection);
    QSignalSpy spy(&emitter, &ErrorEmitter::ErrorHappened);
    emit emitter.ErrorHappened(ErrorCode::HANGED, QStringLiteral("slow"));
    // QTRY_COMPARE runs the event loop until the queued slot has run or the timeout passes.
    QTRY_COMPARE(received, ErrorCode::HANGED);
    QCOMPARE(receivedText, QStringLiteral("slow"));
    // The spy stores arguments as QVariants; reading the enum back shows the conversion works both
    // ways.
    QCOMPARE(spy.first().first().value<ErrorCode::ERROR_CODES>(), ErrorCode::HANGED);
}

QTEST_GUILESS_MAIN(ErrorCodeTest)
#include "tst_errorcode.moc"
