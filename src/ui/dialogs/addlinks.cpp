/*
 * Lists each distinct link as a checked row in intake order. Clicks recolour rows and refresh the
 * buttons, the move buttons shift the current row, and selectedUrls reads the checked rows back
 * top to bottom. Button states are computed anew from the list after each change rather than
 * tracked. The list's itemMoved signal also refreshes the move buttons.
 */
#include "addlinks.h"

#include <QSet>

#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_addlinks.h"
#include "utilities/utilities.h"

namespace {
// Checked rows are drawn nearly black, unchecked ones grey; updateItemColor keeps this pairing.
const QColor kCheckedColor(0x10, 0x10, 0x10);
const QColor kUncheckedColor(0x80, 0x80, 0x80);
} // namespace

AddLinks::AddLinks(const QList<QUrl>& urls, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AddLinks)
{
    m_ui->setupUi(this);
    m_ui->header->setPixmap(QPixmap(QStringLiteral(":/links_add.png")));
    utilities::Tr::bind(m_ui->header, &HeaderWidget::setText, uitext::AddLinks::kAddLinks);
    utilities::Tr::bind(m_ui->textLabel, &QLabel::setText, uitext::AddLinks::kPlayOrderHint,
                        utilities::productWord());
    m_ui->listWidget->viewport()->setCursor(Qt::ArrowCursor);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Every row starts checked and none is current.
    m_ui->moveDownButton->setEnabled(false);
    m_ui->moveUpButton->setEnabled(false);
    m_ui->selectAllButton->setEnabled(false);
    // Each link is looked up in a set: the list's own search made a long
    // intake quadratic.
    QSet<QString> listed;
    listed.reserve(urls.size());
    for (const QUrl& url : urls) {
        addUrl(url, listed);
    }
    connect(m_ui->listWidget, &AddLinksWidget::itemMoved, this, &AddLinks::updateMoveButtons);
    setBaseSize(minimumSizeHint());
}

AddLinks::~AddLinks() = default;

QList<QUrl> AddLinks::selectedUrls() const
{
    QList<QUrl> urls;
    for (int row = 0; row < m_ui->listWidget->count(); ++row) {
        const QListWidgetItem* item = m_ui->listWidget->item(row);
        if (item->checkState() == Qt::Checked) {
            // Rows are read back from their text, the link's toString(), in row order, so the
            // user's moves set the result's order.
            urls << QUrl(item->text());
        }
    }
    return urls;
}

void AddLinks::addUrl(const QUrl& url, QSet<QString>& listed)
{
    // Keyed by toString, so links with the same text make one row. Example: a link given three
    // times gives one row, at its first place.
    const QString text = url.toString();
    if (listed.contains(text)) {
        return;
    }
    listed.insert(text);
    // Made whole before it joins the list, which then hears of it once.
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Checked);
    item->setForeground(kCheckedColor);
    m_ui->listWidget->addItem(item);
}

void AddLinks::on_listWidget_itemClicked(QListWidgetItem* item)
{
    // A click may have toggled the check box and changed the current row, so the colour and both
    // button groups are refreshed.
    updateItemColor(item);
    updateMoveButtons();
    updateSelectButtons();
}

void AddLinks::updateItemColor(QListWidgetItem* item)
{
    item->setForeground(item->checkState() == Qt::Checked ? kCheckedColor : kUncheckedColor);
}

void AddLinks::updateMoveButtons()
{
    const int row = m_ui->listWidget->currentRow();
    // Example: in three rows, row 0 disables Up, row 2 disables Down and row 1 enables both.
    m_ui->moveUpButton->setEnabled(row != 0);
    m_ui->moveDownButton->setEnabled(row != m_ui->listWidget->count() - 1);
}

void AddLinks::updateSelectButtons()
{
    bool someChecked = false;
    bool someUnchecked = false;
    for (int row = 0; row < m_ui->listWidget->count(); ++row) {
        // One pass finds both states: Select All needs an unchecked row and Select None a checked
        // one.
        const bool checked = m_ui->listWidget->item(row)->checkState() == Qt::Checked;
        someChecked = someChecked || checked;
        someUnchecked = someUnchecked || !checked;
    }
    m_ui->selectAllButton->setEnabled(someUnchecked);
    m_ui->selectNoneButton->setEnabled(someChecked);
}

void AddLinks::setAllChecked(bool on)
{
    for (int row = 0; row < m_ui->listWidget->count(); ++row) {
        QListWidgetItem* item = m_ui->listWidget->item(row);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        updateItemColor(item);
    }
    updateSelectButtons();
}

void AddLinks::on_selectAllButton_clicked()
{
    setAllChecked(true);
}

void AddLinks::on_selectNoneButton_clicked()
{
    setAllChecked(false);
}

void AddLinks::on_moveUpButton_clicked()
{
    moveCurrentItem(true);
}

void AddLinks::on_moveDownButton_clicked()
{
    moveCurrentItem(false);
}

void AddLinks::moveCurrentItem(bool up)
{
    QListWidget* list = m_ui->listWidget;
    int row = list->currentRow();
    if (row < 0) {
        return;
    }
    // Taking the item lowers count by one. Example: with rows 0 to 3 and row 3 current, count
    // becomes 3, so Down puts it back at 3; from row 1, Down inserts it at 2.
    QListWidgetItem* item = list->takeItem(row);
    if (up) {
        row = row > 0 ? row - 1 : row;
    } else if (row < list->count()) {
        ++row;
    }
    list->insertItem(row, item);
    // The current row follows the item, so repeated clicks keep moving the same link.
    list->setCurrentRow(row);
    updateMoveButtons();
}
