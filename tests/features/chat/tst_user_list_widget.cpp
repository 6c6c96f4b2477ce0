#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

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
    void cleanup();

    void searchKeepsMatchingNicknames_data();
    void searchKeepsMatchingNicknames();
    void aTapReachesTheCallerAndThePageStays();

private:
    void open();
    QQuickItem *page() const;
    QStringList shownIds() const;

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    UserTapReceiver m_receiver;
    int m_baseDepth = 0;
};

void TestUserListWidget::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_user_list_widget"_s);
    QQmlEngine::setObjectOwnership(&m_receiver, QQmlEngine::CppOwnership);
}

void TestUserListWidget::cleanup()
{
    m_scene.reset();
    m_receiver.ids.clear();
}

void TestUserListWidget::open()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    m_baseDepth = root->depth();
    const QVariantList users{QVariant::fromValue(pickerUser(u"a"_s, u"Alice"_s)),
                             QVariant::fromValue(pickerUser(u"b"_s, u"alan"_s)),
                             QVariant::fromValue(pickerUser(u"c"_s, u"李雷"_s))};
    const QJSValue tapped = m_scene.engine()->newQObject(&m_receiver).property(u"tapped"_s);
    QCoro::connect(CustomNavigator::of().push(QVariant(QUrl(kUserListWidgetUrl)),
                                              {{u"title"_s, u"群成员"_s},
                                               {u"users"_s, users},
                                               {u"tapped"_s, QVariant::fromValue(tapped)}}),
                   this, [](const QVariant &) {});
    QVERIFY(QTest::qWaitFor(
        [&] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }));
}

QQuickItem *TestUserListWidget::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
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
    QTest::newRow("any case, in the given order") << u"AL"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("Chinese") << u"雷"_s << QStringList{u"c"_s};
    QTest::newRow("nobody") << u"zz"_s << QStringList();
}

void TestUserListWidget::searchKeepsMatchingNicknames()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    open();
    page()->findChild<QObject *>(u"userListRows"_s)->setProperty("query", query);
    QCOMPARE(shownIds(), ids);
    QTRY_COMPARE(itemNamed(page(), u"userListEmpty"_s)->isVisible(), ids.isEmpty());
}

void TestUserListWidget::aTapReachesTheCallerAndThePageStays()
{
    open();
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = itemNamed(page(), u"userListRow_c"_s)));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_COMPARE(m_receiver.ids, QStringList{u"c"_s});
    QTest::qWait(50);
    QCOMPARE(sceneRootNavigator(m_scene.window())->depth(), m_baseDepth + 1);
}

BREVANT_TEST_MAIN(TestUserListWidget)
#include "tst_user_list_widget.moc"
