/*
 * Tests the member picker at two levels. Two tests drive MemberSelectModel on its own. The others
 * push the real QML page on a navigator scene and work it with mouse clicks, typed text and keys.
 * Page tests start from the open helpers, which hand back the task that push returned, then find
 * items by object name and compare what the page shows with the page's own model. Tests that check
 * the outcome end the page by confirm, back or pop and run that task to read the result. The scene
 * is shared through the fixture and reset after each test, so every page test loads its own.
 */
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "features/chat/member_select_model.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/widgets/chat_menu_controller.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Four candidates in the caller's order; "li" matches the first and the third.
QVariantList pickerCandidates()
{
    // The display order differs from the candidate order on purpose: grouped by letter the rows
    // are [H] u2, [L] u1 u3, [W] u4, while results come back as u1 to u4. Changing a name here
    // shifts the row numbers and orders that the tests below spell out.
    return {QVariant::fromValue(pickerUser(u"u1"_s, u"Li Lei"_s)),
            QVariant::fromValue(pickerUser(u"u2"_s, u"Han Meimei"_s)),
            QVariant::fromValue(pickerUser(u"u3"_s, u"LILY"_s)), QVariant::fromValue(pickerUser(u"u4"_s, u"王丽"_s))};
}

// Candidates "u1", "u2", … named by `nicknames`, in that order.
QVariantList pickerUsersNamed(const QStringList &nicknames)
{
    QVariantList users;
    // Ids count from 1, so nicknames.at(0) belongs to "u1"; the expected rows of the letter test
    // rely on this.
    for (qsizetype i = 0; i < nicknames.size(); ++i)
        users.append(QVariant::fromValue(pickerUser(u"u"_s + QString::number(i + 1), nicknames.at(i))));
    return users;
}

// The ids of the user rows, headers left out.
QStringList rowIds(const MemberSelectModel &model)
{
    QStringList ids;
    // rowCount() counts headers too. The four standard candidates make seven rows, of which three
    // are headers and are skipped.
    for (int row = 0; row < model.rowCount(); ++row)
        if (!model.data(model.index(row), MemberSelectModel::IsHeaderRole).toBool())
            ids.append(model.data(model.index(row), MemberSelectModel::ObjectIdRole).toString());
    return ids;
}

QStringList userIds(const QVariant &users)
{
    // An invalid QVariant converts to an empty list, so "no result" and "nobody chosen" look the
    // same here. Tests of a dismissed page therefore check isValid() on the result instead.
    QStringList ids;
    for (const QVariant &user : users.toList())
        ids.append(user.value<UserModel>().objectId);
    return ids;
}

} // namespace

// The member picker: letter groups, search, ticking, select-all over what
// the search shows, the chosen strip, and the page's result: the chosen
// users in candidate order on confirm, nothing on a confirm without a
// choice, none on back.
class TestMemberSelectPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void searchAndSelectAll();
    void remarkNames_data();
    void remarkNames();
    void lettersGroupTheRows_data();
    void lettersGroupTheRows();
    void theListIsFilledAfterTheFirstFrame();
    void searchFilters_data();
    void searchFilters();
    void selectAllActsOnTheSearchedUsers_data();
    void selectAllActsOnTheSearchedUsers();
    void confirmGivesTheChosenUsers();
    void preselectedIdsAreCountedNotReturned();
    void actionTextShowsOnlyWithAChoice();
    void theStripShowsTheChosenCandidates();
    void keyboardTogglesRows();
    void backGivesNone();
    void noCandidatesShowTheEmptyText();

private:
    // Pushes the picker on the root navigator of a fresh navigator scene,
    // with the texts of the "+" menu's caller and `extra` on top.
    QCoro::Task<QVariant> openPicker(const QVariantList &members, const QVariantMap &extra = {});
    // The same, and waits until the list is filled.
    QCoro::Task<QVariant> openFilledPicker(const QVariantList &members, const QVariantMap &extra = {});
    QQuickItem *page() const;
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    // Looked up afresh on each call, in whichever page is on top. Gives null when that page has no
    // such child, which openFilledPicker() checks for while it waits.
    MemberSelectModel *selection() const { return page()->findChild<MemberSelectModel *>(u"memberSelection"_s); }
    QString title() const { return itemNamed(page(), u"appBarTitle"_s)->property("text").toString(); }
    // The app bar's text actions, in order.
    QStringList textActions() const;
    QQuickItem *textAction(const QString &text) const;
    void click(QQuickItem *target);
    void search(const QString &text);

    // Declared before the scene, so it is destroyed after it, and the settings directory outlives
    // everything the scene holds.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // The root navigator's depth under the picker.
    int m_baseDepth = 0;
};

void TestMemberSelectPage::initTestCase()
{
    // Qt Test runs this once before the first test, so the settings point at the temporary
    // directory before any page is loaded.
    useTestSettings(m_settingsDir.path(), u"tst_member_select_page"_s);
}

void TestMemberSelectPage::cleanup()
{
    // Runs after every test and every data row, failed ones included. Tests that leave the picker
    // open, such as searchFilters(), count on this to drop it.
    m_scene.reset();
}

QCoro::Task<QVariant> TestMemberSelectPage::openPicker(const QVariantList &members, const QVariantMap &extra)
{
    // A load failure is only logged here: QFAIL expands to a bare return, which a function
    // returning a task cannot use. This is an ordinary function and no coroutine, as it neither
    // awaits nor uses co_return.
    if (!m_scene.load(navigatorScene(u"/empty"_s))) qWarning().noquote() << m_scene.errorString();
    QVariantMap properties{{u"members"_s, members},
                           {u"title"_s, u"选择成员"_s},
                           {u"emptyText"_s, u"暂无联系人"_s},
                           {u"confirmText"_s, u"确定"_s},
                           {u"remarkNames"_s, QVariantMap{{u"u2"_s, u"同桌"_s}}}};
    // Inserting a map overwrites equal keys, so the caller wins over the defaults above. Values
    // are replaced whole, not merged: an empty "remarkNames" in `extra` also removes the remark of
    // u2.
    properties.insert(extra);
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    // Must be read before the push. Later checks use m_baseDepth + 1 for "picker still open" and
    // m_baseDepth for "picker gone".
    m_baseDepth = root->depth();
    auto result = CustomNavigator::of().push(QVariant(ChatMenuController::memberSelectPageUrl()), properties);
    // The depth alone is not enough: the stack view stays busy while its transition runs, and
    // click() computes a scene position that must not move under it.
    if (!QTest::qWaitFor(
            [this, root] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }))
        QTest::qFail("the picker did not open", __FILE__, __LINE__);
    return result;
}

QCoro::Task<QVariant> TestMemberSelectPage::openFilledPicker(const QVariantList &members, const QVariantMap &extra)
{
    auto result = openPicker(members, extra);
    // The model is filled only after the page's first frame, so a test that touched the rows right
    // after openPicker() could still meet an empty list.
    if (!QTest::qWaitFor([this] { return selection() && selection()->isFilled(); }))
        QTest::qFail("the picker was not filled", __FILE__, __LINE__);
    return result;
}

QQuickItem *TestMemberSelectPage::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    // Page indexes start at 0, so the top page is at depth - 1. This is the picker only while it
    // is open; after a pop the same call gives the page below.
    return root->pageAt(root->depth() - 1);
}

QStringList TestMemberSelectPage::textActions() const
{
    QStringList texts;
    for (QQuickItem *action : itemsNamed(page(), u"appBarTextAction"_s))
        texts.append(action->property("text").toString());
    return texts;
}

QQuickItem *TestMemberSelectPage::textAction(const QString &text) const
{
    // The whole text has to match, count included. Asking for "开始 (2)" thus also checks the number
    // shown, since a wrong one gives null and click() then fails.
    for (QQuickItem *action : itemsNamed(page(), u"appBarTextAction"_s))
        if (action->property("text").toString() == text) return action;
    return nullptr;
}

void TestMemberSelectPage::click(QQuickItem *target)
{
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but its
    // remaining lines still run.
    QVERIFY(target && target->isVisible());
    // mouseClick() takes window coordinates, so the centre is mapped from the item to the scene
    // first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestMemberSelectPage::search(const QString &text)
{
    QQuickItem *field = pageItem(u"memberSearchField"_s);
    // The text is sent to the window, not to the field, so the field needs the active focus before
    // it.
    field->forceActiveFocus();
    QmlScene::replaceText(m_scene.window(), text);
}

void TestMemberSelectPage::searchAndSelectAll()
{
    MemberSelectModel model;
    // Watches the model's signals and indexes through all the steps below and reports a broken
    // model contract as a test failure. Being declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMembers(pickerCandidates());
    model.filterMembers(QString());
    QCOMPARE(rowIds(model), (QStringList{u"u2"_s, u"u1"_s, u"u3"_s, u"u4"_s}));
    // u2 is chosen first because the coming search for "li" hides it; it is the choice that must
    // survive select-all.
    model.toggleId(u"u2"_s);
    QCOMPARE(model.selectedCount(), 1);
    QVERIFY(!model.isAllSelected());

    // The search is on the nickname, either case; the rows keep the candidates' order.
    model.filterMembers(u"li"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u3"_s}));
    // Select-all chooses what the search shows, and leaves the hidden choice alone.
    model.toggleSelectAll();
    // "All selected" is judged on the shown rows alone: u1 and u3 are chosen, so it holds although
    // the hidden u4 is not.
    QVERIFY(model.isAllSelected());
    // chosenUsers() follows the candidates, not the clicks: u2 was chosen first but comes second.
    QCOMPARE(userIds(model.chosenUsers()), (QStringList{u"u1"_s, u"u2"_s, u"u3"_s}));

    // A wider search: not everything shown is chosen any more.
    model.filterMembers(u"L"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u3"_s}));
    model.filterMembers(QString());
    QCOMPARE(rowIds(model), (QStringList{u"u2"_s, u"u1"_s, u"u3"_s, u"u4"_s}));
    QVERIFY(!model.isAllSelected());
    // The last row is u4, row 6 of seven, the one user never chosen so far.
    QVERIFY(!model.data(model.index(model.rowCount() - 1), MemberSelectModel::SelectedRole).toBool());

    // Unselecting all while searching unchooses only the matching users.
    model.filterMembers(u"丽"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u4"_s}));
    // toggle() takes a row, not a position among users: row 0 is the header of the group, so row 1
    // is u4.
    model.toggle(1);
    QVERIFY(model.isAllSelected());
    model.filterMembers(u"LI"_s);
    // Both shown users, u1 and u3, are already chosen, so the same call now unchooses them. The
    // hidden u2 and u4 stay.
    model.toggleSelectAll();
    QCOMPARE(userIds(model.chosenUsers()), (QStringList{u"u2"_s, u"u4"_s}));
    // The ids keep the order they were chosen in.
    QCOMPARE(model.selectedIds(), (QStringList{u"u2"_s, u"u4"_s}));

    // Nothing matches: nothing to select.
    model.filterMembers(u"zz"_s);
    QCOMPARE(model.count(), 0);
    // An empty result does not count as "all selected", and select-all on it must leave the two
    // hidden choices, u2 and u4, as they are.
    QVERIFY(!model.isAllSelected());
    model.toggleSelectAll();
    QCOMPARE(model.selectedCount(), 2);
}

void TestMemberSelectPage::remarkNames_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a remark name is shown") << u"同桌"_s << u"同桌"_s;
    QTest::newRow("an empty one is not") << QString() << QString();
    // u2 is the user under test, and "Han Meimei" is its nickname; repeating it as a remark would
    // tell the reader nothing new.
    QTest::newRow("one equal to the nickname is not") << u"Han Meimei"_s << QString();
}

void TestMemberSelectPage::remarkNames()
{
    QFETCH(QString, remark);
    QFETCH(QString, shown);

    MemberSelectModel model;
    model.setMembers(pickerCandidates());
    model.filterMembers(QString());
    // Set after the rows were filled, so the remark has to reach rows that already exist. The map
    // is keyed by user id.
    model.setRemarkNames({{u"u2"_s, remark}});
    // Rows: [H] u2, [L] u1 u3, [W] u4.
    QCOMPARE(model.data(model.index(1), MemberSelectModel::RemarkNameRole).toString(), shown);
    // Row 3 is u1, which has no entry in the map and must show no remark.
    QCOMPARE(model.data(model.index(3), MemberSelectModel::RemarkNameRole).toString(), QString());
}

void TestMemberSelectPage::lettersGroupTheRows_data()
{
    QTest::addColumn<QStringList>("nicknames");
    QTest::addColumn<QStringList>("rows");

    // bob is u1, Amy u2, Bea u3 and alan u4. Group A therefore holds u2 and u4 and group B holds
    // u1 and u3: groups are sorted, the users inside them are not.
    QTest::newRow("Latin letters, upper-cased, users in candidate order")
        << QStringList{u"bob"_s, u"Amy"_s, u"Bea"_s, u"alan"_s}
        << QStringList{u"[A]"_s, u"u2"_s, u"u4"_s, u"[B]"_s, u"u1"_s, u"u3"_s};
    // 张三 (u1) and Zoe (u2) share the group Z, so a pinyin initial and a Latin letter must give the
    // same key.
    QTest::newRow("a Chinese name under its pinyin initial")
        << QStringList{u"张三"_s, u"Zoe"_s, u"李四"_s} << QStringList{u"[L]"_s, u"u3"_s, u"[Z]"_s, u"u1"_s, u"u2"_s};
    // The digit forms a group of its own, and only the empty nickname falls under "#".
    QTest::newRow("a digit and an empty nickname; \"#\" first")
        << QStringList{u"Amy"_s, u"3号"_s, QString()}
        << QStringList{u"[#]"_s, u"u3"_s, u"[3]"_s, u"u2"_s, u"[A]"_s, u"u1"_s};
    // The emoji takes two UTF-16 units. A key made from the first QChar alone would cut it in
    // half, and the header would not read "[😀]".
    QTest::newRow("an emoji counts whole, after the letters")
        << QStringList{u"😀hi"_s, u"Amy"_s} << QStringList{u"[A]"_s, u"u2"_s, u"[😀]"_s, u"u1"_s};
}

void TestMemberSelectPage::lettersGroupTheRows()
{
    QFETCH(QStringList, nicknames);
    QFETCH(QStringList, rows);

    auto result = openFilledPicker(pickerUsersNamed(nicknames));
    MemberSelectModel *model = selection();
    QCOMPARE(memberPickerRows(*model), rows);
    // The page draws a header per letter and a line after each user row but the last.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        const bool header = model->data(index, MemberSelectModel::IsHeaderRole).toBool();
        // A user row right before a header gets a line too. For [A] u2 u4 [B] u1 u3 the lines
        // follow rows 1, 2 and 4, and none follows rows 0, 3 and 5.
        QCOMPARE(model->data(index, MemberSelectModel::DividerAfterRole).toBool(),
                 !header && row < model->rowCount() - 1);
    }
    // Takes the brackets off: "[A]" has size 3, so mid(1, 1) leaves "A".
    const QString firstLetter = rows.constFirst().mid(1, rows.constFirst().size() - 2);
    QQuickItem *header = pageItem(u"memberHeader_"_s + firstLetter);
    QVERIFY(header && header->isVisible());
    QCOMPARE(itemNamed(header, u"memberHeaderLabel"_s)->property("text").toString(), firstLetter);
}

void TestMemberSelectPage::theListIsFilledAfterTheFirstFrame()
{
    if (!m_scene.load(navigatorScene(u"/empty"_s))) QFAIL(qPrintable(m_scene.errorString()));
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    const int depth = root->depth();
    // Pushed directly and not through openPicker(), whose wait runs the event loop and would let
    // the first frame pass before the empty state can be seen.
    auto result = CustomNavigator::of().push(QVariant(ChatMenuController::memberSelectPageUrl()),
                                             QVariantMap{{u"members"_s, pickerCandidates()},
                                                         {u"title"_s, u"选择成员"_s},
                                                         {u"emptyText"_s, u"暂无联系人"_s}});
    // Made at once, shown empty until its first frame.
    QCOMPARE(root->depth(), depth + 1);
    MemberSelectModel *model = selection();
    QVERIFY(model);
    QVERIFY(!model->isFilled());
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(pageItem(u"memberEmptyState"_s)->isVisible());

    QTRY_VERIFY(model->isFilled());
    QCOMPARE(rowIds(*model), (QStringList{u"u2"_s, u"u1"_s, u"u3"_s, u"u4"_s}));
    // The model being filled does not mean the row items exist yet, so this waits again. The first
    // operand guards against a null item in the meantime.
    QTRY_VERIFY(pageItem(u"memberRow_u1"_s) && pageItem(u"memberRow_u1"_s)->isVisible());
    QVERIFY(!pageItem(u"memberEmptyState"_s)->isVisible());
    CustomNavigator::of().pop();
    // Popping the page finishes the pending push with an invalid value, which differs from a
    // confirmed list.
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestMemberSelectPage::searchFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("lower-cased contains") << u"li"_s << QStringList{u"u1"_s, u"u3"_s};
    QTest::newRow("upper-case search") << u"MEI"_s << QStringList{u"u2"_s};
    QTest::newRow("Chinese") << u"王"_s << QStringList{u"u4"_s};
    QTest::newRow("no match") << u"zz"_s << QStringList{};
}

void TestMemberSelectPage::searchFilters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);

    auto result = openFilledPicker(pickerCandidates());
    search(text);
    // The model keeps the text as typed, "MEI" for instance; letter case is ignored only in the
    // matching.
    QCOMPARE(selection()->searchText(), text);
    QCOMPARE(rowIds(*selection()), ids);
    QCOMPARE(pageItem(u"memberEmptyState"_s)->isVisible(), ids.isEmpty());
    // "全选" is disabled while nothing matches.
    QCOMPARE(textAction(u"全选"_s)->isEnabled(), !ids.isEmpty());

    // The clear button shows everybody again.
    click(itemNamed(pageItem(u"memberSearchField"_s), u"clearButton"_s));
    QCOMPARE(rowIds(*selection()), (QStringList{u"u2"_s, u"u1"_s, u"u3"_s, u"u4"_s}));
    QVERIFY(!pageItem(u"memberEmptyState"_s)->isVisible());
}

void TestMemberSelectPage::selectAllActsOnTheSearchedUsers_data()
{
    QTest::addColumn<QStringList>("tapped");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("chosen");

    // selectedIds() keeps the order of choosing: u2 was tapped before the search, then select-all
    // adds u1 and u3 after it.
    QTest::newRow("全选 chooses the matching users only")
        << QStringList{u"u2"_s} << u"全选"_s << QStringList{u"u2"_s, u"u1"_s, u"u3"_s};
    // u1 and u3 are all that "li" shows and both are ticked, so the action already reads 取消全选
    // although u4 is not chosen.
    QTest::newRow("取消全选 unchooses the matching users only")
        << QStringList{u"u2"_s, u"u1"_s, u"u3"_s} << u"取消全选"_s << QStringList{u"u2"_s};
}

void TestMemberSelectPage::selectAllActsOnTheSearchedUsers()
{
    QFETCH(QStringList, tapped);
    QFETCH(QString, action);
    QFETCH(QStringList, chosen);

    auto result = openFilledPicker(pickerCandidates());
    // The taps come before the search, since the row of u2 is gone while "li" is the filter.
    for (const QString &id : tapped)
        click(pageItem(u"memberRow_"_s + id));
    search(u"li"_s);
    QCOMPARE(textActions(), QStringList{action});
    click(textAction(action));
    QCOMPARE(selection()->selectedIds(), chosen);

    // The earlier choice outside the search stays, ticked, once the search is cleared.
    click(itemNamed(pageItem(u"memberSearchField"_s), u"clearButton"_s));
    // Clearing the search brings the row of u2 back, and its item may be created a little later,
    // so it is awaited before its check box is read.
    QTRY_VERIFY(pageItem(u"memberRow_u2"_s));
    QVERIFY(itemNamed(pageItem(u"memberRow_u2"_s), u"memberCheckBox"_s)->property("checked").toBool());
    QCOMPARE(title(), u"选择成员 (%1)"_s.arg(chosen.size()));
}

void TestMemberSelectPage::confirmGivesTheChosenUsers()
{
    auto result = openFilledPicker(pickerCandidates());
    QQuickItem *confirm = itemNamed(pageItem(u"memberConfirmBar"_s), u"bottomActionButton"_s);
    QCOMPARE(title(), u"选择成员 (0)"_s);

    // Confirming with nothing chosen does nothing.
    click(confirm);
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth + 1);
    // The push task still being pending proves that the click on confirm did not finish the page
    // with an empty list.
    QVERIFY(!result.isReady());

    // Ticked by tapping the rows, the later one first.
    click(pageItem(u"memberRow_u3"_s));
    click(pageItem(u"memberRow_u1"_s));
    QCOMPARE(title(), u"选择成员 (2)"_s);
    QVERIFY(itemNamed(pageItem(u"memberRow_u1"_s), u"memberCheckBox"_s)->property("checked").toBool());
    // The subtitle shows the caller's remark name.
    QQuickItem *row = pageItem(u"memberRow_u2"_s);
    QCOMPARE(row->property("remarkName").toString(), u"同桌"_s);
    // Each row reads as a checkbox named after its user.
    const QStringList entries = accessibleEntries(m_scene.window());
    // An entry is the role number, a colon and the accessible name. That name joins nickname and
    // remark with a full-width comma.
    QVERIFY2(entries.contains(u"%1:Han Meimei，同桌"_s.arg(int(QAccessible::CheckBox))),
             qPrintable(entries.join(u'\n')));

    click(confirm);
    // A QCoro task can only be moved, so runTask() takes it over and `result` must not be used
    // afterwards.
    const QVariant chosen = runTask(std::move(result));
    // u3 was tapped first, yet u1 comes first: the result follows the candidates.
    QCOMPARE(userIds(chosen), (QStringList{u"u1"_s, u"u3"_s}));
    QCOMPARE(chosen.toList().constFirst().value<UserModel>().nickname, u"Li Lei"_s);
}

void TestMemberSelectPage::preselectedIdsAreCountedNotReturned()
{
    // "u9" is chosen but no candidate: the current member who is not a contact.
    auto result = openFilledPicker(pickerCandidates(), {{u"selectedIds"_s, QStringList{u"u3"_s, u"u9"_s}}});
    QCOMPARE(title(), u"选择成员 (2)"_s);
    QVERIFY(itemNamed(pageItem(u"memberRow_u3"_s), u"memberCheckBox"_s)->property("checked").toBool());
    // The title counts both ids, but the strip can only show u3, as there is no candidate to draw
    // for u9.
    QCOMPARE(userListIds(*selection()->strip()), QStringList{u"u3"_s});

    click(pageItem(u"memberRow_u2"_s));
    QCOMPARE(title(), u"选择成员 (3)"_s);
    click(itemNamed(pageItem(u"memberConfirmBar"_s), u"bottomActionButton"_s));
    // The preselected u3 is returned with the newly ticked u2, because it is a candidate. Only u9,
    // counted in the 3 of the title, is left out.
    QCOMPARE(userIds(runTask(std::move(result))), (QStringList{u"u2"_s, u"u3"_s}));
}

void TestMemberSelectPage::actionTextShowsOnlyWithAChoice()
{
    // The group call's picker: an app bar action in place of the bottom button.
    auto result = openFilledPicker(pickerCandidates(), {{u"confirmText"_s, QString()},
                                                        {u"actionText"_s, u"开始"_s},
                                                        {u"emptyText"_s, u"暂无成员"_s},
                                                        {u"remarkNames"_s, QVariantMap()}});
    // An empty confirm text hides the bottom bar; the page is then confirmed through the app bar
    // action.
    QVERIFY(!pageItem(u"memberConfirmBar"_s)->isVisible());
    QCOMPARE(textActions(), QStringList{u"全选"_s});

    click(pageItem(u"memberRow_u4"_s));
    QCOMPARE(textActions(), (QStringList{u"全选"_s, u"开始 (1)"_s}));
    // Unticking the only choice brings the count back to zero, and the action has to disappear
    // again.
    click(pageItem(u"memberRow_u4"_s));
    QCOMPARE(textActions(), QStringList{u"全选"_s});

    click(pageItem(u"memberRow_u4"_s));
    click(pageItem(u"memberRow_u2"_s));
    click(textAction(u"开始 (2)"_s));
    QCOMPARE(userIds(runTask(std::move(result))), (QStringList{u"u2"_s, u"u4"_s}));
}

void TestMemberSelectPage::theStripShowsTheChosenCandidates()
{
    auto result = openFilledPicker(pickerCandidates());
    QQuickItem *strip = pageItem(u"memberStrip"_s);
    QVERIFY(!strip->isVisible());

    click(pageItem(u"memberRow_u4"_s));
    click(pageItem(u"memberRow_u1"_s));
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->height(), 80.0);
    // In candidate order, and whether or not the search shows them.
    QCOMPARE(userListIds(*selection()->strip()), (QStringList{u"u1"_s, u"u4"_s}));
    // "han" matches u2 alone, so neither chosen user is among the rows while the strip still has
    // to show both.
    search(u"han"_s);
    QCOMPARE(userListIds(*selection()->strip()), (QStringList{u"u1"_s, u"u4"_s}));

    // The badge unchooses.
    QQuickItem *chosen = nullptr;
    // The assignment inside the condition is repeated on each try and leaves the item in `chosen`.
    // A width above zero means it has been laid out, so the badge can be hit.
    QTRY_VERIFY((chosen = itemNamed(strip, u"chosenMember_u4"_s)) && chosen->width() > 0);
    click(itemNamed(chosen, u"chosenMemberRemove"_s));
    QCOMPARE(userListIds(*selection()->strip()), QStringList{u"u1"_s});
    QCOMPARE(selection()->selectedIds(), QStringList{u"u1"_s});
    QCOMPARE(title(), u"选择成员 (1)"_s);
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestMemberSelectPage::keyboardTogglesRows()
{
    auto result = openFilledPicker(pickerCandidates());
    QQuickItem *field = pageItem(u"memberSearchField"_s);
    field->forceActiveFocus();
    // From the search field, Tab reaches the first user row (under "H").
    QTest::keyClick(m_scene.window(), Qt::Key_Tab);
    QQuickItem *focused = m_scene.window()->activeFocusItem();
    QVERIFY(focused);
    // isAncestorOf() is false for the item itself, so the focus must sit on something inside the
    // row, not on the row.
    QVERIFY(pageItem(u"memberRow_u2"_s)->isAncestorOf(focused));
    QTest::keyClick(m_scene.window(), Qt::Key_Space);
    QCOMPARE(selection()->selectedIds(), QStringList{u"u2"_s});
    // Return toggles like Space. It also shows that the focus stayed on the row after the first
    // toggle, as no Tab is sent in between.
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    QCOMPARE(selection()->selectedIds(), QStringList{});
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestMemberSelectPage::backGivesNone()
{
    auto result = openFilledPicker(pickerCandidates());
    // A row is ticked first, so the missing result below comes from going back and not from an
    // empty choice.
    click(pageItem(u"memberRow_u1"_s));

    click(itemNamed(page(), u"appBarBackButton"_s));
    const QVariant none = runTask(std::move(result));
    QVERIFY(!none.isValid());
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth);
}

void TestMemberSelectPage::noCandidatesShowTheEmptyText()
{
    // With no candidates the model must still report itself as filled, otherwise this helper would
    // wait until its timeout and fail the test.
    auto result = openFilledPicker({});
    QQuickItem *empty = pageItem(u"memberEmptyState"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyWidgetMessage"_s)->property("text").toString(), u"暂无联系人"_s);
    QVERIFY(!pageItem(u"memberList"_s)->isVisible());
    // The select-all action stays in the app bar and is only disabled, so textAction() still finds
    // it.
    QVERIFY(!textAction(u"全选"_s)->isEnabled());
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

BREVANT_TEST_MAIN(TestMemberSelectPage)
#include "tst_member_select_page.moc"
