#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>

#include "settings/storageinterface.h"

namespace settings {

// The settings kept in config.xml in the data folder.
class XMLStorage final : public StorageInterface
{
public:
    // The file is config.xml in the data folder unless a path is given. It
    // is fixed at the first load; until then nothing is saved, so a file
    // that was never read is never overwritten.
    explicit XMLStorage(const QString& filePath = QString());

    // Empty until the first load.
    QString filePath() const { return m_filePath; }

    // Merges one element of the config.xml grammar into the registered
    // settings; keys that no setting registered are ignored.
    void readElement(const QDomElement& element, const QString& prefix = QString());

    // Reads the newest backup a save cut short left behind (config.xml-,
    // config.xml--, ...) before the file itself; the first that can be read
    // wins. What cannot be read is noted with the storage manager.
    void load() override;
    // Writes nothing before the first load. The files load could not read
    // are first kept aside as config.xml.unreadable (-2, ...), never written
    // over; when that fails nothing is saved.
    void save() override;

private:
    // Applies the file when it can be read whole; false with the reason
    // otherwise, and then nothing of it is applied.
    bool readFile(const QString& path, QString* problem);
    bool keepUnreadableFilesAside();

    QString m_configuredPath;
    QString m_filePath;
    // Files load found but could not read; the next save keeps them aside.
    QStringList m_unreadable;
    // Backups a save cut short left behind: superseded by the next save.
    QStringList m_backups;
};

XMLStorage& xmlStorage();

} // namespace settings
