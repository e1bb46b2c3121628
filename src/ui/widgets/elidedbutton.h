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
    // full text on one line with the button's own frame, margins, padding
    // and border around it.
    void setText(const QString& text);

    // Room for the full text, also while it shows cut: a layout that gives
    // the room back shows all of it again.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int chromeWidth() const;
    void measure();
    void elideTo(int width);

    QString m_fullText;
    QSize m_textSize{-1, -1};
    int m_chromeWidth = 0;
};
