#pragma once

#include <functional>
#include <memory>

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include "browser/boundedanswer.h"

class QWebPage;

// Hands the answer of one script request back to the page as a call of the
// script's callback function: callback(1, body) on success, callback(0, '')
// when the finished reply carries an error, callback(false, '<error number>')
// when the request failed. The callback is called exactly once (or not at
// all when the page is gone); then the object deletes itself and its reply.
// The answer is read as it arrives and held within the page size limit; a
// larger one, or a redirect to an address the bridge refuses, fails.
class JSReply : public QObject
{
    Q_OBJECT

public:
    // Whether a redirect may be followed to the address.
    using AddressCheck = std::function<bool(const QUrl&)>;

    JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback, AddressCheck mayFollow);

    // A request that was refused before it was sent: callback(false, code),
    // called from the event loop like any other answer.
    static void failLater(QWebPage* page, const QString& callback,
                          QNetworkReply::NetworkError code);

public slots:
    void on_replyFinished();
    void on_error(QNetworkReply::NetworkError code);

private:
    JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback, AddressCheck mayFollow,
            int redirects);

    void on_readyRead();
    // Takes in what has arrived; false when the answer has been refused.
    bool takeAnswer();
    // Drops the reply, unfinished as it is, and answers callback(false, code).
    void refuse(QNetworkReply::NetworkError code, const QString& why);
    // loggable, when given, stands for the call in the log.
    void call(const QString& call, const QString& loggable = QString());
    void release();

    QPointer<QWebPage> m_page;
    QNetworkReply* m_reply;
    QString m_callback;
    AddressCheck m_mayFollow;
    int m_redirects;
    download::detail::BoundedAnswer m_answer;
};

// text as the body of a single-quoted JavaScript string literal whose value is
// exactly text.
QString escapeForJavaScriptString(const QString& text);
