/*
 * Drives a user list page through a real navigator scene and checks what it shows and what it
 * reports back. A test opens the page by pushing its QML URL with a title, users and a callback,
 * then acts on it by mouse, keyboard, model property or accessibility action. Results are read
 * from the page's row model, its items found by object name, and the ids gathered by the receiver.
 * The scene must be loaded before the callback is built, because the callback belongs to that
 * scene's engine, and the scene is dropped after every test.
 */
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const auto kUserListWidgetUrl = u"qrc:/Brevant/features/chat/widgets/UserListWidget.qml"_s;
} // namespace

// Receives the taps of the list: a method of a QObject seen through the engine.
class UserTapReceiver : public QObject
{
    Q_OBJECT
public:
    // The list passes the user as a QVariant; only its id is kept, so a test can compare taps as a
    // plain string list. A variant that holds no UserModel would add the id of a
    // default-constructed one.
    Q_INVOKABLE void tapped(const QVariant &user) { ids.append(user.value<UserModel>().objectId); }
    QStringList ids;
};

// The plain user list page: its search over nicknames, "无匹配用户", and a tap
// that reaches the caller while the page stays.
class TestUserListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after every test function and every data row, so rows of one table do not
    // see each other's scene or taps.
    void cleanup();

    void searchKeepsMatchingNicknames_data();
    void searchKeepsMatchingNicknames();
    void aTapReachesTheCallerAndThePageStays();
    void searchThroughTheField_data();
    void searchThroughTheField();
    void noUsersShowNoMatchAtOnce();
    void rowsAndDividers();
    void assistiveTechnologyPressesARow();

private:
    // An empty list means the three standard users, not a page without users.
    void open(const QVariantList &users = {});
    static QVariantList classUsers();
    static QString userListShotPath(const QString &name)
    {
        // The screenshot folder lies in the system temp directory and outlives the run, unlike
        // m_settingsDir, which is deleted with the test object. A later run overwrites the same
        // file name.
        const QString shots = QDir::temp().filePath(u"brevant-user-list-screens"_s);
        QDir().mkpath(shots);
        return QDir(shots).filePath(name);
    }
    QQuickItem *page() const;
    // Reads ids from the row model, not from the drawn items, so the result does not depend on
    // which rows have been created.
    QStringList shownIds() const;

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    UserTapReceiver m_receiver;
    // Navigator depth before the page was pushed; an open page is expected at this value plus one.
    int m_baseDepth = 0;
};

void TestUserListWidget::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_user_list_widget"_s);
    // Without explicit C++ ownership, newQObject() would hand this parentless object to the
    // JavaScript garbage collector, which could then delete a member of the test. It has to be set
    // before open() wraps the receiver.
    QQmlEngine::setObjectOwnership(&m_receiver, QQmlEngine::CppOwnership);
}

void TestUserListWidget::cleanup()
{
    // The scene goes first, so nothing in it can append another id after the list is cleared.
    m_scene.reset();
    m_receiver.ids.clear();
}

void TestUserListWidget::open(const QVariantList &given)
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    // Taken before the push, so that later checks compare with this start and not with a fixed
    // depth.
    m_baseDepth = root->depth();
    // Two nicknames share "al" in different case and the third is Chinese, which gives the search
    // rows both several matches and a single one.
    const QVariantList users = !given.isEmpty() ? given
                                                : QVariantList{QVariant::fromValue(pickerUser(u"a"_s, u"Alice"_s)),
                                                               QVariant::fromValue(pickerUser(u"b"_s, u"alan"_s)),
                                                               QVariant::fromValue(pickerUser(u"c"_s, u"李雷"_s))};
    // Reading the method as a property of the wrapped object yields a callable JavaScript value,
    // which can travel in the argument map like a QML function.
    const QJSValue tapped = m_scene.engine()->newQObject(&m_receiver).property(u"tapped"_s);
    // The push result arrives only when the page closes. No test here needs it, so an empty
    // handler takes it and open() can go on at once.
    QCoro::connect(CustomNavigator::of().push(QVariant(QUrl(kUserListWidgetUrl)),
                                              {{u"title"_s, u"群成员"_s},
                                               {u"users"_s, users},
                                               {u"tapped"_s, QVariant::fromValue(tapped)}}),
                   this, [](const QVariant &) {});
    // Depth alone is not enough: the stack view stays busy while its transition runs, and a click
    // computed from item positions would then aim at a moving page.
    QVERIFY(QTest::qWaitFor(
        [&] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }));
}

QQuickItem *TestUserListWidget::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    // Pages are indexed from zero, so the top one is at depth minus one.
    return root->pageAt(root->depth() - 1);
}

QStringList TestUserListWidget::shownIds() const
{
    return userListIds(*page()->findChild<UserListModel *>(u"userListRows"_s));
}

void TestUserListWidget::searchKeepsMatchingNicknames_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("everybody") << QString() << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // "AL" matches "Alice" and "alan" but not "李雷", so a and b remain in the order they were
    // given.
    QTest::newRow("any case, in the given order") << u"AL"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("Chinese") << u"雷"_s << QStringList{u"c"_s};
    QTest::newRow("nobody") << u"zz"_s << QStringList();
}

void TestUserListWidget::searchKeepsMatchingNicknames()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    open();
    // Sets the query on the model directly, leaving out the text field; searchThroughTheField()
    // covers the typed path.
    page()->findChild<QObject *>(u"userListRows"_s)->setProperty("query", query);
    QCOMPARE(shownIds(), ids);
    QTRY_COMPARE(itemNamed(page(), u"userListEmpty"_s)->isVisible(), ids.isEmpty());
}

void TestUserListWidget::aTapReachesTheCallerAndThePageStays()
{
    open();
    QQuickItem *row = nullptr;
    // Looked up again on each try until the row item exists. The inner parentheses mark the
    // assignment as intended.
    QTRY_VERIFY((row = itemNamed(page(), u"userListRow_c"_s)));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_COMPARE(m_receiver.ids, QStringList{u"c"_s});
    // Gives a page that wrongly closes on a tap time to start doing so before the depth is
    // compared.
    QTest::qWait(50);
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth + 1);
}

// Nicknames of mixed case, a signature that holds the query while its
// nickname does not, and a user without a signature.
QVariantList TestUserListWidget::classUsers()
{
    UserModel liLei = pickerUser(u"a"_s, u"li lei"_s);
    liLei.signature = u"班长"_s;
    UserModel alice = pickerUser(u"b"_s, u"ALICE"_s);
    UserModel wang = pickerUser(u"c"_s, u"王芳"_s);
    wang.signature = u"Li's friend"_s;
    UserModel bob = pickerUser(u"d"_s, u"Bob"_s);
    bob.signature = u""_s;
    return {QVariant::fromValue(liLei), QVariant::fromValue(alice), QVariant::fromValue(wang),
            QVariant::fromValue(bob)};
}

void TestUserListWidget::searchThroughTheField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ids");

    // "Li" is found in "li lei" and inside "ALICE". "王芳" has it only in the signature "Li's
    // friend", so c must stay out.
    QTest::newRow("Li: nicknames in any case, not a signature") << u"Li"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("nobody: 无匹配用户") << u"zz"_s << QStringList();
}

void TestUserListWidget::searchThroughTheField()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, ids);
    open(classUsers());
    QQuickItem *field = itemNamed(page(), u"userListSearch"_s);
    QVERIFY(field);
    field->forceActiveFocus();
    // keyClick() takes a Latin-1 char, and toLatin1() gives 0 for other characters, so the typed
    // column can hold only Latin-1 text.
    for (const QChar c : typed)
        QTest::keyClick(m_scene.window(), c.toLatin1());
    QTRY_COMPARE(shownIds(), ids);
    QQuickItem *empty = itemNamed(page(), u"userListEmpty"_s);
    QTRY_COMPARE(empty->isVisible(), ids.isEmpty());
    QCOMPARE(empty->property("text").toString(), u"无匹配用户"_s);

    // Clearing the field shows everybody again, in the given order.
    QQuickItem *clear = itemNamed(field, u"clearButton"_s);
    QTRY_VERIFY(clear && clear->isVisible());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {},
                      clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QTRY_COMPARE(shownIds(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    QVERIFY(!empty->isVisible());
}

void TestUserListWidget::noUsersShowNoMatchAtOnce()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    const int depth = root->depth();
    // Pushes the page itself because open() replaces an empty list with the standard users. No
    // callback is passed, since there is no row to tap.
    QCoro::connect(CustomNavigator::of().push(QVariant(QUrl(kUserListWidgetUrl)),
                                              {{u"title"_s, u"选择管理员"_s}, {u"users"_s, QVariantList()}}),
                   this, [](const QVariant &) {});
    QTRY_COMPARE(root->depth(), depth + 1);
    QQuickItem *empty = itemNamed(page(), u"userListEmpty"_s);
    QVERIFY(empty);
    QTRY_VERIFY(empty->isVisible());
}

void TestUserListWidget::rowsAndDividers()
{
    open(classUsers());
    QQuickItem *field = itemNamed(page(), u"userListSearch"_s);
    // The field: 16 from the sides, 8 above and below.
    QCOMPARE(field->mapToItem(page(), QPointF(0, 0)).x(), 16.0);
    // The right margin is the page width minus the field's right edge, mapped into page
    // coordinates.
    QCOMPARE(page()->width() - field->mapToItem(page(), QPointF(field->width(), 0)).x(), 16.0);
    QQuickItem *list = itemNamed(page(), u"userListView"_s);
    // The gap between the field's bottom edge and the list's top edge, both in page coordinates.
    QCOMPARE(list->mapToItem(page(), QPointF(0, 0)).y() - field->mapToItem(page(), QPointF(0, field->height())).y(),
             8.0);

    QQuickItem *rows[4] = {};
    // Ids run from a to d, so index i finds userListRow_a for 0 and userListRow_d for 3.
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY((rows[i] = itemNamed(page(), u"userListRow_"_s + QChar(u'a' + i))));
    for (int i = 0; i < 4; ++i) {
        QQuickItem *nickname = itemNamed(rows[i], u"userListNickname"_s);
        QVERIFY(nickname->property("font").value<QFont>().bold());
        // Dividers between rows, none under the last, 70 in from the left.
        QQuickItem *divider = itemNamed(rows[i], u"userListDivider"_s);
        QCOMPARE(divider->isVisible(), i < 3);
        QCOMPARE(divider->x(), 70.0);
    }
    // A signature is the subtitle; without one there is no second line.
    QQuickItem *signature = itemNamed(rows[0], u"userListSignature"_s);
    QVERIFY(signature->isVisible());
    QCOMPARE(signature->property("text").toString(), u"班长"_s);
    QVERIFY(!itemNamed(rows[1], u"userListSignature"_s)->isVisible());
    QVERIFY(!itemNamed(rows[3], u"userListSignature"_s)->isVisible());

    // Narrowing to two rows takes the divider off the new last one.
    page()->findChild<QObject *>(u"userListRows"_s)->setProperty("query", u"li"_s);
    // "li" keeps a and b, so b becomes the last row and loses its divider. Emptying the query puts
    // c and d below it again and the divider returns.
    QTRY_VERIFY(!itemNamed(itemNamed(page(), u"userListRow_b"_s), u"userListDivider"_s)->isVisible());
    page()->findChild<QObject *>(u"userListRows"_s)->setProperty("query", QString());
    QTRY_VERIFY(itemNamed(itemNamed(page(), u"userListRow_b"_s), u"userListDivider"_s)->isVisible());
    // A frame has to be drawn after the query is reset, or the grab could still show the narrowed
    // list.
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    QVERIFY(m_scene.window()->grabWindow().save(userListShotPath(u"user-list.png"_s)));
}

void TestUserListWidget::assistiveTechnologyPressesARow()
{
    open(classUsers());
    const QStringList entries = accessibleEntries(m_scene.window());
    // Entries are compared as "role:name", with the role as its number. A row's name is the
    // nickname, joined to the signature by a full-width comma when there is one.
    const QString button = QString::number(int(QAccessible::Button)) + u':';
    QVERIFY2(entries.contains(button + u"li lei，班长"_s), qPrintable(entries.join(u", "_s)));
    QVERIFY(entries.contains(button + u"ALICE"_s));
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = itemNamed(page(), u"userListRow_b"_s)));
    // Presses through the accessibility interface without any mouse event; it must reach the same
    // callback as a click and also leave the page open.
    QAccessible::queryAccessibleInterface(row)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_receiver.ids, QStringList{u"b"_s});
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth + 1);
}

// The moc include below is needed because the Q_OBJECT classes are defined in this source file and
// not in a header.
BREVANT_TEST_MAIN(TestUserListWidget)
#include "tst_user_list_widget.moc"
