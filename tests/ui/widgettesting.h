#pragma once

#include <QEvent>
#include <QWidget>

#include "translation/tr.h"

namespace uitest {

// A named child of a form; a missing one ends the test run with its name.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        qFatal("no child %s", name);
    }
    return found;
}

// Stands for an open window whose bound texts follow the language.
class RetranslatingWidget : public QWidget
{
protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            utilities::Tr::retranslateRecursive(this);
        }
        QWidget::changeEvent(event);
    }
};

} // namespace uitest
