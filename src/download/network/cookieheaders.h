#pragma once

class QNetworkReply;

namespace download {

// Qt's HTTP reply takes an answer's headers in one by one, and a Set-Cookie
// header that comes again is joined to those before it and the whole is
// parsed anew as cookies: time that grows with the square of their number,
// on the window's thread, before any code of the program sees the answer.
// Watched by this, the reply is handed the Set-Cookie headers joined
// already, the very header it would make of them, and parses them once.
// A reply that takes its headers otherwise (a synchronous one, or none of
// Qt's HTTP replies) is left as it is.
void joinCookieHeaders(QNetworkReply* reply);

} // namespace download
