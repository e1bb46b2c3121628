/*
 * Keeps the full text apart from the one shown. measure() finds the text's one-line size and the
 * width the style adds around it, and caps the button's maximum width at their sum. elideTo()
 * shows as much of the text as fits the width minus that added width. Text, font, style and polish
 * changes measure again; a resize only cuts the text again.
 */
#include "elidedbutton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>

ElidedButton::ElidedButton(QWidget* parent)
    : QPushButton(parent)
{}

void ElidedButton::setText(const QString& text)
{
    m_fullText = text;
    measure();
    elideTo(width());
}

QSize ElidedButton::sizeHint() const
{
    // Before the first measure() the size is (-1, -1), which is invalid, so the base hint is used.
    if (!m_textSize.isValid()) {
        return QPushButton::sizeHint();
    }
    return QSize(m_textSize.width() + m_chromeWidth, QPushButton::sizeHint().height());
}

bool ElidedButton::event(QEvent* event)
{
    const bool handled = QPushButton::event(event);
    // A style sheet's padding and border are known once it is polished.
    if (event->type() == QEvent::Polish) {
        measure();
        elideTo(width());
    }
    return handled;
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    elideTo(event->size().width());
    QPushButton::resizeEvent(event);
}

void ElidedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        elideTo(width());
    }
    QPushButton::changeEvent(event);
}

int ElidedButton::chromeWidth() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Measured around a text wider than any least width a style gives a
    // button, so that only what the button adds to its text counts.
    constexpr int kProbeWidth = 10000;
    // For example, a style adding 8 px of padding and a 2 px border on each side returns 10020
    // wide, so the added width is 20.
    const QSize probe(kProbeWidth, qMax(0, m_textSize.height()));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, probe, this).width() -
           kProbeWidth;
}

void ElidedButton::measure()
{
    m_textSize = fontMetrics().size(Qt::TextShowMnemonic, m_fullText);
    m_chromeWidth = qMax(0, chromeWidth());
    setMaximumWidth(m_textSize.width() + m_chromeWidth);
    updateGeometry();
    // Resizing to the hint shows the full text until a layout makes the button narrower.
    resize(sizeHint());
}

void ElidedButton::elideTo(int width)
{
    const int available = width - m_chromeWidth;
    QString elided = fontMetrics().elidedText(m_fullText, Qt::ElideRight, available);
    // When nothing fits, elidedText can give an empty string, and "..." still shows that there is
    // text.
    if (elided.isEmpty()) {
        elided = QStringLiteral("...");
    }
    // Comparing first skips the repaint on resizes that leave the cut text as it was.
    if (text() != elided) {
        QPushButton::setText(elided);
        update();
    }
}
