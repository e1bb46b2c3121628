#include "scriptedpage.h"

#include <QList>
#include <QPointer>
#include <QWebFrame>
#include <QWebSettings>

#include "browser/pagedocument.h"
#include "browser/scriptwatchdog.h"

namespace {

QList<ScriptedPage*>& livePages()
{
    static QList<ScriptedPage*> pages;
    return pages;
}

QString hostOf(QWebFrame* frame, QWebPage* page)
{
    const QString host = frame != nullptr ? frame->url().host() : QString();
    return host.isEmpty() ? page->mainFrame()->url().host() : host;
}

} // namespace

ScriptedPage::ScriptedPage(QObject* parent)
    : QWebPage(parent)
{
    livePages().append(this);
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->pageCreated();
        static QPointer<ScriptWatchdog> heard;
        if (heard != watchdog) {
            heard = watchdog;
            connect(watchdog, &ScriptWatchdog::scriptStopped, &ScriptedPage::stopNewestScripts);
        }
    }
}

ScriptedPage::~ScriptedPage()
{
    livePages().removeOne(this);
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->pageDestroyed();
    }
}

void ScriptedPage::setLog(download::LineLog log)
{
    m_log = std::move(log);
}

// A page that waits on its dialog has not run on; a page without scripts
// has run none.
void ScriptedPage::stopNewestScripts()
{
    ScriptedPage* newest = nullptr;
    for (ScriptedPage* page : qAsConst(livePages())) {
        if (page->runsScripts() && page->m_openDialogs == 0 &&
            (newest == nullptr || PageDocument::orderOf(page->mainFrame()) >
                                      PageDocument::orderOf(newest->mainFrame()))) {
            newest = page;
        }
    }
    if (newest == nullptr) {
        return;
    }
    newest->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    download::writeLine(
        newest->m_log,
        QStringLiteral("ScriptedPage: a script of %1 ran past %2 ms and was stopped; "
                       "the page runs no more script")
            .arg(hostOf(nullptr, newest))
            .arg(ScriptWatchdog::kTimeLimitMs));
    emit newest->scriptStopped();
}

bool ScriptedPage::runsScripts() const
{
    return settings()->testAttribute(QWebSettings::JavascriptEnabled);
}

void ScriptedPage::javaScriptAlert(QWebFrame* frame, const QString& message)
{
    if (mayShowDialog(frame, QStringLiteral("alert"), message)) {
        dialogOpened();
        QWebPage::javaScriptAlert(frame, message);
        dialogClosed();
    }
}

bool ScriptedPage::javaScriptConfirm(QWebFrame* frame, const QString& message)
{
    if (!mayShowDialog(frame, QStringLiteral("confirm"), message)) {
        return false;
    }
    dialogOpened();
    const bool confirmed = QWebPage::javaScriptConfirm(frame, message);
    dialogClosed();
    return confirmed;
}

bool ScriptedPage::javaScriptPrompt(QWebFrame* frame, const QString& message,
                                    const QString& defaultValue, QString* result)
{
    if (!mayShowDialog(frame, QStringLiteral("prompt"), message)) {
        return false;
    }
    dialogOpened();
    const bool answered = QWebPage::javaScriptPrompt(frame, message, defaultValue, result);
    dialogClosed();
    return answered;
}

// The text of a refused dialog stays out of the log: a page may show there
// what the bridge gave it.
bool ScriptedPage::mayShowDialog(QWebFrame* frame, const QString& kind, const QString& message)
{
    QString refusal;
    if (view() == nullptr || !view()->isVisible()) {
        refusal = QStringLiteral("the page is not on screen");
    } else {
        if (!m_dialogsRefused) {
            const bool inARow =
                m_openDialogs > 0 || (m_sinceDialogClosed.isValid() &&
                                      m_sinceDialogClosed.elapsed() < kSuccessiveDialogMs);
            m_dialogsInARow = inARow ? m_dialogsInARow + 1 : 1;
            m_dialogsRefused = m_dialogsInARow > kMaxSuccessiveDialogs;
        }
        if (!m_dialogsRefused) {
            return true;
        }
        refusal = QStringLiteral("the page opened %1 in a row").arg(kMaxSuccessiveDialogs);
    }
    download::writeLine(m_log,
                        QStringLiteral("ScriptedPage: %1 of %2 (%3 characters) not shown, %4")
                            .arg(kind, hostOf(frame, this))
                            .arg(message.size())
                            .arg(refusal));
    return false;
}

void ScriptedPage::dialogOpened()
{
    ++m_openDialogs;
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->dialogOpened();
    }
}

void ScriptedPage::dialogClosed()
{
    --m_openDialogs;
    m_sinceDialogClosed.start();
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->dialogClosed();
    }
}
