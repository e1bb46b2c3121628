#pragma once

#include <memory>

#include <QMutex>
#include <QString>
#include <QtGlobal>

class QFile;

namespace utilities {

// The debug log: while enabled, every diagnostic message of the process, from
// any thread, becomes an entry in a file of the data folder
// ("\n" + UTC "dd.MM.yy hh:mm:ss:zzz" + ": " + thread id + " " + level word
// and message). Enabled or not, every message is echoed to stderr as one
// line and is handed on to the handler that was installed before. One
// process-wide object; every entry is flushed at once. An entry is always one
// line (oneLine), and the files are its owner's only. A file that reaches its
// size limit is followed by the next numbered one, within a bound on what one
// run writes.
class Logger
{
public:
    // Start-up calls it once; true opens the file, and either way the message
    // handler is installed at once. False only stops entries: the handler
    // keeps echoing and chaining.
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
    // text as one line: control characters and line separators shown escaped
    // ("\\n", "\\r", "\\t", "\\xHH", "\\uHHHH"), so that a name from outside
    // cannot start a line of its own; cut, as escaped, past
    // kMaxEntryCharacters.
    static QString oneLine(const QString& text);

    // A file is not grown past this many bytes.
    static constexpr qint64 kSizeLimit = 5242880;
    static constexpr int kMaxEntryCharacters = 1024 * 1024;
    // Files one run may start or fill; past them entries go to stderr only.
    static constexpr int kMaxFilesPerRun = 20;

    ~Logger();

private:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void open();
    static void installHandler();
    bool openFile(const QString& path);
    // head is the entry's time and thread; text is already one line.
    void write(const QString& head, const QString& text);

    static Logger s_logger;

    std::unique_ptr<QFile> m_file;
    QRecursiveMutex m_mutex;
    bool m_busy = false;
    qint64 m_size = 0;
    int m_filesThisRun = 0;
    bool m_full = false;
};

} // namespace utilities
