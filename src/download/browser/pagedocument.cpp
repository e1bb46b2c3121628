#include "pagedocument.h"

#include <QUrl>
#include <QVariant>
#include <QWebFrame>

#include "sites/sitehelpers.h"

namespace {

const char kDocumentProperty[] = "fennowDocument";
// The address of the frame's previous document.
const char kAddressProperty[] = "fennowDocumentAddress";

} // namespace

quint64 PageDocument::orderOf(const QWebFrame* frame)
{
    return frame->property(kDocumentProperty).toULongLong();
}

PageDocument::PageDocument(QWebFrame* frame)
    : m_frame(frame)
    , m_serial(frame != nullptr ? orderOf(frame) : 0)
{}

void PageDocument::renew(QWebFrame* frame)
{
    // GUI thread only, like the frames.
    static quint64 lastSerial = 0;
    frame->setProperty(kDocumentProperty, ++lastSerial);
    // The window's name outlives its document. As browsers do, what a page
    // of one site left there does not reach a document of another site.
    const QUrl previous = frame->property(kAddressProperty).toUrl();
    if (!previous.isEmpty() && !isSameSite(previous, frame->url())) {
        frame->evaluateJavaScript(QStringLiteral("window.name = '';"));
    }
    frame->setProperty(kAddressProperty, frame->url());
}

void PageDocument::close(QWebFrame* frame)
{
    frame->setProperty(kDocumentProperty, QVariant());
}

QWebFrame* PageDocument::frame() const
{
    if (m_frame.isNull() || m_serial == 0 || orderOf(m_frame) != m_serial) {
        return nullptr;
    }
    return m_frame.data();
}
