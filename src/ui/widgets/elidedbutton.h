#pragma once

#include <QPushButton>
#include <QSize>

// A push button that keeps its full text and shows it cut with "..." at the
// right when it has less room than the text needs.
class ElidedButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ElidedButton(QWidget* parent = nullptr);

    // Hides QAbstractButton::setText: the button never grows wider than the
    // full text on one line.
    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void elideTo(int width);

    QString m_fullText;
    QSize m_textSize{-1, -1};
};
