#include "sitescripts.h"

#include "sites/sitehelpers.h"

// The size of 19 must match the extern declaration. Hosts become map keys, so a second row for the
// same host would replace the first.
const SiteScript kSiteScripts[19] = {
    {"youtube.com", ":/youtube.js"},
    {"dailymotion.com", ":/dailymotion.js"},
    {"vimeo.com", ":/vimeo.js"},
    {"rapidgator.net", ":/rapidgator.js"},
    {"uploaded.net", ":/uploaded.js"},
    {"turbobit.net", ":/turbobit.js"},
    {"nitroflare.com", ":/nitroflare.js"},
    {"1fichier.com", ":/1fichier.js"},
    {"uptobox.com", ":/uptobox.js"},
    {"mediafire.com", ":/mediafire.js"},
    {"zippyshare.com", ":/zippyshare.js"},
    {"katfile.com", ":/katfile.js"},
    {"ddownload.com", ":/ddownload.js"},
    {"hitfile.net", ":/hitfile.js"},
    // Hosts whose free download needs the user (a captcha): a site page.
    {"depositfiles.com", ":/depositfiles.html"},
    {"keep2share.cc", ":/keep2share.html"},
    {"filefactory.com", ":/filefactory.html"},
    {"uploadgig.com", ":/uploadgig.html"},
    {"4shared.com", ":/4shared.html"},
};

QVariantMap siteScripts()
{
    QVariantMap scripts;
    for (const SiteScript& row : kSiteScripts) {
        scripts.insert(QString::fromLatin1(row.host), QString::fromLatin1(row.resource));
    }
    return scripts;
}

QString scriptForSite(const QString& host)
{
    const QVariantMap scripts = siteScripts();
    const auto found = findDomainEntry(scripts, host);
    return found == scripts.constEnd() ? QString() : found.value().toString();
}
