#include <QLabel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>

#include "elidedbutton.h"
#include "listing/categorieswidget.h"
#include "listing/channelsview.h"
#include "listing/previewaccessmanager.h"
#include "rootplugin.h"
#include "testhttpserver.h"
#include "treeplugin.h"

namespace {

// Levels below the add-on: a, b, "empty"; a holds a1, a2 (playable); a1
// holds x; x holds y; y holds deep.
Node deepTree()
{
    const Node y = Node::folder("y", {Node::playable("deep")});
    const Node a1 = Node::folder("a1", {Node::folder("x", {y})});
    const Node a = Node::folder("a", {a1, Node::playable("a2", "http://h/a2")});
    return Node::folder(QString(), {a, Node::folder("b"), Node::folder("empty")});
}

// The breadcrumb as the user reads it, "[..]" around the current step.
QString crumbs(const CategoriesWidget& view)
{
    QStringList parts;
    const auto* home = view.findChild<ElidedButton*>(QStringLiteral("lnkHome"));
    parts << (home->isEnabled() ? QStringLiteral("Home") : QStringLiteral("(Home)"));
    for (const char* name : {"lnkPluginName", "lnkBeforeLast", "lnkLast"}) {
        const auto* link = view.findChild<ElidedButton*>(QString::fromLatin1(name));
        if (!link->isHidden()) {
            parts << (link->isEnabled() ? link->text() : "[" + link->text() + "]");
        }
    }
    return parts.join(QStringLiteral(" > "));
}

void open(CategoriesWidget& view, const QString& name)
{
    ChannelsView* list = view.view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(ChannelModel::NameRole).toString() == name) {
            view.on_lvCategories_fileDoubleClicked(row, name,
                                                   index.data(ChannelModel::TypeRole).toInt());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + name));
}

QStringList shownRows(const CategoriesWidget& view)
{
    QStringList result;
    ChannelsView* list = view.view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (!list->isRowHidden(row)) {
            result << list->model()->index(row, 0).data().toString();
        }
    }
    return result;
}

void click(CategoriesWidget& view, const char* link)
{
    view.findChild<ElidedButton*>(QString::fromLatin1(link))->click();
}

// Counts how often the view asks a row for its size.
class SizeCountingDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int asked = 0;
};

} // namespace

// The listing view: levels, breadcrumb, filter, preview and overlay.
class AddonsListingTest : public QObject
{
    Q_OBJECT

private slots:
    void breadcrumbFollowsThePath();
    void addOnSlotReturnsToTheTop();
    void failedStepChangesNothing();
    void emptyLevelIsReported();
    void listOfAddOnsHasNoBreadcrumb();
    void oneClickOpens();
    void filterNarrowsTheRows();
    void longLabelsAreShownCut();
    void longListIsLaidOutWithoutAskingEveryRow();
    void playableEntriesBecomeUrls();
    void addedEntriesAreMarked();
    void previewFollowsThePointer();
    void previewFetchesOnlyThePicture();
    void overlayCoversTheView();
};

void AddonsListingTest::breadcrumbFollowsThePath()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    view.setPlugin(&plugin, true);
    QCOMPARE(crumbs(view), QStringLiteral("Home > [Test]"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(shownRows(view), (QStringList{"a", "b", "empty"}));

    open(view, "a");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(moved.last().at(1).toBool(), true); // a2 is playable
    open(view, "a1");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > a > [a1]"));
    open(view, "x");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [x]"));
    open(view, "y");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [y]"));
    QCOMPARE(view.path().size(), 5);
    QCOMPARE(shownRows(view), QStringList{"deep"});
    QCOMPARE(moved.size(), 5);
    const QList<CategoryNode> path = moved.last().at(0).value<QList<CategoryNode>>();
    QCOMPARE(path.size(), 5);
    QCOMPARE(path.at(0).type, CategoryType::kPathStep);
    QCOMPARE(path.at(4).name, QStringLiteral("y"));

    click(view, "lnkBeforeLast"); // "..."
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > ... > [x]"));
    QCOMPARE(shownRows(view), QStringList{"y"});
    click(view, "lnkBeforeLast");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > a > [a1]"));
    QCOMPARE(shownRows(view), QStringList{"x"});
    click(view, "lnkBeforeLast");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(shownRows(view), (QStringList{"a1", "a2"}));
    QCOMPARE(moved.size(), 8);
    click(view, "lnkLast"); // the current step: not clickable
    QCOMPARE(moved.size(), 8);
}

void AddonsListingTest::addOnSlotReturnsToTheTop()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    open(view, "a");
    open(view, "a1");
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    click(view, "lnkPluginName");
    QCOMPARE(crumbs(view), QStringLiteral("Home > [Test]"));
    QCOMPARE(view.path().size(), 1);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(shownRows(view), (QStringList{"a", "b", "empty"}));
    // Home forgets the path; the panel then switches to the list of add-ons.
    click(view, "lnkHome");
    QVERIFY(view.path().isEmpty());
}

void AddonsListingTest::failedStepChangesNothing()
{
    TreePlugin plugin;
    TreeChannel* channel = plugin.add(QString(), deepTree());
    plugin.setLastError(QStringLiteral("went wrong"));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    open(view, "a");
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    channel->failNext = true;
    open(view, "a1");
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QCOMPARE(shownRows(view), (QStringList{"a1", "a2"}));
    QVERIFY(moved.isEmpty());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Plugin error"));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("went wrong"));
    QVERIFY(!view.isWaiting());

    // An activation that failed: the top level all the same, and the error.
    CategoriesWidget second;
    QSignalSpy secondErrors(&second, &CategoriesWidget::onError);
    second.setPlugin(&plugin, false);
    QCOMPARE(secondErrors.size(), 1);
    QCOMPARE(crumbs(second), QStringLiteral("Home > [Test]"));
}

void AddonsListingTest::emptyLevelIsReported()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    open(view, "empty");
    QCOMPARE(moved.size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first(), (QList<QVariant>{QString(), QString()}));
    QVERIFY(shownRows(view).isEmpty());
}

void AddonsListingTest::listOfAddOnsHasNoBreadcrumb()
{
    QList<BasePlugin*> addOns{new TreePlugin("One"), new TreePlugin("Two")};
    RootPlugin root(&addOns);
    root.activate();
    CategoriesWidget view;
    QSignalSpy moved(&view, &CategoriesWidget::moved);
    view.setPlugin(&root, true);
    QCOMPARE(crumbs(view), QStringLiteral("(Home)"));
    QVERIFY(moved.isEmpty());
    QCOMPARE(shownRows(view), (QStringList{"One", "Two"}));
    // Choosing an add-on asks for it; the panel does the rest.
    QSignalSpy selected(&root, &RootPlugin::pluginSelected);
    open(view, "Two");
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("two"));
    QVERIFY(moved.isEmpty());
    qDeleteAll(addOns);
}

void AddonsListingTest::oneClickOpens()
{
    TreePlugin plugin;
    plugin.add(QString(), deepTree());
    CategoriesWidget view;
    view.resize(200, 400);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget* viewport = view.view()->viewport();
    const QPoint first = view.view()->visualRect(view.view()->model()->index(0, 0)).center();
    const QPoint second = view.view()->visualRect(view.view()->model()->index(1, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(view.path().size(), 1); // pressed on one row, released on another
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(crumbs(view), QStringLiteral("Home > Test > [a]"));
    QVERIFY(view.view()->selectionModel()->selectedIndexes().isEmpty()); // no selection
}

void AddonsListingTest::filterNarrowsTheRows()
{
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::folder("xABCy"), Node::folder("abcd"),
                                                   Node::folder("ab c")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    view.filter(QStringLiteral("abc"));
    QCOMPARE(shownRows(view), (QStringList{"xABCy", "abcd"}));
    view.filter(QString());
    QCOMPARE(shownRows(view).size(), 3);
}

void AddonsListingTest::longLabelsAreShownCut()
{
    const QString longLabel =
        QStringLiteral("Entry 1 ") + QString(10 * 1024, QLatin1Char('x')) + QStringLiteral("end");
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::playable(longLabel, "http://h/1"),
                                                   Node::folder(QString(200, QLatin1Char('y'))),
                                                   Node::folder("short")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    const QString shown = longLabel.left(199) + QChar(0x2026);
    QCOMPARE(shownRows(view), (QStringList{shown, QString(200, QLatin1Char('y')), "short"}));
    QCOMPARE(view.view()->model()->index(0, 0).data(ChannelModel::NameRole).toString(), shown);
    // The filter reads what the rows show.
    view.filter(QStringLiteral("entry 1"));
    QCOMPARE(shownRows(view), QStringList{shown});
    view.filter(QStringLiteral("xend"));
    QVERIFY(shownRows(view).isEmpty());
    // Opened, the entry keeps its name as shown.
    view.filter(QString());
    QSignalSpy urls(&view, &CategoriesWidget::urlSelected);
    open(view, shown);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.first().first().toUrl(), QUrl(QStringLiteral("http://h/1")));
}

// Ten thousand rows: the list is laid out, filtered and cleared without a
// size asked of every row, which for long labels held the window up for
// seconds.
void AddonsListingTest::longListIsLaidOutWithoutAskingEveryRow()
{
    QList<Node> entries;
    for (int i = 0; i < 10000; ++i) {
        entries.append(Node::playable(QStringLiteral("Entry %1").arg(i), "http://h/e"));
    }
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), entries));
    CategoriesWidget view;
    SizeCountingDelegate counting;
    view.view()->setItemDelegate(&counting);
    view.resize(180, 551);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setPlugin(&plugin, true);
    QTRY_VERIFY(view.view()->indexAt(QPoint(5, 5)).isValid());
    view.filter(QStringLiteral("7"));
    QTRY_VERIFY(!view.view()->isRowHidden(7) && view.view()->isRowHidden(8));
    QCOMPARE(view.view()->indexAt(QPoint(5, 5)).row(), 7);
    view.filter(QString());
    QTRY_COMPARE(view.view()->indexAt(QPoint(5, 5)).row(), 0);
    QVERIFY2(counting.asked < 100, qPrintable(QString::number(counting.asked)));
}

void AddonsListingTest::playableEntriesBecomeUrls()
{
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::playable("web", "https://h/v.mp4"),
                                                   Node::playable("file", "file:///etc/passwd"),
                                                   Node::playable("stream", "rtsp://h/v"),
                                                   Node::playable("none")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QSignalSpy urls(&view, &CategoriesWidget::urlSelected);
    QSignalSpy errors(&view, &CategoriesWidget::onError);
    for (const char* name : {"web", "file", "stream", "none"}) {
        open(view, name);
    }
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).first().toUrl(), QUrl(QStringLiteral("https://h/v.mp4")));
    QCOMPARE(urls.at(1).first().toUrl(), QUrl()); // not resolved: the window ignores it
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Plugin error"));
    QCOMPARE(view.path().size(), 1); // playing opens no level
}

void AddonsListingTest::addedEntriesAreMarked()
{
    TreePlugin plugin;
    plugin.add(QString(), Node::folder(QString(), {Node::playable("in list", "http://h/1"),
                                                   Node::playable("new", "http://h/2"),
                                                   Node::folder("folder")}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    ChannelModel* model = view.view()->channelModel();
    QCOMPARE(shownRows(view), (QStringList{"in list", "new", "folder"}));
    QVERIFY(!model->index(0, 0).data(ChannelModel::AddedRole).toBool());
    model->setUrls({QStringLiteral("http://h/1"), QStringLiteral("folder")});
    QCOMPARE(shownRows(view), (QStringList{"Added to your downloads", "new", "folder"}));
    QVERIFY(model->index(0, 0).data(ChannelModel::AddedRole).toBool());
    QVERIFY(!model->index(2, 0).data(ChannelModel::AddedRole).toBool());
}

void AddonsListingTest::previewFollowsThePointer()
{
    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(QString(), {Node::playable("pictured", "http://127.0.0.1:1/v",
                                                       "http://127.0.0.1:1/p.png"),
                                        Node::folder("folder")}));
    CategoriesWidget view;
    view.resize(200, 500);
    view.setPlugin(&plugin, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* picture = view.findChild<QWidget*>(QStringLiteral("wImage"));
    QWidget* viewport = view.view()->viewport();
    auto rowCentre = [&view](int row) {
        return view.view()->visualRect(view.view()->model()->index(row, 0)).center();
    };
    QVERIFY(picture->isHidden());
    QTest::mouseMove(viewport, rowCentre(0));
    QTRY_VERIFY(!picture->isHidden());
    QCOMPARE(view.previewNetwork()->allowed(), QUrl(QStringLiteral("http://127.0.0.1:1/p.png")));
    QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5)); // empty space
    QTRY_VERIFY(picture->isHidden());
    QTest::mouseMove(viewport, rowCentre(0)); // the row reported last: no preview again
    QTest::qWait(0);
    QVERIFY(picture->isHidden());
    QTest::mouseMove(viewport, rowCentre(1));
    QTest::mouseMove(viewport, rowCentre(0));
    QTRY_VERIFY(!picture->isHidden());
}

void AddonsListingTest::previewFetchesOnlyThePicture()
{
    testsupport::TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute(
        "/picture",
        testsupport::HttpRoute::ok("<html><body><img src=\"/tracker.png\">"
                                   "<script src=\"/script.js\"></script>"
                                   "<iframe src=\"file:///etc/hostname\"></iframe></body></html>"));
    server.setRoute("/tracker.png", testsupport::HttpRoute::ok("x", "image/png"));
    server.setRoute("/script.js", testsupport::HttpRoute::ok("x", "text/javascript"));

    TreePlugin plugin;
    plugin.add(QString(),
               Node::folder(QString(), {Node::playable("pictured", "http://h/v",
                                                       server.url("/picture").toString())}));
    CategoriesWidget view;
    view.setPlugin(&plugin, true);
    QWebView* preview = view.preview();
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!preview->settings()->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));

    QSignalSpy loaded(preview, &QWebView::loadFinished);
    view.on_lvCategories_fileSelected(0, QStringLiteral("pictured"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    QStringList paths;
    for (const testsupport::HttpRequest& request : server.requests()) {
        paths << QString::fromLatin1(request.path);
    }
    QCOMPARE(paths, QStringList{"/picture"});

    // A picture named by a local file is not read.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.html"));
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>not for add-ons</p>");
    file.close();
    TreePlugin local;
    local.add(QString(),
              Node::folder(QString(), {Node::playable("local", "http://h/v",
                                                      QUrl::fromLocalFile(secret).toString())}));
    view.setPlugin(&local, true);
    loaded.clear();
    view.on_lvCategories_fileSelected(0, QStringLiteral("local"), CategoryType::kPlayable);
    QVERIFY(loaded.wait());
    QVERIFY(!preview->page()->mainFrame()->toPlainText().contains(QStringLiteral("not for")));
}

void AddonsListingTest::overlayCoversTheView()
{
    CategoriesWidget view;
    view.resize(180, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* overlay = view.findChild<QLabel*>(QStringLiteral("waitingOverlay"));
    QVERIFY(overlay->isHidden());
    view.beginStasis();
    view.beginStasis();
    QVERIFY(view.isWaiting());
    QVERIFY(!overlay->isHidden());
    QCOMPARE(overlay->geometry(), view.rect());
    QVERIFY(view.graphicsEffect() != nullptr);
    QVERIFY(overlay->movie() != nullptr && overlay->movie()->state() == QMovie::Running);
    view.resize(200, 320);
    QCOMPARE(overlay->geometry(), view.rect());
    // The pointer over the view reaches the overlay, not the list.
    QCOMPARE(view.childAt(view.rect().center()), static_cast<QWidget*>(overlay));
    view.endStasis();
    QVERIFY(!view.isWaiting());
    QVERIFY(overlay->isHidden());
    QVERIFY(view.graphicsEffect() == nullptr);
    view.endStasis();
}

QTEST_MAIN(AddonsListingTest)
#include "tst_listing.moc"
