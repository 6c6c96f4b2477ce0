#include "core/models/message_model.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "fake_server_frames.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "log_capture.h"
#include "message_service_fixture.h"
#include "model_signal_recorder.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using Fixture = ChatSendingFixture;
// Long enough for a round trip on a loaded machine, short enough to wait out.
constexpr auto kSendingTimeout = 400ms;
const QDateTime kSendingTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kSendingGroup = u"g_team"_s;
const QString kSendingLocalPath = u"/home/u/Pictures/cat.png"_s;

QString chatId()
{
    return Fixture::conversationId();
}

// The user's record of the one-to-one conversation with the peer, as the server keeps it.
QJsonObject singleChatRecord(const QJsonObject &recordChanges = {}, const QJsonObject &infoChanges = {})
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_peer"_s, chatId(), kSendingTime);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    for (auto it = infoChanges.begin(); it != infoChanges.end(); ++it)
        info.insert(it.key(), it.value());
    for (auto it = recordChanges.begin(); it != recordChanges.end(); ++it)
        record.insert(it.key(), it.value());
    record.insert(u"info"_s, info);
    return record;
}

// A group of the sender and the peer.
QJsonObject teamRecord()
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_team"_s, kSendingGroup, kSendingTime);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"members"_s, QJsonArray{Fixture::userId(), Fixture::peerId()});
    record.insert(u"info"_s, info);
    return record;
}

QJsonObject localImage()
{
    return {{u"type"_s, u"image"_s}, {u"url"_s, u"https://files.test/cat.png"_s}, {u"path"_s, kSendingLocalPath}};
}
} // namespace


// The chat store sending over a real socket to the fake server: the local
// echo and its temporary id, the acknowledgement by id or by content, the
// server's refusals and warnings, late and repeated acknowledgements,
// resends, and the open conversation's rows while a message goes out.
class TestMessageSending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void echoThenAcknowledgement_data();
    void echoThenAcknowledgement();
    void acknowledgedByContent();
    void contentMatchesOnlyTheUsersOwnSend_data();
    void contentMatchesOnlyTheUsersOwnSend();
    void refusals_data();
    void refusals();
    void refusalWithoutTemporaryId();
    void closedConversationRefusesAtOnce_data();
    void closedConversationRefusesAtOnce();
    void repeatedAcknowledgementIsHarmless();
    void lateAcknowledgementTurnsFailedIntoSent();
    void resend();
    void serverCopyBeforeTheAcknowledgementLeavesOneRow();
    void rowsSeeAnInsertThenOneChange();
    void sensitiveWarning_data();
    void sensitiveWarning();
    void temporaryIdsAreUnique();
    void localUpdates();
    void sendIntoAConversationNotHeldYet();

private:
    // Loads the conversations the server holds into the store.
    void loadConversations() { runTask(m_f->store->loadConversations()); }
    // Sends `content` to the peer; the send, started.
    QCoro::Task<bool> send(const QJsonObject &content, std::optional<QString> replyTo = std::nullopt)
    {
        return m_f->store->sendMessage(content, chatId(), Fixture::peerId(), Fixture::userId(), std::move(replyTo));
    }

    std::unique_ptr<Fixture> m_f;
};

void TestMessageSending::init()
{
    m_f = std::make_unique<Fixture>();
    ChatProviderTimings timings;
    timings.messages.acknowledgementTimeout = kSendingTimeout;
    QVERIFY(m_f->start(timings));
    m_f->routes.addConversation(singleChatRecord());
    m_f->routes.addConversation(teamRecord());
    loadConversations();
    m_f->connect();
}

void TestMessageSending::cleanup()
{
    m_f.reset();
}

void TestMessageSending::echoThenAcknowledgement_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::newRow("text") << Fixture::textContent(u"你好"_s);
    // The local path never leaves the client and stays on the stored message.
    QTest::newRow("image with a local path") << localImage();
}

void TestMessageSending::echoThenAcknowledgement()
{
    QFETCH(QJsonObject, content);
    m_f->exchange.setDefaultAcknowledgement({.delay = 30ms});
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    QCoro::Task<bool> sending = send(content, u"m_quoted"_s);

    // The echo shows before anything came back.
    const QList<MessageModel> shown = m_f->store->messages(chatId());
    QCOMPARE(shown.size(), 1);
    const MessageModel echo = shown.constFirst();
    const QRegularExpressionMatch id = QRegularExpression(u"^temp_(\\d+)_(\\d+)$"_s).match(echo.objectId);
    QVERIFY2(id.hasMatch(), qPrintable(echo.objectId));
    QVERIFY(id.captured(1).toLongLong() >= before);
    QVERIFY(id.captured(1).toLongLong() <= QDateTime::currentMSecsSinceEpoch());
    QVERIFY(id.captured(2).toInt() <= 999);
    QVERIFY(!id.captured(2).startsWith(u'0') || id.captured(2) == u"0"_s);
    QCOMPARE(echo.status, u"sending"_s);
    QCOMPARE(echo.userId, Fixture::userId());
    QCOMPARE(echo.content, content);
    QCOMPARE(echo.replyToMessageId, u"m_quoted"_s);
    QCOMPARE(m_f->store->conversations().constFirst().info.lastMessage->objectId, echo.objectId);

    QVERIFY(runTask(std::move(sending)));

    const FakeMessageArrival arrival = m_f->exchange.arrivals().constFirst();
    QCOMPARE(arrival.tempMessageId, echo.objectId);
    QCOMPARE(m_f->sentMessageFrames().constFirst().value("content"_L1).toObject().value("path"_L1),
             QJsonValue(QJsonValue::Undefined));
    QCOMPARE(m_f->heldIds(chatId()), QStringList{arrival.messageId});
    const MessageModel sent = m_f->store->messages(chatId()).constFirst();
    QCOMPARE(sent.status, u"sent"_s);
    QCOMPARE(sent.createdAt, echo.createdAt);
    QCOMPARE(sent.content, content);
    QCOMPARE(sent.replyToMessageId, u"m_quoted"_s);
    // The conversation's last message is the server's, not the echo.
    const ConversationModel conversation = *m_f->store->getConversation(chatId());
    QCOMPARE(conversation.info.lastMessage->objectId, arrival.messageId);
    QCOMPARE(conversation.info.lastMessage->status, u"sent"_s);
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
}

void TestMessageSending::acknowledgedByContent()
{
    m_f->exchange.setDefaultAcknowledgement({.withTempMessageId = false});

    QVERIFY(runTask(send(Fixture::textContent(u"没有临时编号"_s))));

    QCOMPARE(m_f->heldIds(chatId()), QStringList{m_f->exchange.arrivals().constFirst().messageId});
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sent"_s);
}

void TestMessageSending::contentMatchesOnlyTheUsersOwnSend_data()
{
    QTest::addColumn<bool>("fromPeer");
    QTest::newRow("the peer's identical text in the same conversation") << true;
    QTest::newRow("the user's identical text in another conversation") << false;
}

void TestMessageSending::contentMatchesOnlyTheUsersOwnSend()
{
    QFETCH(bool, fromPeer);
    const QJsonObject content = Fixture::textContent(u"收到"_s);
    // The user's own message is never acknowledged.
    m_f->exchange.setDefaultAcknowledgement({.delay = std::nullopt});
    QSignalSpy acknowledgements(m_f->facade.get(), &CommunicationService::onMessageSent);

    QCoro::Task<bool> sending = send(content);
    const QString tempId = m_f->store->messages(chatId()).constFirst().objectId;
    QJsonObject other{{u"objectId"_s, u"m_other"_s},
                      {u"conversationId"_s, fromPeer ? chatId() : kSendingGroup},
                      {u"userId"_s, fromPeer ? Fixture::peerId() : Fixture::userId()},
                      {u"content"_s, content},
                      {u"createdAt"_s, IsoDateTime::fromDateTime(kSendingTime).toString()}};
    m_f->session.endpoint.sendFrameToUser(Fixture::userId(), FakeServerFrames::messageSent(other, std::nullopt));
    QTRY_COMPARE(acknowledgements.size(), 1);

    QCOMPARE(m_f->heldIds(chatId()), QStringList{tempId});
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sending"_s);
    QCOMPARE(m_f->store->messageService().pendingMessageCount(), 1);
    QVERIFY(!runTask(std::move(sending)));
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"failed"_s);
}

void TestMessageSending::refusals_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("error");

    const QString removed = u"对方已将你删除，请重新添加好友"_s;
    QTest::newRow("a text to a peer who removed the user")
        << chatId() << Fixture::textContent(u"在吗"_s) << u"在吗"_s << removed << QString();
    QTest::newRow("an image to a peer who removed the user")
        << chatId() << localImage() << QString() << removed << QString();
    // The server no longer counts the user a member; the store did not know.
    QTest::newRow("a text to a group the user is no member of")
        << u"g_strangers"_s << Fixture::textContent(u"大家好"_s) << u"大家好"_s << QString() << u"你不是该会话的成员"_s;
}

void TestMessageSending::refusals()
{
    QFETCH(QString, conversationId);
    QFETCH(QJsonObject, content);
    QFETCH(QString, restored);
    QFETCH(QString, prompt);
    QFETCH(QString, error);
    m_f->exchange.setRemovedBy(Fixture::peerId(), Fixture::userId());
    QJsonObject strangers = FakeChatRoutes::conversationRecord(u"c_strangers"_s, u"g_strangers"_s, kSendingTime);
    m_f->routes.model().addConversation(strangers, u"u-other"_s);
    QSignalSpy prompts(m_f->store.get(), &ChatProvider::reAddFriendPrompt);
    QSignalSpy errors(m_f->store.get(), &ChatProvider::sendMessageError);
    QStringList restoredTexts;
    QStringList heldWhenRestored;
    connect(m_f->store.get(), &ChatProvider::restoreTextInput, this, [&](const QString &text) {
        restoredTexts.append(text);
        heldWhenRestored = m_f->heldIds(conversationId);
    });

    const bool sent = runTask(m_f->store->sendMessage(
        content, conversationId, conversationId == chatId() ? Fixture::peerId() : QString(), Fixture::userId()));

    QVERIFY(!sent);
    QVERIFY(m_f->store->messages(conversationId).isEmpty());
    // The text goes back to the input box while its echo is still shown.
    QCOMPARE(restoredTexts, restored.isEmpty() ? QStringList() : QStringList{restored});
    if (!restored.isEmpty()) QCOMPARE(heldWhenRestored.size(), 1);
    QCOMPARE(prompts.size(), prompt.isEmpty() ? 0 : 1);
    if (!prompt.isEmpty()) QCOMPARE(prompts.constFirst().constFirst().toString(), prompt);
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) QCOMPARE(errors.constFirst().constFirst().toString(), error);
    // A refused message is not sent again.
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
}

void TestMessageSending::refusalWithoutTemporaryId()
{
    m_f->store->addLocalMessage(
        chatId(), MessageModel::fromJson(
                      FakeServerFrames::newMessage(u"m_1"_s, chatId(), u"旧消息"_s).value("data"_L1).toObject()));
    QSignalSpy errors(m_f->store.get(), &ChatProvider::sendMessageError);
    QSignalSpy restored(m_f->store.get(), &ChatProvider::restoreTextInput);
    QSignalSpy prompts(m_f->store.get(), &ChatProvider::reAddFriendPrompt);

    m_f->session.endpoint.sendFrameToUser(Fixture::userId(),
                                          {{u"type"_s, u"messageError"_s}, {u"data"_s, QJsonObject{}}});

    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.constFirst().constFirst().toString(), u"消息发送失败"_s);
    QCOMPARE(restored.size(), 0);
    QCOMPARE(prompts.size(), 0);
    QCOMPARE(m_f->heldIds(chatId()), QStringList{u"m_1"_s});
}

void TestMessageSending::closedConversationRefusesAtOnce_data()
{
    QTest::addColumn<QJsonObject>("recordChanges");
    QTest::addColumn<QJsonObject>("infoChanges");
    QTest::newRow("dismissed group") << QJsonObject{} << QJsonObject{{u"status"_s, u"dismissed"_s}};
    QTest::newRow("removed from the group") << QJsonObject{} << QJsonObject{{u"status"_s, u"removed"_s}};
    QTest::newRow("own record dismissed") << QJsonObject{{u"status"_s, u"dismissed"_s}} << QJsonObject{};
    QTest::newRow("own record left") << QJsonObject{{u"status"_s, u"leave"_s}} << QJsonObject{};
}

void TestMessageSending::closedConversationRefusesAtOnce()
{
    QFETCH(QJsonObject, recordChanges);
    QFETCH(QJsonObject, infoChanges);
    m_f->routes.addConversation(singleChatRecord(recordChanges, infoChanges));
    // A later update of the conversation.
    QJsonObject record = singleChatRecord(recordChanges, infoChanges);
    record.insert(u"updatedAt"_s, IsoDateTime::fromDateTime(kSendingTime.addSecs(60)).toString());
    m_f->routes.addConversation(record);
    loadConversations();
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    LogCapture log;

    QVERIFY(!runTask(send(Fixture::textContent(u"还有人吗"_s))));

    QVERIFY(m_f->store->messages(chatId()).isEmpty());
    QCOMPARE(changed.size(), 0);
    QVERIFY(m_f->sentMessageFrames().isEmpty());
    QVERIFY(log.contains(u"会话已解散/已移出，禁止发送: "_s + chatId()));
}

void TestMessageSending::repeatedAcknowledgementIsHarmless()
{
    m_f->exchange.setDefaultAcknowledgement({.copies = 3});
    QSignalSpy acknowledgements(m_f->facade.get(), &CommunicationService::onMessageSent);

    QVERIFY(runTask(send(Fixture::textContent(u"一次"_s))));
    QTRY_COMPARE(acknowledgements.size(), 3);

    QCOMPARE(m_f->heldIds(chatId()), QStringList{m_f->exchange.arrivals().constFirst().messageId});
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sent"_s);
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
}

void TestMessageSending::lateAcknowledgementTurnsFailedIntoSent()
{
    m_f->exchange.setDefaultAcknowledgement({.delay = kSendingTimeout * 2});

    QVERIFY(!runTask(send(Fixture::textContent(u"慢"_s))));
    const MessageModel failed = m_f->store->messages(chatId()).constFirst();
    QCOMPARE(failed.status, u"failed"_s);
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 1);

    QTRY_COMPARE(m_f->heldIds(chatId()), QStringList{m_f->exchange.arrivals().constFirst().messageId});
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sent"_s);
    QCOMPARE(m_f->store->messages(chatId()).constFirst().createdAt, failed.createdAt);
    // Not sent again on the next connection.
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
}

void TestMessageSending::resend()
{
    // An id the conversation does not hold: nothing goes out.
    QVERIFY(!runTask(m_f->store->resendMessage(Fixture::textContent(u"无"_s), chatId(), u"temp_1_1"_s,
                                               Fixture::peerId(), Fixture::userId())));
    QVERIFY(m_f->sentMessageFrames().isEmpty());

    const QJsonObject content = Fixture::textContent(u"再试一次"_s);
    m_f->exchange.scriptAcknowledgementForText(u"再试一次"_s, {.delay = std::nullopt});
    QVERIFY(!runTask(send(content, u"m_quoted"_s)));
    const QString tempId = m_f->store->messages(chatId()).constFirst().objectId;
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"failed"_s);

    m_f->exchange.scriptAcknowledgement(tempId, {.delay = 30ms});
    QCoro::Task<bool> resending =
        m_f->store->resendMessage(content, chatId(), tempId, Fixture::peerId(), Fixture::userId());
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sending"_s);
    QVERIFY(runTask(std::move(resending)));

    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.constLast().value("tempMessageId"_L1), tempId);
    QCOMPARE(frames.constLast().value("replyToMessageId"_L1), u"m_quoted"_s);
    QCOMPARE(m_f->heldIds(chatId()), QStringList{m_f->exchange.arrivals().constFirst().messageId});
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sent"_s);
}

void TestMessageSending::serverCopyBeforeTheAcknowledgementLeavesOneRow()
{
    m_f->exchange.setDefaultAcknowledgement({.pushToSender = true});
    // The copy is merged by id as it comes, before the acknowledgement.
    QObject inbound;
    m_f->transport->subscribe(WebSocketService::Stream::newMessage, &inbound, [this](const QVariant &event) {
        const auto message = event.value<MessageModel>();
        m_f->store->addLocalMessage(message.conversationId.value_or(QString()), message);
    });

    QVERIFY(runTask(send(localImage())));

    const QString serverId = m_f->exchange.arrivals().constFirst().messageId;
    QCOMPARE(m_f->heldIds(chatId()), QStringList{serverId});
    const MessageModel sent = m_f->store->messages(chatId()).constFirst();
    QCOMPARE(sent.status, u"sent"_s);
    QCOMPARE(sent.content.value("path"_L1), kSendingLocalPath);
}

void TestMessageSending::rowsSeeAnInsertThenOneChange()
{
    m_f->store->setCurrentConversation(*m_f->store->getConversation(chatId()));
    MessageListModel &rows = *m_f->store->messageListModel();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_f->exchange.setDefaultAcknowledgement({.delay = 30ms});
    ModelSignalRecorder recorder(rows);

    QCoro::Task<bool> sending = send(Fixture::textContent(u"看这里"_s));
    QCOMPARE(recorder.take(), QStringList{u"insert 0-0"_s});
    QVERIFY(runTask(std::move(sending)));

    const QStringList changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    QVERIFY2(changes.constFirst().startsWith(u"data 0 "_s), qPrintable(changes.constFirst()));
    QCOMPARE(rows.rowCount(), 1);
}

void TestMessageSending::sensitiveWarning_data()
{
    QTest::addColumn<std::optional<QString>>("warning");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the server's text") << std::optional(u"请文明用语"_s) << u"请文明用语"_s;
    QTest::newRow("no text") << std::optional<QString>() << u"消息可能包含敏感词，请注意言辞"_s;
}

void TestMessageSending::sensitiveWarning()
{
    QFETCH(std::optional<QString>, warning);
    QFETCH(QString, shown);
    m_f->exchange.setDefaultAcknowledgement({.sensitiveWarning = true, .sensitiveWarningText = warning});
    QSignalSpy warnings(m_f->store.get(), &ChatProvider::sensitiveWarning);

    QVERIFY(runTask(send(Fixture::textContent(u"敏感"_s))));

    QTRY_COMPARE(warnings.size(), 1);
    QCOMPARE(warnings.constFirst().constFirst().toString(), shown);
    QCOMPARE(m_f->store->messages(chatId()).constFirst().status, u"sent"_s);
}

void TestMessageSending::temporaryIdsAreUnique()
{
    // Every send within one millisecond, with the socket down so that none waits.
    runTask(m_f->transport->disconnect());
    ScopedClock clock(kSendingTime);
    const QString prefix = u"temp_%1_"_s.arg(kSendingTime.toMSecsSinceEpoch());
    constexpr int kSends = 1001; // one more than a millisecond has microsecond parts
    for (int i = 0; i < kSends; ++i)
        QVERIFY(!runTask(send(Fixture::textContent(u"m%1"_s.arg(i)))));

    const QStringList held = m_f->heldIds(chatId());
    const QSet<QString> ids(held.cbegin(), held.cend());
    QCOMPARE(held.size(), kSends);
    QCOMPARE(ids.size(), kSends);
    int plain = 0;
    for (const QString &id : std::as_const(ids)) {
        QVERIFY2(id.startsWith(prefix), qPrintable(id));
        if (QRegularExpression(u"^temp_\\d+_\\d{1,3}$"_s).match(id).hasMatch()) ++plain;
    }
    // Only ids past the thousand parts of the millisecond carry a suffix.
    QCOMPARE(plain, 1000);
}

void TestMessageSending::localUpdates()
{
    runTask(m_f->transport->disconnect());
    QVERIFY(!runTask(send(localImage())));
    const QString tempId = m_f->store->messages(chatId()).constFirst().objectId;
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->updateTempMessageContent(chatId(), tempId,
                                         {{u"url"_s, u"https://files.test/new.png"_s}, {u"objectId"_s, u"f_1"_s}});
    QJsonObject expected = localImage();
    expected.insert(u"url"_s, u"https://files.test/new.png"_s);
    expected.insert(u"objectId"_s, u"f_1"_s);
    QCOMPARE(m_f->heldMessage(chatId(), tempId)->content, expected);
    QCOMPARE(changed.size(), 1);

    // Unknown ids change nothing.
    m_f->store->updateTempMessageContent(chatId(), u"temp_0_0"_s, {{u"url"_s, u"x"_s}});
    m_f->store->updateMessageStatus(chatId(), u"temp_0_0"_s);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_f->heldIds(chatId()), QStringList{tempId});
}

// A conversation the store has not loaded yet is fetched while the message
// goes out; the acknowledgement that comes first is not undone when it arrives.
void TestMessageSending::sendIntoAConversationNotHeldYet()
{
    const QString group = u"g_new"_s;
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_new"_s, group, kSendingTime);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"members"_s, QJsonArray{Fixture::userId(), Fixture::peerId()});
    record.insert(u"info"_s, info);
    m_f->routes.addConversation(record);
    m_f->routes.setDelay(QString::fromLatin1(FakeChatRoutes::kConversationGetPath), 300ms);

    // What the views see of the new conversation's newest message at every change.
    QStringList shown;
    connect(m_f->store.get(), &ChatProvider::changed, this, [&] {
        if (m_f->store->getConversation(group) && !m_f->store->messages(group).isEmpty())
            shown.append(m_f->store->messages(group).constFirst().status.value_or(QString()));
    });
    QVERIFY(runTask(m_f->store->sendMessage(Fixture::textContent(u"新群"_s), group, {}, Fixture::userId())));
    QTRY_VERIFY(m_f->store->getConversation(group));
    QTest::qWait(400); // every fetch the send started is back
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.filter(u"sending"_s), QStringList());
    QCOMPARE(m_f->heldIds(group), QStringList{m_f->exchange.arrivals().constFirst().messageId});
    QCOMPARE(m_f->store->messages(group).constFirst().status, u"sent"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestMessageSending)
#include "tst_message_sending.moc"
