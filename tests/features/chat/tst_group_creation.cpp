#include "chat_fixture.h"
#include "core/api/api_reply.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/services/app_badge_service.h"
#include "fake_chat_routes.h"
#include "fake_launcher_badge.h"
#include "features/chat/chat_provider.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QDateTime kGroupTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kCreatePath = QString::fromLatin1(FakeChatRoutes::kCreateConversationPath);
const QString kGroupListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);

// The user's record `id` of the conversation "i_<id>", updated `secondsAgo` before kGroupTime.
QJsonObject heldRecord(const QString &id, int unread, int secondsAgo, bool muted = false)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(id, u"i_"_s + id, kGroupTime.addSecs(-secondsAgo));
    record.insert(u"unreadCount"_s, unread);
    record.insert(u"isMute"_s, muted);
    return record;
}

int unreadOf(const ChatProvider &store, const QString &id)
{
    for (const ConversationModel &conversation : store.conversations())
        if (conversation.objectId == id) return conversation.unreadCount;
    return -1;
}
} // namespace

// Starting a group chat against the fake server: the request, the new
// group in the store, the refusals that give none, a sign-out while the
// request is out; and the open conversation: its unread count, the launcher
// badge, the merges that follow, sign-out.
class TestGroupCreation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsTheGroupAndStoresIt();
    void failedCreationGivesNone_data();
    void failedCreationGivesNone();
    void signOutDuringCreationDropsTheGroup();
    void openConversationHasNothingUnread();
    void addConversationReplacesByInfoId();

private:
    std::unique_ptr<ChatFixture> m_f;
    FakeLauncherBadge m_launcher;
    std::unique_ptr<AppBadgeService> m_badge;
};

void TestGroupCreation::init()
{
    m_f = std::make_unique<ChatFixture>();
    QVERIFY(m_f->start());
    m_launcher = FakeLauncherBadge();
    m_badge = std::make_unique<AppBadgeService>(m_launcher);
    m_f->store->setAppBadgeService(*m_badge);
}

void TestGroupCreation::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_f.reset();
    m_badge.reset();
}

void TestGroupCreation::createsTheGroupAndStoresIt()
{
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    const std::optional<ConversationModel> group =
        runTask(m_f->store->createGroupConversation({u"u-hanmeimei"_s, u"u-lily"_s}));

    QVERIFY(group);
    const QList<FakeRequest> requests = m_f->session.server.requestsTo(kCreatePath);
    QCOMPARE(requests.size(), 1);
    QVERIFY2(requests.constFirst().decryptedBody, qPrintable(requests.constFirst().decryptError));
    QCOMPARE(requests.constFirst().json(),
             QJsonValue(QJsonObject{{u"conversationType"_s, u"group"_s},
                                    {u"members"_s, QJsonArray{u"u-hanmeimei"_s, u"u-lily"_s}},
                                    {u"name"_s, u"群聊"_s}}));
    // The conversation the server made, in the store under its info id.
    QCOMPARE(group->objectId, u"c_group_1"_s);
    QCOMPARE(group->info.objectId, u"g_1"_s);
    QCOMPARE(group->info.name, u"群聊"_s);
    QCOMPARE(m_f->store->conversations().size(), 1);
    QCOMPARE(m_f->store->conversations().constFirst(), *group);
    QCOMPARE(changed.size(), 1);
    // Creating does not open it.
    QVERIFY(!m_f->store->currentConversationId());
}

void TestGroupCreation::failedCreationGivesNone_data()
{
    QTest::addColumn<QJsonValue>("reply"); // undefined: the connection drops
    QTest::addColumn<QString>("logged");

    QTest::newRow("the server's message")
        << QJsonValue(QJsonObject{{u"code"_s, 403}, {u"message"_s, u"无权创建群聊"_s}}) << u"无权创建群聊"_s;
    QTest::newRow("no message: the default") << QJsonValue(QJsonObject{{u"code"_s, 500}}) << u"创建群聊失败"_s;
    QTest::newRow("code 401") << QJsonValue(QJsonObject{{u"code"_s, 401}, {u"message"_s, u"登录已过期"_s}})
                              << u"登录已过期"_s;
    // A success without the new conversation cannot be shown.
    QTest::newRow("no conversation in the reply")
        << QJsonValue(QJsonObject{{u"code"_s, 200}, {u"message"_s, u"success"_s}}) << QString();
    QTest::newRow("an unreadable conversation")
        << QJsonValue(QJsonObject{{u"code"_s, 200}, {u"data"_s, QJsonObject{{u"objectId"_s, 42}}}}) << QString();
    QTest::newRow("connection dropped") << QJsonValue(QJsonValue::Undefined) << QString();
}

void TestGroupCreation::failedCreationGivesNone()
{
    QFETCH(QJsonValue, reply);
    QFETCH(QString, logged);
    ApiReply::setUnauthorizedHandler([] {});
    FakeResponse response = FakeResponse::json(reply);
    response.dropConnection = reply.isUndefined();
    m_f->routes.setReply(kCreatePath, response);
    LogCapture log;
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    const std::optional<ConversationModel> group = runTask(m_f->store->createGroupConversation({u"u-hanmeimei"_s}));

    QVERIFY(!group);
    QVERIFY(m_f->store->conversations().isEmpty());
    QCOMPARE(changed.size(), 1);
    QVERIFY2(log.contains(u"创建群聊失败: "_s + logged), qPrintable(log.joined()));
}

void TestGroupCreation::signOutDuringCreationDropsTheGroup()
{
    FakeResponse slow = FakeResponse::envelope(
        200, u"success"_s, FakeChatRoutes::conversationRecord(u"c_late"_s, u"g_late"_s, kGroupTime));
    slow.delay = 200ms;
    m_f->routes.setReply(kCreatePath, slow);
    auto creation = m_f->store->createGroupConversation({u"u-hanmeimei"_s});
    QTRY_COMPARE(m_f->session.server.requestsTo(kCreatePath).size(), 1);

    m_f->store->clear();
    const std::optional<ConversationModel> group = runTask(std::move(creation));

    QVERIFY(!group);
    QVERIFY(m_f->store->conversations().isEmpty());
}

void TestGroupCreation::openConversationHasNothingUnread()
{
    m_f->routes.addConversation(heldRecord(u"a"_s, 3, 10));
    m_f->routes.addConversation(heldRecord(u"b"_s, 2, 20, true));
    m_f->routes.addConversation(heldRecord(u"c"_s, 4, 30));
    runTask(m_f->store->loadConversations());
    QCOMPARE(m_f->store->getTotalUnreadCount(), 7);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    // Opened by its record's objectId: both ids are the open one's.
    m_f->store->setCurrentConversation(m_f->store->conversations().at(0));
    QCOMPARE(m_f->store->currentConversationId(), u"a"_s);
    QCOMPARE(m_f->store->currentConversationInfoId(), u"i_a"_s);
    QVERIFY(m_f->store->isCurrentConversation(u"a"_s) && m_f->store->isCurrentConversation(u"i_a"_s));
    QVERIFY(!m_f->store->isCurrentConversation(u"c"_s));
    QCOMPARE(unreadOf(*m_f->store, u"a"_s), 0);
    QVERIFY(changed.size() >= 1);
    // The badge follows the total of the conversations that are not muted.
    QCOMPARE(m_launcher.counts, (QList<qint64>{4}));

    // With only a muted conversation left unread, the badge is cleared rather than set to 0.
    m_f->store->setCurrentConversation(m_f->store->conversations().at(2));
    QCOMPARE(unreadOf(*m_f->store, u"c"_s), 0);
    QCOMPARE(m_launcher.clears, 1);
    QCOMPARE(m_launcher.counts, (QList<qint64>{4}));

    // The server's later count of the open conversation is not taken; the others' are.
    m_f->routes.addConversation(heldRecord(u"c"_s, 6, -10));
    m_f->routes.addConversation(heldRecord(u"a"_s, 5, -20));
    runTask(m_f->store->loadConversations());
    QCOMPARE(m_f->session.server.requestsTo(kGroupListPath).size(), 2);
    QCOMPARE(unreadOf(*m_f->store, u"c"_s), 0);
    QCOMPARE(unreadOf(*m_f->store, u"a"_s), 5);

    // Sign-out forgets the open conversation.
    m_f->store->clear();
    QVERIFY(!m_f->store->currentConversationId() && !m_f->store->currentConversationInfoId());
    QVERIFY(!m_f->store->isCurrentConversation(u"c"_s));
}

void TestGroupCreation::addConversationReplacesByInfoId()
{
    m_f->routes.addConversation(heldRecord(u"a"_s, 3, 10));
    runTask(m_f->store->loadConversations());
    m_f->store->setCurrentConversation(m_f->store->conversations().constFirst());
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    // The same shared conversation under another record: it replaces the held
    // one, and being the open conversation it keeps nothing unread.
    ConversationModel other = ConversationModel::fromJson(heldRecord(u"a"_s, 9, 0));
    other.objectId = u"a2"_s;
    m_f->store->addConversation(other);

    QCOMPARE(m_f->store->conversations().size(), 1);
    QCOMPARE(m_f->store->conversations().constFirst().objectId, u"a2"_s);
    QCOMPARE(m_f->store->conversations().constFirst().unreadCount, 0);
    QCOMPARE(changed.size(), 1);

    // A new one is taken as it comes.
    m_f->store->addConversation(ConversationModel::fromJson(heldRecord(u"d"_s, 2, 5)));
    QCOMPARE(m_f->store->conversations().size(), 2);
    QCOMPARE(unreadOf(*m_f->store, u"d"_s), 2);
}

BREVANT_TEST_GUILESS_MAIN(TestGroupCreation)
#include "tst_group_creation.moc"
