#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Protects a file while it is rewritten: the old file is moved aside to its
// name plus "-" (more "-" while that name is taken). When the writer has
// committed the new file the backup is deleted at the end, otherwise it is
// renamed back. A file that cannot be moved aside for any other reason makes
// the guard fail: the caller must then leave the file alone.
class FileBackupGuard
{
public:
    explicit FileBackupGuard(const QString& fileName);
    ~FileBackupGuard();

    FileBackupGuard(const FileBackupGuard&) = delete;
    FileBackupGuard& operator=(const FileBackupGuard&) = delete;

    // The file exists but could not be moved aside; nothing will be restored.
    bool failed() const { return m_failed; }
    // Empty when there was nothing to back up.
    QString backupFileName() const { return m_backup.fileName(); }

    bool committed() const { return m_committed; }
    void setCommitted(bool committed = true) { m_committed = committed; }

private:
    QString m_protectedFileName;
    QFile m_backup;
    bool m_committed = false;
    bool m_failed = false;
};

// Rewrites a saved file through a FileBackupGuard: readable by its owner
// only, on disk before the backup goes, and the previous file back in place
// when anything fails. who names the caller in the log lines.
bool writeFileWithBackup(const QString& path, const QByteArray& content, const char* who);

// Moves a saved file that cannot be read out of the way of the next save, to
// savedPath + ".unreadable", then ".unreadable-2", ...; returns the name it
// has now, or an empty one when it could not be moved.
QString keepUnreadableAside(const QString& path, const QString& savedPath);
