#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

namespace testsupport {

// Writes files one after the other in chunks on its own thread, the way a
// download grows them: a file exists (empty) before its first chunk, and
// every chunk is flushed to the system before the next one.
class GrowingFileWriter : public QThread
{
    Q_OBJECT

public:
    using File = QPair<QString, QByteArray>;
    // Called after every chunk with the file's index and bytes written so
    // far; a test can block there until the reader has caught up.
    using ChunkHook = std::function<void(int file, qint64 written)>;

    GrowingFileWriter(const QList<File>& files, int chunkSize, QObject* parent = nullptr);
    ~GrowingFileWriter() override;

    void setChunkHook(ChunkHook hook) { m_hook = std::move(hook); }
    // Pause between chunks (0: none).
    void setPauseMs(unsigned long ms) { m_pauseMs = ms; }
    bool failed() const { return m_failed; }

protected:
    void run() override;

private:
    QList<File> m_files;
    int m_chunkSize;
    unsigned long m_pauseMs = 0;
    ChunkHook m_hook;
    bool m_failed = false;
};

} // namespace testsupport
