#pragma once

#include <QString>
#include <QVector>

#include "translation/translatabletext.h"

namespace utilities {
namespace Tr {

// What a bound setter shows: asked again after every language switch.
class ITranslationRule
{
public:
    virtual ~ITranslationRule();
    virtual QString translate() const = 0;
};

// A fixed text; never translated.
class TextTranslationRule : public ITranslationRule
{
public:
    explicit TextTranslationRule(const QString& text);
    QString translate() const override;

private:
    QString m_text;
};

// A catalogue record whose placeholders are filled after the translation, so
// that a translation may move or reorder them.
class TranslationRule : public ITranslationRule
{
public:
    explicit TranslationRule(const TranslatableText& record,
                             const QVector<QString>& arguments = QVector<QString>());
    QString translate() const override;

    const TranslatableText& record() const { return m_record; }
    const QVector<QString>& arguments() const { return m_arguments; }

private:
    TranslatableText m_record;
    QVector<QString> m_arguments;
};

} // namespace Tr
} // namespace utilities
