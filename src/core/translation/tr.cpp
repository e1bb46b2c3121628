#include "tr.h"

#include <QList>
#include <QPointer>
#include <QVariant>

namespace utilities {
namespace Tr {

const char* const kTranslationProperty = "TranslationProperty";

IQStringSetterDelegate::~IQStringSetterDelegate() = default;

uint qHash(const QSharedPointer<IQStringSetterDelegate>& key, uint seed)
{
    Q_UNUSED(seed);
    return key.isNull() ? 0U : key->hash();
}

bool operator==(const QSharedPointer<IQStringSetterDelegate>& left,
                const QSharedPointer<IQStringSetterDelegate>& right)
{
    return !left.isNull() && !right.isNull() && left->equals(*right);
}

namespace {

int rulesTypeId()
{
    static const int id = qRegisterMetaType<TranslationRules>("utilities::Tr::TranslationRules");
    return id;
}

bool holdsRules(const QVariant& value)
{
    return value.userType() == rulesTypeId();
}

} // namespace

namespace detail {

QString bindRule(QObject* object, const QSharedPointer<IQStringSetterDelegate>& delegate,
                 const QSharedPointer<ITranslationRule>& rule)
{
    const QVariant stored = object->property(kTranslationProperty);
    TranslationRules rules =
        holdsRules(stored) ? stored.value<TranslationRules>() : TranslationRules();
    // The setter's entry stays and only its rule changes, so an object never
    // keeps more rules than it has bound setters.
    const auto existing = rules.find(delegate);
    if (existing != rules.end()) {
        existing.value() = rule;
    } else {
        rules.insert(delegate, rule);
    }
    object->setProperty(kTranslationProperty, QVariant::fromValue(rules));

    const QString text = rule->translate();
    delegate->set(text);
    return text;
}

} // namespace detail

void retranslate(QObject* object)
{
    if (object == nullptr) {
        return;
    }
    const QVariant stored = object->property(kTranslationProperty);
    if (!holdsRules(stored)) {
        return;
    }
    // A copy: a setter may bind again, and the object may not survive one.
    const TranslationRules rules = stored.value<TranslationRules>();
    const QPointer<QObject> alive(object);
    for (auto it = rules.cbegin(); it != rules.cend() && !alive.isNull(); ++it) {
        it.key()->set(it.value()->translate());
    }
}

void retranslateRecursive(QObject* root)
{
    if (root == nullptr) {
        return;
    }
    // Setters may delete objects of the tree (a label drops its text
    // control child), so each one is looked at through a guard.
    QList<QPointer<QObject>> objects{root};
    const QList<QObject*> below = root->findChildren<QObject*>();
    objects.reserve(below.size() + 1);
    for (QObject* object : below) {
        objects.append(object);
    }
    for (const QPointer<QObject>& object : objects) {
        if (!object.isNull()) {
            retranslate(object.data());
        }
    }
}

} // namespace Tr
} // namespace utilities
