#pragma once

#include <QWidget>

class QLabel;

// The header strip at the top of the larger dialogs.
class HeaderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderWidget(QWidget* parent = nullptr);

    // The strip's title; owners bind it to a catalogue text.
    void setText(const QString& text);

private:
    QLabel* m_text;
};
