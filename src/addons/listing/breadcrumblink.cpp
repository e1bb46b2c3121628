#include "listing/breadcrumblink.h"

void BreadcrumbLink::setText(const QString& text)
{
    m_fullText = text;
    ElidedButton::setText(text);
    updateGeometry();
}

QSize BreadcrumbLink::sizeHint() const
{
    QSize size = ElidedButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    size.setWidth(size.width() - metrics.horizontalAdvance(text()) +
                  metrics.horizontalAdvance(m_fullText));
    return size;
}

QSize BreadcrumbLink::minimumSizeHint() const
{
    return minimumSize();
}
