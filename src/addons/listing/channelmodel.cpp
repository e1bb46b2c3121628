/*
 * Holds a snapshot of the plugin's current level and serves it by role. The snapshot is refilled
 * only inside model resets, by setPlugin or endReset. Addresses from setUrls mark rows as added,
 * and their count is kept so hasAddedRows is a plain check.
 */
#include "listing/channelmodel.h"

#include "basenavigationplugin.h"
#include "registry/plugins.h"
#include "translation/uitexts.h"

namespace {

// Far more than a row of the pane shows. An add-on may name an entry with
// kilobytes of text: laying out and painting it whole, row after row, would
// hold the window up for seconds.
constexpr int kMaxShownLength = 200;

QString shownName(const QString& name)
{
    // A 300-character name becomes its first 199 characters plus an ellipsis, 200 in all; a name
    // of 200 or fewer is kept whole.
    return name.size() <= kMaxShownLength ? name : name.left(kMaxShownLength - 1) + QChar(0x2026);
}

} // namespace

ChannelModel::ChannelModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void ChannelModel::readRows()
{
    m_rows.clear();
    m_addedRows = 0;
    // Listing may run the add-on's script: it happens here, inside a reset,
    // and never while another run goes on.
    if (m_plugin == nullptr || PluginsGui::isScriptRunning()) {
        return;
    }
    // For each entry, reads its name, type and icon, and for a playable one the unresolved address
    // matched against the download list.
    const int count = m_plugin->itemCount();
    for (int row = 0; row < count; ++row) {
        Row entry;
        entry.name = shownName(m_plugin->item(row));
        entry.type = m_plugin->itemType(row);
        entry.icon = m_plugin->icon(row);
        if ((entry.type & CategoryType::kPlayableBit) != 0) {
            entry.url = m_plugin->itemUrl(row, false).toString();
        }
        m_rows.append(entry);
    }
    countAddedRows();
}

void ChannelModel::countAddedRows()
{
    m_addedRows = 0;
    for (int row = 0; row < m_rows.size(); ++row) {
        m_addedRows += isAdded(row) ? 1 : 0;
    }
}

int ChannelModel::rowCount(const QModelIndex& parent) const
{
    // Returns no rows without a plugin, and none under any parent, since the list is flat.
    return parent.isValid() || m_plugin == nullptr ? 0 : m_rows.size();
}

Qt::ItemFlags ChannelModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant ChannelModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (m_plugin == nullptr || !index.isValid() || row >= m_rows.size()) {
        return role == AddedRole ? QVariant(false) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        // An added row shows the translated added text in place of its name, while itemName, which
        // the filter uses, keeps the real name.
        return isAdded(row) ? TranslatableText::translate(uitext::ChannelModel::kAddedToDownloads)
                            : m_rows.at(row).name;
    case Qt::DecorationRole:
    case IconRole:
        return m_rows.at(row).icon;
    case TypeRole:
        return m_rows.at(row).type;
    case RowRole:
        return row;
    case AddedRole:
        return isAdded(row);
    default:
        return QVariant();
    }
}

void ChannelModel::setPlugin(BaseNavigationPlugin* plugin)
{
    beginResetModel();
    m_plugin = plugin;
    readRows();
    endResetModel();
}

void ChannelModel::clearPlugin()
{
    beginResetModel();
    m_plugin = nullptr;
    m_rows.clear();
    m_addedRows = 0;
    endResetModel();
}

void ChannelModel::endReset()
{
    // Rows are reread before the reset ends, so views see the plugin's level as it stands after
    // the change that beginReset opened.
    readRows();
    endResetModel();
}

void ChannelModel::setUrls(const QStringList& urls)
{
    beginResetModel();
    m_urls = QSet<QString>(urls.cbegin(), urls.cend());
    // Only the added count changes; the rows and their addresses stay as read.
    countAddedRows();
    endResetModel();
}

bool ChannelModel::isAdded(int row) const
{
    if (m_plugin == nullptr || row < 0 || row >= m_rows.size()) {
        return false;
    }
    const QString& url = m_rows.at(row).url;
    // An entry without an address, such as a folder, is never added.
    return !url.isEmpty() && m_urls.contains(url);
}

bool ChannelModel::hasAddedRows() const
{
    return m_addedRows > 0;
}

QString ChannelModel::itemName(int row) const
{
    return m_plugin != nullptr && row >= 0 && row < m_rows.size() ? m_rows.at(row).name : QString();
}
