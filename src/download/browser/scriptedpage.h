#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebPage>

#include "browser/scriptwatchdog.h"
#include "network/linelog.h"

// A page of the scripted browser: the page window's and the page browser's.
// What its scripts ask of the program goes through here:
// - a page the user does not see gets no dialog: alert returns at once,
//   confirm answers false and prompt null, with a line in the job's log for
//   each;
// - a page on screen shows them, titled with its host, until it opens more
//   than kMaxSuccessiveDialogs one right after another: from then on it gets
//   none, as if unseen;
// - when the ScriptWatchdog has stopped a script of this page, or its
//   scripts kept the window busy past their budget, the page runs no more
//   script. Each frame's new document is shown to the PageSampler, which
//   tells the watchdog whose script the window runs;
// - a page whose documents hold audio or video, which no page here plays
//   (PageMedia), gets a line in the log.
// A page whose script waits on one of its dialogs must not be deleted: the
// script resumes in it once the dialog closes.
class ScriptedPage : public QWebPage
{
    Q_OBJECT

public:
    static const int kMaxSuccessiveDialogs = 3;
    // A dialog opened within this time after the last one closed follows
    // right after it.
    static const int kSuccessiveDialogMs = 3000;

    explicit ScriptedPage(QObject* parent = nullptr);
    ~ScriptedPage() override;

    // Where the page's lines go: the job's log; the plain log when unset.
    void setLog(download::LineLog log);

    // Whether a script of the page waits on a dialog of it.
    bool inDialog() const { return m_openDialogs > 0; }
    // Closes the dialogs the page's scripts wait on, as dismissed.
    void closeDialogs();

    // Where the main frame was sent on to (a script setting its location, a
    // link followed, a form sent), or redirected on its way there, until
    // the frame shows that address, else empty; also empty once the engine
    // has dropped the move without starting a load. The engine ends the
    // load of the document it leaves meanwhile, as failed, also when
    // nothing failed.
    QUrl nextDocument() const { return m_nextDocument; }
    // Whether the load that ended last was the one the main frame was sent
    // on to, and it brought no document (an answer 204 or 205, also at the
    // end of redirects): the page stays as it was, and where it went is
    // forgotten. The page's own load has ended as it left, also when
    // nothing failed.
    bool stayed() const { return m_stayed; }

signals:
    // A script of this page was stopped; the page runs no more script.
    void scriptStopped();
    // The last dialog a script of the page waited on has closed; the script
    // goes on from there.
    void dialogsClosed();

protected:
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
    bool javaScriptConfirm(QWebFrame* frame, const QString& message) override;
    bool javaScriptPrompt(QWebFrame* frame, const QString& message, const QString& defaultValue,
                          QString* result) override;
    // Tells the pages' network which document the main frame is to load.
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override;
    void javaScriptConsoleMessage(const QString& message, int lineNumber,
                                  const QString& sourceId) override;

private:
    void onScriptStopped(quint64 page, ScriptWatchdog::Stop why);
    void watchFrame(QWebFrame* frame);
    void noteMediaOf(QWebFrame* frame);
    bool mayShowDialog(QWebFrame* frame, const QString& kind, const QString& message);
    void dialogOpened();
    void dialogClosed();

    const quint64 m_id;
    download::LineLog m_log;
    QUrl m_nextDocument;
    // Whether the main frame began a load since it was sent on.
    bool m_nextDocumentStarted = false;
    bool m_stayed = false;
    QElapsedTimer m_sinceDialogClosed;
    int m_dialogsInARow = 0;
    int m_openDialogs = 0;
    bool m_dialogsRefused = false;
    bool m_mediaNoted = false;
};
