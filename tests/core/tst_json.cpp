/*
 * Checks utilities::parseJson against a table of texts, expected values and the single debug
 * message each failure must log. Messages are collected by installing captureMessage around each
 * call, and results are compared with sameTree, which also demands matching types at every level.
 * A separate test bounds the nesting depth.
 */
#include <QtTest>

#include "utilities/json.h"

namespace {

// Filled by captureMessage while it is installed; a message handler is a plain function pointer
// and cannot carry state, so the list is global and cleared before each use.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}

// Same type and content, through nested maps and lists: 1 is not 1.0.
bool sameTree(const QVariant& actual, const QVariant& expected)
{
    // Comparing types first makes int 1 differ from double 1.0, which plain QVariant equality
    // treats as equal.
    if (actual.userType() != expected.userType()) {
        return false;
    }
    if (expected.type() == QVariant::Map) {
        const QVariantMap a = actual.toMap();
        const QVariantMap e = expected.toMap();
        // QVariantMap keys come sorted, so equal key lists mean the same key set; the values are
        // then compared recursively.
        if (a.keys() != e.keys()) {
            return false;
        }
        for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
            if (!sameTree(a.value(it.key()), it.value())) {
                return false;
            }
        }
        return true;
    }
    if (expected.type() == QVariant::List) {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        if (a.size() != e.size()) {
            return false;
        }
        for (int i = 0; i < e.size(); ++i) {
            if (!sameTree(a.at(i), e.at(i))) {
                return false;
            }
        }
        return true;
    }
    // Leaves compare with QVariant equality once their types match; two invalid variants compare
    // equal, which is how the null rows pass.
    return actual == expected;
}

} // namespace

class JsonTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void nestingIsBounded();
};

// An expected null means an invalid QVariant, given both by a failed parse and by a top-level
// null. Errors are logged as "JSON parse error: <reason> at: <rest of the text from where parsing
// stopped>", e.g. "[1 2]" fails with "Unclosed instance" at "2]".
void JsonTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("error"); // the debug message, empty for none

    const QVariant null;
    auto error = [](const char* what, const char* at) {
        return QStringLiteral("JSON parse error: %1 at: %2")
            .arg(QString::fromLatin1(what), QString::fromUtf8(at));
    };

    QTest::newRow("empty text") << "" << null << error("Illegal JSON value", "");
    QTest::newRow("white space only") << " \t\r\n " << null << error("Illegal JSON value", "");
    QTest::newRow("empty object") << "{}" << QVariant(QVariantMap()) << QString();
    QTest::newRow("empty array") << "[]" << QVariant(QVariantList()) << QString();
    QTest::newRow("white space around") << " \n 12 \t" << QVariant(12) << QString();
    // A complete value followed by other text still yields null, and no message is logged for it.
    QTest::newRow("more text after a value") << "{} x" << null << QString();

    QTest::newRow("int") << "12" << QVariant(12) << QString();
    // Integers that fit in int stay int, "-0" included; fractions, exponents and integers past the
    // int range become double, so 3000000000 is never wrapped to a negative int, while 1e400 fails
    // conversion.
    QTest::newRow("negative zero is an int") << "-0" << QVariant(0) << QString();
    QTest::newRow("fraction") << "1.5" << QVariant(1.5) << QString();
    QTest::newRow("exponent") << "1e3" << QVariant(1000.0) << QString();
    QTest::newRow("negative fraction") << "-0.25" << QVariant(-0.25) << QString();
    QTest::newRow("smallest int") << "-2147483648" << QVariant(-2147483647 - 1) << QString();
    QTest::newRow("beyond int is a double, never wrapped")
        << "3000000000" << QVariant(3000000000.0) << QString();
    QTest::newRow("exponent out of range")
        << "1e400" << null << error("Cannot convert to number", "");
    QTest::newRow("leading zero") << "012" << null << error("Illegal JSON value", "012");
    QTest::newRow("letters after digits")
        << "12abc" << null << error("Illegal JSON value", "12abc");
    QTest::newRow("minus alone") << "-" << null << error("Illegal JSON value", "-");

    QTest::newRow("true") << "true" << QVariant(true) << QString();
    QTest::newRow("false") << "false" << QVariant(false) << QString();
    QTest::newRow("null") << "null" << null << QString();
    QTest::newRow("capital True") << "True" << null << error("Illegal JSON value", "True");
    QTest::newRow("keyword glued to letters")
        << "truex" << null << error("Illegal JSON value", "truex");

    // A lone null element is dropped, leaving an empty list, but a null beside other elements
    // fails the parse; a null object member is kept as an invalid QVariant.
    QTest::newRow("null element does not count")
        << "[null]" << QVariant(QVariantList()) << QString();
    QTest::newRow("null after an element") << "[1, null]" << null << error("Missing member", "]");
    QTest::newRow("null before an element")
        << "[null, 1]" << null << error("Unclosed instance", ", 1]");
    QTest::newRow("null member kept")
        << "{\"a\": null}" << QVariant(QVariantMap{{QStringLiteral("a"), QVariant()}}) << QString();
    QTest::newRow("array of kinds")
        << "[1, \"two\", true, [], {}]"
        << QVariant(QVariantList{1, QStringLiteral("two"), true, QVariantList(), QVariantMap()})
        << QString();
    QTest::newRow("trailing comma in array") << "[1,]" << null << error("Missing member", "]");
    QTest::newRow("missing comma in array") << "[1 2]" << null << error("Unclosed instance", "2]");
    QTest::newRow("unclosed array") << "[1, 2" << null << error("Unclosed instance", "");

    QTest::newRow("nested object")
        << "{ \"b.com\" : { \"X-A\" : \"1\" }, \"a.com\": {} }"
        << QVariant(QVariantMap{
               {QStringLiteral("b.com"), QVariantMap{{QStringLiteral("X-A"), QStringLiteral("1")}}},
               {QStringLiteral("a.com"), QVariantMap()}})
        << QString();
    // A repeated key overwrites the earlier value.
    QTest::newRow("duplicate key keeps the last")
        << "{\"a\":1,\"a\":2}" << QVariant(QVariantMap{{QStringLiteral("a"), 2}}) << QString();
    QTest::newRow("missing colon")
        << "{\"a\" 1}" << null << error("Expecting object separator", "1}");
    QTest::newRow("trailing comma in object")
        << "{\"a\":1,}" << null << error("Missing member", "}");
    QTest::newRow("unclosed object") << "{\"a\":1" << null << error("Unclosed instance", "");
    QTest::newRow("member without value") << "{\"a\":}" << null << error("Illegal JSON value", "}");
    QTest::newRow("key not a string") << "{a:1}" << null << error("Unclosed instance", "a:1}");
    QTest::newRow("error deep inside")
        << "{\"a\": [1, {\"b\": tru}]}" << null << error("Illegal JSON value", "tru}]}");

    QTest::newRow("empty string") << "\"\"" << QVariant(QString("")) << QString();
    QTest::newRow("unicode escape")
        << "\"\\u00e9\"" << QVariant(QStringLiteral("\u00e9")) << QString();
    QTest::newRow("CJK escape") << "\"\\u4e2D\"" << QVariant(QString(QChar(0x4e2d))) << QString();
    QTest::newRow("quote, backslash, slash")
        << "\"\\\"\\\\\\/\"" << QVariant(QStringLiteral("\"\\/")) << QString();
    QTest::newRow("letter escapes")
        << "\"\\a\\b\\f\\n\\r\\t\\v\"" << QVariant(QStringLiteral("\a\b\f\n\r\t\v")) << QString();
    QTest::newRow("unknown escape") << "\"\\x\"" << null << error("Unclosed string", "\\x\"");
    QTest::newRow("short unicode escape")
        << "\"\\u12\"" << null << error("Unclosed string", "\\u12\"");
    QTest::newRow("unclosed string") << "\"abc" << null << error("Unclosed string", "");
    // Raw control characters inside strings, keys included, are kept as they are.
    QTest::newRow("raw line feed and tab")
        << "{\"k\ney\": \"v\talue \"}"
        << QVariant(QVariantMap{{QStringLiteral("k\ney"), QStringLiteral("v\talue ")}})
        << QString();
}

// The handler is installed only around parseJson and the previous one restored straight after, so
// QtTest's own output is not captured and each row sees only the parser's messages. On a mismatch
// the failure text shows the type name and string form of the result.
void JsonTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);

    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const QVariant actual = utilities::parseJson(text);
    qInstallMessageHandler(previous);

    QVERIFY2(sameTree(actual, expected),
             qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(actual.typeName()),
                                                    actual.toString())));
    QCOMPARE(capturedMessages, error.isEmpty() ? QStringList() : QStringList{error});
}

// 100000 nested arrays must give an invalid result and a single "Nesting too deep" message, while
// 100 levels still parse; both calls share one capture, so the count of 1 also shows the shallow
// parse logged nothing.
void JsonTest::nestingIsBounded()
{
    const int levels = 100000;
    const QString deep = QString(levels, QLatin1Char('[')) + QString(levels, QLatin1Char(']'));
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const QVariant tooDeep = utilities::parseJson(deep);
    const QVariant fine =
        utilities::parseJson(QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']')));
    qInstallMessageHandler(previous);
    QVERIFY(!tooDeep.isValid());
    QCOMPARE(capturedMessages.size(), 1);
    QVERIFY(
        capturedMessages.first().startsWith(QStringLiteral("JSON parse error: Nesting too deep")));
    QCOMPARE(fine.type(), QVariant::List);
}

QTEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
