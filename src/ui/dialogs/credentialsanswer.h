#pragma once

#include <QDialog>
#include <QPointer>

#include "utilities/credentials.h"

class QWidget;

namespace dialogs {

// Runs a credentials dialog modally and answers the retriever exactly once,
// however the dialog ends: an accepted dialog gives what fill() takes from
// it, any other way out (Cancel, the close button, the program quitting, the
// parent going away) the default record with empty fields, which askers
// read as "no credentials".
template <typename Dialog, typename Prepare, typename Fill>
void askAndAnswer(QWidget* parent, utilities::ICredentialsRetriever* retriever, Prepare prepare,
                  Fill fill)
{
    if (retriever == nullptr) {
        return;
    }
    utilities::Credentials credentials;
    // On the heap behind a guard: a parent destroyed while the dialog is
    // open takes the dialog along, and exec() then returns Rejected.
    QPointer<Dialog> dialog = new Dialog(parent);
    prepare(*dialog);
    if (dialog->exec() == QDialog::Accepted && !dialog.isNull()) {
        fill(*dialog, credentials);
    }
    delete dialog.data();
    retriever->setCredentials(credentials);
}

} // namespace dialogs
