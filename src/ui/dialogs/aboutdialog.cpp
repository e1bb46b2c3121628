#include "aboutdialog.h"

#include <QIcon>
#include <QUrl>

#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "ui_aboutdialog.h"
#include "utilities/utilities.h"

namespace {
const char kMakerName[] = "Tremak";
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AboutDialog)
{
    namespace Tr = utilities::Tr;
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const QString product = utilities::productWord();
    // Translated once, not bound, so the header keeps the language in use when the dialog was
    // built.
    m_ui->wHeader->setText(TranslatableText::translate(uitext::AboutDialog::kHeader).arg(product));
    m_ui->wHeader->setPixmap(QIcon(QStringLiteral(":/icon.ico")).pixmap(48, 48));

    Tr::bind(m_ui->lVersion, &QLabel::setText, uitext::AboutDialog::kVersion, version());
    Tr::bind(m_ui->lCopyright, &QLabel::setText, uitext::AboutDialog::kRightsNotice, kMakerName);
    Tr::bind(static_cast<QWidget*>(this), &QWidget::setWindowTitle, uitext::MainWindow::kAbout,
             product);
    Tr::bind(m_ui->lBrand, &QLabel::setText, product);

    // Only a web address becomes the link; its texts are never markup.
    const QUrl site(serverUrl(settings::LocalSettings_SiteURL.value()));
    // Otherwise lRef keeps what the form gave it.
    if (site.isValid() && utilities::hasWebScheme(site)) {
        m_ui->lRef->setText(
            QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;color:#0066cc;\">%2</a>")
                .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     site.host().toHtmlEscaped()));
    }
}

AboutDialog::~AboutDialog() = default;
