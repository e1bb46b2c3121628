#pragma once

#include <QLabel>

// The picture of a message box. The style sheet picks the picture by the
// property "state": "warning", "critical" or "information".
class InformIMGLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state)

public:
    enum State { Warning = 0, Critical = 1, Information = 2 };

    explicit InformIMGLabel(QWidget* parent = nullptr);

    // Any value other than Critical and Information reads as "warning".
    void setState(int state);
    QString state() const;

private:
    int m_state = Warning;
};
