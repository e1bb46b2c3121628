#include "sharedcookiejar.h"

#include <QByteArray>
#include <QNetworkAccessManager>

#include "settings/definitions.h"

namespace {

// Highest zlib level: the text is stored in config.xml.
constexpr int kCompressionLevel = 9;

} // namespace

SharedCookieJar sharedCookieJar;

void SharedCookieJar::save()
{
    QByteArray text;
    const QList<QNetworkCookie> cookies = allCookies();
    for (const QNetworkCookie& cookie : cookies) {
        text += cookie.toRawForm(QNetworkCookie::Full);
        text += '\n';
    }
    const QByteArray packed = qCompress(text, kCompressionLevel);
    settings::LocalSettings_ZippedCookies.setValue(QString::fromLatin1(packed.toBase64()));
}

void SharedCookieJar::restore()
{
    const QString stored = settings::LocalSettings_ZippedCookies.value();
    if (stored.isEmpty()) {
        return;
    }
    const QByteArray text = qUncompress(QByteArray::fromBase64(stored.toLatin1()));
    if (!text.isEmpty()) {
        setAllCookies(QNetworkCookie::parseCookies(text));
    }
}

void installSharedCookieJar(QNetworkAccessManager* manager)
{
    if (!manager) {
        return;
    }
    manager->setCookieJar(&sharedCookieJar);
    sharedCookieJar.setParent(nullptr);
}
