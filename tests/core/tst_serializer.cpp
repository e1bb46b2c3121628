/*
 * Tests the model serializer and deserializer, which write a QObject tree as XML and read it back.
 * Properties go out as attributes or value elements, and objects as child elements with an
 * objectId and a className. An object met a second time is written as an alias carrying only its
 * objectId. Reading creates objects through the class factories registered here. CaptureWarnings
 * collects warnings so their exact texts can be compared, and Node::s_alive counts live nodes so
 * each test can show that what a read created was deleted.
 */
#include <memory>
#include <vector>

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

#include "serialization/classfactory.h"
#include "serialization/modeldeserializer.h"
#include "serialization/modelserializer.h"

// A node with one property of every kind the serialiser knows.
class Node : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int number MEMBER m_number)
    Q_PROPERTY(qint64 big MEMBER m_big)
    Q_PROPERTY(QString text MEMBER m_text)
    Q_PROPERTY(bool flag MEMBER m_flag)
    Q_PROPERTY(QStringList names MEMBER m_names)
    Q_PROPERTY(Colour colour MEMBER m_colour)
    Q_PROPERTY(QByteArray data MEMBER m_data)
    Q_PROPERTY(QObjectList items MEMBER m_items)
    Q_PROPERTY(QObjectMap named MEMBER m_named)
    Q_PROPERTY(QObject* link MEMBER m_link)

public:
    // Green is 5, not 1, so numbers such as 3 or -1 name no key; the tests use this to check how
    // unnamed enum values are written and read.
    enum Colour { Red, Green = 5 };
    Q_ENUM(Colour)

    Node() { ++s_alive; }
    ~Node() override { --s_alive; }

    // Counts live Node objects, Leaf included; tests compare it before and after a read to show
    // nothing created was left behind.
    static int s_alive;

    int m_number = 0;
    qint64 m_big = 0;
    QString m_text;
    bool m_flag = false;
    QStringList m_names;
    Colour m_colour = Red;
    QByteArray m_data;
    // m_items, m_named and m_link do not own what they point to, so the tests delete what a read
    // created.
    QObjectList m_items;
    QObjectMap m_named;
    QObject* m_link = nullptr;
};

int Node::s_alive = 0;

// Its own properties come after the inherited ones.
class Leaf : public Node
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER m_label)

public:
    QString m_label;
};

// Owns what it holds, as the download list's items do.
class Owner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObjectList items READ items WRITE setItems)
    Q_PROPERTY(Node* root MEMBER m_root)

public:
    QObjectList items() const { return m_items; }
    // Each item becomes a child of the owner, so the items a read attaches here are deleted with
    // it; m_root is not reparented and must be deleted by hand.
    void setItems(const QObjectList& items)
    {
        m_items = items;
        for (QObject* item : items) {
            item->setParent(this);
        }
    }

    QObjectList m_items;
    Node* m_root = nullptr;
};

// Implements IParentAdvice so the reader can tell it which object contains it, and keeps the value
// it was given for the test to check.
class Advised : public QObject, public IParentAdvice
{
    Q_OBJECT

public:
    void adviseParent(QObject* parent) override { m_advisedParent = parent; }

    QObject* m_advisedParent = nullptr;
};

namespace {

// Factories registered during static initialisation under the className texts the XML uses;
// writesGoldenXml checks each flag.
const bool nodeRegistered = registerClassFactory<Node>(QStringLiteral("Node"));
const bool leafRegistered = registerClassFactory<Leaf>(QStringLiteral("Leaf"));
const bool ownerRegistered = registerClassFactory<Owner>(QStringLiteral("Owner"));
const bool advisedRegistered = registerClassFactory<Advised>(QStringLiteral("Advised"));

QStringList capturedWarnings;

// Only warnings are collected, and no message reaches the previous handler while a capture is
// active.
void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg) {
        capturedWarnings.append(message);
    }
}

struct CaptureWarnings
{
    // Clears what an earlier capture left and installs the handler; the destructor puts the
    // previous one back, so only warnings inside the capture's scope are kept.
    CaptureWarnings()
    {
        capturedWarnings.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~CaptureWarnings() { qInstallMessageHandler(m_previous); }

    QtMessageHandler m_previous;
};

// Items n0, n1 ... of the root, each with a link to the one before it as an
// alias: every item is two levels deep, the chain of links count long.
QByteArray aliasChain(int count, const QByteArray& attributes = QByteArray())
{
    QByteArray xml;
    for (int i = 0; i < count; ++i) {
        xml += "<items objectId=\"n" + QByteArray::number(i) + "\" className=\"Node\" " +
               attributes + ">";
        // With count 3: n0 alone, n1 linking n0, n2 linking n1, so the last item's chain is three
        // nodes long.
        if (i > 0) {
            xml += "<link objectId=\"n" + QByteArray::number(i - 1) + "\"/>";
        }
        xml += "</items>";
    }
    return xml;
}

QByteArray serialize(QObject* root, bool autoFormatting = false, bool* writerError = nullptr)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    // Formatting is only turned on for the golden comparison. writerError reports the writer's
    // error state after the document was ended.
    writer.setAutoFormatting(autoFormatting);
    writer.writeStartDocument();
    utilities::serializeModel(writer, root, QStringLiteral("model"));
    writer.writeEndDocument();
    if (writerError) {
        *writerError = writer.hasError();
    }
    return xml;
}

bool deserialize(const QByteArray& xml, QObject* root, const QString& elementName = QString())
{
    QXmlStreamReader reader(xml);
    // An empty elementName lets any root element name through; a different name makes the read
    // fail, as rootElementNameMustMatch shows.
    return utilities::deserializeModel(reader, root, elementName);
}

// Object ids are addresses: number them in order of appearance instead.
QString maskObjectIds(const QString& xml)
{
    QStringList seen;
    QString masked;
    const QRegularExpression id(QStringLiteral("objectId=\"([0-9a-z]+)\""));
    int last = 0;
    auto it = id.globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Each id takes the number of its first appearance: ids a, b, a become #1, #2, #1, so
        // aliases still match the object they name.
        if (!seen.contains(match.captured(1))) {
            seen.append(match.captured(1));
        }
        masked += xml.mid(last, match.capturedStart() - last);
        masked += QStringLiteral("objectId=\"#%1\"").arg(seen.indexOf(match.captured(1)) + 1);
        last = match.capturedEnd();
    }
    return masked + xml.mid(last);
}

// A small tree: a root with two items, the first of them also in the map.
struct Tree
{
    Tree()
    {
        root.m_number = -7;
        root.m_big = Q_INT64_C(1099511627776);
        // The text holds characters XML must escape. The data holds the byte 0xE9 and ]]>, which
        // no single CDATA section can carry.
        root.m_text = QStringLiteral("a & <b> \"c\"");
        root.m_flag = true;
        root.m_names = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        root.m_colour = Node::Green;
        root.m_data = QByteArray("caf\xe9 ]]> end");
        leaf.m_label = QStringLiteral("first");
        leaf.m_text = QStringLiteral("leaf text");
        // 3 names no key of Colour.
        leaf.m_colour = static_cast<Node::Colour>(3);
        other.m_number = 2;
        // The leaf appears in items, in the map and as other's link, so it is written once and
        // aliased twice.
        root.m_items = QObjectList{&leaf, &other};
        root.m_named.insert(QStringLiteral("k"), &leaf);
        other.m_link = &leaf;
    }

    // The members live in the Tree, and the lists that point at them do not own them.
    Node root;
    Leaf leaf;
    Node other;
};

} // namespace

class SerializerTest : public QObject
{
    Q_OBJECT

private slots:
    void writesGoldenXml();
    void roundTripKeepsEveryKindAndSharedObjects();
    void textsXmlCannotCarryRoundTrip_data();
    void textsXmlCannotCarryRoundTrip();
    void bytesRoundTripAsLatin1();
    void valueRules_data();
    void valueRules();
    void readerFailures_data();
    void readerFailures();
    void nestingUpToTheLimitIsRead_data();
    void nestingUpToTheLimitIsRead();
    void overlongTextDropsItsObject_data();
    void overlongTextDropsItsObject();
    void writerStaysWithinTheDepthLimit_data();
    void writerStaysWithinTheDepthLimit();
    void writerLeavesOutOverlongTexts();
    void selfReferenceCannotBeRead();
    void rootElementNameMustMatch();
    void emptyMapKeyDoesNotReachTheMap();
    void nullObjectIsNotWritten();
    void valueElementForUndeclaredNameBecomesDynamicProperty();
    void objectsNotAttachedAreDeleted();
    void parentAdviceNamesTheContainingObject();
    void registeringAgainReplacesTheFactory();
};

void SerializerTest::writesGoldenXml()
{
    // Also keeps the static registrations referenced; each must have succeeded.
    QVERIFY(nodeRegistered && leafRegistered && ownerRegistered && advisedRegistered);
    Tree tree;
    // The expected text follows the declared property order, inherited ones first. Lists join with
    // |, an enum without a key becomes its number, and the bytes are a CDATA element split at ]]>
    // holding 0xE9 as UTF-8. Null pointers are absent, and the leaf's later appearances are
    // aliases, the map entry adding keyValue.
    const QString xml = maskObjectIds(QString::fromUtf8(serialize(&tree.root, true)));
    const QString expected = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<model objectId=\"#1\" className=\"Node\" number=\"-7\" big=\"1099511627776\""
        " text=\"a &amp; &lt;b&gt; &quot;c&quot;\" flag=\"true\" names=\"a|b\" colour=\"Green\">\n"
        "    <data><![CDATA[caf\xc3\xa9 ]]]]><![CDATA[> end]]></data>\n"
        "    <items objectId=\"#2\" className=\"Leaf\" number=\"0\" big=\"0\" text=\"leaf text\""
        " flag=\"false\" names=\"\" colour=\"3\" label=\"first\">\n"
        "        <data><![CDATA[]]></data>\n"
        "    </items>\n"
        "    <items objectId=\"#3\" className=\"Node\" number=\"2\" big=\"0\" text=\"\""
        " flag=\"false\" names=\"\" colour=\"Red\">\n"
        "        <data><![CDATA[]]></data>\n"
        "        <link objectId=\"#2\"/>\n"
        "    </items>\n"
        "    <named keyValue=\"k\" objectId=\"#2\"/>\n"
        "</model>\n");
    QCOMPARE(xml, expected);
}

void SerializerTest::roundTripKeepsEveryKindAndSharedObjects()
{
    Tree tree;
    Node copy;
    QVERIFY(deserialize(serialize(&tree.root), &copy));

    QCOMPARE(copy.m_number, -7);
    QCOMPARE(copy.m_big, Q_INT64_C(1099511627776));
    QCOMPARE(copy.m_text, tree.root.m_text);
    QCOMPARE(copy.m_flag, true);
    QCOMPARE(copy.m_names, tree.root.m_names);
    QCOMPARE(copy.m_colour, Node::Green);
    QCOMPARE(copy.m_data, tree.root.m_data);
    QCOMPARE(copy.m_items.size(), 2);

    auto* leaf = qobject_cast<Leaf*>(copy.m_items.at(0));
    QVERIFY(leaf);
    QCOMPARE(leaf->m_label, QStringLiteral("first"));
    // Written as its number, which names no key: the leaf keeps its own.
    QCOMPARE(leaf->m_colour, Node::Red);
    auto* other = qobject_cast<Node*>(copy.m_items.at(1));
    QVERIFY(other && !qobject_cast<Leaf*>(other));
    QCOMPARE(other->m_number, 2);
    // One object, attached in all three places.
    QCOMPARE(copy.m_named.keys(), QStringList{QStringLiteral("k")});
    QCOMPARE(copy.m_named.value(QStringLiteral("k")), leaf);
    QCOMPARE(other->m_link, leaf);
    // Deleting through items alone is enough: the map entry and the link point at the leaf already
    // deleted there.
    qDeleteAll(copy.m_items);
}

void SerializerTest::textsXmlCannotCarryRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    // The rows hold texts plain XML 1.0 cannot hold or keep as they are. These are NUL, other
    // control characters, the non-characters U+FFFE and U+FFFF, tab, line feed and carriage
    // return, and a character outside the basic plane. However the writer stores them, they must
    // come back equal.
    QTest::newRow("escape in a title") << QStringLiteral("Movie \x1b[1m bold");
    QTest::newRow("nul") << QString::fromLatin1("a\0b", 3);
    QTest::newRow("control characters") << QString::fromLatin1("\x01\x02\x08\x0b\x0c\x1f");
    QTest::newRow("tab, line feed, carriage return") << QStringLiteral("a\tb\nc\r\nd\re");
    QTest::newRow("non-characters") << (QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF));
    QTest::newRow("astral") << QString::fromUtf8("smile \xF0\x9F\x98\x80");
}

void SerializerTest::textsXmlCannotCarryRoundTrip()
{
    QFETCH(QString, text);
    Node root;
    root.m_number = 3;
    root.m_text = text;
    root.m_names = QStringList{text, QStringLiteral("plain")};
    // The byte property gets the Latin-1 bytes of the same text, so it meets the same control
    // bytes.
    root.m_data = text.toLatin1();

    // Starts true so the check fails unless serialize really reports no error.
    bool writerError = true;
    const QByteArray xml = serialize(&root, true, &writerError);
    QVERIFY(!writerError);
    // A plain reader walked to the end proves the output is well-formed apart from what the
    // deserializer accepts.
    QXmlStreamReader parser(xml);
    while (!parser.atEnd()) {
        parser.readNext();
    }
    QVERIFY2(!parser.hasError(), qPrintable(parser.errorString()));

    Node copy;
    CaptureWarnings capture;
    QVERIFY(deserialize(xml, &copy));
    QCOMPARE(capturedWarnings, QStringList());
    QCOMPARE(copy.m_text, text);
    QCOMPARE(copy.m_names, root.m_names);
    QCOMPARE(copy.m_data, root.m_data);
    QCOMPARE(copy.m_number, 3);
}

void SerializerTest::bytesRoundTripAsLatin1()
{
    Node root;
    // Every byte value from 0 to 255 must survive a write and a read.
    for (int i = 0; i < 256; ++i) {
        root.m_data.append(char(i));
    }
    Node copy;
    QVERIFY(deserialize(serialize(&root), &copy));
    QCOMPARE(copy.m_data, root.m_data);

    // Text bytes go into the file as Latin-1 characters, not re-read as UTF-8.
    root.m_data = QByteArray("\xe9t\xe9");
    const QByteArray xml = serialize(&root);
    // The byte 0xE9 is written as the character é, which UTF-8 encodes as C3 A9, and is read back
    // as the single byte.
    QVERIFY(xml.contains("<data><![CDATA[\xc3\xa9t\xc3\xa9]]></data>"));
    QVERIFY(deserialize(xml, &copy));
    QCOMPARE(copy.m_data, QByteArray("\xe9t\xe9"));
}

void SerializerTest::valueRules_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("warning");

    const QString all =
        QStringLiteral("number=\"1\" big=\"2\" text=\"t\" flag=\"true\" names=\"n\" "
                       "colour=\"Red\"");
    // all sets every value attribute so only the one under test can be missing. without removes an
    // attribute with the space before it, and with puts it back at the end: with names a|b gives
    // the full set with names="a|b" last.
    auto without = [&](const char* name) {
        return QString(all).remove(
            QRegularExpression(QStringLiteral(" ?%1=\"[^\"]*\"").arg(QLatin1String(name))));
    };
    auto with = [&](const char* name, const char* value) {
        return without(name) +
               QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), QLatin1String(value));
    };

    QTest::newRow("list of two") << with("names", "a|b") << "names"
                                 << QVariant(QStringList{"a", "b"}) << QString();
    // A list is split at |, keeping empty parts. An empty or missing attribute gives a list of one
    // empty string, without the warning a missing int gives.
    QTest::newRow("empty list keeps one empty item")
        << with("names", "") << "names" << QVariant(QStringList{QString()}) << QString();
    QTest::newRow("missing list, no warning")
        << without("names") << "names" << QVariant(QStringList{QString()}) << QString();
    QTest::newRow("empty parts kept")
        << with("names", "|a|") << "names" << QVariant(QStringList{"", "a", ""}) << QString();
    // The node starts Green (5): a value that names no key leaves it so.
    const QString noKey =
        QStringLiteral("utilities::ModelDeserializer::deserializeObjectInternal : no key of the "
                       "enumeration of property with name:  \"colour\"  has the value:  \"%1\"");
    QTest::newRow("enum by key") << with("colour", "Red") << "colour" << QVariant(0) << QString();
    // Spaces around a number are allowed, so " 0 " is read as Red.
    QTest::newRow("enum by number")
        << with("colour", " 0 ") << "colour" << QVariant(0) << QString();
    QTest::newRow("unknown enum key")
        << with("colour", "Blue") << "colour" << QVariant(5) << noKey.arg("Blue");
    QTest::newRow("enum number without a key")
        << with("colour", "3") << "colour" << QVariant(5) << noKey.arg("3");
    QTest::newRow("enum number -1")
        << with("colour", "-1") << "colour" << QVariant(5) << noKey.arg("-1");
    // 4294967296 is 2^32, past the range of int, and is refused with a warning rather than turned
    // into a key.
    QTest::newRow("enum number past int")
        << with("colour", "4294967296") << "colour" << QVariant(5) << noKey.arg("4294967296");
    // An empty value leaves an enum or an int as it was, with no warning.
    QTest::newRow("empty enum unchanged")
        << with("colour", "") << "colour" << QVariant(5) << QString();
    QTest::newRow("empty int unchanged, no warning")
        << with("number", "") << "number" << QVariant(42) << QString();
    QTest::newRow("int that is no number")
        << with("number", "x1") << "number" << QVariant(42)
        << "utilities::ModelDeserializer::deserializeObjectInternal : could not convert "
           "property with name:  \"number\"  and value:  \"x1\"  to type:  QVariant::int";
    QTest::newRow("missing int")
        << without("number") << "number" << QVariant(42)
        << "utilities::ModelDeserializer::deserializeObjectInternal : missing attribute with "
           "name:  \"number\"";
    // -9007199254740993 is one past -2^53, where a double can no longer hold every integer, so
    // only an exact 64-bit parse reads it back unchanged.
    QTest::newRow("64-bit") << with("big", "-9007199254740993") << "big"
                            << QVariant(Q_INT64_C(-9007199254740993)) << QString();
    QTest::newRow("bool") << with("flag", "false") << "flag" << QVariant(false) << QString();
}

void SerializerTest::valueRules()
{
    QFETCH(QString, attributes);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    QFETCH(QString, warning);

    Node node;
    // Values unlike the defaults, so a property the read leaves alone shows as unchanged rather
    // than reset.
    node.m_number = 42;
    node.m_flag = true;
    node.m_colour = Node::Green;
    CaptureWarnings capture;
    QVERIFY(deserialize(QStringLiteral("<model %1/>").arg(attributes).toUtf8(), &node));
    QCOMPARE(capturedWarnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    QVariant value = node.property(property.toLatin1().constData());
    // The enum property comes back as a variant of the enum type; converting to int lets it
    // compare with the row's number.
    if (property == QLatin1String("colour")) {
        value = value.toInt();
    }
    QCOMPARE(value, expected);
}

void SerializerTest::readerFailures_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("warning");

    const QByteArray attrs = "number=\"1\" big=\"2\" text=\"t\" flag=\"true\" names=\"n\" "
                             "colour=\"Red\"";
    // Each row must make the read fail with this first warning. An unknown class and an unknown
    // alias id share one text, the alias with an empty className. Parse errors carry
    // QXmlStreamReader's message with its line and column.
    QTest::newRow("unknown class")
        << QByteArray("<model " + attrs + "><items objectId=\"a\" className=\"Nobody\"/></model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : cannot serialize object "
           "with name:  \"items\" , className:  \"Nobody\"";
    QTest::newRow("class name is case-sensitive")
        << QByteArray("<model " + attrs + "><items objectId=\"a\" className=\"node\"/></model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : cannot serialize object "
           "with name:  \"items\" , className:  \"node\"";
    QTest::newRow("alias to an unknown id")
        << QByteArray("<model " + attrs + "><link objectId=\"zz\"/></model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : cannot serialize object "
           "with name:  \"link\" , className:  \"\"";
    QTest::newRow("alias with children")
        << QByteArray("<model " + attrs + "><items objectId=\"a\" className=\"Node\" " + attrs +
                      "/><link objectId=\"a\"><x/></link></model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : Document structure is "
           "wrong: child element found in the alias node";
    QTest::newRow("malformed")
        << QByteArray("<model " + attrs + ">\n  <items objectId=\"a\" className=\"Node\" " + attrs +
                      ">\n    <link></items>\n</model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : serialization error:  "
           "\"Opening and ending tag mismatch.\"  at line:  3 , column:  18";
    QTest::newRow("truncated")
        << QByteArray("<model " + attrs + ">\n<items objectId=\"a\" className=\"Node\"")
        << "utilities::ModelDeserializer::deserializeObjectInternal : serialization error:  "
           "\"Premature end of document.\"  at line:  2 , column:  36";
    // Far past the limit: each level fails on without a warning of its own.
    QByteArray nested;
    // 100000 unclosed levels with base-36 ids: the read must stop at the limit instead of walking
    // the whole depth.
    for (int level = 0; level < 100000; ++level) {
        nested += "<items objectId=\"" + QByteArray::number(level, 36) + "\" className=\"Node\">";
    }
    QTest::newRow("objects nested past the depth limit")
        << QByteArray("<model " + attrs + ">" + nested)
        << "utilities::ModelDeserializer::deserializeObjectInternal : objects nested deeper than "
           "64 levels";
    // Each item two levels deep, each holding an alias to the one before:
    // an alias reaches as deep as the object it names.
    QTest::newRow("objects chained through aliases one past the depth limit")
        << QByteArray("<model " + attrs + ">" + aliasChain(64, attrs) + "</model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : objects nested deeper than "
           "64 levels";
    // 100000 items, each aliasing the one before: the depth counts through the aliases, and the
    // failure must not log a warning per item.
    QTest::newRow("objects chained through aliases far past the depth limit")
        << QByteArray("<model " + attrs + ">" + aliasChain(100000, attrs) + "</model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : objects nested deeper than "
           "64 levels";
    QTest::newRow("element inside a value element")
        << QByteArray("<model " + attrs + "><text>a<b/></text></model>")
        << "utilities::ModelDeserializer::deserializeObjectInternal : serialization error:  "
           "\"Expected character data.\"  at line:  1 , column:  81";
}

void SerializerTest::readerFailures()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, warning);

    const int aliveBefore = Node::s_alive;
    Node root;
    // The model's own attributes would set number to 1, yet a failed read must leave 5, so nothing
    // is applied to the root when any part fails.
    root.m_number = 5;
    CaptureWarnings capture;
    QVERIFY(!deserialize(xml, &root));
    QVERIFY2(!capturedWarnings.isEmpty(), "no warning");
    QCOMPARE(capturedWarnings.constFirst(), warning);
    // At most one warning may follow the first, so a deep failure does not log once per level.
    QVERIFY2(capturedWarnings.size() <= 2, qPrintable(capturedWarnings.join(QLatin1Char('\n'))));
    // Nothing is attached and nothing created is left behind.
    QCOMPARE(root.m_number, 5);
    QVERIFY(root.m_items.isEmpty());
    QVERIFY(!root.m_link);
    // The +1 is the root itself: every node the read created was deleted.
    QCOMPARE(Node::s_alive, aliveBefore + 1);
}

void SerializerTest::nestingUpToTheLimitIsRead_data()
{
    QTest::addColumn<QByteArray>("inside");
    QTest::addColumn<int>("levels"); // below the root, through links

    // The root and 63 levels below it: the deepest tree that is read.
    const int levels = utilities::ModelDeserializer::kMaxDepth - 1;
    QByteArray nested;
    for (int level = 0; level < levels; ++level) {
        nested += "<link objectId=\"" + QByteArray::number(level) + "\" className=\"Node\">";
    }
    for (int level = 0; level < levels; ++level) {
        nested += "</link>";
    }
    QTest::newRow("nested") << nested << levels;
    // 63 items at the second level, the last holding a chain of 62 more.
    QTest::newRow("chained through aliases") << aliasChain(levels) << levels;
}

void SerializerTest::nestingUpToTheLimitIsRead()
{
    QFETCH(QByteArray, inside);
    QFETCH(int, levels);

    // The longest chain of links below the root's items or the root itself.
    auto depthOf = [](const Node& root) {
        int deepest = 0;
        for (QObject* top : root.m_items + QObjectList{root.m_link}) {
            int depth = 0;
            for (QObject* node = top; node; node = static_cast<Node*>(node)->m_link) {
                ++depth;
            }
            deepest = qMax(deepest, depth);
        }
        return deepest;
    };
    // When the root has items, every node read is one of them and links only point among them, so
    // deleting the items is enough. Otherwise the nodes hang off the root's link one inside
    // another, and the chain is walked, each next taken before its node is deleted.
    auto deleteRead = [](Node& root) {
        qDeleteAll(root.m_items);
        for (QObject* node = root.m_items.isEmpty() ? root.m_link : nullptr; node;) {
            QObject* next = static_cast<Node*>(node)->m_link;
            delete node;
            node = next;
        }
    };

    const int aliveBefore = Node::s_alive;
    {
        Node root;
        Node copy;
        CaptureWarnings capture;
        QVERIFY(deserialize("<model>" + inside + "</model>", &root));
        QCOMPARE(depthOf(root), levels);
        // What the writer makes of the deepest tree reads back the same.
        QVERIFY(deserialize(serialize(&root), &copy));
        QCOMPARE(depthOf(copy), levels);
        QCOMPARE(copy.m_items.size(), root.m_items.size());
        QCOMPARE(capturedWarnings.filter(QStringLiteral("deeper")), QStringList());
        deleteRead(root);
        deleteRead(copy);
    }
    // Both roots and everything read are gone, so the count is back where it started.
    QCOMPARE(Node::s_alive, aliveBefore);
}

void SerializerTest::overlongTextDropsItsObject_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("keptTextLength");

    const int limit = utilities::ModelDeserializer::kMaxTextLength;
    // Text exactly kMaxTextLength long is kept, and one character more drops the whole item. For a
    // list, the raw attribute text counts even though its items are empty. For Base64, the decoded
    // length counts: the at-limit row is kept although its encoded text is longer than the limit.
    const QByteArray atLimit(limit, 'a');
    const QByteArray overLimit(limit + 1, 'a');
    auto item = [](const QByteArray& inside, const QByteArray& attributes = QByteArray()) {
        return "<items objectId=\"big\" className=\"Node\" number=\"3\"" + attributes + ">" +
               inside + "</items>";
    };
    QTest::newRow("attribute at the limit")
        << item("", " text=\"" + atLimit + "\"") << false << limit;
    QTest::newRow("attribute past the limit")
        << item("", " text=\"" + overLimit + "\"") << true << 0;
    QTest::newRow("a list of empty names past the limit")
        << item("", " names=\"" + QByteArray(limit + 1, '|') + "\"") << true << 0;
    QTest::newRow("value element past the limit")
        << item("<text>" + overLimit + "</text>") << true << 0;
    QTest::newRow("Base64 value element at the limit")
        << item("<text encoding=\"base64\">" + atLimit.toBase64() + "</text>") << false << limit;
    QTest::newRow("Base64 value element past the limit")
        << item("<text encoding=\"base64\">" + overLimit.toBase64() + "</text>") << true << 0;
    // Only the child goes; the item keeps the rest of what it holds.
    QTest::newRow("a child of its own past the limit")
        << item("<link objectId=\"c\" className=\"Node\" text=\"" + overLimit +
                "\"/><text>kept</text>")
        << false << 4;
}

void SerializerTest::overlongTextDropsItsObject()
{
    QFETCH(QByteArray, item);
    QFETCH(bool, dropped);
    QFETCH(int, keptTextLength);

    const int aliveBefore = Node::s_alive;
    {
        // The item between two others, and an alias to it after them.
        const QByteArray xml = "<model><items objectId=\"one\" className=\"Node\" number=\"1\"/>" +
                               item +
                               "<items objectId=\"two\" className=\"Node\" number=\"2\"/>"
                               "<link objectId=\"big\"/></model>";
        Owner owner;
        CaptureWarnings capture;
        // The read as a whole still succeeds when an item or a child is dropped.
        QVERIFY(deserialize(xml, &owner));
        QList<int> numbers;
        for (QObject* read : qAsConst(owner.m_items)) {
            numbers.append(static_cast<Node*>(read)->m_number);
        }
        // Items keep document order: 1, 3, 2 when the big item stays, and 1, 2 when it is dropped.
        QCOMPARE(numbers, dropped ? (QList<int>{1, 2}) : (QList<int>{1, 3, 2}));
        const QStringList drops = capturedWarnings.filter(QStringLiteral("dropped object"));
        const bool childDropped = item.contains("<link");
        // Exactly one drop warning, naming items or link, whichever was dropped.
        QCOMPARE(drops.size(), dropped || childDropped ? 1 : 0);
        if (!drops.isEmpty()) {
            const QString name = dropped ? QStringLiteral("items") : QStringLiteral("link");
            QCOMPARE(drops.constFirst(),
                     QStringLiteral("utilities::ModelDeserializer::deserializeObjectInternal : "
                                    "dropped object with name:  \"%1\" , className:  \"Node\" "
                                    ": a text longer than %2 characters")
                         .arg(name)
                         .arg(utilities::ModelDeserializer::kMaxTextLength));
        }
        if (!dropped) {
            const auto* kept = static_cast<Node*>(owner.m_items.at(1));
            QCOMPARE(kept->m_text.size(), keptTextLength);
            // The dropped child is not left attached to its item.
            QVERIFY(!kept->m_link);
        }
    }
    // Owner deleted its items as their parent, and the reader deleted what it dropped.
    QCOMPARE(Node::s_alive, aliveBefore);
}

void SerializerTest::writerStaysWithinTheDepthLimit_data()
{
    QTest::addColumn<bool>("throughAliases");
    QTest::addColumn<int>("readDepth"); // the longest chain of links read back

    // 100 nodes below the root, each linking the next: the 64th level is the last.
    QTest::newRow("nested") << false << utilities::ModelDeserializer::kMaxDepth - 1;
    // 100 items of the root, each linking the one before: the alias that
    // would make the chain reach past the limit is left out, and the chain
    // starts again after it.
    QTest::newRow("chained through aliases") << true << utilities::ModelDeserializer::kMaxDepth - 1;
}

void SerializerTest::writerStaysWithinTheDepthLimit()
{
    QFETCH(bool, throughAliases);
    QFETCH(int, readDepth);

    const int aliveBefore = Node::s_alive;
    {
        // The vector owns the 100 nodes and the root only points at them; the root, declared
        // later, goes first without deleting anything.
        std::vector<std::unique_ptr<Node>> nodes;
        Node root;
        for (int i = 0; i < 100; ++i) {
            nodes.push_back(std::make_unique<Node>());
            Node* node = nodes.back().get();
            // Through aliases, each node is an item of the root linking the one before. Nested,
            // the root links the first node and each node links the next.
            if (throughAliases) {
                root.m_items.append(node);
                node->m_link = i > 0 ? nodes.at(i - 1).get() : nullptr;
            } else {
                (i > 0 ? nodes.at(i - 1).get() : &root)->m_link = node;
            }
        }
        CaptureWarnings capture;
        const QByteArray xml = serialize(&root);
        // The writer leaves out exactly one link and says so once.
        QCOMPARE(capturedWarnings.size(), 1);
        QVERIFY2(capturedWarnings.constFirst().startsWith(QStringLiteral(
                     "utilities::ModelSerializer::serializeObject: left out \"link\" "
                     "of class Node : it would reach deeper than 64 levels")),
                 qPrintable(capturedWarnings.constFirst()));

        capturedWarnings.clear();
        Node copy;
        QVERIFY(deserialize(xml, &copy));
        QCOMPARE(capturedWarnings, QStringList());
        int deepest = 0;
        for (QObject* top : copy.m_items + QObjectList{copy.m_link}) {
            int depth = 0;
            for (QObject* node = top; node; node = static_cast<Node*>(node)->m_link) {
                ++depth;
            }
            deepest = qMax(deepest, depth);
        }
        // Read back, the longest chain is kMaxDepth - 1, the same as the deepest tree the reader
        // accepts.
        QCOMPARE(deepest, readDepth);
        QCOMPARE(copy.m_items.size(), root.m_items.size());
        // In the alias case all nodes are items and links point among them; in the nested case
        // they hang off copy.m_link. The set gathers both without deleting any node twice.
        QSet<QObject*> read(copy.m_items.cbegin(), copy.m_items.cend());
        for (QObject* node = copy.m_link; node; node = static_cast<Node*>(node)->m_link) {
            read.insert(node);
        }
        qDeleteAll(read);
    }
    QCOMPARE(Node::s_alive, aliveBefore);
}

void SerializerTest::writerLeavesOutOverlongTexts()
{
    const int limit = utilities::ModelDeserializer::kMaxTextLength;
    Node root;
    root.m_number = 4;
    // The text and the bytes are one past the limit. The single name makes a names attribute
    // exactly at the limit, which must be kept.
    root.m_text = QString(limit + 1, QLatin1Char('t'));
    root.m_names = QStringList{QString(limit, QLatin1Char('n'))};
    root.m_data = QByteArray(limit + 1, 'd');
    CaptureWarnings capture;
    const QByteArray xml = serialize(&root);
    // Only the two overlong values are left out, each warning giving the length and the limit.
    QCOMPARE(capturedWarnings,
             (QStringList{QStringLiteral("utilities::ModelSerializer::serializeObject: left out "
                                         "\"text\" of class Node : a text of %1 characters, "
                                         "longer than %2")
                              .arg(limit + 1)
                              .arg(limit),
                          QStringLiteral("utilities::ModelSerializer::serializeObject: left out "
                                         "\"data\" of class Node : a text of %1 characters, "
                                         "longer than %2")
                              .arg(limit + 1)
                              .arg(limit)}));

    // The object comes back with everything else; the text is missing.
    capturedWarnings.clear();
    Node copy;
    // The text set beforehand shows that the missing attribute leaves the property alone. The
    // missing data element gives no warning and leaves the bytes empty.
    copy.m_text = QStringLiteral("kept");
    QVERIFY(deserialize(xml, &copy));
    QCOMPARE(capturedWarnings,
             QStringList{QStringLiteral("utilities::ModelDeserializer::deserializeObjectInternal "
                                        ": missing attribute with name:  \"text\"")});
    QCOMPARE(copy.m_number, 4);
    QCOMPARE(copy.m_text, QStringLiteral("kept"));
    QCOMPARE(copy.m_names, root.m_names);
    QVERIFY(copy.m_data.isEmpty());
}

void SerializerTest::selfReferenceCannotBeRead()
{
    Node root;
    Node child;
    child.m_link = &child;
    root.m_items = QObjectList{&child};
    // The child's link to itself is written as an alias to the child, #2 once masked, because the
    // child is already being written.
    const QByteArray xml = serialize(&root);
    QVERIFY(
        maskObjectIds(QString::fromUtf8(xml)).contains(QStringLiteral("<link objectId=\"#2\"/>")));

    Node copy;
    CaptureWarnings capture;
    // An alias to an object still being read cannot be resolved, so the whole read fails and
    // nothing is attached.
    QVERIFY(!deserialize(xml, &copy));
    QVERIFY(capturedWarnings.contains(
        "utilities::ModelDeserializer::deserializeObjectInternal : cannot serialize object with "
        "name:  \"link\" , className:  \"\""));
    QVERIFY(copy.m_items.isEmpty());
}

void SerializerTest::rootElementNameMustMatch()
{
    Node root;
    root.m_number = 8;
    const QByteArray xml = serialize(&root);

    Node copy;
    // A name other than the document's root fails before anything is set, leaving number at 0; a
    // document with only a declaration and no root element fails too.
    QVERIFY(!deserialize(xml, &copy, QStringLiteral("other")));
    QCOMPARE(copy.m_number, 0);
    QVERIFY(deserialize(xml, &copy, QStringLiteral("model")));
    QCOMPARE(copy.m_number, 8);
    QVERIFY(!deserialize(QByteArray("<?xml version=\"1.0\"?>"), &copy));
}

void SerializerTest::emptyMapKeyDoesNotReachTheMap()
{
    Node root;
    Node entry;
    root.m_named.insert(QString(), &entry);
    const QByteArray xml = serialize(&root);
    // The empty key is still written, but the reader sets no map entry for it and does not put the
    // object into items instead.
    QVERIFY(xml.contains("<named keyValue=\"\" objectId="));

    Node copy;
    QVERIFY(deserialize(xml, &copy));
    QVERIFY(copy.m_named.isEmpty());
    QVERIFY(copy.m_items.isEmpty());
}

void SerializerTest::nullObjectIsNotWritten()
{
    Node root;
    root.m_items = QObjectList{nullptr};
    root.m_named.insert(QStringLiteral("k"), nullptr);
    const QByteArray xml = serialize(&root);
    // Null entries in the list and the map are not written, nor is the root's null link.
    QVERIFY(!xml.contains("<link"));
    QVERIFY(!xml.contains("<items"));
    QVERIFY(!xml.contains("<named"));

    Node copy;
    Node kept;
    // A document with no link element leaves the copy's existing link as it was, so a missing
    // object element never clears a pointer.
    copy.m_link = &kept;
    QVERIFY(deserialize(xml, &copy));
    QCOMPARE(copy.m_link, &kept);
}

void SerializerTest::valueElementForUndeclaredNameBecomesDynamicProperty()
{
    Node root;
    QVERIFY(deserialize("<model number=\"1\" big=\"2\" text=\"t\" flag=\"true\" names=\"n\" "
                        "colour=\"Red\"><extra>some text</extra><text>from element</text></model>",
                        &root));
    // extra is not a declared property, so it becomes a dynamic property holding its text.
    QCOMPARE(root.property("extra"), QVariant(QStringLiteral("some text")));
    // The text element comes after the text attribute, and its value is the one kept.
    QCOMPARE(root.m_text, QStringLiteral("from element"));
}

void SerializerTest::objectsNotAttachedAreDeleted()
{
    const int aliveBefore = Node::s_alive;
    {
        Owner owner;
        // "stray" names no property: its object is read but never attached.
        const QByteArray xml = "<model><items objectId=\"a\" className=\"Node\"/>"
                               "<stray objectId=\"b\" className=\"Node\"/>"
                               "<root objectId=\"c\" className=\"Leaf\"/>"
                               "<root objectId=\"d\" className=\"Node\"/></model>";
        CaptureWarnings capture;
        QVERIFY(deserialize(xml, &owner));
        // Only the items element is attached to items, and the owner became its parent.
        QCOMPARE(owner.m_items.size(), 1);
        QCOMPARE(owner.m_items.constFirst()->parent(), &owner);
        // A pointer property takes the first object of its name.
        QVERIFY(qobject_cast<Leaf*>(owner.m_root));
        // The +2 are the attached item and the Leaf in m_root; the reader deleted stray and the
        // second root object.
        QCOMPARE(Node::s_alive, aliveBefore + 2);
        // m_root is not a child of the owner, so it is deleted here; the item goes with the owner.
        delete owner.m_root;
    }
    QCOMPARE(Node::s_alive, aliveBefore);
}

void SerializerTest::parentAdviceNamesTheContainingObject()
{
    Node root;
    // The Advised object is the link of an item, and adviseParent must receive that item, not the
    // model's root.
    QVERIFY(deserialize("<model number=\"1\" big=\"2\" text=\"t\" flag=\"true\" names=\"n\" "
                        "colour=\"Red\"><items objectId=\"a\" className=\"Node\" number=\"1\" "
                        "big=\"2\" text=\"t\" flag=\"true\" names=\"n\" colour=\"Red\">"
                        "<link objectId=\"b\" className=\"Advised\"/></items></model>",
                        &root));
    QCOMPARE(root.m_items.size(), 1);
    auto* advised = qobject_cast<Advised*>(static_cast<Node*>(root.m_items.at(0))->m_link);
    QVERIFY(advised);
    QCOMPARE(advised->m_advisedParent, root.m_items.at(0));
    // Advised is not a Node and nothing owns it, so it and the items are deleted by hand.
    delete advised;
    qDeleteAll(root.m_items);
}

void SerializerTest::registeringAgainReplacesTheFactory()
{
    class Counting : public FactoryInterface
    {
    public:
        explicit Counting(int* destroyed)
            : m_destroyed(destroyed)
        {}
        // Counting reports its own destruction through the int it was given.
        ~Counting() override { ++*m_destroyed; }
        QObject* create() override { return new Node(); }

        int* m_destroyed;
    };

    int destroyed = 0;
    auto* first = new Counting(&destroyed);
    registerClassFactory(QStringLiteral("Counted"), first);
    // Registering the same factory again under its name must not destroy it.
    registerClassFactory(QStringLiteral("Counted"), first);
    QCOMPARE(destroyed, 0);
    // A different factory under the same name destroys the previous one and takes its place, while
    // other names are untouched.
    registerClassFactory(QStringLiteral("Counted"), new Counting(&destroyed));
    QCOMPARE(destroyed, 1);
    QVERIFY(classFactories().value(QStringLiteral("Counted")) != first);
    QVERIFY(classFactories().contains(QStringLiteral("Node")));
}

QTEST_GUILESS_MAIN(SerializerTest)
#include "tst_serializer.moc"
