/*
 * Holds the application's termination handling and the helpers a start uses to gather links and
 * pass them to a running instance. SignalWatcher carries SIGTERM and SIGINT through a socket pair
 * into the event loop, where the first one calls closeWindowsAndExit. commandLineLinks turns the
 * arguments into distinct links. linksMessages packs them into messages within
 * SingleApplication::kMaxMessageBytes, which passOnLinks sends in order, stopping at the first
 * refused.
 */
#include "application.h"

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "browser/dlwebview.h"
#include "utilities/utilities.h"

// Turns SIGTERM and SIGINT into an event of the GUI thread: the handler only
// writes the signal's number into a socket pair, whose other end the event
// loop watches.
class Application::SignalWatcher : public QObject
{
public:
    explicit SignalWatcher(QObject* parent)
        : QObject(parent)
    {
        // The pair is made before any handler is installed. If it cannot be made, no handler is
        // set and both signals keep their default action.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0) {
            qWarning() << "Application: no socket pair for termination signals";
            return;
        }
        m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::onSignal);
        struct sigaction action = {};
        action.sa_handler = &SignalWatcher::handle;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    bool exitRequested() const { return m_exitRequested; }

private:
    // Runs in signal context, so its only work is one write() of the signal number as a byte.
    static void handle(int number)
    {
        const char byte = char(number);
        [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
    }

    void onSignal()
    {
        char number = 0;
        // A failed read or any later signal returns here, so the exit path runs once.
        if (::read(s_fds[1], &number, 1) != 1 || m_exitRequested) {
            return;
        }
        m_exitRequested = true;
        qDebug().noquote() << QStringLiteral("Application: signal %1, exiting").arg(int(number));
        closeWindowsAndExit();
    }

    static int s_fds[2];
    QSocketNotifier* m_notifier = nullptr;
    bool m_exitRequested = false;
};

// Static because the handler is a plain function with no object to reach; -1 marks that no pair
// exists yet.
int Application::SignalWatcher::s_fds[2] = {-1, -1};

Application::Application(const QString& appId, int& argc, char** argv)
    : SingleApplication(appId, argc, argv)
{}

Application::~Application() = default;

void Application::exitOnTerminationSignals()
{
    if (!m_signalWatcher) {
        m_signalWatcher = new SignalWatcher(this);
    }
}

bool Application::exitRequested() const
{
    return m_signalWatcher && m_signalWatcher->exitRequested();
}

void closeWindowsAndExit()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<DLWebView*>(window) != nullptr) {
            window->hide();
        }
    }
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

QList<QUrl> linksFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    return utilities::extractLinks(text);
}

namespace {

// The most of an argument a log line quotes: one may be a whole list of links.
const int kMaxLoggedArgument = 200;

// The video host prefix is tested first, so such a link is taken whole even if a file of that name
// exists. Otherwise an existing file is read for links, and any other argument is scanned as text.
QList<QUrl> linksOfArgument(const QString& argument)
{
    if (argument.startsWith(QLatin1String(utilities::kVideoHostSchemePrefix))) {
        return {QUrl(argument)};
    }
    if (QFileInfo(argument).isFile()) {
        return linksFromFile(argument);
    }
    return utilities::extractLinks(argument);
}

} // namespace

QList<QUrl> commandLineLinks(int argc, char** argv)
{
    QList<QUrl> links;
    // Keyed as the download list keys its rows, so that only what the list
    // would merge anyway is left out here.
    QSet<QString> taken;
    // Index 0, the program's own path, is skipped.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QList<QUrl> found = linksOfArgument(argument);
        if (found.isEmpty()) {
            // Quoted by the debug stream, which escapes what could break the
            // log's lines.
            QString named = argument.left(kMaxLoggedArgument);
            if (named.size() < argument.size()) {
                named += QStringLiteral("...");
            }
            qWarning() << "commandLineLinks: argument" << i << named
                       << "is neither a readable file of links nor holds a link; skipped";
            continue;
        }
        for (const QUrl& link : found) {
            // Example: a link given in two arguments is added once, at its first position.
            const QString key = link.toString();
            if (!taken.contains(key)) {
                taken.insert(key);
                links.append(link);
            }
        }
    }
    return links;
}

bool Application::passOnLinks(const QList<QUrl>& links, int timeout)
{
    int leftOut = 0;
    const QStringList messages = linksMessages(links, &leftOut);
    if (leftOut > 0) {
        qWarning().noquote() << QStringLiteral("Application::passOnLinks: %1 of %2 links too long "
                                               "to pass on to the running instance")
                                    .arg(leftOut)
                                    .arg(links.size());
    }
    int passedOn = 0;
    for (const QString& message : messages) {
        if (!sendMessage(message, timeout)) {
            qWarning().noquote()
                << QStringLiteral("Application::passOnLinks: the running instance did not take "
                                  "the message in; %1 of %2 links not passed on")
                       .arg(links.size() - passedOn)
                       .arg(links.size());
            return false;
        }
        // A message holds one link per line, so its newlines plus one give its links; the empty
        // message counts none.
        passedOn += message.isEmpty() ? 0 : int(message.count(QLatin1Char('\n'))) + 1;
    }
    return leftOut == 0;
}

QStringList linksMessages(const QList<QUrl>& links, int* leftOut)
{
    QStringList messages;
    QString message;
    int lines = 0;
    int bytes = 0;
    int tooLong = 0;
    for (const QUrl& link : links) {
        const QString line = link.toString(QUrl::FullyEncoded);
        const int size = line.toUtf8().size();
        // A link larger than the limit on its own can never be sent, so it is counted and skipped
        // rather than split.
        if (size > SingleApplication::kMaxMessageBytes) {
            ++tooLong;
            continue;
        }
        // The 1 is the newline joining the link to the previous line. Example: if the limit were
        // 100 bytes, links of 60 and 50 bytes would go in two messages, since 60 + 1 + 50 is 111.
        if (lines > 0 && bytes + 1 + size > SingleApplication::kMaxMessageBytes) {
            messages.append(message);
            message.clear();
            lines = 0;
            bytes = 0;
        }
        if (lines > 0) {
            message += QLatin1Char('\n');
            ++bytes;
        }
        message += line;
        bytes += size;
        ++lines;
    }
    // Also true when every link was too long: messages is then empty, so one empty message is
    // still sent.
    if (lines > 0 || messages.isEmpty()) {
        messages.append(message);
    }
    if (leftOut) {
        *leftOut = tooLong;
    }
    return messages;
}

QString updatePackageFolder()
{
    // The result ends in a separator, so a file name can be appended to it directly.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir::toNativeSeparators(cache) + QDir::separator() + QStringLiteral("updates") +
           QDir::separator();
}
