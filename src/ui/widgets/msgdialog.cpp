#include "msgdialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui_msgdialog.h"

namespace {
const QDialogButtonBox::StandardButtons kFormButtons = QDialogButtonBox::Yes | QDialogButtonBox::No;
// The program's messages break their own lines; a longer sentence (an error
// text from elsewhere, a translation) wraps at this width instead of making
// the box as wide as the sentence.
const int kMaxTextWidth = 460;
} // namespace

MsgDialog::MsgDialog(bool showBox, QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint)
    , m_ui(new Ui::Dialog)
{
    build(showBox, buttons);
}

MsgDialog::MsgDialog(bool showBox, QWidget* parent)
    : MsgDialog(showBox, kFormButtons, parent)
{}

MsgDialog::MsgDialog(QWidget* parent)
    : MsgDialog(true, kFormButtons, parent)
{}

MsgDialog::~MsgDialog() = default;

void MsgDialog::build(bool showBox, QDialogButtonBox::StandardButtons buttons)
{
    m_ui->setupUi(this);
    m_ui->checkBox->setVisible(showBox);
    m_ui->buttonBox->setStandardButtons(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MsgDialog::setText(const QString& text)
{
    QLabel* label = m_ui->labelText;
    label->setWordWrap(false);
    label->setMinimumWidth(0);
    label->setText(text);
    if (label->sizeHint().width() > kMaxTextWidth) {
        label->setWordWrap(true);
        label->setMinimumWidth(kMaxTextWidth);
    }
}

void MsgDialog::setIconType(int type)
{
    m_ui->labelImage->setState(type);
}

bool MsgDialog::isChecked() const
{
    return m_ui->checkBox->isChecked();
}

void MsgDialog::on_checkBox_stateChanged(int state)
{
    if (QPushButton* no = m_ui->buttonBox->button(QDialogButtonBox::No)) {
        no->setEnabled(state == Qt::Unchecked);
    }
}

int MsgDialog::warning(QWidget* parent, const QString& title, const QString& text,
                       QDialogButtonBox::StandardButtons buttons)
{
    return run(Warning, parent, title, text, buttons);
}

int MsgDialog::critical(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons)
{
    return run(Critical, parent, title, text, buttons);
}

int MsgDialog::information(QWidget* parent, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons)
{
    return run(Information, parent, title, text, buttons);
}

int MsgDialog::question(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons)
{
    return run(Warning, parent, title, text, buttons);
}

int MsgDialog::run(IconType type, QWidget* parent, const QString& title, const QString& text,
                   QDialogButtonBox::StandardButtons buttons)
{
    // On the heap behind a guard: when the parent goes while the message is
    // open, it takes the dialog with it and exec() answers Rejected.
    QPointer<MsgDialog> dialog = new MsgDialog(false, buttons, parent);
    dialog->setIconType(type);
    dialog->setWindowTitle(title);
    dialog->setText(text);
    const int result = dialog->exec();
    delete dialog.data();
    return result;
}
