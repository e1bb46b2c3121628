/*
 * Keeps one name-to-factory map, built on first use, whose holder deletes every factory it still
 * holds at exit.
 */
#include "classfactory.h"

#include <QtGlobal>

namespace {

struct FactoryMap
{
    ~FactoryMap() { qDeleteAll(factories); }

    QMap<QString, FactoryInterface*> factories;
};

} // namespace

QMap<QString, FactoryInterface*>& classFactories()
{
    static FactoryMap map;
    return map.factories;
}

void registerClassFactory(const QString& className, FactoryInterface* factory)
{
    QMap<QString, FactoryInterface*>& factories = classFactories();
    FactoryInterface* previous = factories.value(className);
    // The same factory again stays stored, so it is not deleted.
    if (previous == factory) {
        return;
    }
    delete previous;
    factories.insert(className, factory);
}
