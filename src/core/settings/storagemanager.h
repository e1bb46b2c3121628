#pragma once

#include <QList>
#include <QStringList>

namespace settings {

class StorageInterface;

// Knows every storage and every post-load callback. Start-up loads all
// storages once; every place that changes settings for good saves them all.
class StorageManager
{
public:
    using PostLoadCallback = void (*)();

    // Created on first use (normally by the first storage, during static
    // initialisation); sets the application identity on which the data
    // folder depends before any storage reads or writes.
    static StorageManager* instance();
    // Ends the manager after the final save; the next instance() makes a new,
    // empty one.
    static void destroyInstance();

    // A second registration of the same storage or callback has no effect.
    void registerStorage(StorageInterface* storage);
    void registerPostLoadCallback(PostLoadCallback callback);

    void loadAll();
    void saveAll();
    void runPostLoadCallbacks();

    // Start-up loads the settings before it switches the log on: what went
    // wrong while loading waits here until logLoadProblems writes it out.
    void noteLoadProblem(const QString& message);
    void logLoadProblems();
    QStringList loadProblems() const { return m_loadProblems; }

private:
    StorageManager();

    QList<StorageInterface*> m_storages;
    QList<PostLoadCallback> m_postLoadCallbacks;
    QStringList m_loadProblems;
};

} // namespace settings
