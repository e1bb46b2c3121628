#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "singleapplication.h"
#include "translation/translatable.h"

// The application object: one instance per user (a later start hands the
// running one a message and exits) and the root of the object tree that a
// language switch applies its bound texts to again.
class Application : public SingleApplication, public utilities::Translatable
{
public:
    // appId names the instance for the single-instance channel.
    Application(const QString& appId, int& argc, char** argv);
    ~Application() override;

    // From now on SIGTERM and SIGINT end the run as Exit does, without its
    // question: every window closes and the event loops end, so the list,
    // the cookies and the settings are saved on the way out. A further
    // signal changes nothing.
    void exitOnTerminationSignals();
    // Whether such a signal came; one that came before the main event loop
    // started has to be repeated there (QApplication::exec starts afresh).
    bool exitRequested() const;

    // A later start hands its links to the running instance, in as many
    // messages as the channel's limit asks for (an empty one when there are
    // none); each is given the time-out. False, said on stderr, when not all
    // of them were taken in.
    bool passOnLinks(const QList<QUrl>& links, int timeout);

private:
    class SignalWatcher;
    SignalWatcher* m_signalWatcher = nullptr;
};

// Ends the run, for Exit and the termination signals alike: every window
// closes and the event loops end. A page window where a download waits for
// its user is only hidden, as closing one by hand cancels its download and
// the program's end cancels nothing: the download is saved as it was and
// comes back at the next start.
void closeWindowsAndExit();

// The links in a text file, its bytes read as UTF-8; empty when the file
// cannot be opened.
QList<QUrl> linksFromFile(const QString& path);

// The links the command-line arguments name, in order, each link once: for
// each argument an outside video host's link as it is, else the links in the
// file of that name, else the links in the argument's own text. An argument
// that gives no link is skipped with a line in the log.
QList<QUrl> commandLineLinks(int argc, char** argv);

// The messages a later start sends the running instance: one link per line,
// each message within the channel's limit; one empty message when there are
// no links. A link too long for any message is left out and counted in
// leftOut.
QStringList linksMessages(const QList<QUrl>& links, int* leftOut = nullptr);

// The folder that update packages are downloaded into: the user's own cache
// folder, never a name in a shared temporary folder.
QString updatePackageFolder();
