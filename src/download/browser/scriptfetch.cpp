/*
 * Fetches one script and feeds each chunk to a body bounded at the page size; the reply's signals
 * drive it, and every ending path goes through releaseReply, so arrived or failed comes once.
 */
#include "scriptfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "utilities/utilities.h"

ScriptFetch::ScriptFetch(QNetworkAccessManager* manager, const QUrl& url, const QString& named,
                         download::LineLog log, QObject* parent)
    : QObject(parent)
    , m_reply(manager->get(QNetworkRequest(url)))
    , m_url(url)
    , m_named(named)
    , m_log(log)
    , m_body(download::kMaxPageBytes, std::move(log))
{
    // Each chunk goes to the bounded body, so an oversized script is refused before it has all
    // arrived.
    connect(m_reply, &QNetworkReply::readyRead, this, &ScriptFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ScriptFetch::onFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &ScriptFetch::onError);
}

bool ScriptFetch::fromCache() const
{
    return m_fromCache;
}

void ScriptFetch::abandon()
{
    disconnect();
    releaseReply();
    deleteLater();
}

void ScriptFetch::onReadyRead()
{
    take();
}

void ScriptFetch::onFinished()
{
    // m_reply is null once an error or an oversized chunk released it; the last chunk is taken
    // before the text is read.
    if (m_reply == nullptr || !take()) {
        return;
    }
    m_fromCache = m_reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    const QString script = utilities::latin1UpToNul(m_body.takeBody());
    // Released before emitting, so a handler that calls abandon finds nothing left to abort.
    releaseReply();
    emit arrived(script);
}

void ScriptFetch::onError()
{
    releaseReply();
    emit failed();
}

// A script larger than a page fails as one that cannot be fetched.
bool ScriptFetch::take()
{
    if (m_body.take(m_reply)) {
        return true;
    }
    download::writeLine(m_log, m_named + QStringLiteral(" is refused, ") +
                                   m_body.failure(QStringLiteral("script")));
    releaseReply();
    emit failed();
    return false;
}

void ScriptFetch::releaseReply()
{
    if (m_reply == nullptr) {
        return;
    }
    // Disconnected first so abort's signals never re-enter this object.
    m_reply->disconnect(this);
    // A reply that has reported its error must not be aborted again.
    if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError) {
        m_reply->abort();
    }
    m_reply->deleteLater();
    m_reply = nullptr;
}
