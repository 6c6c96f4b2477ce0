#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "features/chat/member_select_model.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/widgets/chat_menu_controller.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
UserModel pickerUser(const QString &id, const QString &nickname)
{
    UserModel user;
    user.objectId = id;
    user.nickname = nickname;
    return user;
}

// Four candidates in the caller's order; "li" matches the first and the third.
QVariantList pickerCandidates()
{
    return {QVariant::fromValue(pickerUser(u"u1"_s, u"Li Lei"_s)),
            QVariant::fromValue(pickerUser(u"u2"_s, u"Han Meimei"_s)),
            QVariant::fromValue(pickerUser(u"u3"_s, u"LILY"_s)), QVariant::fromValue(pickerUser(u"u4"_s, u"王丽"_s))};
}

QStringList rowIds(const MemberSelectModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), MemberSelectModel::ObjectIdRole).toString());
    return ids;
}

QStringList userIds(const QVariant &users)
{
    QStringList ids;
    for (const QVariant &user : users.toList())
        ids.append(user.value<UserModel>().objectId);
    return ids;
}
} // namespace

// The member picker: search, ticking, select-all over what the search shows,
// and the page's result: the chosen users in candidate order on confirm,
// nothing on a confirm without a choice, none on back.
class TestMemberSelectPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void searchAndSelectAll();
    void remarkNames_data();
    void remarkNames();
    void confirmGivesTheChosenUsers();
    void backGivesNone();
    void noCandidatesShowTheEmptyText();

private:
    // Pushes the picker on the root navigator of a fresh navigator scene.
    QCoro::Task<QVariant> openPicker(const QVariantList &members);
    QQuickItem *page() const;
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    void click(QQuickItem *target);

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // The root navigator's depth under the picker.
    int m_baseDepth = 0;
};

void TestMemberSelectPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_member_select_page"_s);
}

void TestMemberSelectPage::cleanup()
{
    m_scene.reset();
}

QCoro::Task<QVariant> TestMemberSelectPage::openPicker(const QVariantList &members)
{
    if (!m_scene.load(navigatorScene(u"/empty"_s))) qWarning().noquote() << m_scene.errorString();
    QVariantMap properties{{u"members"_s, members},
                           {u"title"_s, u"选择成员"_s},
                           {u"emptyText"_s, u"暂无联系人"_s},
                           {u"confirmText"_s, u"确定"_s},
                           {u"remarkNames"_s, QVariantMap{{u"u2"_s, u"同桌"_s}}}};
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    m_baseDepth = root->depth();
    auto result = CustomNavigator::of().push(QVariant(ChatMenuController::memberSelectPageUrl()), properties);
    QTest::qWaitFor(
        [this, root] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); });
    return result;
}

QQuickItem *TestMemberSelectPage::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    return root->pageAt(root->depth() - 1);
}

void TestMemberSelectPage::click(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestMemberSelectPage::searchAndSelectAll()
{
    MemberSelectModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMembers(pickerCandidates());
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u2"_s, u"u3"_s, u"u4"_s}));
    model.toggle(1);
    QCOMPARE(model.selectedCount(), 1);
    QVERIFY(!model.isAllSelected());

    // The search is on the nickname, either case; the rows keep the candidates' order.
    model.setSearchText(u"li"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u3"_s}));
    // Select-all chooses what the search shows, and leaves the hidden choice alone.
    model.toggleSelectAll();
    QVERIFY(model.isAllSelected());
    QCOMPARE(userIds(model.chosenUsers()), (QStringList{u"u1"_s, u"u2"_s, u"u3"_s}));

    // A wider search: not everything shown is chosen any more.
    model.setSearchText(u"L"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u3"_s}));
    model.setSearchText(QString());
    QCOMPARE(rowIds(model), (QStringList{u"u1"_s, u"u2"_s, u"u3"_s, u"u4"_s}));
    QVERIFY(!model.isAllSelected());
    QVERIFY(!model.data(model.index(3), MemberSelectModel::SelectedRole).toBool());

    // Unselecting all while searching unchooses only the matching users.
    model.setSearchText(u"丽"_s);
    QCOMPARE(rowIds(model), (QStringList{u"u4"_s}));
    model.toggle(0);
    QVERIFY(model.isAllSelected());
    model.setSearchText(u"LI"_s);
    model.toggleSelectAll();
    QCOMPARE(userIds(model.chosenUsers()), (QStringList{u"u2"_s, u"u4"_s}));

    // Nothing matches: nothing to select.
    model.setSearchText(u"zz"_s);
    QCOMPARE(model.count(), 0);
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
    QTest::newRow("one equal to the nickname is not") << u"Han Meimei"_s << QString();
}

void TestMemberSelectPage::remarkNames()
{
    QFETCH(QString, remark);
    QFETCH(QString, shown);

    MemberSelectModel model;
    model.setMembers(pickerCandidates());
    model.setRemarkNames({{u"u2"_s, remark}});
    QCOMPARE(model.data(model.index(1), MemberSelectModel::RemarkNameRole).toString(), shown);
    QCOMPARE(model.data(model.index(0), MemberSelectModel::RemarkNameRole).toString(), QString());
}

void TestMemberSelectPage::confirmGivesTheChosenUsers()
{
    auto result = openPicker(pickerCandidates());
    QQuickItem *confirm = itemNamed(pageItem(u"memberConfirmBar"_s), u"bottomActionButton"_s);
    QQuickItem *title = itemNamed(page(), u"appBarTitle"_s);
    QCOMPARE(title->property("text").toString(), u"选择成员 (0)"_s);

    // Confirming with nothing chosen does nothing.
    click(confirm);
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth + 1);
    QVERIFY(!result.isReady());

    // Ticked by tapping the rows, the later one first.
    click(pageItem(u"memberRow_u3"_s));
    click(pageItem(u"memberRow_u1"_s));
    QCOMPARE(title->property("text").toString(), u"选择成员 (2)"_s);
    QVERIFY(itemNamed(pageItem(u"memberRow_u1"_s), u"memberCheckBox"_s)->property("checked").toBool());
    // The subtitle shows the caller's remark name.
    QQuickItem *row = pageItem(u"memberRow_u2"_s);
    QCOMPARE(row->property("remarkName").toString(), u"同桌"_s);

    click(confirm);
    const QVariant chosen = runTask(std::move(result));
    QCOMPARE(userIds(chosen), (QStringList{u"u1"_s, u"u3"_s}));
    QCOMPARE(chosen.toList().constFirst().value<UserModel>().nickname, u"Li Lei"_s);
}

void TestMemberSelectPage::backGivesNone()
{
    auto result = openPicker(pickerCandidates());
    click(pageItem(u"memberRow_u1"_s));

    click(itemNamed(page(), u"appBarBackButton"_s));
    const QVariant none = runTask(std::move(result));
    QVERIFY(!none.isValid());
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth);
}

void TestMemberSelectPage::noCandidatesShowTheEmptyText()
{
    auto result = openPicker({});
    QQuickItem *empty = pageItem(u"memberEmptyState"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyWidgetMessage"_s)->property("text").toString(), u"暂无联系人"_s);
    QVERIFY(!pageItem(u"memberList"_s)->isVisible());
    CustomNavigator::of().pop();
    QVERIFY(!runTask(std::move(result)).isValid());
}

BREVANT_TEST_MAIN(TestMemberSelectPage)
#include "tst_member_select_page.moc"
