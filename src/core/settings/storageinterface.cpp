/*
 * Keeps each storage's two key trees and maps "/"-separated keys onto them. Settings register the
 * addresses of their values with insertPath; a storage later finds those addresses with findPath
 * and findParentGroup, or hands each to a reader or writer through traverse. Every storage joins
 * the storage manager while it is constructed.
 */
#include "storageinterface.h"

#include "settings/storagemanager.h"

namespace settings {

StorageInterface::StorageInterface()
{
    StorageManager::instance()->registerStorage(this);
}

QStringList StorageInterface::splitKey(const QString& key)
{
    // Empty parts are dropped, so "/a//b/" gives "a" and "b", and a key of slashes only gives no
    // components.
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

void StorageInterface::insertPath(KeyTree& tree, const QString& key, QVariant* value)
{
    const QStringList components = splitKey(key);
    KeyTree* current = &tree;
    for (int i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        const auto found = current->find(components.at(i));
        // Inserting "A/b" and then "A/c" first creates group A holding leaf b; the second call
        // finds A as a group, descends, and adds leaf c.
        if (found == current->end()) {
            KeyTreeEntry& entry = (*current)[components.at(i)];
            if (last) {
                entry.value = value;
                return;
            }
            entry.group = std::make_unique<KeyTree>();
            current = entry.group.get();
            continue;
        }
        // A leaf met before the last component, or any entry already at the last one, ends the
        // call without change.
        if (!found->second.isGroup() || last) {
            return;
        }
        current = found->second.group.get();
    }
}

QVariant* StorageInterface::findPath(const QString& key)
{
    QString last;
    KeyTree* parent = findParentGroup(m_loadTree, key, last);
    if (parent == nullptr) {
        return nullptr;
    }
    const auto found = parent->find(last);
    // A whole group has no single value, so a key naming a group gives null.
    if (found == parent->end() || found->second.isGroup()) {
        return nullptr;
    }
    return found->second.value;
}

KeyTree* StorageInterface::findParentGroup(KeyTree& tree, const QString& key,
                                           QString& lastComponent)
{
    const QStringList components = splitKey(key);
    if (components.isEmpty()) {
        return nullptr;
    }
    KeyTree* current = &tree;
    // Every component but the last must be a group; "A/B/c" returns group B and sets lastComponent
    // to "c".
    for (int i = 0; i < components.size() - 1; ++i) {
        const auto found = current->find(components.at(i));
        if (found == current->end() || !found->second.isGroup()) {
            return nullptr;
        }
        current = found->second.group.get();
    }
    lastComponent = components.last();
    return current;
}

void StorageInterface::traverse(KeyTree& tree, TraversalInterface& visitor)
{
    for (auto& [component, entry] : tree) {
        // Each group is wrapped in beginGroup and endGroup, so a visitor's stack of open groups
        // always matches the depth of the walk.
        if (entry.isGroup()) {
            visitor.beginGroup(component);
            traverse(*entry.group, visitor);
            visitor.endGroup();
        } else {
            visitor.value(component, entry.value);
        }
    }
}

void StorageInterface::remove(const QString& key)
{
    for (KeyTree* tree : {&m_loadTree, &m_saveTree}) {
        QString last;
        if (KeyTree* parent = findParentGroup(*tree, key, last)) {
            // Erasing by component name takes a leaf alone, or a group with everything below it.
            parent->erase(last);
        }
    }
}

} // namespace settings
