/*
 * Gives each registry root its one storage and moves values between a storage's key trees and
 * QSettings. Every load, save or remove opens a fresh QSettings at the root path, and a
 * RegistryReader or RegistryWriter then walks the load or save tree through it.
 */
#include "registrystorage.h"

#include <QSettings>

#include "settings/registrytraversal.h"
#include "utilities/utilities.h"

namespace settings {

QString RegistryRootProjectname::path()
{
    // The same product word fills both components, so organisation and application are equal; the
    // text is built once, on the first call.
    static const QString root = QStringLiteral("%1/%1").arg(utilities::productWord());
    return root;
}

QString RegistryRootPlayer::path()
{
    static const QString root =
        QStringLiteral("%1/%2").arg(utilities::productWord(), QStringLiteral("Player"));
    return root;
}

RegistryStorage<RegistryRootProjectname>& projectRegistryStorage()
{
    // Built on the first call; the StorageInterface constructor then registers it with the storage
    // manager.
    static RegistryStorage<RegistryRootProjectname> storage;
    return storage;
}

RegistryStorage<RegistryRootPlayer>& playerRegistryStorage()
{
    static RegistryStorage<RegistryRootPlayer> storage;
    return storage;
}

RegistryStorageBase::RegistryStorageBase(const QString& rootPath)
    : m_rootPath(rootPath)
{}

std::unique_ptr<QSettings> RegistryStorageBase::openPath() const
{
    // The first part names the organisation, the second the application, and any further parts are
    // opened as nested groups; for a root of two parts no group is opened.
    const QStringList parts = splitKey(m_rootPath);
    auto registry = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                parts.value(0), parts.value(1));
    for (int i = 2; i < parts.size(); ++i) {
        registry->beginGroup(parts.at(i));
    }
    return registry;
}

void RegistryStorageBase::remove(const QString& key)
{
    StorageInterface::remove(key);
    // The key is taken relative to the groups openPath already began, so it names the same place
    // the traversal reads and writes.
    openPath()->remove(key);
}

void RegistryStorageBase::load()
{
    const auto registry = openPath();
    RegistryReader reader(*registry);
    traverse(loadTree(), reader);
    reader.finish();
}

void RegistryStorageBase::save()
{
    const auto registry = openPath();
    RegistryWriter writer(*registry);
    traverse(saveTree(), writer);
    writer.finish();
}

} // namespace settings
