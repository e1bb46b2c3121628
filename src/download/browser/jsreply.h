#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebPage;

// Hands the answer of one script request back to the page as a call of the
// script's callback function: callback(1, body) on success, callback(0, '')
// when the finished reply carries an error, callback(false, '<error number>')
// when the request failed. The callback is called exactly once (or not at
// all when the page is gone); then the object deletes itself and its reply.
class JSReply : public QObject
{
    Q_OBJECT

public:
    JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback);

    // A request that was refused before it was sent: callback(false, code),
    // called from the event loop like any other answer.
    static void failLater(QWebPage* page, const QString& callback,
                          QNetworkReply::NetworkError code);

public slots:
    void on_replyFinished();
    void on_error(QNetworkReply::NetworkError code);

private:
    JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback, int redirects);

    // loggable, when given, stands for the call in the log.
    void call(const QString& call, const QString& loggable = QString());
    void release();

    QPointer<QWebPage> m_page;
    QNetworkReply* m_reply;
    QString m_callback;
    int m_redirects;
};

// text as the body of a single-quoted JavaScript string literal whose value is
// exactly text.
QString escapeForJavaScriptString(const QString& text);
