/*
 * Passes each setter straight to one widget of the generated form: the icon label, the title label
 * or the line. The form object lives as long as the header.
 */
#include "headerwidget.h"

#include "ui_headerwidget.h"

HeaderWidget::HeaderWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::HeaderWidget)
{
    m_ui->setupUi(this);
}

HeaderWidget::~HeaderWidget() = default;

void HeaderWidget::setPixmap(const QPixmap& pixmap)
{
    m_ui->lIcon->setPixmap(pixmap);
}

void HeaderWidget::setText(const QString& text)
{
    m_ui->lText->setText(text);
}

void HeaderWidget::setLineVisible(bool visible)
{
    m_ui->wLine->setVisible(visible);
}

QLabel* HeaderWidget::iconLabel() const
{
    return m_ui->lIcon;
}
