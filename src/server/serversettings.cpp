#include "serversettings.h"

#include "settings/definitions.h"
#include "settings/storagemanager.h"

namespace settings {

RegistryProperty<QString> UpdateURL(makeKey("UpdateURL"), QString(), true);

} // namespace settings

namespace server_communications {

namespace {

const bool overrideRegistered = [] {
    settings::StorageManager::instance()->registerPostLoadCallback(&applyLoginAddressOverride);
    return true;
}();

} // namespace

void applyLoginAddressOverride()
{
    const QString url = settings::UpdateURL.value();
    if (!url.isEmpty()) {
        settings::LocalSettings_UpdateURL.setValue(url);
    }
}

} // namespace server_communications
