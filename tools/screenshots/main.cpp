// Shows Fennow's windows with the real style and writes a PNG of each:
// scripts/screenshots.sh runs this under a virtual X server.

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextStream>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include "addonscenes.h"
#include "dialogscenes.h"
#include "headerwidget.h"
#include "mainwindowscene.h"
#include "msgdialog.h"
#include "picturepath.h"
#include "settings/definitions.h"
#include "style/fennowstyle.h"
#include "translation/translatable.h"
#include "translation/translationfiles.h"
#include "translation/uitexts.h"

namespace {

// Set once in main before any scene runs; picturePath joins it with each picture name.
QString g_outputDir;
// Added to every name when the pictures are taken in another language.
QString g_nameSuffix;

// Lets the window system show the widget, then writes what it shows.
void shoot(QWidget* widget, const QString& name)
{
    widget->show();
    widget->raise();
    QElapsedTimer timer;
    timer.start();
    // Waits at most 5000 ms for the native window to exist and be exposed, running events in
    // slices of up to 50 ms; past the limit the grab is taken anyway.
    while ((!widget->windowHandle() || !widget->windowHandle()->isExposed()) &&
           timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Five more rounds of up to 20 ms each let pending layout and paint events run after exposure,
    // so the grab sees a finished window.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString path = picturePath(g_outputDir, name);
    // grab renders the widget itself rather than the screen, so other windows never show in the
    // picture; the path goes to stdout on success or stderr on failure, and the run goes on either
    // way.
    if (!widget->grab().save(path))
        QTextStream(stderr) << "cannot write " << path << '\n';
    else
        QTextStream(stdout) << path << '\n';
    // Hidden again so each scene leaves no window up; the caller still owns the widget.
    widget->hide();
}

// Returns a button with no parent; the layout it is added to takes ownership. The second file is
// registered for QIcon::Disabled at 20×18, the icon size set below, so a disabled button shows
// that picture.
QToolButton* toolButton(const QString& text, const QString& icon, const QString& disabledIcon)
{
    auto* button = new QToolButton;
    button->setText(text);
    QIcon pictures(icon);
    pictures.addFile(disabledIcon, QSize(20, 18), QIcon::Disabled);
    button->setIcon(pictures);
    button->setIconSize(QSize(20, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedHeight(28);
    button->setMinimumWidth(75);
    return button;
}

// The common rules of the sheet on plain widgets: buttons in each state,
// indicators, input boxes, progress bars, a list with scroll bars.
void galleryScene()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Fennow style"));
    auto* layout = new QVBoxLayout(&dialog);
    // No left, top or right margin, so the header and the coloured strip reach the dialog's edges.
    layout->setContentsMargins(0, 0, 0, 8);

    auto* header = new HeaderWidget;
    header->setText(QStringLiteral("Header strip"));
    layout->addWidget(header);

    auto* strip = new QWidget;
    strip->setStyleSheet(QStringLiteral("background-color: #4A71B5;"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->addWidget(toolButton(QStringLiteral("Paste Links"),
                                      QStringLiteral(":/links_paste.png"),
                                      QStringLiteral(":/links_paste_disabled.png")));
    stripLayout->addWidget(toolButton(QStringLiteral("Pause"), QStringLiteral(":/pause.png"),
                                      QStringLiteral(":/pause_disabled.png")));
    auto* cancel = toolButton(QStringLiteral("Cancel"), QStringLiteral(":/stop.png"),
                              QStringLiteral(":/stop_disabled.png"));
    // Disabled so the picture shows the disabled icon next to the enabled ones.
    cancel->setEnabled(false);
    stripLayout->addWidget(cancel);
    stripLayout->addWidget(toolButton(QStringLiteral("Cleanup"), QStringLiteral(":/cleanup.png"),
                                      QStringLiteral(":/cleanup_disabled.png")));
    stripLayout->addWidget(toolButton(QStringLiteral("My Downloads"),
                                      QStringLiteral(":/folder.png"),
                                      QStringLiteral(":/folder_disabled.png")));
    stripLayout->addWidget(toolButton(QStringLiteral(" "), QStringLiteral(":/settings.png"),
                                      QStringLiteral(":/settings_disabled.png")));
    stripLayout->addWidget(toolButton(QStringLiteral("Add-ons"),
                                      QStringLiteral(":/plugins_bulb.png"),
                                      QStringLiteral(":/plugins_bulb_disabled.png")));
    layout->addWidget(strip);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 6, 10, 6);
    auto* normal = new QPushButton(QStringLiteral("Normal"));
    auto* pressed = new QPushButton(QStringLiteral("Pressed"));
    // setDown draws the pressed state without any click.
    pressed->setDown(true);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    grid->addWidget(normal, 0, 0);
    grid->addWidget(pressed, 0, 1);
    grid->addWidget(disabled, 0, 2);

    auto* unchecked = new QCheckBox(QStringLiteral("Unchecked"));
    auto* checked = new QCheckBox(QStringLiteral("Checked"));
    checked->setChecked(true);
    auto* off = new QCheckBox(QStringLiteral("Disabled"));
    off->setEnabled(false);
    grid->addWidget(unchecked, 1, 0);
    grid->addWidget(checked, 1, 1);
    grid->addWidget(off, 1, 2);

    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    // The combo box spans columns 0 and 1 of row 2, the line edit columns 2 and 3.
    grid->addWidget(combo, 2, 0, 1, 2);
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Paste links here ..."));
    grid->addWidget(edit, 2, 2, 1, 2);

    int column = 0;
    // One bar per value in row 3, columns 0, 1 and 2.
    for (int percent : {0, 50, 100}) {
        auto* bar = new QProgressBar;
        bar->setValue(percent);
        bar->setAlignment(Qt::AlignCenter);
        bar->setFixedHeight(25);
        grid->addWidget(bar, 3, column++);
    }
    layout->addLayout(grid);

    // Parented to the dialog, so the model is deleted with it.
    auto* model = new QStandardItemModel(0, 3, &dialog);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Status")});
    const QStringList states = {
        QStringLiteral(":/item_play.png"),   QStringLiteral(":/item_play_impossible.png"),
        QStringLiteral(":/item_failed.png"), QStringLiteral(":/item_queued.png"),
        QStringLiteral(":/item_paused.png"), QStringLiteral(":/item_waiting.png")};
    // Twelve rows cycle through the six status icons with i % 6: row 7 takes icon 1, and its name
    // and size read part8 and 102 MB.
    for (int i = 0; i < 12; ++i) {
        auto* name = new QStandardItem(QIcon(states[i % states.size()]),
                                       QStringLiteral("holiday-video-part%1.rar").arg(i + 1));
        model->appendRow({name, new QStandardItem(QStringLiteral("%1 MB").arg(95 + i)),
                          new QStandardItem(QStringLiteral("Queued"))});
    }
    auto* list = new QTreeView;
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setFixedHeight(150);
    list->setColumnWidth(0, 600);
    // Row 1 is made current so the picture shows a selected line.
    list->setCurrentIndex(model->index(1, 0));
    layout->addWidget(list);

    // The sheet's colours at a glance, to hold the pictures against.
    auto* swatches = new QGridLayout;
    swatches->setContentsMargins(10, 6, 10, 0);
    const char* const colours[][2] = {
        {"#4A71B5", "main window"}, {"#587aba", "separators"}, {"#03ABD5", "header strip"},
        {"#0066cc", "links"},       {"#daebff", "selection"},  {"#A3D1FF", "menu frame"},
        {"#F7F3F7", "dialogs"},     {"#8f8f8f", "disabled"},   {"#F79229", "selected tab"},
        {"#00CC00", "progress"},
    };
    int index = 0;
    for (const auto& colour : colours) {
        auto* swatch = new QLabel(QString::fromLatin1(colour[1]));
        swatch->setAlignment(Qt::AlignCenter);
        swatch->setFixedHeight(24);
        const QColor background(QString::fromLatin1(colour[0]));
        // Text is black on a background whose HSL lightness is above 150 and white otherwise, so
        // each label stays readable on its colour.
        swatch->setStyleSheet(QStringLiteral("background-color: %1; color: %2; font-size: 10px;")
                                  .arg(background.name(), background.lightness() > 150
                                                              ? QStringLiteral("black")
                                                              : QStringLiteral("white")));
        // Ten swatches in five columns make two rows: index 7 lands in row 1, column 2.
        swatches->addWidget(swatch, index / 5, index % 5);
        ++index;
    }
    layout->addLayout(swatches);

    // The width is fixed at 780 and the height taken from the size hint.
    dialog.resize(780, dialog.sizeHint().height());
    shoot(&dialog, QStringLiteral("style-gallery"));

    QMenu menu;
    menu.addAction(QIcon(QStringLiteral(":/item_play.png")), QStringLiteral("Play"));
    menu.addAction(QIcon(QStringLiteral(":/folder.png")), QStringLiteral("Open folder"));
    menu.addAction(QIcon(QStringLiteral(":/pause.png")), QStringLiteral("Pause"));
    // Disabled so the menu picture holds a disabled entry as well.
    menu.addAction(QIcon(QStringLiteral(":/stop.png")), QStringLiteral("Cancel"))
        ->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QIcon(QStringLiteral(":/item_up.png")), QStringLiteral("Move Up"));
    menu.addAction(QIcon(QStringLiteral(":/item_down.png")), QStringLiteral("Move Down"));
    // Makes the second action, Open folder, the highlighted one, as if under the mouse.
    menu.setActiveAction(menu.actions().at(1));
    shoot(&menu, QStringLiteral("style-menu"));
}

// The message box in its three states, with messages of the program.
void messageScenes()
{
    // One table row per picture: the flag and the buttons go to MsgDialog's constructor, type to
    // setIconType, and the texts are translated at run time.
    struct Message
    {
        const char* name;
        int type;
        bool box;
        QDialogButtonBox::StandardButtons buttons;
        TranslatableText title;
        TranslatableText text;
    };
    const Message messages[] = {
        {"message-warning", MsgDialog::Warning, true, QDialogButtonBox::Yes | QDialogButtonBox::No,
         uitext::MainWindow::kExitTitle, uitext::MainWindow::kExitQuestion},
        {"message-critical", MsgDialog::Critical, false, QDialogButtonBox::Ok,
         uitext::PluginsManager::kError, uitext::PluginsManager::kLoadFailed},
        {"message-information", MsgDialog::Information, false, QDialogButtonBox::Ok,
         uitext::AddLinks::kPasteLinks, uitext::AddLinks::kNoLinksInClipboard},
    };
    for (const Message& message : messages) {
        MsgDialog dialog(message.box, message.buttons, nullptr);
        dialog.setIconType(message.type);
        dialog.setWindowTitle(TranslatableText::translate(message.title));
        // The program name fills %1; QString::arg returns the text unchanged, with a warning, when
        // the translation has no placeholder.
        dialog.setText(TranslatableText::translate(message.text).arg(QStringLiteral("Fennow")));
        shoot(&dialog, QString::fromLatin1(message.name));
    }
}

} // namespace

// Reads g_nameSuffix, which is empty in English, so it must run after main has set the suffix.
// Example: folder docs/screenshots, name about, language de gives docs/screenshots/about-de.png.
QString picturePath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + g_nameSuffix + QStringLiteral(".png"));
}

// fennow_screenshots [--language CODE] [FOLDER]: every window in the
// language of CODE (default en; a translation file of Fennow must be there
// for any other), its pictures named with "-CODE".
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // mid(1) drops the program's own path from the arguments.
    QStringList args = app.arguments().mid(1);
    QString language = QStringLiteral("en");
    const int option = args.indexOf(QStringLiteral("--language"));
    if (option >= 0 && option + 1 < args.size()) {
        language = args.at(option + 1);
        // The option and its value are removed, so the first remaining argument is the folder
        // whatever order they came in.
        args.erase(args.begin() + option, args.begin() + option + 2);
    }
    // Falls back to a folder relative to the working directory; mkpath also creates missing parent
    // folders.
    g_outputDir = args.value(0, QStringLiteral("docs/screenshots"));
    QDir().mkpath(g_outputDir);
    // Installed before any widget is built, so every scene is drawn with the program's style.
    installApplicationStyle();

    // Switched as the program does at start-up, before any window exists.
    utilities::Translatable translatable;
    // Any language but en loads its translation first. The gallery, whose texts are untranslated
    // literals, is taken only in English.
    if (language != QLatin1String("en")) {
        utilities::Translatable::setTranslationPrefix(QStringLiteral("fennow"));
        const QString file = QStringLiteral("/fennow_%1.qm").arg(language);
        // Stops with exit code 1 before any window is made when the translation file is missing.
        if (!QFile::exists(utilities::Tr::translationsDirectory() + file)) {
            QTextStream(stderr) << "no translation for " << language << '\n';
            return 1;
        }
        translatable.setLanguage(language);
        // The language also goes into the settings store, where the program keeps its chosen
        // language.
        settings::ln.setValue(language);
        g_nameSuffix = QLatin1Char('-') + language;
    } else {
        galleryScene();
    }
    // Scenes run in this order; each one reuses shoot and the folder set above.
    messageScenes();
    // The free function shoot converts to the std::function each scene expects.
    mainWindowScene(&shoot, g_outputDir);
    dialogScenes(&shoot);
    addOnScenes(&shoot, g_outputDir);
    return 0;
}
