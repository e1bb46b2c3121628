#pragma once

#include <QString>
#include <QVariant>

class QRegularExpression;

namespace utilities {

// Turns a JSON text into a QVariant tree: objects become QVariantMap, arrays
// QVariantList, strings QString, numbers int (double when they do not fit),
// true and false bool, null an invalid QVariant. The text is consumed from
// the front one token at a time. Used for one parse and then discarded.
class JsonReader
{
public:
    explicit JsonReader(const QString& text);

    // The value of the whole text, or an invalid QVariant when it is not one
    // well-formed value; the cause of an error goes to the debug channel.
    QVariant parse();

private:
    enum class Result { NoMatch, Matched };

    bool matchToken(const QRegularExpression& pattern);
    void trim();
    bool expect(QChar character);
    void fail(const QString& error);
    QString remaining() const;

    QVariant readValue(bool arrayElement);
    Result readObject(QVariant& value);
    Result readMember(QVariantMap& members);
    Result readArray(QVariant& value);
    Result readString(QString& value);
    Result readNumber(QVariant& value);
    Result readKeyword(QVariant& value);

    QString m_text;
    int m_position = 0;
    int m_end = 0;
    QString m_lastToken;
    int m_depth = 0;
    bool m_failed = false;
};

QVariant parseJson(const QString& text);

} // namespace utilities
