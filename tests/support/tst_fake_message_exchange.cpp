/*
 * Sends chat frames over real WebSocket connections to a fake server and checks what is stored,
 * who hears of it and in which order. Each test gets a new session, chat model and exchange, three
 * open sockets and one group. A typical test sends a frame, waits until the exchange has recorded
 * it, then calls settle() so that everything written so far has arrived before frames are counted.
 * Delayed acknowledgements need a wait of their own before that, because settle() does not wait
 * for frames that are not yet written. The client's own transport takes part as a third user,
 * without one of the three sockets.
 */
#include "core/api/message_api.h"
#include "core/models/iso_date_time.h"
#include "core/models/message_model.h"
#include "core/utils/conversation_ids.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "fake_server_frames.h"
#include "pushed_socket.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"
#include "test_wait.h"
#include "websocket_session.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The first three are names of sockets, used as keys into m_sockets; the ones starting with "u-"
// are user ids. Two sockets belong to kAlice, so a user and a socket are not interchangeable.
const QString kAlicePhone = u"alice phone"_s;
const QString kAliceDesktop = u"alice desktop"_s;
const QString kBob = u"bob"_s;
const QString kAlice = u"u-alice"_s;
const QString kBobId = u"u-bob"_s;
// Signed in with the client's own services, without a socket of PushedSocket's.
const QString kCarol = u"u-carol"_s;
const QString kCarolToken = u"t-carol"_s;
const QString kExchangeTempId = u"temp_1772600767089_123"_s;
// Used both as the scripted delay and as the least time a test expects between arrival and
// acknowledgement.
constexpr auto kAcknowledgementDelay = 50ms;
// Long enough for the server to see a socket close before the acknowledgement is due.
constexpr auto kClosedSocketAcknowledgementDelay = 500ms;

using Outcome = FakeMessageArrival::Outcome;

QJsonObject exchangeText(const QString &text)
{
    return {{u"type"_s, u"text"_s}, {u"text"_s, text}};
}

// A frame whose "data" is missing or not an object gives an empty object, so the checks on its
// fields fail rather than crash.
QJsonObject frameData(const QJsonObject &frame)
{
    return frame.value("data"_L1).toObject();
}

// With an Undefined value the key "data" is left out altogether, which is a different frame from
// one with null data.
QJsonObject clientReportFrame(const QString &type, const QJsonValue &data)
{
    QJsonObject frame{{u"type"_s, type}};
    if (!data.isUndefined()) frame.insert(u"data"_s, data);
    return frame;
}
} // namespace

// Lets Qt Test hold outcomes in its tables. It names the full type and stands outside the unnamed
// namespace, because the macro specialises a template.
Q_DECLARE_METATYPE(FakeMessageArrival::Outcome)

// The fake server's chat message exchange with two users on real sockets, one
// of them on two: who gets what for a sent message, refusals, resends,
// scripted acknowledgements, and read updates after "message/batchRead".
class TestFakeMessageExchange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedAcknowledgedAndPushed_data();
    void storedAcknowledgedAndPushed();
    void clientsOwnFrameStored();
    void refused_data();
    void refused();
    void resendAcknowledgedAgain_data();
    void resendAcknowledgedAgain();
    void acknowledgementAsScripted_data();
    void acknowledgementAsScripted();
    void delayedAcknowledgementOfClosedSocketDropped();
    void malformedAnsweredWithNothing_data();
    void malformedAnsweredWithNothing();
    void batchReadTellsSendersOnly();
    void framesBeforeAcknowledgementAsScripted_data();
    void framesBeforeAcknowledgementAsScripted();
    void statusAndViewFramesRecorded();
    void clientsOwnStatusFrameRecorded();

private:
    PushedSocket &socket(const QString &name) { return *m_sockets.at(name); }
    // Sends `frame` from the socket `name` and waits until the exchange has handled it.
    bool sendFrom(const QString &name, const QJsonObject &frame);
    // Once every open socket has a marker written after everything else, whatever
    // the server wrote to it before has arrived.
    bool settle();
    // Turns the readable names of the data tables into conversation ids. It needs m_team, so it is
    // called from test bodies and not from the data functions.
    QString conversationNamed(const QString &name) const;
    // Carol's own transport, connected to the fake server.
    std::unique_ptr<WebSocketService> connectCarol();

    // The members below are built on the session's server and endpoint, so it is declared first
    // and destroyed last.
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<FakeChatRoutes> m_routes;
    std::unique_ptr<FakeMessageExchange> m_exchange;
    PushedSockets m_sockets;
    QString m_team; // alice, bob and carol
    // Filled by the exchange's signal when an acknowledgement is written, so its size is what
    // tests wait on for delayed ones.
    QList<FakeMessageArrival> m_acknowledged;
    QStringList m_events; // "arrived" and "acknowledged" with the temporary id, in order
    // Numbers the markers of settle(), so that one call cannot mistake an earlier call's marker
    // for its own.
    int m_settleMarks = 0;
};

// Builds from the bottom up: the session, the chat routes on its server, the exchange on both,
// then the sockets. The signals are connected before any socket opens, so no arrival is missed.
void TestFakeMessageExchange::init()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kCarolToken, kCarol));
    // Signs the REST client in as carol, so calls through m_session->api, such as batchRead(), are
    // made in her name.
    runTask(m_session->api.setToken(kCarolToken, kCarol, m_session->device.getDeviceId()));
    m_routes = std::make_unique<FakeChatRoutes>(m_session->server);
    m_exchange = std::make_unique<FakeMessageExchange>(m_session->endpoint, *m_routes);
    connect(m_exchange.get(), &FakeMessageExchange::arrived, this,
            [this](const FakeMessageArrival &arrival) { m_events.append(u"arrived "_s + arrival.tempMessageId); });
    connect(m_exchange.get(), &FakeMessageExchange::acknowledged, this, [this](const FakeMessageArrival &arrival) {
        m_acknowledged.append(arrival);
        m_events.append(u"acknowledged "_s + arrival.tempMessageId);
    });
    m_sockets = openPushSockets(m_session->server, m_session->endpoint);
    // Two sockets for alice and one for bob. Carol has none here, although she is a member of the
    // group.
    QCOMPARE(m_sockets.size(), 3);
    m_team = m_routes->model().createGroup(kAlice, {kBobId, kCarol}, u"team"_s)[u"info"_s][u"objectId"_s].toString();
}

// Undoes init() in reverse, so nothing is destroyed before what was built on it. The test object
// lives on through all tests, so the recorded lists and the marker count have to be emptied by
// hand.
void TestFakeMessageExchange::cleanup()
{
    m_sockets.clear();
    m_exchange.reset();
    m_routes.reset();
    m_session.reset();
    m_acknowledged.clear();
    m_events.clear();
    m_settleMarks = 0;
}

// Waits for the list of arrivals to grow, which also happens for refused and malformed messages.
// Frames that are not messages, such as "clientStatus", add no arrival, so sending one here would
// time out after 5 seconds and return false. A true result says that the frame was handled, not
// that its acknowledgement was sent.
bool TestFakeMessageExchange::sendFrom(const QString &name, const QJsonObject &frame)
{
    // Counted before sending; read afterwards, it might already include the new arrival and the
    // wait would not end.
    const qsizetype before = m_exchange->arrivals().size();
    socket(name).send(frame);
    return waitUntil([&] { return m_exchange->arrivals().size() > before; }, 5000);
}

// Sends one "error" frame to the open sockets and waits until it is the last text on each. A
// WebSocket keeps the order of its messages, so whatever was written earlier is then there too.
// The marker stays in the recorded texts, which is why a socket that got nothing else has exactly
// one text.
bool TestFakeMessageExchange::settle()
{
    const QJsonObject marker = FakeServerFrames::error(++m_settleMarks, u"settled"_s);
    m_session->endpoint.sendFrame(marker);
    return waitUntil(
        [&] {
            for (const auto &[name, pushed] : m_sockets) {
                // A socket a test has closed gets no marker and would otherwise hold the wait up
                // until it times out.
                if (pushed->socket.state() != QAbstractSocket::ConnectedState) continue;
                // The text is read with the socket's own session, so sealed and plain sockets can
                // be compared with the same marker.
                if (pushed->texts.isEmpty() || pushedFrame(pushed->texts.last(), pushed->session) != marker)
                    return false;
            }
            return true;
        },
        5000);
}

QString TestFakeMessageExchange::conversationNamed(const QString &name) const
{
    if (name == u"team"_s) return m_team;
    // The id depends on the order of the two users: "sc_u-bob_u-alice" is not this conversation,
    // and refused() checks that it is turned down.
    if (name == u"alice and bob"_s) return getSingleConversationInfoId(kBobId, kAlice);
    if (name == u"alice's files"_s) return getFileConversationId(kAlice);
    return name; // an id as it stands
}

// Returns once the connection attempt has ended; callers check isConnected() themselves. The
// service must be kept alive for as long as carol should be online.
std::unique_ptr<WebSocketService> TestFakeMessageExchange::connectCarol()
{
    std::unique_ptr<WebSocketService> service = m_session->makeTransport();
    runTask(service->connect(kCarolToken, kCarol));
    return service;
}

// "pushedTo" leaves out the sending socket but not the sender's other one. From alice's phone to
// the group that gives her desktop and bob, two of the three sockets.
void TestFakeMessageExchange::storedAcknowledgedAndPushed_data()
{
    QTest::addColumn<QString>("sender");        // the socket that sends
    QTest::addColumn<QString>("conversation");  // a name conversationNamed() knows, or an id
    QTest::addColumn<QString>("claimedUserId"); // the frame's own "userId"
    QTest::addColumn<QString>("replyTo");       // empty: none
    QTest::addColumn<QStringList>("pushedTo");  // the sockets that get "newMessage"
    QTest::addColumn<bool>("bobRemovedAlice");

    const QStringList others{kAliceDesktop, kBob};
    QTest::newRow("group, from a user on two sockets")
        << kAlicePhone << u"team"_s << kAlice << QString() << others << false;
    QTest::newRow("group, from a plain session")
        << kBob << u"team"_s << kBobId << QString() << QStringList{kAlicePhone, kAliceDesktop} << false;
    QTest::newRow("one-to-one, as a reply")
        << kAlicePhone << u"alice and bob"_s << kAlice << u"m_9"_s << others << false;
    // The conversation has alice as its only user, so a push to bob would be wrong.
    QTest::newRow("file transfer reaches the sender's other socket only")
        << kAliceDesktop << u"alice's files"_s << kAlice << QString() << QStringList{kAlicePhone} << false;
    // The sender is the socket's session, never who the frame names.
    QTest::newRow("frame claiming another sender")
        << kBob << u"team"_s << kAlice << QString() << QStringList{kAlicePhone, kAliceDesktop} << false;
    // Removal from contacts stops one direction of one-to-one messages only.
    QTest::newRow("group of a user removed by a member")
        << kAlicePhone << u"team"_s << kAlice << QString() << others << true;
    QTest::newRow("one-to-one from the user who removed the peer")
        << kBob << u"alice and bob"_s << kBobId << QString() << QStringList{kAlicePhone, kAliceDesktop} << true;
}

// A message a member sends is stored under a server id and the server's time,
// acknowledged once to the sending socket with the stored message and its
// temporary id, and pushed at once to every other socket of the conversation's
// users, the sender's other socket included.
void TestFakeMessageExchange::storedAcknowledgedAndPushed()
{
    QFETCH(QString, sender);
    QFETCH(QString, conversation);
    QFETCH(QString, claimedUserId);
    QFETCH(QString, replyTo);
    QFETCH(QStringList, pushedTo);
    QFETCH(bool, bobRemovedAlice);
    // Holds the time still, so that the stored "createdAt" can be compared for equality with
    // clock.instant() instead of a range.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
    if (bobRemovedAlice) m_exchange->setRemovedBy(kBobId, kAlice);
    const QString conversationId = conversationNamed(conversation);
    // Taken from the socket's session and not from the frame, because one row claims to be someone
    // else.
    const QString senderId = socket(sender).session.userId;
    const QJsonObject content = exchangeText(u"你好 "_s + sender);

    // Without a reply the frame carries an explicit null, and the message read back must then have
    // no value rather than an empty id.
    QVERIFY(sendFrom(sender, clientMessageFrame(claimedUserId, kExchangeTempId, conversationId, content,
                                                replyTo.isEmpty() ? QJsonValue(QJsonValue::Null) : replyTo)));
    QVERIFY(settle());

    // Copied after settle(), when the acknowledgement has been written, so its time is already
    // filled in.
    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::stored);
    QCOMPARE(arrival.userId, senderId);
    QCOMPARE(arrival.tempMessageId, kExchangeTempId);
    QCOMPARE(arrival.connectionId, socket(sender).connectionId);
    QVERIFY(arrival.acknowledgedAtMs && *arrival.acknowledgedAtMs >= arrival.receivedAtMs);
    // Fixes the order of the two signals: the arrival is announced before its acknowledgement, and
    // each of them once.
    QCOMPARE(m_events, (QStringList{u"arrived "_s + kExchangeTempId, u"acknowledged "_s + kExchangeTempId}));
    QCOMPARE(m_acknowledged.first().acknowledgedAtMs, arrival.acknowledgedAtMs);

    const auto stored = m_routes->model().message(conversationId, arrival.messageId);
    QVERIFY(stored);
    // The stored message must have an id of the server's and not reuse the temporary one.
    QVERIFY(!arrival.messageId.startsWith(u"temp_"_s));

    const QList<QJsonObject> acknowledgements = socket(sender).framesOfType(u"messageSent"_s);
    QCOMPARE(acknowledgements.size(), 1);
    const QJsonObject acknowledgement = frameData(acknowledgements.first());
    QCOMPARE(acknowledgement.value("tempMessageId"_L1).toString(), kExchangeTempId);
    // The models may throw on JSON they cannot read. Catching it here makes that a failure of this
    // test with the reason shown.
    try {
        const MessageModel read = MessageModel::fromJson(acknowledgement);
        QCOMPARE(read.objectId, arrival.messageId);
        QCOMPARE(read.userId, senderId);
        QCOMPARE(read.conversationId, conversationId);
        QCOMPARE(read.content, content);
        QCOMPARE(read.createdAt, IsoDateTime::fromDateTime(clock.instant()));
        QCOMPARE(read.replyToMessageId, replyTo.isEmpty() ? std::nullopt : std::optional(replyTo));
        // Both sides pass through the model, so the comparison covers the fields the client keeps
        // and ignores extras such as the temporary id.
        QCOMPARE(read.toJson(), MessageModel::fromJson(*stored).toJson());

        for (const auto &[name, pushed] : m_sockets) {
            const QList<QJsonObject> messages = pushed->framesOfType(u"newMessage"_s);
            QCOMPARE(messages.size(), pushedTo.contains(name) ? 1 : 0);
            // This also passes over the sending socket, which is never in "pushedTo". The check
            // after it is therefore about receivers alone: they must not get the sender's
            // acknowledgement.
            if (messages.isEmpty()) continue;
            QCOMPARE(MessageModel::fromJson(frameData(messages.first())).toJson(), read.toJson());
            QVERIFY2(pushed->framesOfType(u"messageSent"_s).isEmpty(), qPrintable(name));
        }
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// The frame the client's own services write is read whole: carol's message
// through MessageApi and WebSocketService is stored as hers and pushed on.
void TestFakeMessageExchange::clientsOwnFrameStored()
{
    const std::unique_ptr<WebSocketService> service = connectCarol();
    QVERIFY(service->isConnected());
    MessageApi api(m_session->api);
    // The API is given a plain pointer. The service is declared before it and so is destroyed
    // after it.
    api.setWebSocketService(service.get());
    const QJsonObject content = exchangeText(u"来自客户端"_s);

    api.sendMessage({.tempMessageId = kExchangeTempId,
                     .conversationId = m_team,
                     .toUserId = QString(),
                     .content = content,
                     .userId = kCarol,
                     .replyToMessageId = u"m_3"_s});
    // The result of sendMessage() is not used; the acknowledgement signal shows that the frame has
    // been through the server.
    QTRY_COMPARE(m_acknowledged.size(), 1);
    QVERIFY(settle());

    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::stored);
    QCOMPARE(arrival.userId, kCarol);
    QCOMPARE(arrival.tempMessageId, kExchangeTempId);
    const auto stored = m_routes->model().message(m_team, arrival.messageId);
    QVERIFY(stored);
    QCOMPARE(stored->value("content"_L1).toObject(), content);
    QCOMPARE(stored->value("replyToMessageId"_L1).toString(), u"m_3"_s);
    // The sender has no socket in this map, so here all three sockets are receivers, unlike in
    // tests where one of them sends.
    for (const auto &[name, pushed] : m_sockets)
        QVERIFY2(pushed->framesOfType(u"newMessage"_s).size() == 1, qPrintable(name));
}

// Each row names a conversation, an optional change made to it beforehand, and the text the sender
// should get. For the changes, "info" means the nested object describing the group and "record"
// means alice's entry around it; a dismissed group is refused whichever of the two says so.
void TestFakeMessageExchange::refused_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("change"); // what happened to the conversation before alice sends
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // empty: none

    const QString noChange;
    QTest::newRow("unknown group") << u"g_unknown"_s << noChange << u"会话不存在"_s << QString();
    QTest::newRow("group of others") << u"others"_s << noChange << u"你不是该会话的成员"_s << QString();
    QTest::newRow("one-to-one of two others")
        << u"sc_u-bob_u-carol"_s << noChange << u"你不是该会话的成员"_s << QString();
    // Alice is one of the two users, yet the id with bob first is not that of their conversation,
    // so she is treated as a stranger to it.
    QTest::newRow("one-to-one id in the wrong order")
        << u"sc_u-bob_u-alice"_s << noChange << u"你不是该会话的成员"_s << QString();
    QTest::newRow("another user's file transfer")
        << u"file_u-bob"_s << noChange << u"你不是该会话的成员"_s << QString();
    QTest::newRow("group dismissed") << u"team"_s << u"info dismissed"_s << u"群聊已解散"_s << QString();
    QTest::newRow("group dismissed in the sender's record")
        << u"team"_s << u"record dismissed"_s << u"群聊已解散"_s << QString();
    QTest::newRow("sender removed from the group")
        << u"team"_s << u"info removed"_s << u"你已不在该群聊中"_s << QString();
    QTest::newRow("sender left the group") << u"team"_s << u"record leave"_s << u"你已不在该群聊中"_s << QString();
    // Here alice still has an entry for the group while its member list no longer names her, so
    // having an entry is not enough to send.
    QTest::newRow("former member keeping a record")
        << u"team"_s << u"not a member"_s << u"你已不在该群聊中"_s << QString();
    // The only row with a "reason": the client gets a code to go by here, while the other refusals
    // have just the text.
    QTest::newRow("peer removed the sender")
        << u"alice and bob"_s << u"bob removed alice"_s << u"对方已将你删除，请重新添加好友"_s << u"deletedBy"_s;
}

// A message the server refuses is stored nowhere and pushed to nobody; only the
// sending socket hears why, in the data the client reads of "messageError".
void TestFakeMessageExchange::refused()
{
    QFETCH(QString, conversation);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    FakeChatModel &model = m_routes->model();
    // Created for each row because its id is known only at run time; the table refers to it as
    // "others". Alice is not in it.
    const QString others = model.createGroup(kBobId, {kCarol}, u"others"_s)[u"info"_s][u"objectId"_s].toString();
    const QString conversationId = conversation == u"others"_s ? others : conversationNamed(conversation);

    if (change == u"bob removed alice"_s) {
        m_exchange->setRemovedBy(kBobId, kAlice);
    } else if (!change.isEmpty()) {
        // Dereferenced without a check, which holds because the rows that get here name the group
        // from init(), and alice is a member of it.
        QJsonObject record = *model.conversationOf(kAlice, conversationId);
        // JSON objects are values, so this is a copy. The changed copy has to be put back into the
        // record, and the record back into the model, or the change would have no effect.
        QJsonObject info = record.value("info"_L1).toObject();
        if (change == u"info dismissed"_s) info.insert(u"status"_s, u"dismissed"_s);
        if (change == u"info removed"_s) info.insert(u"status"_s, u"removed"_s);
        if (change == u"record dismissed"_s) record.insert(u"status"_s, u"dismissed"_s);
        if (change == u"record leave"_s) record.insert(u"status"_s, u"leave"_s);
        // Drops alice from the member list and leaves her own record as it was.
        if (change == u"not a member"_s) info.insert(u"members"_s, QJsonArray{kBobId, kCarol});
        record.insert(u"info"_s, info);
        model.addConversation(record, kAlice);
    }

    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, kExchangeTempId, conversationId, exchangeText(u"hi"_s))));
    QVERIFY(settle());

    // A refused frame still counts as an arrival, with no message id and no acknowledgement time.
    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::refused);
    QCOMPARE(arrival.messageId, QString());
    QVERIFY(!arrival.acknowledgedAtMs);
    QVERIFY(model.messagesOf(kAlice, conversationId).isEmpty());

    const QList<QJsonObject> errors = socket(kAlicePhone).framesOfType(u"messageError"_s);
    QCOMPARE(errors.size(), 1);
    const QJsonObject data = frameData(errors.first());
    QCOMPARE(data.value("tempMessageId"_L1).toString(), kExchangeTempId);
    QCOMPARE(data.value("message"_L1).toString(), message);
    // Without a reason the key has to be missing altogether; a null would not equal Undefined.
    QCOMPARE(data.value("reason"_L1), reason.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(reason));
    QVERIFY(socket(kAlicePhone).framesOfType(u"messageSent"_s).isEmpty());
    for (const QString &other : {kAliceDesktop, kBob})
        QCOMPARE(socket(other).texts.size(), 1); // the settle marker only
}

// The third row is the counterpart of the first two: the same temporary id from a different user
// is a new message.
void TestFakeMessageExchange::resendAcknowledgedAgain_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<Outcome>("outcome"); // of the second frame

    QTest::newRow("same socket") << kAlicePhone << kAlicePhone << Outcome::duplicate;
    QTest::newRow("the user's other socket") << kAlicePhone << kAliceDesktop << Outcome::duplicate;
    QTest::newRow("another user with the same temporary id") << kAlicePhone << kBob << Outcome::stored;
}

// A frame with a temporary id its user sent before is a resend of a message
// whose acknowledgement went missing: it stores and pushes nothing again, and
// its socket gets the message stored the first time. The id belongs to its user.
void TestFakeMessageExchange::resendAcknowledgedAgain()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(Outcome, outcome);

    QVERIFY(sendFrom(first, clientMessageFrame(kAlice, kExchangeTempId, m_team, exchangeText(u"one"_s))));
    // Both frames name alice as sender even when bob's socket sends the second. The row for bob
    // still expects a new message, so ownership of the temporary id goes by the session. The
    // differing text shows which of the two messages an acknowledgement carries.
    QVERIFY(sendFrom(second, clientMessageFrame(kAlice, kExchangeTempId, m_team, exchangeText(u"two"_s))));
    QVERIFY(settle());

    const QList<FakeMessageArrival> &arrivals = m_exchange->arrivals();
    QCOMPARE(arrivals.size(), 2);
    QCOMPARE(arrivals[0].outcome, Outcome::stored);
    QCOMPARE(arrivals[1].outcome, outcome);
    QVERIFY(arrivals[1].acknowledgedAtMs);
    // Compares two truth values: the ids must match for a resend and must differ for a new
    // message.
    QCOMPARE(arrivals[1].messageId == arrivals[0].messageId, outcome == Outcome::duplicate);
    QCOMPARE(m_routes->model().messagesOf(kAlice, m_team).size(), outcome == Outcome::duplicate ? 1 : 2);

    // Every message stored reaches every socket but its sender's once, and every frame is acknowledged.
    QList<QJsonObject> acknowledgements = socket(first).framesOfType(u"messageSent"_s);
    // When one socket sent both frames, its list already holds both acknowledgements in order.
    // Adding it again would count them twice, giving 4 instead of 2.
    if (second != first) acknowledgements += socket(second).framesOfType(u"messageSent"_s);
    QCOMPARE(acknowledgements.size(), 2);
    try {
        const MessageModel firstRead = MessageModel::fromJson(frameData(acknowledgements[0]));
        const MessageModel secondRead = MessageModel::fromJson(frameData(acknowledgements[1]));
        QCOMPARE(firstRead.content, exchangeText(u"one"_s));
        // The resend's own text "two" is dropped; its acknowledgement brings back the message
        // stored with "one".
        if (outcome == Outcome::duplicate) QCOMPARE(secondRead.toJson(), firstRead.toJson());
        QCOMPARE(frameData(acknowledgements[1]).value("tempMessageId"_L1).toString(), kExchangeTempId);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    const int stored = outcome == Outcome::duplicate ? 1 : 2;
    int pushed = 0;
    for (const auto &[name, receiver] : m_sockets)
        pushed += int(receiver->framesOfType(u"newMessage"_s).size());
    // A stored message goes to two of the three sockets, all but the sending one. That makes 2
    // pushes for a resend and 4 when both frames are stored.
    QCOMPARE(pushed, stored * 2);
}

// A delay without a value means that the acknowledgement is never sent, which differs from a zero
// delay. A script is set either as the default or for one temporary id, and "copies" states how
// many frames the sender should then see.
void TestFakeMessageExchange::acknowledgementAsScripted_data()
{
    QTest::addColumn<FakeAcknowledgement>("acknowledgement");
    QTest::addColumn<QString>("scriptedFor"); // the temporary id the script names; empty: the default
    QTest::addColumn<int>("copies");          // "messageSent" frames the sender gets
    QTest::addColumn<bool>("withTempMessageId");
    QTest::addColumn<qint64>("atLeastMs"); // after the arrival

    const qint64 delayMs = kAcknowledgementDelay.count();
    QTest::newRow("at once, by default") << FakeAcknowledgement{} << QString() << 1 << true << qint64(0);
    QTest::newRow("after 50 ms, by default")
        << FakeAcknowledgement{.delay = kAcknowledgementDelay} << QString() << 1 << true << delayMs;
    QTest::newRow("after 50 ms, for this message")
        << FakeAcknowledgement{.delay = kAcknowledgementDelay} << kExchangeTempId << 1 << true << delayMs;
    QTest::newRow("never") << FakeAcknowledgement{.delay = std::nullopt} << kExchangeTempId << 0 << true << qint64(0);
    // The script names a different message, so this one keeps the default and is acknowledged
    // once. It would get no acknowledgement if scripts were applied without looking at the id.
    QTest::newRow("script of another message")
        << FakeAcknowledgement{.delay = std::nullopt} << u"temp_other"_s << 1 << true << qint64(0);
    QTest::newRow("two copies") << FakeAcknowledgement{.copies = 2} << kExchangeTempId << 2 << true << qint64(0);
    QTest::newRow("two copies after 50 ms")
        << FakeAcknowledgement{.delay = kAcknowledgementDelay, .copies = 2} << QString() << 2 << true << delayMs;
    QTest::newRow("without temporary id")
        << FakeAcknowledgement{.withTempMessageId = false} << kExchangeTempId << 1 << false << qint64(0);
}

// The sender's socket gets the acknowledgement as scripted; the message is
// stored and pushed to the others at once whatever the script says.
void TestFakeMessageExchange::acknowledgementAsScripted()
{
    QFETCH(FakeAcknowledgement, acknowledgement);
    QFETCH(QString, scriptedFor);
    QFETCH(int, copies);
    QFETCH(bool, withTempMessageId);
    QFETCH(qint64, atLeastMs);
    // An empty id in the table stands for the default that applies to messages without a script of
    // their own.
    if (scriptedFor.isEmpty())
        m_exchange->setDefaultAcknowledgement(acknowledgement);
    else
        m_exchange->scriptAcknowledgement(scriptedFor, acknowledgement);

    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, kExchangeTempId, m_team, exchangeText(u"hi"_s))));
    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::stored);
    // A delayed acknowledgement is not yet written when sendFrom() returns, and settle() would not
    // wait for it. For "never" there is nothing to wait for, and waiting would fail the test.
    if (copies > 0) QTRY_COMPARE(m_acknowledged.size(), 1);
    QVERIFY(settle());

    QCOMPARE(socket(kBob).framesOfType(u"newMessage"_s).size(), 1);
    QCOMPARE(socket(kAliceDesktop).framesOfType(u"newMessage"_s).size(), 1);
    const QList<QJsonObject> acknowledgements = socket(kAlicePhone).framesOfType(u"messageSent"_s);
    QCOMPARE(acknowledgements.size(), copies);
    // Fetched again because the copy taken above may be older than the acknowledgement and lack
    // its time.
    const FakeMessageArrival recorded = m_exchange->arrivals().constLast();
    QCOMPARE(recorded.acknowledgedAtMs.has_value(), copies > 0);
    // Two copies are two frames for the sender but a single acknowledgement signal.
    QCOMPARE(m_acknowledged.size(), copies > 0 ? 1 : 0);
    // The rest reads the acknowledgement time, which has no value when nothing was sent.
    if (copies == 0) return;
    // Measured between the two times the exchange recorded, so delays in the client or in the
    // polling of the test do not count.
    QVERIFY2(*recorded.acknowledgedAtMs - recorded.receivedAtMs >= atLeastMs,
             qPrintable(QString::number(*recorded.acknowledgedAtMs - recorded.receivedAtMs)));
    QCOMPARE(m_acknowledged.first().acknowledgedAtMs, recorded.acknowledgedAtMs);
    for (const QJsonObject &frame : acknowledgements) {
        const QJsonObject data = frameData(frame);
        QCOMPARE(data.contains("tempMessageId"_L1), withTempMessageId);
        try {
            QCOMPARE(MessageModel::fromJson(data).objectId, arrival.messageId);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
    }
}

// An acknowledgement still waiting when its socket closes goes nowhere: not to
// the user's other socket, and it is not recorded as written.
void TestFakeMessageExchange::delayedAcknowledgementOfClosedSocketDropped()
{
    m_exchange->setDefaultAcknowledgement({.delay = kClosedSocketAcknowledgementDelay});
    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, kExchangeTempId, m_team, exchangeText(u"one"_s))));
    // Closed while the acknowledgement is still pending; the long delay leaves time for the server
    // to notice.
    socket(kAlicePhone).socket.close();
    // Waits until the server itself has dropped one of its three connections. Closing on the
    // client's side alone would not show that the server knows.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 2);
    QVERIFY2(m_acknowledged.isEmpty(), "the socket closed after its acknowledgement was due");
    // Its acknowledgement is due after the first one's.
    QVERIFY(sendFrom(kAliceDesktop, clientMessageFrame(kAlice, u"temp_2"_s, m_team, exchangeText(u"two"_s))));
    // Both acknowledgements have the same delay and the second message came later. Once the second
    // is written, the first one's time has passed as well, so its absence is final and not just
    // early.
    QTRY_COMPARE(m_acknowledged.size(), 1);
    QVERIFY(settle());

    QCOMPARE(m_acknowledged.first().tempMessageId, u"temp_2"_s);
    QVERIFY(!m_exchange->arrivals()[0].acknowledgedAtMs);
    QCOMPARE(m_exchange->arrivals()[0].outcome, Outcome::stored);
    const QList<QJsonObject> acknowledgements = socket(kAliceDesktop).framesOfType(u"messageSent"_s);
    // A single frame, for its own message: the dropped acknowledgement was not passed on to
    // alice's other socket.
    QCOMPARE(acknowledgements.size(), 1);
    QCOMPARE(frameData(acknowledgements.first()).value("tempMessageId"_L1).toString(), u"temp_2"_s);
}

// Builds broken variants of one good frame. The expected id is the temporary id as far as it can
// be read: it is kept when another field is wrong, and empty when it is missing, empty, not a
// string or without a data object around it.
void TestFakeMessageExchange::malformedAnsweredWithNothing_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QString>("tempMessageId"); // as recorded

    // Qt Test calls data functions before init(), when the group of the coming test does not exist
    // yet. The name "team" is stored instead and replaced in the test body.
    const QJsonObject good = clientMessageFrame(kAlice, kExchangeTempId, u"team"_s, exchangeText(u"hi"_s));
    // Changes one field of a copy and leaves "good" as it was. An Undefined value removes the key,
    // so a missing field and a null one can be tested separately.
    const auto withData = [&good](const QString &key, const QJsonValue &value) {
        QJsonObject frame = good;
        QJsonObject data = frameData(good);
        if (value.isUndefined())
            data.remove(key);
        else
            data.insert(key, value);
        frame.insert(u"data"_s, data);
        return frame;
    };
    QTest::newRow("no temporary id") << withData(u"tempMessageId"_s, QJsonValue::Undefined) << QString();
    QTest::newRow("temporary id a number") << withData(u"tempMessageId"_s, 17) << QString();
    QTest::newRow("empty temporary id") << withData(u"tempMessageId"_s, QString()) << QString();
    QTest::newRow("no conversation id") << withData(u"conversationId"_s, QJsonValue::Undefined) << kExchangeTempId;
    QTest::newRow("conversation id null") << withData(u"conversationId"_s, QJsonValue::Null) << kExchangeTempId;
    QTest::newRow("content a text") << withData(u"content"_s, u"hi"_s) << kExchangeTempId;
    QTest::newRow("no content") << withData(u"content"_s, QJsonValue::Undefined) << kExchangeTempId;
    QJsonObject dataless = good;
    dataless.remove(u"data"_s);
    QTest::newRow("no data") << dataless << QString();
    QJsonObject dataText = good;
    dataText.insert(u"data"_s, u"{}"_s);
    QTest::newRow("data a text") << dataText << QString();
}

void TestFakeMessageExchange::malformedAnsweredWithNothing()
{
    QFETCH(QJsonObject, frame);
    QFETCH(QString, tempMessageId);
    // The rows name the conversation "team"; it stands for the group's id.
    if (QJsonObject data = frameData(frame); data.value("conversationId"_L1) == u"team"_s) {
        data.insert(u"conversationId"_s, m_team);
        frame.insert(u"data"_s, data);
    }

    // Succeeds for a malformed frame too, since it is recorded as an arrival although the sender
    // gets no answer.
    QVERIFY(sendFrom(kAlicePhone, frame));
    QVERIFY(settle());

    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::malformed);
    QCOMPARE(arrival.tempMessageId, tempMessageId);
    // The user comes from the socket, so it is known even when the frame's data cannot be read.
    QCOMPARE(arrival.userId, kAlice);
    QVERIFY(m_routes->model().messagesOf(kAlice, m_team).isEmpty());
    for (const auto &[name, pushed] : m_sockets)
        QVERIFY2(pushed->texts.size() == 1, qPrintable(name)); // the settle marker only
}

// "message/batchRead" tells each sender of a message read for the first time,
// on every socket of theirs, how many have read it; of their own messages only.
// The reader, and a read that marks nothing new, push nothing.
void TestFakeMessageExchange::batchReadTellsSendersOnly()
{
    // Each send waits for the one before, which fixes the order a1, b1, a2 and with it the indexes
    // used below.
    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, u"temp_a1"_s, m_team, exchangeText(u"a1"_s))));
    QVERIFY(sendFrom(kBob, clientMessageFrame(kBobId, u"temp_b1"_s, m_team, exchangeText(u"b1"_s))));
    QVERIFY(sendFrom(kAliceDesktop, clientMessageFrame(kAlice, u"temp_a2"_s, m_team, exchangeText(u"a2"_s))));
    const QString a1 = m_exchange->arrivals()[0].messageId;
    const QString b1 = m_exchange->arrivals()[1].messageId;
    const QString a2 = m_exchange->arrivals()[2].messageId;
    FakeChatModel &model = m_routes->model();
    // The model lists the newest message first, so constLast() is a1 and constFirst() is a2.
    const QList<QJsonObject> newestFirst = model.messagesOf(kCarol, m_team);
    QCOMPARE(newestFirst.size(), 3);
    // A position is the time together with the id of a message. The time is dereferenced without a
    // check, as the model's own messages carry one that can be parsed.
    const auto position = [](const QJsonObject &message) {
        return MessagePosition{.createdAt = *IsoDateTime::parse(message.value("createdAt"_L1).toString()),
                               .objectId = message.value("objectId"_L1).toString()};
    };
    // Someone without a socket has read a1 already: its count goes on from there.
    const MessagePosition first = position(newestFirst.constLast());
    // The range begins and ends at a1, so a1 has one reader before carol reads and the others have
    // none. Marking it directly in the model pushes no frame, as the count of one "messageRead"
    // further down confirms.
    model.markRead(u"u-dave"_s, m_team, first.createdAt, first.objectId, first.createdAt, first.objectId);
    QVERIFY(settle());

    MessageApi api(m_session->api);
    // Covers a1 to a2 and thus all three messages. The REST client is signed in as carol, who sent
    // none of them.
    const auto readAll = [&] { runTask(api.batchRead(m_team, first, position(newestFirst.constFirst()))); };
    try {
        readAll();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(settle());

    // For a1, dave and carol make 2 readers; for a2, carol alone makes 1. Bob's message is missing
    // here because a sender hears of their own messages only.
    const QJsonArray aliceItems{QJsonObject{{u"messageId"_s, a1}, {u"readCount"_s, 2}},
                                QJsonObject{{u"messageId"_s, a2}, {u"readCount"_s, 1}}};
    const QJsonArray bobItems{QJsonObject{{u"messageId"_s, b1}, {u"readCount"_s, 1}}};
    // Both of alice's sockets expect the same items, whichever of them sent the message.
    for (const auto &[name, expected] :
         {std::pair{kAlicePhone, aliceItems}, std::pair{kAliceDesktop, aliceItems}, std::pair{kBob, bobItems}}) {
        const QList<QJsonObject> reads = socket(name).framesOfType(u"messageRead"_s);
        QVERIFY2(reads.size() == 1, qPrintable(name));
        const QJsonObject data = frameData(reads.first());
        QCOMPARE(data.value("conversationId"_L1).toString(), m_team);
        QCOMPARE(data.value("items"_L1).toArray(), expected);
    }

    // Read again: nothing new, nothing pushed.
    try {
        readAll();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(settle());
    // Still the one frame from the first read; a second would mean that messages already read were
    // reported again.
    for (const auto &[name, pushed] : m_sockets)
        QVERIFY2(pushed->framesOfType(u"messageRead"_s).size() == 1, qPrintable(name));
}

// "senderFrames" lists the exact order on the sending socket, so a copy or warning that came after
// the acknowledgement would fail. Who pushes what is decided by the script, while the
// "acknowledgedConversation" and "warningText" columns give the values expected inside the frames.
void TestFakeMessageExchange::framesBeforeAcknowledgementAsScripted_data()
{
    QTest::addColumn<FakeAcknowledgement>("acknowledgement");
    QTest::addColumn<QString>("scriptedBy");               // "id", "text", or "id and text" (the text's script pushes)
    QTest::addColumn<QStringList>("senderFrames");         // the types the sending socket gets, in order
    QTest::addColumn<QString>("acknowledgedConversation"); // empty: the message's own
    QTest::addColumn<QJsonValue>("warningText");           // the warning's "message"; undefined: none

    const QString messageSent = u"messageSent"_s;
    const QString newMessage = u"newMessage"_s;
    const QString warning = u"sensitiveWarning"_s;
    const QJsonValue noWarning = QJsonValue::Undefined;
    QTest::newRow("own copy to the sender before the acknowledgement")
        << FakeAcknowledgement{.pushToSender = true} << u"id"_s << QStringList{newMessage, messageSent} << QString()
        << noWarning;
    // The delay applies to the acknowledgement alone; the copy is sent when the message is stored.
    QTest::newRow("own copy at once, acknowledgement after 50 ms")
        << FakeAcknowledgement{.delay = kAcknowledgementDelay, .pushToSender = true} << u"text"_s
        << QStringList{newMessage, messageSent} << QString() << noWarning;
    // Leaving out the acknowledgement does not hold back the copy, so the sender can see its
    // message without ever being told that it was accepted.
    QTest::newRow("own copy, never acknowledged") << FakeAcknowledgement{.delay = std::nullopt, .pushToSender = true}
                                                  << u"id"_s << QStringList{newMessage} << QString() << noWarning;
    QTest::newRow("acknowledgement naming another conversation")
        << FakeAcknowledgement{.acknowledgedConversationId = u"g_other"_s} << u"id"_s << QStringList{messageSent}
        << u"g_other"_s << noWarning;
    QTest::newRow("sensitive warning with a text")
        << FakeAcknowledgement{.sensitiveWarning = true, .sensitiveWarningText = u"内容含敏感词"_s} << u"text"_s
        << QStringList{warning, messageSent} << QString() << QJsonValue(u"内容含敏感词"_s);
    QTest::newRow("sensitive warning without a text") << FakeAcknowledgement{.sensitiveWarning = true} << u"id"_s
                                                      << QStringList{warning, messageSent} << QString() << noWarning;
    // With everything switched on, the warning comes first, then the copy, and the acknowledgement
    // last.
    QTest::newRow("all of them, after 50 ms")
        << FakeAcknowledgement{.delay = kAcknowledgementDelay,
                               .pushToSender = true,
                               .acknowledgedConversationId = u"g_other"_s,
                               .sensitiveWarning = true}
        << u"text"_s << QStringList{warning, newMessage, messageSent} << u"g_other"_s << noWarning;
    // The text's script would push a copy and a warning. The plain script by id has to replace it
    // as a whole, leaving just the acknowledgement.
    QTest::newRow("a script by id wins over one by text")
        << FakeAcknowledgement{} << u"id and text"_s << QStringList{messageSent} << QString() << noWarning;
}

// A message can be scripted, by its temporary id or by its text, to reach its
// sender as the server's own copy, to be acknowledged under another
// conversation, or to draw a sensitive-word warning. The copy and the warning
// go when the message is stored, before any acknowledgement; what is stored
// and pushed to the others stays the message's own.
void TestFakeMessageExchange::framesBeforeAcknowledgementAsScripted()
{
    QFETCH(FakeAcknowledgement, acknowledgement);
    QFETCH(QString, scriptedBy);
    QFETCH(QStringList, senderFrames);
    QFETCH(QString, acknowledgedConversation);
    QFETCH(QJsonValue, warningText);
    const QString text = u"敏感的话"_s;
    // For "id and text" this sets the text's script, and the else branch below then adds the one
    // by id, so both exist for the same message.
    if (scriptedBy == u"id and text"_s)
        m_exchange->scriptAcknowledgementForText(text, {.pushToSender = true, .sensitiveWarning = true});
    if (scriptedBy == u"text"_s)
        m_exchange->scriptAcknowledgementForText(text, acknowledgement);
    else
        m_exchange->scriptAcknowledgement(kExchangeTempId, acknowledgement);
    // Another text of the same sender keeps the default.
    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, u"temp_plain"_s, m_team, exchangeText(u"hi"_s))));
    QVERIFY(settle());
    // An unscripted message from the same socket gets its acknowledgement and nothing more, which
    // shows that the scripts do not spill over to other messages.
    QCOMPARE(socket(kAlicePhone).frames().size(), 2); // its acknowledgement and the settle marker
    // Removes the frames of the first message, so the order checked below is that of the scripted
    // one alone.
    socket(kAlicePhone).texts.clear();

    QVERIFY(sendFrom(kAlicePhone, clientMessageFrame(kAlice, kExchangeTempId, m_team, exchangeText(text))));
    // The plain message was acknowledged already, so the scripted one makes it 2. Without a delay
    // value there will be no acknowledgement to wait for.
    if (acknowledgement.delay) QTRY_COMPARE(m_acknowledged.size(), 2);
    QVERIFY(settle());

    const FakeMessageArrival arrival = m_exchange->arrivals().constLast();
    QCOMPARE(arrival.outcome, Outcome::stored);
    const QList<QJsonObject> frames = socket(kAlicePhone).frames();
    QStringList types;
    for (const QJsonObject &frame : frames)
        types.append(frame.value("type"_L1).toString());
    // settle() sends its marker as an "error" frame, which therefore ends the list.
    QCOMPARE(types, senderFrames + QStringList{u"error"_s}); // the settle marker last

    const auto stored = m_routes->model().message(m_team, arrival.messageId);
    QVERIFY(stored);
    QCOMPARE(stored->value("conversationId"_L1).toString(), m_team);
    for (const QJsonObject &frame : frames) {
        const QJsonObject data = frameData(frame);
        const QString type = frame.value("type"_L1).toString();
        // Compared as raw JSON: the sender's copy is the stored message with nothing added, so it
        // has no temporary id.
        if (type == u"newMessage"_s) QCOMPARE(data, *stored);
        if (type == u"messageSent"_s) {
            QCOMPARE(data.value("tempMessageId"_L1).toString(), kExchangeTempId);
            QCOMPARE(data.value("objectId"_L1).toString(), arrival.messageId);
            // Only the acknowledgement names the other conversation; the stored message was
            // checked above to keep the group's id.
            QCOMPARE(data.value("conversationId"_L1).toString(),
                     acknowledgedConversation.isEmpty() ? m_team : acknowledgedConversation);
        }
        if (type == u"sensitiveWarning"_s) {
            QCOMPARE(data.value("tempMessageId"_L1).toString(), kExchangeTempId);
            // Without a scripted text the key has to be missing, since Undefined differs from an
            // empty string.
            QCOMPARE(data.value("message"_L1), warningText);
        }
    }
    for (const QString &other : {kAliceDesktop, kBob}) {
        const QList<QJsonObject> pushed = socket(other).framesOfType(u"newMessage"_s);
        // The plain message and the scripted one; the latter is last and must equal the stored
        // message.
        QCOMPARE(pushed.size(), 2);
        QCOMPARE(frameData(pushed.constLast()), *stored);
        QVERIFY2(socket(other).framesOfType(u"sensitiveWarning"_s).isEmpty(), qPrintable(other));
    }
}

// Each "clientStatus" and "conversationView" frame is kept with its sender (the
// socket's user, whoever the frame names), its data as sent and when it came,
// sealed or plain; other frames are not, and none is answered.
void TestFakeMessageExchange::statusAndViewFramesRecorded()
{
    // Collects what the signal delivers, to be compared with the list the exchange keeps.
    QList<FakeClientReport> heard;
    connect(m_exchange.get(), &FakeMessageExchange::reported, this,
            [&heard](const FakeClientReport &report) { heard.append(report); });
    const QJsonObject background{{u"status"_s, u"background"_s}, {u"timestamp"_s, qint64(1772600767089)}};
    const QJsonObject hidden{{u"conversationId"_s, m_team}, {u"active"_s, false}};
    // Read from the endpoint's steady clock, so it can be compared with "receivedAtMs" further
    // down.
    const qint64 startedMs = FakeWebSocketEndpoint::steadyMs();

    // One socket after the other: frames of different sockets may arrive in any order.
    const auto sendAndWait = [this](const QString &name, const QJsonObject &frame, qsizetype reports) {
        socket(name).send(frame);
        return waitUntil([&] { return m_exchange->reports().size() == reports; }, 5000);
    };
    // Sent from alice's phone but naming bob; the report must still carry alice's id.
    QJsonObject claimingBob = clientReportFrame(u"clientStatus"_s, background);
    claimingBob.insert(u"userId"_s, kBobId);
    QVERIFY(sendAndWait(kAlicePhone, claimingBob, 1));
    QVERIFY(sendAndWait(kBob, clientReportFrame(u"conversationView"_s, hidden), 2));
    // The socket's frames keep their order: the ping before it is not kept.
    socket(kAliceDesktop).send(clientReportFrame(u"ping"_s, QJsonValue::Undefined));
    // Sent after the ping on the same socket, so once this third report is in, the ping has been
    // handled as well. A total of exactly 3 then shows that the ping was not recorded.
    QVERIFY(sendAndWait(kAliceDesktop, clientReportFrame(u"clientStatus"_s, QJsonValue::Undefined), 3));
    QVERIFY(settle());

    const QList<FakeClientReport> &reports = m_exchange->reports();
    QCOMPARE(reports.size(), 3);
    QCOMPARE(heard.size(), 3);
    // In the order sent. Alice's two sockets send sealed frames and bob's plain ones, so both ways
    // are covered; the last entry expects data that is absent, not null.
    const struct
    {
        QString socket;
        QString type;
        QJsonValue data;
        bool encrypted;
    } expected[] = {
        {kAlicePhone, u"clientStatus"_s, background, true},
        {kBob, u"conversationView"_s, hidden, false},
        {kAliceDesktop, u"clientStatus"_s, QJsonValue::Undefined, true},
    };
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const FakeClientReport &report = reports[i];
        QCOMPARE(report.connectionId, socket(expected[i].socket).connectionId);
        QCOMPARE(report.userId, socket(expected[i].socket).session.userId);
        QCOMPARE(report.type, expected[i].type);
        QCOMPARE(report.data, expected[i].data);
        QCOMPARE(report.encrypted, expected[i].encrypted);
        // The arrival time must lie between the start of the test and now, and the next check
        // wants it never to go backwards from one report to the next.
        QVERIFY(report.receivedAtMs >= startedMs && report.receivedAtMs <= FakeWebSocketEndpoint::steadyMs());
        if (i > 0) QVERIFY(report.receivedAtMs >= reports[i - 1].receivedAtMs);
        QCOMPARE(heard[i].type, report.type);
    }
    // With a type given, the list is narrowed to that type: two of the three reports are
    // "clientStatus".
    QCOMPARE(m_exchange->reports(u"clientStatus"_s).size(), 2);
    QCOMPARE(m_exchange->reports(u"conversationView"_s).constFirst().userId, kBobId);
    QVERIFY(m_exchange->arrivals().isEmpty());
    for (const auto &[name, pushed] : m_sockets) {
        // The ping draws a "pong" on its own socket. Taking pongs off leaves the marker as the one
        // text on every socket, so no report was answered.
        const qsizetype pongs = pushed->framesOfType(u"pong"_s).size(); // the endpoint's answer to the ping
        QVERIFY2(pushed->texts.size() - pongs == 1, qPrintable(name));  // the settle marker only
    }
}

// What the client's own transport sends is recorded as the user who signed in:
// carol's frame through WebSocketService, sealed with her session's keys.
void TestFakeMessageExchange::clientsOwnStatusFrameRecorded()
{
    const std::unique_ptr<WebSocketService> service = connectCarol();
    QVERIFY(service->isConnected());
    const QJsonObject shown{{u"conversationId"_s, m_team}, {u"active"_s, true}};

    runTask(service->sendMessage(clientReportFrame(u"conversationView"_s, shown)));
    // The finished send says nothing about the server having read the frame, so the report is
    // waited for separately.
    QTRY_COMPARE(m_exchange->reports().size(), 1);

    const FakeClientReport report = m_exchange->reports().constFirst();
    QCOMPARE(report.userId, kCarol);
    QCOMPARE(report.type, u"conversationView"_s);
    QCOMPARE(report.data, QJsonValue(shown));
    QVERIFY(report.encrypted);
}

BREVANT_TEST_GUILESS_MAIN(TestFakeMessageExchange)
#include "tst_fake_message_exchange.moc"
