/*
 * Exercises two input dialogs through their widgets. AddLinks lists the given links as ticked rows
 * that can be reordered by buttons, keys or dragging. CredsDialog asks about, edits, adds or
 * offers to buy a premium-host account, depending on its mode. Each test builds a dialog, finds
 * its controls by object name through child<>, and drives them with clicks, keys, raw mouse events
 * or clipboard pastes. It then checks the rows, the enabled buttons, the texts and what lands in
 * the kept and run-only account maps. initTestCase must run before any dialog is built, and init
 * clears both maps before each case; ModalWatcher answers modal runs and UrlCatcher takes opened
 * URLs.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include "accounts/siteaccounts.h"
#include "dialogs/addlinks.h"
#include "dialogs/addlinkswidget.h"
#include "dialogs/credsdialog.h"
#include "faketranslator.h"
#include "headerwidget.h"
#include "modalwatcher.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "style/fennowstyle.h"
#include "utilities/utilities.h"
#include "widgettesting.h"

using testsupport::ModalWatcher;
using uitest::child;
using utilities::Credentials;

namespace {

// Mixes comma, pipe and semicolon separators with a space after one comma; initTestCase expects
// four hosts from it, and later cases expect the combo to show "Uploaded.net" with its capital
// kept.
const char kHosters[] = "rapidgator.net, Uploaded.net|turbobit.net;nitroflare.com";

// Reads the row texts top to bottom, so comparisons see the order left by moves and drags rather
// than the order given.
QStringList rowTexts(AddLinksWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts << list->item(row)->text();
    }
    return texts;
}

// Used both to build a dialog's input and to build the expected selectedUrls result, so both sides
// go through the same QUrl parsing.
QList<QUrl> urls(const QStringList& texts)
{
    QList<QUrl> list;
    for (const QString& text : texts) {
        list << QUrl(text);
    }
    return list;
}

// Sends one event straight to the viewport so a press, several moves and a release can each be
// checked on their own. The button state is held for press and move and empty for release, as a
// real drag reports it. The global position comes from the viewport, so the event agrees with
// itself wherever the window sits.
void sendMouse(AddLinksWidget* list, QEvent::Type type, const QPoint& at)
{
    QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
}

// The centre of the row's rectangle in viewport coordinates lands on the row's text, away from its
// check box.
QPoint centreOf(AddLinksWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// Where the row's check box is drawn, as the view's delegate places it.
QPoint checkBoxOf(AddLinksWidget* list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(row));
    // The row has a check box, so the feature is set for the style to return a check-indicator
    // rectangle inside option.rect; its centre is then in the same viewport coordinates as the
    // row.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
        .center();
}

// Which of the dialog's controls are shown, by object name.
QStringList shownControls(QDialog* dialog)
{
    QStringList shown;
    // The order of these names fixes the order of the result, so the expected lists in
    // accountModes_data follow it. isVisibleTo(dialog) reports the dialog's own show and hide
    // choices, so it works before the dialog is on screen.
    for (const char* name :
         {"frameComb", "frameEx2", "noPassRadioButton", "usePassRadioButton", "usernameLineEdit",
          "passwordLineEdit", "usernameLabel", "passwordLabel", "saveSettingsCheck"}) {
        if (child<QWidget>(dialog, name)->isVisibleTo(dialog)) {
            shown << QLatin1String(name);
        }
    }
    return shown;
}

QPushButton* okOf(QDialog* dialog)
{
    // The tests read this button's enabled state as the dialog's verdict on whether the answer is
    // complete enough to accept.
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

// Flattens an account so one string comparison checks all four fields; for example, a remembered
// free-user answer for rapidgator.net reads "rapidgator.net|||kept".
QString describe(const Credentials& account)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(account.host, account.login, account.password,
             account.remember ? QStringLiteral("kept") : QStringLiteral("run"));
}

// Takes the URLs the desktop is asked to open instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registering for the http scheme makes QDesktopServices::openUrl call the open slot instead
    // of starting a browser; the slot is named by string, so it must keep that name.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // Removing the handler on destruction keeps later openUrl calls from being routed to an object
    // that no longer exists.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    // Every URL handed over, in the order it came.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class IntakeDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void linkRows_data();
    void linkRows();
    void tickingAndSelectButtons();
    void moveButtons();
    void draggingSwapsRows();
    void linkDialogWaysOut_data();
    void linkDialogWaysOut();

    void hostsOffered_data();
    void hostsOffered();
    void purchaseUrl_data();
    void purchaseUrl();
    void accountModes_data();
    void accountModes();
    void notSetAnswers_data();
    void notSetAnswers();
    void runOnlyAnswerIsAskedAgainEmpty();
    void editAndAddStore();
    void addWithoutHostStoresNothing();
    void purchaseOpensTheSite();
    void hostShownAsText();
    void languageChangeKeepsModeTexts();
};

// Runs once before all cases, so the style and the four-host list hold for every dialog built
// later.
void IntakeDialogsTest::initTestCase()
{
    // As at start-up, so that saving writes the data folder's config.xml,
    // and the program's own look, which decides what fits.
    settings::StorageManager::instance()->loadAll();
    installApplicationStyle();
    // The premium-host list is read once per run.
    settings::RemoteSettings_Hosters.setValue(QString::fromLatin1(kHosters));
    // Confirms that the mixed separators split into four hosts before any case relies on that
    // list.
    QCOMPARE(hosterList().size(), 4);
}

void IntakeDialogsTest::init()
{
    // Both maps are emptied before every case and every data row, so accounts stored in one case
    // never reach the next; accountModes relies on this for turbobit.net to be the only stored
    // account.
    settings::SiteSettings.setValue(QVariantMap());
    settings::TempSiteSettings.setValue(QVariantMap());
}

void IntakeDialogsTest::linkRows_data()
{
    // The links handed to the dialog, and the rows expected after repeats are dropped.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("in the given order")
        << QStringList{"http://b.example/2", "http://a.example/1", "http://c.example/3"}
        << QStringList{"http://b.example/2", "http://a.example/1", "http://c.example/3"};
    // Paths that differ only in letter case both stay, so repeats are judged case-sensitively on
    // the path.
    QTest::newRow("letter case of the path counts")
        << QStringList{"http://a.example/File.rar", "http://a.example/file.rar"}
        << QStringList{"http://a.example/File.rar", "http://a.example/file.rar"};
    // The host is printed in lower case: the same link twice.
    QTest::newRow("same printed form once")
        << QStringList{"http://A.example/f", "http://a.example/f", "http://b.example/g"}
        << QStringList{"http://a.example/f", "http://b.example/g"};
    // Each link keeps the place of its first appearance; later repeats are dropped without moving
    // it.
    QTest::newRow("repeats far apart once, where first given")
        << QStringList{"http://a.example/1", "http://b.example/2", "http://a.example/1",
                       "http://c.example/3", "http://b.example/2", "http://a.example/1"}
        << QStringList{"http://a.example/1", "http://b.example/2", "http://c.example/3"};
}

void IntakeDialogsTest::linkRows()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, rows);

    // No parent widget is needed, since this case only reads the built rows.
    AddLinks dialog(urls(given), nullptr);
    auto* list = child<AddLinksWidget>(&dialog, "listWidget");
    QCOMPARE(rowTexts(list), rows);
    // Every row starts ticked and in the ticked colour. The flags are compared exactly, so any
    // extra flag, such as editing or the view's own drag, fails the case.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QCOMPARE(item->checkState(), Qt::Checked);
        QCOMPARE(item->foreground().color(), QColor(0x10, 0x10, 0x10));
        QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
    // selectedUrls returns the ticked rows in row order, here all of them.
    QCOMPARE(dialog.selectedUrls(), urls(rows));

    // Nothing current, nothing to move; every row ticked.
    QVERIFY(!child<QPushButton>(&dialog, "moveUpButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "moveDownButton")->isEnabled());
    QVERIFY(!child<QToolButton>(&dialog, "selectAllButton")->isEnabled());
    QVERIFY(child<QToolButton>(&dialog, "selectNoneButton")->isEnabled());
    QVERIFY(child<QLabel>(&dialog, "textLabel")->text().contains(utilities::productWord()));
    QCOMPARE(child<QLabel>(child<HeaderWidget>(&dialog, "header"), "lText")->text(),
             QStringLiteral("Add links"));
}

// The dialog is shown and exposed first, so clicks land on laid-out geometry.
void IntakeDialogsTest::tickingAndSelectButtons()
{
    const QStringList links{"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    AddLinks dialog(urls(links), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = child<AddLinksWidget>(&dialog, "listWidget");
    auto* selectAll = child<QToolButton>(&dialog, "selectAllButton");
    auto* selectNone = child<QToolButton>(&dialog, "selectNoneButton");

    // Unticking a row by its box greys it and offers Select All.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxOf(list, 1));
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(list->item(1)->foreground().color(), QColor(0x80, 0x80, 0x80));
    QVERIFY(selectAll->isEnabled());
    QVERIFY(selectNone->isEnabled());
    // Only row 1 leaves the result; rows 0 and 2 keep their order.
    QCOMPARE(dialog.selectedUrls(), urls({links[0], links[2]}));

    // Each select button is enabled only when it would change something: after Select None, only
    // Select All remains on.
    selectNone->click();
    QCOMPARE(dialog.selectedUrls(), QList<QUrl>());
    QVERIFY(selectAll->isEnabled());
    QVERIFY(!selectNone->isEnabled());
    for (int row = 0; row < list->count(); ++row) {
        QCOMPARE(list->item(row)->foreground().color(), QColor(0x80, 0x80, 0x80));
    }

    // Select All ticks every row again and restores the ticked colour to the row unticked earlier.
    selectAll->click();
    QCOMPARE(dialog.selectedUrls(), urls(links));
    QVERIFY(!selectAll->isEnabled());
    QVERIFY(selectNone->isEnabled());
    QCOMPARE(list->item(1)->foreground().color(), QColor(0x10, 0x10, 0x10));
}

// A click on the first row's text makes it current; the move buttons then follow the current row's
// place.
void IntakeDialogsTest::moveButtons()
{
    const QStringList links{"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    AddLinks dialog(urls(links), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = child<AddLinksWidget>(&dialog, "listWidget");
    auto* up = child<QPushButton>(&dialog, "moveUpButton");
    auto* down = child<QPushButton>(&dialog, "moveDownButton");

    // A click on a row's text makes it current without unticking it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(list, 0));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());

    // Move Down swaps the current row with the next one and the current row goes with it, so at
    // row 1 both buttons are on.
    down->click();
    QCOMPARE(rowTexts(list), QStringList({links[1], links[0], links[2]}));
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(up->isEnabled() && down->isEnabled());
    down->click();
    QCOMPARE(rowTexts(list), QStringList({links[1], links[2], links[0]}));
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());
    // Two Up clicks carry the moved link from row 2 back to row 0, restoring the given order.
    up->click();
    up->click();
    QCOMPARE(rowTexts(list), QStringList({links[0], links[1], links[2]}));
    QVERIFY(!up->isEnabled());

    // The arrow keys move the current row without a word to the buttons:
    // Move Down on the last row then leaves it in place, still current.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());
    // On the last row Move Down changes nothing and the row stays current.
    down->click();
    QCOMPARE(rowTexts(list), links);
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(!down->isEnabled());
    // The slot is called directly while its button is disabled, so the slot itself must leave the
    // last row in place rather than rely on the button's state.
    QMetaObject::invokeMethod(&dialog, "on_moveDownButton_clicked");
    QCOMPARE(rowTexts(list), links);

    // The order moved is the order handed back.
    up->click();
    QCOMPARE(dialog.selectedUrls(), urls({links[0], links[2], links[1]}));
}

void IntakeDialogsTest::draggingSwapsRows()
{
    const QStringList links{"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    AddLinks dialog(urls(links), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = child<AddLinksWidget>(&dialog, "listWidget");
    // Counts itemMoved emissions, one per swap made by dragging.
    QSignalSpy moved(list, &AddLinksWidget::itemMoved);
    // A point 30 pixels below the last row's bottom edge; the itemAt check confirms that no row
    // lies there.
    const QPoint below = list->visualItemRect(list->item(2)).bottomLeft() + QPoint(20, 30);
    QVERIFY(list->itemAt(below) == nullptr);

    // Row 1 dragged down over row 2, then up over both others.
    sendMouse(list, QEvent::MouseButtonPress, centreOf(list, 0));
    QCOMPARE(list->cursor().shape(), Qt::ClosedHandCursor);
    QCOMPARE(list->viewport()->cursor().shape(), Qt::ArrowCursor);
    // Moving within the pressed row swaps nothing; a swap needs the pointer to enter another row.
    sendMouse(list, QEvent::MouseMove, centreOf(list, 0));
    QCOMPARE(moved.count(), 0);
    // Entering row 1 swaps the dragged link into row 1, and entering row 2 swaps it again, giving
    // two swaps and two signals in all.
    sendMouse(list, QEvent::MouseMove, centreOf(list, 1));
    QCOMPARE(rowTexts(list), QStringList({links[1], links[0], links[2]}));
    sendMouse(list, QEvent::MouseMove, centreOf(list, 2));
    QCOMPARE(rowTexts(list), QStringList({links[1], links[2], links[0]}));
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(moved.count(), 2);
    // The move buttons follow the dragged row.
    QVERIFY(!child<QPushButton>(&dialog, "moveDownButton")->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "moveUpButton")->isEnabled());
    // Over empty space nothing changes, and the release ends the drag.
    sendMouse(list, QEvent::MouseMove, below);
    sendMouse(list, QEvent::MouseButtonRelease, below);
    // After the release the list shows the open hand, and later moves no longer swap rows.
    QCOMPARE(list->cursor().shape(), Qt::OpenHandCursor);
    sendMouse(list, QEvent::MouseMove, centreOf(list, 0));
    QCOMPARE(rowTexts(list), QStringList({links[1], links[2], links[0]}));
    QCOMPARE(moved.count(), 2);
    // Dragging keeps the ticks.
    QCOMPARE(dialog.selectedUrls(), urls({links[1], links[2], links[0]}));

    // A press on empty space drags nothing.
    sendMouse(list, QEvent::MouseButtonPress, below);
    sendMouse(list, QEvent::MouseMove, centreOf(list, 1));
    sendMouse(list, QEvent::MouseButtonRelease, centreOf(list, 1));
    QCOMPARE(moved.count(), 2);
}

void IntakeDialogsTest::linkDialogWaysOut_data()
{
    // How the dialog is left, and the result exec must return for it.
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");

    QTest::newRow("Add") << "add" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("closed") << "close" << int(QDialog::Rejected);
}

void IntakeDialogsTest::linkDialogWaysOut()
{
    QFETCH(QString, way);
    QFETCH(int, result);

    // The dialog must keep the window it was given as its parent and show no context-help button.
    QWidget window;
    AddLinks dialog(urls({"http://a.example/1", "http://b.example/2"}), &window);
    QCOMPARE(dialog.parentWidget(), &window);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    // The callback runs when the dialog shows modally and leaves it the chosen way; shown() being
    // 1 afterwards proves that exec showed the dialog once.
    ModalWatcher watcher({[&](QDialog* shown) {
        if (way == QLatin1String("add")) {
            child<QPushButton>(shown, "addButton")->click();
        } else if (way == QLatin1String("enter")) {
            QTest::keyClick(shown, Qt::Key_Return);
        } else if (way == QLatin1String("cancel")) {
            child<QPushButton>(shown, "cancelButton")->click();
        } else if (way == QLatin1String("escape")) {
            QTest::keyClick(shown, Qt::Key_Escape);
        } else {
            // Closing the window counts as a rejection, like Cancel and Escape.
            shown->close();
        }
    }});
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(watcher.shown(), 1);
}

void IntakeDialogsTest::hostsOffered_data()
{
    // Premium hosts, hosts with stored accounts, and the hosts expected on offer.
    QTest::addColumn<QStringList>("hosters");
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QStringList>("offered");

    const QStringList hosters{"rapidgator.net", "Uploaded.net", "turbobit.net"};
    QTest::newRow("none stored") << hosters << QStringList() << hosters;
    QTest::newRow("order kept") << hosters << QStringList{"rapidgator.net"}
                                << QStringList{"Uploaded.net", "turbobit.net"};
    // Stored hosts are matched without regard to letter case, while the offered names keep the
    // hoster list's spelling and order.
    QTest::newRow("letter case ignored")
        << hosters << QStringList{"uploaded.net", "TURBOBIT.NET"} << QStringList{"rapidgator.net"};
    QTest::newRow("every host taken") << hosters << hosters << QStringList();
    // With no premium hosts nothing is offered, whatever accounts exist.
    QTest::newRow("no premium hosts") << QStringList() << hosters << QStringList();
}

void IntakeDialogsTest::hostsOffered()
{
    QFETCH(QStringList, hosters);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, offered);
    // hostsWithoutAccount is static, so it is checked without building a dialog.
    QCOMPARE(CredsDialog::hostsWithoutAccount(hosters, accounts), offered);
}

void IntakeDialogsTest::purchaseUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url");

    // A bare host becomes an http URL; "Uploaded.net" comes back with its host in lower case.
    QTest::newRow("host") << "rapidgator.net"
                          << "http://rapidgator.net";
    QTest::newRow("upper case") << "Uploaded.net"
                                << "http://uploaded.net";
    // The text names a host and nothing else.
    QTest::newRow("path") << "evil.example/login?next=x"
                          << "";
    // An empty expected URL means purchaseUrl must return an invalid QUrl for that text.
    QTest::newRow("user info") << "user@evil.example"
                               << "";
    QTest::newRow("blank") << "two words"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void IntakeDialogsTest::purchaseUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, url);

    const QUrl made = CredsDialog::purchaseUrl(host);
    // Validity must match whether a URL is expected, and only a valid result is compared by its
    // text.
    QCOMPARE(made.isValid(), !url.isEmpty());
    if (made.isValid()) {
        QCOMPARE(made.toString(), url);
    }
}

void IntakeDialogsTest::accountModes_data()
{
    // Mode, host, expected title, header and description texts, the shown controls in
    // shownControls order, whether OK starts enabled, and the combo's entries.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QStringList>("hosts");

    // Not Set asks the question with its two answers and the Remember box; OK is on from the start
    // because the free-user answer is preselected.
    QTest::newRow("not set") << int(CredsDialog::NotSet) << "rapidgator.net"
                             << "Add a new account rapidgator.net"
                             << "rapidgator.net"
                             << "Do you have a premium account on rapidgator.net?"
                             << QStringList{"frameEx2", "noPassRadioButton", "usePassRadioButton",
                                            "saveSettingsCheck"}
                             << true << QStringList();
    // A long host name checks that the wrapped description still fits the fixed size.
    QTest::newRow("edit, long host")
        << int(CredsDialog::Edit) << "downloads.a-rather-long-host-name.example.com"
        << "Edit account"
        << "Edit account"
        << "Please update your downloads.a-rather-long-host-name.example.com account details:"
        << QStringList{"frameEx2", "usernameLineEdit", "passwordLineEdit", "usernameLabel",
                       "passwordLabel"}
        << true << QStringList();
    QTest::newRow("edit") << int(CredsDialog::Edit) << "turbobit.net"
                          << "Edit account"
                          << "Edit account"
                          << "Please update your turbobit.net account details:"
                          << QStringList{"frameEx2", "usernameLineEdit", "passwordLineEdit",
                                         "usernameLabel", "passwordLabel"}
                          << true << QStringList();
    // turbobit.net has a stored login (see below): it is not offered.
    QTest::newRow("add") << int(CredsDialog::Add) << ""
                         << "Add account"
                         << "Add account"
                         << "Website you are a member of:"
                         << QStringList{"frameComb",        "frameEx2",      "usernameLineEdit",
                                        "passwordLineEdit", "usernameLabel", "passwordLabel"}
                         << false
                         << QStringList{"rapidgator.net", "Uploaded.net", "nitroflare.com"};
    // Purchase lists every premium host, including turbobit.net with its stored account, and its
    // description keeps its two leading spaces.
    QTest::newRow("purchase") << int(CredsDialog::Purchase) << ""
                              << "Purchase account"
                              << "Purchase account"
                              << "  Which website are you interested in?"
                              << QStringList{"frameComb"} << true
                              << QStringList{"rapidgator.net", "Uploaded.net", "turbobit.net",
                                             "nitroflare.com"};
}

void IntakeDialogsTest::accountModes()
{
    QFETCH(int, mode);
    QFETCH(QString, host);
    QFETCH(QString, title);
    QFETCH(QString, header);
    QFETCH(QString, description);
    QFETCH(QStringList, shown);
    QFETCH(bool, okEnabled);
    QFETCH(QStringList, hosts);

    // The account is stored before the dialog is built, so Add leaves turbobit.net out and Edit of
    // turbobit.net fills in its fields.
    setSiteAccount(
        Credentials(QStringLiteral("turbobit.net"), QStringLiteral("tina"), QStringLiteral("pw")));
    QWidget window;
    CredsDialog dialog(&window, host, mode);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(child<QLabel>(child<HeaderWidget>(&dialog, "header"), "lText")->text(), header);
    QCOMPARE(child<QLabel>(&dialog, "labelDesc")->text(), description);
    QCOMPARE(shownControls(&dialog), shown);
    QCOMPARE(okOf(&dialog)->isEnabled(), okEnabled);
    auto* combo = child<QComboBox>(&dialog, "hostersComboBox");
    QStringList listed;
    for (int index = 0; index < combo->count(); ++index) {
        listed << combo->itemText(index);
    }
    QCOMPARE(listed, hosts);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.isModal());

    // Each mode keeps its size.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Equal minimum and maximum sizes mean each mode fixes the dialog's size.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.width() >= 400);
    auto* labelDesc = child<QLabel>(&dialog, "labelDesc");
    // The description label must be at least as tall as its wrapped text needs at its width, so a
    // long host is not clipped.
    QVERIFY(labelDesc->height() >= labelDesc->heightForWidth(labelDesc->width()));
    if (host == QLatin1String("turbobit.net")) {
        QCOMPARE(child<QLineEdit>(&dialog, "usernameLineEdit")->text(), QStringLiteral("tina"));
        QCOMPARE(child<QLineEdit>(&dialog, "passwordLineEdit")->text(), QStringLiteral("pw"));
        QCOMPARE(child<QLineEdit>(&dialog, "passwordLineEdit")->echoMode(), QLineEdit::Password);
    }
    // Edit and Add put focus in the login field, ready for typing.
    if (mode == CredsDialog::Edit || mode == CredsDialog::Add) {
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&dialog, "usernameLineEdit"));
    }
}

void IntakeDialogsTest::notSetAnswers_data()
{
    // Steps: y "Yes, I have an account", n "No, free user", l login typed,
    // p password typed, L and P the same pasted as lines of a text file, u
    // and v odd and non-Latin ones typed, r Remember unticked.
    QTest::addColumn<QString>("steps");
    // One character per step: 1 if OK is enabled after that step, 0 if not.
    QTest::addColumn<QString>("okAfterEachStep");
    QTest::addColumn<QString>("stored");

    // With no steps, OK stores the preselected free-user answer with empty login and password,
    // kept.
    QTest::newRow("free user at once") << ""
                                       << ""
                                       << "rapidgator.net|||kept";
    // OK stays off until both login and password are typed.
    QTest::newRow("account") << "ylp"
                             << "001"
                             << "rapidgator.net|user one|pass word|kept";
    // Unticking Remember leaves OK on but stores the answer for this run only.
    QTest::newRow("account for this run") << "ylpr"
                                          << "0011"
                                          << "rapidgator.net|user one|pass word|run";
    // Typed, then the free-user answer: nothing typed is stored.
    QTest::newRow("typed, then free user") << "ylpn"
                                           << "0011"
                                           << "rapidgator.net|||kept";
    // An empty expected value means OK is never clicked, so nothing is checked in storage.
    QTest::newRow("only a login") << "yl"
                                  << "00"
                                  << "";
    // Their line ends are dropped.
    QTest::newRow("account pasted as lines") << "yLP"
                                             << "001"
                                             << "rapidgator.net|user one|pass word|kept";
    QTest::newRow("odd and non-Latin account") << "yuv"
                                               << "001"
                                               << "rapidgator.net| Jörg € 名 |<a&b>;%\"'\\ |kept";
}

void IntakeDialogsTest::notSetAnswers()
{
    QFETCH(QString, steps);
    QFETCH(QString, okAfterEachStep);
    QFETCH(QString, stored);

    const QString host = QStringLiteral("rapidgator.net");
    // Not Set mode for one host, shown so that heights and visibility reflect the real layout.
    CredsDialog dialog(nullptr, host, CredsDialog::NotSet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(okOf(&dialog)->isEnabled());
    // Height with only the question shown, compared after switching answers.
    const int questionHeight = dialog.height();
    auto* login = child<QLineEdit>(&dialog, "usernameLineEdit");
    auto* password = child<QLineEdit>(&dialog, "passwordLineEdit");
    // Goes through the clipboard and the field's own paste, as a user's paste would, so the
    // expected stored text shows what becomes of the trailing line ends.
    const auto paste = [](QLineEdit* field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        field->paste();
    };
    QString ok;
    // Each step is switched on its Latin-1 character, and OK's state is recorded after every step.
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'y':
            child<QRadioButton>(&dialog, "usePassRadioButton")->click();
            QVERIFY(login->isVisible());
            QCOMPARE(QApplication::focusWidget(), login);
            // The dialog grows to fit its fields.
            QVERIFY(dialog.height() > questionHeight);
            // The fields must not be squeezed below their minimum height; a failure prints the
            // actual height.
            for (const QLineEdit* field : {login, password}) {
                QVERIFY2(field->height() >= field->minimumHeight(),
                         qPrintable(QString::number(field->height())));
            }
            QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
            break;
        case 'n':
            child<QRadioButton>(&dialog, "noPassRadioButton")->click();
            QVERIFY(!login->isVisible());
            // Switching back to the free-user answer returns the dialog to exactly its
            // question-only height.
            QCOMPARE(dialog.height(), questionHeight);
            break;
        case 'L':
            paste(login, QStringLiteral("user one\n"));
            break;
        case 'P':
            paste(password, QStringLiteral("pass word\r\n"));
            break;
        case 'u':
            // As typed on a keyboard that has them (keyClicks knows only ASCII).
            for (const QChar typed : QStringLiteral(" Jörg € 名 ")) {
                // A key event with key 0 and the character as its text delivers characters that
                // keyClicks cannot type.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
                QApplication::sendEvent(login, &press);
            }
            break;
        case 'v':
            QTest::keyClicks(password, QStringLiteral("<a&b>;%\"'\\ "));
            break;
        case 'l':
            QTest::keyClicks(child<QLineEdit>(&dialog, "usernameLineEdit"),
                             QStringLiteral("user one"));
            break;
        case 'p':
            QTest::keyClicks(child<QLineEdit>(&dialog, "passwordLineEdit"),
                             QStringLiteral("pass word"));
            break;
        case 'r':
            child<QCheckBox>(&dialog, "saveSettingsCheck")->click();
            break;
        }
        // Records OK's state after this step; it is compared as a whole string after the loop.
        ok += okOf(&dialog)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(ok, okAfterEachStep);
    if (stored.isEmpty()) {
        return;
    }
    // OK must accept the dialog, and the stored account must match the expected host, login,
    // password and kept flag.
    okOf(&dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(describe(siteAccount(host)), stored);
    // A remembered answer is in the kept map only, one for this run in the
    // run's map only.
    const bool kept = stored.endsWith(QLatin1String("kept"));
    QCOMPARE(settings::SiteSettings.value().contains(host), kept);
    QCOMPARE(settings::TempSiteSettings.value().contains(host), !kept);
    // Saved at once, not only at exit.
    QFile config(utilities::dataDirectory() + QStringLiteral("config.xml"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll().contains(packCredentials(siteAccount(host)).toLatin1()), kept);
}

void IntakeDialogsTest::runOnlyAnswerIsAskedAgainEmpty()
{
    const QString host = QStringLiteral("rapidgator.net");
    // A run-only answer with a login, stored before the dialog asks again.
    Credentials forRun(host, QStringLiteral("runner"), QStringLiteral("secret"));
    forRun.remember = false;
    setSiteAccount(forRun);

    // The run-only answer is not shown back: the dialog starts at the free-user answer with empty
    // fields.
    CredsDialog again(nullptr, host, CredsDialog::NotSet);
    QVERIFY(child<QRadioButton>(&again, "noPassRadioButton")->isChecked());
    QVERIFY(child<QLineEdit>(&again, "usernameLineEdit")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&again, "passwordLineEdit")->text().isEmpty());

    // Cancel changes nothing.
    ModalWatcher watcher({[](QDialog* dialog) { dialog->reject(); }});
    QCOMPARE(again.exec(), int(QDialog::Rejected));
    QCOMPARE(describe(siteAccount(host)), QStringLiteral("rapidgator.net|runner|secret|run"));

    // Remembered now: the run's answer gives way.
    CredsDialog remembered(nullptr, host, CredsDialog::NotSet);
    okOf(&remembered)->click();
    QCOMPARE(describe(siteAccount(host)), QStringLiteral("rapidgator.net|||kept"));
    QVERIFY(!settings::TempSiteSettings.value().contains(host));
}

void IntakeDialogsTest::editAndAddStore()
{
    setSiteAccount(
        Credentials(QStringLiteral("turbobit.net"), QStringLiteral("tina"), QStringLiteral("pw")));
    CredsDialog edit(nullptr, QStringLiteral("turbobit.net"), CredsDialog::Edit);
    auto* password = child<QLineEdit>(&edit, "passwordLineEdit");
    // Editing needs a password, so clearing it turns OK off until text is typed again.
    password->clear();
    QVERIFY(!okOf(&edit)->isEnabled());
    QTest::keyClicks(password, QStringLiteral("new pw"));
    QVERIFY(okOf(&edit)->isEnabled());
    okOf(&edit)->click();
    QCOMPARE(describe(siteAccount(QStringLiteral("turbobit.net"))),
             QStringLiteral("turbobit.net|tina|new pw|kept"));

    CredsDialog add(nullptr, QString(), CredsDialog::Add);
    auto* combo = child<QComboBox>(&add, "hostersComboBox");
    combo->setCurrentIndex(combo->findText(QStringLiteral("nitroflare.com")));
    QTest::keyClicks(child<QLineEdit>(&add, "usernameLineEdit"), QStringLiteral("nina"));
    QVERIFY(!okOf(&add)->isEnabled());
    // A single space counts as a password and is stored as typed, without trimming.
    QTest::keyClicks(child<QLineEdit>(&add, "passwordLineEdit"), QStringLiteral(" "));
    QVERIFY(okOf(&add)->isEnabled());
    okOf(&add)->click();
    QCOMPARE(describe(siteAccount(QStringLiteral("nitroflare.com"))),
             QStringLiteral("nitroflare.com|nina| |kept"));
    // Both hosts now hold accounts: the edited one and the one just added.
    QCOMPARE(accountHosts(), QStringList({"nitroflare.com", "turbobit.net"}));
}

void IntakeDialogsTest::addWithoutHostStoresNothing()
{
    // Every premium host gets an account, so the Add combo has no host to offer.
    for (const QString& host : hosterList()) {
        setSiteAccount(Credentials(host, QStringLiteral("someone"), QStringLiteral("pw")));
    }
    const QVariantMap before = settings::SiteSettings.value();
    CredsDialog add(nullptr, QString(), CredsDialog::Add);
    QCOMPARE(child<QComboBox>(&add, "hostersComboBox")->count(), 0);
    QTest::keyClicks(child<QLineEdit>(&add, "usernameLineEdit"), QStringLiteral("u"));
    QTest::keyClicks(child<QLineEdit>(&add, "passwordLineEdit"), QStringLiteral("p"));
    // The debug message must appear or the case fails; OK still accepts, but neither map changes.
    QTest::ignoreMessage(QtDebugMsg, "Cannot save credentials without host");
    okOf(&add)->click();
    QCOMPARE(add.result(), int(QDialog::Accepted));
    QCOMPARE(settings::SiteSettings.value(), before);
    QVERIFY(settings::TempSiteSettings.value().isEmpty());
}

void IntakeDialogsTest::purchaseOpensTheSite()
{
    // Lives for the whole case, so the URL opened on OK is caught here rather than sent to a
    // browser.
    UrlCatcher browser;
    CredsDialog purchase(nullptr, QString(), CredsDialog::Purchase);
    auto* combo = child<QComboBox>(&purchase, "hostersComboBox");
    combo->setCurrentIndex(combo->findText(QStringLiteral("Uploaded.net")));
    okOf(&purchase)->click();
    QCOMPARE(purchase.result(), int(QDialog::Accepted));
    // Exactly one URL is opened, the lower-case http form of the chosen host, and buying stores no
    // account.
    QCOMPARE(browser.opened, QList<QUrl>({QUrl(QStringLiteral("http://uploaded.net"))}));
    QVERIFY(settings::SiteSettings.value().isEmpty());
    QVERIFY(settings::TempSiteSettings.value().isEmpty());
}

// A host name is shown as it is, never read as markup.
void IntakeDialogsTest::hostShownAsText()
{
    const QString host = QStringLiteral("<img src=x>evil.example");
    CredsDialog dialog(nullptr, host, CredsDialog::NotSet);
    auto* description = child<QLabel>(&dialog, "labelDesc");
    // The label renders rich text, so the host must reach it escaped: parsed as HTML, the text
    // must read back as the raw host. The window title is plain text and is compared as given.
    QCOMPARE(description->textFormat(), Qt::RichText);
    QTextDocument shown;
    shown.setHtml(description->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("Do you have a premium account on %1?").arg(host));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add a new account %1").arg(host));

    CredsDialog edit(nullptr, host, CredsDialog::Edit);
    shown.setHtml(child<QLabel>(&edit, "labelDesc")->text());
    QCOMPARE(shown.toPlainText(),
             QStringLiteral("Please update your %1 account details:").arg(host));
}

// The form's texts come back in the new language, and the mode's texts with
// their host are not lost to the form's own.
void IntakeDialogsTest::languageChangeKeepsModeTexts()
{
    const QString host = QStringLiteral("rapidgator.net");
    CredsDialog notSet(nullptr, host, CredsDialog::NotSet);
    CredsDialog edit(nullptr, host, CredsDialog::Edit);
    // Returns each source text with the given prefix, so retranslated strings are easy to tell
    // apart.
    testsupport::FakeTranslator translator(QStringLiteral("de:"));
    QCoreApplication::installTranslator(&translator);
    // QTRY_COMPARE keeps running the event loop until the retranslated title appears.
    QTRY_COMPARE(notSet.windowTitle(), QStringLiteral("de:Add a new account rapidgator.net"));
    QTRY_COMPARE(edit.windowTitle(), QStringLiteral("de:Edit account"));
    QCOMPARE(child<QLabel>(&notSet, "labelDesc")->text(),
             QStringLiteral("de:Do you have a premium account on rapidgator.net?"));
    // The Not Set header shows the bare host, which is not translated.
    QCOMPARE(child<QLabel>(child<HeaderWidget>(&notSet, "header"), "lText")->text(), host);
    QCOMPARE(child<QRadioButton>(&notSet, "noPassRadioButton")->text(),
             QStringLiteral("de:No, I download as a Free User."));
    QCOMPARE(child<QLabel>(&edit, "labelDesc")->text(),
             QStringLiteral("de:Please update your rapidgator.net account details:"));
    // Removing the translator brings the English texts back, the mode's host included.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(notSet.windowTitle(), QStringLiteral("Add a new account rapidgator.net"));
}

// Creates the application object and runs every private slot of the class in order.
QTEST_MAIN(IntakeDialogsTest)
#include "tst_intakedialogs.moc"
