/*
 * Reads built-in site scripts and other text files, and resolves a reference against a strategy
 * link; a resource path is resolved as a plain path with its leading colon put back.
 */
#include "strategylinks.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include "sites/sitehelpers.h"
#include "sites/sitescripts.h"

QString builtInScript(const QUrl& url)
{
    const QString path = scriptForSite(siteName(url));
    if (path.isEmpty()) {
        return QString();
    }
    QFile file(path);
    // Unlike readTextFile, a file that cannot be opened is not logged here.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return QTextStream(&file).readAll();
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "Error opening file " + path;
        return QString();
    }
    return QTextStream(&file).readAll();
}

QString resolveStrategyLink(const QString& link, const QString& ref)
{
    if (link.startsWith(QLatin1Char(':'))) {
        // E.g. link ":/dir/page.html" with ref "other.js" resolves "/dir/page.html" to
        // "/dir/other.js", giving ":/dir/other.js".
        return QLatin1Char(':') + QUrl(link.mid(1)).resolved(QUrl(ref)).toString();
    }
    return QUrl(link).resolved(QUrl(ref)).toString();
}
