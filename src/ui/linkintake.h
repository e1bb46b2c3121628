#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The main window's decisions about incoming links that need no widget.

// The site names of the links, each once, in the order they first appear.
QStringList distinctSites(const QList<QUrl>& links);

// Whether the intake asks for an account of this site: a premium host (as
// listed, compared case-sensitively) without a remembered answer. An answer
// given for this run only does not count.
bool needsAccountQuestion(const QString& site);

// The links in a message of a later start: one per line, each line read as
// links only (never as a file to open).
QList<QUrl> linksOfMessage(const QString& message);

// RemoteSettings/SampleURLs split at white space, empty parts dropped.
QStringList splitSampleUrls(const QString& setting);

// The demo links: each sample read as typed links are, and only http and
// https addresses kept, since the list comes from the server.
QList<QUrl> demoLinks(const QStringList& samples);
