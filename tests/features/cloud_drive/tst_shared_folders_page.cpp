/*
 * Each test seeds the fake drive, pushes the page through open(), works its controls by name and
 * then checks three things: the items on screen, the messages shown and the request bodies the
 * drive recorded. What is seeded before open() arrives with the first load, and anything seeded
 * later needs a press on 刷新. The helpers look items up from the window's content item on each
 * call, since a reload can replace the cards. The fixture, the page and its state live for one
 * test or one data row and are dropped in cleanup().
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "features/cloud_drive/shared_folders_page_state.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "shared/utils/snack_bar_queue.h"
#include "test_registry.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The shared-folders page on the root navigator against the fake server's
// shared folders: its cards, the folder menu, the members sheet, the
// dialogs, the requests they send (by folderId) and the folder they open.
class TestSharedFoldersPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this pair around every test function and around every data row, so no folder,
    // message or request count carries over from one row to the next.
    void init();
    void cleanup();

    // QtTest pairs a slot with its table by name: cards_data() fills the rows and cards() runs
    // once for each. Renaming one without the other breaks the pair.
    void cards_data();
    void cards();
    void theMembersSheet();
    void blankNamesAndIdsAreRefused_data();
    void blankNamesAndIdsAreRefused();
    void changesNameTheFolderAndReload();
    void refusedChangesSayTheirFailure_data();
    void refusedChangesSayTheirFailure();
    void aFailedLoadKeepsTheOldList();
    void aCardOpensItsFolder();
    void screens();

private:
    QString me() const { return m_fixture->me(); }
    bool open();
    // Searches start at the window's content item rather than at m_page, because the menu, the
    // sheet and the dialogs are looked up here too.
    QQuickItem *root() const { return m_fixture->scene.window()->contentItem(); }
    // Returns null while no card with that name exists, so it can be polled with QTRY_VERIFY and
    // also used to check that a card is gone.
    QQuickItem *card(const QString &name) const;
    static QJsonObject member(const QString &id, const QString &name, const QString &permission = {});
    // Opens the folder menu of the card `name`, then the row `row` of it.
    bool openMenuRow(const QString &name, const QString &row);
    // Requests the fake drive has received on `path` so far. Tests take the number before an
    // action and compare it afterwards, because open() has already added to it.
    int count(const char *path) const { return m_fixture->drive->requestCount(QString::fromLatin1(path)); }
    QList<QJsonObject> bodies(const char *path) const { return m_fixture->drive->bodies(QString::fromLatin1(path)); }
    void save(const QString &name) const { m_fixture->saveScreen(u"shared-"_s + name, 250); }

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    // Both pointers are borrowed from the scene that the fixture owns, and they are null until
    // open() has run.
    QQuickItem *m_page = nullptr;
    SharedFoldersPageState *m_state = nullptr;
};

void TestSharedFoldersPage::init()
{
    // A failed check in init() makes QtTest skip the test function, so the tests can use m_fixture
    // without looking at it first.
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
}

void TestSharedFoldersPage::cleanup()
{
    // The borrowed pointers are cleared first, so that none is left dangling once the fixture
    // takes the scene down.
    m_page = nullptr;
    m_state = nullptr;
    m_fixture.reset();
}

bool TestSharedFoldersPage::open()
{
    // Either step can give null: no page, or a page without the state object. The `&&` below then
    // returns false before loading() is touched.
    m_page = m_fixture->pushRoute(AppRoutes::sharedFolders());
    m_state = m_page ? m_page->findChild<SharedFoldersPageState *>(u"sharedFoldersState"_s) : nullptr;
    // Waits for the first load to end, whether it succeeded or failed. The cards may still be on
    // their way then, which is why callers go on to wait for card().
    return m_state && QTest::qWaitFor([this] { return !m_state->loading(); });
}

QQuickItem *TestSharedFoldersPage::card(const QString &name) const
{
    // A card carries no name to search by, so the search goes from its label: find the folderName
    // label with the right text, then climb to the card around it.
    for (QQuickItem *label : itemsNamed(root(), u"folderName"_s)) {
        if (label->property("text").toString() != name) continue;
        QQuickItem *item = label;
        // property() returns an invalid QVariant for a property the item does not have, so the
        // climb stops at the first ancestor that declares `folder`. It ends with null if no
        // ancestor does.
        while (item && !item->property("folder").isValid())
            item = item->parentItem();
        return item;
    }
    return nullptr;
}

QJsonObject TestSharedFoldersPage::member(const QString &id, const QString &name, const QString &permission)
{
    QJsonObject map{{u"userId"_s, id}, {u"userName"_s, name}, {u"joinedAt"_s, u"2026-01-02T03:04:05Z"_s}};
    // An empty permission leaves the key out altogether instead of sending an empty string.
    // theMembersSheet() relies on this for "bo", whose chip must then read 只读.
    if (!permission.isEmpty()) map.insert(u"permission"_s, permission);
    return map;
}

bool TestSharedFoldersPage::openMenuRow(const QString &name, const QString &row)
{
    // After a reload the list can still be rebuilding its cards: a press on a
    // card that is going opens nothing, so press the current card until the
    // menu shows.
    const bool menuShown = QTest::qWaitFor([this, &name] {
        // Looked up again on each attempt, because a pointer kept from the previous attempt could
        // belong to a card the reload has since destroyed.
        QQuickItem *folderCard = card(name);
        if (!folderCard || !DriveOperationsFixture::pressAccessibly(itemNamed(folderCard, u"moreButton"_s)))
            return false;
        // Each press gets one second to bring up the menu. After that the outer wait looks up the
        // card and presses again, until its own time runs out.
        return QTest::qWaitFor([this] { return itemNamed(root(), u"folderMenu"_s) != nullptr; }, 1000);
    });
    // The row is pressed only after the menu has shown, so a false result means either that the
    // menu did not open or that the row could not be pressed.
    return menuShown && m_fixture->pressControl(row);
}

void TestSharedFoldersPage::cards_data()
{
    // `names` become the members' userName values, `initials` are the accessible names expected on
    // the avatars in order, and an empty `marker` means that no "+n" may be visible.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("initials");
    QTest::addColumn<QString>("marker");

    QTest::newRow("no members: no strip") << QStringList{} << QStringList{} << QString();
    QTest::newRow("three members: three avatars, no marker")
        << QStringList{u"amy"_s, u"bo"_s, u"cy"_s} << QStringList{u"A"_s, u"B"_s, u"C"_s} << QString();
    // Three avatars are the limit, so the marker counts the rest: 4 members - 3 shown = "+1".
    QTest::newRow("four members: three avatars and +1")
        << QStringList{u"amy"_s, u"bo"_s, u"cy"_s, u"dan"_s} << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"+1"_s;
    // The second name checks that the initial is a whole character outside ASCII as well: 王五 gives
    // 王.
    QTest::newRow("an empty userName: ?")
        << QStringList{QString(), u"王五"_s} << QStringList{u"?"_s, u"王"_s} << QString();
}

void TestSharedFoldersPage::cards()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, initials);
    QFETCH(QString, marker);

    QList<QJsonObject> members;
    for (qsizetype i = 0; i < names.size(); ++i)
        members.append(member(u"u%1"_s.arg(i), names.at(i)));
    // A server folder without "members" at all for the first row.
    m_fixture->drive->addSharedFolder(me(), u"团队"_s, members, {{u"createdAt"_s, u"2026-03-04T23:30:00Z"_s}});
    // A default QJsonValue is JSON null, so this folder is given null for "members" while 团队 above
    // is given an empty list. Both must end up as a count of 0 with the strip hidden.
    if (names.isEmpty()) m_fixture->drive->addSharedFolder(me(), u"无成员"_s, {}, {{u"members"_s, QJsonValue()}});
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    QQuickItem *folderCard = card(u"团队"_s);
    // The count covers all members and not just the avatars drawn: the four-member row expects "4"
    // beside three avatars and "+1".
    QCOMPARE(itemNamed(folderCard, u"memberCount"_s)->property("text").toString(), QString::number(names.size()));
    // The seeded time is 23:30 UTC, so converting it to a zone ahead of UTC would give 2026-03-05.
    // The card has to keep the date as the server wrote it.
    QCOMPARE(itemNamed(folderCard, u"createdDate"_s)->property("text").toString(), u"2026-03-04"_s);
    QCOMPARE(itemNamed(folderCard, u"avatarStrip"_s)->isVisible(), !names.isEmpty());
    QStringList shown;
    // Looks for avatar0 to avatar3, one more than the limit, so that a fourth avatar would show up
    // as an extra entry in `shown` and fail the comparison.
    for (int i = 0; i < 4; ++i) {
        if (QQuickItem *avatar = itemNamed(folderCard, u"avatar%1"_s.arg(i)))
            shown.append(QAccessible::queryAccessibleInterface(avatar)->text(QAccessible::Name));
    }
    QCOMPARE(shown, initials);
    QQuickItem *more = itemNamed(folderCard, u"moreMembers"_s);
    // isVisible() takes the ancestors into account, so the marker has to exist in every row but be
    // visible only where one is expected.
    QCOMPARE(more->isVisible() && !names.isEmpty(), !marker.isEmpty());
    if (!marker.isEmpty()) QCOMPARE(more->property("text").toString(), marker);
    if (names.isEmpty()) {
        QTRY_VERIFY(card(u"无成员"_s));
        QCOMPARE(itemNamed(card(u"无成员"_s), u"memberCount"_s)->property("text").toString(), u"0"_s);
        QVERIFY(!itemNamed(card(u"无成员"_s), u"avatarStrip"_s)->isVisible());
    }
}

void TestSharedFoldersPage::theMembersSheet()
{
    // The four permissions cover four cases: a known administrator, a missing value, a known
    // read-write role and a value the page has no label for.
    m_fixture->drive->addSharedFolder(me(), u"团队"_s,
                                      {member(u"u1"_s, u"amy"_s, u"admin"_s), member(u"u2"_s, u"bo"_s),
                                       member(u"u3"_s, u"cy"_s, u"read-write"_s),
                                       member(u"u4"_s, u"dan"_s, u"owner"_s)});
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    QVERIFY(openMenuRow(u"团队"_s, u"管理成员"_s));
    QTRY_VERIFY(itemNamed(root(), u"membersSheet"_s));
    QQuickItem *sheet = itemNamed(root(), u"membersSheet"_s);
    // The sheet item can exist before its rows do, and the loop below would then read too few
    // chips.
    QTRY_COMPARE(itemsNamed(sheet, u"roleChip"_s).size(), 4);

    // Roles in order, each with or without its delete button: only administrators have none.
    QStringList roles;
    QList<bool> removable;
    for (QQuickItem *chip : itemsNamed(sheet, u"roleChip"_s)) {
        roles.append(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name));
        // The button is searched from the chip's parent and not from the sheet, so each chip is
        // matched with the button of its own row.
        removable.append(itemNamed(chip->parentItem(), u"removeMember"_s)->isVisible());
    }
    // The missing permission falls back to 只读, and the unknown "owner" is shown as it came.
    QCOMPARE(roles, (QStringList{u"管理员"_s, u"只读"_s, u"读写"_s, u"owner"_s}));
    QCOMPARE(removable, (QList<bool>{false, true, true, true}));

    // It opens at 0.7 of its bound, the sheet's 90 % of the window, and drags within 0.5 … 0.9.
    const qreal bound = m_fixture->scene.window()->height() * 0.9;
    // In a window 1000 px high the bound is 900 px and the sheet opens at 900 * 0.7 = 630 px.
    QCOMPARE(sheet->height(), bound * 0.7);
    // QML functions with untyped parameters take QVariant arguments when called from C++. The
    // fraction 0.2 lies below the range and is held to 0.5, and 1.5 further down is held to 0.9.
    QMetaObject::invokeMethod(sheet, "dragTo", Q_ARG(QVariant, 0.2));
    QCOMPARE(sheet->property("fraction").toReal(), 0.5);
    QMetaObject::invokeMethod(sheet, "dragTo", Q_ARG(QVariant, 1.5));
    QCOMPARE(sheet->property("fraction").toReal(), 0.9);
    QTRY_VERIFY(sheet->height() <= m_fixture->scene.window()->height() * 0.9);
}

void TestSharedFoldersPage::blankNamesAndIdsAreRefused_data()
{
    // `create` selects the dialog: true for the folder name, false for the user id reached through
    // the members sheet.
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Spaces alone count as no name and get the "please enter" message. A slash or ".." is a name,
    // but an invalid one, and gets a different message.
    QTest::newRow("a folder name of spaces") << true << u"   "_s << u"请输入文件夹名称"_s;
    QTest::newRow("a folder name with a slash") << true << u"a/b"_s << u"名称无效"_s;
    QTest::newRow("a folder name of ..") << true << u".."_s << u"名称无效"_s;
    QTest::newRow("a user id of spaces") << false << u"  "_s << u"请输入用户ID"_s;
}

void TestSharedFoldersPage::blankNamesAndIdsAreRefused()
{
    QFETCH(bool, create);
    QFETCH(QString, text);
    QFETCH(QString, message);

    m_fixture->drive->addSharedFolder(me(), u"团队"_s, {member(u"u1"_s, u"amy"_s, u"admin"_s)});
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    const QString field = create ? u"folderNameField"_s : u"userIdField"_s;
    if (create) {
        QVERIFY(m_fixture->pressControl(u"创建"_s));
    } else {
        // The add-member dialog is two steps away from the page: the card's menu opens the sheet,
        // and the sheet's button opens the dialog.
        QVERIFY(openMenuRow(u"团队"_s, u"管理成员"_s));
        QTRY_VERIFY(m_fixture->control(u"添加成员"_s));
        QVERIFY(m_fixture->pressControl(u"添加成员"_s));
    }
    QTRY_VERIFY(itemNamed(root(), field));
    QVERIFY(m_fixture->typeInto(field, text));
    // The page's own button is called 创建 as well, so the search is confined to the dialog. Without
    // that, the press could land on the button behind it.
    QVERIFY(m_fixture->pressControl(create ? u"创建"_s : u"添加"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(m_fixture->messages().contains(message));
    // The dialog has to stay open after a refusal, so that the text can be corrected.
    QVERIFY(itemNamed(root(), field));
    // Each row uses one of the two paths, but the sum proves that neither request was sent.
    QCOMPARE(count(FakeCloudDriveRoutes::kSharedCreatePath) + count(FakeCloudDriveRoutes::kSharedMemberAddPath), 0);
}

void TestSharedFoldersPage::changesNameTheFolderAndReload()
{
    const QString shareId = m_fixture->drive->addSharedFolder(
        me(), u"团队"_s, {member(me(), u"me"_s, u"admin"_s), member(u"u2"_s, u"bo"_s)});
    // A shared folder has two ids: addSharedFolder() returns the share's, while the drive entry
    // just added, the last one, holds the folder's.
    const QString folderId = m_fixture->drive->entries(me()).constLast().value("objectId"_L1).toString();
    QCOMPARE(m_fixture->drive->sharedFolder(folderId)->value("objectId"_L1).toString(), shareId);
    // If the two ids were equal, the body checks below would pass even if the page sent the wrong
    // one.
    QVERIFY(folderId != shareId);
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    int loads = count(FakeCloudDriveRoutes::kSharedListPath);

    // Create: the trimmed name; the list reloads and shows it.
    QVERIFY(m_fixture->pressControl(u"创建"_s));
    QTRY_VERIFY(itemNamed(root(), u"folderNameField"_s));
    QVERIFY(m_fixture->typeInto(u"folderNameField"_s, u"  新共享  "_s));
    QVERIFY(m_fixture->pressControl(u"创建"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(m_fixture->messages().contains(u"创建成功"_s));
    // The whole object is compared, so an additional key would fail as well as a name with its
    // spaces left on. The success message is awaited first, so the body has been recorded by now.
    QCOMPARE(bodies(FakeCloudDriveRoutes::kSharedCreatePath).constLast(), (QJsonObject{{u"name"_s, u"新共享"_s}}));
    QTRY_VERIFY(card(u"新共享"_s));
    // Checks for more loads rather than exactly one more, since the rule is that the list is
    // fetched again, not how often.
    QVERIFY(count(FakeCloudDriveRoutes::kSharedListPath) > loads);

    // Add a member as read-write: folderId, the trimmed id, the role picked.
    loads = count(FakeCloudDriveRoutes::kSharedListPath);
    QVERIFY(openMenuRow(u"团队"_s, u"管理成员"_s));
    QTRY_VERIFY(m_fixture->control(u"添加成员"_s));
    QVERIFY(m_fixture->pressControl(u"添加成员"_s));
    QTRY_VERIFY(itemNamed(root(), u"roleBox"_s));
    QQuickItem *roles = itemNamed(root(), u"roleBox"_s);
    // The box starts on "read". Moving it to index 1 must change what is sent, so the body below
    // proves that the picked role is used and not the default.
    QCOMPARE(roles->property("currentValue").toString(), u"read"_s);
    roles->setProperty("currentIndex", 1);
    QVERIFY(m_fixture->typeInto(u"userIdField"_s, u" u9 "_s));
    QVERIFY(m_fixture->pressControl(u"添加"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(m_fixture->messages().contains(u"成员添加成功"_s));
    QCOMPARE(bodies(FakeCloudDriveRoutes::kSharedMemberAddPath).constLast(),
             (QJsonObject{{u"folderId"_s, folderId}, {u"memberId"_s, u"u9"_s}, {u"permission"_s, u"read-write"_s}}));
    QTRY_VERIFY(count(FakeCloudDriveRoutes::kSharedListPath) > loads);
    // Two seeded members plus u9 make 3. The card is looked up again on each try, because the
    // reload may replace it while this waits.
    QTRY_COMPARE(itemNamed(card(u"团队"_s), u"memberCount"_s)->property("text").toString(), u"3"_s);

    // Remove "bo" after the confirmation.
    loads = count(FakeCloudDriveRoutes::kSharedListPath);
    QVERIFY(openMenuRow(u"团队"_s, u"管理成员"_s));
    // The row's button includes the member's name, 移除 bo, which sets it apart from the plain 移除
    // that confirms in the dialog.
    QTRY_VERIFY(m_fixture->control(u"移除 bo"_s));
    QVERIFY(m_fixture->pressControl(u"移除 bo"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    QVERIFY(m_fixture->pressControl(u"移除"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"成员已移除"_s));
    QCOMPARE(bodies(FakeCloudDriveRoutes::kSharedMemberRemovePath).constLast(),
             (QJsonObject{{u"folderId"_s, folderId}, {u"memberId"_s, u"u2"_s}}));
    QTRY_VERIFY(count(FakeCloudDriveRoutes::kSharedListPath) > loads);
    // The sheet stays open after a removal. It is closed here, and its disappearance awaited,
    // before the folder menu is used again.
    QVERIFY(m_fixture->pressControl(u"关闭"_s, itemNamed(root(), u"membersSheet"_s)));
    QTRY_VERIFY(!itemNamed(root(), u"membersSheet"_s));

    // Leave after the confirmation: the card goes.
    QVERIFY(openMenuRow(u"团队"_s, u"退出共享"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    QVERIFY(m_fixture->pressControl(u"退出"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"已退出共享文件夹"_s));
    QCOMPARE(bodies(FakeCloudDriveRoutes::kSharedExitPath).constLast(), (QJsonObject{{u"folderId"_s, folderId}}));
    QTRY_VERIFY(!card(u"团队"_s));
}

void TestSharedFoldersPage::refusedChangesSayTheirFailure_data()
{
    // `path` decides both which endpoint fails and which operation the test runs. The failure kind
    // travels as an int and is cast back to the enum in the test.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");

    const int refused = int(FakeCloudDriveRoutes::Failure::nullData);
    const int broken = int(FakeCloudDriveRoutes::Failure::httpError);
    // The two add rows differ in how the server refuses: an error code inside an answer, or an
    // HTTP error. The user must see the same message for both.
    QTest::newRow("an add answered code 500")
        << QString::fromLatin1(FakeCloudDriveRoutes::kSharedMemberAddPath) << refused << u"添加成员失败"_s;
    QTest::newRow("an add answered HTTP 500")
        << QString::fromLatin1(FakeCloudDriveRoutes::kSharedMemberAddPath) << broken << u"添加成员失败"_s;
    QTest::newRow("a leave answered code 500")
        << QString::fromLatin1(FakeCloudDriveRoutes::kSharedExitPath) << refused << u"退出失败"_s;
}

void TestSharedFoldersPage::refusedChangesSayTheirFailure()
{
    QFETCH(QString, path);
    QFETCH(int, failure);
    QFETCH(QString, message);

    m_fixture->drive->addSharedFolder(me(), u"团队"_s, {member(me(), u"me"_s, u"admin"_s)});
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    // The failure is set for the changed path alone, so the list endpoint could still answer and
    // an unwanted reload would be counted below.
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure(failure));
    const int loads = count(FakeCloudDriveRoutes::kSharedListPath);
    // Starts as true, so the QVERIFY(!done) below can pass only if the operation itself reported
    // false.
    bool done = true;
    // These rows call the state directly instead of going through the dialogs, because its result
    // is needed. QCoro::waitFor runs an event loop until the coroutine finishes, and at(0) is the
    // one seeded folder.
    if (path == QLatin1StringView(FakeCloudDriveRoutes::kSharedExitPath))
        done = QCoro::waitFor(m_state->leaveShared(m_state->sharedFolders().at(0).folderId));
    else
        done = QCoro::waitFor(m_state->performAddMember(m_state->sharedFolders().at(0).folderId, u"u9"_s, u"read"_s));
    QVERIFY(!done);
    QTRY_VERIFY(m_fixture->messages().contains(message));
    QVERIFY(!m_fixture->messages().contains(u"成员添加成功"_s) &&
            !m_fixture->messages().contains(u"已退出共享文件夹"_s));
    // A refused change must not reload. The count is read after the failure message has arrived,
    // once the operation has finished.
    QCOMPARE(count(FakeCloudDriveRoutes::kSharedListPath), loads);
    QVERIFY(card(u"团队"_s));
}

void TestSharedFoldersPage::aFailedLoadKeepsTheOldList()
{
    m_fixture->drive->addSharedFolder(me(), u"团队"_s, {});
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    // One entry with a date that is no ISO-8601 text fails the whole load.
    m_fixture->drive->addSharedFolder(me(), u"坏日期"_s, {}, {{u"createdAt"_s, u"昨天"_s}});
    QVERIFY(m_fixture->pressControl(u"刷新"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"加载共享文件夹失败"_s));
    QTRY_VERIFY(!m_state->loading());
    // Still one folder: neither was the old list cleared nor was the readable part of the new
    // answer taken over.
    QCOMPARE(m_state->sharedFolders().size(), 1);
    QVERIFY(card(u"团队"_s) && card(u"团队"_s)->isVisible());
    QVERIFY(!card(u"坏日期"_s));
}

void TestSharedFoldersPage::aCardOpensItsFolder()
{
    m_fixture->drive->addSharedFolder(me(), u"团队"_s, {member(me(), u"me"_s, u"admin"_s)});
    // Read right after seeding, while the folder is still the last entry and before the two files
    // are added.
    const QString folderId = m_fixture->drive->entries(me()).constLast().value("objectId"_L1).toString();
    m_fixture->drive->addFile(me(), u"周报.docx"_s, "w", folderId);
    // This file lies outside the folder. If the page listed the wrong folder, the count and the
    // name checked below would give it away.
    m_fixture->drive->addFile(me(), u"根目录.txt"_s, "r");
    QVERIFY(open());
    QTRY_VERIFY(card(u"团队"_s));
    NavigatorState *navigator = sceneRootNavigator(m_fixture->scene.window());
    QVERIFY(DriveOperationsFixture::pressAccessibly(card(u"团队"_s)));
    QTRY_COMPARE(navigator->topRouteName(), u"/folder"_s);
    // The route name changes as soon as the push starts, while the stack view stays busy until its
    // transition is over.
    QTRY_VERIFY(!navigator->stackView()->property("busy").toBool());
    QQuickItem *folderPage = navigator->pageAt(navigator->depth() - 1);
    QCOMPARE(folderPage->property("folderName").toString(), u"团队"_s);
    QQuickItem *list = itemNamed(folderPage, u"cloudFileList"_s);
    // The cast gives null if listState is of another type, which the next line turns into a
    // failure instead of a crash.
    auto *state = qobject_cast<CloudFileListState *>(list->property("listState").value<QObject *>());
    QVERIFY(state);
    // loading() can also be false before the first request has begun. A nextPage() beyond 1 shows
    // that a page has been taken in.
    QTRY_VERIFY(!state->loading() && state->nextPage() > 1);
    QCOMPARE(state->currentFolderId(), folderId);
    QCOMPARE(state->model()->count(), 1);
    QCOMPARE(state->model()->fileAt(0).name, u"周报.docx"_s);
    QCOMPARE(itemNamed(folderPage, u"appBarTitle"_s)->property("text").toString(), u"团队"_s);
    QCOMPARE(bodies(FakeCloudDriveRoutes::kListPath).constLast().value("folderId"_L1).toString(), folderId);
}

void TestSharedFoldersPage::screens()
{
    // Opened before anything is seeded, so that the empty state can be captured first.
    QVERIFY(open());
    QTRY_VERIFY(itemNamed(root(), u"emptyState"_s)->isVisible());
    QVERIFY(!itemNamed(root(), u"folderList"_s)->isVisible());
    save(u"empty"_s);

    m_fixture->drive->addSharedFolder(me(), u"产品设计组"_s,
                                      {member(u"u1"_s, u"amy"_s, u"admin"_s), member(u"u2"_s, u"bo"_s, u"read-write"_s),
                                       member(u"u3"_s, QString()), member(u"u4"_s, u"dan"_s, u"guest"_s)});
    m_fixture->drive->addSharedFolder(me(), u"市场资料"_s, {member(u"u1"_s, u"amy"_s, u"admin"_s)});
    // The folders were added after the first load, so the page has to be told to fetch again.
    QVERIFY(m_fixture->pressControl(u"刷新"_s));
    QTRY_VERIFY(card(u"市场资料"_s));
    // Waits until no snack bar is left, so that none covers part of the saved picture.
    QTRY_VERIFY_WITH_TIMEOUT(!SnackBarQueue::instance().current(), 5000);
    save(u"full"_s);
    QVERIFY(openMenuRow(u"产品设计组"_s, u"管理成员"_s));
    QTRY_VERIFY(itemNamed(root(), u"membersSheet"_s));
    save(u"members-sheet"_s);
    QVERIFY(m_fixture->pressControl(u"添加成员"_s));
    QTRY_VERIFY(itemNamed(root(), u"userIdField"_s));
    save(u"add-member"_s);
    QVERIFY(m_fixture->pressControl(u"取消"_s));
    QTRY_VERIFY(!itemNamed(root(), u"userIdField"_s));
    // The menu is opened by hand here, because openMenuRow() would press a row at once and leave
    // no moment to save the open menu.
    QQuickItem *folderCard = card(u"产品设计组"_s);
    QVERIFY(DriveOperationsFixture::pressAccessibly(itemNamed(folderCard, u"moreButton"_s)));
    QTRY_VERIFY(itemNamed(root(), u"folderMenu"_s));
    save(u"folder-menu"_s);
    QVERIFY(m_fixture->pressControl(u"退出共享"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    save(u"leave-confirm"_s);
    QVERIFY(m_fixture->pressControl(u"取消"_s));
    // The dialog has to be gone before 创建 is pressed, so that the press reaches the page and not a
    // dialog still closing.
    QTRY_VERIFY(!sceneDialog(m_fixture->scene.window()));
    QVERIFY(m_fixture->pressControl(u"创建"_s));
    QTRY_VERIFY(itemNamed(root(), u"folderNameField"_s));
    save(u"create-dialog"_s);
}

// The class with Q_OBJECT is declared in a .cpp, so its generated meta-object code has to be
// included here, after the class definition.
BREVANT_TEST_MAIN(TestSharedFoldersPage)
#include "tst_shared_folders_page.moc"
