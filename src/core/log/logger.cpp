#include "logger.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "utilities/utilities.h"

namespace utilities {

namespace {

// Written at start-up, before other threads exist; atomic so that a later
// change is still safe.
std::atomic<bool> s_enabled{false};
std::atomic<QtMessageHandler> s_previous{nullptr};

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

// needed: the bytes about to be written, which the chosen file has room for.
QString chooseLogFile(qint64 needed = 1)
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
        if (entry.size() + needed <= Logger::kSizeLimit) {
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

const QString& fullLogEntry()
{
    static const QString text = QStringLiteral(
        "Warning The log files of this run have reached their size limit; further entries go "
        "to standard error only");
    return text;
}

} // namespace

Logger Logger::s_logger;

QString Logger::oneLine(const QString& text)
{
    auto plain = [](QChar c) {
        return c.category() != QChar::Other_Control && c != QChar::LineSeparator &&
               c != QChar::ParagraphSeparator;
    };
    if (text.size() <= kMaxEntryCharacters && std::all_of(text.cbegin(), text.cend(), plain)) {
        return text;
    }
    // Escaped first and cut after, so that the bound holds for what is
    // written; neither an escape nor a surrogate pair is cut in two.
    QString line;
    line.reserve(qMin(text.size(), kMaxEntryCharacters));
    int taken = 0;
    while (taken < text.size()) {
        const QChar c = text.at(taken);
        if (plain(c)) {
            const int units = c.isHighSurrogate() && taken + 1 < text.size() &&
                                      text.at(taken + 1).isLowSurrogate()
                                  ? 2
                                  : 1;
            if (line.size() + units > kMaxEntryCharacters) {
                break;
            }
            line += text.midRef(taken, units);
            taken += units;
            continue;
        }
        QString escaped;
        if (c == QLatin1Char('\n')) {
            escaped = QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            escaped = QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            escaped = QStringLiteral("\\t");
        } else if (c.unicode() <= 0xFF) {
            escaped = QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            escaped = QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
        if (line.size() + escaped.size() > kMaxEntryCharacters) {
            break;
        }
        line += escaped;
        ++taken;
    }
    if (taken < text.size()) {
        line += QStringLiteral(" [%1 more characters left out]").arg(text.size() - taken);
    }
    return line;
}

Logger::~Logger()
{
    // Messages raised after this point take Qt's own way again.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    if (current != &Logger::messageHandler) {
        qInstallMessageHandler(current);
    }
    m_file.reset();
}

void Logger::setEnabled(bool on)
{
    s_enabled = on;
    if (on && !s_logger.m_file) {
        openLogFile();
    } else {
        installHandler();
    }
}

void Logger::openLogFile()
{
    s_logger.open();
}

// Created owner-only, and an older file made so, since entries may name
// what the user downloads and where.
bool Logger::openFile(const QString& path)
{
    m_file = std::make_unique<QFile>(path);
    m_size = 0;
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0 || ::fchmod(descriptor, 0600) != 0 ||
        !m_file->open(descriptor, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                      QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0 && !m_file->isOpen()) {
            ::close(descriptor);
        }
        return false;
    }
    m_size = m_file->size();
    return true;
}

void Logger::open()
{
    {
        QMutexLocker locker(&m_mutex);
        m_filesThisRun = 1;
        m_full = false;
        // A file that cannot be opened loses its entries; the echo goes on.
        openFile(chooseLogFile());
    }
    installHandler();
    qDebug("--- Logging Started ---");
}

void Logger::installHandler()
{
    // Installing nothing puts Qt's own handler back and returns the one it
    // replaced; installing ours then returns Qt's own. Qt's own counts as no
    // previous handler (it would echo every message a second time), and a
    // second installation must not chain the log to itself.
    const QtMessageHandler replaced = qInstallMessageHandler(nullptr);
    const QtMessageHandler builtIn = qInstallMessageHandler(&Logger::messageHandler);
    if (replaced != &Logger::messageHandler) {
        s_previous = replaced == builtIn ? nullptr : replaced;
    }
}

void Logger::writeLine(const QString& text)
{
    if (!s_enabled) {
        return;
    }
    const QString head =
        QLatin1Char('\n') +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yy hh:mm:ss:zzz")) +
        QLatin1String(": ") + QString::number(::gettid()) + QLatin1Char(' ');
    s_logger.write(head, oneLine(text));
}

void Logger::write(const QString& head, const QString& text)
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
    const QByteArray bytes = (head + text).toUtf8();
    // The last file keeps room for the entry that says the run is done.
    const QByteArray fullEntry = (head + fullLogEntry()).toUtf8();
    const bool lastFile = m_filesThisRun >= kMaxFilesPerRun;
    const qint64 room = kSizeLimit - (lastFile ? fullEntry.size() : 0);
    if (m_file->isOpen() && !m_full && m_size > 0 && m_size + bytes.size() > room) {
        // A full file is followed by the next, as at a new start; a run that
        // keeps writing stops filling the disk once it has had its files.
        if (!lastFile) {
            ++m_filesThisRun;
            openFile(chooseLogFile(bytes.size()));
        } else {
            m_full = true;
            m_file->write(fullEntry);
            m_file->flush();
        }
    }
    if (m_file->isOpen() && !m_full) {
        m_file->write(bytes);
        m_file->flush();
        m_size += bytes.size();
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
    std::fprintf(stderr, "%s\n", oneLine(message).toLocal8Bit().constData());
    std::fflush(stderr);
    if (const QtMessageHandler previous = s_previous) {
        previous(type, context, message);
    }
}

} // namespace utilities
