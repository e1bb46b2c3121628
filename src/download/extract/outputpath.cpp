#include "outputpath.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace extract {

namespace {

// Whether path would be created inside the root on disk: the deepest part of
// its folder that exists already, links followed, lies below the root.
bool physicallyInside(const QString& canonicalRoot, const QString& path)
{
    QString probe = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe) {
            return false;
        }
        probe = parent;
    }
    const QString canonical = QFileInfo(probe).canonicalFilePath();
    return canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Control characters make names no one can type or see as they are (and may
// steer a terminal that lists them); bytes that were no valid text arrive
// as U+FFFD.
bool isPlainText(const QString& part)
{
    for (const QChar c : part) {
        const ushort code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || c == QChar::ReplacementCharacter) {
            return false;
        }
    }
    return true;
}

} // namespace

QStringList containedComponents(const QString& archived)
{
    if (archived.startsWith(QLatin1Char('/'))) {
        return QStringList();
    }
    QStringList result;
    const QStringList parts = archived.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("..") || !isPlainText(part)) {
            return QStringList();
        }
        if (part != QLatin1String(".")) {
            result.append(part);
        }
    }
    return result;
}

bool linkTargetContained(const QStringList& linkComponents, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) {
        return false;
    }
    QStringList resolved = linkComponents.mid(0, linkComponents.size() - 1);
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) {
            if (resolved.isEmpty()) {
                return false;
            }
            resolved.removeLast();
        } else if (part != QLatin1String(".")) {
            resolved.append(part);
        }
    }
    return true;
}

QString joinPath(const QString& folder, const QStringList& components)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator())) {
        path += QDir::separator();
    }
    return path + QDir::toNativeSeparators(components.join(QLatin1Char('/')));
}

QString prepareOutputPath(const QString& folder, const QStringList& components,
                          const QStringList& source)
{
    const QString root = folder.isEmpty() ? QDir::currentPath() : folder;
    if (components.isEmpty() || !QDir().mkpath(root)) {
        qWarning().noquote() << QStringLiteral("extract::prepareOutputPath cannot use ") + root;
        return QString();
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString path = joinPath(root, components);
    const bool inside =
        physicallyInside(canonicalRoot, path) &&
        (source.isEmpty() || (physicallyInside(canonicalRoot, joinPath(root, source)) &&
                              !QFileInfo(joinPath(root, source)).isSymLink()));
    if (!inside) {
        qWarning().noquote() << QStringLiteral("extract::prepareOutputPath refused %1: a link on "
                                               "its way leads outside %2")
                                    .arg(components.join(QLatin1Char('/')), folder);
        return QString();
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << QStringLiteral("extract::prepareOutputPath cannot create the "
                                               "folder of ") +
                                    path;
        return QString();
    }
    return path;
}

bool removeNonDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        return ::unlink(QFile::encodeName(path).constData()) == 0;
    }
    return !info.exists();
}

int createOutputFile(const QString& path)
{
    // A link put there meanwhile is never written through.
    const int fd = removeNonDirectory(path)
                       ? ::open(QFile::encodeName(path).constData(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)
                       : -1;
    if (fd < 0) {
        qWarning().noquote() << QStringLiteral("extract::createOutputFile cannot create %1: %2")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return fd;
}

} // namespace extract
