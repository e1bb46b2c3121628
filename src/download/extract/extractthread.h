#pragma once

#include <atomic>
#include <cstdint>

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include "extract/istreaminfomanager.h"
#include "utilities/credentials.h"

// Extracts the archive of one download on a worker thread: a RAR archive
// completely, volume after volume, also while the volumes still download;
// of a ZIP archive only its first entry. It answers the RAR layer's
// questions about growing files and receives the answer to a password
// question. Reports travel as queued signals.
class ExtractThread : public QThread,
                      public IStreamInfoManager,
                      public utilities::ICredentialsRetriever
{
    Q_OBJECT

public:
    // Entries go into downloadFolder.
    explicit ExtractThread(const QString& downloadFolder);
    ~ExtractThread() override;

    // GUI thread, while no extraction runs: where the next one puts entries.
    void setDownloadFolder(const QString& folder);

    // GUI thread. expectedSize is the length every archive file is assumed
    // to reach.
    void startExtraction(const QString& path, qint64 expectedSize);
    // GUI thread: asks the thread to end and waits for it about half a
    // second; one still running then ends at its next read (isRunning tells).
    void stop();
    void pause();
    void resume();

    // The archive file or volume being read; empty when idle.
    QString currentVolume() const;
    QString downloadFolder() const { return m_downloadFolder; }

    qint64 GetStreamSize(const char* volume) override;
    // Worker thread: while the extraction is paused, returns only on resume
    // or stop.
    bool IsStopped() override;
    void setCredentials(const utilities::Credentials& credentials) override;

signals:
    void needPassword(utilities::ICredentialsRetriever* retriever);
    void extractError(QString filename);
    void extractProgress(qint64 csize, qint64 fs);
    void extractFilename(QString val);

protected:
    void run() override;

private:
    static int unrarCallback(unsigned int message, intptr_t userData, intptr_t p1, intptr_t p2);
    bool checkPauseOrStop();
    void askPassword();
    void extractRar();
    void extractZip();
    void setCurrentVolume(const QString& volume);
    // Where an archived name lands; empty when it would leave the folder.
    QString outputPath(const QString& archivedName) const;

    std::atomic<bool> m_stop{false};
    bool m_pause = false;
    QString m_archivePath;
    qint64 m_entrySize = 0;
    qint64 m_entryDone = 0;
    qint64 m_expectedSize = 0;
    QString m_password;
    mutable QMutex m_mutex;
    QWaitCondition m_waitCondition;
    QString m_currentVolume;
    QString m_downloadFolder;
};
