/*
 * Fetches the base and good GStreamer plug-in packages with apt-get download, unpacks them with
 * dpkg-deb and returns the folder that holds libgstplayback.so. mediaPluginsAtHand does this once
 * per process and exports the folder in the environment.
 */
#include "mediaplugins.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

namespace {

const int kFetchWaitMs = 60000;

} // namespace

QString fetchMediaPlugins(const QString& folder)
{
    QProcess download;
    download.setWorkingDirectory(folder);
    download.start(QStringLiteral("apt-get"),
                   {QStringLiteral("download"), QStringLiteral("gstreamer1.0-plugins-base"),
                    QStringLiteral("gstreamer1.0-plugins-good")});
    // Missing apt-get, a wait over 60 s or a failing exit all give an empty result.
    if (!download.waitForFinished(kFetchWaitMs) || download.exitStatus() != QProcess::NormalExit ||
        download.exitCode() != 0) {
        return QString();
    }
    const QString unpacked = folder + QStringLiteral("/root");
    for (const QString& package : QDir(folder).entryList({QStringLiteral("*.deb")})) {
        if (QProcess::execute(
                QStringLiteral("dpkg-deb"),
                {QStringLiteral("-x"), folder + QLatin1Char('/') + package, unpacked}) != 0) {
            return QString();
        }
    }
    // The folder of the player itself.
    QDirIterator found(unpacked, {QStringLiteral("libgstplayback.so")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // The first match found decides; no match gives an empty string.
    return found.hasNext() ? QFileInfo(found.next()).path() : QString();
}

bool mediaPluginsAtHand()
{
    static QTemporaryDir folder;
    // Both statics are set up only once per process. The temporary folder outlives every caller,
    // and child processes started later inherit the exported variable.
    static const QString plugins = [] {
        const QString found = folder.isValid() ? fetchMediaPlugins(folder.path()) : QString();
        if (!found.isEmpty()) {
            qputenv("GST_PLUGIN_PATH_1_0", QFile::encodeName(found));
        }
        return found;
    }();
    return !plugins.isEmpty();
}

} // namespace testsupport
