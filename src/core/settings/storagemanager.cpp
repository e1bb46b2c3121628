/*
 * Holds the one process-wide manager behind a function-local pointer, so it can be built on demand
 * during static initialisation and later deleted and replaced. Storages and post-load callbacks
 * are kept in registration order; loadAll loads each storage in that order and then runs every
 * callback, while saveAll only saves. Load problems wait in a list until logLoadProblems writes
 * them out.
 */
#include "storagemanager.h"

#include <QDebug>

#include "settings/storageinterface.h"
#include "utilities/utilities.h"

namespace settings {

namespace {

StorageManager*& managerPointer()
{
    // A pointer rather than a static object, so destroyInstance can delete the manager and a later
    // instance() can build another.
    static StorageManager* manager = nullptr;
    return manager;
}

} // namespace

StorageManager::StorageManager()
{
    utilities::ensureApplicationIdentity();
}

StorageManager* StorageManager::instance()
{
    StorageManager*& manager = managerPointer();
    if (manager == nullptr) {
        manager = new StorageManager;
    }
    return manager;
}

void StorageManager::destroyInstance()
{
    StorageManager*& manager = managerPointer();
    delete manager;
    manager = nullptr;
}

void StorageManager::registerStorage(StorageInterface* storage)
{
    if (!m_storages.contains(storage)) {
        m_storages.append(storage);
    }
}

void StorageManager::registerPostLoadCallback(PostLoadCallback callback)
{
    if (!m_postLoadCallbacks.contains(callback)) {
        m_postLoadCallbacks.append(callback);
    }
}

void StorageManager::loadAll()
{
    for (StorageInterface* storage : qAsConst(m_storages)) {
        storage->load();
    }
    // Callbacks run only after every storage has loaded, so each of them sees all loaded values.
    runPostLoadCallbacks();
}

void StorageManager::saveAll()
{
    for (StorageInterface* storage : qAsConst(m_storages)) {
        storage->save();
    }
}

void StorageManager::runPostLoadCallbacks()
{
    for (PostLoadCallback callback : qAsConst(m_postLoadCallbacks)) {
        callback();
    }
}

void StorageManager::noteLoadProblem(const QString& message)
{
    m_loadProblems.append(message);
}

void StorageManager::logLoadProblems()
{
    for (const QString& message : qAsConst(m_loadProblems)) {
        qWarning().noquote() << message;
    }
    // Emptied after writing, so a second call writes nothing twice.
    m_loadProblems.clear();
}

} // namespace settings
