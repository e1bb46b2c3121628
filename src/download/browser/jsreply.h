#pragma once

#include <functional>
#include <memory>

#include <QNetworkReply>
#include <QObject>
#include <QString>

#include "browser/pagedocument.h"
#include "network/boundedanswer.h"

// Hands the answer of one script request back to the page as a call of the
// script's callback function: callback(1, body) on success, callback(0, '')
// when the finished reply carries an error, callback(false, '<error number>')
// when the request failed. The callback is called exactly once, in the
// main-frame document that made the request, or not at all when that
// document has gone; then the object deletes itself and its reply. The
// answer is read as it arrives and held within the page size limit and the
// job's budget for answers held at once; a larger one, or a redirect to an
// address the bridge refuses, fails.
class BridgePolicy;

class JSReply : public QObject
{
    Q_OBJECT

public:
    // Puts a body where the callback call reads it (hand-over text below);
    // an empty text takes back what was not read.
    using HoldAnswer = std::function<void(QString)>;

    struct Context
    {
        PageDocument document;
        // Where a redirect may go, and the job's log; none: no redirect is
        // followed and the lines go to the plain log.
        std::shared_ptr<BridgePolicy> policy;
        std::shared_ptr<download::AnswerBudget> budget;
        // Unset: the body is written into the call as a string literal.
        HoldAnswer holdAnswer;
    };

    // What a callback call reads a held body with.
    static const char kHandOver[];

    JSReply(QNetworkReply* reply, const QString& callback, Context context, int redirects = 0);
    ~JSReply() override;

    // A request that was refused before it was sent: callback(false, code),
    // called from the event loop like any other answer.
    static void failLater(Context context, const QString& callback,
                          QNetworkReply::NetworkError code);

public slots:
    void on_replyFinished();
    void on_error(QNetworkReply::NetworkError code);

private:
    void on_readyRead();
    // Takes in what has arrived; false when the answer has been refused.
    bool takeAnswer();
    // Drops the reply, unfinished as it is, and answers callback(false, code).
    void refuse(QNetworkReply::NetworkError code, const QString& why);
    // loggable, when given, stands for the call in the log.
    void call(const QString& call, const QString& loggable = QString());
    void answer(QString body);
    void log(const QString& line) const;
    void release();

    QNetworkReply* m_reply;
    QString m_callback;
    Context m_context;
    int m_redirects;
    download::BoundedAnswer m_answer;
    // What of the job's answer budget this answer holds.
    qint64 m_reserved = 0;
};

// text as the body of a single-quoted JavaScript string literal whose value is
// exactly text.
QString escapeForJavaScriptString(const QString& text);
