#pragma once

#include <QString>
#include <QStringList>

#include "settings/keytree.h"

namespace settings {

// A store of setting values under "/"-separated keys. It owns no values: its
// trees point at the values of the settings registered with it.
class StorageInterface
{
public:
    StorageInterface(const StorageInterface&) = delete;
    StorageInterface& operator=(const StorageInterface&) = delete;

    // Every registered setting; read-only ones are loaded but never saved.
    KeyTree& loadTree() { return m_loadTree; }
    KeyTree& saveTree() { return m_saveTree; }

    // Registers value under key. The first registration of a key wins; a key
    // that names a group or lies below a leaf is not registered.
    static void insertPath(KeyTree& tree, const QString& key, QVariant* value);
    // The value registered under key in the load tree, or null.
    QVariant* findPath(const QString& key);
    // The group holding the last component of key, or null.
    static KeyTree* findParentGroup(KeyTree& tree, const QString& key, QString& lastComponent);
    static void traverse(KeyTree& tree, TraversalInterface& visitor);
    static QStringList splitKey(const QString& key);

    // From now on the key (a leaf or a whole group) is neither loaded nor
    // saved; the setting keeps its value in memory.
    virtual void remove(const QString& key);
    virtual void load() = 0;
    virtual void save() = 0;

protected:
    StorageInterface();
    // Storages live until the process ends and are never deleted through
    // this interface.
    ~StorageInterface() = default;

private:
    KeyTree m_loadTree;
    KeyTree m_saveTree;
};

} // namespace settings
