/*
 * Runs a web page under the job's watch. Each page gets an id that ties it to the script watchdog
 * and the page sampler, and the page logs and signals when the watchdog stops its scripts. It also
 * logs media once per page and keeps script dialogs off hidden pages and out of long runs. It
 * tracks in m_nextDocument whether a main-frame move brought a new document or was dropped:
 * acceptNavigationRequest sets it, and the load signals clear it.
 */
#include "scriptedpage.h"

#include <QDialog>
#include <QWebFrame>
#include <QWebSettings>

#include "browser/pagemedia.h"
#include "browser/pagenetworkaccess.h"
#include "browser/pagesampler.h"
#include "utilities/utilities.h"

namespace {

// Ids start at 1 and only grow, so the watchdog and the sampler can tell pages apart even after
// one is gone.
quint64 nextPageId()
{
    // GUI thread only, like the pages.
    static quint64 lastId = 0;
    return ++lastId;
}

// A frame with no host, or no frame at all, is named by the main frame's host. An about:blank or
// data: frame, for example, reports an empty host.
QString hostOf(QWebFrame* frame, QWebPage* page)
{
    const QString host = frame != nullptr ? frame->url().host() : QString();
    return host.isEmpty() ? page->mainFrame()->url().host() : host;
}

} // namespace

ScriptedPage::ScriptedPage(QObject* parent)
    : QWebPage(parent)
    , m_id(nextPageId())
{
    // Without a watchdog the page is neither registered nor calibrated, and the destructor skips
    // the matching forgets under the same test.
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->pageCreated(this, m_id);
        connect(watchdog, &ScriptWatchdog::scriptStopped, this, &ScriptedPage::onScriptStopped);
        watchFrame(mainFrame());
        connect(this, &QWebPage::frameCreated, this, &ScriptedPage::watchFrame);
    }
    // Media is noted for every frame whether or not there is a watchdog: the main frame now, and
    // each later frame as it is made.
    noteMediaOf(mainFrame());
    connect(this, &QWebPage::frameCreated, this, &ScriptedPage::noteMediaOf);
    // The engine tells the address of what the page went to before that
    // load ends, also of one that fails and of a move within the document:
    // from then on the load's end is that document's own.
    connect(mainFrame(), &QWebFrame::urlChanged, this, [this] { m_nextDocument.clear(); });
    // Tells the queued check in acceptNavigationRequest that the engine did start the load it
    // accepted.
    connect(mainFrame(), &QWebFrame::loadStarted, this, [this] { m_nextDocumentStarted = true; });
    // Made before anyone else hears of the load's end.
    connect(this, &QWebPage::loadFinished, this, [this] {
        // The page stayed when a move was still pending (no urlChanged cleared it) and the main
        // frame brought no document. The pending move is then cleared so it does not outlive this
        // load.
        m_stayed = !m_nextDocument.isEmpty() && PageNetworkAccess::broughtNoDocument(mainFrame());
        if (m_stayed) {
            m_nextDocument.clear();
        }
    });
}

ScriptedPage::~ScriptedPage()
{
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        PageSampler::instance().forgetPage(m_id);
        watchdog->pageDestroyed(m_id);
    }
}

void ScriptedPage::setLog(download::LineLog log)
{
    m_log = std::move(log);
}

void ScriptedPage::watchFrame(QWebFrame* frame)
{
    // Calibration runs, with this page's id, each time the frame's script window object is
    // cleared, which happens for each new document of the frame.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [this, frame] { PageSampler::instance().calibrate(frame, m_id); });
}

void ScriptedPage::noteMediaOf(QWebFrame* frame)
{
    connect(frame, &QWebFrame::loadFinished, this, [this, frame] {
        // Only the first frame found holding media writes a line, so a page with many media frames
        // logs once.
        if (!m_mediaNoted && PageMedia::holdsMedia(frame)) {
            m_mediaNoted = true;
            download::writeLine(m_log, PageMedia::notPlayed(hostOf(frame, this)));
        }
    });
}

void ScriptedPage::javaScriptConsoleMessage(const QString& message, int lineNumber,
                                            const QString& sourceId)
{
    // When noteCalibrationStack returns true, the message is kept from the default handling.
    if (!PageSampler::instance().noteCalibrationStack()) {
        QWebPage::javaScriptConsoleMessage(message, lineNumber, sourceId);
    }
}

void ScriptedPage::onScriptStopped(quint64 page, ScriptWatchdog::Stop why)
{
    // A stop for another page, or one that arrives after scripts are already off, is ignored, so
    // each switch-off logs and signals once.
    if (page != m_id || !settings()->testAttribute(QWebSettings::JavascriptEnabled)) {
        return;
    }
    settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    const QString what =
        why == ScriptWatchdog::Stop::RanTooLong
            ? QStringLiteral("a script of %1 ran past %2 ms and was stopped")
                  .arg(hostOf(nullptr, this))
                  .arg(ScriptWatchdog::kTimeLimitMs)
            : QStringLiteral("the scripts of %1, which nobody sees, kept the window busy past "
                             "their budget (%2 ms of any %3 ms of its time, or %4 ms of any %5 "
                             "ms on the clock) and were stopped")
                  .arg(hostOf(nullptr, this))
                  .arg(ScriptWatchdog::kBudgetMs)
                  .arg(ScriptWatchdog::kBudgetSpanMs)
                  .arg(ScriptWatchdog::kHoldMs)
                  .arg(ScriptWatchdog::kHoldSpanMs);
    download::writeLine(m_log,
                        QStringLiteral("ScriptedPage: %1; the page runs no more script").arg(what));
    emit scriptStopped();
}

bool ScriptedPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                           NavigationType type)
{
    if (!QWebPage::acceptNavigationRequest(frame, request, type)) {
        return false;
    }
    const bool redirect = PageNetworkAccess::redirectsTo(frame, request.url());
    // Every navigation of any frame that passes the base check is announced to the network access
    // as the document it expects.
    PageNetworkAccess::expectDocument(frame, request.url());
    if (frame == mainFrame()) {
        m_nextDocument = request.url();
        // A redirect goes on with the load under way: not a move that may
        // be dropped.
        if (redirect) {
            // m_nextDocument still names the target, but m_nextDocumentStarted keeps its value and
            // no dropped-move check is queued.
            return true;
        }
        m_nextDocumentStarted = false;
        // The engine starts the load of what it accepts before it comes
        // round, unless it drops the move: the page asked whether to leave
        // and was answered no. The page then stays as it was.
        const QUrl next = m_nextDocument;
        // Queued, so the check runs after the engine has had its chance to start the load. If the
        // page moves to A and then to B before the check runs, m_nextDocument is B, not A, and A's
        // check writes nothing.
        QMetaObject::invokeMethod(
            this,
            [this, next] {
                if (!m_nextDocumentStarted && m_nextDocument == next) {
                    m_nextDocument.clear();
                    download::writeLine(m_log, QStringLiteral("ScriptedPage: the page stays; its "
                                                              "move to %1 was dropped")
                                                   .arg(utilities::shownAddress(next)));
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

void ScriptedPage::closeDialogs()
{
    if (view() == nullptr) {
        return;
    }
    // Only visible dialogs under the view are rejected. Rejecting one ends its modal loop as a
    // cancel, which lets the blocking alert, confirm or prompt return.
    for (QDialog* dialog : view()->findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void ScriptedPage::javaScriptAlert(QWebFrame* frame, const QString& message)
{
    // Each shown dialog is bracketed by dialogOpened and dialogClosed, so the count and the
    // watchdog cover the time the dialog blocks.
    if (mayShowDialog(frame, QStringLiteral("alert"), message)) {
        dialogOpened();
        QWebPage::javaScriptAlert(frame, message);
        dialogClosed();
    }
}

bool ScriptedPage::javaScriptConfirm(QWebFrame* frame, const QString& message)
{
    if (!mayShowDialog(frame, QStringLiteral("confirm"), message)) {
        // A refused confirm answers false, as a cancel would.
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
        // A refused prompt answers false and leaves result as it was.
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
        // m_dialogsRefused is set only here, so once a run passes the bound, every later dialog on
        // screen is refused too.
        if (!m_dialogsRefused) {
            // A dialog is in a row while another is still open, or when the last one closed less
            // than kSuccessiveDialogMs ago. Were kMaxSuccessiveDialogs 3, the fourth dialog in a
            // row would make the count 4 and be refused.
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
    // The timer restarts on each close, so the gap before the next dialog is measured from the
    // latest close.
    m_sinceDialogClosed.start();
    if (ScriptWatchdog* watchdog = ScriptWatchdog::instance()) {
        watchdog->dialogClosed();
    }
    // Signalled only when no dialog of the page is left open.
    if (m_openDialogs == 0) {
        emit dialogsClosed();
    }
}
