#pragma once

#include <functional>

#include <QString>
#include <QUrl>

#include "network/linelog.h"

// What the site-script bridge ("globalObj") lets the documents holding it
// reach: the site whose strategy runs, never another site or a local file.

// Whether url is an http(s) address of site: its host is the site, one of
// the site's aliases, or a name below one of them.
bool belongsToSite(const QUrl& url, const QString& site);

// Whether resolved, a reference of a site page resolved against its
// strategy link (resolveStrategyLink), names a strategy: a script or page of
// the program's resources when the strategy is one, or a web link of the site
// or of the strategy's own server. Never a local path or a file: address.
bool namesStrategy(const QString& strategyLink, const QString& resolved, const QString& site);

// A link as log lines and error texts show it: an address without its user
// part (utilities::shownAddress), a path (a resource, a file) as it is.
QString shownLink(const QString& link);

// Holds the log lines of one job, every one a page can cause (its own log
// calls, the bridge's lines about its calls, pages and answers), within a
// number of lines and of characters; past either, one more line says the
// rest is left out.
class ScriptLogBudget
{
public:
    enum Verdict { Write, WriteLastLine, LeaveOut };

    static const int kMaxLines = 500;
    static const qint64 kMaxCharacters = 1024 * 1024;

    Verdict take(const QString& line);
    void reset();

private:
    int m_lines = 0;
    qint64 m_characters = 0;
    bool m_spent = false;
};
