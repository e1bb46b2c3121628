#include "informimglabel.h"

InformIMGLabel::InformIMGLabel(QWidget* parent)
    : QLabel(parent)
{}

void InformIMGLabel::setState(int state)
{
    m_state = state;
    // Rules on a property are matched when the widget is polished: setting
    // the sheet again makes the rule of the new state apply at once.
    setStyleSheet(styleSheet());
}

QString InformIMGLabel::state() const
{
    switch (m_state) {
    case Critical:
        return QStringLiteral("critical");
    case Information:
        return QStringLiteral("information");
    default:
        return QStringLiteral("warning");
    }
}
