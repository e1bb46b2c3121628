#include "dlstrategywebview.h"

#include <utility>

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QMetaMethod>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include "accounts/siteaccounts.h"
#include "browser/browser.h"
#include "browser/dlwebcache.h"
#include "browser/dlwebview.h"
#include "browser/jsreply.h"
#include "browser/pagedocument.h"
#include "browser/pagememorywatch.h"
#include "browser/picturebounds.h"
#include "browser/scriptedpage.h"
#include "browser/scriptfetch.h"
#include "browser/strategylinks.h"
#include "network/boundedanswer.h"
#include "network/contentdecoder.h"
#include "network/sharedcookiejar.h"
#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "sites/sitescripts.h"
#include "utilities/authenticationhelper.h"
#include "utilities/utilities.h"

using download::BoundedAnswer;
using download::ContentDecoder;
using utilities::ErrorCode;

namespace {

// A reply is told apart from a page by this many first bytes.
const int kSniffLength = 100;
// Those bytes are looked for within this much of an encoded body; the form's
// own headers (a file name, extra fields) come first.
const qint64 kMaxSniffedEncodedBytes = 64 * 1024;

QString addressOf(const void* pointer)
{
    return QStringLiteral("%1").arg(reinterpret_cast<quintptr>(pointer), 8, 16, QLatin1Char('0'));
}

// The headers a page sets for its next post.
const int kMaxRequestHeaders = 32;
const int kMaxRequestHeaderCharacters = 16 * 1024;

// An HTTP token.
bool isHeaderName(const QString& name)
{
    static const QString marks = QStringLiteral("!#$%&'*+-.^_`|~");
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || marks.contains(c))) {
            return false;
        }
    }
    return !name.isEmpty();
}

// No line end nor other control character, which would end the header.
bool isHeaderValue(const QString& value)
{
    for (const QChar c : value) {
        const ushort code = c.unicode();
        if ((code < 0x20 && code != '\t') || code == 0x7f) {
            return false;
        }
    }
    return true;
}

// The first GET of a link names the encodings it takes, as the downloader's
// requests do: the answer then comes as sent and with its length, so that a
// file handed over is checked whole and a page is decoded here within bounds.
// The disk cache holds bodies as the network layer decoded them for the
// pages' own requests, under the same header, so this answer stays out of it.
QNetworkRequest plainRequest(const QUrl& url)
{
    return download::requestForEncodedAnswer(requestForUrl(url));
}

QString callerOf(const QObject* sender)
{
    return sender != nullptr ? QStringLiteral("from ") + sender->objectName()
                             : QStringLiteral("directly");
}

} // namespace

int hangGuardInterval(int seconds)
{
    return qBound(5, seconds, 120) * 1000;
}

bool isTextContent(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
        return true;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x08 || (byte >= 0x0E && byte <= 0x1F)) {
            return false;
        }
    }
    return true;
}

bool isDownloadableFileName(const QString& fileName)
{
    return isVideoFile(fileName) || isArchiveFile(fileName);
}

DLStrategyWebView::DLStrategyWebView(QObject* parent)
    : ScriptCallFilter(parent)
    , m_networkManager(m_policy, PageNetworkAccess::SitePages::Loaded)
    , m_page(std::make_unique<BoundedAnswer>(download::kMaxPageBytes, pageLog()))
    , m_authHelper(new utilities::AuthenticationHelper(1, 1, this))
{
    m_hangGuard.setSingleShot(true);
    m_hangGuard.setTimerType(Qt::PreciseTimer);
    connect(&m_hangGuard, &QTimer::timeout, this, &DLStrategyWebView::on_strategyMayHanged);
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &DLStrategyWebView::on_reloadScript);
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &DLStrategyWebView::on_remainingTimeChange);

    installWebCache(&m_networkManager);
    installSharedCookieJar(&m_networkManager);
    connect(&m_networkManager, &PageNetworkAccess::loginWanted, this, &DLStrategyWebView::on_auth);
    connect(&m_networkManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &DLStrategyWebView::on_proxyauth);

    // Made before the task's connections: the window is closed and the job
    // ended before the task hears of the result.
    const auto startWithUrl =
        QOverload<const QString&, bool>::of(&DLStrategyWebView::StartDownload);
    const auto startWithReply = QOverload<QNetworkReply*>::of(&DLStrategyWebView::StartDownload);
    connect(this, startWithUrl, this, &DLStrategyWebView::closeView);
    connect(this, startWithUrl, this, &DLStrategyWebView::endOfJob);
    connect(this, &DLStrategyWebView::ErrorHappened, this, &DLStrategyWebView::closeView);
    connect(this, &DLStrategyWebView::ErrorHappened, this, &DLStrategyWebView::endOfJob);
    connect(this, startWithReply, this, &DLStrategyWebView::endOfJob);
    connect(m_authHelper, &utilities::AuthenticationHelper::authNeedLogin, this,
            &DLStrategyWebView::needLogin);
}

DLStrategyWebView::~DLStrategyWebView()
{
    qDebug() << "DLStrategyWebView::~DLStrategyWebView";
    // Gone at once, not later as the end of the job lets it go: its page
    // holds this object as its bridge.
    delete m_pageBrowser;
    m_pageBrowser = nullptr;
    stopAll();
    dropScriptFetch();
    // Pages use the access manager, which goes with the members below.
    for (const QPointer<DLWebView>& view : qAsConst(m_closedViews)) {
        delete view.data();
    }
    m_policy->close();
}

void DLStrategyWebView::start(const QUrl& url, const QString& settingsText)
{
    m_hangGuard.start(hangGuardInterval(settings::RemoteSettings_TimeoutForStrategy.value()));
    m_hangGuardArmed = true;
    m_policy->log().reset();
    m_answerBudget = std::make_shared<download::AnswerBudget>();
    m_redirectCount = 0;
    m_startUrl = url;
    m_settings = settingsText;
    PageMemoryWatch::instance().watch(
        this, [this] { return m_view != nullptr || m_pageBrowser != nullptr; },
        [this](qint64 grown) { letPagesGoForMemory(grown); });
    downloadWithSiteInfo(url);
}

void DLStrategyWebView::stopAll()
{
    endOfJob();
    killReply();
    closeView();
}

bool DLStrategyWebView::acceptScriptCall(int methodIndex, void** arguments)
{
    static const int startWithUrl = staticMetaObject.indexOfSignal("StartDownload(QString,bool)");
    static const int startWithReply =
        staticMetaObject.indexOfSignal("StartDownload(QNetworkReply*)");
    static const int needLoginSignal =
        staticMetaObject.indexOfSignal("needLogin(utilities::ICredentialsRetriever*)");
    static const int deleteLaterSlot = QObject::staticMetaObject.indexOfSlot("deleteLater()");

    if (methodIndex == startWithUrl) {
        const QString url = *static_cast<const QString*>(arguments[1]);
        if (!isWebUrl(QUrl(url))) {
            logForPage("DLStrategyWebView: refusing a download link that is not a web "
                       "link: " +
                       utilities::shownLink(url));
            emit ErrorHappened(ErrorCode::SCRIPT_ERROR, utilities::shownLink(url));
            return false;
        }
        return true;
    }
    // A script has no reply and no retriever to give, and the browser's life
    // belongs to its task.
    if (methodIndex == startWithReply || methodIndex == needLoginSignal ||
        methodIndex == deleteLaterSlot) {
        logForPage("DLStrategyWebView: ignoring a call of " +
                   QString::fromLatin1(metaObject()->method(methodIndex).name()));
        return false;
    }
    return true;
}

void DLStrategyWebView::downloadWithSiteInfo(const QUrl& url)
{
    logForPage(QStringLiteral("DLStrategyWebView::downloadWithSiteInfo ") +
               utilities::shownAddress(url));
    if (actualizeSiteInfo(url, false)) {
        downloadWithSiteInfoImpl();
    } else {
        connect(this, &DLStrategyWebView::ScriptDownloaded, this,
                &DLStrategyWebView::downloadWithSiteInfoImpl);
    }
}

bool DLStrategyWebView::actualizeSiteInfo(const QUrl& url, bool fromNavigation)
{
    logForPage(QStringLiteral("actualizeSiteInfo(%1 vs %2)")
                   .arg(utilities::shownAddress(url), utilities::shownAddress(m_currentUrl)));
    if (url == m_currentUrl || url == strategyLinkUrl()) {
        return true;
    }
    const QString newSite = siteName(url);
    const QString oldSite = siteName(m_currentUrl);
    m_currentUrl = url;
    m_policy->setSite(newSite);
    if (newSite == oldSite) {
        return true;
    }

    // What a page of the old site set up goes with it; a name below the
    // site (a download host of the site) is still the site.
    if (!belongsToSite(url, m_scriptSite)) {
        dropScriptFetch();
        m_script.clear();
        m_scriptSite = newSite;
    }
    if (!belongsToSite(url, oldSite)) {
        m_requestHeaders.clear();
    }
    m_credentials = siteAccount(newSite);
    m_policy->log().hide(m_credentials);
    logForPage(QStringLiteral("Credentials set: %1").arg(m_credentials.host.isEmpty() ? 0 : 1));
    setStrategy(strategyForSite(newSite));

    if (isPageStrategy()) {
        m_script.clear();
        if (fromNavigation) {
            closeView();
            downloadWithSiteInfoImpl();
        }
        return true;
    }
    return getScript();
}

bool DLStrategyWebView::getScript()
{
    logForPage("in DLStrategyWebView::getScript(); m_strategyLink = " +
               utilities::shownLink(m_strategyLink));
    if (m_strategyLink.isEmpty()) {
        return true;
    }
    if (utilities::isUrl(m_strategyLink)) {
        dropScriptFetch();
        m_scriptFetch =
            new ScriptFetch(&m_networkManager, QUrl(m_strategyLink),
                            QStringLiteral("DLStrategyWebView: the site script"), pageLog(), this);
        connect(m_scriptFetch, &ScriptFetch::arrived, this, &DLStrategyWebView::on_scriptArrived);
        connect(m_scriptFetch, &ScriptFetch::failed, this,
                &DLStrategyWebView::on_scriptDownloadError);
        return false;
    }
    holdScript(readTextFile(m_strategyLink));
    return true;
}

void DLStrategyWebView::on_scriptArrived(const QString& script)
{
    logForPage(QStringLiteral("DLStrategyWebView::on_scriptArrived"));
    const bool fromCache = m_scriptFetch->fromCache();
    const QUrl url = m_scriptFetch->url();
    dropScriptFetch();
    holdScript(script);
    if (m_script.isEmpty() && fromCache) {
        logForPage(QStringLiteral("Script loaded incorrectly - destroy cache entry and reload"));
        if (m_networkManager.cache() != nullptr) {
            m_networkManager.cache()->remove(url);
        }
        if (getScript()) {
            emit ScriptDownloaded(true);
        }
        return;
    }
    logForPage(QStringLiteral("Script loaded OK"));
    emit ScriptDownloaded(true);
}

void DLStrategyWebView::on_scriptDownloadError()
{
    logForPage(QStringLiteral("DownloadStrategyWebView - script download error"));
    dropScriptFetch();
    holdScript(builtInScript(m_currentUrl));
    emit ScriptDownloaded(!m_script.isEmpty());
}

void DLStrategyWebView::dropScriptFetch()
{
    if (m_scriptFetch != nullptr) {
        m_scriptFetch->abandon();
        m_scriptFetch = nullptr;
    }
}

void DLStrategyWebView::downloadWithSiteInfoImpl()
{
    disconnect(this, &DLStrategyWebView::ScriptDownloaded, nullptr, nullptr);
    if (!isPageStrategy()) {
        downloadSimpleImpl();
        return;
    }
    createWebView();
    if (utilities::isUrl(m_strategyLink)) {
        m_view->load(QUrl(m_strategyLink));
        return;
    }
    QFile file(m_strategyLink);
    if (!file.open(QIODevice::ReadOnly)) {
        logForPage("Error reading provider strategy: " + utilities::shownLink(m_strategyLink));
        return;
    }
    m_view->setHtml(utilities::latin1UpToNul(file.readAll()), strategyLinkUrl());
}

void DLStrategyWebView::downloadSimpleImpl()
{
    disconnect(this, &DLStrategyWebView::ScriptDownloaded, nullptr, nullptr);
    logForPage(QStringLiteral("DLStrategyWebView::downloadSimpleImpl ") +
               utilities::shownAddress(m_currentUrl));
    killReply();
    dropPageBody();
    m_replyHandled = false;
    m_pageReply = m_networkManager.get(plainRequest(m_currentUrl));
    connect(m_pageReply, &QObject::destroyed, this, &DLStrategyWebView::onReplyDestroyed);
    connect(m_pageReply, &QNetworkReply::readyRead, this, &DLStrategyWebView::on_dataReady);
    connect(m_pageReply, &QNetworkReply::finished, this, &DLStrategyWebView::on_loadFinished);
}

void DLStrategyWebView::on_dataReady()
{
    if (m_pageReply == nullptr) {
        return;
    }
    if (m_pageIsText) {
        readPageBody();
        return;
    }
    logForPage(QStringLiteral("Data ready"));
    if (handleNetStream()) {
        return;
    }
    switch (sniffPage()) {
    case PageStart::Wait:
    case PageStart::Failed:
        return;
    case PageStart::Text:
        m_pageIsText = true;
        readPageBody();
        return;
    case PageStart::Binary:
        break;
    }
    logForPage(QStringLiteral("Binary file by content - starting direct download"));
    disconnect(m_pageReply, &QNetworkReply::readyRead, this, &DLStrategyWebView::on_dataReady);
    disconnect(m_pageReply, &QNetworkReply::finished, this, &DLStrategyWebView::on_loadFinished);
    dropPageBody();
    handOver(m_pageReply);
}

// Tells a file from a page by the first bytes as the page would show them.
// They are only peeked at, so that a file goes to the downloader whole; an
// encoded body is therefore decoded afresh from its start at each arrival.
DLStrategyWebView::PageStart DLStrategyWebView::sniffPage()
{
    if (!m_page->encoded()) {
        if (m_pageReply->bytesAvailable() < kSniffLength) {
            return PageStart::Wait;
        }
        return isTextContent(m_pageReply->peek(kSniffLength)) ? PageStart::Text : PageStart::Binary;
    }
    const QByteArray encoded =
        m_pageReply->peek(qMin(m_pageReply->bytesAvailable(), kMaxSniffedEncodedBytes));
    ContentDecoder decoder(download::encodingAsHandedOut(m_pageReply), pageLog());
    QByteArray first;
    const auto result = decoder.decode(
        encoded.constData(), encoded.size(), [&first](const char* piece, qint64 size) {
            first.append(piece, int(qMin<qint64>(size, kSniffLength - first.size())));
            return first.size() < kSniffLength;
        });
    if (result == ContentDecoder::Damaged) {
        failPage("DLStrategyWebView::sniffPage", ErrorCode::HTML_LOADING_ERROR,
                 QStringLiteral("the encoded page is damaged"));
        return PageStart::Failed;
    }
    if (first.size() >= kSniffLength) {
        return isTextContent(first) ? PageStart::Text : PageStart::Binary;
    }
    // So much without a page's first bytes: left unsniffed, as a short reply.
    return encoded.size() >= kMaxSniffedEncodedBytes ? PageStart::Text : PageStart::Wait;
}

// A page is read here; an encoding the browser cannot undo can neither be
// shown nor told from a file.
bool DLStrategyWebView::preparePageBody()
{
    return m_page->start(m_pageReply) || failPageAnswer("DLStrategyWebView::preparePageBody");
}

// Takes in what has arrived of the page, decoded, as long as it stays within
// the page size limit; false when the page has failed.
bool DLStrategyWebView::readPageBody()
{
    return m_page->take(m_pageReply) || failPageAnswer("DLStrategyWebView::readPageBody");
}

bool DLStrategyWebView::failPageAnswer(const char* function)
{
    failPage(function, ErrorCode::HTML_LOADING_ERROR, m_page->failure(QStringLiteral("page")));
    return false;
}

void DLStrategyWebView::failPage(const char* function, ERROR_CODES code, const QString& why)
{
    qWarning().noquote() << QLatin1String(function) + QLatin1Char(' ') + why +
                                QStringLiteral(": ") + utilities::shownAddress(m_currentUrl);
    killReply();
    emit ErrorHappened(code, QString());
}

void DLStrategyWebView::dropPageBody()
{
    m_page = std::make_unique<BoundedAnswer>(download::kMaxPageBytes, pageLog());
    m_pageIsText = false;
}

bool DLStrategyWebView::handleNetStream()
{
    logForPage(QStringLiteral("DLStrategyWebView::handleNetStream"));
    if (m_replyHandled || m_pageReply == nullptr) {
        return false;
    }
    m_replyHandled = true;
    // Such an answer comes again alike: a failure that is not retried by
    // itself.
    const QString oversized = utilities::oversizedHeaders(*m_pageReply);
    if (!oversized.isEmpty()) {
        failPage("DLStrategyWebView::handleNetStream", ErrorCode::INVALID_CONTENT,
                 QStringLiteral("an answer with %1 fails").arg(oversized));
        return true;
    }
    if (logForPage(QStringLiteral("DLStrategyWebView::handleNetStream: the answer's headers"))) {
        utilities::dumpHeaders(m_pageReply);
    }

    // An HTTP error status is judged by its status whether or not the network
    // layer has flagged it as an error yet.
    const int status = m_pageReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool statusError = status >= 400 && status != 401;
    if (m_pageReply->error() != QNetworkReply::NoError && !statusError) {
        logForPage(QStringLiteral("Get operation failed: %1").arg(m_pageReply->error()));
        killReply();
        emit ErrorHappened(ErrorCode::STRATEGY_NETWORK_ERROR, QString());
        return true;
    }
    logForPage(QStringLiteral("HTTP status: %1").arg(status));
    if (statusError) {
        const QString reason =
            m_pageReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        killReply();
        emit ErrorHappened(ErrorCode::SCRIPT_ERROR, reason);
        return true;
    }

    QUrl target = m_pageReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        if (m_redirectCount >= download::kMaxRedirects) {
            killReply();
            emit ErrorHappened(ErrorCode::ENDLESS_REDIRECT_LOOP, utilities::shownAddress(target));
            return true;
        }
        ++m_redirectCount;
        if (target.isRelative()) {
            logForPage(QStringLiteral("DLStrategyWebView::handleNetStream() Url is relative"));
            target = m_currentUrl.resolved(target);
        }
        logForPage("DLStrategyWebView::handleNetStream() Redirect to: " +
                   utilities::shownAddress(target));
        killReply();
        if (!isWebUrl(target)) {
            logForPage("DLStrategyWebView: refusing a redirect that is not a web link");
            emit ErrorHappened(ErrorCode::SCRIPT_ERROR, utilities::shownAddress(target));
            return true;
        }
        downloadWithSiteInfo(target);
        return true;
    }

    const QString type = m_pageReply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)) {
        const QString name = utilities::fileNameFromContentDisposition(m_pageReply);
        if (!name.isEmpty() && isDownloadableFileName(name)) {
            logForPage(QStringLiteral("Binary file by filename - starting direct download"));
            handOverPageReply();
            return true;
        }
        return !preparePageBody();
    }
    logForPage(QStringLiteral("Starting direct download"));
    handOverPageReply();
    return true;
}

void DLStrategyWebView::handOverPageReply()
{
    disconnect(m_pageReply, &QNetworkReply::readyRead, this, &DLStrategyWebView::on_dataReady);
    disconnect(m_pageReply, &QNetworkReply::finished, this, &DLStrategyWebView::on_loadFinished);
    dropPageBody();
    handOver(m_pageReply);
}

// The reply goes on beyond the job, in the downloader.
void DLStrategyWebView::handOver(QNetworkReply* reply)
{
    m_handedOver = reply;
    emit StartDownload(reply);
}

void DLStrategyWebView::on_loadFinished()
{
    logForPage(QStringLiteral("DLStrategyWebView::on_loadFinished"));
    if (m_pageReply == nullptr || handleNetStream() || !readPageBody()) {
        return;
    }
    if (!m_page->complete()) {
        failPage("DLStrategyWebView::on_loadFinished", ErrorCode::STRATEGY_NETWORK_ERROR,
                 QStringLiteral("the encoded page ended after %1 bytes").arg(m_page->received()));
        return;
    }
    QNetworkReply* reply = m_pageReply;
    m_pageReply = nullptr;
    reply->disconnect(this);
    const QByteArray body = m_page->body();
    dropPageBody();
    createWebView();

    static const QRegularExpression charsetForm(QStringLiteral("charset\\s?=\\s?\"?([^\"]+)"));
    const QRegularExpressionMatch charset =
        charsetForm.match(QString::fromLatin1(reply->rawHeader("Content-Type")));
    QTextCodec* codec = nullptr;
    if (charset.hasMatch()) {
        logForPage("Applying charset " + charset.captured(1));
        codec = QTextCodec::codecForName(charset.captured(1).toLatin1());
        if (codec == nullptr) {
            logForPage("Unknown charset, leaving the decoding to the page");
        }
    }
    if (codec != nullptr) {
        m_view->setHtml(codec->toUnicode(body), reply->url());
    } else {
        m_view->setContent(body, QString(), reply->url());
    }
    reply->deleteLater();
}

bool DLStrategyWebView::isPageStrategy() const
{
    return !m_strategyLink.isEmpty() && !m_strategyLink.endsWith(QLatin1String(".js"));
}

void DLStrategyWebView::createWebView()
{
    closeView();
    dropPageBrowser();
    logForPage(QStringLiteral("Creating WebView"));
    m_view = new DLWebView;
    QWebSettings* settings = m_view->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    ScriptedPage* page = m_view->scriptedPage();
    page->setLog(pageLog());
    PictureBounds::guard(page, pageLog());
    connect(page, &ScriptedPage::scriptStopped, this, &DLStrategyWebView::on_pageScriptStopped);
    page->setNetworkAccessManager(&m_networkManager);
    page->setForwardUnsupportedContent(true);
    connect(page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &DLStrategyWebView::on_AttachObject);
    connect(page, &QWebPage::unsupportedContent, this, &DLStrategyWebView::on_unsupportedContent);
    connect(m_view, &QWebView::loadFinished, this, &DLStrategyWebView::finishHTMLLoading);
    connect(m_view, &QWebView::urlChanged, this, &DLStrategyWebView::on_urlChanged);
    connect(m_view, &DLWebView::closed, this, &DLStrategyWebView::on_webViewClose);
    m_loadPending = false;
}

void DLStrategyWebView::on_urlChanged(const QUrl& url)
{
    logForPage(
        QStringLiteral("%1(url=%2)")
            .arg(QStringLiteral("DLStrategyWebView::on_urlChanged"), utilities::shownAddress(url)));
    m_loadPending = true;
    if (m_reloadTimer.isActive()) {
        logForPage(QStringLiteral("stopping reload timer"));
        m_reloadTimer.stop();
    }
    actualizeSiteInfo(url, true);
}

void DLStrategyWebView::finishHTMLLoading(bool ok)
{
    logForPage(QStringLiteral("%1(isOk=%2), actualUrl=%3")
                   .arg(QStringLiteral("DLStrategyWebView::finishHTMLLoading"))
                   .arg(ok ? 1 : 0)
                   .arg(utilities::shownAddress(m_currentUrl)));
    // The page left the document before all of it had come, as a browser
    // lets it: what it went to ends the step, a file as unsupported content.
    const ScriptedPage* page = m_view != nullptr ? m_view->scriptedPage() : nullptr;
    const QUrl next = page != nullptr ? page->nextDocument() : QUrl();
    if (!ok && !next.isEmpty()) {
        logForPage("DLStrategyWebView::finishHTMLLoading: the page went on to " +
                   utilities::shownAddress(next));
        return;
    }
    // What it went to brought no document: the page is as it was, and its
    // own load, not judged yet when it left, has not failed.
    if (!ok && page != nullptr && page->stayed()) {
        logForPage(QStringLiteral("DLStrategyWebView::finishHTMLLoading: where the page went "
                                  "brought no document; it stays"));
        ok = true;
    }
    if (!ok && isPageStrategy() && utilities::isUrl(m_strategyLink)) {
        useBuiltInStrategy();
        return;
    }
    if (!m_loadPending) {
        logForPage(QStringLiteral("Duplicate call ignored"));
        return;
    }
    m_loadPending = false;
    if (!ok) {
        emit ErrorHappened(ErrorCode::HTML_LOADING_ERROR, QString());
        return;
    }
    if (m_reloadTimer.isActive()) {
        logForPage(QStringLiteral("stopping reload timer"));
        m_reloadTimer.stop();
    }
    handleLoadedPage();
}

void DLStrategyWebView::handleLoadedPage()
{
    if (runScriptIn(m_view->page()->mainFrame())) {
        return;
    }
    if (isPageStrategy()) {
        return;
    }
    // The site's script, fetched when the page came to the site, is still on
    // its way.
    if (m_scriptFetch != nullptr) {
        connect(this, &DLStrategyWebView::ScriptDownloaded, this,
                &DLStrategyWebView::on_siteScriptArrived, Qt::UniqueConnection);
        return;
    }
    // A page nobody can handle: follow an address carried inside the address,
    // else the user has to finish it.
    static const QRegularExpression webScheme(QStringLiteral("https?://"));
    const QString address = m_currentUrl.toString();
    const int inner = address.lastIndexOf(webScheme);
    if (inner < 1) {
        showPage();
        return;
    }
    closeView();
    downloadWithSiteInfo(QUrl(address.mid(inner)));
}

void DLStrategyWebView::on_siteScriptArrived()
{
    disconnect(this, &DLStrategyWebView::ScriptDownloaded, this,
               &DLStrategyWebView::on_siteScriptArrived);
    // A page loading now is handled when it has loaded.
    if (m_view != nullptr && !m_loadPending) {
        handleLoadedPage();
    }
}

void DLStrategyWebView::on_unsupportedContent(QNetworkReply* reply)
{
    logForPage(QStringLiteral("DLStrategyWebView::on_unsupportedContent"));
    if (logForPage(QStringLiteral("DLStrategyWebView::on_unsupportedContent: the answer's "
                                  "headers"))) {
        utilities::dumpHeaders(reply);
    }
    if (!utilities::hasWebScheme(reply->url())) {
        logForPage("DLStrategyWebView::on_unsupportedContent: not a web answer, "
                   "dropped: " +
                   utilities::shownAddress(reply->url()));
        reply->abort();
        reply->deleteLater();
        return;
    }
    if (!reply->hasRawHeader("Content-Type") &&
        reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() <= 0) {
        logForPage(QStringLiteral("Ignoring on_unsupportedContent"));
        return;
    }
    if (m_view != nullptr) {
        m_view->hide();
        disconnect(m_view, &QWebView::loadFinished, this, &DLStrategyWebView::finishHTMLLoading);
        disconnect(m_view->page(), &QWebPage::unsupportedContent, this,
                   &DLStrategyWebView::on_unsupportedContent);
    }
    if (m_reloadTimer.isActive()) {
        logForPage(QStringLiteral("stopping reload timer"));
        m_reloadTimer.stop();
    }
    // Held like the plain GET's reply, so killReply releases it once the
    // downloader is done.
    killReply();
    m_pageReply = reply;
    m_replyHandled = true;
    connect(reply, &QObject::destroyed, this, &DLStrategyWebView::onReplyDestroyed);
    handOver(reply);
}

// The strategy in charge of the current site: its link, and its page when
// it is a site page.
void DLStrategyWebView::setStrategy(const QString& link)
{
    m_strategyLink = link;
    logForPage(QStringLiteral("Strategy link: %1").arg(utilities::shownLink(m_strategyLink)));
    m_policy->setStrategy(link);
    m_policy->setStrategyPage(isPageStrategy() ? strategyLinkUrl() : QUrl());
}

void DLStrategyWebView::useBuiltInStrategy()
{
    dropScriptFetch();
    setStrategy(scriptForSite(siteName(m_currentUrl)));
    // The script held so far belongs to the strategy that failed.
    if (!isPageStrategy()) {
        holdScript(m_strategyLink.isEmpty() ? QString() : readTextFile(m_strategyLink));
    }
    closeView();
    downloadWithSiteInfoImpl();
}

// Covers the whole job, the page browser included, whatever its pages keep
// doing. The site's own waiting time, counted down in the list, and a page
// the user has in front of them are not the strategy's; the strategy the
// settings name gives way to the built-in one, which gets an interval of
// its own.
void DLStrategyWebView::on_strategyMayHanged()
{
    if (!m_hangGuardArmed) {
        return;
    }
    if (m_countdownTimer.isActive()) {
        restartHangGuard();
        return;
    }
    const bool networkLink = utilities::isUrl(m_strategyLink);
    if (m_view != nullptr) {
        if (m_view->isVisible()) {
            return;
        }
        if (isPageStrategy() && networkLink) {
            useBuiltInStrategy();
            restartHangGuard();
            return;
        }
    } else if (!isPageStrategy() && networkLink) {
        useBuiltInStrategy();
        restartHangGuard();
        return;
    }
    logForPage(QStringLiteral("DLStrategyWebView::on_strategyMayHanged") +
               " is acting: Hanged, waiting too much... enough!");
    killReply();
    emit ErrorHappened(ErrorCode::HANGED, QString());
}

void DLStrategyWebView::restartHangGuard()
{
    m_hangGuard.start();
}

void DLStrategyWebView::setRemainingTime(int remainingSeconds)
{
    if (remainingSeconds == 0) {
        m_remainingSeconds = 0;
    } else if (!m_countdownTimer.isActive()) {
        m_remainingSeconds = remainingSeconds;
        m_countdownTimer.start(1000);
    } else if (qAbs(remainingSeconds - m_remainingSeconds) > 2) {
        m_remainingSeconds = remainingSeconds;
    }
    logForPage("in setRemainingTime(); remainingSeconds = " + QString::number(remainingSeconds));
}

void DLStrategyWebView::startCountdown(int remainingSeconds)
{
    logForPage("in startCountdown(); remainingSeconds = " + QString::number(remainingSeconds));
    setRemainingTime(remainingSeconds > 0 ? remainingSeconds : 0);
}

void DLStrategyWebView::on_remainingTimeChange()
{
    if (m_remainingSeconds <= 0) {
        m_countdownTimer.stop();
    } else {
        --m_remainingSeconds;
    }
    emit RemainingTimeChange(m_remainingSeconds);
}

void DLStrategyWebView::reloadScriptAfter(int timeout)
{
    logForPage("in reloadScriptAfter(); timeout = " + QString::number(timeout));
    m_reloadTimer.start(qMax(0, timeout));
}

void DLStrategyWebView::on_reloadScript()
{
    logForPage(QStringLiteral("DLStrategyWebView::on_reloadScript"));
    QWebFrame* frame = bridgeFrame();
    if (frame != nullptr) {
        runScriptIn(frame);
    }
}

// The page browser is held to the site like the script requests: a page
// that leaves it ends the job, as a GetPage of another site does.
void DLStrategyWebView::on_pageLeftSite(const QUrl& url)
{
    if (sender() != m_pageBrowser) {
        return;
    }
    dropPageBrowser();
    emit ErrorHappened(ErrorCode::SCRIPT_ERROR, utilities::shownAddress(url));
}

// A page whose script never returned is one no strategy can handle: the
// window's goes to the user, without its scripts; the page browser's cannot.
void DLStrategyWebView::on_pageScriptStopped()
{
    if (m_view != nullptr && sender() == m_view->page()) {
        showPage();
        return;
    }
    emit ErrorHappened(ErrorCode::SCRIPT_ERROR, QStringLiteral("the page's script ran too long"));
}

// The pages go, the window's too, so that the engine can give their memory
// back; the link waits for the user.
void DLStrategyWebView::letPagesGoForMemory(qint64 grown)
{
    qWarning().noquote() << QStringLiteral("DLStrategyWebView: the program took on more than %1 "
                                           "MiB while the pages of %2 ran (%3 MiB since they "
                                           "began); they are let go")
                                .arg(PageMemoryWatch::instance().bound() / (1024 * 1024))
                                .arg(utilities::shownAddress(m_startUrl))
                                .arg(grown / (1024 * 1024));
    dropPageBrowser();
    closeView();
    killReply();
    emit ErrorHappened(ErrorCode::HTML_LOADING_ERROR,
                       QStringLiteral("the page used too much memory"));
}

void DLStrategyWebView::holdScript(const QString& script)
{
    m_script = script;
    m_scriptSite = siteName(m_currentUrl);
}

// A site script, the strategy's or one a page applied, runs only in the
// documents of the site it was given for.
bool DLStrategyWebView::runScriptIn(QWebFrame* frame)
{
    if (m_script.isEmpty()) {
        return false;
    }
    if (!belongsToSite(frame->url(), m_scriptSite)) {
        logForPage("DLStrategyWebView: the script of " + m_scriptSite + " does not run in " +
                   utilities::shownAddress(frame->url()));
        return false;
    }
    logForPage(QStringLiteral("invoking evaluateJavaScript()"));
    frame->evaluateJavaScript(m_script);
    return true;
}

void DLStrategyWebView::showPage()
{
    logForPage(QStringLiteral("DLStrategyWebView::showPage()"));
    if (m_view == nullptr) {
        createWebView();
        m_view->load(m_startUrl);
    }
    m_view->showNormal();
}

void DLStrategyWebView::closeView()
{
    logForPage(QStringLiteral("%1 for url=%2, m_view=%3, called %4")
                   .arg(QStringLiteral("DLStrategyWebView::closeView"),
                        utilities::shownAddress(m_startUrl), addressOf(m_view),
                        callerOf(sender())));
    if (m_view == nullptr) {
        return;
    }
    DLWebView* view = m_view;
    m_view = nullptr;
    // Nothing the closing page still does may drive this browser.
    view->disconnect(this);
    view->page()->disconnect(this);
    view->page()->mainFrame()->disconnect(this);
    retirePage(view->page());
    view->stop();
    view->close();
    // A script of the page waits on its dialog: the page goes once the
    // script has it back.
    ScriptedPage* page = view->scriptedPage();
    if (page->inDialog()) {
        logForPage(QStringLiteral("DLStrategyWebView::closeView: closed the dialog its script "
                                  "waits on; the page goes once the script has it back"));
        connect(page, &ScriptedPage::dialogsClosed, view, &QObject::deleteLater);
        page->closeDialogs();
    } else {
        view->deleteLater();
    }
    m_closedViews.removeAll(QPointer<DLWebView>());
    m_closedViews.append(view);
}

void DLStrategyWebView::on_webViewClose()
{
    closeView();
    emit ErrorHappened(ErrorCode::MANUALLY_CLOSED, QString());
}

void DLStrategyWebView::endOfJob()
{
    PageMemoryWatch::instance().forget(this);
    m_hangGuardArmed = false;
    m_hangGuard.stop();
    m_countdownTimer.stop();
    m_requestHeaders.clear();
    const QObject* caller = sender();
    logForPage(QStringLiteral("DLStrategyWebView::endOfJob") + " " +
               utilities::shownAddress(m_currentUrl) +
               (caller != nullptr ? " called from " + caller->objectName()
                                  : QStringLiteral(" called directly")));
    endPageWork();
}

// What the job's pages started ends with it, whatever ended it: the page
// browser goes, and every request under way ends but a reply handed over to
// the downloader. A page window that handed a reply over stays, hidden and
// without its scripts; the engine is still in the load that handed it over,
// so that page's requests end from the event loop.
void DLStrategyWebView::endPageWork()
{
    dropScriptFetch();
    dropPageBrowser();
    if (m_pageReply != m_handedOver) {
        killReply();
    }
    if (m_view == nullptr) {
        m_networkManager.endRequests(m_handedOver);
        return;
    }
    retirePage(m_view->page());
    QMetaObject::invokeMethod(
        &m_networkManager, [this, kept = m_handedOver] { m_networkManager.endRequests(kept); },
        Qt::QueuedConnection);
}

void DLStrategyWebView::killReply()
{
    if (m_pageReply == nullptr) {
        return;
    }
    logForPage(QStringLiteral("DLStrategyWebView::killReply") + "called for " +
               utilities::shownAddress(m_startUrl));
    QNetworkReply* reply = m_pageReply;
    m_pageReply = nullptr;
    dropPageBody();
    disconnect(reply, &QNetworkReply::readyRead, this, &DLStrategyWebView::on_dataReady);
    disconnect(reply, &QNetworkReply::finished, this, &DLStrategyWebView::on_loadFinished);
    disconnect(reply, &QObject::destroyed, this, &DLStrategyWebView::onReplyDestroyed);
    // An error already reported, or an HTTP error status still on its way to
    // the reply, must not be followed by the abort's own error.
    const bool failing = reply->error() != QNetworkReply::NoError ||
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
    if (!reply->isFinished() && !failing) {
        reply->abort();
    }
    reply->deleteLater();
}

void DLStrategyWebView::onReplyDestroyed(QObject* reply)
{
    if (reply == m_pageReply) {
        logForPage(
            QStringLiteral("%1: cleaning up reply = %2")
                .arg(QStringLiteral("DLStrategyWebView::onReplyDestroyed"), addressOf(reply)));
        m_pageReply = nullptr;
    }
}

void DLStrategyWebView::on_auth(QNetworkReply* reply, QAuthenticator* authenticator)
{
    logForPage(QStringLiteral("Authentication request"));
    m_authHelper->authenticationRequired(authenticator,
                                         reply != nullptr ? reply->url().host() : QString());
}

void DLStrategyWebView::on_proxyauth(const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    logForPage(QStringLiteral("Proxy authentication request"));
    m_authHelper->proxyAuthenticationRequired(authenticator, proxy.hostName());
}

void DLStrategyWebView::on_AttachObject()
{
    logForPage(QStringLiteral("DownloadStrategyWebView::on_AttachObject"));
    auto* frame = qobject_cast<QWebFrame*>(sender());
    if (m_view != nullptr && frame == m_view->page()->mainFrame()) {
        offerBridge(frame);
    }
}

void DLStrategyWebView::offerBridge(QWebFrame* frame)
{
    PageDocument::renew(frame);
    const bool holds = m_policy->mayHold(frame->url());
    if (holds) {
        frame->addToJavaScriptWindowObject(QStringLiteral("globalObj"), this);
    } else {
        logForPage("DLStrategyWebView::offerBridge: no bridge for " +
                   utilities::shownAddress(frame->url()));
    }
    m_policy->documentCleared(frame, holds);
}

void DLStrategyWebView::js_ErrorHappened(int err)
{
    logForPage(QStringLiteral("DLStrategyWebView::js_ErrorHappened: %1").arg(err));
    emit ErrorHappened(ErrorCode::SCRIPT_ERROR, QString());
}

void DLStrategyWebView::log(const QString& msg)
{
    logForPage("Parse script: " + msg);
}

// The job's lines: a page writes them, or makes the bridge write them, as
// often as it likes. Whether the line was written.
bool DLStrategyWebView::logForPage(const QString& line)
{
    return m_policy->write(line);
}

QString DLStrategyWebView::getUsername()
{
    return mayReadAccount() ? m_credentials.login : QString();
}

QString DLStrategyWebView::getPassword()
{
    return mayReadAccount() ? m_credentials.password : QString();
}

bool DLStrategyWebView::mayReadAccount()
{
    QWebFrame* frame = bridgeFrame();
    const bool hasAccount = !m_credentials.login.isEmpty() || !m_credentials.password.isEmpty();
    return frame != nullptr && hasAccount && m_policy->mayReadAccount(frame->url());
}

QString DLStrategyWebView::getSettings()
{
    return m_settings;
}

QString DLStrategyWebView::getUrl()
{
    return m_currentUrl.toString();
}

void DLStrategyWebView::HttpSend(const QString& url, const QString& jsCallback)
{
    logForPage("HttpSend url = " + utilities::shownLink(url) + " callback =" + jsCallback);
    JSReply::Context context = replyContext();
    if (context.document.frame() == nullptr) {
        return;
    }
    const QUrl address(url);
    if (!isWebUrl(address)) {
        logForPage(QStringLiteral("DLStrategyWebView::HttpSend: not a web link"));
        JSReply::failLater(std::move(context), jsCallback, QNetworkReply::ProtocolUnknownError);
        return;
    }
    if (!m_policy->mayReach(address, "DLStrategyWebView::HttpSend")) {
        JSReply::failLater(std::move(context), jsCallback, QNetworkReply::ContentAccessDenied);
        return;
    }
    new JSReply(m_networkManager.get(download::requestForEncodedAnswer(QNetworkRequest(address))),
                jsCallback, std::move(context));
}

void DLStrategyWebView::HttpSendBody(const QString& url, const QString& body,
                                     const QString& jsCallback)
{
    logForPage("HttpSend url = " + utilities::shownLink(url) + " callback =" + jsCallback);
    logForPage(QStringLiteral("HttpSend body of %1 characters").arg(body.size()));
    const QUrl address(url);
    QNetworkRequest request = download::requestForEncodedAnswer(QNetworkRequest(address));
    for (auto header = m_requestHeaders.cbegin(); header != m_requestHeaders.cend(); ++header) {
        request.setRawHeader(header.key().toLatin1(), header.value().toLatin1());
    }
    m_requestHeaders.clear();
    JSReply::Context context = replyContext();
    if (context.document.frame() == nullptr) {
        return;
    }
    if (!isWebUrl(address)) {
        logForPage(QStringLiteral("DLStrategyWebView::HttpSendBody: not a web link"));
        JSReply::failLater(std::move(context), jsCallback, QNetworkReply::ProtocolUnknownError);
        return;
    }
    if (!m_policy->mayReach(address, "DLStrategyWebView::HttpSendBody")) {
        JSReply::failLater(std::move(context), jsCallback, QNetworkReply::ContentAccessDenied);
        return;
    }
    new JSReply(m_networkManager.post(request, body.toLocal8Bit()), jsCallback, std::move(context));
}

void DLStrategyWebView::SetRequestHeader(const QString& name, const QString& value)
{
    const QString refused = QStringLiteral("DLStrategyWebView::SetRequestHeader: refused a header "
                                           "of %1 and %2 characters: ")
                                .arg(name.size())
                                .arg(value.size());
    if (!isHeaderName(name) || !isHeaderValue(value)) {
        logForPage(refused + QStringLiteral("not a header name and value"));
        return;
    }
    QMap<QString, QString> headers = m_requestHeaders;
    headers.insert(name, value);
    int characters = 0;
    for (auto header = headers.cbegin(); header != headers.cend(); ++header) {
        characters += header.key().size() + header.value().size();
    }
    if (headers.size() > kMaxRequestHeaders || characters > kMaxRequestHeaderCharacters) {
        logForPage(refused + QStringLiteral("more than %1 headers or %2 characters")
                                 .arg(kMaxRequestHeaders)
                                 .arg(kMaxRequestHeaderCharacters));
        return;
    }
    const QString shown = utilities::isSecretHeader(name.toLatin1())
                              ? QStringLiteral("<%1 characters>").arg(value.size())
                              : value;
    logForPage("SetRequestHeader name = " + name + " value =" + shown);
    m_requestHeaders = headers;
}

void DLStrategyWebView::ApplyJS(const QString& js)
{
    logForPage("Try to download by using JS = " + utilities::shownLink(js));
    const QString link = resolveStrategyLink(m_strategyLink, js);
    if (!mayHandOverTo(link, "DLStrategyWebView::ApplyJS")) {
        return;
    }
    dropPageBrowser();
    closeView();
    m_strategyLink = link;
    m_policy->setStrategy(link);
    if (getScript()) {
        downloadSimpleImpl();
    } else {
        connect(this, &DLStrategyWebView::ScriptDownloaded, this,
                &DLStrategyWebView::downloadSimpleImpl);
    }
}

void DLStrategyWebView::GetPage(const QString& url, const QString& js)
{
    if (!m_policy->mayReach(QUrl(url), "DLStrategyWebView::GetPage")) {
        emit ErrorHappened(ErrorCode::SCRIPT_ERROR, utilities::shownLink(url));
        return;
    }
    const bool resourceStrategy = m_strategyLink.startsWith(QLatin1Char(':'));
    const QString jsLink = js.isEmpty() ? QString() : resolveStrategyLink(m_strategyLink, js);
    if (!jsLink.isEmpty() && !mayHandOverTo(jsLink, "DLStrategyWebView::GetPage")) {
        return;
    }
    if (m_view != nullptr) {
        closeView();
    }
    if (m_pageBrowser == nullptr) {
        m_pageBrowser = new Browser(m_policy, this);
        connect(m_pageBrowser, &Browser::documentCleared, this, &DLStrategyWebView::offerBridge);
        installSharedCookieJar(m_pageBrowser->view()->page()->networkAccessManager());
        connect(m_pageBrowser, &Browser::leftSite, this, &DLStrategyWebView::on_pageLeftSite);
        connect(m_pageBrowser, &Browser::scriptStopped, this,
                &DLStrategyWebView::on_pageScriptStopped);
    }
    if (resourceStrategy) {
        // jsLink is already a resource path.
        m_pageBrowser->NavigateHavingScriptLoaded(
            url, readTextFile(js.isEmpty() ? QStringLiteral(":") : jsLink));
    } else {
        m_pageBrowser->Navigate(url, jsLink);
    }
}

QString DLStrategyWebView::GetCookie(const QString& url, const QString& name)
{
    if (!m_policy->mayReach(QUrl(url), "DLStrategyWebView::GetCookie")) {
        return QString();
    }
    const QByteArray wanted = name.toLatin1();
    const QList<QNetworkCookie> cookies = m_networkManager.cookieJar()->cookiesForUrl(QUrl(url));
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == wanted) {
            return QString::fromLatin1(cookie.value());
        }
    }
    return QString();
}

void DLStrategyWebView::SetCookie(const QString& url, const QString& name, const QString& value)
{
    if (!m_policy->mayReach(QUrl(url), "DLStrategyWebView::SetCookie")) {
        return;
    }
    QString whyNot;
    if (!sharedCookieJar.setPageCookie(QUrl(url), name, value, &whyNot)) {
        logForPage(QStringLiteral("DLStrategyWebView::SetCookie: refused, ") + whyNot + ": " +
                   utilities::shownAddress(QUrl(url)));
    }
}

QUrl DLStrategyWebView::strategyLinkUrl() const
{
    // A resource path is no URL; as a page address it is the qrc: URL.
    if (m_strategyLink.startsWith(QLatin1Char(':'))) {
        return QUrl(QStringLiteral("qrc") + m_strategyLink);
    }
    return QUrl(m_strategyLink);
}

// The main frame of the page that holds the bridge: the page window's, else
// the page browser's. The two never hold it at once, and a closing page runs
// no more script, so a call comes from the document this frame holds.
QWebFrame* DLStrategyWebView::bridgeFrame() const
{
    if (m_view != nullptr) {
        return m_view->page()->mainFrame();
    }
    if (m_pageBrowser != nullptr) {
        return m_pageBrowser->frame();
    }
    return nullptr;
}

JSReply::Context DLStrategyWebView::replyContext()
{
    const QPointer<DLStrategyWebView> bridge(this);
    JSReply::Context context;
    context.document = PageDocument(bridgeFrame());
    context.policy = m_policy;
    context.budget = m_answerBudget;
    context.holdAnswer = [bridge](QString text) {
        if (!bridge.isNull()) {
            bridge->m_heldAnswer = std::move(text);
        }
    };
    return context;
}

QString DLStrategyWebView::takeAnswer()
{
    return std::exchange(m_heldAnswer, QString());
}

bool DLStrategyWebView::isSameSite(const QString& first, const QString& second)
{
    return ::isSameSite(QUrl(first), QUrl(second));
}

// Nothing a page that goes still does may reach the bridge or be answered.
void DLStrategyWebView::retirePage(QWebPage* page)
{
    page->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    PageDocument::close(page->mainFrame());
    m_policy->retire(page->mainFrame());
}

void DLStrategyWebView::dropPageBrowser()
{
    if (m_pageBrowser != nullptr) {
        retirePage(m_pageBrowser->view()->page());
        // Its page's requests end as it goes.
        m_pageBrowser->deleteLater();
        m_pageBrowser = nullptr;
    }
}

download::LineLog DLStrategyWebView::pageLog()
{
    return BridgePolicy::lineLog(m_policy);
}

// A site page hands over only to a strategy (ApplyJS, GetPage's script); a
// refusal ends the job, as the page has nothing to wait for.
bool DLStrategyWebView::mayHandOverTo(const QString& resolvedLink, const char* call)
{
    if (m_policy->namesStrategy(resolvedLink, call)) {
        return true;
    }
    emit ErrorHappened(ErrorCode::SCRIPT_ERROR, utilities::shownLink(resolvedLink));
    return false;
}
