#include "xmlstorage.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QTextStream>

#include "settings/xmlwriter.h"
#include "utilities/filebackupguard.h"
#include "utilities/utilities.h"

namespace settings {

namespace {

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

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        readElement(child, key);
    }
}

bool XMLStorage::readDocument(QIODevice* device)
{
    QDomDocument document;
    if (!document.setContent(device)) {
        return false;
    }
    const QDomElement root = document.firstChildElement(QStringLiteral("Config"));
    if (root.isNull()) {
        return false;
    }
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        readElement(child);
    }
    return true;
}

bool XMLStorage::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return readDocument(&file);
}

void XMLStorage::load()
{
    if (m_filePath.isEmpty()) {
        m_filePath = m_configuredPath.isEmpty()
                         ? utilities::dataDirectory() + QStringLiteral("config.xml")
                         : m_configuredPath;
    }
    if (readFile(m_filePath)) {
        return;
    }
    // A save that crashed after moving the file aside left it as a backup;
    // the newest backup (the most "-") is the last good content.
    QStringList backups;
    for (QString name = m_filePath + QLatin1Char('-'); QFile::exists(name);
         name += QLatin1Char('-')) {
        backups.prepend(name);
    }
    for (const QString& backup : qAsConst(backups)) {
        if (readFile(backup)) {
            qWarning().noquote() << "settings::XMLStorage::load" << m_filePath
                                 << "is missing or broken; loaded" << backup;
            m_recoveredFrom = backup;
            return;
        }
    }
}

void XMLStorage::save()
{
    if (m_filePath.isEmpty()) {
        return;
    }
    FileBackupGuard guard(m_filePath);
    if (guard.failed()) {
        qWarning().noquote() << "settings::XMLStorage::save cannot back up" << m_filePath
                             << "; settings not saved";
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "settings::XMLStorage::save cannot open" << m_filePath << ":"
                             << file.errorString();
        return;
    }
    // The file holds cookies and premium accounts: owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    XMLWriter writer;
    traverse(saveTree(), writer);
    writer.finish();
    bool written = false;
    {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        writer.document().save(stream, 4);
        stream.flush();
        written = stream.status() == QTextStream::Ok;
    }
    written = written && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // Drop the partial file so that the guard puts the old one back.
        qWarning().noquote() << "settings::XMLStorage::save writing" << m_filePath
                             << "failed:" << file.errorString();
        file.remove();
        return;
    }
    guard.setCommitted();
    if (!m_recoveredFrom.isEmpty()) {
        QFile::remove(m_recoveredFrom);
        m_recoveredFrom.clear();
    }
}

} // namespace settings
