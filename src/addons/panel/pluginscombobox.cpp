/*
 * A combo box whose popup is replaced by the registry's add-on menu. After each accepted index
 * change, its style sheet is rewritten so the drop arrow sits just after the current text. While a
 * script runs, the popup, the wheel and the keys all do nothing.
 */
#include "panel/pluginscombobox.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QWheelEvent>

#include "registry/plugins.h"

PluginsComboBox::PluginsComboBox(QWidget* parent)
    : QComboBox(parent)
{}

void PluginsComboBox::showPopup()
{
    if (PluginsGui::isScriptRunning() || m_plugins == nullptr) {
        return;
    }
    const QString id =
        m_plugins->showPluginsMenu(window(), false, mapToGlobal(QPoint(0, height())));
    if (!id.isEmpty()) {
        // The menu answers an add-on id, and the item whose UserRole data equals it exactly
        // becomes current; an id with no item gives -1, which setCurrentIndex ignores.
        setCurrentIndex(findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

void PluginsComboBox::setCurrentIndex(int index)
{
    if (index == -1) {
        return;
    }
    QComboBox::setCurrentIndex(index);
    placeArrow();
}

void PluginsComboBox::placeArrow()
{
    const int width = fontMetrics().horizontalAdvance(currentText());
    // The first style sheet seen becomes the base, and each call rewrites the left offset inside
    // its drop-down rule; for example, text 100 pixels wide gives left:121px.
    if (m_baseStyleSheet.isEmpty()) {
        m_baseStyleSheet = styleSheet();
    }
    static const QRegularExpression dropDown(QStringLiteral("QComboBox::drop-down[^\\}]*"));
    static const QRegularExpression left(QStringLiteral("left:[^;]*"));
    const QRegularExpressionMatch match = dropDown.match(m_baseStyleSheet);
    QString block = match.hasMatch() ? match.captured() : QString();
    block.replace(left, QStringLiteral("left:%1px").arg(width + 21));
    if (match.hasMatch()) {
        m_baseStyleSheet.replace(match.capturedStart(), match.capturedLength(), block);
    }
    setStyleSheet(m_baseStyleSheet);
    // The drop arrow stands in the text's way: the box is as wide as icon,
    // text and arrow together.
    setMinimumWidth(qMax(iconSize().width() + 35, width + iconSize().width() + 40));
}

void PluginsComboBox::wheelEvent(QWheelEvent* event)
{
    if (PluginsGui::isScriptRunning()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void PluginsComboBox::keyPressEvent(QKeyEvent* event)
{
    if (PluginsGui::isScriptRunning()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}
