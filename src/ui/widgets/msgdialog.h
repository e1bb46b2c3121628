#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QScopedPointer>

namespace Ui {
class Dialog;
}

// The program's message and confirmation dialog: a picture by kind
// (warning, critical, information), the message, an optional "Don't show
// this again" check box and standard buttons. Callers run it with exec()
// and act on Accepted only.
class MsgDialog : public QDialog
{
    Q_OBJECT

public:
    enum IconType { Warning = 0, Critical = 1, Information = 2 };

    // The check box shown when showBox; exactly the given buttons.
    MsgDialog(bool showBox, QDialogButtonBox::StandardButtons buttons, QWidget* parent);
    // The check box shown when showBox; Yes and No.
    MsgDialog(bool showBox, QWidget* parent);
    // The check box shown; Yes and No.
    explicit MsgDialog(QWidget* parent = nullptr);
    ~MsgDialog() override;

    // The message; rich text allowed. Callers bind it to a catalogue text.
    void setText(const QString& text);
    // 0 warning, 1 critical, 2 information.
    void setIconType(int type);
    bool isChecked() const;

    // A message without the check box; return what exec() returns: Accepted
    // for a button with the accept role, Rejected for any other way out.
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QDialogButtonBox::StandardButtons buttons);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons);
    static int information(QWidget* parent, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons);
    // A confirmation: shown with the warning picture.
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes |
                                                                    QDialogButtonBox::No);

private slots:
    // "Don't show this again" can only be confirmed: No is off while checked.
    void on_checkBox_stateChanged(int state);

private:
    void build(bool showBox, QDialogButtonBox::StandardButtons buttons);
    static int run(IconType type, QWidget* parent, const QString& title, const QString& text,
                   QDialogButtonBox::StandardButtons buttons);

    QScopedPointer<Ui::Dialog> m_ui;
};
