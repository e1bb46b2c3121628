#include "fennowstyle.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const char* const StyleSheetPath = ":/style.css";

// A tall bar shows its fill as a band this far in from the groove's top
// and bottom; lower bars get a thinner band, still inside the outline.
const int FillInset = 7;
const int FillSideInset = 2;

// The filled part of a groove drawn over rect for a progress above 0:
// inside the outline at any height (empty when the groove has no inside),
// as wide as the progress, which is taken as a percentage whatever the
// bar's range.
QRect fillRect(const QRect& rect, int progress)
{
    const int inset = qBound(1, (rect.height() - 5) / 2, FillInset);
    const int sideInset = qMin(inset, FillSideInset);
    const int fullWidth = rect.width() - 2 * sideInset;
    // Any progress at all shows.
    const int filled = int(qBound<qint64>(1, qint64(fullWidth) * progress / 100, fullWidth));
    return QRect(rect.left() + sideInset, rect.top() + inset, filled, rect.height() - 2 * inset);
}

// Fusion marks keyboard focus on buttons and check indicators with a
// highlighted outline: this style's focus rectangle there.
bool marksFocus(QStyle::PrimitiveElement element)
{
    switch (element) {
    case QStyle::PE_PanelButtonCommand:
    case QStyle::PE_PanelButtonBevel:
    case QStyle::PE_PanelButtonTool:
    case QStyle::PE_IndicatorCheckBox:
    case QStyle::PE_IndicatorRadioButton:
        return true;
    default:
        return false;
    }
}

template <typename Option>
void drawUnfocused(QStyle* base, QStyle::PrimitiveElement element, const Option& option,
                   QPainter* painter, const QWidget* widget)
{
    Option copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    base->drawPrimitive(element, &copy, painter, widget);
}

} // namespace

FennowStyle::FennowStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void FennowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect || element == PE_IndicatorProgressChunk)
        return;
    if (option && (option->state & State_HasFocus) && marksFocus(element)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawUnfocused(baseStyle(), element, *button, painter, widget);
        } else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            drawUnfocused(baseStyle(), element, *tool, painter, widget);
        } else {
            QStyleOption plain(*option);
            plain.type = QStyleOption::SO_Default; // only the common part was copied
            drawUnfocused(baseStyle(), element, plain, painter, widget);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FennowStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    switch (element) {
    case CE_ProgressBarGroove:
        // A stroked rectangle covers one pixel more than its size: the
        // outline is drawn on the option's edge pixels, not beyond them.
        painter->save();
        painter->setPen(QColor(QStringLiteral("#cccccc")));
        painter->setBrush(Qt::white);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    case CE_ProgressBarContents: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar || bar->progress <= 0)
            return;
        const QRect& r = option->rect;
        const QRect fill = fillRect(r, bar->progress);
        if (fill.isEmpty())
            return;
        QLinearGradient gradient(r.topRight(), r.bottomRight());
        gradient.setColorAt(0, QColor(QStringLiteral("#91e191")));
        gradient.setColorAt(0.2, QColor(QStringLiteral("#7de57d")));
        gradient.setColorAt(0.3, QColor(QStringLiteral("#55dd55")));
        gradient.setColorAt(0.6, QColor(QStringLiteral("#05cd05")));
        gradient.setColorAt(1, QColor(QStringLiteral("#00CC00")));
        painter->save();
        painter->fillRect(fill, gradient);
        if (fill.width() > 1 && fill.height() > 1) {
            painter->setPen(QColor(QStringLiteral("#00a300")));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(fill.adjusted(0, 0, -1, -1));
        }
        painter->restore();
        return;
    }
    case CE_ProgressBarLabel: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar)
            return;
        painter->save();
        QFont font = painter->font();
        font.setPointSize(8);
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(option->rect, Qt::AlignCenter, bar->text);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

QRect FennowStyle::subElementRect(SubElement element, const QStyleOption* option,
                                  const QWidget* widget) const
{
    switch (element) {
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
        // The plain geometry: a centred label covers the whole bar.
        return QCommonStyle::subElementRect(element, option, widget);
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

int FennowStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void installApplicationStyle()
{
    QFile sheet(QString::fromLatin1(StyleSheetPath));
    if (sheet.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
        sheet.close();
    }
    QApplication::setStyle(new FennowStyle);
}
