#pragma once

#include <QString>

#include "settings/property.h"

namespace settings {

// Set by hand in Fennow.conf, never written by the program: when not empty it
// replaces the login address template LocalSettings/UpdateURL (which lives
// in memory only), so the program can be pointed at another server.
extern RegistryProperty<QString> UpdateURL;
// Set by hand, never written: a PEM file of certificate authorities that
// https connections trust besides the system's (a company's own, or the
// certificate of a test server).
extern RegistryProperty<QString> CACertificates;

} // namespace settings

namespace server_communications {

// Post-load callback: copies a hand-set login address over the built-in one.
void applyLoginAddressOverride();
// Post-load callback: adds the hand-set certificate authorities to the ones
// every https connection of the program trusts. A file that is missing, not
// a plain file, too large or holds no certificate changes nothing, and its
// problem is noted for the log.
void trustHandSetCertificates();

} // namespace server_communications
