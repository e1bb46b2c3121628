#include "sitehelpers.h"

#include <set>
#include <vector>

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include "settings/definitions.h"
#include "utilities/json.h"

QString siteName(const QUrl& url)
{
    return siteNameOfHost(url.host());
}

QString siteNameOfHost(const QString& host)
{
    const QString www = QStringLiteral("www.");
    return siteAliases(host.startsWith(www) ? host.mid(www.size()) : host).constFirst();
}

namespace {

struct AliasGroup
{
    QStringList names;
    std::set<QString> members;
};

// Parsed again only when the setting changes: a long intake asks for the
// site names of many thousand links.
const std::vector<AliasGroup>& aliasGroups()
{
    thread_local bool parsed = false;
    thread_local QString parsedText;
    thread_local std::vector<AliasGroup> groups;
    const QString text = settings::RemoteSettings_KnownSiteAliases.value();
    if (!parsed || text != parsedText) {
        groups.clear();
        for (const QString& group : text.split(QLatin1Char(';'))) {
            const QStringList names = group.split(QLatin1Char(','));
            groups.push_back({names, std::set<QString>(names.cbegin(), names.cend())});
        }
        parsedText = text;
        parsed = true;
    }
    return groups;
}

} // namespace

QStringList siteAliases(const QString& host)
{
    if (host.isEmpty()) {
        return {host};
    }
    for (const AliasGroup& group : aliasGroups()) {
        if (findDomainEntry(group.members, host) != group.members.cend()) {
            return group.names;
        }
    }
    return {host};
}

QStringList hosterList()
{
    static const QStringList hosters = settings::RemoteSettings_Hosters.value().split(
        QRegularExpression(QStringLiteral("[, |;]+")), Qt::SkipEmptyParts);
    return hosters;
}

namespace {

// The texts that the search below finds in one extension list: a suffix
// without a comma is found exactly when it ends one of the list's entries
// ("p4" and "mp4" end ".mp4"). A list holds hundreds of entries and is asked
// about for every file an archive yields, so each text of a list is taken
// apart once (per thread) and each question is one look-up.
class SuffixIndex
{
public:
    bool contains(const QString& suffix, const QString& extensions)
    {
        if (extensions != m_extensions || m_extensions.isNull()) {
            m_extensions = extensions.isNull() ? QLatin1String("") : extensions;
            m_endings.clear();
            for (const QString& entry : m_extensions.split(QLatin1Char(','))) {
                // Folded per code point, as the case-insensitive search folds.
                const QString folded = entry.toCaseFolded();
                for (int from = 0; from < folded.size(); ++from) {
                    m_endings.insert(folded.mid(from));
                }
            }
        }
        return m_endings.contains(suffix.toCaseFolded());
    }

private:
    QString m_extensions;
    QSet<QString> m_endings;
};

bool suffixListed(const QString& fileName, const QString& extensions, SuffixIndex& index)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) {
        return false;
    }
    // A suffix with a comma may reach over several entries.
    if (suffix.contains(QLatin1Char(','))) {
        return (extensions + QLatin1Char(','))
            .contains(suffix + QLatin1Char(','), Qt::CaseInsensitive);
    }
    return index.contains(suffix, extensions);
}

// CR or LF would end the header line and start a new header.
bool isSafeHeaderText(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n');
}

} // namespace

bool isVideoFile(const QString& fileName)
{
    thread_local SuffixIndex index;
    return suffixListed(fileName, settings::RemoteSettings_VideoFileExts.value(), index);
}

bool isArchiveFile(const QString& fileName)
{
    thread_local SuffixIndex index;
    return suffixListed(fileName, settings::RemoteSettings_ArchiveFileExts.value(), index);
}

bool isStreamableArchive(const QString& fileName)
{
    thread_local SuffixIndex index;
    return suffixListed(fileName, settings::RemoteSettings_StreamableArchiveFileExts.value(),
                        index);
}

QString preferredFileName(const QStringList& candidates)
{
    QString dotted;
    for (const QString& name : candidates) {
        if (isVideoFile(name) || isArchiveFile(name)) {
            return name;
        }
        if (dotted.isEmpty() && name.contains(QLatin1Char('.'))) {
            dotted = name;
        }
    }
    return dotted;
}

QString strategyForSite(const QString& host)
{
    const QVariantMap strategies = settings::SiteStrategies.value();
    const auto found = findDomainEntry(strategies, host);
    return found == strategies.constEnd() ? QString() : found.value().toString();
}

QNetworkRequest requestForUrl(const QUrl& url)
{
    QNetworkRequest request(url);
    const QString configured = settings::RemoteSettings_HeadersPerHost.value();
    if (configured.isEmpty()) {
        return request;
    }
    const QVariant parsed = utilities::parseJson(configured);
    if (parsed.type() != QVariant::Map) {
        return request;
    }
    const QVariantMap hosts = parsed.toMap();
    const auto found = findDomainEntry(hosts, url.host());
    if (found == hosts.constEnd()) {
        return request;
    }
    const QVariantMap headers = found.value().toMap();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const QByteArray name = it.key().toLatin1();
        const QByteArray value = it.value().toString().toLatin1();
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value)) {
            qWarning().noquote() << "requestForUrl: header" << it.key()
                                 << "holds a line break; not sent";
            continue;
        }
        request.setRawHeader(name, value);
    }
    return request;
}

QString appId()
{
    return settings::env.value() == QLatin1String("int") ? QStringLiteral("99")
                                                         : QStringLiteral("0");
}

QString envPrefix()
{
    const QString environment = settings::env.value();
    return environment.isEmpty() ? QString() : environment + QLatin1Char('.');
}

QString serverUrl(const QString& urlTemplate)
{
    static const QString prefix = envPrefix();
    // Only "%1" is the marker: a "%0A" or "%20" of the address stays as it is.
    static const QRegularExpression marker(QStringLiteral("%1(?![0-9])"));
    QString url;
    int copied = 0;
    QRegularExpressionMatchIterator matches = marker.globalMatch(urlTemplate);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        url += urlTemplate.midRef(copied, match.capturedStart() - copied) + prefix;
        copied = match.capturedEnd();
    }
    return url + urlTemplate.midRef(copied);
}

QString registrableDomain(const QString& host)
{
    QString name = host.toLower();
    // "site.example." is "site.example" written fully qualified; the list
    // knows names without the dot, so with it every name would be a suffix.
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    if (name.isEmpty() || name.endsWith(QLatin1Char('.')) || !QHostAddress(name).isNull() ||
        name.startsWith(QLatin1Char('['))) {
        return QString();
    }
    // The list's suffix of the name, with its leading dot; the call stays
    // until Qt offers the list another way.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QString suffix = QUrl(QStringLiteral("http://") + name).topLevelDomain();
    QT_WARNING_POP
    if (suffix.isEmpty()) {
        suffix = name.mid(name.lastIndexOf(QLatin1Char('.')));
    }
    if (suffix.size() >= name.size() || !suffix.startsWith(QLatin1Char('.'))) {
        return QString();
    }
    const QString rest = name.left(name.size() - suffix.size());
    return rest.mid(rest.lastIndexOf(QLatin1Char('.')) + 1) + suffix;
}

bool isThisMachine(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

bool isSecureAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isThisMachine(url.host()));
}

bool isSameSite(const QUrl& first, const QUrl& second)
{
    const QString firstHost = first.host().toLower();
    if (firstHost.isEmpty()) {
        return false;
    }
    if (firstHost == second.host().toLower()) {
        return true;
    }
    const QString domain = registrableDomain(firstHost);
    return !domain.isEmpty() && domain == registrableDomain(second.host());
}
