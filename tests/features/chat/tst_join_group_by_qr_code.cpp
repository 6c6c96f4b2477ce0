#include "api_error_text.h"
#include "chat_fixture.h"
#include "core/api/http_error.h"
#include "core/models/model_parse_error.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kJoinPath = QString::fromLatin1(FakeChatRoutes::kJoinByQrCodePath);
const QDateTime kJoinTime(QDate(2026, 4, 5), QTime(6, 7, 8), Qt::UTC);

QJsonObject groupRecord(const QString &id)
{
    return FakeChatRoutes::conversationRecord(u"c-"_s + id, u"i_"_s + id, kJoinTime);
}

QStringList joinedIds(const QList<ConversationModel> &conversations)
{
    QStringList ids;
    for (const ConversationModel &conversation : conversations)
        ids.append(conversation.info.objectId);
    return ids;
}
} // namespace

// A reply a row scripts for "conversation/joinByQrCode".
struct ScriptedJoinReply
{
    FakeResponse response;
};
Q_DECLARE_METATYPE(ScriptedJoinReply)

// Joining a group through its QR code against the fake server: the request,
// the conversation added to the chat store, the failures passed on to the
// caller, and a reply that arrives after sign-out.
class TestJoinGroupByQrCode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joinsAndStoresTheConversation();
    void refusals_data();
    void refusals();
    void otherFailuresArePassedOn();
    void aReplyWithoutConversationGivesNone_data();
    void aReplyWithoutConversationGivesNone();
    void aLateReplyIsDropped_data();
    void aLateReplyIsDropped();

private:
    std::unique_ptr<ChatFixture> m_fixture;
    FakeChatRoutes *m_routes = nullptr;
    ChatProvider *m_store = nullptr;
};

void TestJoinGroupByQrCode::init()
{
    m_fixture = std::make_unique<ChatFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_store = m_fixture->store.get();
    m_routes->addConversation(groupRecord(u"team"_s));
}

void TestJoinGroupByQrCode::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_fixture.reset();
}

// Both ids go out; the conversation comes back and joins the store beside
// those held, once however often the code is scanned.
void TestJoinGroupByQrCode::joinsAndStoresTheConversation()
{
    runTask(m_store->loadConversations());
    QCOMPARE(joinedIds(m_store->conversations()), QStringList{u"i_team"_s});
    m_routes->addConversation(groupRecord(u"crew"_s));
    QSignalSpy changed(m_store, &ChatProvider::changed);

    const std::optional<ConversationModel> joined = runTask(m_store->joinGroupByQrCode(u"i_crew"_s, u"u-han"_s));

    QCOMPARE(joined, std::optional(ConversationModel::fromJson(groupRecord(u"crew"_s))));
    QCOMPARE(m_routes->requestBodies(kJoinPath),
             (QList<QJsonObject>{QJsonObject{{u"conversationId"_s, u"i_crew"_s}, {u"sharedUserId"_s, u"u-han"_s}}}));
    QVERIFY(!changed.isEmpty());
    QStringList held = joinedIds(m_store->conversations());
    held.sort();
    QCOMPARE(held, (QStringList{u"i_crew"_s, u"i_team"_s}));
    // A group's members are reloaded behind the join.
    const QString membersPath = u"conversation/getMembers"_s;
    QTRY_COMPARE(m_fixture->session.server.requestsTo(membersPath).size(), 1);
    QCOMPARE(m_routes->requestBodies(membersPath).constFirst(), QJsonObject({{u"conversationId"_s, u"i_crew"_s}}));

    runTask(m_store->joinGroupByQrCode(u"i_crew"_s, u"u-han"_s));
    QCOMPARE(m_store->conversations().size(), 2);
}

void TestJoinGroupByQrCode::refusals_data()
{
    QTest::addColumn<QJsonValue>("reply"); // undefined: the fake server's own refusal
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    QTest::newRow("a group the server does not know")
        << QJsonValue(QJsonValue::Undefined) << u"i_gone"_s << u"群聊不存在"_s << false;
    for (const ApiRefusal &refusal : apiRefusals(u"扫码进群失败"_s))
        QTest::addRow("%s", refusal.name) << refusal.reply << u"i_team"_s << refusal.error << refusal.unauthorized;
}

// The caller gets the text to show; the store is left alone.
void TestJoinGroupByQrCode::refusals()
{
    QFETCH(QJsonValue, reply);
    QFETCH(QString, conversationId);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);
    QSignalSpy changed(m_store, &ChatProvider::changed);
    LogCapture log;

    const auto [text, handled] = refusedCall(
        [&](const FakeResponse &response) {
            if (!reply.isUndefined()) m_routes->setReply(kJoinPath, response);
        },
        reply.isUndefined() ? QJsonValue(QJsonObject()) : reply,
        [&] { return m_store->joinGroupByQrCode(conversationId, u"u-han"_s); });

    QCOMPARE(text, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
    QVERIFY2(log.contains(u"扫码进群失败: "_s + error), qPrintable(log.joined()));
    QVERIFY(m_store->conversations().isEmpty());
    // Told once, so that a screen waiting on the store stops waiting.
    QCOMPARE(changed.size(), 1);
}

void TestJoinGroupByQrCode::otherFailuresArePassedOn()
{
    FakeResponse dropped = FakeResponse::envelope(200, u"success"_s, groupRecord(u"team"_s));
    dropped.dropConnection = true;
    m_routes->setReply(kJoinPath, dropped);
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(m_store->joinGroupByQrCode(u"i_team"_s, u"u-han"_s)));

    // A conversation without its info cannot be read.
    QJsonObject unreadable = groupRecord(u"team"_s);
    unreadable.remove(u"objectId"_s);
    m_routes->setReply(kJoinPath, FakeResponse::envelope(200, u"success"_s, unreadable));
    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(m_store->joinGroupByQrCode(u"i_team"_s, u"u-han"_s)));
    QVERIFY(m_store->conversations().isEmpty());
}

void TestJoinGroupByQrCode::aReplyWithoutConversationGivesNone_data()
{
    QTest::addColumn<ScriptedJoinReply>("reply");
    QTest::newRow("no data") << ScriptedJoinReply{FakeResponse::envelope(200, u"success"_s)};
    QTest::newRow("null data") << ScriptedJoinReply{FakeResponse::envelope(200, u"success"_s, QJsonValue::Null)};
}

void TestJoinGroupByQrCode::aReplyWithoutConversationGivesNone()
{
    QFETCH(ScriptedJoinReply, reply);
    m_routes->setReply(kJoinPath, reply.response);
    QSignalSpy changed(m_store, &ChatProvider::changed);

    QVERIFY(!runTask(m_store->joinGroupByQrCode(u"i_team"_s, u"u-han"_s)));

    QVERIFY(m_store->conversations().isEmpty());
    QCOMPARE(changed.size(), 1);
}

void TestJoinGroupByQrCode::aLateReplyIsDropped_data()
{
    QTest::addColumn<bool>("storeGone"); // else: signed out
    QTest::newRow("signed out meanwhile: not into the next user's store") << false;
    QTest::newRow("the store is gone meanwhile") << true;
}

// A join that began before a sign-out, or outlived its store, answers none.
void TestJoinGroupByQrCode::aLateReplyIsDropped()
{
    QFETCH(bool, storeGone);
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, groupRecord(u"team"_s));
    slow.delay = 150ms;
    m_routes->setReply(kJoinPath, slow);
    auto join = m_store->joinGroupByQrCode(u"i_team"_s, u"u-han"_s);
    QTRY_COMPARE(m_fixture->session.server.requestsTo(kJoinPath).size(), 1);

    if (storeGone)
        m_fixture->store.reset();
    else
        m_store->clear();

    QVERIFY(!runTask(std::move(join)));
    if (!storeGone) QVERIFY(m_store->conversations().isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestJoinGroupByQrCode)
#include "tst_join_group_by_qr_code.moc"
