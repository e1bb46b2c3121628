#pragma once

#include <QDialog>
#include <QItemDelegate>
#include <QList>
#include <QScopedPointer>
#include <QStringList>

#include "registry/plugins.h"

namespace Ui {
class PluginsManagerGui;
}

// Paints the rows of the manager's list: the text a little inset, selected
// rows on the highlight.
class SimpleDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The add-on manager: the installed add-ons by name and version; the user
// marks add-ons for removal, and OK hands their folders to the registry.
// Installing is not offered.
class PluginsManagerGui : public QDialog
{
    Q_OBJECT

public:
    // The role under which a row's first cell keeps the add-on's folder.
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit PluginsManagerGui(QWidget* parent);
    ~PluginsManagerGui() override;

    const QList<PluginsNode>& installed() const { return m_installed; }
    const QStringList& removals() const { return m_removals; }

signals:
    void onRemovePlugins(const QStringList& folders);
    void onInstallPlugins(const QStringList& folders);
    void allPluginsRemoved();

public slots:
    void addPlugins(const QList<PluginsNode>& nodes);
    void on_btInstall_clicked();
    void on_btRemove_clicked();
    void on_tvPlugins_itemSelectionChanged();
    void accept() override;

private:
    void refill();

    QScopedPointer<Ui::PluginsManagerGui> m_ui;
    QList<PluginsNode> m_installed;
    QStringList m_removals;
    QScopedPointer<SimpleDelegate> m_delegate;
};
