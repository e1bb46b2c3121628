/*
 * Stages the add-on screenshots. A temporary home folder gets three add-ons that share one Python
 * script serving a three-level listing, and the settings are pointed at that folder. The main
 * window's add-on pane is then driven through its states, and each state goes to the caller's
 * shoot callback. Where a popup or busy overlay must show, the screen is grabbed directly. The
 * watch for the held file starts before the level that creates it is opened. The add-on folder is
 * removed only after the main window instance is destroyed.
 */
#include "addonscenes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "listing/categorieswidget.h"
#include "mainwindow.h"
#include "manager/pluginsmanagergui.h"
#include "panel/pluginswidget.h"
#include "picturepath.h"
#include "registry/plugins.h"
#include "settings/definitions.h"

namespace {

// A listing of three levels: the root's folders, their entries, and the
// entries of the first folder's first folder.
const char* const kScript = R"py(
import sys

import xbmcgui
import xbmcplugin

base, handle, query = sys.argv[0], int(sys.argv[1]), sys.argv[2]
levels = {
    '': [('Documentaries', True), ('Short films', True), ('Most viewed', True),
         ('Live events', True), ('About this channel', False)],
    '?0': [('Forests', True), ('Deep sea', True), ('Mountains of the north', False),
           ('Rivers and lakes', False), ('City wildlife', False)],
    '?1': [('Festival winners 2013', False), ('Animation', True), ('Student work', True)],
    '?2': [('Top of the week', False), ('Top of the month', False)],
    '?3': [],
    '?0?0': [('Autumn colours', False), ('The old oak', False), ('A year in the woods', False),
             ('Mushrooms', False), ('Night sounds', False), ('Birds at dawn', False),
             ('Winter tracks', False)],
}
if query == '?1?1':
    # Held until the picture of the busy pane is taken.
    import os, xbmc
    held = os.path.join(os.path.dirname(__file__), 'held')
    open(held, 'w').close()
    for _ in range(6000):
        if not os.path.exists(held):
            break
        xbmc.sleep(5)
for number, (label, folder) in enumerate(levels.get(query, [])):
    url = base + query + '?%d' % number if folder else 'http://example.invalid/%d.mp4' % number
    xbmcplugin.addDirectoryItem(handle, url, xbmcgui.ListItem(label), folder)
)py";

// Creates the parent folders first; a file that cannot be opened is skipped without notice.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
}

// An add-on folder with a round coloured icon bearing its initial.
void writeAddOn(const QString& plugins, const QString& id, const QString& name,
                const QColor& colour)
{
    const QString folder = plugins + QLatin1Char('/') + id;
    writeFile(
        folder + QStringLiteral("/addon.xml"),
        QStringLiteral("<addon id=\"%1\" name=\"%2\" version=\"1.4.2\">"
                       "<extension point=\"xbmc.python.pluginsource\" library=\"default.py\"/>"
                       "</addon>")
            .arg(id, name)
            .toUtf8());
    // Every add-on gets the same script, so all three serve the same listing.
    writeFile(folder + QStringLiteral("/default.py"), kScript);
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // A circle inset 4 px in the 64 px icon, with the name's first letter over it, such as "N" for
    // Nature Films.
    painter.drawEllipse(4, 4, 56, 56);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(icon.rect(), Qt::AlignCenter, name.left(1));
    painter.end();
    icon.save(folder + QStringLiteral("/icon.png"));
}

// The screen under the main window, with the menu or dialog over it.
void grabWindowArea(const QString& folder, const QString& name)
{
    // Adds the frames of any open popup or modal dialog, so a menu hanging past the window is
    // captured too.
    QRect area = MainWindow::instance()->frameGeometry();
    for (QWidget* over : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
        if (over != nullptr) {
            area |= over->frameGeometry();
        }
    }
    // Window id 0 grabs that rectangle of the whole screen rather than one widget.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(picturePath(folder, name));
}

// Up to ten rounds of event processing, each limited to 20 ms, so pending layout and painting
// catch up.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Calls the listing's double-click handler directly, as if the folder at that row were opened.
void open(CategoriesWidget* listing, int row, const char* name)
{
    listing->on_lvCategories_fileDoubleClicked(row, QString::fromUtf8(name), CategoryType::kFolder);
}

} // namespace

void addOnScenes(const std::function<void(QWidget*, const QString&)>& shoot, const QString& folder)
{
    // The temporary folder is removed when this function returns, and the settings point at it
    // until then.
    QTemporaryDir home;
    settings::Home.setValue(home.path());
    settings::player__path.setValue(QStringLiteral("/usr/bin/vlc"));
    const QString plugins = home.path() + QStringLiteral("/Plugins");
    writeAddOn(plugins, QStringLiteral("video.nature"), QStringLiteral("Nature Films"),
               QColor(0x4f, 0xb9, 0x3f));
    writeAddOn(plugins, QStringLiteral("video.cartoons"), QStringLiteral("Old Cartoons"),
               QColor(0xf7, 0x92, 0x29));
    writeAddOn(plugins, QStringLiteral("video.space"), QStringLiteral("Space Talks"),
               QColor(0x4a, 0x71, 0xb5));

    MainWindow* window = MainWindow::instance();
    // A fixed size at 0,0 keeps every grab the same.
    window->resize(974, 644);
    window->move(0, 0);
    PluginsWidget* pane = window->addOnPane();
    shoot(window, QStringLiteral("addon-list"));

    pane->selectPlugin(QStringLiteral("video.nature"));
    CategoriesWidget* listing = pane->listing();
    // Row 0 of the root runs the script with query "?0", and row 0 there gives "?0?0", so the pane
    // shows the seven-entry third level.
    open(listing, 0, "Documentaries");
    open(listing, 0, "Forests");
    shoot(window, QStringLiteral("addon-pane"));

    // The add-on menu of the window's menu button, over the window.
    window->show();
    settle();
    // Scheduled before the click, so it fires 400 ms later with the menu open, grabs it, then
    // closes it.
    QTimer::singleShot(400, window, [folder]() {
        grabWindowArea(folder, QStringLiteral("addon-menu"));
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    });
    auto* menuButton = window->findChild<QToolButton*>(QStringLiteral("tbPluginsMenu"));
    // The cursor is placed at the button's bottom-left corner.
    QCursor::setPos(menuButton->mapToGlobal(menuButton->rect().bottomLeft()));
    menuButton->click();

    // The busy overlay while a level's script runs (held until the picture
    // is taken).
    pane->selectPlugin(QStringLiteral("video.cartoons"));
    // Row 1 of the root gives "?1". Row 1 there, "Animation", gives "?1?1", the only query for
    // which the script creates the held file and waits.
    open(listing, 1, "Short films");
    const QString held = plugins + QStringLiteral("/video.cartoons/held");
    QTimer watch;
    // Polls every 5 ms. Once the script has created the file, the busy overlay is up, so the area
    // is grabbed and the file removed, letting the script finish. If the file stays, the script
    // gives up after its 6000 waits of 5 ms.
    QObject::connect(&watch, &QTimer::timeout, window, [&watch, held, folder]() {
        if (QFile::exists(held)) {
            watch.stop();
            settle();
            grabWindowArea(folder, QStringLiteral("addon-pane-busy"));
            QFile::remove(held);
        }
    });
    watch.start(5);
    open(listing, 1, "Animation");
    window->hide();

    PluginsManagerGui manager(nullptr);
    // The manager is filled with the add-on nodes before the window instance is destroyed.
    manager.addPlugins(window->addOns()->pluginNodes());
    shoot(&manager, QStringLiteral("addon-manager"));
    MainWindow::destroyInstance();

    // The pane when no add-on is installed.
    QDir(plugins).removeRecursively();
    Plugins none;
    PluginsWidget empty;
    empty.setPlugins(&none);
    empty.resize(217, 450);
    shoot(&empty, QStringLiteral("addon-pane-empty"));
}
