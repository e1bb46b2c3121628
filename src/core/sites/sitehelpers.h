#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

// Answers about hosts, sites and files, from the remote settings. Every
// function reads the settings when called (hosterList and serverUrl keep
// what they read first) and runs on the GUI thread.

// The entry keyed by host or by a domain above it: the whole host first,
// then what follows each ".". A key never matches a longer name that merely
// ends with the same letters. Works on QVariantMap and std::set<QString>.
template <typename Container>
typename Container::const_iterator findDomainEntry(const Container& container, const QString& host)
{
    int start = 0;
    for (;;) {
        const auto found = container.find(host.mid(start));
        if (found != container.end()) {
            return found;
        }
        const int dot = host.indexOf(QLatin1Char('.'), start);
        if (dot < 0) {
            return container.end();
        }
        start = dot + 1;
    }
}

// The canonical site name of a link: its host without a leading "www.",
// mapped to the first name of its alias group.
QString siteName(const QUrl& url);
// The same for a host as written ("www." is dropped only in lower case).
QString siteNameOfHost(const QString& host);
// The alias group of host (first name canonical); host alone when in none.
QStringList siteAliases(const QString& host);
// The registrable domain of host by the public suffix list Qt carries (a
// name the list does not know ends in a public suffix of one label, as
// browsers take it): "www.site.co.uk" -> "site.co.uk". Empty for an IP
// address, a name of one label and a public suffix itself.
QString registrableDomain(const QString& host);
// Whether two web addresses are of one site as browsers count it: the same
// host, or the same registrable domain.
bool isSameSite(const QUrl& first, const QUrl& second);
// Whether host names this machine: "localhost" or a loopback address.
bool isThisMachine(const QString& host);
// Whether what goes to url, or comes from it, is out of reach of anyone on
// the way: an https address, or an http one of this machine.
bool isSecureAddress(const QUrl& url);
// The premium file hosts, read once per run.
QStringList hosterList();

// Whether the file's suffix ends an entry of the extension list, ignoring
// letter case ("p4" counts as a video because ".mp4" ends with it).
bool isVideoFile(const QString& fileName);
bool isArchiveFile(const QString& fileName);
bool isStreamableArchive(const QString& fileName);
// The name a download gets of the names that may be its own, in the order
// they are trusted: the first that is a video or an archive file, else the
// first with a ".", else none.
QString preferredFileName(const QStringList& candidates);

// The strategy link of SiteStrategies for host; empty when none.
QString strategyForSite(const QString& host);

// A request for url carrying the headers RemoteSettings/HeadersPerHost
// configures for its host.
QNetworkRequest requestForUrl(const QUrl& url);

// "99" when env is "int", else "0".
QString appId();
// env followed by ".", or nothing when env is empty.
QString envPrefix();
// The address template with every "%1" replaced by the environment prefix
// (read once per run).
QString serverUrl(const QString& urlTemplate);
