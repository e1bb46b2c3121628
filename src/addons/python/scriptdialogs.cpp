#include "python/scriptdialogs.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThread>

#include "python/xbmcthread.h"

namespace {

int showStandardDialog(const ScriptDialogRequest& request)
{
    QWidget* parent = QApplication::activeWindow();
    const QString text = request.lines.join(QLatin1Char('\n'));
    switch (request.kind) {
    case ScriptDialogRequest::YesNo: {
        QMessageBox box(QMessageBox::Question, request.heading, text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        if (!request.yesLabel.isEmpty()) {
            box.button(QMessageBox::Yes)->setText(request.yesLabel);
        }
        if (!request.noLabel.isEmpty()) {
            box.button(QMessageBox::No)->setText(request.noLabel);
        }
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    }
    case ScriptDialogRequest::Select: {
        bool accepted = false;
        const QString choice = QInputDialog::getItem(parent, request.heading, QString(),
                                                     request.choices, 0, false, &accepted);
        return accepted ? request.choices.indexOf(choice) : -1;
    }
    case ScriptDialogRequest::Ok:
        break;
    }
    QMessageBox box(QMessageBox::Information, request.heading, text, QMessageBox::Ok, parent);
    return box.exec() == QMessageBox::Ok ? 1 : 0;
}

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
    static ScriptDialogs* dialogs = [] {
        auto* created = new ScriptDialogs;
        if (QCoreApplication::instance() != nullptr) {
            created->moveToThread(QCoreApplication::instance()->thread());
            created->setParent(QCoreApplication::instance());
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
    return m_presenter ? m_presenter(request) : showStandardDialog(request);
}

int ScriptDialogs::ask(const ScriptDialogRequest& request)
{
    if (QThread::currentThread() == thread()) {
        return present(request);
    }
    auto pending = std::make_shared<PendingAnswer>();
    QEventLoop loop;
    XbmcThread::Wait wait(&loop);
    if (wait.interrupted()) {
        return -1;
    }
    pending->loop = &loop;
    QMetaObject::invokeMethod(
        this,
        [this, pending, request]() {
            const int answer = present(request);
            QMutexLocker locker(&pending->mutex);
            pending->answer = answer;
            pending->answered = true;
            if (pending->loop != nullptr) {
                QMetaObject::invokeMethod(pending->loop, "quit", Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
    loop.exec();
    QMutexLocker locker(&pending->mutex);
    pending->loop = nullptr;
    return pending->answered ? pending->answer : -1;
}
