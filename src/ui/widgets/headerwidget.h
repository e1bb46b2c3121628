#pragma once

#include <QScopedPointer>
#include <QWidget>

class QLabel;
class QPixmap;

namespace Ui {
class HeaderWidget;
}

// The coloured header strip at the top of the larger dialogs: an icon, a
// large title and a decorative line below.
class HeaderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderWidget(QWidget* parent = nullptr);
    ~HeaderWidget() override;

    void setPixmap(const QPixmap& pixmap);
    // The strip's title; owners bind it to a catalogue text.
    void setText(const QString& text);
    void setLineVisible(bool visible);
    // For owners that change the icon's size or scaling.
    QLabel* iconLabel() const;

private:
    QScopedPointer<Ui::HeaderWidget> m_ui;
};
