#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

class QNetworkAccessManager;

// The cookie jar of the whole process: every scripted browser and its hidden
// page browser share it, so a login or a session cookie made by one site
// script is seen by the next. It adds no state to QNetworkCookieJar; it only
// makes the complete cookie list reachable.
class SharedCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> allCookies() const { return QNetworkCookieJar::allCookies(); }
    void setAllCookies(const QList<QNetworkCookie>& cookies)
    {
        QNetworkCookieJar::setAllCookies(cookies);
    }

    // Writes every cookie into LocalSettings/ZippedCookies (in memory; the
    // next StorageManager::saveAll writes it out).
    void save();
    // Replaces the jar's cookies with those of LocalSettings/ZippedCookies;
    // an empty setting leaves the jar as it is.
    void restore();
};

// Made before main, destroyed at process exit, never owned by a network
// access manager: install it with installSharedCookieJar.
extern SharedCookieJar sharedCookieJar;

// Gives manager the shared jar without making the manager its owner (which
// setCookieJar would do), so deleting the manager never deletes the jar.
void installSharedCookieJar(QNetworkAccessManager* manager);
