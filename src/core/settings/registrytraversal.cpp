/*
 * Adapts QSettings to the key-tree traversal: each tree group becomes a QSettings group, so a key
 * nests in the registry as it does in the tree, and values pass between the registry and the
 * settings' QVariants.
 */
#include "registrytraversal.h"

#include <QSettings>

namespace settings {

RegistryReader::RegistryReader(QSettings& registry)
    : m_registry(registry)
{}

void RegistryReader::beginGroup(const QString& component)
{
    m_registry.beginGroup(component);
}

void RegistryReader::endGroup()
{
    m_registry.endGroup();
}

void RegistryReader::value(const QString& component, QVariant* value)
{
    const QVariant stored = m_registry.value(component);
    // An absent registry value comes back invalid, so the setting keeps its current value or its
    // default.
    if (stored.isValid()) {
        *value = stored;
    }
}

RegistryWriter::RegistryWriter(QSettings& registry)
    : m_registry(registry)
{}

void RegistryWriter::beginGroup(const QString& component)
{
    m_registry.beginGroup(component);
}

void RegistryWriter::endGroup()
{
    m_registry.endGroup();
}

void RegistryWriter::value(const QString& component, QVariant* value)
{
    // A setting never read nor set stays invalid; skipping it keeps whatever the registry holds
    // there.
    if (value->isValid()) {
        m_registry.setValue(component, *value);
    }
}

} // namespace settings
