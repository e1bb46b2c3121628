#include "loginexchange.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDomElement>
#include <QDomNodeList>
#include <QLocale>
#include <QSet>
#include <QUrl>

#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "settings/xmlstorage.h"
#include "sites/sitehelpers.h"
#include "utilities/utilities.h"

namespace {

// Registered before main, so the first StorageManager::loadAll runs it.
const bool migrationRegistered = [] {
    settings::StorageManager::instance()->registerPostLoadCallback(&migrateCookies);
    return true;
}();

// Key texts from the server go to the log cut to this length.
const int kLoggedKeyLength = 100;

// Renames the first child element named from and merges it into config.xml's
// settings under the new name.
void mergeIntoSettings(const QDomElement& replyRoot, const QString& from, const QString& to)
{
    QDomElement element = replyRoot.firstChildElement(from);
    if (element.isNull()) {
        return;
    }
    // A name on the section itself would be read as a key of its own, any
    // key at all (where downloads go, how many run): the server sets only
    // what lies below its section.
    const QString nameAttribute = QStringLiteral("name");
    if (element.hasAttribute(nameAttribute)) {
        const QString key = element.attribute(nameAttribute);
        qWarning().noquote() << QStringLiteral("applyLoginResponse: ignored the key \"%1\" "
                                               "named by %2; the server sets only %3")
                                    .arg(key.left(kLoggedKeyLength), from, to);
        element.removeAttribute(nameAttribute);
    }
    element.setTagName(to);
    settings::xmlStorage().readElement(element);
}

bool isWebPage(const QUrl& url)
{
    return url.isValid() && utilities::hasWebScheme(url);
}

void openPages(const QDomElement& replyRoot)
{
    // The server repeats its pages in every reply; the user sees each once.
    static QSet<QUrl> opened;
    const QDomNodeList pages = replyRoot.elementsByTagName(QStringLiteral("open_url"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement address = pages.at(i).firstChildElement(QStringLiteral("url"));
        if (address.isNull()) {
            continue;
        }
        const QUrl url(address.text().trimmed());
        if (!isWebPage(url) || opened.contains(url)) {
            continue;
        }
        opened.insert(url);
        if (!QDesktopServices::openUrl(url)) {
            qWarning().noquote() << "applyLoginResponse: cannot open"
                                 << utilities::shownAddress(url);
        }
    }
}

} // namespace

QString xmlElement(const QString& tag, const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return QLatin1Char('<') + tag + QLatin1Char('>') + escaped + QLatin1String("</") + tag +
           QLatin1Char('>');
}

QString clientInfoRequest()
{
    const QString info = xmlElement(QStringLiteral("sysid"), settings::sysid.value()) +
                         xmlElement(QStringLiteral("appid"), appId()) +
                         xmlElement(QStringLiteral("clid"), settings::clid.value()) +
                         xmlElement(QStringLiteral("ln"), settings::ln.value()) +
                         xmlElement(QStringLiteral("platform"), utilities::platformName()) +
                         xmlElement(QStringLiteral("ostype"), utilities::platformName()) +
                         xmlElement(QStringLiteral("osver"), utilities::osVersion()) +
                         xmlElement(QStringLiteral("osl"), QLocale().name()) +
                         xmlElement(QStringLiteral("pver"), version()) +
                         xmlElement(QStringLiteral("env"), settings::env.value()) +
                         xmlElement(QStringLiteral("itime"), settings::itime.value());
    // The wrapping elements hold markup, which must not be escaped again.
    return QStringLiteral("<login_request><client_info>") + info +
           QStringLiteral("</client_info></login_request>");
}

void applyLoginResponse(const QDomElement& replyRoot)
{
    if (replyRoot.isNull()) {
        return;
    }
    mergeIntoSettings(replyRoot, QStringLiteral("properties"), QStringLiteral("RemoteSettings"));
    mergeIntoSettings(replyRoot, QStringLiteral("providers"), QStringLiteral("SiteStrategies"));
    openPages(replyRoot);
    settings::StorageManager::instance()->saveAll();
}

void migrateCookies()
{
    const QString old = settings::LocalSettings_Cookies.value();
    if (!old.isEmpty()) {
        // Lenient decoding: characters outside the Base64 alphabet are skipped.
        const QByteArray cookies = QByteArray::fromBase64(old.toLatin1());
        const QByteArray packed = qCompress(cookies, 9);
        settings::LocalSettings_ZippedCookies.setValue(QString::fromLatin1(packed.toBase64()));
    }
    settings::removeXmlSetting(settings::LocalSettings_Cookies);
}
