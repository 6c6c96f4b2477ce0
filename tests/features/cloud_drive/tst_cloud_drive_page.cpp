/*
 * Creates the drive page from its QML inside the root navigator's bottom route and checks it from
 * the outside. Tests that need entries add them to the fake drive first and then call open(),
 * which returns true once the first listing is in. From there a test finds items by object name or
 * accessible name, presses them through their accessible action, and compares the navigator's
 * depth and top route, the page state's marker and the server's request counts. The fixture owns
 * the window, engine and server that the page lives on, so the page is always released before it.
 */
#include "core/navigation/navigator_state.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/cloud_drive_page_state.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The drive page as the home page holds it, against the fake server's drive:
// the grid switch, the transfer manager's action and marker, the search
// shortcut's left-hand keys, and the storage request.
class TestCloudDrivePage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aFreshPageDrawsTheListAndTheSwitchKeepsTheListsState();
    void theTransferActionOpensAndCloses();
    void searchShortcut_data();
    void searchShortcut();
    void storageStats();
    void theBinAndTheSharedFoldersAreReached();
    void screens();

private:
    QString me() const { return m_fixture->me(); }
    bool open();
    QQuickItem *named(const QString &name) const { return itemNamed(m_page.get(), name); }
    NavigatorState *root() const { return sceneRootNavigator(m_fixture->scene.window()); }
    CloudFileListState *listState() const;
    // The app bar's icon action read by assistive technology as `name`.
    QQuickItem *action(const QString &name) const;
    static bool press(QQuickItem *item) { return DriveOperationsFixture::pressAccessibly(item); }
    void key(QEvent::Type type, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers) const;
    void save(const QString &name) const { m_fixture->saveScreen(name, 200); }

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    std::unique_ptr<QQuickItem> m_page;
    // Borrowed from m_page, where open() finds it; it is valid only as long as that page lives.
    CloudDrivePageState *m_state = nullptr;
};

void TestCloudDrivePage::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
}

void TestCloudDrivePage::cleanup()
{
    // The page goes first: the engine that created it and the window it is shown in belong to the
    // fixture. m_state pointed into the page, so it is cleared along with it.
    m_page.reset();
    m_state = nullptr;
    m_fixture.reset();
}

bool TestCloudDrivePage::open()
{
    // Inside the bottom route, alone on the root navigator, as the home page's tab is.
    while (root()->canPop())
        root()->pop();
    // The pops may still be animating, and the bottom page is taken as the parent only once the
    // stack is idle.
    if (!QTest::qWaitFor([&] { return !root()->stackView()->property("busy").toBool(); })) return false;
    QQmlComponent component(m_fixture->scene.engine(), QUrl(u"qrc:/Brevant/features/cloud_drive/CloudDrivePage.qml"_s));
    // The caller owns what create() returns, so m_page holds it. setParentItem() below sets just
    // the visual parent and takes over no ownership.
    m_page.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!m_page) {
        qWarning() << component.errorString();
        return false;
    }
    m_page->setParentItem(root()->pageAt(0));
    // Sized once, not bound to the window: a test that resizes the window has to size the page
    // again, as screens() does.
    m_page->setSize(m_fixture->scene.window()->size());
    m_state = m_page->findChild<CloudDrivePageState *>(u"cloudDrivePageState"_s);
    // Key events sent to the window reach the item with active focus, and an item has that only in
    // an active window. Without these two waits the shortcut tests could send their keys before
    // the page's key scope listens.
    m_fixture->scene.window()->requestActivate();
    if (!QTest::qWaitForWindowActive(m_fixture->scene.window())) return false;
    if (!QTest::qWaitFor([&] { return named(u"cloudDriveKeyScope"_s)->hasActiveFocus(); })) return false;
    // Idle alone does not tell a finished load from one that has not begun, so the page counter
    // must also have moved past 1.
    return m_state &&
           QTest::qWaitFor([&] { return listState() && !listState()->loading() && listState()->nextPage() > 1; });
}

CloudFileListState *TestCloudDrivePage::listState() const
{
    // Looked up anew on each call and null while the list item is absent, which lets open() poll
    // it and lets a test notice if the view was given another state.
    QQuickItem *list = named(u"cloudFileList"_s);
    return list ? qobject_cast<CloudFileListState *>(list->property("listState").value<QObject *>()) : nullptr;
}

QQuickItem *TestCloudDrivePage::action(const QString &name) const
{
    // Breadth first: children join the end of the queue, so the match nearest to the page's root
    // wins. An item counts only when it is visible and has an action interface, which passes over
    // a plain label with the same name. Null when nothing matches, and press() turns that into
    // false.
    QList<QQuickItem *> pending{m_page.get()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        if (item->isVisible() && face && face->text(QAccessible::Name) == name && face->actionInterface()) return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

void TestCloudDrivePage::key(QEvent::Type type, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers) const
{
    // Built by hand for the native scan code: Qt gives the left and right modifier keys the same
    // key value, so the scan code is what tells them apart. sendEvent() delivers before it
    // returns, so the event can live on the stack.
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, key == Qt::Key_F ? u"f"_s : QString());
    QGuiApplication::sendEvent(m_fixture->scene.window(), &event);
}

void TestCloudDrivePage::aFreshPageDrawsTheListAndTheSwitchKeepsTheListsState()
{
    const QString folder = m_fixture->drive->addFolder(me(), u"项目资料"_s);
    m_fixture->drive->addFile(me(), u"计划.docx"_s, "p", folder);
    m_fixture->drive->addFile(me(), u"方案.pdf"_s, "q", folder);
    m_fixture->drive->addFile(me(), u"图.png"_s, "r", folder);
    QVERIFY(open());
    QVERIFY(named(u"fileList"_s)->isVisible());
    QVERIFY(!named(u"fileGrid"_s)->isVisible());
    QVERIFY(action(u"切换为网格视图"_s));

    // Into the folder, a filter on, an entry selected.
    CloudFileListState *state = listState();
    // Navigation takes a row, not an id, so the folder's current row is looked up first.
    state->navigateToFolderAt(state->model()->rowOf(folder));
    QTRY_COMPARE(state->currentFolderId(), folder);
    QTRY_COMPARE(state->model()->count(), 3);
    state->setFoldersOnly(false);
    state->setTypeChip(state->typeFilter(), true);
    const QString picked = state->model()->fileAt(0).objectId;
    state->toggleSelectFile(picked);
    // Taken after the filter is set, so the later comparison holds for whatever number of rows the
    // filter leaves.
    const int shown = state->model()->count();

    QVERIFY(press(action(u"切换为网格视图"_s)));
    QTRY_VERIFY(named(u"fileGrid"_s)->isVisible());
    QVERIFY(!named(u"fileList"_s)->isVisible());
    QVERIFY(action(u"切换为列表视图"_s));
    // Compares pointers: both views must work on the same state object, which is how folder, rows
    // and selection survive the switch.
    QCOMPARE(listState(), state);
    QCOMPARE(state->currentFolderId(), folder);
    QCOMPARE(state->model()->count(), shown);
    QCOMPARE(state->selectedIds(), QStringList{picked});
    QVERIFY(press(action(u"切换为列表视图"_s)));
    QTRY_VERIFY(named(u"fileList"_s)->isVisible());
}

void TestCloudDrivePage::theTransferActionOpensAndCloses()
{
    QVERIFY(open());
    // Depth before anything is pushed; coming back to it shows that a route was closed and that no
    // other was left on the stack.
    const int base = root()->depth();
    QQuickItem *transfers = action(u"传输管理"_s);
    QVERIFY(transfers);
    QCOMPARE(transfers->property("tooltip").toString(), QString());

    QVERIFY(press(transfers));
    QTRY_COMPARE(root()->topRouteName(), u"/transfer-manager"_s);
    QCOMPARE(m_state->openDetail(), u"transfer-manager"_s);
    // The same action works as a toggle: with its route open, a second press pops that route
    // instead of pushing another.
    QVERIFY(press(transfers));
    QTRY_COMPARE(root()->depth(), base);
    QCOMPARE(m_state->openDetail(), QString());

    // Opened again, then closed by its own back button: the marker goes, the next press opens.
    QVERIFY(press(transfers));
    QTRY_COMPARE(root()->topRouteName(), u"/transfer-manager"_s);
    // This time a button inside the pushed page is pressed, so the transition has to end first.
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    // Pages count from 0 at the bottom, so the top one is at depth minus 1.
    QQuickItem *manager = root()->pageAt(root()->depth() - 1);
    QVERIFY(press(itemNamed(manager, u"appBarBackButton"_s)));
    QTRY_COMPARE(root()->depth(), base);
    // The press on the action did not close the route here, so the marker has to follow the
    // route's own end. If it stayed set, the next press would try to close instead of open.
    QTRY_COMPARE(m_state->openDetail(), QString());
    QVERIFY(press(transfers));
    QTRY_COMPARE(root()->topRouteName(), u"/transfer-manager"_s);
    QCOMPARE(m_state->openDetail(), u"transfer-manager"_s);
}

void TestCloudDrivePage::theBinAndTheSharedFoldersAreReached()
{
    m_fixture->drive->addFile(me(), u"留下.txt"_s, "k");
    const QString gone = m_fixture->drive->addFile(me(), u"找回.txt"_s, "g");
    QVERIFY(open());
    QCOMPARE(listState()->model()->count(), 2);
    // Runs the event loop until the deletion's task is done, so the entry is in the bin before the
    // bin is opened.
    QCoro::waitFor(listState()->deleteFile(gone));
    QTRY_COMPARE(listState()->model()->count(), 1);
    const int base = root()->depth();

    // The shared folders, and back.
    QVERIFY(press(action(u"共享文件夹"_s)));
    QTRY_COMPARE(root()->topRouteName(), u"/shared-folders"_s);
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    root()->pop();
    QTRY_COMPARE(root()->depth(), base);

    // The bin closed without a change: the listing stays as it was.
    const int listLoads = m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kListPath));
    QVERIFY(press(action(u"回收站"_s)));
    QTRY_COMPARE(root()->topRouteName(), u"/recycle-bin"_s);
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    QQuickItem *bin = root()->pageAt(root()->depth() - 1);
    QVERIFY(press(itemNamed(bin, u"appBarBackButton"_s)));
    QTRY_COMPARE(root()->depth(), base);
    QTest::qWait(100); // a reload the closing asked for would have gone out by now
    QCOMPARE(m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kListPath)), listLoads);

    // A restore in the bin: once it closes, the file is back in the listing.
    QVERIFY(press(action(u"回收站"_s)));
    QTRY_COMPARE(root()->topRouteName(), u"/recycle-bin"_s);
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    // Looked up again, since the earlier pointer was to the bin page that has been closed.
    bin = root()->pageAt(root()->depth() - 1);
    // The restore button belongs to an entry of the bin, so it appears only when the bin's own
    // listing has arrived.
    QTRY_VERIFY(itemNamed(bin, u"restoreButton"_s));
    QVERIFY(press(itemNamed(bin, u"restoreButton"_s)));
    // Waits for the restore to be reported before closing, so that the listing loaded afterwards
    // can include the file.
    QTRY_VERIFY(m_fixture->messages().contains(u"文件已恢复"_s));
    QVERIFY(press(itemNamed(bin, u"appBarBackButton"_s)));
    QTRY_COMPARE(root()->depth(), base);
    QTRY_VERIFY(listState()->model()->rowOf(gone) >= 0);
    QCOMPARE(listState()->model()->count(), 2);
}

void TestCloudDrivePage::searchShortcut_data()
{
    QTest::addColumn<int>("modifierKey");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<bool>("releasedFirst");
    QTest::addColumn<bool>("opens");

    // Rows with the same Qt key differ in their scan code alone: Key_Control with 37 opens the
    // search, with 105 it does not. The last row uses the accepted key but releases it before F
    // arrives.
    QTest::newRow("left Control") << int(Qt::Key_Control) << 37u << false << true;
    QTest::newRow("left Meta") << int(Qt::Key_Meta) << 133u << false << true;
    QTest::newRow("right Control") << int(Qt::Key_Control) << 105u << false << false;
    QTest::newRow("right Meta") << int(Qt::Key_Meta) << 134u << false << false;
    QTest::newRow("left Control let go before F") << int(Qt::Key_Control) << 37u << true << false;
}

void TestCloudDrivePage::searchShortcut()
{
    QFETCH(int, modifierKey);
    QFETCH(uint, scanCode);
    QFETCH(bool, releasedFirst);
    QFETCH(bool, opens);

    const QString file = m_fixture->drive->addFile(me(), u"周报.docx"_s, "w");
    QVERIFY(open());
    const int base = root()->depth();
    const Qt::KeyboardModifiers modifier = modifierKey == Qt::Key_Control ? Qt::ControlModifier : Qt::MetaModifier;
    key(QEvent::KeyPress, modifierKey, scanCode, modifier);
    if (releasedFirst) key(QEvent::KeyRelease, modifierKey, scanCode, Qt::NoModifier);
    // F carries the modifier only while it is held. In the "let go" row the sequence is Control
    // down, Control up, then F with no modifier.
    key(QEvent::KeyPress, Qt::Key_F, 41, releasedFirst ? Qt::NoModifier : modifier);
    if (!opens) {
        // Nothing will happen that could be waited for, so a fixed pause gives a wrong push the
        // time to show.
        QTest::qWait(100);
        QCOMPARE(root()->depth(), base);
        return;
    }
    QTRY_COMPARE(root()->topRouteName(), u"/cloud-drive-search"_s);
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    QQuickItem *search = root()->pageAt(root()->depth() - 1);
    itemNamed(search, u"searchField"_s)->setProperty("text", u"周报"_s);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = itemNamed(search, u"resultName"_s)));
    // The name is a label inside the row, and the row is the first ancestor with an objectId
    // property; an undeclared property reads as an invalid QVariant. If there is none, row ends
    // null and the press below fails the test.
    while (row && !row->property("objectId").isValid())
        row = row->parentItem();
    QVERIFY(press(row));
    QTRY_COMPARE(root()->depth(), base);
    // The search closes with the picked entry's id, and the page reports that id in a snack bar.
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"搜索结果: "_s + file});
}

void TestCloudDrivePage::storageStats()
{
    m_fixture->drive->addFile(me(), u"a.bin"_s, QByteArray(1000, 'a'));
    m_fixture->drive->setTotalSpace(5000);
    QVERIFY(open());
    // The storage request is separate from the listing open() waits for, so its answer may come
    // later. The one file's 1000 bytes are the used space.
    QTRY_COMPARE(m_state->usedSpace(), 1000);
    QCOMPARE(m_state->totalSpace(), 5000);
    const QString path = QString::fromLatin1(CloudDrivePageState::kStatsPath);
    QCOMPARE(m_fixture->drive->requestCount(path), 1);
    // m_state dangles from here until open() sets it to the new page's state.
    m_page.reset();

    // A failure shows nothing (its information line is below the log's threshold).
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::httpError);
    QVERIFY(open());
    // The server's count runs on across both pages: one request from the first and one from this
    // one.
    QTRY_COMPARE(m_fixture->drive->requestCount(path), 2);
    // The count rises when the request arrives; the pause lets the failed reply get back to the
    // page before its effects are checked.
    QTest::qWait(100);
    QCOMPARE(m_state->usedSpace(), 0);
    QCOMPARE(m_fixture->messages(), QStringList());
}

void TestCloudDrivePage::screens()
{
    m_fixture->drive->addFolder(me(), u"项目资料"_s);
    m_fixture->drive->addFile(me(), u"周报.docx"_s, "w");
    m_fixture->drive->addFile(me(), u"归档.zip"_s, "z");
    QVERIFY(open());
    save(u"drive-page-narrow"_s);
    m_fixture->scene.window()->resize(1100, 760);
    m_page->setSize(m_fixture->scene.window()->size());
    save(u"drive-page-wide"_s);
    const QStringList entries = accessibleEntries(m_fixture->scene.window());
    // Entries are matched by their ending, a colon and the name, so whatever precedes the name
    // plays no part.
    for (const QString &name : {u"通知中心"_s, u"切换为网格视图"_s, u"传输管理"_s})
        QVERIFY2(
            std::any_of(entries.cbegin(), entries.cend(), [&](const QString &e) { return e.endsWith(u':' + name); }),
            qPrintable(name));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
BREVANT_TEST_MAIN(TestCloudDrivePage)
#include "tst_cloud_drive_page.moc"
