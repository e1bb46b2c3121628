#include "msgdialog.h"

#include <QLabel>
#include <QVBoxLayout>

MsgDialog::MsgDialog(QWidget* parent)
    : QDialog(parent)
    , m_text(new QLabel(this))
{
    m_text->setObjectName(QStringLiteral("labelText"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
}

void MsgDialog::setText(const QString& text)
{
    m_text->setText(text);
}
