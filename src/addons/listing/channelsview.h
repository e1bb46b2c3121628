#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include "listing/categoriesdelegate.h"
#include "listing/channelmodel.h"

class BaseNavigationPlugin;

// The list of the level on show. One click (press and release on the same
// row) opens an entry; the pointer over an entry asks for its preview.
class ChannelsView : public QListView
{
    Q_OBJECT

public:
    explicit ChannelsView(QWidget* parent = nullptr);

    void setPlugin(BaseNavigationPlugin* plugin);
    void clearPlugin();
    // Model resets may nest (a step of the list of add-ons activates an
    // add-on); only the outermost begins and ends the model's reset.
    void beginReset();
    void endReset();
    // Shows only the rows whose name contains the text, ignoring case.
    void filterItems(const QString& text);

    ChannelModel* channelModel() { return &m_model; }
    // The next move of the pointer over an entry reports it again, even the
    // one reported last.
    void forgetHover() { m_hoveredIndex = QModelIndex(); }

signals:
    void fileSelected(int row, const QString& name, int type);
    void fileDoubleClicked(int row, const QString& name, int type);

public slots:
    void onAddedToDownloadsFrameChanged(int frame);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void emitFor(void (ChannelsView::*signal)(int, const QString&, int), const QModelIndex& index);

    CategoriesDelegate m_delegate;
    ChannelModel m_model;
    QModelIndex m_hoveredIndex;
    QModelIndex m_pressedIndex;
    int m_resetDepth = 0;
};
