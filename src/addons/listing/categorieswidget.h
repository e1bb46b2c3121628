#pragma once

#include <QList>
#include <QScopedPointer>
#include <QUrl>
#include <QWidget>

#include "categorynode.h"
#include "listing/waitingstate.h"

class BaseNavigationPlugin;
class BreadcrumbLink;
class PreviewAccessManager;
class QImage;
class QLabel;
class QWebView;
class ChannelsView;

namespace Ui {
class CategoriesWidget;
}

// The browser of the active add-on: the level on show, the breadcrumb of the
// way the user came, a preview of the playable entry under the pointer and a
// busy overlay while an add-on is activated or a level opened.
class CategoriesWidget : public QWidget, public WaitingState
{
    Q_OBJECT

public:
    explicit CategoriesWidget(QWidget* parent = nullptr);
    ~CategoriesWidget() override;

    // After each activation; plugin may be null.
    void setPlugin(BaseNavigationPlugin* plugin, bool activated);
    BaseNavigationPlugin* plugin() const { return m_plugin; }
    void filter(const QString& text);

    const QList<CategoryNode>& path() const { return m_path; }
    ChannelsView* view() const;
    QWebView* preview() const;
    PreviewAccessManager* previewNetwork() const { return m_previewNetwork; }

signals:
    // A playable entry was picked; empty when it could not be resolved.
    void urlSelected(const QUrl& url);
    // The path after a change of level, and whether that level holds a
    // playable entry.
    void moved(const QList<CategoryNode>& path, bool hasPlayable);
    void onError(const QString& title, const QString& detail);

public slots:
    void beginStasis();
    void endStasis();
    void on_lvCategories_fileSelected(int row, const QString& name, int type);
    void on_lvCategories_fileDoubleClicked(int row, const QString& name, int type);
    void setHome();
    void previosFile();
    void setPluginRoot();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A fetch of a preview ends when the pointer leaves or the view hides.
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool navigatePlugin(int index);
    void reportPluginError();
    void updatePathLinks();
    void addPathStep(const CategoryNode& node, bool append);
    void showImage(const QString& url);
    void showPicture(const QImage& picture);
    void clearPicture();
    void endPreviewFetch();
    void openPlayable(int row);

    QScopedPointer<Ui::CategoriesWidget> m_ui;
    BaseNavigationPlugin* m_plugin = nullptr;
    QList<CategoryNode> m_path;
    QList<BreadcrumbLink*> m_pathLinks;
    QList<QLabel*> m_pathSeparators;
    bool m_navigating = false;
    PreviewAccessManager* m_previewNetwork;
};
