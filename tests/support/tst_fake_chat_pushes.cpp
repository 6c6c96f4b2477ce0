#include "core/api/message_api.h"
#include "core/models/conversation_info.h"
#include "core/models/conversation_model.h"
#include "core/models/iso_date_time.h"
#include "core/models/message_model.h"
#include "core/services/unified_message_router.h"
#include "core/utils/conversation_ids.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_server_frames.h"
#include "group_chat_fixture.h"
#include "pushed_socket.h"
#include "scoped_clock.h"
#include "test_registry.h"
#include "test_wait.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kPushLead = u"u-lead"_s;
const QString kPushAdmin = u"u-admin"_s;
// Signed in twice: a socket of the test's ("phone") and the client's own transport ("desktop").
const QString kPushMember = u"u-member"_s;
const QString kPushPeer = u"u-peer"_s;
const QString kPushFormer = u"u-former"_s; // was a member, left
const QString kPushStranger = u"u-stranger"_s;
const QString kPushNewcomer = u"u-newcomer"_s;
const QStringList kPushUsers{kPushLead, kPushAdmin, kPushMember, kPushPeer, kPushFormer, kPushStranger, kPushNewcomer};
const QString kMemberDesktop = u"u-member desktop"_s; // the client's transport, in rows of addressees
const QDateTime kPushesStart(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
constexpr qint64 kPushesStepMs = 1000;
constexpr int kPushesWaitMs = 5000;
constexpr int kPushesBurst = 25;

QJsonObject pushesText(const QString &text)
{
    return {{u"type"_s, u"text"_s}, {u"text"_s, text}};
}

QJsonObject pushesData(const QJsonObject &frame)
{
    return frame.value("data"_L1).toObject();
}

// Frames that are no chat event: the settle marker, and the answer to the transport's heartbeat.
bool isPushesNoise(const QString &type)
{
    return type == u"error"_s || type == u"pong"_s;
}

MessagePosition pushesPosition(const QJsonObject &message)
{
    return {.createdAt = *IsoDateTime::parse(message.value("createdAt"_L1).toString()),
            .objectId = message.value("objectId"_L1).toString()};
}
} // namespace

// The chat events the fake server pushes, on real sockets of the users of a
// group: a leader, an administrator, a member signed in on two devices (one of
// them the client's own transport, whose router must read every frame),
// another member, one who left, a stranger and a newcomer. Who hears which
// event with which data, unread counts kept per user, and the pushes tests script.
class TestFakeChatPushes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conversationChangesPushed_data();
    void conversationChangesPushed();
    void unreadCountsFollowMessages_data();
    void unreadCountsFollowMessages();
    void deletionReachesTheDeletersDevices_data();
    void deletionReachesTheDeletersDevices();
    void scriptedPushesReachTheirAddressees_data();
    void scriptedPushesReachTheirAddressees();
    void burstArrivesInOrder();
    void otherDeviceMessageReachesFirstDevice();

private:
    // One event the client's router published: the frame's type and the
    // event as JSON (a model through its toJson, a plain event as it is).
    struct Routed
    {
        QString type;
        QJsonObject event;
    };

    QJsonObject recordOf(const QString &userId, const QString &conversationId)
    {
        return m_f->recordOf(userId, conversationId);
    }
    // Once every socket and the client's router have a marker sent after
    // everything else, whatever the server pushed before has arrived.
    bool settle();
    // The chat events pushed to the user's socket (the member's phone), in order.
    QList<QJsonObject> pushedTo(const QString &userId) const;
    // The types of pushedTo(userId), or of the frames the client's router read for kMemberDesktop.
    QStringList typesAt(const QString &addressee) const;
    // Sends a chat message from the user's socket and waits until the server has handled it.
    QJsonObject sendFrom(const QString &userId, const QString &conversationId, const QString &text);

    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<GroupChatFixture> m_f;
    std::unique_ptr<WebSocketService> m_desktop;
    std::unique_ptr<QObject> m_routerListener;
    PushedSockets m_sockets;   // by user id; the member's is their phone
    QList<Routed> m_routed;    // the chat events of the client's router
    QStringList m_routedTypes; // the types of every frame it read, but markers and pongs
    int m_marks = 0;
    int m_routedMark = 0;
    int m_sent = 0;
    QString m_team;
};

void TestFakeChatPushes::init()
{
    m_clock = std::make_unique<ScopedClock>(kPushesStart);
    m_f = std::make_unique<GroupChatFixture>();
    // The client's own services start as the member.
    QVERIFY(m_f->start(kPushMember, kPushUsers));
    m_team = m_f->createTeam(kPushLead, kPushAdmin, {kPushMember, kPushPeer}, kPushFormer);
    QVERIFY(!m_team.isEmpty());

    m_routerListener = std::make_unique<QObject>();
    const UnifiedMessageRouter &router = UnifiedMessageRouter::instance();
    QObject *listener = m_routerListener.get();
    const auto keep = [this](const QString &type) {
        return [this, type](const QJsonObject &event) { m_routed.append({type, event}); };
    };
    connect(&router, &UnifiedMessageRouter::onNewMessage, listener, [this](const MessageModel &message) {
        m_routed.append({u"newMessage"_s, message.toJson()});
    });
    connect(&router, &UnifiedMessageRouter::onConversationUpdate, listener, [this](const ConversationModel &record) {
        m_routed.append({u"conversationUpdated"_s, record.toJson()});
    });
    connect(&router, &UnifiedMessageRouter::onConversationInfoUpdate, listener, [this](const ConversationInfo &info) {
        m_routed.append({u"conversationInfoUpdated"_s, info.toJson()});
    });
    connect(&router, &UnifiedMessageRouter::onGroupMemberChange, listener, keep(u"conversationMemberChange"_s));
    connect(&router, &UnifiedMessageRouter::onConversationUnreadCountUpdate, listener,
            keep(u"conversationUnreadCountUpdated"_s));
    connect(&router, &UnifiedMessageRouter::onMessageRead, listener, keep(u"messageRead"_s));
    connect(&router, &UnifiedMessageRouter::onMessageDeleted, listener, keep(u"messageDeleted"_s));
    // Every frame with a type, those without an event above too.
    connect(&router, &UnifiedMessageRouter::onMessageReceived, listener, [this](const QJsonObject &received) {
        const QString type = received.value("type"_L1).toString();
        if (type == u"error"_s)
            m_routedMark = pushesData(received.value("message"_L1).toObject()).value("code"_L1).toInt();
        if (!isPushesNoise(type)) m_routedTypes.append(type);
    });

    m_desktop = m_f->session.makeTransport();
    runTask(m_desktop->connect(GroupChatFixture::tokenOf(kPushMember), kPushMember));
    QVERIFY(m_desktop->isConnected());

    for (const QString &user : kPushUsers) {
        auto socket = user == kPushMember
                          ? PushedSocket::openOtherDevice(m_f->session.server, m_f->session.endpoint, user)
                          : PushedSocket::open(m_f->session.server, m_f->session.endpoint,
                                               *m_f->session.server.session(GroupChatFixture::tokenOf(user)));
        QVERIFY2(socket, qPrintable(user));
        m_sockets.emplace(user, std::move(socket));
    }
    m_clock->advance(kPushesStepMs);
}

void TestFakeChatPushes::cleanup()
{
    m_sockets.clear();
    m_routerListener.reset();
    m_desktop.reset();
    m_f.reset();
    m_clock.reset();
    m_routed.clear();
    m_routedTypes.clear();
    m_marks = 0;
    m_routedMark = 0;
    m_sent = 0;
}

bool TestFakeChatPushes::settle()
{
    const int mark = 1000 + ++m_marks;
    const QJsonObject marker = FakeServerFrames::error(mark, u"settled"_s);
    m_f->session.endpoint.sendFrame(marker);
    return waitUntil(
        [&] {
            for (const auto &[user, pushed] : m_sockets)
                if (pushed->texts.isEmpty() || pushedFrame(pushed->texts.constLast(), pushed->session) != marker)
                    return false;
            return m_routedMark == mark;
        },
        kPushesWaitMs);
}

QList<QJsonObject> TestFakeChatPushes::pushedTo(const QString &userId) const
{
    QList<QJsonObject> events;
    for (const QJsonObject &frame : m_sockets.at(userId)->frames())
        if (!isPushesNoise(frame.value("type"_L1).toString())) events.append(frame);
    return events;
}

QStringList TestFakeChatPushes::typesAt(const QString &addressee) const
{
    QStringList types;
    if (addressee == kMemberDesktop) return m_routedTypes;
    for (const QJsonObject &frame : pushedTo(addressee))
        types.append(frame.value("type"_L1).toString());
    return types;
}

QJsonObject TestFakeChatPushes::sendFrom(const QString &userId, const QString &conversationId, const QString &text)
{
    const qsizetype before = m_f->exchange.arrivals().size();
    m_sockets.at(userId)->sendMessage(u"temp_%1"_s.arg(++m_sent), conversationId, pushesText(text));
    if (!waitUntil([&] { return m_f->exchange.arrivals().size() > before; }, kPushesWaitMs)) return {};
    return m_f->routes.model()
        .message(conversationId, m_f->exchange.arrivals().constLast().messageId)
        .value_or(QJsonObject());
}

void TestFakeChatPushes::conversationChangesPushed_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body"); // the group's id goes in as "conversationId"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("type");     // the frame pushed
    QTest::addColumn<QStringList>("told"); // the users whose every socket gets it; nobody else gets anything

    const auto path = [](const char *name) { return QString::fromLatin1(name); };
    const QString updated = u"conversationUpdated"_s;
    const QString infoUpdated = u"conversationInfoUpdated"_s;
    const QString memberChange = u"conversationMemberChange"_s;
    const QStringList members{kPushLead, kPushAdmin, kPushMember, kPushPeer};
    const QJsonObject qrCode{{u"sharedUserId"_s, kPushLead}};
    const auto ids = [](const QStringList &users) {
        return QJsonObject{{u"members"_s, QJsonArray::fromStringList(users)}};
    };

    QTest::newRow("own settings: the owner's devices only")
        << kPushMember << path(FakeChatRoutes::kUpdateConversationPath)
        << QJsonObject{{u"isTop"_s, true}, {u"remark"_s, u"老同学"_s}} << 200 << updated << QStringList{kPushMember};
    QTest::newRow("history cleared: the owner's devices only")
        << kPushMember << path(FakeChatRoutes::kClearConversationPath) << QJsonObject() << 200 << updated
        << QStringList{kPushMember};
    QTest::newRow("record deleted: status delete, to the owner only")
        << kPushMember << path(FakeChatRoutes::kDeleteConversationPath) << QJsonObject() << 200 << updated
        << QStringList{kPushMember};
    QTest::newRow("one who left deletes their record") << kPushFormer << path(FakeChatRoutes::kDeleteConversationPath)
                                                       << QJsonObject() << 200 << updated << QStringList{kPushFormer};
    QTest::newRow("notice and name by an admin: the members")
        << kPushAdmin << path(FakeChatRoutes::kUpdateInfoPath)
        << QJsonObject{{u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}, {u"text"_s, u"周五聚餐"_s}}},
                       {u"name"_s, u"周末组"_s}}
        << 200 << infoUpdated << members;
    QTest::newRow("an admin added") << kPushLead << path(FakeChatRoutes::kAddAdminPath)
                                    << QJsonObject{{u"adminId"_s, kPushMember}} << 200 << infoUpdated << members;
    QTest::newRow("an admin removed") << kPushLead << path(FakeChatRoutes::kRemoveAdminPath)
                                      << QJsonObject{{u"adminId"_s, kPushAdmin}} << 200 << infoUpdated << members;
    QTest::newRow("owner transferred") << kPushLead << path(FakeChatRoutes::kTransferOwnerPath)
                                       << QJsonObject{{u"leader"_s, kPushPeer}} << 200 << infoUpdated << members;
    QTest::newRow("dismissed: the members still listed")
        << kPushLead << path(FakeChatRoutes::kDismissPath) << QJsonObject() << 200 << infoUpdated << members;
    QTest::newRow("invited: the newcomer and the members")
        << kPushAdmin << path(FakeChatRoutes::kJoinPath) << ids({kPushNewcomer}) << 200 << memberChange
        << members + QStringList{kPushNewcomer};
    QTest::newRow("removed: the removed member hears it too")
        << kPushAdmin << path(FakeChatRoutes::kLeavePath) << ids({kPushMember}) << 200 << memberChange << members;
    QTest::newRow("left") << kPushPeer << path(FakeChatRoutes::kLeavePath) << ids({kPushPeer}) << 200 << memberChange
                          << members;
    QTest::newRow("joined by QR code: a stranger") << kPushStranger << path(FakeChatRoutes::kJoinByQrCodePath) << qrCode
                                                   << 200 << memberChange << members + QStringList{kPushStranger};
    QTest::newRow("back by QR code: one who left") << kPushFormer << path(FakeChatRoutes::kJoinByQrCodePath) << qrCode
                                                   << 200 << memberChange << members + QStringList{kPushFormer};
    QTest::newRow("refused: a member dismisses")
        << kPushMember << path(FakeChatRoutes::kDismissPath) << QJsonObject() << 403 << infoUpdated << QStringList();
    QTest::newRow("refused: a stranger's settings")
        << kPushStranger << path(FakeChatRoutes::kUpdateConversationPath) << QJsonObject{{u"isTop"_s, true}} << 404
        << updated << QStringList();
    QTest::newRow("no change: removing one who is no member")
        << kPushLead << path(FakeChatRoutes::kLeavePath) << ids({kPushStranger}) << 200 << memberChange
        << QStringList();
    QTest::newRow("no change: a member by QR code")
        << kPushPeer << path(FakeChatRoutes::kJoinByQrCodePath) << qrCode << 200 << memberChange << QStringList();
}

// A change pushes one event to every socket of those it concerns, the
// client's own transport included, with the data a later read shows: the
// owner's record, the info as each member reads it, or the group's id.
void TestFakeChatPushes::conversationChangesPushed()
{
    QFETCH(QString, actor);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, code);
    QFETCH(QString, type);
    QFETCH(QStringList, told);
    // A message first, so that each member's info carries a newest message.
    m_f->routes.model().addTextMessage(m_team, kPushPeer, u"早"_s);
    m_clock->advance(kPushesStepMs);
    const FakeChatModel &model = m_f->routes.model();
    const auto before = model.conversationOf(actor, m_team);
    body.insert(u"conversationId"_s, m_team);

    QCOMPARE(m_f->post(actor, path, body)[u"code"_s].toInt(), code);
    QVERIFY(settle());

    const auto expected = [&](const QString &user) -> QJsonObject {
        if (type == u"conversationMemberChange"_s) return {{u"group_id"_s, m_team}};
        if (type == u"conversationInfoUpdated"_s)
            return model.conversationOf(user, m_team)->value("info"_L1).toObject();
        if (const auto after = model.conversationOf(actor, m_team)) return *after;
        QJsonObject removed = *before;
        removed.insert(u"status"_s, u"delete"_s);
        return removed;
    };
    for (const QString &user : kPushUsers) {
        QVERIFY2(typesAt(user) == (told.contains(user) ? QStringList{type} : QStringList()), qPrintable(user));
        if (told.contains(user)) QCOMPARE(pushesData(pushedTo(user).constFirst()), expected(user));
    }
    QCOMPARE(typesAt(kMemberDesktop), told.contains(kPushMember) ? QStringList{type} : QStringList());
    if (!told.contains(kPushMember)) return;
    // The client's router reads the frame into what a read of the same data gives.
    const QJsonObject event = m_routed.constFirst().event;
    const QJsonObject data = expected(kPushMember);
    if (type == u"conversationUpdated"_s) {
        QJsonObject withoutPeer = data;
        withoutPeer.remove(u"toUser"_s);
        QCOMPARE(event, ConversationModel::fromJson(withoutPeer).toJson());
        QCOMPARE(event[u"info"_s][u"objectId"_s].toString(), m_team);
    } else if (type == u"conversationInfoUpdated"_s) {
        QCOMPARE(event, ConversationInfo::fromJson(data).toJson());
        QCOMPARE(event[u"lastMessage"_s][u"content"_s][u"text"_s].toString(), u"早"_s);
    } else {
        QCOMPARE(event, data);
    }
}

void TestFakeChatPushes::unreadCountsFollowMessages_data()
{
    QTest::addColumn<bool>("shared"); // a record every user shares, in place of the team's own records
    QTest::addColumn<int>("read");    // how many of the three messages the member reads, oldest first
    QTest::addColumn<int>("left");    // the member's unread count after

    QTest::newRow("own records, the oldest read") << false << 1 << 1;
    QTest::newRow("own records, the two of others read") << false << 2 << 0;
    QTest::newRow("own records, all read") << false << 3 << 0;
    QTest::newRow("shared record, the oldest read") << true << 1 << 1;
    QTest::newRow("shared record, all read") << true << 3 << 0;
}

// A message counts unread for everyone who keeps a record of the conversation
// but its sender, while they are members: "conversation/get" of a
// conversation never loaded shows it. Reading lowers the reader's count alone
// and tells every device of the reader what is left.
void TestFakeChatPushes::unreadCountsFollowMessages()
{
    QFETCH(bool, shared);
    QFETCH(int, read);
    QFETCH(int, left);
    QString conversation = m_team;
    if (shared) {
        conversation = u"g_shared"_s;
        QJsonObject record = FakeChatRoutes::conversationRecord(u"c_shared"_s, conversation, kPushesStart);
        QJsonObject info = record[u"info"_s].toObject();
        info.insert(u"members"_s, QJsonArray::fromStringList({kPushLead, kPushMember, kPushPeer}));
        record.insert(u"info"_s, info);
        m_f->routes.addConversation(record);
    }

    // One from each: the peer's socket, the leader from elsewhere, the member's phone.
    QList<QJsonObject> messages{sendFrom(kPushPeer, conversation, u"一"_s)};
    m_clock->advance(kPushesStepMs);
    messages.append(m_f->exchange.deliver(kPushLead, conversation, pushesText(u"二"_s)));
    m_clock->advance(kPushesStepMs);
    messages.append(sendFrom(kPushMember, conversation, u"三"_s));
    for (const QJsonObject &message : std::as_const(messages))
        QVERIFY(!message.isEmpty());
    QVERIFY(settle());

    QHash<QString, int> counts{{kPushLead, 2}, {kPushMember, 2}, {kPushPeer, 2}};
    if (!shared) {
        counts.insert(kPushAdmin, 3);
        counts.insert(kPushFormer, 0); // left before any of them
    }
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        QVERIFY2(recordOf(count.key(), conversation)[u"unreadCount"_s].toInt() == count.value(),
                 qPrintable(count.key()));

    MessageApi api(m_f->apiAs(kPushMember));
    try {
        runTask(api.batchRead(conversation, pushesPosition(messages.constFirst()), pushesPosition(messages[read - 1])));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(settle());

    counts.insert(kPushMember, left);
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        QVERIFY2(recordOf(count.key(), conversation)[u"unreadCount"_s].toInt() == count.value(),
                 qPrintable(count.key()));
    const QJsonObject update{{u"conversationId"_s, conversation}, {u"unreadCount"_s, left}};
    const auto updates = [](const QList<QJsonObject> &frames) {
        QList<QJsonObject> found;
        for (const QJsonObject &frame : frames)
            if (frame.value("type"_L1) == u"conversationUnreadCountUpdated"_s) found.append(pushesData(frame));
        return found;
    };
    for (const QString &user : kPushUsers)
        QVERIFY2(updates(pushedTo(user)) == (user == kPushMember ? QList{update} : QList<QJsonObject>()),
                 qPrintable(user));
    QList<QJsonObject> routedUpdates;
    for (const Routed &event : m_routed)
        if (event.type == u"conversationUnreadCountUpdated"_s) routedUpdates.append(event.event);
    QCOMPARE(routedUpdates, QList{update});
}

void TestFakeChatPushes::deletionReachesTheDeletersDevices_data()
{
    QTest::addColumn<QStringList>("deleted"); // "first", "second" or an id as it stands
    QTest::addColumn<QStringList>("pushed");  // the ids in "messageDeleted"; none: no push

    QTest::newRow("one") << QStringList{u"first"_s} << QStringList{u"first"_s};
    QTest::newRow("both, newest first") << QStringList{u"second"_s, u"first"_s} << QStringList{u"second"_s, u"first"_s};
    QTest::newRow("an unknown id passed over") << QStringList{u"m_unknown"_s, u"second"_s} << QStringList{u"second"_s};
    QTest::newRow("unknown ids only") << QStringList{u"m_unknown"_s} << QStringList();
}

// Deleting messages hides them on every device of the user who deleted them,
// and on nobody else's.
void TestFakeChatPushes::deletionReachesTheDeletersDevices()
{
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, pushed);
    const QJsonObject first = m_f->exchange.deliver(kPushPeer, m_team, pushesText(u"一"_s));
    const QJsonObject second = m_f->exchange.deliver(kPushPeer, m_team, pushesText(u"二"_s));
    QVERIFY(settle());
    for (const auto &[user, socket] : m_sockets)
        socket->texts.clear();
    m_routed.clear();
    m_routedTypes.clear();
    const auto ids = [&](QStringList names) {
        for (QString &name : names) {
            if (name == u"first"_s) name = first[u"objectId"_s].toString();
            if (name == u"second"_s) name = second[u"objectId"_s].toString();
        }
        return names;
    };

    MessageApi api(m_f->apiAs(kPushMember));
    try {
        runTask(api.deleteMessages(ids(deleted), m_team));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(settle());

    const QJsonObject data{{u"conversationId"_s, m_team}, {u"messageIds"_s, QJsonArray::fromStringList(ids(pushed))}};
    const bool any = !pushed.isEmpty();
    for (const QString &user : kPushUsers) {
        const QStringList expected = user == kPushMember && any ? QStringList{u"messageDeleted"_s} : QStringList();
        QVERIFY2(typesAt(user) == expected, qPrintable(user));
        if (!expected.isEmpty()) QCOMPARE(pushesData(pushedTo(user).constFirst()), data);
    }
    // The session that deleted changed its own copy: its socket hears nothing.
    QCOMPARE(typesAt(kMemberDesktop), QStringList());
    QCOMPARE(m_f->routes.model().messagesOf(kPushMember, m_team).size(), 2 - pushed.size());
    QCOMPARE(m_f->routes.model().messagesOf(kPushPeer, m_team).size(), 2);
}

void TestFakeChatPushes::scriptedPushesReachTheirAddressees_data()
{
    QTest::addColumn<QString>("push");         // what the test scripts
    QTest::addColumn<QString>("conversation"); // "team", or an id as it stands
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QJsonObject>("data"); // for reads; a delivered message is checked against what was stored

    const QStringList members{kPushLead, kPushAdmin, kPushMember, kPushPeer};
    const QString time = u"2026-06-01T09:00:01.250Z"_s;
    const QString single = getSingleConversationInfoId(kPushPeer, kPushMember);
    QTest::newRow("delivered into a group: every member, the sender too")
        << u"deliver"_s << u"team"_s << u"newMessage"_s << members << QJsonObject();
    QTest::newRow("delivered into a dismissed group: those still listed")
        << u"deliver dismissed"_s << u"team"_s << u"newMessage"_s << members << QJsonObject();
    QTest::newRow("delivered one-to-one: both")
        << u"deliver"_s << single << u"newMessage"_s << QStringList{kPushMember, kPushPeer} << QJsonObject();
    QTest::newRow("read cursor with an id")
        << u"cursor with id"_s << u"team"_s << u"messageRead"_s << QStringList{kPushMember}
        << QJsonObject{{u"conversationId"_s, u"team"_s}, {u"toCreatedAt"_s, time}, {u"toObjectId"_s, u"m_7"_s}};
    QTest::newRow("read cursor without an id")
        << u"cursor"_s << u"team"_s << u"messageRead"_s << QStringList{kPushMember}
        << QJsonObject{{u"conversationId"_s, u"team"_s}, {u"toCreatedAt"_s, time}};
    QTest::newRow("read counts")
        << u"counts"_s << u"team"_s << u"messageRead"_s << QStringList{kPushMember}
        << QJsonObject{{u"conversationId"_s, u"team"_s},
                       {u"items"_s, QJsonArray{QJsonObject{{u"messageId"_s, u"m_7"_s}, {u"readCount"_s, 2}},
                                               QJsonObject{{u"messageId"_s, u"m_8"_s}, {u"readCount"_s, 0}}}}};
}

// What a test scripts reaches the sockets of its addressees only, in the
// shape the client's router reads.
void TestFakeChatPushes::scriptedPushesReachTheirAddressees()
{
    QFETCH(QString, push);
    QFETCH(QString, conversation);
    QFETCH(QString, type);
    QFETCH(QStringList, told);
    QFETCH(QJsonObject, data);
    if (conversation == u"team"_s) conversation = m_team;
    if (data.value("conversationId"_L1) == u"team"_s) data.insert(u"conversationId"_s, m_team);
    if (push == u"deliver dismissed"_s) {
        QCOMPARE(m_f->routes.model().dismiss(kPushLead, m_team), FakeChatModel::Change());
        push = u"deliver"_s;
    }

    if (push == u"deliver"_s) {
        data = m_f->exchange.deliver(kPushPeer, conversation, pushesText(u"你好"_s));
        QCOMPARE(m_f->routes.model().message(conversation, data[u"objectId"_s].toString()), std::optional(data));
    } else if (push == u"counts"_s) {
        QCOMPARE(m_f->exchange.pushReadCounts(kPushMember, conversation, {{u"m_7"_s, 2}, {u"m_8"_s, 0}}), 2);
    } else {
        const QString time = data[u"toCreatedAt"_s].toString();
        const auto id = data.contains("toObjectId"_L1) ? std::optional(data[u"toObjectId"_s].toString()) : std::nullopt;
        QCOMPARE(m_f->exchange.pushReadCursor(kPushMember, conversation, time, id), 2);
    }
    QVERIFY(settle());

    for (const QString &user : kPushUsers) {
        QVERIFY2(typesAt(user) == (told.contains(user) ? QStringList{type} : QStringList()), qPrintable(user));
        if (told.contains(user)) QCOMPARE(pushesData(pushedTo(user).constFirst()), data);
    }
    QCOMPARE(typesAt(kMemberDesktop), QStringList{type});
    const QJsonObject event = m_routed.constFirst().event;
    QCOMPARE(event, type == u"newMessage"_s ? MessageModel::fromJson(data).toJson() : data);
}

// A burst arrives on every device in the order delivered, each message later
// than the one before and than the conversation's newest, and counts unread.
void TestFakeChatPushes::burstArrivesInOrder()
{
    // A message stamped ahead of the clock: the burst comes after it all the same.
    const IsoDateTime ahead = IsoDateTime::fromDateTime(m_clock->instant().addSecs(60));
    m_f->routes.model().addTextMessage(m_team, kPushLead, u"稍后"_s, ahead);

    const QList<QJsonObject> burst = m_f->exchange.deliverBurst(kPushPeer, m_team, kPushesBurst);
    QVERIFY(settle());

    QCOMPARE(burst.size(), kPushesBurst);
    QStringList ids;
    IsoDateTime previous = ahead;
    for (int i = 0; i < kPushesBurst; ++i) {
        QCOMPARE(burst[i][u"content"_s][u"text"_s].toString(), u"Burst %1"_s.arg(i + 1));
        const IsoDateTime createdAt = pushesPosition(burst[i]).createdAt;
        QVERIFY2(previous < createdAt, qPrintable(burst[i][u"objectId"_s].toString()));
        previous = createdAt;
        ids.append(burst[i][u"objectId"_s].toString());
    }
    for (const QString &user : {kPushLead, kPushMember, kPushPeer}) {
        QList<QJsonObject> pushed;
        for (const QJsonObject &frame : pushedTo(user))
            pushed.append(pushesData(frame));
        QVERIFY2(pushed == burst, qPrintable(user));
    }
    QStringList routedIds;
    for (const Routed &event : m_routed)
        routedIds.append(event.event[u"objectId"_s].toString());
    QCOMPARE(routedIds, ids);
    // Newest first, the burst reads back in reverse.
    QStringList stored;
    for (const QJsonObject &message : m_f->routes.model().messagesOf(kPushMember, m_team).mid(0, kPushesBurst))
        stored.prepend(message[u"objectId"_s].toString());
    QCOMPARE(stored, ids);
    QCOMPARE(recordOf(kPushMember, m_team)[u"unreadCount"_s].toInt(), kPushesBurst);
    QCOMPARE(recordOf(kPushPeer, m_team)[u"unreadCount"_s].toInt(), 0);
}

// A message the member sends from a second device is acknowledged there and
// reaches the first device, the client's transport, as the member's own.
void TestFakeChatPushes::otherDeviceMessageReachesFirstDevice()
{
    auto tablet = PushedSocket::openOtherDevice(m_f->session.server, m_f->session.endpoint, kPushMember);
    QVERIFY(tablet);
    QVERIFY(tablet->connectionId != m_sockets.at(kPushMember)->connectionId);
    const QString tempMessageId = u"temp_1780304401000_7"_s;

    tablet->sendMessage(tempMessageId, m_team, pushesText(u"从平板发的"_s));
    QTRY_COMPARE(m_f->exchange.arrivals().size(), 1);
    QVERIFY(waitUntil([&] { return !tablet->framesOfType(u"messageSent"_s).isEmpty(); }, kPushesWaitMs));
    QVERIFY(settle());

    const FakeMessageArrival arrival = m_f->exchange.arrivals().constFirst();
    QCOMPARE(arrival.userId, kPushMember);
    QCOMPARE(arrival.connectionId, tablet->connectionId);
    const QJsonObject stored = *m_f->routes.model().message(m_team, arrival.messageId);
    QCOMPARE(stored[u"userId"_s].toString(), kPushMember);
    QCOMPARE(pushesData(tablet->framesOfType(u"messageSent"_s).constFirst())[u"tempMessageId"_s].toString(),
             tempMessageId);
    QVERIFY(tablet->framesOfType(u"newMessage"_s).isEmpty());
    for (const QString &user : {kPushLead, kPushAdmin, kPushMember, kPushPeer}) {
        QVERIFY2(typesAt(user) == QStringList{u"newMessage"_s}, qPrintable(user));
        QCOMPARE(pushesData(pushedTo(user).constFirst()), stored);
    }
    QCOMPARE(typesAt(kMemberDesktop), QStringList{u"newMessage"_s});
    QCOMPARE(m_routed.constFirst().event, MessageModel::fromJson(stored).toJson());
    QCOMPARE(recordOf(kPushMember, m_team)[u"unreadCount"_s].toInt(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestFakeChatPushes)
#include "tst_fake_chat_pushes.moc"
