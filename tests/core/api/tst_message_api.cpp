/*
 * Runs the message and report calls through a signed-in session against a fake server and checks
 * both ends: what the server received and what the caller got back. Every test and every data row
 * starts from a fresh fixture holding one group and one message, m_1, so tests share no state.
 * Tests with a _data partner take their call, query or canned reply from a table row; the others
 * change the fake chat model directly, run calls through runTask() or apiErrorText(), and compare
 * the returned values or the model afterwards. Message times are offsets from kMessageTime, so the
 * expected order and cursors can be worked out by hand.
 */
#include "api_error_text.h"
#include "core/api/active_call_info.h"
#include "core/api/message_api.h"
#include "core/api/message_read_receipts.h"
#include "core/api/report_api.h"
#include "core/models/message_model.h"
#include "core/models/model_parse_error.h"
#include "fake_chat_routes.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using MessageCall = std::function<QCoro::Task<>(MessageApi &, ReportApi &)>;
using QueryItems = QList<std::pair<QString, QString>>;

// The request body rows write this id and the peer's out as literals inside the expected JSON, so
// changing a constant here means changing those texts too.
const QString kMessageGroup = u"g_team"_s;
// The id the server is expected to record as the reader in batchRead() and as the sender of a
// report; neither call passes it.
const QString kMessageSelf = SessionFixture::liLei().objectId;
const QString kMessagePeer = u"u-hanmei"_s;
// The fraction needs all six digits: a cursor cut to milliseconds would read .089 and fail the
// body comparison. The parse result is dereferenced unchecked, so the literal must stay parsable.
const IsoDateTime kMessageTime = *IsoDateTime::parse(u"2026-03-04T05:06:07.089123Z");

// Adds whole seconds and leaves the fraction alone: 05:06:07.089123 plus 5 gives 05:06:12.089123,
// the upper end in the batch read row.
IsoDateTime secondsLater(const IsoDateTime &time, qint64 seconds)
{
    return IsoDateTime::fromMicrosecondsSinceEpoch(time.toMicrosecondsSinceEpoch() + seconds * 1000000);
}

// A text message of the team group with the server's id `id`.
QJsonObject teamMessage(const QString &id, const QString &userId, const QString &text, const IsoDateTime &createdAt)
{
    return {{u"objectId"_s, id},
            {u"conversationId"_s, kMessageGroup},
            {u"userId"_s, userId},
            {u"createdAt"_s, createdAt.toString()},
            {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}};
}

// Keeps the order of the list, so comparing its result checks the sorting as well as which
// messages came back.
QStringList idsOf(const QList<MessageModel> &messages)
{
    QStringList ids;
    for (const MessageModel &message : messages)
        ids.append(message.objectId);
    return ids;
}
} // namespace

// Registers the column types with Qt's meta-type system, which QTest tables and QFETCH use. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MessageCall)
Q_DECLARE_METATYPE(std::optional<QString>)

// The message and report calls against the fake server over a sealed
// session: the exact body text each one sends (key order, null versus left
// out), the search query, and what the calls make of the server's answers
// while the server's chat model pages, marks, hides and recalls messages.
class TestMessageApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void searchQuery_data();
    void searchQuery();
    void historyPagesByTheCursorAlone();
    void readingMarksTheRangeAndReceiptsPage();
    void deleteHidesAndRevokeRecalls();
    void revokingAnotherUsersMessageFails();
    void activeCall();
    void activeCallReplies_data();
    void activeCallReplies();
    void searchResults_data();
    void searchResults();
    void reportReturnsItsId();

private:
    // Declared in order of dependence: the routes are built on the session's server, and both APIs
    // on the session's api object. Members are destroyed in reverse, so this order also holds if
    // cleanup() has not run.
    std::unique_ptr<SessionFixture> m_session;
    std::unique_ptr<FakeChatRoutes> m_routes;
    std::unique_ptr<MessageApi> m_messages;
    std::unique_ptr<ReportApi> m_reports;
};

// QTest calls this before each test function and again before each data row, so messages, read
// marks and canned replies do not carry over.
void TestMessageApi::init()
{
    m_session = std::make_unique<SessionFixture>();
    // On failure QVERIFY returns from init() at once and leaves the later pointers null, which the
    // resets in cleanup() accept.
    QVERIFY(m_session->start());
    // The read receipts test expects this nickname beside the peer's id, so the account has to
    // exist before any receipts are asked for.
    m_session->routes.addAccount({.objectId = kMessagePeer, .nickname = u"韩梅梅"_s});
    m_routes = std::make_unique<FakeChatRoutes>(m_session->server, &m_session->routes);
    m_session->signInDirectly();
    m_messages = std::make_unique<MessageApi>(m_session->api);
    m_reports = std::make_unique<ReportApi>(m_session->api);

    FakeChatModel &model = m_routes->model();
    model.addConversation(FakeChatRoutes::conversationRecord(u"c_team"_s, kMessageGroup, kMessageTime.toDateTime()),
                          kMessageSelf);
    // Several tests count on this one message: it is the 46th and oldest in the paging test, the
    // message whose readers are paged, and the one that is revoked.
    model.addMessage(teamMessage(u"m_1"_s, kMessageSelf, u"开会了"_s, kMessageTime));
}

void TestMessageApi::cleanup()
{
    // The handler is static and would outlive the fixture, so it is cleared first, while
    // everything it could refer to still exists.
    ApiReply::setUnauthorizedHandler({});
    // The rest goes in the reverse order of init(), users before what they use: the APIs, then the
    // routes, then the session.
    m_reports.reset();
    m_messages.reset();
    m_routes.reset();
    m_session.reset();
}

// Each row holds a call to make, the path it must reach and the exact text it must send. The
// lambdas capture nothing: a coroutine lambda reads its captures through the closure object, so a
// capture would tie the running task to that object's lifetime.
void TestMessageApi::requestBodies_data()
{
    QTest::addColumn<MessageCall>("call");
    QTest::addColumn<QString>("path");
    // Compared as bytes, not as parsed JSON, so key order counts. QJsonObject sorts its keys and
    // would put targetId before targetType, the opposite of what the report rows expect.
    QTest::addColumn<QByteArray>("text");

    // The two missing cursor parts are treated differently from each other, and a null toUserId
    // still goes out as an empty string.
    QTest::newRow("history, newest page: lastCreatedAt null, no lastObjectId")
        << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
               co_await api.getMessageHistory(u"g_team"_s, false, QString());
           })
        << u"message/loadList"_s
        << R"({"conversationId":"g_team","toUserId":"","page":1,"pageSize":20,"loadMore":false,"lastCreatedAt":null})"_ba;
    // Even for an older page the body says page 1; the position lies only in lastCreatedAt and
    // lastObjectId.
    QTest::newRow("history, older page: the cursor to the microsecond")
        << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
               co_await api.getMessageHistory(u"sc_u-hanmei_u-lilei"_s, true, u"u-hanmei"_s, kMessageTime, u"m_9"_s);
           })
        << u"message/loadList"_s
        << R"({"conversationId":"sc_u-hanmei_u-lilei","toUserId":"u-hanmei","page":1,"pageSize":20,"loadMore":true,)"
           R"("lastCreatedAt":"2026-03-04T05:06:07.089123Z","lastObjectId":"m_9"})"_ba;
    QTest::newRow("history, cursor with an empty id: no lastObjectId")
        << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
               co_await api.getMessageHistory(u"g_team"_s, true, QString(), kMessageTime, QString());
           })
        << u"message/loadList"_s
        << R"({"conversationId":"g_team","toUserId":"","page":1,"pageSize":20,"loadMore":true,)"
           R"("lastCreatedAt":"2026-03-04T05:06:07.089123Z"})"_ba;
    QTest::newRow("batch read: mode range, both ends")
        << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
               const MessagePosition from{kMessageTime, u"m_1"_s};
               const MessagePosition to{secondsLater(kMessageTime, 5), u"m_7"_s};
               co_await api.batchRead(u"g_team"_s, from, to);
           })
        << u"message/batchRead"_s
        << R"({"conversationId":"g_team","mode":"range","from":{"createdAt":"2026-03-04T05:06:07.089123Z","objectId":"m_1"},)"
           R"("to":{"createdAt":"2026-03-04T05:06:12.089123Z","objectId":"m_7"}})"_ba;
    QTest::newRow("delete: ids first") << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
        const QStringList ids{u"m_1"_s, u"m_2"_s};
        co_await api.deleteMessages(ids, u"g_team"_s);
    }) << u"message/delete"_s << R"({"messageIds":["m_1","m_2"],"conversationId":"g_team"})"_ba;
    QTest::newRow("revoke: message first") << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
        co_await api.revokeMessage(u"m_1"_s, u"g_team"_s);
    }) << u"message/revoke"_s << R"({"messageId":"m_1","conversationId":"g_team"})"_ba;
    // The last argument is the offset, not the limit. The caller passes the number of readers it
    // already has, and the limit of 50 comes from the call itself.
    QTest::newRow("read receipts: limit 50 after the readers loaded")
        << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
               co_await api.getReadReceipts(u"g_team"_s, u"m_1"_s, 50);
           })
        << u"message/readReceipts"_s << R"({"conversationId":"g_team","messageId":"m_1","limit":50,"offset":50})"_ba;
    QTest::newRow("active call") << MessageCall([](MessageApi &api, ReportApi &) -> QCoro::Task<> {
        co_await api.getActiveCall(u"g_team"_s);
    }) << u"message/activeCall"_s << R"({"conversationId":"g_team"})"_ba;
    // The value is far above 2147483647, the largest 32-bit int, and has to be written as plain
    // digits, without an exponent or a fraction.
    QTest::newRow("pending calls: a whole number past 32 bits")
        << MessageCall(
               [](MessageApi &api, ReportApi &) -> QCoro::Task<> { co_await api.getPendingCalls(1772600707089); })
        << u"message/pendingCalls"_s << R"({"sinceMs":1772600707089})"_ba;
    QTest::newRow("report: no description, no conversation: the three keys")
        << MessageCall([](MessageApi &, ReportApi &api) -> QCoro::Task<> {
               co_await api.submit(u"user"_s, u"u-hanmei"_s, u"骚扰"_s, QString());
           })
        << u"report/submit"_s << R"({"targetType":"user","targetId":"u-hanmei","reason":"骚扰"})"_ba;
    // The content is built with type first but is expected with text first, because QJsonObject
    // keeps its keys sorted. Only the outer keys follow an order of their own.
    QTest::newRow("report: an empty conversation id is left out, the message content sent")
        << MessageCall([](MessageApi &, ReportApi &api) -> QCoro::Task<> {
               const QJsonObject content{{u"type"_s, u"text"_s}, {u"text"_s, u"买"_s}};
               co_await api.submit(u"message"_s, u"m_1"_s, u"广告"_s, QString(), u""_s, content);
           })
        << u"report/submit"_s
        << R"({"targetType":"message","targetId":"m_1","reason":"广告","messageContent":{"text":"买","type":"text"}})"_ba;
    // submit() takes the description before the conversation id, while the body has them the other
    // way round. Both are strings, so swapped arguments would compile; here they differ, so the
    // text would show it.
    QTest::newRow("report: everything, conversation before description")
        << MessageCall([](MessageApi &, ReportApi &api) -> QCoro::Task<> {
               const QJsonObject content{{u"type"_s, u"text"_s}};
               co_await api.submit(u"group"_s, u"g_team"_s, u"诈骗"_s, u"群里在卖假货"_s, u"g_team"_s, content);
           })
        << u"report/submit"_s
        << R"({"targetType":"group","targetId":"g_team","reason":"诈骗","conversationId":"g_team",)"
           R"("description":"群里在卖假货","messageContent":{"type":"text"}})"_ba;
}

void TestMessageApi::requestBodies()
{
    QFETCH(MessageCall, call);
    QFETCH(QString, path);
    QFETCH(QByteArray, text);

    // The request has been answered by the time this returns, so the server's record can be read
    // straight away.
    runTask(call(*m_messages, *m_reports));

    const QList<FakeRequest> requests = m_session->server.requestsTo(path);
    // Exactly one request: two would mean the call was repeated, none that it went to another
    // path. QCOMPARE returns on failure, so constFirst() below is not reached with an empty list.
    QCOMPARE(requests.size(), 1);
    // Checked before the text, so that a body the server could not open fails with its own
    // decryption error and not as a puzzling text difference.
    QVERIFY2(requests.constFirst().decryptedBody, qPrintable(requests.constFirst().decryptError));
    QCOMPARE(m_routes->requestTexts(path).constFirst(), text);
    QCOMPARE(requests.constFirst().method, u"POST"_s);
}

// A nullopt leaves the parameter out, while an empty string is still sent. The items are a list,
// so their order is checked too: conversation_id, then keyword, then type.
void TestMessageApi::searchQuery_data()
{
    QTest::addColumn<std::optional<QString>>("keyword");
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<QueryItems>("items");

    QTest::newRow("keyword: snake-case conversation id")
        << std::optional<QString>(u"周报"_s) << std::optional<QString>()
        << QueryItems{{u"conversation_id"_s, kMessageGroup}, {u"keyword"_s, u"周报"_s}};
    QTest::newRow("calls: type only") << std::optional<QString>() << std::optional<QString>(u"call"_s)
                                      << QueryItems{{u"conversation_id"_s, kMessageGroup}, {u"type"_s, u"call"_s}};
    // Each of these characters could damage the query if sent raw: & and = split items, # starts
    // the fragment, and %41 would turn into A if it were decoded once too often.
    QTest::newRow("delimiters and plus in the keyword arrive whole")
        << std::optional<QString>(u"C++ & a=b #1 100% %41"_s) << std::optional<QString>(u"text"_s)
        << QueryItems{{u"conversation_id"_s, kMessageGroup},
                      {u"keyword"_s, u"C++ & a=b #1 100% %41"_s},
                      {u"type"_s, u"text"_s}};
    QTest::newRow("an empty keyword is sent as given")
        << std::optional<QString>(u""_s) << std::optional<QString>()
        << QueryItems{{u"conversation_id"_s, kMessageGroup}, {u"keyword"_s, u""_s}};
}

void TestMessageApi::searchQuery()
{
    QFETCH(std::optional<QString>, keyword);
    QFETCH(std::optional<QString>, type);
    QFETCH(QueryItems, items);

    runTask(m_messages->searchMessages(kMessageGroup, keyword, type));

    const QList<FakeRequest> requests = m_session->server.requestsTo(QString::fromLatin1(FakeChatRoutes::kSearchPath));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.constFirst().method, u"GET"_s);
    // FullyDecoded undoes the percent-encoding, so the items compare with the text the caller
    // passed and not with its escaped form.
    QCOMPARE(requests.constFirst().query.queryItems(QUrl::FullyDecoded), items);
}

void TestMessageApi::historyPagesByTheCursorAlone()
{
    // 45 messages, three to a time: pages of 20 end inside a group of equal
    // times, where only the id tells the next page where to begin, and the
    // times carry microseconds the cursor must keep.
    FakeChatModel &model = m_routes->model();
    QStringList newestFirst;
    // Starting at 3 makes every group full: i / 3 is 1 for 3, 4 and 5, and 15 for 45, 46 and 47.
    // It also puts all 45 messages later than m_1, which sits at offset 0.
    for (int i = 3; i <= 47; ++i) {
        // Padded to two digits so that ids sort as text the way they sort as numbers. The ids 9,
        // 10 and 11 share one time, and unpadded m_9 would sort after m_10.
        const QString id = u"m_%1"_s.arg(i, 2, 10, QChar(u'0'));
        model.addMessage(teamMessage(id, kMessagePeer, id, secondsLater(kMessageTime, i / 3)));
        newestFirst.prepend(id);
    }
    newestFirst.append(u"m_1"_s);

    QList<int> pageSizes;
    QStringList loaded;
    // The first page is asked for without a cursor; each later one starts from the last message of
    // the page before it.
    QList<MessageModel> page = runTask(m_messages->getMessageHistory(kMessageGroup, false, QString()));
    // An empty page ends the loop, so a fourth request follows the three filled pages, with m_1 as
    // its cursor.
    while (!page.isEmpty()) {
        pageSizes.append(int(page.size()));
        loaded += idsOf(page);
        // Refers into page, which keeps its old contents until the next call has finished and its
        // result is assigned. Do not use it after that assignment.
        const MessageModel &oldest = page.constLast();
        page =
            runTask(m_messages->getMessageHistory(kMessageGroup, true, QString(), oldest.createdAt, oldest.objectId));
    }

    // Equality with the full list shows that nothing was skipped or loaded twice where a page ends
    // inside a group.
    QCOMPARE(loaded, newestFirst);
    // The first page runs from m_47 to m_28, although m_27 has the same time as m_28. The second
    // runs from m_27 to m_08, again splitting a group, and the third holds m_07 to m_03 and m_1,
    // which makes 6.
    QCOMPARE(pageSizes, (QList<int>{20, 20, 6}));
    for (const QJsonObject &body : m_routes->requestBodies(QString::fromLatin1(FakeChatRoutes::kLoadListPath)))
        QCOMPARE(body.value("page"_L1), QJsonValue(1));
}

void TestMessageApi::readingMarksTheRangeAndReceiptsPage()
{
    FakeChatModel &model = m_routes->model();
    // One second after m_1, so the read marks set on m_1 below do not reach it and it starts
    // without readers.
    const QJsonObject theirs =
        model.addTextMessage(kMessageGroup, kMessagePeer, u"收到"_s, secondsLater(kMessageTime, 1));
    // 52 others read the user's message: two pages of readers.
    for (int i = 1; i <= 52; ++i)
        model.markRead(u"u-%1"_s.arg(i), kMessageGroup, kMessageTime, u"m_1"_s, kMessageTime, u"m_1"_s);
    // Both ends of the range are m_1, so only that message is marked. The peer is marked last and
    // is therefore expected at the end of the second page, as reader 53.
    model.markRead(kMessagePeer, kMessageGroup, kMessageTime, u"m_1"_s, kMessageTime, u"m_1"_s);

    const MessageReadReceipts first = runTask(m_messages->getReadReceipts(kMessageGroup, u"m_1"_s, 0));
    QCOMPARE(first.total, 53);
    QCOMPARE(first.readers.size(), 50);
    QVERIFY(first.hasMore);
    // The offset is the number of readers loaded so far, not a page number: from 50 on, 3 of the
    // 53 are left and hasMore turns false.
    const MessageReadReceipts second =
        runTask(m_messages->getReadReceipts(kMessageGroup, u"m_1"_s, int(first.readers.size())));
    QCOMPARE(second.readers.size(), 3);
    QVERIFY(!second.hasMore);
    const MessageReadReceiptItem &peer = second.readers.constLast();
    QCOMPARE(peer.userId, kMessagePeer);
    QCOMPARE(peer.nickname, u"韩梅梅"_s);
    QVERIFY(peer.readAt.has_value());

    // The user reads the peer's message: the server records the user as its reader.
    const MessagePosition position{*IsoDateTime::parse(theirs.value("createdAt"_L1).toString()),
                                   theirs.value("objectId"_L1).toString()};
    // The range runs from the user's own m_1 to the peer's message, whose time and id are taken
    // from the record the model returned.
    runTask(m_messages->batchRead(kMessageGroup, {kMessageTime, u"m_1"_s}, position));
    const QList<FakeChatModel::Reader> readers = model.readers(kMessageGroup, position.objectId);
    // Only one reader: the peer wrote this message and is not counted among those who read it.
    QCOMPARE(readers.size(), 1);
    QCOMPARE(readers.constFirst().userId, kMessageSelf);
}

void TestMessageApi::deleteHidesAndRevokeRecalls()
{
    const QJsonObject second =
        m_routes->model().addTextMessage(kMessageGroup, kMessageSelf, u"第二条"_s, secondsLater(kMessageTime, 1));

    // One message is revoked and the other deleted, so a single history request can show the
    // difference between the two.
    runTask(m_messages->revokeMessage(u"m_1"_s, kMessageGroup));
    runTask(m_messages->deleteMessages({second.value("objectId"_L1).toString()}, kMessageGroup));

    const QList<MessageModel> history = runTask(m_messages->getMessageHistory(kMessageGroup, false, QString()));
    // The deleted message is gone from the list, while the revoked one keeps its place.
    QCOMPARE(idsOf(history), QStringList{u"m_1"_s});
    QVERIFY(history.constFirst().isRevoked);
    // The text is replaced by the recall notice, and the earlier text remains available in
    // originalContent.
    QCOMPARE(history.constFirst().content.value("text"_L1).toString(), u"撤回了一条消息"_s);
    QCOMPARE(history.constFirst().originalContent, std::optional<QString>(u"开会了"_s));
}

void TestMessageApi::revokingAnotherUsersMessageFails()
{
    m_routes->model().addMessage(teamMessage(u"m_peer"_s, kMessagePeer, u"x"_s, kMessageTime));

    // The server's own wording has to reach the caller, with different texts for a message of
    // someone else and for an unknown id.
    QCOMPARE(apiErrorText(m_messages->revokeMessage(u"m_peer"_s, kMessageGroup)), u"只能撤回自己的消息"_s);
    QCOMPARE(apiErrorText(m_messages->revokeMessage(u"m_none"_s, kMessageGroup)), u"消息不存在"_s);
    // The refused call must leave the stored message as it was. teamMessage() writes no isRevoked
    // key, and an absent key also reads as false here.
    QVERIFY(!m_routes->model().message(kMessageGroup, u"m_peer"_s)->value("isRevoked"_L1).toBool());
}

void TestMessageApi::activeCall()
{
    // Before a call is set, the answer is an empty optional and not an error.
    QVERIFY(!runTask(m_messages->getActiveCall(kMessageGroup)));

    m_routes->model().setActiveCall(kMessageGroup, {{u"sessionId"_s, u"s-1"_s},
                                                    {u"roomId"_s, u"room-1"_s},
                                                    {u"callerUserId"_s, kMessagePeer},
                                                    {u"callerName"_s, u"韩梅梅"_s},
                                                    {u"callType"_s, u"video"_s},
                                                    {u"conversationId"_s, kMessageGroup},
                                                    {u"participantCount"_s, 2},
                                                    {u"createdAt"_s, kMessageTime.toString()}});
    const std::optional<ActiveCallInfo> call = runTask(m_messages->getActiveCall(kMessageGroup));
    QVERIFY(call);
    QCOMPARE(call->roomId, u"room-1"_s);
    QCOMPARE(call->callerName, u"韩梅梅"_s);
    QVERIFY(call->isVideoCall());
    // The record above has no callerAvatar, which must arrive as no value and not as an empty
    // string.
    QCOMPARE(call->callerAvatar, std::nullopt);
}

// Each row is the data part of a successful reply. Absent or null at either level means no call,
// but an item that is present with the wrong shape is an error.
void TestMessageApi::activeCallReplies_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("roomId"); // empty: no call

    QTest::newRow("no data: no call") << QJsonValue(QJsonValue::Undefined) << false << QString();
    QTest::newRow("null data: no call") << QJsonValue(QJsonValue::Null) << false << QString();
    QTest::newRow("no item: no call") << QJsonValue(QJsonObject()) << false << QString();
    QTest::newRow("null item: no call") << QJsonValue(QJsonObject{{u"item"_s, QJsonValue::Null}}) << false << QString();
    QTest::newRow("an item without callType: a voice call")
        << QJsonValue(QJsonObject{{u"item"_s, QJsonObject{{u"roomId"_s, u"room-2"_s}}}}) << false << u"room-2"_s;
    QTest::newRow("an item that is a list is refused")
        << QJsonValue(QJsonObject{{u"item"_s, QJsonArray()}}) << true << QString();
    QTest::newRow("an item of the wrong types is refused")
        << QJsonValue(QJsonObject{{u"item"_s, QJsonObject{{u"roomId"_s, 2}}}}) << true << QString();
}

void TestMessageApi::activeCallReplies()
{
    QFETCH(QJsonValue, data);
    QFETCH(bool, refused);
    QFETCH(QString, roomId);
    // The canned reply takes the place of the model's answer, which allows shapes that
    // setActiveCall() is not used to produce.
    m_routes->setReply(QString::fromLatin1(FakeChatRoutes::kActiveCallPath),
                       FakeResponse::envelope(200, u"success"_s, data));

    if (refused) {
        // The parse error has to come out of the awaited call itself; it must not be turned into
        // "no call".
        QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(m_messages->getActiveCall(kMessageGroup)));
        return;
    }
    const std::optional<ActiveCallInfo> call = runTask(m_messages->getActiveCall(kMessageGroup));
    QCOMPARE(call.has_value(), !roomId.isEmpty());
    if (call) {
        QCOMPARE(call->roomId, roomId);
        // The one row with a call has no callType, so voice can be written here as a constant. A
        // row with a video call would need a column of its own.
        QVERIFY(!call->isVideoCall());
        QCOMPARE(call->callType, u"voice"_s);
    }
}

// The ids depend on the order in which searchResults() adds its messages: after the seeded m_1 the
// three texts become m_2, m_3 and m_4. The keyword is in m_2 and m_4, and the later one comes
// first.
void TestMessageApi::searchResults_data()
{
    QTest::addColumn<std::optional<QString>>("keyword");
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("keyword, newest first")
        << std::optional<QString>(u"周报"_s) << std::optional<QString>() << QStringList{u"m_4"_s, u"m_2"_s};
    QTest::newRow("call records") << std::optional<QString>() << std::optional<QString>(u"call"_s)
                                  << QStringList{u"m_call"_s};
    QTest::newRow("no match: none") << std::optional<QString>(u"没有"_s) << std::optional<QString>() << QStringList();
}

void TestMessageApi::searchResults()
{
    QFETCH(std::optional<QString>, keyword);
    QFETCH(std::optional<QString>, type);
    QFETCH(QStringList, ids);
    FakeChatModel &model = m_routes->model();
    model.addTextMessage(kMessageGroup, kMessagePeer, u"本周周报"_s, secondsLater(kMessageTime, 1));
    model.addTextMessage(kMessageGroup, kMessageSelf, u"收到"_s, secondsLater(kMessageTime, 2));
    model.addTextMessage(kMessageGroup, kMessageSelf, u"周报已交"_s, secondsLater(kMessageTime, 3));
    // Stored with callHangup but found with the search type call, so the filter is not a plain
    // comparison with the stored text.
    model.addMessage(FakeChatRoutes::callMessage(u"m_call"_s, kMessageGroup, u"callHangup"_s,
                                                 secondsLater(kMessageTime, 4).toDateTime()));

    QCOMPARE(idsOf(runTask(m_messages->searchMessages(kMessageGroup, keyword, type))), ids);
}

void TestMessageApi::reportReturnsItsId()
{
    const QString id = runTask(m_reports->submit(u"user"_s, kMessagePeer, u"骚扰"_s, u"半夜发消息"_s));

    // The first report in a fresh model gets this id; a report added earlier in the test would
    // change it.
    QCOMPARE(id, u"r_1"_s);
    QCOMPARE(m_routes->model().reports().size(), 1);
    // submit() is given no user id, so the server must have taken it from the session.
    QCOMPARE(m_routes->model().reports().constFirst().value("userId"_L1).toString(), kMessageSelf);

    // A reply without an id still means the report went through.
    m_routes->setReply(QString::fromLatin1(FakeChatRoutes::kReportPath), FakeResponse::envelope(200, u"ok"_s));
    QCOMPARE(runTask(m_reports->submit(u"user"_s, kMessagePeer, u"骚扰"_s, QString())), QString());
}

BREVANT_TEST_GUILESS_MAIN(TestMessageApi)
#include "tst_message_api.moc"
