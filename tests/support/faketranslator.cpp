/*
 * A QTranslator that answers from a hash keyed by context, source text and comment, and falls back
 * to the prefix plus the source text. A helper also appends a dependencies section to compiled
 * translation bytes.
 */
#include "faketranslator.h"

#include <QDataStream>

namespace testsupport {

namespace {

QString keyOf(const char* context, const char* sourceText, const char* comment)
{
    // A null comment becomes empty, so an entry added with nullptr matches a lookup made with
    // nullptr or with an empty string.
    return QString::fromUtf8(context) + QChar(1) + QString::fromUtf8(sourceText) + QChar(1) +
           QString::fromUtf8(comment == nullptr ? "" : comment);
}

} // namespace

FakeTranslator::FakeTranslator(const QString& prefix, QObject* parent)
    : QTranslator(parent)
    , m_prefix(prefix)
{}

void FakeTranslator::add(const char* context, const char* sourceText, const char* comment,
                         const QString& translation)
{
    m_entries.insert(keyOf(context, sourceText, comment), translation);
}

QString FakeTranslator::translate(const char* context, const char* sourceText,
                                  const char* disambiguation, int n) const
{
    Q_UNUSED(n);
    const QString entry = m_entries.value(keyOf(context, sourceText, disambiguation));
    // An entry added with an empty translation counts as missing, so with a prefix set it is
    // answered as prefix plus source text.
    if (!entry.isEmpty() || m_prefix.isEmpty()) {
        return entry;
    }
    return m_prefix + QString::fromUtf8(sourceText);
}

QByteArray withTranslationDependencies(const QByteArray& content, const QStringList& names)
{
    const char dependenciesTag = char(0x96);
    QByteArray list;
    QDataStream stream(&list, QIODevice::WriteOnly);
    for (const QString& name : names) {
        stream << name;
    }
    QByteArray section(1, dependenciesTag);
    // The section is the tag byte, then the list's length as a 32-bit count written by
    // QDataStream, then the list itself.
    QDataStream(&section, QIODevice::Append) << quint32(list.size());
    return content + section + list;
}

} // namespace testsupport
