#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>

#include "modalwatcher.h"

namespace uitest {

using testsupport::ModalWatcher;

// A watcher action: ticks the dialog's "Don't show this again" box when asked
// to, then presses a standard button of its button box (or rejects a dialog
// without that button, so the test never waits on it).
inline ModalWatcher::Action press(QDialogButtonBox::StandardButton which, bool tickBox = false)
{
    return [which, tickBox](QDialog* dialog) {
        if (tickBox) {
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))) {
                box->setChecked(true);
            }
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (buttons && buttons->button(which)) {
            buttons->button(which)->click();
        } else {
            dialog->reject();
        }
    };
}

// The same action, noting the dialog's window title first.
inline ModalWatcher::Action noting(QStringList* titles, const ModalWatcher::Action& action)
{
    return [titles, action](QDialog* dialog) {
        titles->append(dialog->windowTitle());
        action(dialog);
    };
}

} // namespace uitest
