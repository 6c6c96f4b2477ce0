#include "api_error_text.h"
#include "core/api/api_reply.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/models/conversation_model.h"
#include "core/models/model_parse_error.h"
#include "fake_chat_routes.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
enum class ChatCall { conversationList, pendingCalls };

const QDateTime kChatApiTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

QString chatCallPath(ChatCall call)
{
    return QString::fromLatin1(call == ChatCall::conversationList ? FakeChatRoutes::kConversationListPath
                                                                  : FakeChatRoutes::kPendingCallsPath);
}

std::optional<IsoDateTime> optionalTime(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    return IsoDateTime::parse(text);
}
} // namespace

Q_DECLARE_METATYPE(ChatCall)

// The chat's two list calls against the fake server over a sealed session:
// the bodies they send, how they read the reply's list and how they fail.
class TestChatApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conversationListBody_data();
    void conversationListBody();
    void conversationListReply_data();
    void conversationListReply();
    void pendingCalls_data();
    void pendingCalls();
    void failures_data();
    void failures();
    void unreadableData_data();
    void unreadableData();

private:
    QCoro::Task<> call(ChatCall call);

    std::unique_ptr<SessionFixture> m_session;
    std::unique_ptr<FakeChatRoutes> m_routes;
    std::unique_ptr<ConversationApi> m_conversations;
    std::unique_ptr<MessageApi> m_messages;
};

void TestChatApi::init()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
    m_routes = std::make_unique<FakeChatRoutes>(m_session->server);
    m_session->signInDirectly();
    m_conversations = std::make_unique<ConversationApi>(m_session->api);
    m_messages = std::make_unique<MessageApi>(m_session->api);
}

void TestChatApi::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_messages.reset();
    m_conversations.reset();
    m_routes.reset();
    m_session.reset();
}

QCoro::Task<> TestChatApi::call(ChatCall call)
{
    if (call == ChatCall::conversationList)
        co_await m_conversations->getConversationList();
    else
        co_await m_messages->getPendingCalls(0);
}

void TestChatApi::conversationListBody_data()
{
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QJsonObject>("body");

    QTest::newRow("no bounds: the page size alone") << QString() << QString() << QJsonObject{{u"pageSize"_s, 20}};
    QTest::newRow("changed since: endTime, to the microsecond")
        << QString() << u"2026-03-04T05:06:07.089123Z"_s
        << QJsonObject{{u"pageSize"_s, 20}, {u"endTime"_s, u"2026-03-04T05:06:07.089123Z"_s}};
    QTest::newRow("older than: startTime")
        << u"2026-03-04T13:06:07+08:00"_s << QString()
        << QJsonObject{{u"pageSize"_s, 20}, {u"startTime"_s, u"2026-03-04T05:06:07.000Z"_s}};
    QTest::newRow("both bounds") << u"2026-03-04T05:06:07.5Z"_s << u"2026-03-01T00:00:00Z"_s
                                 << QJsonObject{{u"pageSize"_s, 20},
                                                {u"startTime"_s, u"2026-03-04T05:06:07.500Z"_s},
                                                {u"endTime"_s, u"2026-03-01T00:00:00.000Z"_s}};
}

void TestChatApi::conversationListBody()
{
    QFETCH(QString, startTime);
    QFETCH(QString, endTime);
    QFETCH(QJsonObject, body);

    runTask(m_conversations->getConversationList(optionalTime(startTime), optionalTime(endTime)));

    const QList<FakeRequest> requests = m_session->server.requestsTo(chatCallPath(ChatCall::conversationList));
    QCOMPARE(requests.size(), 1);
    QVERIFY2(requests.constFirst().decryptedBody, qPrintable(requests.constFirst().decryptError));
    QCOMPARE(requests.constFirst().json(), QJsonValue(body));
}

void TestChatApi::conversationListReply_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QStringList>("ids");

    const QJsonObject a = FakeChatRoutes::conversationRecord(u"c_a"_s, u"i_a"_s, kChatApiTime);
    QJsonObject b = FakeChatRoutes::conversationRecord(u"c_b"_s, u"i_b"_s, kChatApiTime.addSecs(-60));
    b.insert(u"isTop"_s, true);
    QTest::newRow("results in the server's order")
        << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{a, b}}}) << QStringList{u"c_a"_s, u"c_b"_s};
    QTest::newRow("no results: none") << QJsonValue(QJsonObject{{u"total"_s, 0}}) << QStringList();
    QTest::newRow("null results: none") << QJsonValue(QJsonObject{{u"results"_s, QJsonValue::Null}}) << QStringList();
    QTest::newRow("no data: none") << QJsonValue(QJsonValue::Undefined) << QStringList();
}

void TestChatApi::conversationListReply()
{
    QFETCH(QJsonValue, data);
    QFETCH(QStringList, ids);
    m_routes->setReply(chatCallPath(ChatCall::conversationList), FakeResponse::envelope(200, u"success"_s, data));

    const QList<ConversationModel> conversations = runTask(m_conversations->getConversationList());

    QStringList got;
    for (const ConversationModel &conversation : conversations)
        got.append(conversation.objectId);
    QCOMPARE(got, ids);
    // Every record is read whole, the shared info included.
    for (const ConversationModel &conversation : conversations)
        QCOMPARE(conversation.info.objectId, u"i_"_s + conversation.objectId.mid(2));
    if (!conversations.isEmpty()) QVERIFY(conversations.constLast().isTop);
}

void TestChatApi::pendingCalls_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QStringList>("ids");

    const QJsonObject invite =
        FakeChatRoutes::callMessage(u"m_1"_s, u"i_a"_s, u"callInvite"_s, kChatApiTime.addSecs(-5));
    const QJsonObject hangup = FakeChatRoutes::callMessage(u"m_2"_s, u"i_a"_s, u"callHangup"_s, kChatApiTime);
    QTest::newRow("items in the server's order")
        << QJsonValue(QJsonObject{{u"items"_s, QJsonArray{invite, hangup}}}) << QStringList{u"m_1"_s, u"m_2"_s};
    QTest::newRow("no items: none") << QJsonValue(QJsonObject()) << QStringList();
    QTest::newRow("no data: none") << QJsonValue(QJsonValue::Null) << QStringList();
}

void TestChatApi::pendingCalls()
{
    QFETCH(QJsonValue, data);
    QFETCH(QStringList, ids);
    const QString path = chatCallPath(ChatCall::pendingCalls);
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s, data));
    // Past 2^32 milliseconds: the time must go out as a whole number, not cut to 32 bits.
    const qint64 sinceMs = kChatApiTime.toMSecsSinceEpoch() - 60000;

    const QList<MessageModel> calls = runTask(m_messages->getPendingCalls(sinceMs));

    QStringList got;
    for (const MessageModel &message : calls)
        got.append(message.objectId);
    QCOMPARE(got, ids);
    const FakeRequest request = m_session->server.requestsTo(path).constLast();
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject{{u"sinceMs"_s, sinceMs}}));
}

void TestChatApi::failures_data()
{
    QTest::addColumn<ChatCall>("call");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    const struct
    {
        ChatCall call;
        const char *name;
        QString defaultText;
    } calls[] = {
        {ChatCall::conversationList, "conversation list", u"获取失败"_s},
        {ChatCall::pendingCalls, "pending calls", u"获取未处理通话邀请失败"_s},
    };
    for (const auto &c : calls) {
        for (const ApiRefusal &refusal : apiRefusals(c.defaultText))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestChatApi::failures()
{
    QFETCH(ChatCall, call);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    const auto [text, handled] =
        refusedCall([&](const FakeResponse &response) { m_routes->setReply(chatCallPath(call), response); }, reply,
                    [&] { return this->call(call); });
    QCOMPARE(text, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

void TestChatApi::unreadableData_data()
{
    QTest::addColumn<ChatCall>("call");
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("conversation list: data a list") << ChatCall::conversationList << QJsonValue(QJsonArray{});
    QTest::newRow("conversation list: results an object")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonObject()}});
    QTest::newRow("conversation list: an entry a text")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{u"c_a"_s}}});
    QTest::newRow("conversation list: an entry without objectId")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{QJsonObject()}}});
    QTest::newRow("pending calls: items a text")
        << ChatCall::pendingCalls << QJsonValue(QJsonObject{{u"items"_s, u"[]"_s}});
    QTest::newRow("pending calls: a message without content")
        << ChatCall::pendingCalls
        << QJsonValue(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"objectId"_s, u"m_1"_s},
                                                                      {u"createdAt"_s, u"2026-03-04T05:06:07Z"_s},
                                                                      {u"userId"_s, u"caller"_s}}}}});
}

void TestChatApi::unreadableData()
{
    QFETCH(ChatCall, call);
    QFETCH(QJsonValue, data);
    m_routes->setReply(chatCallPath(call), FakeResponse::envelope(200, u"success"_s, data));

    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestChatApi)
#include "tst_chat_api.moc"
