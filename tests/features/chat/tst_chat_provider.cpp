#include "chat_fixture.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_transfer_progress.h"
#include "log_capture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QDateTime kStoreTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kStoreListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);
const QString kStoreCallsPath = QString::fromLatin1(FakeChatRoutes::kPendingCallsPath);
const QString kStoreConversation = u"i_team"_s;

QJsonObject storedRecord(const QString &id, const QDateTime &updatedAt, const QJsonObject &extra = {})
{
    QJsonObject record = FakeChatRoutes::conversationRecord(id, u"i_"_s + id, updatedAt);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QStringList storeIds(const QList<ConversationModel> &conversations)
{
    QStringList ids;
    for (const ConversationModel &conversation : conversations)
        ids.append(conversation.objectId);
    return ids;
}

QStringList messageIds(const QList<MessageModel> &messages)
{
    QStringList ids;
    for (const MessageModel &message : messages)
        ids.append(message.objectId);
    return ids;
}

MessageModel textMessage(const QString &id, int secondsAfter, const QJsonObject &content = {})
{
    MessageModel message;
    message.objectId = id;
    message.createdAt = IsoDateTime::fromDateTime(kStoreTime.addSecs(secondsAfter));
    message.userId = u"u_peer"_s;
    message.conversationId = kStoreConversation;
    message.content = content.isEmpty() ? QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, id}} : content;
    return message;
}

MessageModel revoked(MessageModel message, const QJsonObject &content, std::optional<QString> originalContent)
{
    message.isRevoked = true;
    message.content = content;
    message.originalContent = std::move(originalContent);
    return message;
}

const QJsonObject kRecallNotice{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
const QJsonObject kLocalImage{{u"type"_s, u"image"_s}, {u"path"_s, u"/tmp/local.png"_s}};
} // namespace

Q_DECLARE_METATYPE(FakeResponse)

// The chat store over the fake server: the incremental conversation load and
// its merge, the unread total, the message merge, the pending call check, the
// periodic refresh and sign-out.
class TestChatProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsThenMergesWhatChanged();
    void aLoadThatBringsNothingChangesNothing_data();
    void aLoadThatBringsNothingChangesNothing();
    void totalUnreadCountSkipsMuted();
    void addLocalMessage_data();
    void addLocalMessage();
    void pendingCallInvitation_data();
    void pendingCallInvitation();
    void pendingCallsAskForTheLastMinute();
    void pendingCallFailureGivesNone();
    void refreshTimer();
    void clearEmptiesTheStore();
    void clearDropsLateReplies_data();
    void clearDropsLateReplies();

private:
    std::unique_ptr<ChatFixture> m_f;
};

void TestChatProvider::init()
{
    m_f = std::make_unique<ChatFixture>();
    QVERIFY(m_f->start(ChatProviderTimings{.refreshInterval = 20ms}));
}

void TestChatProvider::cleanup()
{
    m_f.reset();
}

void TestChatProvider::loadsThenMergesWhatChanged()
{
    const QDateTime t = kStoreTime;
    m_f->routes.addConversation(storedRecord(
        u"a"_s, t, {{u"isTop"_s, true}, {u"isMute"_s, true}, {u"remark"_s, u"备注"_s}, {u"unreadCount"_s, 1}}));
    m_f->routes.addConversation(storedRecord(u"b"_s, t.addSecs(-60), {{u"unreadCount"_s, 2}}));
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    // The first load after sign-in has no cursor.
    runTask(m_f->store->loadConversations());
    QCOMPARE(storeIds(m_f->store->conversations()), (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(changed.size(), 1);

    // Elsewhere "a" was unpinned and unmuted and got messages; "c" is new.
    QJsonObject info = storedRecord(u"a"_s, t).value("info"_L1).toObject();
    info.insert(u"name"_s, u"新群名"_s);
    m_f->routes.addConversation(storedRecord(u"a"_s, t.addSecs(30),
                                             {{u"isTop"_s, false},
                                              {u"isMute"_s, false},
                                              {u"status"_s, u"leave"_s},
                                              {u"unreadCount"_s, 5},
                                              {u"info"_s, info}}));
    m_f->routes.addConversation(storedRecord(u"c"_s, t.addSecs(40)));
    runTask(m_f->store->loadConversations());

    QCOMPARE(changed.size(), 2);
    QCOMPARE(storeIds(m_f->store->conversations()), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    const ConversationModel a = m_f->store->conversations().constFirst();
    // The user's own settings stay...
    QVERIFY(a.isTop);
    QVERIFY(a.isMute);
    QCOMPARE(a.remark, u"备注"_s);
    // ...the update time, status, shared info and unread count come from the server.
    QCOMPARE(a.updatedAt, IsoDateTime::fromDateTime(t.addSecs(30)));
    QCOMPARE(a.status, u"leave"_s);
    QCOMPARE(a.info.name, u"新群名"_s);
    QCOMPARE(a.unreadCount, 5);

    // The second load asked for what changed since the newest of the first;
    // the third for what changed since the newest of the second.
    runTask(m_f->store->loadConversations());
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kStoreListPath);
    QCOMPARE(bodies.size(), 3);
    QCOMPARE(bodies.at(0), (QJsonObject{{u"pageSize"_s, 20}}));
    QCOMPARE(bodies.at(1).value("endTime"_L1).toString(), IsoDateTime::fromDateTime(t).toString());
    QCOMPARE(bodies.at(2).value("endTime"_L1).toString(), IsoDateTime::fromDateTime(t.addSecs(40)).toString());
    QVERIFY(!bodies.at(1).contains("startTime"_L1));
}

void TestChatProvider::aLoadThatBringsNothingChangesNothing_data()
{
    QTest::addColumn<FakeResponse>("reply");

    QTest::newRow("nothing changed") << FakeResponse::envelope(200, u"success"_s,
                                                               QJsonObject{{u"results"_s, QJsonArray()}});
    QTest::newRow("server refuses") << FakeResponse::envelope(500, u"服务器繁忙"_s);
    QTest::newRow("unreadable reply") << FakeResponse::envelope(200, u"success"_s,
                                                                QJsonObject{{u"results"_s, QJsonArray{QJsonObject()}}});
    FakeResponse dropped = FakeResponse::envelope(200, u"success"_s);
    dropped.dropConnection = true;
    QTest::newRow("connection dropped") << dropped;
}

void TestChatProvider::aLoadThatBringsNothingChangesNothing()
{
    QFETCH(FakeResponse, reply);
    m_f->routes.addConversation(storedRecord(u"a"_s, kStoreTime, {{u"unreadCount"_s, 1}}));
    runTask(m_f->store->loadConversations());
    const QList<ConversationModel> before = m_f->store->conversations();
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    m_f->routes.setReply(kStoreListPath, reply);

    runTask(m_f->store->loadConversations()); // does not throw

    QCOMPARE(m_f->store->conversations(), before);
    QCOMPARE(changed.size(), 0);
    // The cursor stayed: the next load asks for the same changes again.
    runTask(m_f->store->loadConversations());
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kStoreListPath);
    QCOMPARE(bodies.constLast().value("endTime"_L1).toString(), IsoDateTime::fromDateTime(kStoreTime).toString());
}

void TestChatProvider::totalUnreadCountSkipsMuted()
{
    QCOMPARE(m_f->store->getTotalUnreadCount(), 0);
    m_f->routes.addConversation(storedRecord(u"muted"_s, kStoreTime, {{u"unreadCount"_s, 2}, {u"isMute"_s, true}}));
    m_f->routes.addConversation(storedRecord(u"loud"_s, kStoreTime, {{u"unreadCount"_s, 3}}));
    m_f->routes.addConversation(storedRecord(u"pinned"_s, kStoreTime, {{u"unreadCount"_s, 4}, {u"isTop"_s, true}}));

    runTask(m_f->store->loadConversations());

    QCOMPARE(m_f->store->getTotalUnreadCount(), 7);
}

void TestChatProvider::addLocalMessage_data()
{
    QTest::addColumn<MessageModel>("added");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<MessageModel>("kept");

    // Stored before each row: m3 (t+3), m1 (t+1, an image with its local path).
    const MessageModel m1 = textMessage(u"m1"_s, 1, kLocalImage);
    QTest::newRow("a new message goes in by its time")
        << textMessage(u"m2"_s, 2) << QStringList{u"m3"_s, u"m2"_s, u"m1"_s} << textMessage(u"m2"_s, 2);
    QTest::newRow("equal times: the larger objectId first")
        << textMessage(u"m1b"_s, 1) << QStringList{u"m3"_s, u"m1b"_s, u"m1"_s} << textMessage(u"m1b"_s, 1);
    QTest::newRow("newer than all: first")
        << textMessage(u"m9"_s, 9) << QStringList{u"m9"_s, u"m3"_s, u"m1"_s} << textMessage(u"m9"_s, 9);
    QTest::newRow("a known id keeps the stored copy, local path and time included")
        << textMessage(u"m1"_s, 7) << QStringList{u"m3"_s, u"m1"_s} << m1;
    QTest::newRow("a recall is applied to the stored copy")
        << revoked(textMessage(u"m1"_s, 7), kRecallNotice, u"原文"_s) << QStringList{u"m3"_s, u"m1"_s}
        << revoked(m1, kRecallNotice, u"原文"_s);
    QTest::newRow("a recall with an empty original text keeps the local one (none)")
        << revoked(textMessage(u"m3"_s, 8), kRecallNotice, u""_s) << QStringList{u"m3"_s, u"m1"_s}
        << revoked(textMessage(u"m3"_s, 3), kRecallNotice, std::nullopt);
}

void TestChatProvider::addLocalMessage()
{
    QFETCH(MessageModel, added);
    QFETCH(QStringList, order);
    QFETCH(MessageModel, kept);
    m_f->store->addLocalMessage(kStoreConversation, textMessage(u"m1"_s, 1, kLocalImage));
    m_f->store->addLocalMessage(kStoreConversation, textMessage(u"m3"_s, 3));
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->addLocalMessage(kStoreConversation, added);

    const QList<MessageModel> messages = m_f->store->messages(kStoreConversation);
    QCOMPARE(messageIds(messages), order);
    QCOMPARE(messages.at(order.indexOf(kept.objectId)), kept);
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_f->store->messages(u"i_other"_s).isEmpty());
}

void TestChatProvider::pendingCallInvitation_data()
{
    QTest::addColumn<QList<QJsonObject>>("calls");
    QTest::addColumn<QString>("chosen");

    const QDateTime t = kStoreTime; // the pinned clock
    const auto call = [](const char *id, const QString &conversation, const char *type, const QDateTime &at) {
        return FakeChatRoutes::callMessage(QString::fromLatin1(id), conversation, QString::fromLatin1(type), at);
    };
    QTest::newRow("two invitations 10 s apart: the later")
        << QList{call("m_a", kStoreConversation, "callInvite", t.addSecs(-30)),
                 call("m_b", kStoreConversation, "callInvite", t.addSecs(-20))}
        << u"m_b"_s;
    QTest::newRow("the newest is a hang-up: the newest invitation")
        << QList{call("m_a", kStoreConversation, "callInvite", t.addSecs(-30)),
                 call("m_h", kStoreConversation, "callHangup", t.addSecs(-5))}
        << u"m_a"_s;
    QTest::newRow("only hang-ups: none") << QList{call("m_h1", kStoreConversation, "callHangup", t.addSecs(-30)),
                                                  call("m_h2", kStoreConversation, "callHangup", t.addSecs(-5))}
                                         << QString();
    QTest::newRow("equal times: the first in the reply")
        << QList{call("m_y", kStoreConversation, "callInvite", t.addSecs(-10)),
                 call("m_x", kStoreConversation, "callInvite", t.addSecs(-10))}
        << u"m_y"_s;
    QTest::newRow("older than a minute: not asked for")
        << QList{call("m_old", kStoreConversation, "callInvite", t.addSecs(-61))} << QString();
    QTest::newRow("no conversation: returned, stored nowhere")
        << QList{call("m_lost", QString(), "callInvite", t.addSecs(-10))} << u"m_lost"_s;
}

void TestChatProvider::pendingCallInvitation()
{
    QFETCH(QList<QJsonObject>, calls);
    QFETCH(QString, chosen);
    ScopedClock clock(kStoreTime);
    for (const QJsonObject &call : calls)
        m_f->routes.addPendingCall(call);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    const std::optional<MessageModel> invitation = runTask(m_f->store->checkPendingCallMessages());

    QCOMPARE(invitation ? invitation->objectId : QString(), chosen);
    const bool stored = invitation && !invitation->qmlConversationId().isEmpty();
    QCOMPARE(messageIds(m_f->store->messages(kStoreConversation)), stored ? QStringList{chosen} : QStringList());
    QVERIFY(m_f->store->messages(QString()).isEmpty());
    // The same invitation again is not added twice.
    runTask(m_f->store->checkPendingCallMessages());
    QCOMPARE(m_f->store->messages(kStoreConversation).size(), stored ? 1 : 0);
    QCOMPARE(changed.size(), 0);
}

void TestChatProvider::pendingCallsAskForTheLastMinute()
{
    ScopedClock clock(kStoreTime);
    m_f->routes.addPendingCall(
        FakeChatRoutes::callMessage(u"m_a"_s, kStoreConversation, u"callInvite"_s, kStoreTime.addSecs(-30)));

    QVERIFY(runTask(m_f->store->checkPendingCallMessages()));
    clock.advance(45000);
    const std::optional<MessageModel> later = runTask(m_f->store->checkPendingCallMessages());

    QVERIFY(!later);
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kStoreCallsPath);
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0), (QJsonObject{{u"sinceMs"_s, kStoreTime.toMSecsSinceEpoch() - 60000}}));
    QCOMPARE(bodies.at(1), (QJsonObject{{u"sinceMs"_s, kStoreTime.toMSecsSinceEpoch() - 15000}}));
}

void TestChatProvider::pendingCallFailureGivesNone()
{
    m_f->routes.addPendingCall(FakeChatRoutes::callMessage(u"m_a"_s, kStoreConversation, u"callInvite"_s, kStoreTime));
    m_f->routes.setReply(kStoreCallsPath, FakeResponse::envelope(500, u"通话服务不可用"_s));
    LogCapture log;

    const std::optional<MessageModel> invitation = runTask(m_f->store->checkPendingCallMessages());

    QVERIFY(!invitation);
    QVERIFY(m_f->store->messages(kStoreConversation).isEmpty());
    QVERIFY2(log.contains(u"getPendingCalls error: 通话服务不可用"_s), qPrintable(log.joined()));
}

void TestChatProvider::refreshTimer()
{
    QCOMPARE(ChatProviderTimings{}.refreshInterval, 30s);
    auto *timer = m_f->store->findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->initMessageListeners();
    QTRY_VERIFY(changed.size() >= 2);
    // Wiring again restarts the one timer.
    m_f->store->initMessageListeners();
    QCOMPARE(m_f->store->findChildren<QTimer *>().size(), 1);

    // Sign-out empties the store, not its redraws.
    m_f->store->clear();
    QVERIFY(timer->isActive());
}

void TestChatProvider::clearEmptiesTheStore()
{
    m_f->routes.addConversation(storedRecord(u"a"_s, kStoreTime, {{u"unreadCount"_s, 3}}));
    runTask(m_f->store->loadConversations());
    m_f->store->addLocalMessage(kStoreConversation, textMessage(u"m1"_s, 1));
    m_f->store->updateDownloadProgress(u"m1"_s, 40);
    m_f->store->updateUploadProgress(u"temp_1"_s, 30);
    // Without a connection the message waits for the next one.
    QVERIFY(!runTask(m_f->store->messageService().sendMessageWithTempId(
        {{u"type"_s, u"text"_s}, {u"text"_s, u"hi"_s}}, kStoreConversation, u"temp_1"_s, {}, u"u_me"_s)));
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 1);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    QSignalSpy progress(m_f->store.get(), &ChatProvider::downloadProgressChanged);

    m_f->store->clear();

    QCOMPARE(changed.size(), 1);
    // A download of the previous user's message shows no progress any more.
    QCOMPARE(m_f->store->downloadProgress(u"m1"_s), std::nullopt);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(m_f->store->transferProgressOf(u"temp_1"_s)->value(), MessageTransferProgress{});
    // Nothing of the previous user goes out on the next connection.
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
    QVERIFY(m_f->store->conversations().isEmpty());
    QVERIFY(m_f->store->messages(kStoreConversation).isEmpty());
    QCOMPARE(m_f->store->getTotalUnreadCount(), 0);
    // The next user's first load starts without a cursor.
    runTask(m_f->store->loadConversations());
    QCOMPARE(m_f->routes.requestBodies(kStoreListPath).constLast(), (QJsonObject{{u"pageSize"_s, 20}}));
    QCOMPARE(storeIds(m_f->store->conversations()), QStringList{u"a"_s});
}

void TestChatProvider::clearDropsLateReplies_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("conversation list") << kStoreListPath;
    QTest::newRow("pending calls") << kStoreCallsPath;
}

void TestChatProvider::clearDropsLateReplies()
{
    QFETCH(QString, path);
    ScopedClock clock(kStoreTime);
    const QJsonObject record = storedRecord(u"a"_s, kStoreTime);
    const QJsonObject call =
        FakeChatRoutes::callMessage(u"m_a"_s, kStoreConversation, u"callInvite"_s, kStoreTime.addSecs(-5));
    FakeResponse slow = path == kStoreListPath
                            ? FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"results"_s, QJsonArray{record}}})
                            : FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"items"_s, QJsonArray{call}}});
    slow.delay = 200ms;
    m_f->routes.setReply(path, slow);
    auto conversations = m_f->store->loadConversations();
    auto invitation = m_f->store->checkPendingCallMessages();
    QTRY_COMPARE(m_f->session.server.requestsTo(path).size(), 1);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->clear();
    runTask(std::move(conversations));
    const std::optional<MessageModel> late = runTask(std::move(invitation));

    QCOMPARE(changed.size(), 1);
    QVERIFY(m_f->store->conversations().isEmpty());
    QVERIFY(m_f->store->messages(kStoreConversation).isEmpty());
    QVERIFY(!late);
}

BREVANT_TEST_GUILESS_MAIN(TestChatProvider)
#include "tst_chat_provider.moc"
