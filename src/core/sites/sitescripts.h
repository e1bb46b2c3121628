#pragma once

#include <QString>
#include <QVariantMap>

// The built-in host -> site-strategy table: the one list of the site scripts
// (":/<name>.js") and site pages (":/<name>.html") that the resource
// collection ships. It is the default of the SiteStrategies setting and the
// scripted browser's fallback.
struct SiteScript
{
    const char* host;
    const char* resource;
};

extern const SiteScript kSiteScripts[19];

// A fresh host -> resource path map of the table.
QVariantMap siteScripts();
// The table's resource path for host or a domain above it; empty when none.
QString scriptForSite(const QString& host);
