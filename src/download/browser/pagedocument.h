#pragma once

#include <QPointer>
#include <QtGlobal>

class QWebFrame;

// One document of a main frame. A script call remembers the document that
// made it, so that its answer goes back to that document and to no other:
// not to the next page the frame loads, nor to a sub-frame that has focus.
class PageDocument
{
public:
    PageDocument() = default;
    // The document frame holds now.
    explicit PageDocument(QWebFrame* frame);

    // Marks that frame holds a new document (its window object was cleared);
    // a document of another site than the last one starts without the
    // window name that one left.
    static void renew(QWebFrame* frame);
    // Marks that frame's document has gone and no other follows (the page
    // is closing).
    static void close(QWebFrame* frame);

    // The frame while it still holds this document; null once it has gone.
    QWebFrame* frame() const;

private:
    // The serial number of frame's document; 0 when none was marked.
    static quint64 orderOf(const QWebFrame* frame);

    QPointer<QWebFrame> m_frame;
    quint64 m_serial = 0;
};
