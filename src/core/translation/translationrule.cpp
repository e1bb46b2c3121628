/*
 * Holds the two rules that give a bound setter its text. One returns a fixed text unchanged; the
 * other translates a catalogue record again on every call, in the current language.
 */
#include "translationrule.h"

#include "utilities/utilities.h"

namespace utilities {
namespace Tr {

ITranslationRule::~ITranslationRule() = default;

TextTranslationRule::TextTranslationRule(const QString& text)
    : m_text(text)
{}

QString TextTranslationRule::translate() const
{
    return m_text;
}

TranslationRule::TranslationRule(const TranslatableText& record, const QVector<QString>& arguments)
    : m_record(record)
    , m_arguments(arguments)
{}

QString TranslationRule::translate() const
{
    const QString text = TranslatableText::translate(m_record);
    // With no arguments the translated text is returned as it is, with nothing filled in.
    if (m_arguments.isEmpty()) {
        return text;
    }
    return multiArg(text, m_arguments.size(), m_arguments.constData());
}

} // namespace Tr
} // namespace utilities
