/*
 * Builds add-on folders on disk for tests and lets a test and a running script signal each other
 * through files in that folder. writeAddOn writes an addonXml manifest next to a script.
 * kListingScript appends each run's query to runs.log, which scriptRuns reads back. holdLines and
 * whenScriptHolds share a file named held: the script creates it and polls until it is gone, while
 * the test polls until it appears, runs its action and then deletes it.
 */
#include "addonfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

namespace testsupport {

bool writeFile(const QString& path, const QByteArray& content)
{
    // The parent folders are created first, so a path several levels below a fresh temporary
    // folder can still be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray addonXml(const QString& id, const QString& name, const QString& version,
                    const QString& library)
{
    // Each value is escaped before it goes into an attribute, so a name holding quotes or
    // ampersands still gives well-formed XML.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<addon id=\"%1\" name=\"%2\" version=\"%3\" provider-name=\"tests\">\n"
               "  <requires><import addon=\"xbmc.python\" version=\"3.0.0\"/></requires>\n"
               "  <extension point=\"xbmc.python.pluginsource\" library=\"%4\">\n"
               "    <provides>video</provides>\n"
               "  </extension>\n"
               "  <extension point=\"xbmc.addon.metadata\"><platform>all</platform>"
               "</extension>\n"
               "</addon>\n")
        .arg(id.toHtmlEscaped(), name.toHtmlEscaped(), version.toHtmlEscaped(),
             library.toHtmlEscaped())
        .toUtf8();
}

QString writeAddOn(const QString& parent, const QString& folder, const QByteArray& script)
{
    const QString path = QDir(parent).absoluteFilePath(folder);
    writeFile(path + QStringLiteral("/addon.xml"), addonXml(folder, folder, QStringLiteral("1.0")));
    writeFile(path + QStringLiteral("/default.py"), script);
    return path;
}

QStringList scriptRuns(const QString& addOnFolder)
{
    QFile log(addOnFolder + QStringLiteral("/runs.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    // No log yet means no run, which gives an empty list; a log holding the lines - and
    // ?mode=films gives those two entries.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray holdLines(const QByteArray& indent)
{
    // At most 6000 polls with a 5 ms sleep each bound the wait to about 30 s, so a test that never
    // releases the script cannot leave it waiting forever.
    const QByteArray lines[] = {"import os, xbmc",
                                "_held = os.path.join(os.path.dirname(__file__), 'held')",
                                "open(_held, 'w').close()",
                                "for _ in range(6000):",
                                "    if not os.path.exists(_held):",
                                "        break",
                                "    xbmc.sleep(5)"};
    QByteArray result;
    for (const QByteArray& line : lines) {
        // The indent goes before every line, for example four spaces to nest the hold inside one
        // branch of the script.
        result += indent + line + '\n';
    }
    return result;
}

void whenScriptHolds(const QString& folder, QObject* context, const std::function<void()>& action)
{
    const QString held = folder + QStringLiteral("/held");
    // The timer is parented to context and dies with it, which ends the watch even when the script
    // never holds.
    auto* watch = new QTimer(context);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, held, action]() {
        if (!QFile::exists(held)) {
            return;
        }
        // The timer stops before the action runs, so an event loop nested inside the action cannot
        // fire this check again.
        watch->stop();
        action();
        // The file is removed only after the action returns, so the script stays paused for the
        // whole action.
        QFile::remove(held);
        watch->deleteLater();
    });
    watch->start(5);
}

// Each run appends its query, or - when it is empty, to runs.log before listing. Only the
// key=value parts of the query count. A mode that is not handled, such as series, still ends with
// an empty directory.
const char* const kListingScript = R"py(
import os
import sys

import xbmc
import xbmcgui
import xbmcplugin

base, handle, query = sys.argv[0], int(sys.argv[1]), sys.argv[2]
with open(os.path.join(os.path.dirname(__file__), 'runs.log'), 'a') as log:
    log.write((query or '-') + '\n')
params = dict(p.split('=', 1) for p in query.lstrip('?').split('&') if '=' in p)
mode = params.get('mode', 'root')


def folder(label, target):
    xbmcplugin.addDirectoryItem(handle, base + '?mode=' + target, xbmcgui.ListItem(label), True)


def item(label, url, thumb=''):
    xbmcplugin.addDirectoryItem(handle, url, xbmcgui.ListItem(label, thumbnailImage=thumb), False)


if mode == 'root':
    folder('Films', 'films')
    folder('Series', 'series')
    item('Trailer', 'http://127.0.0.1:1/trailer.mp4', 'http://127.0.0.1:1/trailer.png')
elif mode == 'films':
    folder('Classics', 'classics')
    item('Resolved', base + '?mode=resolve')
    item('Played', base + '?mode=play')
    item('Silent', base + '?mode=silent')
elif mode == 'classics':
    item('Old film', 'http://127.0.0.1:1/old.mp4', 'http://127.0.0.1:1/old.png')
elif mode == 'resolve':
    xbmcplugin.setResolvedUrl(handle, True,
                              xbmcgui.ListItem(path='http://127.0.0.1:1/resolved.mp4'))
elif mode == 'play':
    xbmc.Player().play('http://127.0.0.1:1/played.mp4')
xbmcplugin.endOfDirectory(handle)
)py";

} // namespace testsupport
