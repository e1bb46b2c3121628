#include "pagedocument.h"

#include <QVariant>
#include <QWebFrame>

namespace {

const char kDocumentProperty[] = "fennowDocument";

quint64 serialOf(const QWebFrame* frame)
{
    return frame->property(kDocumentProperty).toULongLong();
}

} // namespace

PageDocument::PageDocument(QWebFrame* frame)
    : m_frame(frame)
    , m_serial(frame != nullptr ? serialOf(frame) : 0)
{}

void PageDocument::renew(QWebFrame* frame)
{
    // GUI thread only, like the frames.
    static quint64 lastSerial = 0;
    frame->setProperty(kDocumentProperty, ++lastSerial);
}

void PageDocument::close(QWebFrame* frame)
{
    frame->setProperty(kDocumentProperty, QVariant());
}

QWebFrame* PageDocument::frame() const
{
    if (m_frame.isNull() || m_serial == 0 || serialOf(m_frame) != m_serial) {
        return nullptr;
    }
    return m_frame.data();
}
