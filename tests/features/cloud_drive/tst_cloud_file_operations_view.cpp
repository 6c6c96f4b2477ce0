/*
 * Loads the list's QML view into the fixture's window and works it from outside, checking what
 * appears on screen and what reaches the fake server. open() creates the view and waits for the
 * first listing, so a test seeds its files before calling it. Items are found in two ways: by
 * object name with itemNamed(), for containers and fields, and by accessible name with reading()
 * and reads(), for what a user meets. Sheets and dialogs come and go with delays, so their arrival
 * and their end are both waited for before the next step.
 */
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/cloud_file_list_config.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "shared/utils/snack_bar_queue.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The drive list's sheets, dialogs and selection bar in a window under X,
// reached the way a user does (a secondary click, the add button) and driven
// by their accessible names and actions: the action sheet, the details, the
// rename and new-folder dialogs (which stay open on a refused name), the add
// menu, the selection bar, and the share sheet's three faces, which closes
// before the forward page opens. Each is saved as a picture to look at.
class TestCloudFileOperationsView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sheetsDialogsAndTheBar();
    void theShareSheetsFaces();

private:
    bool open();
    // The item under the window that assistive technology reads as `name`.
    QQuickItem *reading(const QString &name) const;
    // False when no item has that name, so callers wrap it in QVERIFY.
    bool press(const QString &name) const;
    void typeInto(const QString &fieldName, const QString &text) const;
    void save(const QString &name) const;
    QStringList read() const { return accessibleEntries(m_fixture->scene.window()); }
    bool reads(const QString &name) const;
    void closeSheetOf(QQuickItem *content) const;

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    std::unique_ptr<CloudFileListConfig> m_config;
    // Declared last and so destroyed first, should the members ever go without cleanup(): the view
    // refers to the objects above it.
    std::unique_ptr<QQuickItem> m_view;
};

void TestCloudFileOperationsView::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
    m_config = std::make_unique<CloudFileListConfig>();
}

// The view goes first, because it was given the state, the provider and the config as properties.
// The fixture goes last, since it owns the window and the engine.
void TestCloudFileOperationsView::cleanup()
{
    m_view.reset();
    m_config.reset();
    m_fixture.reset();
}

bool TestCloudFileOperationsView::open()
{
    QQmlComponent component(m_fixture->scene.engine(),
                            QUrl(u"qrc:/Brevant/features/cloud_drive/CloudFileListView.qml"_s));
    // The properties are set before the component completes, so bindings and completion handlers
    // never see them null. The new item belongs to the caller, hence the unique_ptr.
    m_view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{u"listState"_s, QVariant::fromValue(static_cast<QObject *>(m_fixture->state.get()))},
         {u"transferProvider"_s, QVariant::fromValue(static_cast<QObject *>(m_fixture->provider.get()))},
         {u"config"_s, QVariant::fromValue(static_cast<QObject *>(m_config.get()))}})));
    // Null when the QML does not compile or its root is not an item. The component's error text is
    // the way to tell which.
    if (!m_view) {
        qWarning() << component.errorString();
        return false;
    }
    // Without a visual parent the item would not be drawn or get any clicks.
    m_view->setParentItem(m_fixture->page());
    m_view->setSize(m_fixture->scene.window()->size());
    // loading() is also false before the first request starts, so it is not enough alone. A next
    // page beyond 1 shows that the first page has come in.
    return QTest::qWaitFor([this] { return m_fixture->state->nextPage() > 1 && !m_fixture->state->loading(); });
}

QQuickItem *TestCloudFileOperationsView::reading(const QString &name) const
{
    return m_fixture->control(name);
}

bool TestCloudFileOperationsView::press(const QString &name) const
{
    QQuickItem *item = reading(name);
    if (!item) return false;
    // The press goes through the accessibility interface and not the mouse, so it depends neither
    // on where the item lies nor on its size.
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

void TestCloudFileOperationsView::typeInto(const QString &fieldName, const QString &text) const
{
    // Two lookups: the named field, then the editor inside it. Setting the editor's text replaces
    // what was there, such as the old name in the rename dialog, and sends no key events.
    QQuickItem *field = itemNamed(m_fixture->scene.window()->contentItem(), fieldName);
    QVERIFY(field);
    QQuickItem *editor = itemNamed(field, u"fieldEditor"_s);
    QVERIFY(editor);
    editor->setProperty("text", text);
}

bool TestCloudFileOperationsView::reads(const QString &name) const
{
    const QStringList entries = read();
    // An entry has the form "role:name", with the role as a number. Matching the end leaves the
    // role open, so a label is found as well as a button.
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &entry) { return entry.endsWith(u':' + name); });
}

void TestCloudFileOperationsView::save(const QString &name) const
{
    QTest::qWait(150); // the sheet's or dialog's frame
    const QString shots = QDir::temp().filePath(u"brevant-cloud-drive-screens"_s);
    // The folder lies under the system's temporary directory. A picture of the same name is
    // overwritten by the next run, and is checked for being written, not for what it shows.
    QDir().mkpath(shots);
    QVERIFY(m_fixture->scene.window()->grabWindow().save(QDir(shots).filePath(name + u".png"_s)));
}

void TestCloudFileOperationsView::closeSheetOf(QQuickItem *content) const
{
    // Climbs the visual parents until it meets the route that holds the content and closes that
    // one. Without such a route nothing happens.
    for (QQuickItem *item = content; item; item = item->parentItem()) {
        if (auto *route = qobject_cast<ModalRoute *>(item)) return route->close();
    }
}

void TestCloudFileOperationsView::sheetsDialogsAndTheBar()
{
    const QString me = m_fixture->me();
    m_fixture->drive->addFolder(me, u"资料"_s);
    const QString report =
        m_fixture->drive->addFile(me, u"报告.pdf"_s, "pdf", {}, {{u"fileSize"_s, 1536}, {u"downloadCount"_s, 2}});
    m_fixture->drive->addFile(me, u"照片.png"_s, "png");
    QVERIFY(open());
    QQuickItem *root = m_fixture->scene.window()->contentItem();

    // A secondary click on the row opens its action sheet.
    QTRY_VERIFY(reading(u"报告.pdf，文档"_s));
    QQuickItem *row = reading(u"报告.pdf，文档"_s);
    // The click wants window coordinates, so the row's centre is mapped from the row to the scene.
    QTest::mouseClick(m_fixture->scene.window(), Qt::RightButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_VERIFY(itemNamed(root, u"fileActionSheet"_s));
    for (const QString &name : {u"分享"_s, u"下载"_s, u"用其他应用打开"_s, u"重命名"_s, u"详细信息"_s, u"删除"_s})
        QVERIFY2(reads(name), qPrintable(name));
    save(u"drive-action-sheet"_s);

    // Details: the sheet closes first, then the details open.
    QVERIFY(press(u"详细信息"_s));
    QTRY_VERIFY(itemNamed(root, u"fileDetailsSheet"_s));
    QTRY_VERIFY(!itemNamed(root, u"fileActionSheet"_s));
    QVERIFY(reads(u"下载次数"_s));
    // The value comes from the downloadCount of 2 that the file was seeded with.
    QVERIFY(reads(u"2次"_s));
    save(u"drive-details"_s);
    QVERIFY(press(u"关闭"_s));
    QTRY_VERIFY(!itemNamed(root, u"fileDetailsSheet"_s));

    // Rename: a refused name keeps the dialog open; a good one goes trimmed.
    QMetaObject::invokeMethod(m_view.get(), "showActionSheet", Q_ARG(QVariant, report));
    QTRY_VERIFY(itemNamed(root, u"fileActionSheet"_s));
    QVERIFY(press(u"重命名"_s));
    QTRY_VERIFY(itemNamed(root, u"nameField"_s));
    // Refused for its slash.
    typeInto(u"nameField"_s, u"../报告.pdf"_s);
    QVERIFY(press(u"确定"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"名称无效"_s));
    QVERIFY(itemNamed(root, u"nameField"_s));
    save(u"drive-rename-dialog"_s);
    typeInto(u"nameField"_s, u"  新报告.pdf "_s);
    QVERIFY(press(u"确定"_s));
    QTRY_VERIFY(!itemNamed(root, u"nameField"_s));
    // The dialog closes before the server must have answered, so the new name is waited for. It
    // arrives without the blanks typed around it.
    QTRY_COMPARE(m_fixture->drive->entry(me, report)->value("name"_L1).toString(), u"新报告.pdf"_s);
    // One request for two presses of the confirm button: the refused name never left the dialog.
    QCOMPARE(m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kRenamePath)), 1);

    // The add menu, and the new-folder dialog from it.
    QVERIFY(press(u"添加"_s));
    QTRY_VERIFY(itemNamed(root, u"addMenuSheet"_s));
    QVERIFY(reads(u"上传文件"_s) && reads(u"上传文件夹"_s));
    save(u"drive-add-menu"_s);
    QVERIFY(press(u"新建文件夹"_s));
    QTRY_VERIFY(itemNamed(root, u"nameField"_s));
    // Pressed with the field still empty, to get the message for a missing name.
    QVERIFY(press(u"确定"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"请输入文件夹名称"_s));
    QVERIFY(itemNamed(root, u"nameField"_s));
    save(u"drive-new-folder-dialog"_s);
    typeInto(u"nameField"_s, u"新建"_s);
    QVERIFY(press(u"确定"_s));
    QTRY_VERIFY(m_fixture->state->model()->rowOf(u"cf-4"_s) >= 0 || m_fixture->messages().contains(u"创建成功"_s));
    QTRY_VERIFY(!itemNamed(root, u"nameField"_s));

    // The selection bar.
    QTRY_COMPARE(m_fixture->state->model()->count(), 4);
    // Folders are listed first, so row 0 is a folder and not the report. The two toggles therefore
    // select two entries and do not cancel each other.
    m_fixture->state->toggleSelectFile(m_fixture->state->model()->fileAt(0).objectId);
    m_fixture->state->toggleSelectFile(report);
    QTRY_VERIFY(itemNamed(root, u"actionBar"_s)->isVisible());
    QVERIFY(reads(u"已选择 2 个文件"_s));
    for (const QString &name : {u"删除"_s, u"分享"_s, u"下载"_s})
        QVERIFY2(reading(name), qPrintable(name));
    // The bar lies where snack bars show: the picture without one.
    QTRY_VERIFY_WITH_TIMEOUT(!SnackBarQueue::instance().current(), 5000);
    save(u"drive-action-bar"_s);
    // Its delete asks first.
    QVERIFY(press(u"删除"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    // The delete button must be the last entry read, so the dialog lies on top with delete after
    // cancel. The test ends at the question, and nothing is deleted.
    QTRY_VERIFY(read().endsWith(u"%1:删除"_s.arg(int(QAccessible::Button))));
    QVERIFY(read().contains(u"%1:取消"_s.arg(int(QAccessible::Button))));
    save(u"drive-batch-delete-confirm"_s);
}

void TestCloudFileOperationsView::theShareSheetsFaces()
{
    const QString me = m_fixture->me();
    // The stated size is 1 shifted left by 30, 1073741824 bytes, which reads as "1.0 GB". The
    // content itself is a single byte.
    const QString big = m_fixture->drive->addFile(me, u"安装包.zip"_s, "z", {}, {{u"fileSize"_s, qint64(1) << 30}});
    const QString shared =
        m_fixture->drive->addFile(me, u"会议纪要.docx"_s, "d", {}, {{u"sharedUrl"_s, u"http://127.0.0.1/s/minutes"_s}});
    QVERIFY(open());
    QQuickItem *root = m_fixture->scene.window()->contentItem();
    NavigatorState *navigator = sceneRootNavigator(m_fixture->scene.window());

    // No link: the create button only.
    QMetaObject::invokeMethod(m_view.get(), "showShareSheet", Q_ARG(QVariant, m_fixture->state->loadedFile(big)));
    QTRY_VERIFY(itemNamed(root, u"shareFileSize"_s));
    QCOMPARE(itemNamed(root, u"shareFileSize"_s)->property("text").toString(), u"1.0 GB"_s);
    // The link section exists from the start and is hidden while there is no link, so its
    // visibility is checked here and not its presence.
    QVERIFY(!itemNamed(root, u"linkSection"_s)->isVisible());
    for (const QString &name : {u"生成分享链接"_s, u"分享到会话"_s, u"系统分享"_s, u"密码保护"_s})
        QVERIFY2(reading(name), qPrintable(name));
    QVERIFY(!reading(u"解除分享"_s));
    save(u"drive-share-no-link"_s);

    // Created here: the link, and the create button stays.
    QVERIFY(press(u"密码保护"_s));
    QTRY_VERIFY(itemNamed(root, u"passwordField"_s)->isVisible());
    QVERIFY(press(u"生成分享链接"_s));
    // On failure the text gives the messages shown and the number of share requests, which tells a
    // refused request from one that was never sent.
    QTRY_VERIFY2(
        itemNamed(root, u"linkSection"_s)->isVisible(),
        qPrintable(m_fixture->messages().join(u'|') + QString::number(m_fixture->drive->shareRequests().size())));
    QVERIFY(reading(u"生成分享链接"_s));
    QVERIFY(reading(u"复制链接"_s));
    save(u"drive-share-created"_s);
    closeSheetOf(itemNamed(root, u"linkSection"_s));
    // The first sheet must be gone before the next opens, because both have a linkSection and the
    // lookup by name could find the old one.
    QTRY_VERIFY(!itemNamed(root, u"linkSection"_s));

    // Shared before: the link with copy and cancel, no create.
    QMetaObject::invokeMethod(m_view.get(), "showShareSheet", Q_ARG(QVariant, m_fixture->state->loadedFile(shared)));
    QTRY_VERIFY(itemNamed(root, u"linkSection"_s));
    QVERIFY(itemNamed(root, u"linkSection"_s)->isVisible());
    // A link from before has a longer copy label than one created in this sheet, "复制分享链接" against
    // "复制链接".
    QVERIFY(reading(u"复制分享链接"_s));
    QVERIFY(reading(u"解除分享"_s));
    QVERIFY(!reading(u"生成分享链接"_s));
    save(u"drive-share-shared"_s);

    // To a chat: the sheet is gone when the forward page is pushed.
    QPointer<QQuickItem> sheet(itemNamed(root, u"linkSection"_s));
    bool sheetGoneAtPush = false;
    int pushes = 0;
    // Connected before the press so that no change is missed. The sheet counts as gone when it is
    // destroyed, hidden or out of the window, and each route change overwrites the result of the
    // one before.
    connect(navigator, &NavigatorState::routesChanged, this, [&] {
        ++pushes;
        sheetGoneAtPush = !sheet || !sheet->isVisible() || !sheet->window();
    });
    QVERIFY(press(u"分享到会话"_s));
    QTRY_VERIFY(pushes > 0);
    QVERIFY(sheetGoneAtPush);
    QTRY_COMPARE(navigator->topRouteName(), u"/forward-selection"_s);
}

BREVANT_TEST_MAIN(TestCloudFileOperationsView)
#include "tst_cloud_file_operations_view.moc"
