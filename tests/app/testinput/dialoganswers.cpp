// Loaded as "fennowanswers:<answers>" (see testinput.cpp), it answers the
// modal dialogs the program opens, as a user would, since an offscreen
// program takes no keys from outside.
//
// <answers> is a list separated by ';', one entry for each modal dialog in
// the order they open, of the form [<object name>=]<action>[@<milliseconds>];
// an entry with a name waits for the next dialog of that name, and the
// action comes after the milliseconds given (0 by default):
//   account  "Yes, I have an account:" with a login and a password, then OK
//   free     "No, I download as a Free User.", then OK
//   enter    the Enter key
//   escape   the Escape key
//   close    the window's close button
//   hold     nothing: the dialog stays open
// Dialogs that no entry is left for stay open. Each dialog shown and each
// answer is said on stderr ("answers: shown <object name>", "answers:
// <action> <object name>"), so a test can wait for it.
#include <algorithm>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "testinput.h"

namespace {

void say(const QString& text)
{
    std::fprintf(stderr, "answers: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void pressKey(QDialog* dialog, int key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The press may have closed and destroyed the dialog's children.
}

void clickOk(QDialog* dialog)
{
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Yes}) {
            if (QPushButton* button = box->button(which)) {
                button->click();
                return;
            }
        }
    }
    dialog->accept();
}

void choose(QDialog* dialog, const char* radio)
{
    if (auto* button = dialog->findChild<QRadioButton*>(QLatin1String(radio))) {
        button->click();
    }
}

void fill(QDialog* dialog, const char* name, const QString& text)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name))) {
        edit->setText(text);
    }
}

class Answers : public QObject
{
public:
    // Qt deletes it with the application's other input plugins.
    explicit Answers(const QString& setting)
    {
        for (QString entry : setting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            Answer answer;
            const int is = entry.indexOf(QLatin1Char('='));
            if (is >= 0) {
                answer.dialog = entry.left(is);
                entry = entry.mid(is + 1);
            }
            const int at = entry.indexOf(QLatin1Char('@'));
            answer.action = entry.left(at);
            answer.delayMs = at < 0 ? 0 : entry.mid(at + 1).toInt();
            m_answers.append(answer);
        }
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isModal() && !m_seen.contains(dialog)) {
                m_seen.append(dialog);
                say(QStringLiteral("shown ") + dialog->objectName());
                const auto next = std::find_if(
                    m_answers.begin(), m_answers.end(), [dialog](const Answer& answer) {
                        return answer.dialog.isEmpty() || answer.dialog == dialog->objectName();
                    });
                if (next != m_answers.end()) {
                    const Answer answer = *next;
                    m_answers.erase(next);
                    // Within show() exec() has not entered its loop yet.
                    QPointer<QDialog> guard = dialog;
                    QTimer::singleShot(answer.delayMs, this, [guard, answer] {
                        if (!guard.isNull()) {
                            act(guard.data(), answer.action);
                        }
                    });
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Answer
    {
        QString dialog;
        QString action;
        int delayMs = 0;
    };

    static void act(QDialog* dialog, const QString& action)
    {
        if (action == QLatin1String("hold")) {
            return;
        }
        say(action + QLatin1Char(' ') + dialog->objectName());
        if (action == QLatin1String("account")) {
            choose(dialog, "usePassRadioButton");
            fill(dialog, "usernameLineEdit", QStringLiteral("someone"));
            fill(dialog, "passwordLineEdit", QStringLiteral("secret"));
            clickOk(dialog);
        } else if (action == QLatin1String("free")) {
            choose(dialog, "noPassRadioButton");
            clickOk(dialog);
        } else if (action == QLatin1String("enter")) {
            pressKey(dialog, Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            pressKey(dialog, Qt::Key_Escape);
        } else if (action == QLatin1String("close")) {
            dialog->close();
        }
    }

    QList<Answer> m_answers;
    QList<QPointer<QDialog>> m_seen;
};

} // namespace

QObject* createDialogAnswers(const QString& answers)
{
    return new Answers(answers);
}
