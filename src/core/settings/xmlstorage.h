#pragma once

#include <QDomElement>
#include <QString>

#include "settings/storageinterface.h"

class QIODevice;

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

    void load() override;
    // Writes nothing before the first load.
    void save() override;

private:
    // Applies the file when it parses with a "Config" root; false otherwise.
    bool readFile(const QString& path);
    bool readDocument(QIODevice* device);

    QString m_configuredPath;
    QString m_filePath;
    // The backup a crashed save left behind and that load used instead of a
    // missing or broken file; it goes once a save has succeeded.
    QString m_recoveredFrom;
};

XMLStorage& xmlStorage();

} // namespace settings
