/*
 * Builds the advisory update question from its form, with adjusted fonts, bound texts and a title
 * bar without minimize, maximize or help buttons. ask resets the check box and shows the dialog;
 * accepted is forwarded as acceptUpdate, and rejected becomes rejectUpdate carrying the check box
 * state.
 */
#include "advisoryupdatedialog.h"

#include <QIcon>

#include "translation/tr.h"
#include "ui_advisoryupdatedialog.h"
#include "updatedialogtexts.h"
#include "utilities/utilities.h"

namespace server_communications {

AdvisoryUpdateDialog::AdvisoryUpdateDialog(const QString& title, const QString& iconPath,
                                           QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_ui(new Ui::advisoryUpdateDialog)
{
    m_ui->setupUi(this);

    // One font is changed step by step, so the order matters: the check box gets the plain size
    // 10, the text adds 92% letter spacing, and the caption adds bold on top of that.
    QFont font = utilities::uiFont(10);
    m_ui->checkBoxRemind->setFont(font);
    font.setLetterSpacing(QFont::PercentageSpacing, 92);
    m_ui->labelText->setFont(font);
    font.setWeight(QFont::Bold);
    m_ui->labelCaption->setFont(font);

    utilities::Tr::bind(this, &QWidget::setWindowTitle, title);
    utilities::Tr::bind(m_ui->labelText, &QLabel::setText,
                        uitext::advisoryUpdateDialog::kNewVersionQuestion, title);
    // Only these three hints are cleared; the other flags the form set stay.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));
    setWindowIcon(QIcon(iconPath));

    connect(this, &QDialog::accepted, this, &AdvisoryUpdateDialog::acceptUpdate);
    connect(this, &QDialog::rejected, this, &AdvisoryUpdateDialog::on_rejected);
}

AdvisoryUpdateDialog::~AdvisoryUpdateDialog() = default;

void AdvisoryUpdateDialog::ask()
{
    // Unticked each time, so a tick from an earlier answer does not carry over.
    m_ui->checkBoxRemind->setChecked(false);
    show();
}

void AdvisoryUpdateDialog::on_rejected()
{
    // The box is read when the answer comes, not when the dialog was shown.
    emit rejectUpdate(m_ui->checkBoxRemind->isChecked());
}

} // namespace server_communications
