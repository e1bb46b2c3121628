/*
 * Hands saved-list content to one background thread that writes it through the backup helper. The
 * mutex guards the waiting content and the three flags, and one condition variable wakes both the
 * writer thread and a waiting writeNow. writeLater replaces content that is still unwritten, so
 * quick successive saves collapse into the newest, and it starts the thread on first use.
 */
#include "savedlistwriter.h"

#include "utilities/filebackupguard.h"

namespace {

const char kWho[] = "DownloadCollectionModel::saveToFile";

} // namespace

SavedListWriter::SavedListWriter(const QString& path)
    : m_path(path)
{}

SavedListWriter::~SavedListWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag under the lock keeps the thread from missing it between its check and
        // its wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SavedListWriter::writeLater(const QByteArray& content)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unwritten older content is overwritten: only the newest save is kept.
        m_waiting = content;
        m_hasWaiting = true;
        if (!m_thread.joinable()) {
            m_thread = std::thread(&SavedListWriter::run, this);
        }
    }
    m_changed.notify_all();
}

bool SavedListWriter::writeNow(const QByteArray& content)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_hasWaiting = false;
        m_waiting.clear();
        // Waits out a background write under way, so two writes never touch the file at once.
        m_changed.wait(lock, [this] { return !m_writing; });
    }
    // Nothing waits now and only this thread hands content over, so the
    // writer thread stays idle meanwhile.
    return writeFileWithBackup(m_path, content, kWho);
}

void SavedListWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_hasWaiting || m_stopping; });
        // The thread ends only when nothing waits, so content queued before a stop is still
        // written.
        if (!m_hasWaiting) {
            return;
        }
        const QByteArray content = m_waiting;
        m_waiting.clear();
        m_hasWaiting = false;
        m_writing = true;
        // The lock is released for the slow write, so writeLater can queue newer content
        // meanwhile.
        lock.unlock();
        writeFileWithBackup(m_path, content, kWho);
        lock.lock();
        m_writing = false;
        // Wakes a writeNow that waits for m_writing to clear.
        m_changed.notify_all();
    }
}
