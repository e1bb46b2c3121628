#pragma once

#include <QDialog>
#include <QList>
#include <QScopedPointer>
#include <QSet>
#include <QString>
#include <QUrl>

class QListWidgetItem;

namespace Ui {
class AddLinks;
}

// Confirms the links of one intake: one checked row per distinct link. The
// user unticks what is not wanted and puts the rest in order, the order in
// which they are downloaded (and played).
class AddLinks : public QDialog
{
    Q_OBJECT

public:
    AddLinks(const QList<QUrl>& urls, QWidget* parent = nullptr);
    ~AddLinks() override;

    // The links of the checked rows, top to bottom; read after Accepted.
    QList<QUrl> selectedUrls() const;

private slots:
    void on_selectAllButton_clicked();
    void on_selectNoneButton_clicked();
    void on_moveUpButton_clicked();
    void on_moveDownButton_clicked();
    void on_listWidget_itemClicked(QListWidgetItem* item);
    void updateMoveButtons();

private:
    // Appends a checked row for the link unless listed holds it already.
    void addUrl(const QUrl& url, QSet<QString>& listed);
    void updateItemColor(QListWidgetItem* item);
    void updateSelectButtons();
    void setAllChecked(bool on);
    void moveCurrentItem(bool up);

    QScopedPointer<Ui::AddLinks> m_ui;
};
