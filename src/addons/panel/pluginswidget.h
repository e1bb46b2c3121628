#pragma once

#include <QList>
#include <QPointer>
#include <QScopedPointer>
#include <QUrl>
#include <QWidget>

#include "categorynode.h"

class CategoriesWidget;
class Plugins;
class PluginsComboBox;

namespace Ui {
class PluginsWidget;
}

// The add-on pane of the main window: the add-on picker, a filter and the
// listing view, or a notice when no add-on is installed. Its signals relay
// the listing view's; the main window connects to them.
class PluginsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PluginsWidget(QWidget* parent = nullptr);
    ~PluginsWidget() override;

    // Once, with the main window's registry (not null). The panel becomes
    // the parent of the registry's list of add-ons (so that a language switch
    // reaches its name) and gives it back when it goes first.
    void setPlugins(Plugins* plugins);

    PluginsComboBox* picker() const;
    CategoriesWidget* listing() const;

signals:
    void closeBtnClicked();
    void onError(const QString& title, const QString& detail);
    void urlSelected(const QUrl& url);
    void moved(const QList<CategoryNode>& path, bool hasPlayable);

public slots:
    void selectPlugin(const QString& id);
    void setVisible(bool visible) override;
    void onPluginNameChanged(const QString& id);
    void reFill();
    void clear();
    // The addresses already in the download list, so that the listing can
    // mark its entries that are there.
    void setDownloadUrls(const QStringList& urls);
    void on_cbPlugins_currentIndexChanged(int index);
    void on_leSearch_textChanged(const QString& text);
    void on_wCategories_moved();
    void on_lnkHome_clicked();

private:
    QScopedPointer<Ui::PluginsWidget> m_ui;
    QPointer<Plugins> m_plugins;
};
