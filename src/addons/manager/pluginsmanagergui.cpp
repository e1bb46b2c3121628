/*
 * Shows the installed add-ons in a two-column table of name and version, and collects the folders
 * of those the user removes. addPlugins appends to m_installed, and refill rebuilds the whole
 * table from that list, keeping each folder in the name cell under kPathRole. on_btRemove_clicked
 * matches the selected cells back to their entries by folder. The removed folders are only
 * announced on accept, through onRemovePlugins.
 */
#include "manager/pluginsmanagergui.h"

#include <QPainter>

#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_pluginsmanagergui.h"

void SimpleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    painter->save();
    // The text is inset 10 pixels from the left and 5 from the top, and a selected row gets the
    // highlight under the text.
    const QRect text = option.rect.adjusted(10, 5, 0, 0);
    if ((option.state & QStyle::State_Selected) != 0) {
        painter->fillRect(option.rect, option.palette.highlight());
    }
    painter->drawText(text, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize SimpleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QItemDelegate::sizeHint(option, index);
}

PluginsManagerGui::PluginsManagerGui(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::PluginsManagerGui)
    , m_delegate(new SimpleDelegate)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    utilities::Tr::bind(m_ui->wPreference, &HeaderWidget::setText,
                        uitext::PluginsManagerGui::kAddons);
    m_ui->wPreference->setPixmap(QPixmap(QStringLiteral(":/plugins_manager.png")));
    m_ui->tvPlugins->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->tvPlugins->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_ui->label->hide();
    // An empty table has no current row, so Remove starts disabled.
    on_tvPlugins_itemSelectionChanged();
}

PluginsManagerGui::~PluginsManagerGui() = default;

void PluginsManagerGui::addPlugins(const QList<PluginsNode>& nodes)
{
    m_installed.append(nodes);
    refill();
    on_tvPlugins_itemSelectionChanged();
}

void PluginsManagerGui::refill()
{
    QTableWidget* table = m_ui->tvPlugins;
    table->setRowCount(0);
    table->setItemDelegate(m_delegate.data());
    for (const PluginsNode& node : qAsConst(m_installed)) {
        // Entries without a folder are left out, since removal finds entries by their folder.
        if (node.path.isEmpty()) {
            continue;
        }
        const int row = table->rowCount();
        table->insertRow(row);
        auto* name = new QTableWidgetItem(node.name);
        name->setData(kPathRole, node.path);
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem(node.version));
    }
}

void PluginsManagerGui::on_tvPlugins_itemSelectionChanged()
{
    m_ui->btRemove->setEnabled(m_ui->tvPlugins->currentRow() >= 0);
}

void PluginsManagerGui::on_btRemove_clicked()
{
    const QList<QTableWidgetItem*> selected = m_ui->tvPlugins->selectedItems();
    for (const QTableWidgetItem* item : selected) {
        PluginsNode wanted;
        wanted.path = item->data(kPathRole).toString();
        const int index = m_installed.indexOf(wanted);
        if (wanted.path.isEmpty() || index < 0) {
            continue; // the version cell names no folder
        }
        m_installed.removeAt(index);
        m_removals.append(wanted.path);
    }
    // allPluginsRemoved fires as soon as the list is empty, before OK, while the folders still
    // wait for accept.
    if (m_installed.isEmpty()) {
        emit allPluginsRemoved();
    }
    refill();
    on_tvPlugins_itemSelectionChanged();
}

void PluginsManagerGui::on_btInstall_clicked()
{}

void PluginsManagerGui::accept()
{
    // Nothing is emitted when no add-on was removed, so OK alone changes nothing.
    if (!m_removals.isEmpty()) {
        emit onRemovePlugins(m_removals);
    }
    QDialog::accept();
}
