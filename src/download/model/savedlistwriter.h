#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QString>

// Writes the saved list through its backup, on a thread of its own for the
// saves that follow a change: the disk (an fsync behind a busy download can
// take seconds) never holds the window up. One write at a time; of the
// contents waiting for it, only the newest is written.
class SavedListWriter
{
public:
    explicit SavedListWriter(const QString& path);
    // Writes what still waits, then ends the thread.
    ~SavedListWriter();

    SavedListWriter(const SavedListWriter&) = delete;
    SavedListWriter& operator=(const SavedListWriter&) = delete;

    void writeLater(const QByteArray& content);
    // Waits for the write under way, drops what waits (content is newer) and
    // writes content before it returns; false when it was not written.
    bool writeNow(const QByteArray& content);

private:
    void run();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_waiting;
    bool m_hasWaiting = false;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};
