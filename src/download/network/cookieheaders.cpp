/*
 * Merges an answer's repeated Set-Cookie headers into one before a Qt HTTP reply on the current
 * thread takes them in. An event filter on the reply waits for the queued call to the reply's
 * header slot, found by its normalized signature. It edits the header list that call carries in
 * place, then lets the call through.
 */
#include "network/cookieheaders.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPair>
#include <QThread>
#include <QtCore/private/qobject_p.h>

namespace download {

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The slot by which Qt's HTTP reply takes in what its network thread read of
// an answer; -1 for a reply that has none.
int metaDataSlot(const QMetaObject* type)
{
    static const QByteArray signature =
        QMetaObject::normalizedSignature("replyDownloadMetaData(QList<QPair<QByteArray,QByteArray> "
                                         ">,int,QString,bool,QSharedPointer<char>,qint64,qint64,"
                                         "bool)");
    return type->indexOfMethod(signature.constData());
}

bool isSetCookie(const QByteArray& name)
{
    return name.compare("set-cookie", Qt::CaseInsensitive) == 0;
}

// The Set-Cookie headers as one, where the last of them was, joined with
// line ends as the reply would join them.
void joinCookies(HeaderList& headers)
{
    // One pass counts the Set-Cookie headers, notes the last one and sums their lengths plus one
    // line end each, so the joined value is reserved once: "a=1" and "b=2" give 8 for the 7 bytes
    // of "a=1\nb=2".
    int count = 0;
    int last = -1;
    int bytes = 0;
    for (int i = 0; i < headers.size(); ++i) {
        if (isSetCookie(headers.at(i).first)) {
            ++count;
            last = i;
            bytes += headers.at(i).second.size() + 1;
        }
    }
    // Fewer than two leaves the list as it is.
    if (count < 2) {
        return;
    }
    QByteArray joined;
    joined.reserve(bytes);
    HeaderList kept;
    kept.reserve(headers.size() - count + 1);
    for (int i = 0; i < headers.size(); ++i) {
        const QPair<QByteArray, QByteArray>& header = headers.at(i);
        if (!isSetCookie(header.first)) {
            kept.append(header);
            continue;
        }
        if (!joined.isEmpty()) {
            joined += '\n';
        }
        joined += header.second;
        // The joined value takes the last Set-Cookie's place and name spelling, and the earlier
        // ones are dropped.
        if (i == last) {
            kept.append(qMakePair(header.first, joined));
        }
    }
    headers.swap(kept);
}

class CookieHeaderJoin : public QObject
{
public:
    CookieHeaderJoin(QNetworkReply* reply, int slot)
        : QObject(reply)
        , m_slot(slot)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall) {
            auto* call = dynamic_cast<QMetaCallEvent*>(event);
            // Only a call to the header slot whose argument has the header list's type is edited.
            if (call != nullptr && call->id() == m_slot && call->args() != nullptr &&
                call->args()[1] != nullptr && call->types()[1] == qMetaTypeId<HeaderList>()) {
                joinCookies(*static_cast<HeaderList*>(call->args()[1]));
            }
        }
        // The event is never consumed, so the reply still runs the call.
        return QObject::eventFilter(watched, event);
    }

private:
    int m_slot;
};

} // namespace

void joinCookieHeaders(QNetworkReply* reply)
{
    // Only replies that have not finished and live on this thread are watched.
    if (reply == nullptr || reply->isFinished() || reply->thread() != QThread::currentThread()) {
        return;
    }
    const int slot = metaDataSlot(reply->metaObject());
    if (slot >= 0) {
        // The filter is parented to the reply and goes with it.
        reply->installEventFilter(new CookieHeaderJoin(reply, slot));
    }
}

} // namespace download
