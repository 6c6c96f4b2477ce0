/*
 * Opens the page that removes group members in a signed-in test session, works it with mouse
 * clicks and typed text, and checks its rows, title, strip and the ids it hands back. Each test
 * passes a member list to openPage(), which pushes the page and returns its pending task. The test
 * then closes the page by confirming, by the back button or by popping the navigator, and after
 * that runs the task to read the answer. The helpers look items up by name under the topmost page
 * of the root navigator, so they find this page's items while it is open and not afterwards.
 */
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "features/chat/remove_group_member_model.h"
#include "home_session_fixture.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/utils/snack_bar_queue.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Members "m1", "m2", … named by `nicknames`, in that order, and the signed-in user among them.
QVariantList removableMembersNamed(const QStringList &nicknames)
{
    // The signed-in user goes in right after the first nickname and takes no number: {"Amy",
    // "Bob"} gives m1, the signed-in user, m2. An empty list of nicknames gives an empty result,
    // without the signed-in user.
    QVariantList members;
    for (qsizetype i = 0; i < nicknames.size(); ++i) {
        members.append(QVariant::fromValue(pickerUser(u"m"_s + QString::number(i + 1), nicknames.at(i))));
        if (i == 0) members.append(QVariant::fromValue(pickerUser(SessionFixture::liLei().objectId, u"李雷"_s)));
    }
    return members;
}

} // namespace

// The page that picks group members to remove, over a signed-in session:
// the signed-in user is never offered, members are grouped under the first
// character of their nicknames, and the page completes with the chosen ids
// in the order they were chosen, or with none on back.
class TestRemoveGroupMemberPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstCharactersGroupTheRows_data();
    void firstCharactersGroupTheRows();
    void confirmGivesTheIdsInTheOrderChosen();
    void nothingChosenWarnsAndStays();
    void theStripFollowsTheSearch();
    void onlyTheSignedInUserShowsTheEmptyState();
    void backGivesNone();

private:
    // The caller keeps the returned task and runs it after the page has closed, since the page's
    // closing is what gives it a value.
    QCoro::Task<QVariant> openPage(const QVariantList &members);
    QQuickItem *page() const;
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    RemoveGroupMemberModel *selection() const
    {
        return page()->findChild<RemoveGroupMemberModel *>(u"memberSelection"_s);
    }
    QString title() const { return itemNamed(page(), u"appBarTitle"_s)->property("text").toString(); }
    QQuickItem *confirmAction() const { return itemNamed(page(), u"appBarTextAction"_s); }
    QString snackBarText() const;
    void click(QQuickItem *target);
    void search(const QString &text);

    // Lives as long as the test object, so the settings directory is there for all tests and is
    // removed at the end.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_fixture;
    // Depth of the navigator before the page was pushed: m_baseDepth + 1 means the page is open,
    // m_baseDepth that it has closed.
    int m_baseDepth = 0;
};

void TestRemoveGroupMemberPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_remove_group_member_page"_s);
}

void TestRemoveGroupMemberPage::init()
{
    m_fixture = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signIn();
    // removableMembersNamed() puts this same id into the lists. Were another user signed in, the
    // checks that this row is not offered would test the wrong member.
    QCOMPARE(m_fixture->auth->currentUser()->objectId, SessionFixture::liLei().objectId);
}

void TestRemoveGroupMemberPage::cleanup()
{
    // The queue is a shared instance that outlives the fixture, so a message left in it could be
    // read by snackBarText() in the next test.
    SnackBarQueue::instance().clear();
    m_fixture.reset();
}

QCoro::Task<QVariant> TestRemoveGroupMemberPage::openPage(const QVariantList &members)
{
    NavigatorState *root = m_fixture->rootNavigator();
    // Must be read before the push, as the wait below compares with it.
    m_baseDepth = root->depth();
    auto result =
        CustomNavigator::of().push(QVariant(RemoveGroupMemberModel::pageUrl()), QVariantMap{{u"members"_s, members}});
    // Depth alone is not enough: the stack view stays busy while its transition runs, and a click
    // aimed at a moving page could miss. QVERIFY returns without a value, which this function
    // cannot do, so a timeout is recorded with qFail and the task is returned all the same.
    if (!QTest::qWaitFor(
            [this, root] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }))
        QTest::qFail("the page did not open", __FILE__, __LINE__);
    return result;
}

QQuickItem *TestRemoveGroupMemberPage::page() const
{
    NavigatorState *root = m_fixture->rootNavigator();
    // Positions count from 0, so the top page is at depth - 1. Once the page is popped this gives
    // the page beneath it.
    return root->pageAt(root->depth() - 1);
}

QString TestRemoveGroupMemberPage::snackBarText() const
{
    QQuickItem *snackBar = SnackBarQueue::instance().current();
    return snackBar ? snackBar->property("message").toString() : QString();
}

void TestRemoveGroupMemberPage::click(QQuickItem *target)
{
    // A failed check leaves this helper alone; the test runs on, already marked as failed.
    QVERIFY(target && target->isVisible());
    // The window takes clicks in its own coordinates: a row of 200 x 50 whose corner is at (0,
    // 100) is clicked at (100, 125).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_fixture->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestRemoveGroupMemberPage::search(const QString &text)
{
    // Typed text goes to the item with focus, and replaceText() is told the window but no field,
    // so the focus has to be set first.
    pageItem(u"memberSearchField"_s)->forceActiveFocus();
    QmlScene::replaceText(m_fixture->scene.window(), text);
}

void TestRemoveGroupMemberPage::firstCharactersGroupTheRows_data()
{
    QTest::addColumn<QStringList>("nicknames");
    QTest::addColumn<QStringList>("rows");

    // Ids follow the places in the first list: 张三 is m1, Zoe m2, 张伟 m3. Z comes before 张, and
    // inside a group the given order stands.
    QTest::newRow("a Chinese name under its own first character, never pinyin")
        << QStringList{u"张三"_s, u"Zoe"_s, u"张伟"_s} << QStringList{u"[Z]"_s, u"m2"_s, u"[张]"_s, u"m1"_s, u"m3"_s};
    // bob is m1, 3号 m2, the empty name m3 and Bea m4. The empty name goes under "#", and b joins
    // B, where bob stays ahead of Bea because rows in a group are not sorted by name.
    QTest::newRow("Latin upper-cased, a digit, an empty nickname first")
        << QStringList{u"bob"_s, u"3号"_s, QString(), u"Bea"_s}
        << QStringList{u"[#]"_s, u"m3"_s, u"[3]"_s, u"m2"_s, u"[B]"_s, u"m1"_s, u"m4"_s};
    // This emoji takes two UTF-16 units, so a header cut after the first QChar would hold half a
    // character.
    QTest::newRow("an emoji is one character")
        << QStringList{u"😀hi"_s, u"😀yo"_s} << QStringList{u"[😀]"_s, u"m1"_s, u"m2"_s};
}

void TestRemoveGroupMemberPage::firstCharactersGroupTheRows()
{
    QFETCH(QStringList, nicknames);
    QFETCH(QStringList, rows);

    auto result = openPage(removableMembersNamed(nicknames));
    // Filled at once; the signed-in user, passed in second place, is not listed.
    QCOMPARE(memberPickerRows(*selection()), rows);
    QVERIFY(!pageItem(u"memberRow_"_s + SessionFixture::liLei().objectId));
    QCOMPARE(title(), u"移除成员 (0)"_s);
    // Popped without a value, the page completes with an invalid QVariant, which stands for no
    // choice.
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestRemoveGroupMemberPage::confirmGivesTheIdsInTheOrderChosen()
{
    auto result = openPage(removableMembersNamed({u"Amy"_s, u"Bob"_s, u"Cat"_s}));
    QVERIFY(!confirmAction()->isEnabled());
    // m3 is clicked before m1, so the expected {m3, m1} differs from the order of the rows.
    click(pageItem(u"memberRow_m3"_s));
    click(pageItem(u"memberRow_m1"_s));
    // The checkbox is in front of the avatar and toggles as the row does.
    QQuickItem *box = itemNamed(pageItem(u"memberRow_m2"_s), u"memberCheckBox"_s);
    QVERIFY(box->mapToScene({}).x() < 44);
    // The first click chooses m2 and the second takes it back, so the count stays 2 and m2 is
    // missing from the answer.
    click(box);
    click(box);
    QCOMPARE(title(), u"移除成员 (2)"_s);
    QVERIFY(confirmAction()->isEnabled());

    click(confirmAction());
    QCOMPARE(runTask(std::move(result)).toStringList(), (QStringList{u"m3"_s, u"m1"_s}));
}

void TestRemoveGroupMemberPage::nothingChosenWarnsAndStays()
{
    auto result = openPage(removableMembersNamed({u"Amy"_s}));
    // With nothing chosen the confirm action is disabled, so the page's method is called directly.
    // invokeMethod() gives false when the page has no such method.
    QVERIFY(QMetaObject::invokeMethod(page(), "removeMembers"));
    QCOMPARE(snackBarText(), u"请至少选择一个成员"_s);
    QCOMPARE(m_fixture->rootNavigator()->depth(), m_baseDepth + 1);
    QVERIFY(!result.isReady());
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestRemoveGroupMemberPage::theStripFollowsTheSearch()
{
    auto result = openPage(removableMembersNamed({u"Amy"_s, u"Bob"_s, u"Cat"_s}));
    QQuickItem *field = pageItem(u"memberSearchField"_s);
    QCOMPARE(field->property("placeholderText").toString(), u"搜索成员"_s);
    QVERIFY(!itemNamed(field, u"clearButton"_s)->isVisible());

    click(pageItem(u"memberRow_m3"_s));
    click(pageItem(u"memberRow_m1"_s));
    // The strip follows the order of the rows, m1 then m3, although m3 was chosen first; the
    // confirmed answer keeps the order of choosing.
    QCOMPARE(userListIds(*selection()->strip()), (QStringList{u"m1"_s, u"m3"_s}));

    // A member the search hides leaves the strip, but stays chosen.
    search(u"a"_s);
    // "a" is found in Amy and Cat but not in Bob: letter case and the place in the name do not
    // matter.
    QCOMPARE(memberPickerRows(*selection()), (QStringList{u"[A]"_s, u"m1"_s, u"[C]"_s, u"m3"_s}));
    search(u"AM"_s);
    QCOMPARE(userListIds(*selection()->strip()), QStringList{u"m1"_s});
    QCOMPARE(title(), u"移除成员 (2)"_s);

    // The clear button shows everybody again.
    click(itemNamed(field, u"clearButton"_s));
    // Three headers and three members make six rows.
    QCOMPARE(memberPickerRows(*selection()).size(), 6);
    QCOMPARE(userListIds(*selection()->strip()), (QStringList{u"m1"_s, u"m3"_s}));

    // The strip's badge unchooses.
    QQuickItem *chosen = nullptr;
    // The item is looked up afresh on each try, as it may not exist yet. It also needs a width
    // before a click can be aimed at it.
    QTRY_VERIFY((chosen = itemNamed(pageItem(u"memberStrip"_s), u"chosenMember_m3"_s)) && chosen->width() > 0);
    click(itemNamed(chosen, u"chosenMemberRemove"_s));
    click(confirmAction());
    QCOMPARE(runTask(std::move(result)).toStringList(), QStringList{u"m1"_s});
}

void TestRemoveGroupMemberPage::onlyTheSignedInUserShowsTheEmptyState()
{
    // The page drops the one member it is given, so its list ends up empty.
    auto result = openPage({QVariant::fromValue(pickerUser(SessionFixture::liLei().objectId, u"李雷"_s))});
    QQuickItem *empty = pageItem(u"memberEmptyState"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyWidgetMessage"_s)->property("text").toString(), u"暂无成员"_s);
    QVERIFY(!pageItem(u"memberList"_s)->isVisible());
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestRemoveGroupMemberPage::backGivesNone()
{
    auto result = openPage(removableMembersNamed({u"Amy"_s}));
    // A member is chosen first, so that the missing answer comes from going back and not from an
    // empty choice.
    click(pageItem(u"memberRow_m1"_s));
    click(itemNamed(page(), u"appBarBackButton"_s));
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(m_fixture->rootNavigator()->depth(), m_baseDepth);
}

BREVANT_TEST_MAIN(TestRemoveGroupMemberPage)
#include "tst_remove_group_member_page.moc"
