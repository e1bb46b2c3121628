#pragma once

#include "settings/keytree.h"

class QSettings;

namespace settings {

// Reads registered values from the registry; a value missing there leaves
// the setting untouched.
class RegistryReader : public TraversalInterface
{
public:
    explicit RegistryReader(QSettings& registry);

    void beginGroup(const QString& component) override;
    void endGroup() override;
    void value(const QString& component, QVariant* value) override;
    void finish() override {}

private:
    QSettings& m_registry;
};

// Writes every valid value; registry values that no setting names are left
// alone.
class RegistryWriter : public TraversalInterface
{
public:
    explicit RegistryWriter(QSettings& registry);

    void beginGroup(const QString& component) override;
    void endGroup() override;
    void value(const QString& component, QVariant* value) override;
    void finish() override {}

private:
    QSettings& m_registry;
};

} // namespace settings
