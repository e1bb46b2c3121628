#pragma once

#include <QDialog>

class QLabel;

// The program's message and confirmation dialog.
class MsgDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MsgDialog(QWidget* parent = nullptr);

    // The message; rich text allowed. Callers bind it to a catalogue text.
    void setText(const QString& text);

private:
    QLabel* m_text;
};
