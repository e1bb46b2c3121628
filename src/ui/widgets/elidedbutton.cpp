#include "elidedbutton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

ElidedButton::ElidedButton(QWidget* parent)
    : QPushButton(parent)
{}

void ElidedButton::setText(const QString& text)
{
    m_fullText = text;
    measure();
    elideTo(width());
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    elideTo(event->size().width());
    QPushButton::resizeEvent(event);
}

void ElidedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        measure();
    }
    QPushButton::changeEvent(event);
}

void ElidedButton::measure()
{
    m_textSize = fontMetrics().size(Qt::TextSingleLine, m_fullText);
    setMaximumWidth(m_textSize.width());
    resize(m_textSize);
}

void ElidedButton::elideTo(int width)
{
    const QMargins margins = contentsMargins();
    const int available = width - margins.left() - margins.right();
    QString elided = fontMetrics().elidedText(m_fullText, Qt::ElideRight, available);
    if (elided.isEmpty()) {
        elided = QStringLiteral("...");
    }
    if (text() != elided) {
        QPushButton::setText(elided);
        update();
    }
}
