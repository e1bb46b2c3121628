#pragma once

#include <QLayout>
#include <QWidget>

namespace dialogs {

// Grows a form to the height its layout needs at the form's width: wide
// fonts and long translations wrap labels onto more lines than the form was
// drawn for. Returns the height gained.
inline int growToFitText(QWidget* form)
{
    form->ensurePolished();
    const int needed = form->layout()->totalHeightForWidth(form->width());
    const int gained = needed - form->height();
    if (gained <= 0) {
        return 0;
    }
    form->resize(form->width(), needed);
    return gained;
}

} // namespace dialogs
