#pragma once

#include <QLineEdit>

// The main window's link box: tells whether it holds any text, and empties
// itself shortly after it loses the keyboard focus.
class LineEditEx : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEditEx(QWidget* parent = nullptr);

signals:
    // True exactly while the box holds text (a single blank counts).
    void linksAdd(bool hasText);

public slots:
    void setDefaultText();
    void on_linkAdd(const QString& text);
    void focusOutEventEx();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
