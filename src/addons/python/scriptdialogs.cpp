/*
 * Shows the dialogs that add-on scripts ask for on the thread that owns the ScriptDialogs object,
 * whichever thread asks. ask() presents directly when called on that thread; otherwise it queues
 * the presentation to the owning thread and spins a local event loop until the answer comes or the
 * wait ends. The answer travels back through a PendingAnswer shared by both sides and guarded by
 * its mutex, so the dialog side may finish after the waiting side has gone. A presenter given to
 * setPresenter takes the place of showStandardDialog for every kind.
 */
#include "python/scriptdialogs.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QMutex>
#include <QPushButton>
#include <QThread>

#include "msgdialog.h"
#include "python/xbmcthread.h"

namespace {

// Script texts are shown as plain text, never as markup.
QString messageOf(const ScriptDialogRequest& request)
{
    // Escaping before turning newlines into breaks keeps script text literal: lines "a<b" and "c"
    // become "a&lt;b<br/>c".
    return request.lines.join(QLatin1Char('\n'))
        .toHtmlEscaped()
        .replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

int showStandardDialog(const ScriptDialogRequest& request)
{
    // The active window may be null, and then the dialog has no parent.
    QWidget* parent = QApplication::activeWindow();
    switch (request.kind) {
    case ScriptDialogRequest::YesNo: {
        MsgDialog dialog(false, QDialogButtonBox::Yes | QDialogButtonBox::No, parent);
        dialog.setWindowTitle(request.heading);
        dialog.setIconType(MsgDialog::Information);
        dialog.setText(messageOf(request));
        // The custom labels need the dialog's button box; when none is found, the buttons keep
        // their usual texts.
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            if (!request.yesLabel.isEmpty()) {
                buttons->button(QDialogButtonBox::Yes)->setText(request.yesLabel);
            }
            if (!request.noLabel.isEmpty()) {
                buttons->button(QDialogButtonBox::No)->setText(request.noLabel);
            }
        }
        // Only an accepted dialog counts as yes; any other result gives 0.
        return dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    case ScriptDialogRequest::Select: {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(request.heading);
        dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
        dialog.setComboBoxItems(request.choices);
        if (dialog.exec() != QDialog::Accepted) {
            return -1;
        }
        // The chosen text is mapped back to its index, so with duplicate choices the first equal
        // one wins; a text not in the list gives -1.
        return request.choices.indexOf(dialog.textValue());
    }
    // Ok falls out of the switch to the plain information box below.
    case ScriptDialogRequest::Ok:
        break;
    }
    return MsgDialog::information(parent, request.heading, messageOf(request),
                                  QDialogButtonBox::Ok) == QDialog::Accepted
               ? 1
               : 0;
}

// Shared by shared_ptr between the waiting thread and the queued lambda, so the lambda may still
// write here after ask() has returned; a null loop tells it the waiter has left.
struct PendingAnswer
{
    QMutex mutex;
    QEventLoop* loop = nullptr;
    bool answered = false;
    int answer = -1;
};

} // namespace

ScriptDialogs::ScriptDialogs() = default;

ScriptDialogs* ScriptDialogs::instance()
{
    // Often made by the first script that asks, on its thread: it only moves
    // over (giving it a parent there would touch the application object from
    // that thread). Never deleted: a script left running at exit may still ask.
    static ScriptDialogs* dialogs = [] {
        auto* created = new ScriptDialogs;
        if (QCoreApplication::instance() != nullptr) {
            created->moveToThread(QCoreApplication::instance()->thread());
        }
        return created;
    }();
    return dialogs;
}

void ScriptDialogs::setPresenter(const Presenter& presenter)
{
    m_presenter = presenter;
}

int ScriptDialogs::present(const ScriptDialogRequest& request) const
{
    // An empty std::function tests false, so clearing the presenter brings back
    // showStandardDialog.
    return m_presenter ? m_presenter(request) : showStandardDialog(request);
}

int ScriptDialogs::ask(const ScriptDialogRequest& request)
{
    // On the owning thread the dialog is shown in place, with nothing queued.
    if (QThread::currentThread() == thread()) {
        return present(request);
    }
    auto pending = std::make_shared<PendingAnswer>();
    QEventLoop loop;
    XbmcThread::Wait wait(&loop);
    // An interruption reported before anything is queued gives -1 with no dialog shown.
    if (wait.interrupted()) {
        return -1;
    }
    // Set before queuing, so the lambda can find the loop to quit.
    pending->loop = &loop;
    QMetaObject::invokeMethod(
        this,
        [this, pending, request]() {
            const int answer = present(request);
            // The mutex orders this write against the waiter clearing loop, so quit is never
            // queued to a loop that has already been left.
            QMutexLocker locker(&pending->mutex);
            pending->answer = answer;
            pending->answered = true;
            if (pending->loop != nullptr) {
                QMetaObject::invokeMethod(pending->loop, "quit", Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
    // Returns on the queued quit or when the wait ends it; clearing loop under the mutex then
    // keeps a late answer from reaching this loop, and an unanswered request gives -1.
    loop.exec();
    QMutexLocker locker(&pending->mutex);
    pending->loop = nullptr;
    return pending->answered ? pending->answer : -1;
}
