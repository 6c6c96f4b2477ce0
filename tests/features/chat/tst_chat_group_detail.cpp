/*
 * Drives the group detail page from outside, by clicks on its rows, and checks what the fake
 * server received, what the store then holds and what the page shows. Each test starts from a
 * fresh signed-in session, creates a group directly in the server's model, loads it into the store
 * and pushes the page with that record. Pickers and editors are pages pushed on top, so a test
 * reads the navigator's depth before the click and waits for the transition to end before it goes
 * on. The fixture, the snack bar recorder and the current page are shared through members; the
 * page pointer turns null when the page is destroyed, which is how closing is noticed.
 */
#include "core/models/iso_date_time.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_group_detail_state.h"
#include "features/chat/chat_provider.h"
#include "features/chat/group_member_grid_model.h"
#include "features/contacts/contact_provider.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "session_fixture.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString detailSelfId()
{
    return SessionFixture::liLei().objectId;
}

// The number is padded to two digits, so 2 gives "u-m02" and 17 gives "u-m17"; sorting the ids as
// text then keeps their numeric order.
QString memberId(int index)
{
    return u"u-m%1"_s.arg(index, 2, 10, QLatin1Char('0'));
}
} // namespace

// What the editor's save promise settled with, one entry per settled save.
class EditorAnswers : public QObject
{
    Q_OBJECT
public:
    // Invokable because a script function calls it; the script value is turned into a plain
    // variant that QCOMPARE can compare with true or false.
    Q_INVOKABLE void settle(const QJSValue &value) { values.append(value.toVariant()); }

    QVariantList values;
};

// The group detail page pushed on "/chat-group-detail" over the fake server:
// its member grid and roles, the editors of its rows, the group's QR code and
// leaving the group.
class TestChatGroupDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void memberGridAndRoles_data();
    void memberGridAndRoles();
    void removingMembers_data();
    void removingMembers();
    void addingOnlyNewMembers();
    void editors_data();
    void editors();
    void everyNoticeSaveIsANewNotice();
    void groupQrCodeNamesTheGroupAndTheSharer();
    void ownSettingsAndClearingTheHistory();
    void leaving_data();
    void leaving();
    void screenForLookingAt();

private:
    // The data tables carry a role as int, and the test casts it back.
    enum class Role { leader, admin, member };
    // A group of `memberCount` members, the user among them in `role`; its
    // record as the store holds it.
    ConversationModel addGroup(int memberCount, Role role);
    // Pushes "/chat-group-detail" with `conversation`; the page once it stands
    // and its first load has ended.
    QQuickItem *openPage(const ConversationModel &conversation);
    ChatGroupDetailState *state() const;
    // The top page of the root navigator, once a push on it has settled.
    QQuickItem *topPageAfterPush(int depthBefore) const;
    // Closes the top page with `result`; whether the navigator settled back on the page below.
    bool popWith(const QVariant &result) const;
    // The editor's argument `name`, from a placeholder page or the editor's own property.
    static QVariant editorArgument(const QQuickItem *editor, const QString &name);
    // Calls the editor's save with `text`; what its promise settles with.
    QVariant saveInEditor(const QQuickItem *editor, const QString &text);
    QStringList memberCells() const;
    bool rowVisible(const QString &name) const;
    void click(QQuickItem *item);
    NavigatorState *navigator() const { return m_f->rootNavigator(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Clears itself when the page is destroyed, so state() then answers null instead of reaching
    // into a dead item.
    QPointer<QQuickItem> m_page;
};

void TestChatGroupDetail::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_chat_group_detail"_s);
}

void TestChatGroupDetail::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->scene.window()->resize(480, 900);
    m_f->signIn();
    // The accounts must exist on the server before a group can name them. With the user, 17 of
    // them cover the largest group here and leave "u-m09" free as an outsider in a small one.
    for (int i = 1; i <= 17; ++i)
        m_f->session.session.routes.addAccount({.objectId = memberId(i),
                                                .account = u"m%1"_s.arg(i),
                                                .password = u"Pass-2024"_s,
                                                .nickname = u"成员%1"_s.arg(i)});
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

void TestChatGroupDetail::cleanup()
{
    // The recorder was built on the fixture's window, so it goes before the fixture that owns the
    // window.
    m_snacks.reset();
    m_f.reset();
}

ConversationModel TestChatGroupDetail::addGroup(int memberCount, Role role)
{
    // The user and memberCount - 1 others; the leader creates the group.
    QStringList others;
    for (int i = 1; i < memberCount; ++i)
        others.append(memberId(i));
    FakeChatModel &model = m_f->chatRoutes.model();
    QString id;
    if (role == Role::leader) {
        const QJsonObject created = model.createGroup(detailSelfId(), others, u"读书会"_s);
        id = created.value("info"_L1).toObject().value("objectId"_L1).toString();
    } else {
        // The first of the others creates the group and the user takes that place in the invited
        // list. For 4 members, u-m01 leads and invites the user, u-m02 and u-m03, so the total
        // stays 4.
        const QString leader = others.takeFirst();
        others.prepend(detailSelfId());
        const QJsonObject created = model.createGroup(leader, others, u"读书会"_s);
        id = created.value("info"_L1).toObject().value("objectId"_L1).toString();
        // setAdmin answers zero on success, so a non-zero answer means the role was not given. The
        // helper returns a value and cannot use QVERIFY, hence qFatal, which ends the whole run.
        if (role == Role::admin && model.setAdmin(leader, id, detailSelfId(), true)) qFatal("no administrator");
    }
    // The group was made behind the client's back, in the server's model; only this load brings it
    // into the store, where getConversation can find it.
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(id);
    if (!conversation) qFatal("the group did not load");
    return *conversation;
}

QQuickItem *TestChatGroupDetail::topPageAfterPush(int depthBefore) const
{
    // First the depth, then the end of the transition: the depth can already be right while the
    // stack is still moving. depthBefore has to be read before the action that pushes, or the wait
    // looks for one page too many. Null means that one of the waits timed out.
    if (!QTest::qWaitFor([&] { return navigator()->depth() == depthBefore + 1; })) return nullptr;
    if (!QTest::qWaitFor([&] { return !navigator()->stackView()->property("busy").toBool(); })) return nullptr;
    return navigator()->pageAt(navigator()->depth() - 1);
}

bool TestChatGroupDetail::popWith(const QVariant &result) const
{
    // Read before the pop, so that the wait can tell that exactly one page has gone. The result
    // goes to the code that pushed the page, just as a user's choice in a picker would.
    const int depth = navigator()->depth();
    CustomNavigator::of().pop(result);
    // Taps while the page transition runs are not delivered.
    return QTest::qWaitFor(
        [&] { return navigator()->depth() == depth - 1 && !navigator()->stackView()->property("busy").toBool(); });
}

QQuickItem *TestChatGroupDetail::openPage(const ConversationModel &conversation)
{
    const int depth = navigator()->depth();
    // The task gets an empty callback and is not waited for; the polling in topPageAfterPush tells
    // when the page stands.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chatGroupDetail(), QVariant::fromValue(conversation)),
                   this, [](const QVariant &) {});
    // Has to be set before state() is asked, because state() searches inside m_page.
    m_page = topPageAfterPush(depth);
    if (!m_page || !state()) return nullptr;
    // Clicks during the first load would meet a page without its data, so the page is handed out
    // only when loading has ended.
    if (!QTest::qWaitFor([&] { return !state()->isLoading(); })) return nullptr;
    return m_page;
}

ChatGroupDetailState *TestChatGroupDetail::state() const
{
    return m_page ? m_page->findChild<ChatGroupDetailState *>(u"groupDetailState"_s) : nullptr;
}

QVariant TestChatGroupDetail::editorArgument(const QQuickItem *editor, const QString &name)
{
    // Three shapes are handled. Without an "arguments" property the editor's own property of that
    // name is read; arguments held as a variant map are looked up by key; arguments held as a
    // script object are read as a script property.
    const QVariant held = editor->property("arguments");
    if (!held.isValid()) return editor->property(name.toUtf8().constData());
    if (held.metaType() != QMetaType::fromType<QJSValue>()) return held.toMap().value(name);
    // A script object: its functions stay script values.
    const QJSValue value = held.value<QJSValue>().property(name);
    return value.isCallable() ? QVariant::fromValue(value) : value.toVariant();
}

QVariant TestChatGroupDetail::saveInEditor(const QQuickItem *editor, const QString &text)
{
    QJSEngine *engine = qmlEngine(editor);
    QJSValue save = editorArgument(editor, u"onValueSaved"_s).value<QJSValue>();
    // The failures come back as words, not as false. A comparison with true or false then fails
    // and prints which step went wrong, and "refused by the server" cannot be confused with "no
    // save function".
    if (!engine || !save.isCallable()) return u"no save"_s;
    EditorAnswers answers;
    const QJSValue promise = save.call({text});
    // Promise.resolve lets a save that returns a plain value take the same path as one that
    // returns a promise. Only fulfilment is listened to, so a rejected promise ends as
    // "unsettled".
    const QJSValue listen =
        engine->evaluate(u"(function (promise, answers) { "
                         "Promise.resolve(promise).then(function (v) { answers.settle(v); }); })"_s);
    listen.call({promise, engine->newQObject(&answers)});
    // Even a settled promise calls its listener later, not within the call, so the event loop has
    // to run before an answer can be there.
    if (!QTest::qWaitFor([&] { return !answers.values.isEmpty(); })) return u"unsettled"_s;
    return answers.values.first();
}

QStringList TestChatGroupDetail::memberCells() const
{
    QStringList cells;
    const GroupMemberGridModel *grid = state()->memberGrid();
    // A member is listed by its key, the user id, and other cells by their kind, such as "add" or
    // "remove". One list comparison thus checks members, order and trailing buttons together.
    for (const GroupMemberGridModel::Cell &cell : grid->cells())
        cells.append(cell.kind == "member"_L1 ? cell.key : cell.kind);
    return cells;
}

bool TestChatGroupDetail::rowVisible(const QString &name) const
{
    QQuickItem *row = itemNamed(m_page, name);
    // A row that was never created and a row that is hidden both count as not visible.
    return row && row->isVisible();
}

void TestChatGroupDetail::click(QQuickItem *item)
{
    // A null item fails the test, but QVERIFY returns only from this helper; the calling test goes
    // on to its next line.
    QVERIFY(item);
    // Rows below the fold are scrolled into the list's view first.
    QQuickItem *list = m_page ? itemNamed(m_page, u"groupDetailList"_s) : nullptr;
    // Items outside the list, such as the buttons of a dialog, are clicked where they are.
    if (list && list->isAncestorOf(item)) {
        const auto *content = list->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF()).y();
        // The furthest the list can scroll, or 0 when its content is shorter than the list, which
        // also keeps the lower bound of the clamp below the upper. With content 1300 and height
        // 850 the end is 450: an item at 600 asks for 560 and gets 450, one at 20 asks for -20 and
        // gets 0.
        const qreal end = std::max(0.0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", std::clamp(top - 40, 0.0, end));
    }
    // The centre is mapped to the window after the scrolling, since the scroll has moved the item.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestChatGroupDetail::memberGridAndRoles_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("moreButton");
    QTest::addColumn<bool>("removeCell");
    QTest::addColumn<QStringList>("rows"); // of notice, manage, exit: those shown

    // The three lists overlap on purpose: the leader may edit the notice and manage but has no
    // exit button, an administrator may edit the notice and leave, and a plain member may only
    // leave.
    const QStringList leaderRows{u"noticeRow"_s, u"groupManageRow"_s};
    const QStringList adminRows{u"noticeRow"_s, u"exitGroupButton"_s};
    const QStringList memberRows{u"exitGroupButton"_s};
    // 16 and 17 are the two sides of the limit: the button appears with the first member who does
    // not fit in the folded grid.
    QTest::newRow("16 members, leader: all shown, no button") << 16 << int(Role::leader) << false << true << leaderRows;
    QTest::newRow("17 members, leader: 16 and the button") << 17 << int(Role::leader) << true << true << leaderRows;
    QTest::newRow("17 members, administrator") << 17 << int(Role::admin) << true << true << adminRows;
    QTest::newRow("16 members, plain member: no remove cell")
        << 16 << int(Role::member) << false << false << memberRows;
}

void TestChatGroupDetail::memberGridAndRoles()
{
    QFETCH(int, members);
    QFETCH(int, role);
    QFETCH(bool, moreButton);
    QFETCH(bool, removeCell);
    QFETCH(QStringList, rows);
    const ConversationModel group = addGroup(members, Role(role));
    QVERIFY(openPage(group));
    // Lives until the end of the test, so it also checks the model's signals while the grid is
    // unfolded and folded again.
    QAbstractItemModelTester tester(state()->memberGrid(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(state()->members().size(), members);
    QCOMPARE(state()->title(), u"群聊详情(%1)"_s.arg(members));

    // The expected order is the server's own member order, not one rebuilt here. For 17 members
    // and a leader the folded grid is the first 16 ids, "add" and "remove", 18 cells in all.
    const QStringList order = m_f->chatRoutes.model().memberIds(group.info.objectId);
    QStringList expected = order.first(std::min(members, 16));
    expected.append(u"add"_s);
    if (removeCell) expected.append(u"remove"_s);
    QTRY_COMPARE(memberCells(), expected);
    // Goes through all three rows, so a row that should be hidden fails as well as one that is
    // missing.
    for (const QString &name : {u"noticeRow"_s, u"groupManageRow"_s, u"exitGroupButton"_s})
        QVERIFY2(rowVisible(name) == rows.contains(name), qPrintable(name));

    QQuickItem *more = itemNamed(m_page, u"moreMembersButton"_s);
    QVERIFY(more);
    QCOMPARE(more->isVisible(), moreButton);
    if (!moreButton) return;
    QCOMPARE(more->property("text").toString(), u"查看更多 (17)"_s);
    // Unfolding puts all 17 members before the same trailing cells and turns the button into the
    // one that folds.
    click(more);
    expected = order;
    expected.append(u"add"_s);
    if (removeCell) expected.append(u"remove"_s);
    QTRY_COMPARE(memberCells(), expected);
    QCOMPARE(more->property("text").toString(), u"收起"_s);
    // The grid shows every cell it holds.
    QTRY_VERIFY(itemNamed(m_page, u"memberCell_"_s + order.last()));
    click(more);
    // Folded again, the grid is back to 16 members plus "add" and, where allowed, "remove".
    QTRY_COMPARE(memberCells().size(), 16 + (removeCell ? 2 : 1));
}

void TestChatGroupDetail::removingMembers_data()
{
    QTest::addColumn<bool>("plainMemberLeft");

    QTest::newRow("an administrator is offered plain members only") << true;
    QTest::newRow("only the leader and administrators: nothing to remove") << false;
}

// An administrator never sees the leader, another administrator or himself
// in the remove picker; the picked members leave the group.
void TestChatGroupDetail::removingMembers()
{
    QFETCH(bool, plainMemberLeft);
    // The user, the leader u-m01, the administrator u-m02 and, maybe, u-m03.
    const ConversationModel group = addGroup(plainMemberLeft ? 4 : 3, Role::admin);
    const QString id = group.info.objectId;
    // The leader promotes u-m02 directly on the server, and a zero answer means success.
    QVERIFY(!m_f->chatRoutes.model().setAdmin(memberId(1), id, memberId(2), true));
    // Loads the detail again after that change, before the page opens, so that the client can
    // learn of the second administrator.
    runTask(m_f->chat->getConversationDetail(id));
    QVERIFY(openPage(group));
    QTRY_COMPARE(state()->members().size(), plainMemberLeft ? 4 : 3);

    const int depth = navigator()->depth();
    click(itemNamed(m_page, u"removeMemberCell"_s));
    if (!plainMemberLeft) {
        // Nothing can be removed, so a message takes the place of the picker and the depth stays
        // as it was.
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"暂无成员可移除"_s});
        QCOMPARE(navigator()->depth(), depth);
        return;
    }
    QQuickItem *picker = topPageAfterPush(depth);
    QVERIFY(picker);
    QStringList offered;
    for (const QVariant &user : picker->property("members").toList())
        offered.append(user.value<UserModel>().objectId);
    // Of the four members only u-m03 is left over: u-m01 leads, u-m02 is an administrator and the
    // user is the one who is removing.
    QCOMPARE(offered, QStringList{memberId(3)});

    // This picker answers with ids, unlike the one for adding, which answers with whole users.
    QVERIFY(popWith(QStringList{memberId(3)}));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"移除成员成功"_s});
    // Removing others uses the same server path as leaving; the members in the body decide who
    // goes.
    QCOMPARE(m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kLeavePath)).first().value("members"_L1),
             QJsonValue(QJsonArray{memberId(3)}));
    QVERIFY(!m_f->chatRoutes.model().memberIds(id).contains(memberId(3)));
    QTRY_VERIFY(!memberCells().contains(memberId(3)));
}

// The picker opens on the contacts with the members ticked; only users who
// are not members yet are invited, and a pick of members alone sends nothing.
void TestChatGroupDetail::addingOnlyNewMembers()
{
    const QString time = IsoDateTime::fromDateTime(QDateTime::currentDateTimeUtc()).toString();
    // One contact who will be in the group and one who will not: enough to tell an invitation from
    // a repeat.
    m_f->contactRoutes.addContact(FakeContactRoutes::contactRecord(u"k-2"_s, memberId(2), u"成员2"_s, time));
    m_f->contactRoutes.addContact(FakeContactRoutes::contactRecord(u"k-9"_s, memberId(9), u"成员9"_s, time));
    runTask(m_f->contacts->loadAllContacts());
    QCOMPARE(m_f->contacts->contacts().size(), 2);
    const ConversationModel group = addGroup(3, Role::member);
    QVERIFY(openPage(group));
    const QString joinPath = QString::fromLatin1(FakeChatRoutes::kJoinPath);

    // Opens the picker, checks its ticks and closes it with the contacts whose ids are given; ids
    // that are no contacts are left out of the answer.
    const auto pick = [&](const QStringList &ids) {
        const int depth = navigator()->depth();
        click(itemNamed(m_page, u"addMemberCell"_s));
        QQuickItem *picker = topPageAfterPush(depth);
        QVERIFY(picker);
        QCOMPARE(picker->property("title").toString(), u"选择成员"_s);
        QStringList ticked = picker->property("selectedIds").toStringList();
        std::sort(ticked.begin(), ticked.end());
        // Sorted first, since the order of the ticks does not matter. u-m01 is ticked without
        // being a contact, and the user is not among the ticks.
        QCOMPARE(ticked, (QStringList{memberId(1), memberId(2)}));
        QVariantList chosen;
        for (const ContactModel &contact : m_f->contacts->contacts())
            if (ids.contains(contact.user.objectId)) chosen.append(QVariant::fromValue(contact.user));
        QVERIFY(popWith(chosen));
    };
    pick({memberId(2)});
    // A request that must not be sent cannot be polled for, so a short pause gives a wrong one
    // time to arrive.
    QTest::qWait(100);
    QVERIFY(m_f->chatRoutes.requestBodies(joinPath).isEmpty());
    QVERIFY(m_snacks->messages().isEmpty());

    pick({memberId(2), memberId(9)});
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"添加成员成功"_s});
    QCOMPARE(m_f->chatRoutes.requestBodies(joinPath).size(), 1);
    // u-m02 was picked too but is already a member, so the body holds u-m09 alone.
    QCOMPARE(m_f->chatRoutes.requestBodies(joinPath).first().value("members"_L1), QJsonValue(QJsonArray{memberId(9)}));
    QVERIFY(m_f->chatRoutes.model().memberIds(group.info.objectId).contains(memberId(9)));
}

void TestChatGroupDetail::editors_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");

    // Two targets: the user's own conversation record and the group's shared info. The group name
    // and the remark name both travel as "name", so the path is what tells them apart.
    const QString record = QString::fromLatin1(FakeChatRoutes::kUpdateConversationPath);
    const QString info = QString::fromLatin1(FakeChatRoutes::kUpdateInfoPath);
    QTest::newRow("group name") << u"groupNameRow"_s << u"修改群聊名称"_s << u"请输入群聊名称"_s << 20 << 1 << info
                                << u"name"_s;
    QTest::newRow("remark name") << u"remarkNameRow"_s << u"修改备注名"_s << u"请输入备注名"_s << 20 << 1 << record
                                 << u"name"_s;
    // The one long text here, with 200 characters and 5 lines; it is sent as an object holding the
    // text, not as a plain string.
    QTest::newRow("notice") << u"noticeRow"_s << u"修改群公告"_s << u"请输入群公告"_s << 200 << 5 << info
                            << u"notice"_s;
    QTest::newRow("memo") << u"memoRow"_s << u"设置备忘"_s << u"请输入备忘"_s << 20 << 1 << record << u"remark"_s;
    QTest::newRow("nickname in the group")
        << u"nicknameRow"_s << u"修改我在本群的昵称"_s << u"请输入昵称"_s << 20 << 1 << record << u"nickname"_s;
}

// Each row's editor: its arguments, the trimmed text saved through the
// store on the user's record, the row showing the stored value, and a save
// the server refuses answering false.
void TestChatGroupDetail::editors()
{
    QFETCH(QString, row);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    QFETCH(int, maxLength);
    QFETCH(int, maxLines);
    QFETCH(QString, path);
    QFETCH(QString, key);
    // The leader, because a plain member has no notice row and this test has to reach all five
    // rows.
    const ConversationModel group = addGroup(3, Role::leader);
    QVERIFY(openPage(group));

    const int depth = navigator()->depth();
    click(itemNamed(m_page, row));
    QQuickItem *editor = topPageAfterPush(depth);
    QVERIFY(editor);
    QCOMPARE(routeNames(navigator()).last(), AppRoutes::editText());
    QCOMPARE(editorArgument(editor, u"title"_s).toString(), title);
    QCOMPARE(editorArgument(editor, u"hintText"_s).toString(), hint);
    QCOMPARE(editorArgument(editor, u"maxLength"_s).toInt(), maxLength);
    QCOMPARE(editorArgument(editor, u"maxLines"_s).toInt(), maxLines);
    // Belongs to the page below the editor; it is kept so that the row can be read while the
    // editor is still open.
    QQuickItem *shown = itemNamed(itemNamed(m_page, row), u"tileValue"_s);
    QVERIFY(shown);
    // The editor starts from what the row shows.
    QCOMPARE(editorArgument(editor, u"initialValue"_s).toString(), shown->property("text").toString());
    if (row == "groupNameRow"_L1) QCOMPARE(shown->property("text").toString(), u"读书会"_s);

    // Saved with blanks around it; the request and the row must both hold the text without them.
    QCOMPARE(saveInEditor(editor, u"  周末读书  "_s), QVariant(true));
    const QList<QJsonObject> bodies = m_f->chatRoutes.requestBodies(path);
    QCOMPARE(bodies.size(), 1);
    // For both paths this is the id of the conversation record, not the id of the group's info.
    QCOMPARE(bodies.first().value("conversationId"_L1).toString(), group.objectId);
    const QJsonValue sent = bodies.first().value(key);
    QCOMPARE(key == "notice"_L1 ? sent.toObject().value("text"_L1).toString() : sent.toString(), u"周末读书"_s);
    QTRY_COMPARE(shown->property("text").toString(), u"周末读书"_s);

    // The refused save still reaches the server, so the count goes to 2, while the row keeps the
    // earlier text. The refusal comes back as false and no snack bar appears on this page.
    m_f->chatRoutes.failWith(path, 403, u"无权限"_s);
    QCOMPARE(saveInEditor(editor, u"再改"_s), QVariant(false));
    QCOMPARE(m_f->chatRoutes.requestBodies(path).size(), 2);
    QCOMPARE(shown->property("text").toString(), u"周末读书"_s);
    QVERIFY(m_snacks->messages().isEmpty());
}

void TestChatGroupDetail::everyNoticeSaveIsANewNotice()
{
    const ConversationModel group = addGroup(3, Role::admin);
    QVERIFY(openPage(group));
    QQuickItem *noticeRow = itemNamed(m_page, u"noticeRow"_s);
    QVERIFY(noticeRow && noticeRow->isVisible());
    // No notice yet: the row is there, empty.
    QCOMPARE(itemNamed(noticeRow, u"tileValue"_s)->property("text").toString(), QString());

    QStringList ids;
    // The same text is saved twice, so only the notice's id can differ between the rounds; in the
    // second the editor already starts with the text of the first.
    for (int i = 0; i < 2; ++i) {
        const int depth = navigator()->depth();
        click(noticeRow);
        QQuickItem *editor = topPageAfterPush(depth);
        QVERIFY(editor);
        QCOMPARE(editorArgument(editor, u"initialValue"_s).toString(), i == 0 ? QString() : u"周六停课"_s);
        QCOMPARE(saveInEditor(editor, u"周六停课"_s), QVariant(true));
        // Saving leaves the editor open here, and it would cover the row that the next round has
        // to click.
        QVERIFY(popWith(true));
        const QJsonObject notice = m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kUpdateInfoPath))
                                       .last()
                                       .value("notice"_L1)
                                       .toObject();
        QCOMPARE(notice.value("text"_L1).toString(), u"周六停课"_s);
        ids.append(notice.value("objectId"_L1).toString());
        QTRY_COMPARE(state()->noticeText(), u"周六停课"_s);
    }
    QCOMPARE(ids.size(), 2);
    QVERIFY(!ids.first().isEmpty());
    // Two equal ids would make the second notice the same one as the first; on failure both ids
    // are printed.
    QVERIFY2(ids.first() != ids.last(), qPrintable(ids.join(u' ')));
    // The server has to hold the id of the second save, not just have been sent it.
    QCOMPARE(m_f->chatRoutes.model().info(group.info.objectId)->value("notice"_L1).toObject().value("objectId"_L1),
             QJsonValue(ids.last()));
}

// The code names the group and the member who shares it: the user's own
// record, not the group's creator.
void TestChatGroupDetail::groupQrCodeNamesTheGroupAndTheSharer()
{
    const ConversationModel group = addGroup(3, Role::member);
    // Guards the premise: if the user had created the group, the check of the code below could not
    // tell the sharer from the creator.
    QVERIFY(group.info.userId != detailSelfId());
    QVERIFY(openPage(group));
    const int depth = navigator()->depth();
    click(itemNamed(m_page, u"qrCodeRow"_s));
    QQuickItem *card = topPageAfterPush(depth);
    QVERIFY(card);
    QCOMPARE(routeNames(navigator()).last(), AppRoutes::qrCodeDisplay());
    // The code is the prefix, the id of the group's info and the id of the sharing user, joined by
    // colons.
    QCOMPARE(card->property("qrData").toString(), u"brevant:group:"_s + group.info.objectId + u":"_s + detailSelfId());
    QCOMPARE(card->property("title").toString(), u"群二维码"_s);
    QCOMPARE(card->property("name").toString(), u"读书会"_s);
    QCOMPARE(card->property("subtitle").toString(), u"扫码加入群聊"_s);
    QCOMPARE(card->property("cardId").toString(), group.info.objectId);
    QCOMPARE(card->property("isShowId").toBool(), false);
}

// The switches write the user's own record and show what the store holds;
// clearing asks first, then clears on the server and in the store.
void TestChatGroupDetail::ownSettingsAndClearingTheHistory()
{
    const ConversationModel group = addGroup(3, Role::member);
    QVERIFY(openPage(group));
    const QString updatePath = QString::fromLatin1(FakeChatRoutes::kUpdateConversationPath);
    click(itemNamed(m_page, u"muteRow"_s));
    // Waiting for the store before the next switch keeps the two updates in a known order, so
    // first() below is the mute and last() the nickname setting.
    QTRY_VERIFY(state()->isMute());
    click(itemNamed(m_page, u"showNicknameRow"_s));
    QTRY_VERIFY(!state()->isShowNickname());
    const QList<QJsonObject> updates = m_f->chatRoutes.requestBodies(updatePath);
    QCOMPARE(updates.size(), 2);
    QCOMPARE(updates.first().value("conversationId"_L1).toString(), group.objectId);
    QCOMPARE(updates.first().value("isMute"_L1), QJsonValue(true));
    // Muting also sends an unread count of 0 in the same update.
    QCOMPARE(updates.first().value("unreadCount"_L1), QJsonValue(0));
    QCOMPARE(updates.last().value("isShowNickname"_L1), QJsonValue(false));

    click(itemNamed(m_page, u"clearHistoryRow"_s));
    QQuickItem *dialog = nullptr;
    // The macro evaluates its condition again and again, so the assignment inside it leaves the
    // dialog in the variable as soon as one is found; the extra parentheses mark it as intended.
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"清空聊天记录"_s);
    QCOMPARE(dialog->property("content").toString(), u"确定要清空聊天记录吗？此操作不可恢复。"_s);
    // The dialog is found as soon as it exists, so it gets a moment to settle before it is
    // clicked.
    QTest::qWait(200);
    click(dialog->findChild<QQuickItem *>(u"confirmButton"_s));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"清空聊天记录成功"_s});
    const QList<QJsonObject> clears =
        m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kClearConversationPath));
    QCOMPARE(clears.size(), 1);
    QCOMPARE(clears.first().value("conversationId"_L1).toString(), group.objectId);
}

void TestChatGroupDetail::leaving_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("refused");

    // A refusal is paired only with the confirming answer, since a cancelled dialog sends nothing
    // that could be refused.
    QTest::newRow("confirmed: out of the group, the page closes") << u"confirmButton"_s << false;
    QTest::newRow("refused by the server: still a member, said so") << u"confirmButton"_s << true;
    QTest::newRow("cancelled: nothing sent") << u"cancelButton"_s << false;
}

void TestChatGroupDetail::leaving()
{
    QFETCH(QString, answer);
    QFETCH(bool, refused);
    const ConversationModel group = addGroup(4, Role::member);
    const QString id = group.info.objectId;
    QVERIFY(openPage(group));
    // Includes the detail page itself: an unchanged list means that it stayed, and one entry fewer
    // that it closed.
    const QStringList routesBefore = routeNames(navigator());
    // Set up before the button is clicked, so the request that follows the confirmation already
    // meets the refusal.
    if (refused) m_f->chatRoutes.failWith(QString::fromLatin1(FakeChatRoutes::kLeavePath), 403, u"暂不能退出"_s);

    click(itemNamed(m_page, u"exitGroupButton"_s));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"退出群聊"_s);
    QCOMPARE(dialog->property("content").toString(), u"确定要退出该群聊吗？"_s);
    QCOMPARE(dialog->property("confirmText").toString(), u"确定"_s);
    QCOMPARE(dialog->property("confirmTextColor").value<QColor>(), QColor(0xF4, 0x43, 0x36));
    QTest::qWait(200);
    click(dialog->findChild<QQuickItem *>(answer));
    // The dialog has to go for either answer, before the outcomes part.
    QTRY_VERIFY(!sceneDialog(m_f->scene.window()));

    const QString leavePath = QString::fromLatin1(FakeChatRoutes::kLeavePath);
    if (answer == "cancelButton"_L1) {
        QTest::qWait(100);
        QVERIFY(m_f->chatRoutes.requestBodies(leavePath).isEmpty());
        QCOMPARE(routeNames(navigator()), routesBefore);
        return;
    }
    QTRY_COMPARE(m_f->chatRoutes.requestBodies(leavePath).size(), 1);
    const QJsonObject body = m_f->chatRoutes.requestBodies(leavePath).first();
    // Leaving names the group by the id of its info, unlike the settings, which name the user's
    // conversation record.
    QCOMPARE(body.value("conversationId"_L1).toString(), id);
    // The same path removes other members, so the body must hold the user alone.
    QCOMPARE(body.value("members"_L1).toArray(), QJsonArray{detailSelfId()});
    if (refused) {
        // The message is a fixed beginning followed by the server's own reason.
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"退出群聊失败: 暂不能退出"_s});
        QVERIFY(m_f->chatRoutes.model().memberIds(id).contains(detailSelfId()));
        // Leaves time for a wrong closing to show before the routes are compared.
        QTest::qWait(100);
        QCOMPARE(routeNames(navigator()), routesBefore);
        QVERIFY(m_page);
    } else {
        // The pointer turns null only when the page is destroyed, so this waits for more than the
        // start of the pop.
        QTRY_VERIFY(!m_page);
        QCOMPARE(routeNames(navigator()), routesBefore.first(routesBefore.size() - 1));
        QVERIFY(!m_f->chatRoutes.model().memberIds(id).contains(detailSelfId()));
        QVERIFY(m_snacks->messages().isEmpty());
    }
}

// The page as it looks, saved for looking at.
void TestChatGroupDetail::screenForLookingAt()
{
    m_f->scene.window()->resize(480, 1000);
    const ConversationModel group = addGroup(17, Role::admin);
    QVERIFY(openPage(group));
    // An administrator in a group of 17 sees 16 members, "add" and "remove"; waiting for these 18
    // cells keeps a half-filled grid out of the picture.
    QTRY_COMPARE(memberCells().size(), 18);
    QTest::qWait(300);
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    // The result of the save is checked, so a folder that cannot be written to fails the test.
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"group-detail42.png"_s)));
}

BREVANT_TEST_MAIN(TestChatGroupDetail)
#include "tst_chat_group_detail.moc"
