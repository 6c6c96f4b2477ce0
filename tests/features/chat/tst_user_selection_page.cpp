/*
 * Opens the user picker by its named route over a real navigator scene and checks choosing,
 * searching, confirming and going back. Opening returns a task that stays pending while the page
 * is open; tests keep it, act on the page, and finally run it to see that the page closed without
 * a value. The choice itself travels through a callback, a method of a receiver object wrapped by
 * the scene's engine. The scene therefore has to be loaded before the callback is made, and it is
 * destroyed before the receiver.
 */
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "features/chat/user_selection_model.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QColor>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// An empty signature argument leaves the field as pickerUser() set it, so rows can be built with
// and without a signature line.
UserModel mentionUser(const QString &id, const QString &nickname, const QString &signature = {})
{
    UserModel user = pickerUser(id, nickname);
    if (!signature.isEmpty()) user.signature = signature;
    return user;
}

// Three users, of whom only Alice has a signature. "所有人" is not among them, yet it is expected as
// the first row, so the picker adds it.
QVariantList mentionCandidates()
{
    return {QVariant::fromValue(mentionUser(u"a"_s, u"Alice"_s, u"在开会"_s)),
            QVariant::fromValue(mentionUser(u"b"_s, u"Bob"_s)), QVariant::fromValue(mentionUser(u"c"_s, u"李雷"_s))};
}

// Goes through the model's role interface, as a view would, so the ids come back filtered and in
// display order.
QStringList mentionRowIds(const UserSelectionModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), UserSelectionModel::ObjectIdRole).toString());
    return ids;
}
} // namespace

// What the chat screen's controller hands the picker as its callback: a
// method of a QObject, seen through the engine.
class MentionReceiver : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void usersSelected(const QVariantList &users)
    {
        // Counted apart from the users, so a call with an empty list would still be noticed.
        ++calls;
        for (const QVariant &user : users)
            received.append(user.value<UserModel>());
    }

    int calls = 0;
    // Grows with every call and is never cleared; each test that needs a receiver gets a new one
    // instead.
    QList<UserModel> received;
};

// The mention picker on its route: "所有人" first, the search, choosing
// (everybody and named users exclusive both ways), and "确认", which hands
// the choice to the callback in tap order and closes the page, or does
// nothing without a choice.
class TestUserSelectionPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everybodyAndNamedUsersExcludeEachOther_data();
    void everybodyAndNamedUsersExcludeEachOther();
    void searchFilters_data();
    void searchFilters();
    void rowsShowTheirUsers();
    void confirmHandsTheUsersInTapOrder();
    void confirmWithoutAChoiceDoesNothing();
    void withoutACallbackConfirmOnlyCloses();
    void newArgumentsKeepTheChoice();
    void backCallsNothing();

private:
    // The returned task finishes when the picker closes. A caller should keep it and run it after
    // closing the page.
    QCoro::Task<QVariant> openPicker(const QVariantMap &arguments);
    // Opens the picker over the candidates with the receiver's method as its callback.
    QCoro::Task<QVariant> openPickerWithReceiver();
    QQuickItem *page() const;
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    // The model belongs to the open page, so it has to be fetched while the picker is on top and
    // not held after it closes.
    UserSelectionModel *selection() const { return page()->findChild<UserSelectionModel *>(u"userSelection"_s); }
    void click(QQuickItem *target);
    void tap(const QString &id) { click(pageItem(u"userRow_"_s + id)); }
    QQuickItem *confirmButton() const { return itemNamed(pageItem(u"userConfirmBar"_s), u"bottomActionButton"_s); }
    int depth() const { return sceneRootNavigator(m_scene.window())->depth(); }

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // Created by openPickerWithReceiver() and null in a test that opens the picker without a
    // callback.
    std::unique_ptr<MentionReceiver> m_receiver;
    int m_baseDepth = 0;
};

void TestUserSelectionPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_user_selection_page"_s);
}

void TestUserSelectionPage::cleanup()
{
    // The engine holds a wrapper around the receiver, so the scene is torn down before the
    // receiver is deleted.
    m_scene.reset();
    m_receiver.reset();
}

QCoro::Task<QVariant> TestUserSelectionPage::openPicker(const QVariantMap &arguments)
{
    // openPickerWithReceiver() has already loaded the scene, because its callback needs the
    // engine. Loading again here would part the callback from the scene it was made in, so only a
    // missing window triggers a load.
    if (!m_scene.window() && !m_scene.load(navigatorScene(u"/empty"_s))) qWarning().noquote() << m_scene.errorString();
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    m_baseDepth = root->depth();
    auto result = CustomNavigator::of().pushNamed(AppRoutes::userSelection(), arguments);
    // Waits for the new page and for the end of the stack view's transition, since later clicks
    // are computed from item positions.
    if (!QTest::qWaitFor(
            [this, root] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }))
        QTest::qFail("the picker did not open", __FILE__, __LINE__);
    // This is no coroutine: the navigator's own task is passed on without being awaited, so the
    // caller gets it while the page is still open.
    return result;
}

QCoro::Task<QVariant> TestUserSelectionPage::openPickerWithReceiver()
{
    m_receiver = std::make_unique<MentionReceiver>();
    if (!m_scene.load(navigatorScene(u"/empty"_s))) qWarning().noquote() << m_scene.errorString();
    // Otherwise the JavaScript engine would own the parentless receiver and might delete it while
    // the unique_ptr still holds it.
    QQmlEngine::setObjectOwnership(m_receiver.get(), QQmlEngine::CppOwnership);
    // The method is read as a property of the wrapped object, which gives a callable value that
    // stays bound to this receiver.
    const QJSValue callback = m_scene.engine()->newQObject(m_receiver.get()).property(u"usersSelected"_s);
    return openPicker({{u"users"_s, mentionCandidates()}, {u"onUsersSelected"_s, QVariant::fromValue(callback)}});
}

QQuickItem *TestUserSelectionPage::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    return root->pageAt(root->depth() - 1);
}

void TestUserSelectionPage::click(QQuickItem *target)
{
    // A missing or hidden item is reported here before its geometry is read. QVERIFY returns from
    // click() only, not from the test that called it.
    QVERIFY(target && target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestUserSelectionPage::everybodyAndNamedUsersExcludeEachOther_data()
{
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QStringList>("chosen");

    QTest::newRow("named users in tap order") << QStringList{u"b"_s, u"a"_s} << QStringList{u"b"_s, u"a"_s};
    // Tapping a, b, a leaves b alone: the second tap on a removes it and does not move it to the
    // end.
    QTest::newRow("a second tap unchooses") << QStringList{u"a"_s, u"b"_s, u"a"_s} << QStringList{u"b"_s};
    QTest::newRow("everybody after two named users leaves only everybody")
        << QStringList{u"a"_s, u"b"_s, u"all"_s} << QStringList{u"all"_s};
    // "all" and then c gives only c, the reverse of the row above, where "all" pushes out a and b.
    QTest::newRow("a named user after everybody drops everybody")
        << QStringList{u"all"_s, u"c"_s} << QStringList{u"c"_s};
    // The second tap on "all" clears it, and no earlier named choice comes back.
    QTest::newRow("everybody twice: nobody") << QStringList{u"all"_s, u"all"_s} << QStringList{};
    QTest::newRow("everybody again after a named user")
        << QStringList{u"all"_s, u"a"_s, u"all"_s} << QStringList{u"all"_s};
}

void TestUserSelectionPage::everybodyAndNamedUsersExcludeEachOther()
{
    QFETCH(QStringList, taps);
    QFETCH(QStringList, chosen);

    auto result = openPickerWithReceiver();
    for (const QString &id : taps)
        tap(id);
    // Ids are collected in the model's own order, so the comparison covers tap order as well as
    // membership.
    QStringList ids;
    for (const QVariant &user : selection()->selectedUsers())
        ids.append(user.value<UserModel>().objectId);
    QCOMPARE(ids, chosen);
    // True for exactly the one-element list "all"; the exclusion rule means it never stands beside
    // a named user.
    QCOMPARE(selection()->allSelected(), chosen == QStringList{u"all"_s});
    // Each row shows whether it is chosen.
    for (const QString &id : {u"all"_s, u"a"_s, u"b"_s, u"c"_s}) {
        QQuickItem *row = pageItem(u"userRow_"_s + id);
        QCOMPARE(row->property("selected").toBool(), chosen.contains(id));
        // The check mark's colour is transparent while the row is not chosen, so any other colour
        // counts as chosen.
        QCOMPARE(itemNamed(row, u"userCheck"_s)->property("color").value<QColor>() != QColor(Qt::transparent),
                 chosen.contains(id));
    }
    CustomNavigator::of().pop();
    // Running the task waits for the page to finish closing. An invalid QVariant means it closed
    // without a result, and the move is needed because a task cannot be copied.
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestUserSelectionPage::searchFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("no text: everybody first, then the users in order")
        << QString() << QStringList{u"all"_s, u"a"_s, u"b"_s, u"c"_s};
    // "所" occurs in "所有人" and in none of the three nicknames, so the search treats everybody like
    // any other row.
    QTest::newRow("\"所\" keeps everybody") << u"所"_s << QStringList{u"all"_s};
    // "ALI" matches "Alice" only when case is ignored; the other two nicknames do not contain it.
    QTest::newRow("lower-cased contains") << u"ALI"_s << QStringList{u"a"_s};
    QTest::newRow("Chinese") << u"李"_s << QStringList{u"c"_s};
    QTest::newRow("no match") << u"zz"_s << QStringList{};
}

void TestUserSelectionPage::searchFilters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);

    auto result = openPickerWithReceiver();
    QQuickItem *field = pageItem(u"userSearchField"_s);
    QCOMPARE(field->property("placeholderText").toString(), u"搜索"_s);
    // The field must not take focus by itself when the page opens, so the test focuses it before
    // typing.
    QVERIFY(!field->hasActiveFocus());
    field->forceActiveFocus();
    QmlScene::typeText(m_scene.window(), text);
    QCOMPARE(selection()->searchQuery(), text);
    QCOMPARE(mentionRowIds(*selection()), ids);
    QQuickItem *empty = pageItem(u"userEmptyText"_s);
    QCOMPARE(empty->isVisible(), ids.isEmpty());
    // The text is checked for every row, even while the item is hidden, as its wording does not
    // depend on the result.
    QCOMPARE(empty->property("text").toString(), u"无匹配用户"_s);

    // Skipped for the first data row, which typed nothing and so has nothing to clear.
    if (!text.isEmpty()) {
        // The clear button shows everybody again.
        click(itemNamed(field, u"clearButton"_s));
        QCOMPARE(selection()->searchQuery(), QString());
        QCOMPARE(mentionRowIds(*selection()), (QStringList{u"all"_s, u"a"_s, u"b"_s, u"c"_s}));
    }
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestUserSelectionPage::rowsShowTheirUsers()
{
    auto result = openPickerWithReceiver();
    QCOMPARE(itemNamed(page(), u"appBarTitle"_s)->property("text").toString(), u"选择用户"_s);
    // Everybody: the primary-colour box; the others their avatars.
    QVERIFY(itemNamed(pageItem(u"userRow_all"_s), u"allUserIcon"_s)->isVisible());
    QVERIFY(!itemNamed(pageItem(u"userRow_a"_s), u"allUserIcon"_s)->isVisible());
    // The signature line shows only when there is one.
    QQuickItem *signature = itemNamed(pageItem(u"userRow_a"_s), u"userSignature"_s);
    QVERIFY(signature->isVisible());
    QCOMPARE(signature->property("text").toString(), u"在开会"_s);
    QVERIFY(!itemNamed(pageItem(u"userRow_b"_s), u"userSignature"_s)->isVisible());
    QVERIFY(!itemNamed(pageItem(u"userRow_all"_s), u"userSignature"_s)->isVisible());
    // Rows read as checkboxes named after their users; the confirm button is always enabled.
    tap(u"b"_s);
    // Taken after Bob was tapped: his entry still reads "Bob", so being chosen does not alter the
    // name.
    const QStringList entries = accessibleEntries(m_scene.window());
    QVERIFY2(entries.contains(u"%1:所有人"_s.arg(int(QAccessible::CheckBox))), qPrintable(entries.join(u'\n')));
    QVERIFY(entries.contains(u"%1:Bob"_s.arg(int(QAccessible::CheckBox))));
    QVERIFY(confirmButton()->isEnabled());
    // The page holds its route's arguments as the route's other pages do.
    const QVariantMap arguments = page()->property("arguments").toMap();
    QCOMPARE(arguments.value(u"users"_s).toList().size(), 3);
    QVERIFY(arguments.value(u"onUsersSelected"_s).value<QJSValue>().isCallable());

    // Keyboard: Tab from the search field to the first row, Space and Enter toggle.
    pageItem(u"userSearchField"_s)->forceActiveFocus();
    QTest::keyClick(m_scene.window(), Qt::Key_Tab);
    QCOMPARE(m_scene.window()->activeFocusItem(), pageItem(u"userRow_all"_s));
    // Bob is still chosen from the tap above. Space on the first row chooses everybody and drops
    // him, so Return, which takes everybody off again, leaves a count of 0 and not 1.
    QTest::keyClick(m_scene.window(), Qt::Key_Space);
    QVERIFY(selection()->allSelected());
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    QCOMPARE(selection()->selectedCount(), 0);
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestUserSelectionPage::confirmHandsTheUsersInTapOrder()
{
    auto result = openPickerWithReceiver();
    // c is tapped before a, the reverse of the list order, so handing users over in row order
    // would fail the checks below.
    tap(u"c"_s);
    tap(u"a"_s);
    click(confirmButton());
    // Closed without a value, after the callback had the users.
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(depth(), m_baseDepth);
    QCOMPARE(m_receiver->calls, 1);
    QCOMPARE(m_receiver->received.size(), 2);
    QCOMPARE(m_receiver->received.at(0).objectId, u"c"_s);
    QCOMPARE(m_receiver->received.at(0).nickname, u"李雷"_s);
    QCOMPARE(m_receiver->received.at(1).objectId, u"a"_s);
    // The signature is an optional string, and QCOMPARE needs the same type on both sides, hence
    // the wrapped expected value. It also shows that whole users are handed over, not just ids.
    QCOMPARE(m_receiver->received.at(1).signature, std::optional<QString>(u"在开会"_s));
}

void TestUserSelectionPage::confirmWithoutAChoiceDoesNothing()
{
    auto result = openPickerWithReceiver();
    click(confirmButton());
    QCOMPARE(depth(), m_baseDepth + 1);
    // The task being unfinished shows that the page is not even on its way to closing, which the
    // depth alone might not reveal.
    QVERIFY(!result.isReady());
    QCOMPARE(m_receiver->calls, 0);

    // Everybody chosen: the callback gets the pseudo-user.
    tap(u"all"_s);
    click(confirmButton());
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(m_receiver->calls, 1);
    QCOMPARE(m_receiver->received.size(), 1);
    // Everybody reaches the callback as one user with the id "all", not as the list of all
    // candidates.
    QCOMPARE(m_receiver->received.constFirst().objectId, u"all"_s);
    QCOMPARE(m_receiver->received.constFirst().nickname, u"所有人"_s);
}

void TestUserSelectionPage::withoutACallbackConfirmOnlyCloses()
{
    // Uses openPicker() directly, which loads the scene itself. The arguments have no callback
    // entry, and confirming a choice must still close the page.
    auto result = openPicker({{u"users"_s, mentionCandidates()}});
    tap(u"b"_s);
    click(confirmButton());
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(depth(), m_baseDepth);
}

void TestUserSelectionPage::newArgumentsKeepTheChoice()
{
    auto result = openPickerWithReceiver();
    tap(u"a"_s);
    tap(u"b"_s);
    // The route's arguments read again, with one user fewer.
    selection()->setRouteArguments(QVariantMap{
        {u"users"_s, QVariantList{QVariant::fromValue(mentionUser(u"a"_s, u"Alice"_s))}},
        {u"onUsersSelected"_s,
         QVariant::fromValue(m_scene.engine()->newQObject(m_receiver.get()).property(u"usersSelected"_s))}});
    QCOMPARE(mentionRowIds(*selection()), (QStringList{u"all"_s, u"a"_s}));
    // Bob no longer has a row, but he stays chosen, so the choice is held apart from the rows.
    // Confirming then hands over a and b, with b still second.
    QCOMPARE(selection()->selectedCount(), 2);
    click(confirmButton());
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(m_receiver->received.size(), 2);
    QCOMPARE(m_receiver->received.at(1).objectId, u"b"_s);
}

void TestUserSelectionPage::backCallsNothing()
{
    auto result = openPickerWithReceiver();
    tap(u"a"_s);
    // A choice is made first so that there is something to discard. Going back and confirming both
    // end the task without a value, so only the call count tells them apart.
    click(itemNamed(page(), u"appBarBackButton"_s));
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(depth(), m_baseDepth);
    QCOMPARE(m_receiver->calls, 0);
}

// The moc include that follows supplies the meta-object code for the Q_OBJECT classes defined in
// this source file.
BREVANT_TEST_MAIN(TestUserSelectionPage)
#include "tst_user_selection_page.moc"
