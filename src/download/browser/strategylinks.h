#pragma once

#include <QString>

class QUrl;

// The built-in site script or page of the link's site; empty when none.
QString builtInScript(const QUrl& url);
// The whole text of a file or resource; empty (and logged) when it cannot be
// opened.
QString readTextFile(const QString& path);
// ref resolved against a strategy link; a resource path (":/dir/page.html")
// resolves inside the resources (":/dir/ref").
QString resolveStrategyLink(const QString& link, const QString& ref);
