#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>

class BaseNavigationPlugin;

// One row per entry of the level on show of an add-on's listing. The rows
// are read from the add-on when its listing changes (never while a script
// may be changing it), so the view keeps painting the level it shows while a
// run goes on.
class ChannelModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        NameRole = Qt::UserRole + 1, // 33
        TypeRole,                    // 34
        RowRole,                     // 35
        AddedRole,                   // 36
        IconRole                     // 37
    };

    explicit ChannelModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setPlugin(BaseNavigationPlugin* plugin);
    void clearPlugin();
    // Around a change of the listing that the view makes through the plugin;
    // the rows are read again at the end.
    void beginReset() { beginResetModel(); }
    void endReset();
    BaseNavigationPlugin* plugin() const { return m_plugin; }
    // A playable entry whose address is already in the download list.
    bool isAdded(int row) const;
    // The entry's name as the list shows it: a long one is cut.
    QString itemName(int row) const;
    bool hasAddedRows() const;

public slots:
    // The addresses of the download list.
    void setUrls(const QStringList& urls);

private:
    struct Row
    {
        QString name;
        int type = 0;
        QIcon icon;
        QString url; // of a playable entry, not resolved
    };

    void readRows();
    void countAddedRows();

    BaseNavigationPlugin* m_plugin = nullptr;
    // A set: every row is looked up at each frame of the "added" animation,
    // and the download list may hold a hundred thousand links.
    QSet<QString> m_urls;
    QList<Row> m_rows;
    // Counted when the rows or the addresses change, not at every frame of
    // the animation.
    int m_addedRows = 0;
};
