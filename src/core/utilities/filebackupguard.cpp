#include "filebackupguard.h"

#include <unistd.h>

#include <QDebug>
#include <QFileInfo>

namespace {

const QString kUnreadableSuffix = QStringLiteral(".unreadable");

} // namespace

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

bool writeFileWithBackup(const QString& path, const QByteArray& content, const char* who)
{
    FileBackupGuard guard(path);
    if (guard.failed()) {
        qWarning().noquote() << who << "cannot back up" << path << "; not saved";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << who << "cannot open" << path << ":" << file.errorString();
        return false;
    }
    // Saved files hold cookies, accounts and what the user downloads.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning().noquote() << who << "cannot restrict" << path;
    }
    // On disk before the guard deletes the backup: a crash or a power loss
    // now must leave one complete file.
    const bool written =
        file.write(content) == content.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << who << "writing" << path << "failed:" << file.errorString();
        // Drop the partial file so that the guard puts the old one back.
        file.remove();
        return false;
    }
    guard.setCommitted();
    return true;
}

QString keepUnreadableAside(const QString& path, const QString& savedPath)
{
    const QString base = savedPath + kUnreadableSuffix;
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    return QFile::rename(path, aside) ? aside : QString();
}
