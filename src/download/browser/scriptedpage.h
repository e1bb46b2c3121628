#pragma once

#include <QElapsedTimer>
#include <QWebPage>

#include "network/linelog.h"

// A page of the scripted browser: the page window's and the page browser's.
// What its scripts ask of the program goes through here:
// - a page the user does not see gets no dialog: alert returns at once,
//   confirm answers false and prompt null, with a line in the job's log for
//   each;
// - a page on screen shows them, titled with its host, until it opens more
//   than kMaxSuccessiveDialogs one right after another: from then on it gets
//   none, as if unseen;
// - when the engine has stopped a script for running too long
//   (ScriptWatchdog), the page it came from runs no more script. The engine
//   does not say which page that was: of the pages that still run scripts,
//   the one whose document came last (PageDocument::orderOf; the scripted
//   browser marks each document of its pages) is taken.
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

signals:
    // A script of this page was stopped; the page runs no more script.
    void scriptStopped();

protected:
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
    bool javaScriptConfirm(QWebFrame* frame, const QString& message) override;
    bool javaScriptPrompt(QWebFrame* frame, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    static void stopNewestScripts();
    bool runsScripts() const;
    bool mayShowDialog(QWebFrame* frame, const QString& kind, const QString& message);
    void dialogOpened();
    void dialogClosed();

    download::LineLog m_log;
    QElapsedTimer m_sinceDialogClosed;
    int m_dialogsInARow = 0;
    int m_openDialogs = 0;
    bool m_dialogsRefused = false;
};
