#include "logger.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

#include "utilities/utilities.h"

namespace utilities {

namespace {

// Written at start-up, before other threads exist; atomic so that a later
// change is still safe.
std::atomic<bool> s_enabled{false};
std::atomic<QtMessageHandler> s_previous{nullptr};

// An existing file smaller than this is appended to.
constexpr qint64 kSizeLimit = 5242880;

// "Fennow%1.txt": with "*" the search pattern, with a number a new file.
const QString& numberedName()
{
    static const QString name = productWord() + QStringLiteral("%1.txt");
    return name;
}

const QString& firstName()
{
    static const QString name = productWord() + QStringLiteral(".txt");
    return name;
}

QString chooseLogFile()
{
    const QString folder = dataDirectory();
    // Name filters match regardless of letter case unless told otherwise.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({numberedName().arg(QLatin1Char('*'))},
                                   QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Size);
    if (entries.isEmpty()) {
        return folder + firstName();
    }
    for (const QFileInfo& entry : entries) {
        if (entry.size() < kSizeLimit) {
            return entry.absoluteFilePath();
        }
    }
    // Every file is full: start a new one rather than grow a full one.
    for (int number = 1;; ++number) {
        const QString path = folder + numberedName().arg(number);
        if (!QFileInfo::exists(path)) {
            return path;
        }
    }
}

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug ");
    case QtWarningMsg:
        return QStringLiteral("Warning ");
    case QtCriticalMsg:
        return QStringLiteral("Critical ");
    case QtFatalMsg:
        return QStringLiteral("Fatal ");
    default:
        return QString();
    }
}

} // namespace

Logger Logger::s_logger;

Logger::~Logger()
{
    // Messages raised after this point take Qt's own way again.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    if (current != &Logger::messageHandler) {
        qInstallMessageHandler(current);
    }
    m_stream.reset();
    m_file.reset();
}

void Logger::setEnabled(bool on)
{
    s_enabled = on;
    if (on && !s_logger.m_file) {
        openLogFile();
    }
}

void Logger::openLogFile()
{
    s_logger.open();
}

void Logger::open()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stream.reset();
        m_file = std::make_unique<QFile>(chooseLogFile());
        // A file that cannot be opened loses its entries; the echo goes on.
        m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        m_stream = std::make_unique<QTextStream>(m_file.get());
    }
    // Installing nothing puts Qt's own handler back and returns the one it
    // replaced; installing ours then returns Qt's own. Qt's own counts as no
    // previous handler (it would echo every message a second time), and a
    // second installation must not chain the log to itself.
    const QtMessageHandler replaced = qInstallMessageHandler(nullptr);
    const QtMessageHandler builtIn = qInstallMessageHandler(&Logger::messageHandler);
    if (replaced != &Logger::messageHandler) {
        s_previous = replaced == builtIn ? nullptr : replaced;
    }
    qDebug("--- Logging Started ---");
}

void Logger::writeLine(const QString& text)
{
    if (!s_enabled) {
        return;
    }
    const QString entry =
        QLatin1Char('\n') +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yy hh:mm:ss:zzz")) +
        QLatin1String(": ") + QString::number(::gettid()) + QLatin1Char(' ') + text;
    s_logger.write(entry);
}

void Logger::write(const QString& entry)
{
    QMutexLocker locker(&m_mutex);
    // A message raised while this thread writes (or opens the file) would
    // come back here; it is dropped.
    if (m_busy) {
        return;
    }
    m_busy = true;
    if (!m_file) {
        open();
    }
    if (m_file->isOpen()) {
        *m_stream << entry;
        m_stream->flush();
    }
    m_busy = false;
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    if (type == QtDebugMsg && message.isEmpty()) {
        return;
    }
    writeLine(levelWord(type) + message);
    if (type == QtFatalMsg) {
        // Qt's own handling prints the message and ends the process.
        qInstallMessageHandler(nullptr);
        qt_message_output(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (const QtMessageHandler previous = s_previous) {
        previous(type, context, message);
    }
}

} // namespace utilities
