/*
 * Turns mouse, hover and enable events into one button state, read by style sheets as the "state"
 * text, and each change applies the sheet again so the rule for the new state takes effect. A
 * click is emitted only when a left press is released inside the label.
 */
#include "buttonlabel.h"

#include <QEvent>
#include <QMouseEvent>

ButtonLabel::ButtonLabel(QWidget* parent)
    : QLabel(parent)
{}

QString ButtonLabel::state() const
{
    // Normal falls through to the final return, as any value not listed would.
    switch (m_state) {
    case Hovered:
        return QStringLiteral("hovered");
    case Pressed:
        return QStringLiteral("pressed");
    case Disabled:
        return QStringLiteral("disabled");
    case Normal:
        break;
    }
    return QStringLiteral("normal");
}

void ButtonLabel::setButtonState(ButtonState state)
{
    // An unchanged state returns early, so repeated events do not apply the sheet again.
    if (m_state == state) {
        return;
    }
    m_state = state;
    // Rules on the property are matched when the widget is polished.
    setStyleSheet(styleSheet());
}

void ButtonLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_state != Disabled && event->button() == Qt::LeftButton) {
        setButtonState(Pressed);
    }
    QLabel::mousePressEvent(event);
}

void ButtonLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the label after a press drops the click and returns to Normal.
    if (m_state == Pressed && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        setButtonState(Hovered);
        emit clicked();
    } else if (m_state != Disabled) {
        setButtonState(Normal);
    }
    QLabel::mouseReleaseEvent(event);
}

void ButtonLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_state != Disabled && event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
    // The generic handling takes the double click as one more press.
    QWidget::mouseDoubleClickEvent(event);
}

void ButtonLabel::enterEvent(QEvent* event)
{
    if (m_state != Disabled) {
        setButtonState(Hovered);
    }
    QLabel::enterEvent(event);
}

void ButtonLabel::leaveEvent(QEvent* event)
{
    if (m_state == Hovered) {
        setButtonState(Normal);
    }
    QLabel::leaveEvent(event);
}

void ButtonLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabling goes to Disabled from any state, even Pressed; enabling always starts at
        // Normal, even with the pointer over the label.
        setButtonState(isEnabled() ? Normal : Disabled);
    }
    QLabel::changeEvent(event);
}
