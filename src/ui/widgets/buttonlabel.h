#pragma once

#include <QLabel>

// A label that behaves like a button. Its hover and press state is the
// property "state" ("normal", "hovered", "pressed", "disabled"), so that the
// style sheet can give each state its own look.
class ButtonLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state)

public:
    explicit ButtonLabel(QWidget* parent = nullptr);

    virtual QString state() const;

signals:
    void doubleClicked();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum ButtonState { Normal, Hovered, Pressed, Disabled };

    void setButtonState(ButtonState state);

    ButtonState m_state = Normal;
};
