/*
 * Parses JSON by recursive descent over one QString, using a cursor (m_position) and an end
 * (m_end) that trim() moves inward past blanks. readValue tries object, array, string, number and
 * keyword in that order. Each reader returns NoMatch having consumed nothing but blanks when its
 * first token is absent, and Matched once it has consumed input, even if it then failed, so no
 * other reader is tried. The first error sets m_failed and is logged, and every caller then
 * unwinds with an invalid QVariant. m_depth counts the readValue calls still open, which bounds
 * the recursion.
 */
#include "json.h"

#include <QDebug>
#include <QRegularExpression>

namespace utilities {

namespace {

// Deeper nesting is reported as an error rather than risking the stack.
const int kMaxDepth = 512;

// Builds a pattern from a Latin-1 literal; callers keep the results in function-local statics, so
// each pattern is compiled once.
QRegularExpression token(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern));
}

} // namespace

JsonReader::JsonReader(const QString& text)
    : m_text(text)
    , m_end(text.size())
{}

// The unread text between the cursor and the trimmed end, which fail() shows after the message.
QString JsonReader::remaining() const
{
    return m_text.mid(m_position, m_end - m_position);
}

// The match must start at m_position and cannot see past m_end. An empty match is refused because
// it would not move the cursor. On success the matched text is kept in m_lastToken for the caller.
bool JsonReader::matchToken(const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match =
        pattern.match(m_text.midRef(m_position, m_end - m_position), 0,
                      QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    if (!match.hasMatch() || match.capturedLength() < 1) {
        return false;
    }
    m_lastToken = match.captured();
    m_position += match.capturedLength();
    return true;
}

// Trims both ends, so trailing blanks are out of reach of every later match: for "  1 " the cursor
// goes to 2 and the end to 3.
void JsonReader::trim()
{
    while (m_position < m_end && m_text.at(m_position).isSpace()) {
        ++m_position;
    }
    while (m_end > m_position && m_text.at(m_end - 1).isSpace()) {
        --m_end;
    }
}

bool JsonReader::expect(QChar character)
{
    trim();
    if (m_position < m_end && m_text.at(m_position) == character) {
        ++m_position;
        trim();
        return true;
    }
    return false;
}

// Only the first error is logged, because later ones are consequences of it while callers unwind.
void JsonReader::fail(const QString& error)
{
    if (!m_failed) {
        m_failed = true;
        qDebug().noquote() << QStringLiteral("JSON parse error: %1 at: %2").arg(error, remaining());
    }
}

// Text left after the value makes the result invalid without a log line: for "1 2" the value 1 is
// read, the cursor stops at "2" and the result is invalid.
QVariant JsonReader::parse()
{
    const QVariant value = readValue(false);
    if (m_failed) {
        return QVariant();
    }
    trim();
    return m_position < m_end ? QVariant() : value;
}

// The depth is checked before it is raised, so 512 nested values are read and the 513th fails.
// With arrayElement set, text that matches no reader returns an invalid value without an error;
// this is how readArray sees "[]" as an empty list.
QVariant JsonReader::readValue(bool arrayElement)
{
    if (m_depth >= kMaxDepth) {
        fail(QStringLiteral("Nesting too deep"));
        return QVariant();
    }
    ++m_depth;
    trim();
    QVariant value;
    bool matched = readObject(value) == Result::Matched;
    if (!matched && !m_failed) {
        matched = readArray(value) == Result::Matched;
    }
    if (!matched && !m_failed) {
        QString text;
        matched = readString(text) == Result::Matched;
        if (matched) {
            value = text;
        }
    }
    if (!matched && !m_failed) {
        matched = readNumber(value) == Result::Matched;
    }
    if (!matched && !m_failed) {
        matched = readKeyword(value) == Result::Matched;
    }
    --m_depth;
    if (m_failed) {
        return QVariant();
    }
    if (!matched && !arrayElement) {
        fail(QStringLiteral("Illegal JSON value"));
        return QVariant();
    }
    trim();
    return value;
}

// "{}" gives an empty map because readMember finds no opening quote. A trailing comma, as in
// {"a":1,}, fails with "Missing member". A repeated key keeps its later value, since
// QVariantMap::insert replaces the earlier one.
JsonReader::Result JsonReader::readObject(QVariant& value)
{
    if (!expect(QLatin1Char('{'))) {
        return Result::NoMatch;
    }
    QVariantMap members;
    if (readMember(members) == Result::Matched) {
        while (!m_failed && expect(QLatin1Char(','))) {
            if (readMember(members) == Result::NoMatch && !m_failed) {
                fail(QStringLiteral("Missing member"));
            }
        }
    }
    if (m_failed) {
        return Result::Matched;
    }
    if (!expect(QLatin1Char('}'))) {
        fail(QStringLiteral("Unclosed instance"));
        return Result::Matched;
    }
    value = members;
    return Result::Matched;
}

// A key must be a quoted string, and a key without a following ":" is an error rather than
// NoMatch.
JsonReader::Result JsonReader::readMember(QVariantMap& members)
{
    QString key;
    if (readString(key) == Result::NoMatch || m_failed) {
        return Result::NoMatch;
    }
    if (!expect(QLatin1Char(':'))) {
        fail(QStringLiteral("Expecting object separator"));
        return Result::NoMatch;
    }
    const QVariant value = readValue(false);
    if (!m_failed) {
        members.insert(key, value);
    }
    return Result::Matched;
}

JsonReader::Result JsonReader::readArray(QVariant& value)
{
    if (!expect(QLatin1Char('['))) {
        return Result::NoMatch;
    }
    QVariantList elements;
    // A null element does not count as read, so [null] is an empty list.
    QVariant element = readValue(true);
    if (!m_failed && element.isValid()) {
        elements.append(element);
        // After the first element, every element that reads as invalid stops the list with
        // "Missing member".
        while (!m_failed && expect(QLatin1Char(','))) {
            element = readValue(true);
            if (m_failed) {
                break;
            }
            if (!element.isValid()) {
                fail(QStringLiteral("Missing member"));
                break;
            }
            elements.append(element);
        }
    }
    if (m_failed) {
        return Result::Matched;
    }
    if (!expect(QLatin1Char(']'))) {
        fail(QStringLiteral("Unclosed instance"));
        return Result::Matched;
    }
    value = elements;
    return Result::Matched;
}

// Reads runs of plain characters and the escapes listed below. Any other escape, such as "\x",
// ends the loop, and the missing closing quote then reports "Unclosed string".
JsonReader::Result JsonReader::readString(QString& value)
{
    static const QRegularExpression quote = token("\"");
    static const QRegularExpression plainRun = token("[^\\\\\"]+");
    static const QRegularExpression plainEscape = token("\\\\[\"\\\\/]");
    static const QRegularExpression letterEscape = token("\\\\[abfnrtv]");
    static const QRegularExpression unicodeEscape = token("\\\\u[0-9a-fA-F]{4}");

    if (!matchToken(quote)) {
        return Result::NoMatch;
    }
    QString text(QLatin1String(""));
    for (;;) {
        if (matchToken(plainRun)) {
            text += m_lastToken;
        } else if (matchToken(plainEscape)) {
            text += m_lastToken.at(1);
        } else if (matchToken(letterEscape)) {
            static const QString letters = QStringLiteral("abfnrtv");
            static const ushort codes[] = {7, 8, 12, 10, 13, 9, 11};
            // codes is indexed by the escape letter's position in letters: for "\n" the letter is
            // at index 3, so codes[3] is appended.
            text += QChar(codes[letters.indexOf(m_lastToken.at(1))]);
        } else if (matchToken(unicodeEscape)) {
            text += QChar(m_lastToken.midRef(2).toUShort(nullptr, 16));
        } else {
            break;
        }
    }
    if (!matchToken(quote)) {
        fail(QStringLiteral("Unclosed string"));
        return Result::Matched;
    }
    value = text;
    return Result::Matched;
}

// The closing \b rejects a leading zero followed by digits: for "01" the "0" cannot end at a word
// boundary, so nothing matches and readValue reports "Illegal JSON value". "1.5" and "1e2" fail
// toInt and become doubles.
JsonReader::Result JsonReader::readNumber(QVariant& value)
{
    static const QRegularExpression number =
        token("-?(?:0|[1-9]\\d*)(?:\\.\\d+)?(?:[eE][+-]?\\d+)?\\b");
    if (!matchToken(number)) {
        return Result::NoMatch;
    }
    // QString::toInt checks the range; a number that does not fit an int is
    // a double, never a wrapped-around int.
    bool converted = false;
    const int integer = m_lastToken.toInt(&converted);
    if (converted) {
        value = integer;
        return Result::Matched;
    }
    const double real = m_lastToken.toDouble(&converted);
    if (converted) {
        value = real;
        return Result::Matched;
    }
    fail(QStringLiteral("Cannot convert to number"));
    return Result::Matched;
}

JsonReader::Result JsonReader::readKeyword(QVariant& value)
{
    // The word boundaries keep "nullx" or "trueish" from matching the keyword.
    static const QRegularExpression keyword = token("\\b(?:true|false|null)\\b");
    if (!matchToken(keyword)) {
        return Result::NoMatch;
    }
    if (m_lastToken == QLatin1String("null")) {
        value = QVariant();
    } else {
        value = m_lastToken == QLatin1String("true");
    }
    return Result::Matched;
}

QVariant parseJson(const QString& text)
{
    return JsonReader(text).parse();
}

} // namespace utilities
