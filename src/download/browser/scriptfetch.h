#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "network/boundedanswer.h"
#include "network/linelog.h"

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one script (a site's strategy script, or the script of a second
// page) and holds it within the page size limit as it arrives: a larger one,
// one that cannot be undone from its encoding, and one the network fails
// are refused alike, as a script that cannot be fetched. Reports once:
// arrived or failed. The owner lets it go with abandon().
class ScriptFetch : public QObject
{
    Q_OBJECT

public:
    // named: how the log names the script, with whose it is ("Browser: the
    // script").
    ScriptFetch(QNetworkAccessManager* manager, const QUrl& url, const QString& named,
                download::LineLog log, QObject* parent = nullptr);

    // Whether the answer came from the disk cache.
    bool fromCache() const;
    QUrl url() const { return m_url; }
    // Stops a fetch under way at once and reports nothing more; the object
    // goes from the event loop.
    void abandon();

signals:
    // The script's text up to its first NUL.
    void arrived(const QString& script);
    void failed();

private:
    void onReadyRead();
    void onFinished();
    void onError();
    bool take();
    void releaseReply();

    QNetworkReply* m_reply;
    QUrl m_url;
    QString m_named;
    download::LineLog m_log;
    download::BoundedAnswer m_body;
    bool m_fromCache = false;
};
