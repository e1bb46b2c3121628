#include "outputpath.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include "volumenames.h"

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

// Links followed while resolving one target, as the system's own limit.
const int kMaxLinkHops = 40;

// One component of a place below the folder. A firm one is a folder on disk
// that is no link: ".." out of it leads back to the place before, whatever
// links are made or replaced later.
struct Step
{
    QString name;
    bool firm;
};

// Follows a link target through the folder as the system would, never
// above the folder: links on disk are followed, names not on disk are taken
// as they stand.
class LinkResolver
{
public:
    explicit LinkResolver(const QString& folder)
    {
        m_root = QFileInfo(folder).canonicalFilePath();
        if (m_root.isEmpty()) {
            m_root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        }
    }

    // The link being made: a target through it leads back to itself.
    void setLink(const QString& path) { m_link = path; }

    QString pathOf(const QVector<Step>& at, const QString& name) const
    {
        QString path = m_root;
        for (const Step& step : at) {
            path += QLatin1Char('/') + step.name;
        }
        return path + QLatin1Char('/') + name;
    }

    // Walks parts from at; false when they lead above the folder or where
    // the place cannot be told for good. linkFolder: parts of the folder the
    // link is made in, whose missing names are made as folders and whose
    // links only lead to where the link will lie.
    bool walk(QVector<Step>* at, const QStringList& parts, bool linkFolder)
    {
        for (const QString& part : parts) {
            if (part.isEmpty() || part == QLatin1String(".")) {
                continue;
            }
            if (part == QLatin1String("..")) {
                if (at->isEmpty() || !at->last().firm) {
                    return false;
                }
                at->removeLast();
                continue;
            }
            const QString here = pathOf(*at, part);
            struct stat info;
            if (here == m_link || ::lstat(QFile::encodeName(here).constData(), &info) != 0) {
                at->append({part, linkFolder});
            } else if (S_ISLNK(info.st_mode)) {
                if (!follow(at, here, linkFolder)) {
                    return false;
                }
                // A later entry may replace the link.
                if (!linkFolder && !at->isEmpty()) {
                    at->last().firm = false;
                }
            } else {
                at->append({part, S_ISDIR(info.st_mode)});
            }
        }
        return true;
    }

private:
    bool follow(QVector<Step>* at, const QString& link, bool linkFolder)
    {
        if (++m_hops > kMaxLinkHops) {
            return false;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t size =
            ::readlink(QFile::encodeName(link).constData(), target.data(), target.size());
        if (size <= 0 || size >= target.size()) {
            return false;
        }
        QString text = QFile::decodeName(target.left(static_cast<int>(size)));
        if (text.startsWith(QLatin1Char('/'))) {
            if (text != m_root && !text.startsWith(m_root + QLatin1Char('/'))) {
                return false;
            }
            at->clear();
            text = text.mid(m_root.size());
        }
        return walk(at, text.split(QLatin1Char('/')), linkFolder);
    }

    QString m_root;
    QString m_link;
    int m_hops = 0;
};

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

bool linkTargetContained(const QString& folder, const QStringList& linkComponents,
                         const QString& target)
{
    if (linkComponents.isEmpty() || target.isEmpty() || target.startsWith(QLatin1Char('/'))) {
        return false;
    }
    LinkResolver resolver(folder.isEmpty() ? QDir::currentPath() : folder);
    QVector<Step> at;
    // The link's own folders that are missing yet are made as folders.
    if (!resolver.walk(&at, linkComponents.mid(0, linkComponents.size() - 1), true)) {
        return false;
    }
    resolver.setLink(resolver.pathOf(at, linkComponents.last()));
    return resolver.walk(&at, target.split(QLatin1Char('/')), false);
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

ArchiveVolumes::ArchiveVolumes(const QString& first, bool volumeSet)
    : m_first(QFileInfo(first).fileName())
    , m_volumeSet(volumeSet)
{
    m_folder = QFileInfo(QFileInfo(first).absolutePath()).canonicalFilePath();
}

bool ArchiveVolumes::contains(const QString& path) const
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (m_folder.isEmpty() || name.isEmpty()) {
        return false;
    }
    bool volume = name == m_first;
    if (!volume && m_volumeSet) {
        // The set may come in either numbering scheme.
        const QByteArray first = QFile::encodeName(m_first);
        const QByteArray candidate = QFile::encodeName(name);
        volume =
            rar::followsInSet(first, candidate, true) || rar::followsInSet(first, candidate, false);
    }
    return volume && QFileInfo(info.absolutePath()).canonicalFilePath() == m_folder;
}

bool removeNonDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        return ::unlink(QFile::encodeName(path).constData()) == 0;
    }
    return !info.exists();
}

QString checksumFault()
{
    return QStringLiteral("its data fails its checksum");
}

QString lengthFault(qint64 length, qint64 size)
{
    return size >= 0 ? QStringLiteral("its data has %1 of its %2 bytes").arg(length).arg(size)
                     : QStringLiteral("its data ends after %1 bytes").arg(length);
}

QString readFault(qint64 after, const QString& cause)
{
    return QStringLiteral("its data cannot be read after %1 bytes: %2").arg(after).arg(cause);
}

QString writeFault(const QString& cause)
{
    return QStringLiteral("it cannot be written: ") + cause;
}

void removeBrokenEntry(const QString& path, const QString& entry, const QString& why)
{
    if (removeNonDirectory(path)) {
        qWarning().noquote()
            << QStringLiteral("extract::removeBrokenEntry removed %1: %2").arg(entry, why);
    } else {
        qWarning().noquote() << QStringLiteral("extract::removeBrokenEntry cannot remove %1 (%2): "
                                               "%3")
                                    .arg(path, why, QString::fromLocal8Bit(std::strerror(errno)));
    }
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
