#include "lineeditex.h"

#include <QFocusEvent>
#include <QTimer>

namespace {
constexpr int kClearDelayMs = 200;
}

LineEditEx::LineEditEx(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &LineEditEx::on_linkAdd);
}

void LineEditEx::setDefaultText()
{
    setText(QString());
}

void LineEditEx::on_linkAdd(const QString& text)
{
    emit linksAdd(!text.isEmpty());
}

void LineEditEx::focusOutEventEx()
{
    setText(QString());
}

void LineEditEx::focusOutEvent(QFocusEvent* event)
{
    // Every focus loss clears the box once, also when the focus came back
    // meanwhile; the timer's context ends it with the box. A popup (the
    // box's own menu with Copy and Paste) only borrows the focus.
    if (event->reason() != Qt::PopupFocusReason) {
        QTimer::singleShot(kClearDelayMs, this, &LineEditEx::focusOutEventEx);
    }
    QLineEdit::focusOutEvent(event);
}
