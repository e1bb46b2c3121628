#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

class QNetworkAccessManager;
class QUrl;

// The cookie jar of the whole process: every scripted browser and its hidden
// page browser share it, so a login or a session cookie made by one site
// script is seen by the next. It adds no state to QNetworkCookieJar; it makes
// the complete cookie list reachable and keeps the saved jar one cookie a line.
class SharedCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // What the jar keeps across a restart, and what a page may add: about what
    // browsers keep (RFC 6265 asks for at least 4096 bytes a cookie).
    static constexpr int kMaxCookies = 3000;
    static constexpr int kMaxCookieBytes = 4096;
    static constexpr int kMaxSavedTextBytes = 16 * 1024 * 1024;
    // What the jar keeps for one host (a cookie's domain), as browsers do
    // (RFC 6265 asks for at least 50): past it the host's oldest go.
    static constexpr int kMaxCookiesPerHost = 180;

    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> allCookies() const { return QNetworkCookieJar::allCookies(); }
    void setAllCookies(const QList<QNetworkCookie>& cookies)
    {
        QNetworkCookieJar::setAllCookies(cookies);
    }

    // Takes an answer's cookies as QNetworkCookieJar does, in one pass over
    // the jar rather than a search of it for each cookie, and holds each
    // host to kMaxCookiesPerHost with a line in the log for the answer.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;

    // Sets the one cookie name=value (Latin-1) for url as the page at url
    // would set it itself: host-only, with url's default path. The other
    // cookies stay as they are. A cookie that cookies do not allow, or that
    // the jar does not take, is refused: false, with the reason in whyNot.
    bool setPageCookie(const QUrl& url, const QString& name, const QString& value, QString* whyNot);

    // Writes the jar into LocalSettings/ZippedCookies (in memory; the next
    // StorageManager::saveAll writes it out): the newest live cookies that
    // fit the bounds above, one a line.
    void save();
    // Replaces the jar's cookies with those of LocalSettings/ZippedCookies;
    // an empty, damaged or oversized setting leaves the jar as it is, and a
    // line that is no well-formed cookie is dropped.
    void restore();
};

// Made before main, destroyed at process exit, never owned by a network
// access manager: install it with installSharedCookieJar.
extern SharedCookieJar sharedCookieJar;

// Gives manager the shared jar without making the manager its owner (which
// setCookieJar would do), so deleting the manager never deletes the jar.
void installSharedCookieJar(QNetworkAccessManager* manager);
