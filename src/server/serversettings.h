#pragma once

#include <QString>

#include "settings/property.h"

namespace settings {

// Set by hand in Fennow.conf, never written by the program: when not empty it
// replaces the login address template LocalSettings/UpdateURL (which lives
// in memory only), so the program can be pointed at another server.
extern RegistryProperty<QString> UpdateURL;

} // namespace settings

namespace server_communications {

// Post-load callback: copies a hand-set login address over the built-in one.
void applyLoginAddressOverride();

} // namespace server_communications
