#include "xmlstorage.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include "settings/storagemanager.h"
#include "settings/xmlwriter.h"
#include "utilities/filebackupguard.h"
#include "utilities/utilities.h"

namespace settings {

namespace {

// Far beyond what the settings take (cookies and remote settings included),
// and beyond what the settings nest: a larger or deeper file is not one this
// program wrote, and would cost seconds and hundreds of megabytes to read.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxElementDepth = 64;

// Text of the element's first child element; empty when it has none.
QString firstChildText(const QDomElement& element)
{
    return element.firstChildElement().text();
}

} // namespace

XMLStorage::XMLStorage(const QString& filePath)
    : m_configuredPath(filePath)
{}

XMLStorage& xmlStorage()
{
    static XMLStorage storage;
    return storage;
}

void XMLStorage::readElement(const QDomElement& element, const QString& prefix)
{
    const QString path = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
    const QString nameAttribute = QStringLiteral("name");

    if (element.hasAttribute(nameAttribute)) {
        if (QVariant* value = findPath(path + element.attribute(nameAttribute))) {
            *value = QVariant(firstChildText(element));
        }
        return;
    }

    const QString key = path + element.tagName();
    if (QVariant* value = findPath(key)) {
        QVariantMap map = value->toMap();
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString name = child.attribute(nameAttribute);
            if (!name.isEmpty()) {
                map[name] = QVariant(firstChildText(child));
            }
        }
        *value = map;
        return;
    }

    // Below a key that no setting's group has, no key can be registered:
    // nothing there is worth reading, however deep it goes.
    QString last;
    const KeyTree* parent = findParentGroup(loadTree(), key, last);
    const auto group = parent ? parent->find(last) : KeyTree::const_iterator();
    if (!parent || group == parent->end() || !group->second.isGroup()) {
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        readElement(child, key);
    }
}

bool XMLStorage::readFile(const QString& path, QString* problem)
{
    QDomDocument document;
    if (!utilities::readXmlFile(path, kMaxFileBytes, kMaxElementDepth, &document, problem)) {
        return false;
    }
    const QDomElement root = document.firstChildElement(QStringLiteral("Config"));
    if (root.isNull()) {
        *problem = QStringLiteral("no \"Config\" element");
        return false;
    }
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        readElement(child);
    }
    return true;
}

void XMLStorage::load()
{
    if (m_filePath.isEmpty()) {
        m_filePath = m_configuredPath.isEmpty()
                         ? utilities::dataDirectory() + QStringLiteral("config.xml")
                         : m_configuredPath;
    }
    m_unreadable.clear();
    m_backups.clear();
    // A save cut short (a crash, a power loss) left the previous file as a
    // backup: the newest one (the most "-") holds the last complete settings,
    // while the file itself may be the half-written new one.
    for (QString name = m_filePath + QLatin1Char('-'); QFile::exists(name);
         name += QLatin1Char('-')) {
        m_backups.prepend(name);
    }
    QStringList candidates = m_backups;
    candidates.append(m_filePath);

    StorageManager* manager = StorageManager::instance();
    for (const QString& candidate : qAsConst(candidates)) {
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) {
            continue;
        }
        QString problem;
        if (readFile(candidate, &problem)) {
            if (candidate != m_filePath) {
                manager->noteLoadProblem(QStringLiteral("settings::XMLStorage::load: loaded %1, "
                                                        "left by a save that did not finish")
                                             .arg(candidate));
            }
            break;
        }
        m_unreadable.append(candidate);
        m_backups.removeOne(candidate);
        manager->noteLoadProblem(
            QStringLiteral("settings::XMLStorage::load: %1 is unreadable (%2); it is kept aside "
                           "at the next save")
                .arg(candidate, problem));
    }
}

bool XMLStorage::keepUnreadableFilesAside()
{
    while (!m_unreadable.isEmpty()) {
        const QString path = m_unreadable.constFirst();
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            const QString aside = ::keepUnreadableAside(path, m_filePath);
            if (aside.isEmpty()) {
                qWarning().noquote() << "settings::XMLStorage::save cannot keep the unreadable"
                                     << path << "aside; settings not saved";
                return false;
            }
            qWarning().noquote() << "settings::XMLStorage::save: the unreadable" << path
                                 << "is kept as" << aside;
        }
        m_unreadable.removeFirst();
    }
    return true;
}

void XMLStorage::save()
{
    if (m_filePath.isEmpty() || !keepUnreadableFilesAside()) {
        return;
    }
    XMLWriter writer;
    traverse(saveTree(), writer);
    writer.finish();
    if (!writeFileWithBackup(m_filePath, writer.document().toByteArray(4),
                             "settings::XMLStorage::save")) {
        return;
    }
    for (const QString& backup : qAsConst(m_backups)) {
        QFile::remove(backup);
    }
    m_backups.clear();
}

} // namespace settings
