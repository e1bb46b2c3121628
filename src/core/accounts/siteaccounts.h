#pragma once

#include <QString>
#include <QStringList>

#include "utilities/credentials.h"

// Premium accounts of file hosts. SiteSettings keeps them for good,
// TempSiteSettings for this run only; both map a host to its account text.
// Nothing here writes to disk (callers save all storages) and nothing here
// logs a login, a password or an account text. GUI thread only.

// The account text: login, line feed and password as UTF-8, enciphered
// (utilities::encipherBytes) and in Base64. Host and remember are not part of
// it. Empty when the configured cipher key is unusable.
QString packCredentials(const utilities::Credentials& credentials);

// Fills out with host, login and password when accountText holds exactly one
// separator (a line feed, or the colon of the old form); otherwise, and for
// an empty host, returns false and leaves out as it was.
bool decodeCredentials(const QString& host, const QString& accountText,
                       utilities::Credentials& out);

// The hosts of SiteSettings, in ascending order, whose account decodes to a
// non-empty login.
QStringList accountHosts();

// The account for host or a domain above it: this run's account first, then
// the kept one (remember is false only for this run's). The record's host is
// the key that matched. Empty strings when there is none or it cannot be
// decoded.
utilities::Credentials siteAccount(const QString& host);

// Stores the account under its exact host: a remembered one is kept and
// replaces this run's account of the host; otherwise it only shadows the
// kept one until the end of the run. Stores nothing when the cipher key is
// unusable.
void setSiteAccount(const utilities::Credentials& credentials);

// Removes the kept account stored under exactly host.
void removeSiteAccount(const QString& host);

// Removes every kept account that cannot be decoded or has an empty login.
void purgeSiteAccounts();
