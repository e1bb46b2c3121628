#pragma once

#include <memory>

#include <QMutex>
#include <QString>
#include <QtGlobal>

class QFile;
class QTextStream;

namespace utilities {

// The debug log: while enabled, every diagnostic message of the process, from
// any thread, becomes an entry in a file of the data folder
// ("\n" + UTC "dd.MM.yy hh:mm:ss:zzz" + ": " + thread id + " " + level word
// and message), is echoed to stderr and is handed on to the handler that was
// installed before. One process-wide object; every entry is flushed at once.
class Logger
{
public:
    // Start-up calls it once; true opens the file and installs the message
    // handler at once. False only stops entries: the handler keeps echoing
    // and chaining.
    static void setEnabled(bool on);
    // Chooses the file in the data folder (the largest "Fennow*.txt" below
    // 5 MiB, else "Fennow.txt" when there is none, else the first free
    // numbered name), opens it for appending, installs the handler and logs
    // the start marker.
    static void openLogFile();
    // One entry with text as its entry text; entries of different threads
    // never interleave, and one raised while the same thread is writing is
    // dropped.
    static void writeLine(const QString& text);
    static void messageHandler(QtMsgType type, const QMessageLogContext& context,
                               const QString& message);

    ~Logger();

private:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void open();
    void write(const QString& entry);

    static Logger s_logger;

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_stream;
    QRecursiveMutex m_mutex;
    bool m_busy = false;
};

} // namespace utilities
