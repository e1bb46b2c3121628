#pragma once

#include <map>
#include <memory>

#include <QString>
#include <QVariant>

namespace settings {

class KeyTree;

// One key component: a leaf pointing at a setting's value (owned by the
// setting) or a group owning its sub-tree.
struct KeyTreeEntry
{
    QVariant* value = nullptr;
    std::unique_ptr<KeyTree> group;

    bool isGroup() const { return group != nullptr; }
};

// Components in QString order (UTF-16 code units: upper case before lower).
class KeyTree : public std::map<QString, KeyTreeEntry>
{};

// Visitor of a key tree, called in ascending component order.
class TraversalInterface
{
public:
    virtual void beginGroup(const QString& component) = 0;
    virtual void endGroup() = 0;
    virtual void value(const QString& component, QVariant* value) = 0;
    virtual void finish() = 0;

protected:
    ~TraversalInterface() = default;
};

} // namespace settings
