#pragma once

#include <memory>

#include <QString>

#include "settings/storageinterface.h"

class QSettings;

namespace settings {

// The settings kept under a registry key: on this platform the native
// QSettings file of the key's organisation and application (the first two
// components of the root path); further components become groups.
class RegistryStorageBase : public StorageInterface
{
public:
    explicit RegistryStorageBase(const QString& rootPath);

    QString rootPath() const { return m_rootPath; }

    // Also deletes the value (or group) from the registry at once.
    void remove(const QString& key) override;
    void load() override;
    void save() override;

private:
    // A fresh QSettings positioned at the root path; it is written out when
    // deleted.
    std::unique_ptr<QSettings> openPath() const;

    QString m_rootPath;
};

template <typename Root> class RegistryStorage final : public RegistryStorageBase
{
public:
    RegistryStorage()
        : RegistryStorageBase(Root::path())
    {}
};

// Fennow/Fennow: the program's own key.
struct RegistryRootProjectname
{
    static QString path();
};

// Fennow/Player: the external player's key.
struct RegistryRootPlayer
{
    static QString path();
};

RegistryStorage<RegistryRootProjectname>& projectRegistryStorage();
RegistryStorage<RegistryRootPlayer>& playerRegistryStorage();

} // namespace settings
