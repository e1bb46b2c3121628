#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

class QObject;

// Add-on folders for the add-on tests, written on the fly: the scripts are
// the tests' own Python 3.
namespace testsupport {

// Writes a file, creating the folders it needs; false when that fails.
bool writeFile(const QString& path, const QByteArray& content);

// An addon.xml naming the script through the plugin-source extension.
QByteArray addonXml(const QString& id, const QString& name, const QString& version,
                    const QString& library = QStringLiteral("default.py"));

// Writes <parent>/<folder> with addon.xml (id and name the folder's name,
// version 1.0) and the script as default.py; returns the folder's path.
QString writeAddOn(const QString& parent, const QString& folder, const QByteArray& script);

// The lines a script of the listing add-on appended to runs.log in its folder:
// one per run, the query or "-" for none.
QStringList scriptRuns(const QString& addOnFolder);

// Python lines, each begun with indent, that keep a script's run going until
// the test lets it go: the script leaves "held" in its folder and waits (at
// most 30 s) until that file is gone.
QByteArray holdLines(const QByteArray& indent);

// Once a script of the add-on in folder holds, calls action on the calling
// thread (whose events flow while a run waits) and then lets the script go
// on. Watches while context lives.
void whenScriptHolds(const QString& folder, QObject* context, const std::function<void()>& action);

// A two-level listing add-on. Its root: folders Films and Series and the
// playable Trailer (an http address). Films: the folder Classics and three
// playable items that need a run: Resolved (setResolvedUrl), Played
// (xbmc.Player.play) and Silent (neither). Classics: the playable Old film.
// Series lists nothing. Every run is logged in runs.log.
extern const char* const kListingScript;

} // namespace testsupport
