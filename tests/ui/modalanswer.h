#pragma once

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace uitest {

// Answers the modal dialogs a call opens, from inside their own event loops:
// each time a new modal widget is active, the next answer runs on it. The
// check runs on every turn of the event loop, not after a fixed time.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalAnswerer(QList<Answer> answers)
        : m_answers(std::move(answers))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
        m_timer.start();
    }

    explicit ModalAnswerer(Answer answer)
        : ModalAnswerer(QList<Answer>{std::move(answer)})
    {}

    // The dialogs seen so far, in order (null once deleted).
    QList<QPointer<QWidget>> seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    // The window titles of the dialogs seen, read when they opened.
    QStringList titles() const { return m_titles; }

private:
    void check()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_answers.isEmpty()) {
            return;
        }
        m_last = modal;
        m_seen.append(modal);
        m_titles.append(modal->windowTitle());
        const Answer answer = m_answers.takeFirst();
        answer(modal);
    }

    QList<Answer> m_answers;
    QList<QPointer<QWidget>> m_seen;
    QStringList m_titles;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// Presses a standard button of the dialog's button box.
inline ModalAnswerer::Answer press(QDialogButtonBox::StandardButton which, bool tickBox = false)
{
    return [which, tickBox](QWidget* dialog) {
        if (tickBox) {
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))) {
                box->setChecked(true);
            }
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (buttons && buttons->button(which)) {
            buttons->button(which)->click();
        } else if (auto* asDialog = qobject_cast<QDialog*>(dialog)) {
            asDialog->reject(); // never leave the test waiting on it
        }
    };
}

} // namespace uitest
