#include "core/services/app_badge_service.h"
#include "core/services/message_notification_service.h"
#include "fake_chat_routes.h"
#include "fake_desktop_notifier.h"
#include "fake_launcher_badge.h"
#include "fake_message_exchange.h"
#include "fake_server_frames.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "message_service_fixture.h"
#include "model_signal_recorder.h"
#include "recording_message_sound.h"
#include "run_task.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QDateTime kIncomingTime(QDate(2026, 5, 6), QTime(10, 0), Qt::UTC);
// The open one-to-one conversation with the peer, a group, a muted group and a dismissed one.
const auto kOpenChat = u"sc_u-peer_u-sender"_s;
const auto kTeam = u"g_team"_s;
const auto kQuiet = u"g_quiet"_s;
const auto kGone = u"g_gone"_s;
// A group the server has and the store has not loaded.
const auto kUnloaded = u"g_new"_s;
// Long enough that a test sees the coalesced notification still pending.
constexpr auto kNotifyWindow = 300ms;

QJsonObject inboundRecord(const QString &recordId, const QString &infoId, const QString &type,
                          const QJsonObject &changes = {}, const QJsonObject &infoChanges = {})
{
    QJsonObject record = FakeChatRoutes::conversationRecord(recordId, infoId, kIncomingTime);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, type);
    info.insert(u"members"_s, QJsonArray{MessageTransportFixture::userId(), MessageTransportFixture::peerId()});
    for (auto it = infoChanges.begin(); it != infoChanges.end(); ++it)
        info.insert(it.key(), it.value());
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.insert(it.key(), it.value());
    record.insert(u"info"_s, info);
    return record;
}

int inboundSequence = 0;

// A message as the server pushes it.
QJsonObject inboundMessage(const QString &conversationId, const QString &senderId, const QJsonObject &content,
                           const QString &id = {})
{
    ++inboundSequence;
    return QJsonObject{
        {u"objectId"_s, id.isEmpty() ? u"m_in_%1"_s.arg(inboundSequence) : id},
        {u"conversationId"_s, conversationId},
        {u"userId"_s, senderId},
        {u"nickname"_s, senderId == MessageTransportFixture::peerId() ? u"小王"_s : QString()},
        {u"createdAt"_s, IsoDateTime::fromDateTime(kIncomingTime.addSecs(60 + inboundSequence)).toString()},
        {u"content"_s, content},
    };
}

QJsonObject text(const QString &value)
{
    return {{u"type"_s, u"text"_s}, {u"text"_s, value}};
}

bool holds(const ChatProvider &store, const QString &conversationId, const QString &messageId)
{
    const QList<MessageModel> messages = store.messages(conversationId);
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&](const MessageModel &message) { return message.objectId == messageId; });
}

int storedUnreadOf(const ChatProvider &store, const QString &id)
{
    const std::optional<ConversationModel> conversation = store.getConversation(id);
    return conversation ? conversation->unreadCount : -1;
}
} // namespace

// Messages the server pushes, through the chat store: where they land, what
// they count, and what announces them.
class TestIncomingMessages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void arrivalRules_data();
    void arrivalRules();
    void notificationBody_data();
    void notificationBody();
    void aMessageHeldAlreadyIsNoNewOne();
    void anUnknownConversationIsFetchedOncePerBurst();
    void onlyTheUsersOwnCopyReplacesAnEcho();
    void otherConversationsAreToldOncePerWindow();
    void wiringTwiceHandlesEachMessageOnce();
    void openConversationRowsFollowTheServer();

private:
    ChatProvider &store() { return *m_f->store; }
    // Pushes the message to the user's socket and waits until the store holds
    // it, or, for one it must drop, until a later marker message arrived.
    void push(const QJsonObject &message, bool expectStored = true);

    std::unique_ptr<ChatSendingFixture> m_f;
    QStringList m_alerts;
    std::unique_ptr<FakeDesktopNotifier> m_notifier;
    std::unique_ptr<RecordingMessageSound> m_sound;
    std::unique_ptr<MessageNotificationService> m_notifications;
    FakeLauncherBadge m_launcher;
    std::unique_ptr<AppBadgeService> m_badge;
};

void TestIncomingMessages::init()
{
    m_alerts.clear();
    m_notifier = std::make_unique<FakeDesktopNotifier>();
    m_notifier->events = &m_alerts;
    m_sound = std::make_unique<RecordingMessageSound>(m_alerts);
    m_notifications = std::make_unique<MessageNotificationService>(
        MessageNotificationServices{.notifier = m_notifier.get(), .sound = m_sound.get()});
    m_launcher = FakeLauncherBadge();
    m_badge = std::make_unique<AppBadgeService>(m_launcher);

    m_f = std::make_unique<ChatSendingFixture>();
    QVERIFY(m_f->start(ChatProviderTimings{.incomingNotifyDelay = kNotifyWindow}));
    store().setMessageNotificationService(*m_notifications);
    store().setAppBadgeService(*m_badge);
    FakeChatRoutes &routes = m_f->routes;
    routes.addConversation(inboundRecord(u"c_peer"_s, kOpenChat, u"single"_s));
    routes.addConversation(inboundRecord(u"c_team"_s, kTeam, u"group"_s, {{u"unreadCount"_s, 2}}));
    routes.addConversation(inboundRecord(u"c_quiet"_s, kQuiet, u"group"_s, {{u"isMute"_s, true}}));
    routes.addConversation(inboundRecord(u"c_gone"_s, kGone, u"group"_s, {}, {{u"status"_s, u"dismissed"_s}}));
    runTask(store().loadConversations());
    // Added after the load: the store has not seen it.
    routes.addConversation(inboundRecord(u"c_new"_s, kUnloaded, u"group"_s, {{u"unreadCount"_s, 20}}));
    m_f->connect();
    store().setCurrentConversation(*store().getConversation(kOpenChat));
}

void TestIncomingMessages::cleanup()
{
    m_f.reset();
    m_notifications.reset();
    m_sound.reset();
    m_notifier.reset();
    m_badge.reset();
}

void TestIncomingMessages::push(const QJsonObject &message, bool expectStored)
{
    const QString conversationId = message.value("conversationId"_L1).toString();
    const QString id = message.value("objectId"_L1).toString();
    m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(), FakeServerFrames::newMessage(message));
    if (expectStored) {
        QTRY_VERIFY(holds(store(), conversationId, id));
        return;
    }
    // Frames are handled in order: once the marker is in, the message was seen.
    const QJsonObject marker = inboundMessage(kTeam, MessageTransportFixture::peerId(), text(u"marker"_s));
    m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(), FakeServerFrames::newMessage(marker));
    QTRY_VERIFY(holds(store(), kTeam, marker.value("objectId"_L1).toString()));
}

void TestIncomingMessages::arrivalRules_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("unreadRise");
    QTest::addColumn<QStringList>("alerts");

    const QString peer = MessageTransportFixture::peerId();
    const QString self = MessageTransportFixture::userId();
    const QJsonObject hello = text(u"你好"_s);
    QTest::newRow("the open conversation in the foreground: nothing rises, nothing rings")
        << kOpenChat << peer << hello << false << true << 0 << QStringList();
    // A toast is silent: the sound goes with it.
    const QStringList toast{u"sound"_s, u"toast"_s};
    QTest::newRow("the open conversation in the background: counted, a desktop notification")
        << kOpenChat << peer << hello << true << true << 1 << toast;
    QTest::newRow("another conversation in the foreground: counted, the sound")
        << kTeam << peer << hello << false << true << 1 << QStringList{u"sound"_s};
    QTest::newRow("another conversation in the background: counted, a desktop notification")
        << kTeam << peer << hello << true << true << 1 << toast;
    QTest::newRow("a muted conversation: counted, silent")
        << kQuiet << peer << hello << false << true << 1 << QStringList();
    QTest::newRow("a muted conversation in the background: counted, silent")
        << kQuiet << peer << hello << true << true << 1 << QStringList();
    QTest::newRow("a call heartbeat: kept, not counted")
        << kTeam << peer << QJsonObject{{u"type"_s, u"callHeartbeat"_s}} << false << true << 0 << QStringList();
    QTest::newRow("the user's own message from another device: kept, not counted")
        << kTeam << self << hello << true << true << 0 << QStringList();
    QTest::newRow("a dismissed group: dropped") << kGone << peer << hello << false << false << 0 << QStringList();
}

void TestIncomingMessages::arrivalRules()
{
    QFETCH(QString, conversationId);
    QFETCH(QString, senderId);
    QFETCH(QJsonObject, content);
    QFETCH(bool, background);
    QFETCH(bool, stored);
    QFETCH(int, unreadRise);
    QFETCH(QStringList, alerts);
    if (background) store().didChangeAppLifecycleState(AppLifecycleState::paused);
    const int unreadBefore = storedUnreadOf(store(), conversationId);
    const qsizetype badgeUpdates = m_launcher.counts.size() + m_launcher.clears;

    const QJsonObject message = inboundMessage(conversationId, senderId, content);
    push(message, stored);

    if (stored) {
        // The conversation moves up with the message as its last.
        const ConversationModel conversation = *store().getConversation(conversationId);
        QVERIFY(conversation.info.lastMessage);
        QCOMPARE(conversation.info.lastMessage->objectId, message.value("objectId"_L1).toString());
    } else {
        QVERIFY(!holds(store(), conversationId, message.value("objectId"_L1).toString()));
    }
    QCOMPARE(storedUnreadOf(store(), conversationId), unreadBefore + unreadRise);
    QTest::qWait(50);
    // The marker of a dropped message rings for its own group.
    if (!stored) m_alerts.removeOne(u"sound"_s);
    QCOMPARE(m_alerts, alerts);
    // The badge follows a message that counts, also when nothing rose; muted ones stay out of it.
    const bool counts = stored && senderId != MessageTransportFixture::userId() && unreadRise + alerts.size() > 0;
    if (counts || conversationId == kOpenChat) QVERIFY(m_launcher.counts.size() + m_launcher.clears > badgeUpdates);
    QCOMPARE(store().getTotalUnreadCount(), 2 + (conversationId == kQuiet ? 0 : unreadRise) + (stored ? 0 : 1));
}

void TestIncomingMessages::notificationBody_data()
{
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("body");

    const QString peer = MessageTransportFixture::peerId();
    QTest::newRow("text with the sender's name") << peer << text(u"开会了"_s) << u"小王: 开会了"_s;
    QTest::newRow("an image") << peer << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"https://f/x.png"_s}}
                              << u"小王: [图片]"_s;
    QTest::newRow("a video") << peer << QJsonObject{{u"type"_s, u"video"_s}} << u"小王: [视频]"_s;
    QTest::newRow("a file") << peer << QJsonObject{{u"type"_s, u"file"_s}} << u"小王: [文件]"_s;
    QTest::newRow("a system notice without text")
        << peer << QJsonObject{{u"type"_s, u"system"_s}} << u"小王: 系统消息"_s;
    QTest::newRow("a voice note (kind \"audio\"): no preview of its own")
        << peer << QJsonObject{{u"type"_s, u"audio"_s}} << u"小王: 您收到了一条新消息"_s;
    QTest::newRow("no name, no preview: the fixed text")
        << u"u-stranger"_s << QJsonObject{{u"type"_s, u"location"_s}} << u"您收到了一条新消息"_s;
}

void TestIncomingMessages::notificationBody()
{
    QFETCH(QString, senderId);
    QFETCH(QJsonObject, content);
    QFETCH(QString, body);
    store().didChangeAppLifecycleState(AppLifecycleState::paused);

    QJsonObject message = inboundMessage(kTeam, senderId, content);
    if (senderId != MessageTransportFixture::peerId()) message.remove(u"nickname"_s);
    push(message);

    QTRY_COMPARE(m_notifier->toasts.size(), 1);
    QCOMPARE(m_notifier->toasts.constFirst().body, body);
    QCOMPARE(m_notifier->toasts.constFirst().title, u"Brevant"_s);
}

// Twenty messages for a conversation the store has not loaded: one request,
// all stored, the server's count (which holds them) kept, one sound.
// The server sends a message again (a resend after a reconnect): it is
// neither counted nor announced a second time.
void TestIncomingMessages::aMessageHeldAlreadyIsNoNewOne()
{
    const QJsonObject message = inboundMessage(kTeam, MessageTransportFixture::peerId(), text(u"再说一遍"_s));
    push(message);
    QTRY_COMPARE(m_alerts, QStringList{u"sound"_s});
    const int unread = storedUnreadOf(store(), kTeam);

    m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(), FakeServerFrames::newMessage(message));
    // Frames are handled in order; a message of the open conversation in the foreground counts nothing.
    const QJsonObject marker = inboundMessage(kOpenChat, MessageTransportFixture::peerId(), text(u"marker"_s));
    push(marker);
    QTest::qWait(50);

    QCOMPARE(storedUnreadOf(store(), kTeam), unread);
    QCOMPARE(m_alerts, QStringList{u"sound"_s});
    const QList<MessageModel> held = store().messages(kTeam);
    QCOMPARE(
        std::count_if(held.cbegin(), held.cend(),
                      [&](const MessageModel &m) { return m.objectId == message.value("objectId"_L1).toString(); }),
        1);
}

void TestIncomingMessages::anUnknownConversationIsFetchedOncePerBurst()
{
    const QString getPath = u"conversation/get"_s;
    m_f->routes.setDelay(getPath, 100ms);
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        const QJsonObject message = inboundMessage(kUnloaded, MessageTransportFixture::peerId(), text(u"hi"_s));
        ids.append(message.value("objectId"_L1).toString());
        m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(), FakeServerFrames::newMessage(message));
    }

    QTRY_COMPARE(store().messages(kUnloaded).size(), 20);
    QCOMPARE(m_f->session.server.requestsTo(getPath).size(), 1);
    QCOMPARE(storedUnreadOf(store(), kUnloaded), 20);
    QCOMPARE(store().getConversation(kUnloaded)->info.lastMessage->objectId, ids.constLast());
    QTest::qWait(50);
    QCOMPARE(m_alerts, QStringList{u"sound"_s});
    QVERIFY(m_notifier->toasts.isEmpty());
}

// A peer's "好" while the user's own "好" waits for its acknowledgement
// leaves the echo waiting; the user's own copy replaces it.
void TestIncomingMessages::onlyTheUsersOwnCopyReplacesAnEcho()
{
    const QString self = MessageTransportFixture::userId();
    m_f->exchange.scriptAcknowledgementForText(u"好"_s, FakeAcknowledgement{.delay = std::nullopt});
    auto send = store().sendMessage(text(u"好"_s), kTeam, QString(), self);
    QTRY_COMPARE(m_f->exchange.arrivals().size(), 1);
    const QString tempId = store().messages(kTeam).constFirst().objectId;
    QVERIFY(tempId.startsWith(u"temp_"_s));

    push(inboundMessage(kTeam, MessageTransportFixture::peerId(), text(u"好"_s)));
    QVERIFY(holds(store(), kTeam, tempId));
    QCOMPARE(store().messages(kTeam).size(), 2);

    const QJsonObject own = inboundMessage(kTeam, self, text(u"好"_s));
    push(own);
    QVERIFY(!holds(store(), kTeam, tempId));
    QCOMPARE(store().messages(kTeam).size(), 2);
    const MessageModel settled = store().messages(kTeam).constFirst().objectId == own.value("objectId"_L1).toString()
                                     ? store().messages(kTeam).constFirst()
                                     : store().messages(kTeam).constLast();
    QCOMPARE(settled.status, std::optional(u"sent"_s));
    // The send that waited is over.
    QVERIFY(runTask(std::move(send)));
}

// Messages of other conversations are told once per window; one of the open
// conversation at once.
void TestIncomingMessages::otherConversationsAreToldOncePerWindow()
{
    QSignalSpy changed(&store(), &ChatProvider::changed);
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        const QJsonObject message = inboundMessage(kQuiet, MessageTransportFixture::peerId(), text(u"x"_s));
        ids.append(message.value("objectId"_L1).toString());
        m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(), FakeServerFrames::newMessage(message));
    }
    QTRY_COMPARE(store().messages(kQuiet).size(), 5);
    const qsizetype beforeWindow = changed.size();
    QTRY_COMPARE(changed.size(), beforeWindow + 1);
    QTest::qWait(int(kNotifyWindow.count()) + 50);
    QCOMPARE(changed.size(), beforeWindow + 1);

    const QSignalSpy opened(&store(), &ChatProvider::changed);
    const QJsonObject open = inboundMessage(kOpenChat, MessageTransportFixture::peerId(), text(u"在吗"_s));
    push(open);
    QVERIFY(!opened.isEmpty());
    QCOMPARE(store().messageListModel()->rowCount(), 1);
}

// A second sign-in in the same process wires again: each message is still handled once.
void TestIncomingMessages::wiringTwiceHandlesEachMessageOnce()
{
    store().initMessageListeners();
    store().initMessageListeners();
    const int before = storedUnreadOf(store(), kTeam);

    push(inboundMessage(kTeam, MessageTransportFixture::peerId(), text(u"一次"_s)));

    QTest::qWait(50);
    QCOMPARE(storedUnreadOf(store(), kTeam), before + 1);
    QCOMPARE(m_alerts, QStringList{u"sound"_s});
}

// The open conversation's rows stay a sound list model while the server
// pushes a message, a recall and a deletion and an older page arrives; a
// message on top of its sender's run tells the row below only that it no
// longer ends the run.
void TestIncomingMessages::openConversationRowsFollowTheServer()
{
    MessageListModel &rows = *store().messageListModel();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The server holds two older messages of the peer, a minute apart.
    for (int minute = 2; minute >= 1; --minute) {
        QJsonObject older = inboundMessage(kOpenChat, MessageTransportFixture::peerId(), text(u"早"_s));
        older.insert(u"createdAt"_s, IsoDateTime::fromDateTime(kIncomingTime.addSecs(-60 * minute)).toString());
        m_f->routes.model().addMessage(older);
    }
    const QString peer = MessageTransportFixture::peerId();
    ModelSignalRecorder recorded(rows);
    const auto flag = [&rows](int row, int role) { return rows.index(row).data(role).toBool(); };

    const QJsonObject first = inboundMessage(kOpenChat, peer, text(u"一"_s));
    push(first);
    QCOMPARE(recorded.take(), QStringList{u"insert 0-0"_s});
    const QJsonObject second = inboundMessage(kOpenChat, peer, text(u"二"_s));
    push(second);
    QCOMPARE(recorded.take(), (QStringList{u"insert 0-0"_s, u"data 1 isLastInGroup"_s}));
    QVERIFY(!flag(1, MessageListModel::IsLastInGroupRole));

    // The recalled message turns into a notice, which stands apart.
    QJsonObject recalled = second;
    recalled.insert(u"content"_s, QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}});
    recalled.insert(u"isRevoked"_s, true);
    m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(),
                                          FakeServerFrames::messageRecalled(recalled));
    QTRY_COMPARE(rows.index(0).data(MessageListModel::KindRole).toString(), u"system"_s);
    QVERIFY(flag(1, MessageListModel::IsLastInGroupRole));

    const QString secondId = second.value("objectId"_L1).toString();
    m_f->session.endpoint.sendFrameToUser(MessageTransportFixture::userId(),
                                          FakeServerFrames::messageDeleted(kOpenChat, {secondId}));
    QTRY_COMPARE(rows.rowCount(), 1);

    recorded.take();
    const MessageModel oldest = *rows.messageAt(0);
    runTask(store().loadMoreMessages(kOpenChat, oldest.createdAt, oldest.objectId, peer));
    QCOMPARE(rows.rowCount(), 3);
    // The page joins the run of the message above it: its start moves up.
    QCOMPARE(recorded.take(), (QStringList{u"insert 1-2"_s, u"data 0 showTimeSeparator,showAvatar,isFirstInGroup"_s}));
    QVERIFY(!flag(0, MessageListModel::ShowAvatarRole));
    QVERIFY(flag(2, MessageListModel::ShowAvatarRole));
}

BREVANT_TEST_GUILESS_MAIN(TestIncomingMessages)
#include "tst_incoming_messages.moc"
