/*
 * Builds the add-on pane around the registry given to setPlugins. reFill fills the picker with the
 * registry's add-ons, or with a single notice item when there are none. A change of the picker's
 * index activates the chosen add-on and hands it to the listing. The listing's error, URL and move
 * signals are relayed as the pane's own. Hiding the pane deactivates the add-on and showing it
 * refills, except while a script runs.
 */
#include "panel/pluginswidget.h"

#include "listing/categorieswidget.h"
#include "listing/channelsview.h"
#include "registry/plugins.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_pluginswidget.h"

PluginsWidget::PluginsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::PluginsWidget)
{
    m_ui->setupUi(this);
    utilities::Tr::bind(m_ui->leSearch, &QLineEdit::setPlaceholderText,
                        uitext::PluginsWidget::kFilter);
    utilities::Tr::bind(m_ui->tbClose, &QWidget::setToolTip, uitext::MainWindow::kCloseAddons);
    connect(m_ui->wCategories, &CategoriesWidget::onError, this, &PluginsWidget::onError);
    connect(m_ui->wCategories, &CategoriesWidget::urlSelected, this, &PluginsWidget::urlSelected);
    connect(m_ui->wCategories, &CategoriesWidget::moved, this, &PluginsWidget::moved);
    connect(m_ui->tbClose, &QToolButton::clicked, this, &PluginsWidget::closeBtnClicked);
}

PluginsWidget::~PluginsWidget()
{
    // The registry holds its list of add-ons by value: never deleted here.
    if (m_plugins != nullptr) {
        // m_plugins is a guarded pointer, so if the registry went first nothing is done; otherwise
        // the root is taken back before the panel's children are deleted.
        m_plugins->rootPlugin()->setParent(nullptr);
    }
}

PluginsComboBox* PluginsWidget::picker() const
{
    return m_ui->cbPlugins;
}

CategoriesWidget* PluginsWidget::listing() const
{
    return m_ui->wCategories;
}

void PluginsWidget::setPlugins(Plugins* plugins)
{
    m_plugins = plugins;
    m_ui->cbPlugins->setPlugins(plugins);
    // With direct connections, the clearing and refilling run inside the registry's emit, before
    // it goes on.
    connect(plugins, &Plugins::pluginsRemoved, this, &PluginsWidget::clear, Qt::DirectConnection);
    connect(plugins, &Plugins::pluginsReloaded, this, &PluginsWidget::reFill, Qt::DirectConnection);
    RootPlugin* root = plugins->rootPlugin();
    connect(root, &RootPlugin::pluginSelected, this, &PluginsWidget::selectPlugin);
    connect(root, &RootPlugin::onPluginNameChanged, this, &PluginsWidget::onPluginNameChanged);
    connect(plugins, &PluginsGui::beginActivation, m_ui->wCategories,
            &CategoriesWidget::beginStasis);
    connect(plugins, &PluginsGui::endActivation, m_ui->wCategories, &CategoriesWidget::endStasis);
    // The panel's retranslation then reaches the root's name.
    root->setParent(this);
    // A hidden pane refills when it is next shown, through setVisible.
    if (isVisible()) {
        reFill();
    }
}

void PluginsWidget::setVisible(bool visible)
{
    // A running script keeps its add-on and listing.
    if (PluginsGui::isScriptRunning()) {
        QWidget::setVisible(visible);
        return;
    }
    if (visible) {
        reFill();
    } else if (m_plugins != nullptr) {
        m_plugins->deactivatePlugin();
    }
    QWidget::setVisible(visible);
}

void PluginsWidget::reFill()
{
    if (m_plugins == nullptr) {
        return;
    }
    const bool any = m_plugins->pluginCount() > 0;
    m_ui->fLabels->setVisible(!any);
    m_ui->wCategories->setVisible(any);
    m_ui->leSearch->setEnabled(any);
    if (!any) {
        m_ui->leSearch->clear();
    }
    PluginsComboBox* picker = m_ui->cbPlugins;
    picker->clear();
    if (any) {
        // pluginAt(i, true) is read until it returns null, and each add-on's id goes in under
        // Qt::UserRole, where the other slots look for it.
        for (int i = 0; BasePlugin* plugin = m_plugins->pluginAt(i, true); ++i) {
            picker->addItem(plugin->icon(-1), plugin->name(), plugin->id());
        }
        // The picker is kept at least the icon width plus 35 pixels, for example 51 for a 16-pixel
        // icon, and placeArrow may widen it further for the text.
        const int wanted = picker->iconSize().width() + 35;
        if (picker->width() < wanted) {
            picker->setMinimumWidth(wanted);
        }
    } else {
        // The notice item carries no data, so selectPlugin never matches it.
        picker->addItem(TranslatableText::translate(uitext::PluginsWidget::kPlugins));
    }
    picker->placeArrow();
}

void PluginsWidget::clear()
{
    m_ui->wCategories->setPlugin(nullptr, false);
}

void PluginsWidget::selectPlugin(const QString& id)
{
    PluginsComboBox* picker = m_ui->cbPlugins;
    for (int i = 0; i < picker->count(); ++i) {
        const QVariant data = picker->itemData(i, Qt::UserRole);
        if (data.isValid() && data.toString() == id) {
            picker->setCurrentIndex(i);
            return;
        }
    }
}

void PluginsWidget::onPluginNameChanged(const QString& id)
{
    if (m_plugins != nullptr) {
        PluginsComboBox* picker = m_ui->cbPlugins;
        const BasePlugin* plugin = m_plugins->findPlugin(id);
        for (int i = 0; plugin != nullptr && i < picker->count(); ++i) {
            if (picker->itemData(i, Qt::UserRole).toString() == id) {
                picker->setItemText(i, plugin->name());
                break;
            }
        }
    }
    // Runs in every case, since the current text may have changed width.
    m_ui->cbPlugins->placeArrow();
}

void PluginsWidget::setDownloadUrls(const QStringList& urls)
{
    m_ui->wCategories->view()->channelModel()->setUrls(urls);
}

void PluginsWidget::on_cbPlugins_currentIndexChanged(int index)
{
    if (m_plugins == nullptr) {
        return;
    }
    // An index below zero, as when reFill clears the picker, leaves no add-on active.
    if (index < 0) {
        m_plugins->deactivatePlugin();
        return;
    }
    const QString id = m_ui->cbPlugins->itemData(index, Qt::UserRole).toString();
    const bool activated = m_plugins->activatePlugin(id);
    // When the add-on is not a navigation add-on, the cast gives null and the listing is handed
    // null.
    auto* plugin = dynamic_cast<BaseNavigationPlugin*>(m_plugins->findPlugin(id));
    m_ui->wCategories->setPlugin(plugin, activated);
    m_ui->leSearch->clear();
}

void PluginsWidget::on_leSearch_textChanged(const QString& text)
{
    m_ui->wCategories->filter(text);
}

void PluginsWidget::on_wCategories_moved()
{
    // Moving within the listing also drops the filter text.
    m_ui->leSearch->clear();
}

void PluginsWidget::on_lnkHome_clicked()
{
    if (PluginsGui::isScriptRunning()) {
        return;
    }
    // selectPlugin does nothing when no item carries this id.
    selectPlugin(QStringLiteral("ROOT"));
}
