#include "filebackupguard.h"

#include <QDebug>

FileBackupGuard::FileBackupGuard(const QString& fileName)
{
    if (!QFile::exists(fileName)) {
        return;
    }
    QString backupName = fileName + QLatin1Char('-');
    while (!QFile::rename(fileName, backupName)) {
        // Only a taken name is worth another try; a locked file or a folder
        // that refuses the rename would fail the same way for every name.
        if (!QFile::exists(backupName)) {
            qWarning().noquote() << "FileBackupGuard::FileBackupGuard cannot move" << fileName
                                 << "aside to" << backupName;
            m_failed = true;
            return;
        }
        backupName += QLatin1Char('-');
    }
    m_protectedFileName = fileName;
    m_backup.setFileName(backupName);
}

FileBackupGuard::~FileBackupGuard()
{
    if (m_protectedFileName.isEmpty() || !m_backup.exists()) {
        return;
    }
    if (m_committed) {
        m_backup.remove();
    } else {
        // rename never overwrites: a file that appeared meanwhile under the
        // protected name keeps the backup under its backup name.
        m_backup.rename(m_protectedFileName);
    }
}
