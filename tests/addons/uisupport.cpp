/*
 * Drives popup menus for add-on tests: one function clicks an entry by its text, the other lists
 * the entries as strings a test can compare.
 */
#include "uisupport.h"

#include <QAction>
#include <QtTest>

void chooseMenuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            // The click goes to the centre of the action's rectangle, as a user's click would.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return;
        }
    }
    // When no entry has that text, the menu is closed so it does not stay up.
    menu->close();
}

QStringList menuEntries(const QMenu* menu)
{
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
        } else {
            // A disabled entry named "Copy" comes out as "Copy (off)".
            entries << action->text() +
                           (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
    }
    return entries;
}
