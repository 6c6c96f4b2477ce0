/*
 * Drives the group list in a real window against a fake server and reads the outcome back from the
 * QML items by their object names. Tests go through openPage(), which builds a new fixture, gives
 * the server its records, signs in or starts signed out, and then pushes the route. Loading and
 * drawing go on in the event loop, so the tests wait for a condition before they look at items.
 * One fixed clock serves the whole run, and the ages of the records count back from it.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "features/chat/chat_provider.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// groupRecord() counts minutesAgo back from this instant, and initTestCase() makes it the app's
// present.
const QDateTime kGroupsNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kGroupsLoadMs = 30'000;

// A group conversation of the signed-in user, `members` strong, named as given (none for a null name).
QJsonObject groupRecord(const QString &infoId, const QString &name, const QString &infoName, int members,
                        int minutesAgo)
{
    // The conversation's own id is the info id plus "_me": "g-a" gives "g-a_me". tile() builds its
    // object name by the same rule.
    QJsonObject record =
        FakeChatRoutes::conversationRecord(infoId + u"_me"_s, infoId, kGroupsNow.addSecs(-60 * minutesAgo));
    // A null QString is sent as JSON null, while an empty but non-null one would go out as "".
    record.insert(u"name"_s, name.isNull() ? QJsonValue() : QJsonValue(name));
    // toObject() returns a copy, so the changed info has to be inserted into the record again
    // below.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"name"_s, infoName.isNull() ? QJsonValue() : QJsonValue(infoName));
    QJsonArray ids;
    for (int i = 0; i < members; ++i)
        ids.append(u"u-%1"_s.arg(i));
    // The ids run from u-0, so members = 3 gives u-0, u-1 and u-2, and the row is expected to say
    // "3人".
    info.insert(u"members"_s, ids);
    record.insert(u"info"_s, info);
    return record;
}
} // namespace

// The group list on "/group-list" over the fake server: it loads the
// conversations once drawn, shows the groups in the store's order with
// their names and sizes, says when there are none, and opens a group's chat.
class TestGroupListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void groupsInTheStoreOrder();
    void noGroups();
    void aTapOpensTheChat();
    void signedOutGoesToTheLogin();
    void screenForLookingAt();

private:
    bool openPage(const QList<QJsonObject> &conversations, bool signedIn = true);
    // Asked anew on each call, because the page on top changes: after a tap it is the chat.
    QQuickItem *page() const { return m_f->homePage(); }
    QQuickItem *tile(const QString &infoId) const { return itemNamed(page(), u"groupTile_"_s + infoId + u"_me"_s); }

    // Declared before m_f, so the directory is removed only after the fixture is destroyed.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
};

void TestGroupListPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_group_list_page"_s);
    Clock::setNowForTesting([] { return kGroupsNow; });
}

void TestGroupListPage::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestGroupListPage::cleanup()
{
    // QtTest calls this after a failed test too, so no window or session reaches the next one.
    m_f.reset();
}

bool TestGroupListPage::openPage(const QList<QJsonObject> &conversations, bool signedIn)
{
    // make_unique builds the new fixture before the assignment destroys an old one; cleanup() has
    // emptied m_f by then, so two never exist side by side.
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 700);
    // The records go in before the page is pushed, so its first load already finds them.
    for (const QJsonObject &record : conversations)
        m_f->chatRoutes.addConversation(record);
    if (signedIn)
        m_f->signIn();
    else
        m_f->startSignedOut();
    // The push is not awaited: its result goes to an empty callback, and arrival is read from the
    // route names instead.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::groupList()), m_f->scene.window(),
                   [](const QVariant &) {});
    if (!signedIn) return true;
    // The route has to arrive before its content is looked for; each of the two waits has the full
    // time limit to itself.
    return QTest::qWaitFor([&] { return m_f->routeNames().endsWith(u"/group-list"_s); }, kGroupsLoadMs) &&
           QTest::qWaitFor([&] { return itemNamed(page(), u"groupList"_s); }, kGroupsLoadMs);
}

// Only groups, in the store's order, each with its name ("群聊" without one) and size.
void TestGroupListPage::groupsInTheStoreOrder()
{
    QJsonObject single = FakeChatRoutes::conversationRecord(u"s1_me"_s, u"s1"_s, kGroupsNow);
    // The type stands both in the record and in its info, so both are changed to make it a single
    // chat.
    single.insert(u"type"_s, u"single"_s);
    QJsonObject singleInfo = single.value("info"_L1).toObject();
    singleInfo.insert(u"type"_s, u"single"_s);
    single.insert(u"info"_s, singleInfo);
    // The single chat is the newest of the four, so it would come first if it were not left out.
    QVERIFY(openPage({groupRecord(u"g-named"_s, u"读书会"_s, u"旧名"_s, 3, 1), single,
                      groupRecord(u"g-info"_s, QString(), u"项目组"_s, 12, 2),
                      groupRecord(u"g-none"_s, QString(), QString(), 1, 3)}));
    // Once the last row exists, the loop can look up the earlier ones without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(tile(u"g-none"_s), kGroupsLoadMs);
    QVERIFY(m_f->server.requestsTo(u"conversation/list"_s).size() >= 1);
    QVERIFY(!itemNamed(page(), u"groupTile_s1_me"_s));

    const QStringList ids{u"g-named"_s, u"g-info"_s, u"g-none"_s};
    // The conversation's own name wins over the info's ("读书会", not "旧名"), then the info's name is
    // used, then "群聊".
    const QStringList names{u"读书会"_s, u"项目组"_s, u"群聊"_s};
    const QStringList counts{u"3人"_s, u"12人"_s, u"1人"_s};
    // Starts below zero so that a first row at y = 0 passes; from then on each row must lie
    // strictly lower than the one before.
    qreal previousY = -1;
    for (int i = 0; i < ids.size(); ++i) {
        QQuickItem *row = tile(ids.at(i));
        QVERIFY(row);
        QCOMPARE(itemNamed(row, u"groupName"_s)->property("text").toString(), names.at(i));
        QCOMPARE(itemNamed(row, u"groupMemberCount"_s)->property("text").toString(), counts.at(i));
        const qreal y = row->mapToScene(QPointF()).y();
        QVERIFY(y > previousY);
        previousY = y;
    }
    QVERIFY(!itemNamed(page(), u"groupsEmpty"_s)->isVisible());
}

void TestGroupListPage::noGroups()
{
    QVERIFY(openPage({}));
    // openPage() does not wait for the server call, so the empty state is judged only after the
    // request has been made.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->server.requestsTo(u"conversation/list"_s).size() >= 1, kGroupsLoadMs);
    QQuickItem *empty = itemNamed(page(), u"groupsEmpty"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyStateMessage"_s)->property("text").toString(), u"暂无群聊"_s);
    QCOMPARE(itemNamed(empty, u"emptyStateIcon"_s)->property("size").toReal(), 64.0);
}

// A tap pushes "/chat" with that conversation; the list stays below it.
void TestGroupListPage::aTapOpensTheChat()
{
    QVERIFY(
        openPage({groupRecord(u"g-a"_s, u"甲"_s, QString(), 3, 1), groupRecord(u"g-b"_s, u"乙"_s, QString(), 4, 2)}));
    QQuickItem *row = nullptr;
    // The macro repeats the assignment until a row is found; the inner parentheses mark it as
    // intended.
    QTRY_VERIFY_WITH_TIMEOUT((row = tile(u"g-b"_s)), kGroupsLoadMs);
    // The click goes to fixed window coordinates, so the row gets time to settle before its centre
    // is computed.
    QTest::qWait(300);
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_COMPARE(m_f->routeNames().constLast(), u"/chat"_s);
    QCOMPARE(m_f->routeNames().at(m_f->routeNames().size() - 2), u"/group-list"_s);
    QQuickItem *chat = m_f->homePage();
    QTRY_COMPARE(chat->property("conversation").value<ConversationModel>().objectId, u"g-b_me"_s);
    // The chat screen lists the open conversation: the tapped group is it.
    QCOMPARE(m_f->chat->currentConversationInfoId().value_or(QString()), u"g-b"_s);
}

void TestGroupListPage::signedOutGoesToTheLogin()
{
    QVERIFY(openPage({}, false));
    // The whole route list must be the login alone, so the group list may not remain below it.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames(), QStringList{AppRoutes::login()}, kGroupsLoadMs);
}

void TestGroupListPage::screenForLookingAt()
{
    QVERIFY(openPage({groupRecord(u"g-a"_s, u"周末徒步"_s, QString(), 8, 1),
                      groupRecord(u"g-b"_s, QString(), u"项目组"_s, 3, 2),
                      groupRecord(u"g-c"_s, QString(), QString(), 2, 3)}));
    QTRY_VERIFY_WITH_TIMEOUT(tile(u"g-c"_s), kGroupsLoadMs);
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    // Nothing is compared with a reference; the test asks only that the picture can be saved. It
    // stays in the temporary folder for a person to view.
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"group-list.png"_s)));
}

BREVANT_TEST_MAIN(TestGroupListPage)
#include "tst_group_list_page.moc"
