#pragma once

#include <QString>

class QDomElement;

// The settings' side of the login to the program's server: the request text
// that identifies this installation, and the merge of the server's reply into
// the settings. The HTTP exchange itself belongs to the server client.

// "<tag>value</tag>" with ampersand, less-than and greater-than in value
// replaced by their entity references.
QString xmlElement(const QString& tag, const QString& value);

// The login request: one line, login_request holding client_info with the
// installation's ids, language, system, program version and install date.
QString clientInfoRequest();

// Merges a login reply (root element login_reply) into the settings: its
// properties into RemoteSettings, its providers into SiteStrategies, and no
// key outside those two (a section that names one is logged); opens
// the http and https pages of its open_url elements in the user's browser,
// each address at most once per run; then saves every storage.
void applyLoginResponse(const QDomElement& replyRoot);

// Post-load callback: moves cookies kept under the old key
// LocalSettings/Cookies (Base64, uncompressed) to LocalSettings/ZippedCookies
// (Base64 of qCompress at level 9) and drops the old key from config.xml.
void migrateCookies();
