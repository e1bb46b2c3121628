/*
 * Drives an add-on's listing through BaseNavigationPlugin. A click on a row either resolves a
 * playable entry to an address or opens a level, and the breadcrumb buttons go back by a count of
 * steps or to the root. Each change of level is bracketed by ChannelsView's beginReset and
 * endReset, so the model rereads its rows only after the plugin has moved. Hovering a playable row
 * asks PreviewAccessManager for its picture, which returns decoded through pictureFetched and is
 * shown as PNG content in the locked-down web view.
 */
#include "listing/categorieswidget.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "basenavigationplugin.h"
#include "elidedbutton.h"
#include "listing/breadcrumblink.h"
#include "listing/previewaccessmanager.h"
#include "registry/plugins.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_categorieswidget.h"
#include "utilities/utilities.h"

namespace {

// For a plugin of this type the Home link is disabled, and neither opening a level nor setting the
// root emits moved.
const QString kRootType = QStringLiteral("ROOT");

// The preview shows a picture an add-on names and nothing else: no scripts,
// no plug-ins, no local files, no links followed.
void lockDown(QWebView* view, PreviewAccessManager* network)
{
    QWebSettings* settings = view->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    settings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    // Every request the page makes goes through this manager, which lets through only the address
    // of the picture being fetched.
    view->page()->setNetworkAccessManager(network);
    view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    view->setContextMenuPolicy(Qt::NoContextMenu);
}

} // namespace

CategoriesWidget::CategoriesWidget(QWidget* parent)
    : QWidget(parent)
    , WaitingState(this, QStringLiteral(":/plugins_waiting.gif"), 0.5)
    , m_ui(new Ui::CategoriesWidget)
    , m_previewNetwork(new PreviewAccessManager(this))
{
    registerCategoryNodeTypes();
    m_ui->setupUi(this);
    // Order matters to previosFile and addPathStep: index 0 holds the plugin name, 1 the step
    // before last or "...", and 2 the current step; separators pair with links by index.
    m_pathLinks = {m_ui->lnkPluginName, m_ui->lnkBeforeLast, m_ui->lnkLast};
    m_pathSeparators = {m_ui->l0, m_ui->l1, m_ui->l2};
    connect(m_ui->lnkHome, &QPushButton::clicked, this, &CategoriesWidget::setHome);
    connect(m_ui->lnkPluginName, &QPushButton::clicked, this, &CategoriesWidget::setPluginRoot);
    connect(m_ui->lnkBeforeLast, &QPushButton::clicked, this, &CategoriesWidget::previosFile);
    connect(m_ui->lnkLast, &QPushButton::clicked, this, &CategoriesWidget::previosFile);
    utilities::Tr::bind(m_ui->lnkHome, &ElidedButton::setText, uitext::CategoriesWidget::kHome);
    lockDown(m_ui->wvImage, m_previewNetwork);
    connect(m_previewNetwork, &PreviewAccessManager::pictureFetched, this,
            &CategoriesWidget::showPicture);
    m_ui->wvImage->setUrl(QUrl(QStringLiteral("about:blank")));
    updatePathLinks();
    showImage(QString());
}

CategoriesWidget::~CategoriesWidget() = default;

ChannelsView* CategoriesWidget::view() const
{
    return m_ui->lvCategories;
}

QWebView* CategoriesWidget::preview() const
{
    return m_ui->wvImage;
}

void CategoriesWidget::resizeEvent(QResizeEvent* event)
{
    fitToHost();
    QWidget::resizeEvent(event);
}

void CategoriesWidget::beginStasis()
{
    startWaiting();
}

void CategoriesWidget::endStasis()
{
    stopWaiting();
}

void CategoriesWidget::filter(const QString& text)
{
    m_ui->lvCategories->filterItems(text);
}

void CategoriesWidget::setPlugin(BaseNavigationPlugin* plugin, bool activated)
{
    m_plugin = plugin;
    // The list and path are rebuilt from the plugin's root even when activation failed; the
    // plugin's last error is reported afterwards.
    setPluginRoot();
    if (!activated) {
        reportPluginError();
    }
}

bool CategoriesWidget::navigatePlugin(int index)
{
    // While set, a setPluginRoot reached during the plugin's navigate does not emit moved; the
    // callers emit it themselves on success.
    m_navigating = true;
    const bool ok = m_plugin->navigate(nullptr, index, true);
    m_navigating = false;
    return ok;
}

void CategoriesWidget::reportPluginError()
{
    if (m_plugin != nullptr) {
        emit onError(TranslatableText::translate(uitext::CategoriesWidget::kPluginError),
                     m_plugin->lastError());
    }
}

void CategoriesWidget::openPlayable(int row)
{
    // Passes true where the model's stored address passes false. An empty result is not refused
    // here: urlSelected carries it to mean the entry could not be resolved.
    const QUrl url = m_plugin->itemUrl(row, true);
    // Only web addresses become downloads.
    if (!url.isEmpty() && !utilities::hasWebScheme(url)) {
        qWarning() << "CategoriesWidget: the add-on gave an address that is not http or https:"
                   << utilities::shownAddress(url);
        emit onError(TranslatableText::translate(uitext::CategoriesWidget::kPluginError),
                     QStringLiteral("Not a web address: %1").arg(utilities::shownAddress(url)));
        return;
    }
    emit urlSelected(url);
}

void CategoriesWidget::on_lvCategories_fileDoubleClicked(int row, const QString& name, int type)
{
    if (m_plugin == nullptr || PluginsGui::isScriptRunning()) {
        return;
    }
    ChannelsView* list = m_ui->lvCategories;
    // One model reset spans the whole change, and nested begin and end pairs inside it collapse
    // into this one.
    list->beginReset();
    if ((type & CategoryType::kPlayableBit) != 0) {
        openPlayable(row);
    } else {
        startWaiting();
        // Appended before navigating and removed again if navigate fails, so the path and the
        // plugin's level stay in step.
        m_path.append(CategoryNode{name, type});
        const bool ok = navigatePlugin(row);
        // A ROOT plugin gets no link update and no moved. An opened level with no entries also
        // emits onError with an empty title and detail.
        if (ok && m_plugin->type() != kRootType) {
            updatePathLinks();
            emit moved(m_path, m_plugin->hasPlayableItems());
            if (m_plugin->itemCount() == 0) {
                emit onError(QString(), QString());
            }
        } else if (!ok) {
            m_path.removeLast();
            reportPluginError();
        }
        stopWaiting();
    }
    list->endReset();
}

void CategoriesWidget::on_lvCategories_fileSelected(int row, const QString&, int type)
{
    if (m_plugin == nullptr || PluginsGui::isScriptRunning()) {
        return;
    }
    showImage((type & CategoryType::kPlayableBit) != 0 ? m_plugin->itemImage(row) : QString());
}

void CategoriesWidget::setHome()
{
    if (PluginsGui::isScriptRunning()) {
        return;
    }
    m_path.clear();
}

void CategoriesWidget::previosFile()
{
    auto* clicked = qobject_cast<BreadcrumbLink*>(sender());
    if (m_plugin == nullptr || clicked == nullptr || m_pathLinks.isEmpty() ||
        PluginsGui::isScriptRunning()) {
        return;
    }
    // Each shown, enabled link passed between the end and the clicked one adds one more step back.
    // With A, B, C shown and C disabled as current, clicking B passes only C, so steps stays -1,
    // one level up.
    int steps = -1;
    int slot = m_pathLinks.size() - 1;
    for (; slot >= 0 && m_pathLinks.at(slot) != clicked; --slot) {
        const BreadcrumbLink* link = m_pathLinks.at(slot);
        if (!link->isHidden() && link->isEnabled()) {
            --steps;
        }
    }
    if (slot < 0) {
        return;
    }
    ChannelsView* list = m_ui->lvCategories;
    list->beginReset();
    if (navigatePlugin(steps)) {
        // Drops as many trailing nodes as steps went back, never going below an empty path; for
        // example, 4 nodes with steps -1 leave 3.
        m_path = m_path.mid(0, qMax(0, m_path.size() + steps));
        updatePathLinks();
        showImage(QString());
        emit moved(m_path, m_plugin->hasPlayableItems());
    } else {
        reportPluginError();
    }
    list->endReset();
}

void CategoriesWidget::setPluginRoot()
{
    if (PluginsGui::isScriptRunning()) {
        return;
    }
    ChannelsView* list = m_ui->lvCategories;
    // Detaching the model first leaves no rows of the old level while the plugin resets; setPlugin
    // then reads the root rows.
    list->clearPlugin();
    m_path.clear();
    showImage(QString());
    if (m_plugin != nullptr) {
        m_plugin->reset();
        list->setPlugin(m_plugin);
        m_path = {CategoryNode{m_plugin->name(), CategoryType::kPathStep}};
        if (!m_navigating && m_plugin->type() != kRootType) {
            emit moved(m_path, m_plugin->hasPlayableItems());
        }
    } else {
        list->setPlugin(nullptr);
    }
    updatePathLinks();
}

void CategoriesWidget::updatePathLinks()
{
    for (int i = 0; i < m_pathLinks.size(); ++i) {
        // Everything is hidden first because addPathStep finds its slot as the first hidden link,
        // so a rebuild must start with all of them hidden.
        m_pathSeparators.at(i)->hide();
        m_pathLinks.at(i)->hide();
    }
    m_ui->lFileName->hide();
    if (m_plugin != nullptr && m_plugin->type() == kRootType) {
        m_ui->lnkHome->setEnabled(false);
        return;
    }
    m_ui->lnkHome->setEnabled(true);
    for (const CategoryNode& node : qAsConst(m_path)) {
        addPathStep(node, false);
    }
}

void CategoriesWidget::addPathStep(const CategoryNode& node, bool append)
{
    if (append) {
        m_path.append(node);
    }
    BreadcrumbLink* last = m_pathLinks.last();
    int firstHidden = 0;
    while (firstHidden < m_pathLinks.size() && !m_pathLinks.at(firstHidden)->isHidden()) {
        ++firstHidden;
    }
    // A separator is added only while the last link is free; firstHidden is then at most 2, so
    // at() stays in range.
    if (last->isHidden()) {
        m_pathSeparators.at(firstHidden)->show();
    }
    // The step that was current becomes clickable.
    for (int i = 0; i < firstHidden; ++i) {
        if (!m_pathLinks.at(i)->isEnabled()) {
            m_pathLinks.at(i)->setEnabled(true);
            break;
        }
    }
    // Past three steps, the middle link stands for every step between the plugin name and the
    // current one.
    if (!last->isHidden()) {
        m_pathLinks.at(1)->setText(QStringLiteral("..."));
    }
    // Links 0 and 1 take the first two steps, and each later step overwrites link 2; for A, B, C,
    // D the row reads A, "...", D, with D disabled.
    BreadcrumbLink* target = firstHidden < 2 ? m_pathLinks.at(firstHidden) : last;
    target->show();
    target->setEnabled(false);
    target->setText(node.name);
}

void CategoriesWidget::showImage(const QString& url)
{
    // An empty address stops any fetch in progress and hides the pane.
    if (url.isEmpty()) {
        m_previewNetwork->cancel();
        m_ui->wImage->hide();
        return;
    }
    // The view shrinks a picture to fit as it shows it: one made no larger
    // than the view can be looks the same and costs far less.
    const QSize box =
        QSize(m_ui->wvImage->maximumWidth(), m_ui->wImage->maximumHeight()) * devicePixelRatioF();
    // With maximums of 300 by 200 on a display of ratio 2, the picture is fitted into 600 by 400.
    // The pane is shown before the picture arrives.
    m_previewNetwork->fetchPicture(QUrl(url), box);
    m_ui->wImage->show();
}

void CategoriesWidget::showPicture(const QImage& picture)
{
    if (picture.isNull()) {
        clearPicture();
        return;
    }
    // Only the picture as checked and decoded here reaches the page.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The allowed address is the base URL, so the page has no other address the network manager
    // would let through.
    m_ui->wvImage->setContent(png, QStringLiteral("image/png"), m_previewNetwork->allowed());
}

void CategoriesWidget::clearPicture()
{
    // Loading "about:blank" over a picture crashes the web view.
    m_ui->wvImage->setHtml(QString());
}

void CategoriesWidget::endPreviewFetch()
{
    if (m_previewNetwork->isFetching()) {
        m_previewNetwork->cancel();
        // What the view holds is an earlier entry's picture.
        clearPicture();
        // Back on the same entry, the pointer asks for its picture again.
        m_ui->lvCategories->forgetHover();
    }
}

void CategoriesWidget::leaveEvent(QEvent* event)
{
    endPreviewFetch();
    QWidget::leaveEvent(event);
}

void CategoriesWidget::hideEvent(QHideEvent* event)
{
    endPreviewFetch();
    QWidget::hideEvent(event);
}
