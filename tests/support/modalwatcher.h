#pragma once

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace testsupport {

// Acts on dialogs that a test runs modally with exec(): each dialog shown
// modally while the watcher lives gets the next action in turn, once its
// event loop runs. Dialogs beyond the actions given are counted only.
// Header only: for tests that link the widgets module.
class ModalWatcher : public QObject
{
public:
    using Action = std::function<void(QDialog*)>;

    explicit ModalWatcher(const QList<Action>& actions = {})
        : m_actions(actions)
    {
        qApp->installEventFilter(this);
    }
    ~ModalWatcher() override { qApp->removeEventFilter(this); }

    void add(const Action& action) { m_actions << action; }
    int shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isModal()) {
                ++m_shown;
                if (!m_actions.isEmpty()) {
                    // Within show() exec() has not entered its loop yet: a
                    // dialog closed now would leave that loop running.
                    const Action action = m_actions.takeFirst();
                    QPointer<QDialog> guard = dialog;
                    QTimer::singleShot(0, this, [guard, action] {
                        if (!guard.isNull()) {
                            action(guard.data());
                        }
                    });
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<Action> m_actions;
    int m_shown = 0;
};

} // namespace testsupport
