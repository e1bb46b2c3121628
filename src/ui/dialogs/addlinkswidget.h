#pragma once

#include <QListWidget>

// The link list of the link confirmation dialog. A row is put in order by
// dragging it with the left button: it swaps places with each row it is
// dragged over.
class AddLinksWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit AddLinksWidget(QWidget* parent = nullptr);

signals:
    // After each swap made by dragging.
    void itemMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QListWidgetItem* draggedItem = nullptr;
};
