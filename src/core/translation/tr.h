#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <type_traits>

#include "translation/qstringsetterdelegate.h"
#include "translation/translatabletext.h"
#include "translation/translationrule.h"

namespace utilities {
namespace Tr {

// The rules an object keeps in its dynamic property "TranslationProperty":
// one per setter, the setter's delegate being the key.
using TranslationRules =
    QHash<QSharedPointer<IQStringSetterDelegate>, QSharedPointer<ITranslationRule>>;

// Keys are hashed and compared by the setter they stand for, not by address
// (found through argument-dependent lookup by QHash).
uint qHash(const QSharedPointer<IQStringSetterDelegate>& key, uint seed = 0);
bool operator==(const QSharedPointer<IQStringSetterDelegate>& left,
                const QSharedPointer<IQStringSetterDelegate>& right);

extern const char* const kTranslationProperty;

namespace detail {

QString bindRule(QObject* object, const QSharedPointer<IQStringSetterDelegate>& delegate,
                 const QSharedPointer<ITranslationRule>& rule);

template <typename T, typename Base, typename Rule>
QString bindCopy(T* object, void (Base::*setter)(const QString&), const Rule& rule)
{
    static_assert(std::is_base_of<QObject, T>::value, "texts are bound to QObjects only");
    if (object == nullptr) {
        return QString();
    }
    return bindRule(
        object,
        QSharedPointer<IQStringSetterDelegate>(new QStringSetterDelegateImpl<T>(object, setter)),
        QSharedPointer<ITranslationRule>(new Rule(rule)));
}

} // namespace detail

// Applies the rule's text to the setter at once and keeps a copy of the rule
// in the object, replacing the one that setter had, so that a language switch
// applies it again. Returns the applied text; a null object gets nothing.
template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const TranslationRule& rule)
{
    return detail::bindCopy(object, setter, rule);
}

template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const TextTranslationRule& rule)
{
    return detail::bindCopy(object, setter, rule);
}

template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const TranslatableText& record)
{
    return detail::bindCopy(object, setter, TranslationRule(record));
}

template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const TranslatableText& record,
             const QString& argument)
{
    return detail::bindCopy(object, setter, TranslationRule(record, QVector<QString>{argument}));
}

template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const TranslatableText& record,
             const char* argument)
{
    return bind(object, setter, record, QString::fromLatin1(argument));
}

// A fixed text: it stays as it is after a language switch.
template <typename T, typename Base>
QString bind(T* object, void (Base::*setter)(const QString&), const QString& text)
{
    return detail::bindCopy(object, setter, TextTranslationRule(text));
}

// Applies every rule the object keeps, once.
void retranslate(QObject* object);
// The same for the root and every object below it, each once; an object
// destroyed meanwhile (by another object's setter) is skipped.
void retranslateRecursive(QObject* root);

} // namespace Tr
} // namespace utilities

Q_DECLARE_METATYPE(utilities::Tr::TranslationRules)
