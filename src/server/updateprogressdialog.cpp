/*
 * Builds the modal progress dialog of an update download. The constructor sets the fonts, the icon
 * and texts bound to the current language, and hides Cancel and the close button when cancelling
 * is off. It then widens the fixed-size form to fit translated texts and routes every rejection,
 * by Cancel or Escape, to abort(). Callers drive the bar only by emitting setProgress, which is
 * connected straight to the bar.
 */
#include "updateprogressdialog.h"

#include <QIcon>
#include <QPushButton>

#include "translation/tr.h"
#include "ui_updateprogressdialog.h"
#include "updatedialogtexts.h"
#include "utilities/utilities.h"

namespace server_communications {

UpdateProgressDialog::UpdateProgressDialog(const QString& title, const QString& iconPath,
                                           bool cancelEnabled, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::progressDialog)
{
    m_ui->setupUi(this);

    // Both labels get the base font with 92 percent letter spacing. The caption's copy is then
    // made bold; since setFont takes the font by value, the text label keeps the normal weight.
    QFont font = utilities::uiFont(10);
    font.setLetterSpacing(QFont::PercentageSpacing, 92);
    m_ui->labelText->setFont(font);
    font.setWeight(QFont::Bold);
    m_ui->labelCaption->setFont(font);

    setWindowIcon(QIcon(iconPath));
    utilities::Tr::bind(this, &QWidget::setWindowTitle, title);
    utilities::Tr::bind(m_ui->labelCaption, &QLabel::setText,
                        uitext::progressDialog::kDownloadingUpdate, title);
    utilities::Tr::bind(m_ui->labelText, &QLabel::setText, uitext::progressDialog::kThanks, title);

    // CustomizeWindowHint lets the close button hint be taken away on its own below. All flags are
    // then applied in one setWindowFlags call.
    Qt::WindowFlags flags =
        (windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::CustomizeWindowHint;
    if (!cancelEnabled) {
        flags &= ~Qt::WindowCloseButtonHint;
        m_ui->pushButtonCancel->hide();
    }
    setWindowFlags(flags);

    // Runs after the texts are bound, so the widths measured are those of the current translation.
    fitWidthToTexts();

    m_ui->progressBar->setValue(0);
    m_ui->pushButtonCancel->setEnabled(cancelEnabled);

    connect(m_ui->pushButtonCancel, &QDialogButtonBox::clicked, this, &QDialog::reject);
    connect(this, &UpdateProgressDialog::setProgress, m_ui->progressBar, &QProgressBar::setValue);
    connect(this, &QDialog::rejected, this, &UpdateProgressDialog::abort);
}

UpdateProgressDialog::~UpdateProgressDialog() = default;

void UpdateProgressDialog::fitWidthToTexts()
{
    // The form has a fixed size and no layout around its panel: a translation
    // longer than the English text widens the dialog rather than being cut.
    QWidget* content = m_ui->verticalLayoutWidget;
    const QMargins margins = m_ui->verticalLayout_2->contentsMargins();
    int needed = 0;
    for (QLabel* label : {m_ui->labelCaption, m_ui->labelText}) {
        label->ensurePolished();
        needed = qMax(needed, label->sizeHint().width());
    }
    // Example: a 400 pixel dialog with 10 pixel side margins leaves 380. A label needing 420 gives
    // 40 extra, so the dialog becomes 440 and the frame and the panel each grow by 40.
    const int available = width() - margins.left() - margins.right();
    if (needed <= available) {
        return;
    }
    const int extra = needed - available;
    setFixedWidth(width() + extra);
    m_ui->mainFrame->resize(m_ui->mainFrame->width() + extra, m_ui->mainFrame->height());
    content->resize(content->width() + extra, content->height());
}

} // namespace server_communications
