#include "headerwidget.h"

#include <QLabel>
#include <QVBoxLayout>

HeaderWidget::HeaderWidget(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(tr("Header"), this))
{
    m_text->setObjectName(QStringLiteral("lText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void HeaderWidget::setText(const QString& text)
{
    m_text->setText(text);
}
