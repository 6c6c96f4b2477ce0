/*
 * Runs a ChatProvider against fake REST routes and a fake message exchange, and after an operation
 * compares what reached the fake server with what the store holds. init() builds a fresh fixture
 * with two conversations, one with the peer and one group, so no state passes from one test to the
 * next. Forward tests start a coroutine, look at the temporary echo the store already shows, then
 * finish the task with runTask() and check the frames and the final list. Recall and delete tests
 * put messages on the fake server first and load them into the store before acting on them.
 */
#include "core/models/message_model.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "fake_server_frames.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using ForwardingFixture = ChatSendingFixture;
// Long enough for a round trip on a loaded machine, short enough to wait out.
constexpr auto kForwardingTimeout = 400ms;
// Fixed and in UTC because mergedForward() spells out times derived from it: 120 seconds earlier
// has to read 2026-03-04T11:58:00.000Z. Changing it means changing those strings too.
const QDateTime kForwardingTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kForwardingGroup = u"g_team"_s;
const QString kForwardedImagePath = u"/home/u/Pictures/dog.png"_s;
// Must match, character for character, the text the store writes into a recalled message.
const QString kRecallNotice = u"撤回了一条消息"_s;

// Must equal the id the store builds for the user and the peer:
// unconfirmedForwardLeavesAFailedEcho() forwards with no conversation id and then looks for the
// echo under this one.
QString peerChatId()
{
    return ForwardingFixture::conversationId();
}

// The user's records of the one-to-one conversation with the peer and of a group of both.
QJsonObject forwardingRecord(const QString &infoId)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_"_s + infoId, infoId, kForwardingTime);
    QJsonObject info = record.value("info"_L1).toObject();
    // The one-to-one record has its type overwritten, while the group keeps the type
    // conversationRecord() gave it and gets a member list instead.
    if (infoId == peerChatId())
        info.insert(u"type"_s, u"single"_s);
    else
        info.insert(u"members"_s, QJsonArray{ForwardingFixture::userId(), ForwardingFixture::peerId()});
    // toObject() returned a copy, so the edited info has to be put back or the record would keep
    // the unedited one.
    record.insert(u"info"_s, info);
    return record;
}

// An image with two keys meant for this device, path and bytes, beside the url and fileSize that
// may travel. The forwarding tests expect exactly the first two to be missing from what is sent.
QJsonObject imageWithLocalData()
{
    return {{u"type"_s, u"image"_s},
            {u"url"_s, u"https://files.test/dog.png"_s},
            {u"fileSize"_s, 2048},
            {u"path"_s, kForwardedImagePath},
            {u"bytes"_s, u"iVBORw0KGgo="_s}};
}

// A message of another conversation, as the store holds it, to forward.
MessageModel messageToForward(const QString &objectId, const QString &userId, std::optional<QString> nickname,
                              const QJsonObject &content, const QDateTime &createdAt = kForwardingTime)
{
    MessageModel message;
    message.objectId = objectId;
    // A conversation init() does not create, so forwardTargets() can check that forwarding adds
    // nothing under the original's own conversation.
    message.conversationId = u"g_elsewhere"_s;
    message.userId = userId;
    message.nickname = std::move(nickname);
    message.createdAt = IsoDateTime::fromDateTime(createdAt);
    message.content = content;
    message.status = u"sent"_s;
    // Reply, mentions and read count are filled in so that a forward copying the whole message
    // would show it: forwardTargets() expects an echo with no reply and a read count of 0.
    message.replyToMessageId = u"m_quoted"_s;
    message.atUserIds = QStringList{ForwardingFixture::userId()};
    message.readCount = 2;
    return message;
}

// Reads the ids through the model's data(), as a view would, so a test can tell whether the rows
// follow the store's own list.
QStringList rowIds(const MessageListModel &rows)
{
    QStringList ids;
    for (int row = 0; row < rows.rowCount(); ++row)
        ids.append(rows.data(rows.index(row), MessageListModel::ObjectIdRole).toString());
    return ids;
}
} // namespace

// The chat store forwarding, recalling and deleting messages over a real
// socket and REST calls to the fake server: what the server receives and
// what the store holds afterwards.
class TestMessageForwarding : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these two around each test function, and again for each data row, so rows do
    // not share a fixture.
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs the
    // latter once for each row. Renaming one means renaming the other.
    void forwardTargets_data();
    void forwardTargets();
    void forwardedImageKeepsItsLocalDataOnlyInTheEcho();
    void mergedForward();
    void emptyMergedForwardSendsNothing();
    void unconfirmedForwardLeavesAFailedEcho_data();
    void unconfirmedForwardLeavesAFailedEcho();
    void forwardsStartedTogetherEachGetTheirOwnEcho();

    void recall_data();
    void recall();
    void recallAnnouncedBeforeTheReplyKeepsTheText();
    void recallChangesThePreviewOnlyOfTheLastMessage_data();
    void recallChangesThePreviewOnlyOfTheLastMessage();
    void failedRecallChangesNothing_data();
    void failedRecallChangesNothing();

    void deleteRemovesFromTheListAndTheRows();
    void deletingNothingMakesNoRequest();
    void failedDeleteRemovesNothing();

    void signOutWhileWaitingLeavesTheNextListAlone_data();
    void signOutWhileWaitingLeavesTheNextListAlone();

    void restoreTextForEdit_data();
    void restoreTextForEdit();

private:
    // Stores a message of the user in the one-to-one conversation on the server; its id.
    QString addServerMessage(const QJsonObject &content, const QDateTime &createdAt,
                             const QString &userId = ForwardingFixture::userId())
    {
        // Goes straight into the fake server's model. The store knows nothing of the message until
        // loadPeerChat() fetches it, so add first and load afterwards.
        return m_f->routes.model()
            .addMessage({{u"conversationId"_s, peerChatId()},
                         {u"userId"_s, userId},
                         {u"content"_s, content},
                         {u"createdAt"_s, IsoDateTime::fromDateTime(createdAt).toString()}})
            .value("objectId"_L1)
            .toString();
    }
    void loadPeerChat() { runTask(m_f->store->loadMessages(peerChatId(), ForwardingFixture::peerId())); }
    // The user is the one forwarding in all calls. The QCoro task starts running at the call,
    // before anyone awaits it, which is why the tests can inspect the echo first and pass the task
    // to runTask() later.
    QCoro::Task<bool> forwardTo(const QString &conversationId, const MessageModel &message, const QString &toUserId)
    {
        return m_f->store->forwardMessage(conversationId, message, toUserId, ForwardingFixture::userId());
    }

    std::unique_ptr<ForwardingFixture> m_f;
};

// The order matters: the timings are handed to start(), the records must be on the server before
// loadConversations() asks for them, and the socket connects last.
void TestMessageForwarding::init()
{
    m_f = std::make_unique<ForwardingFixture>();
    ChatProviderTimings timings;
    // Keep this well above the 30 ms acknowledgement delay some tests set, or their forwards would
    // count as failed.
    timings.messages.acknowledgementTimeout = kForwardingTimeout;
    // A failure here makes Qt Test skip the test function, so the tests may rely on a started
    // fixture.
    QVERIFY(m_f->start(timings));
    m_f->routes.addConversation(forwardingRecord(peerChatId()));
    m_f->routes.addConversation(forwardingRecord(kForwardingGroup));
    // Several tests dereference getConversation() without a check, so both conversations have to
    // be in the store by now.
    runTask(m_f->store->loadConversations());
    m_f->connect();
}

void TestMessageForwarding::cleanup()
{
    // Without this the assignment in init() would build the next fixture while the previous one
    // was still alive.
    m_f.reset();
}

void TestMessageForwarding::forwardTargets_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("toUserId");
    // The conversation the message must land in. A given conversationId is used as it is; with an
    // empty one the id is "sc_" and the two user ids in ascending order, joined by "_". "u-peer"
    // comes before "u-sender" because "p" sorts before "s", while "u-zed" comes after it.
    QTest::addColumn<QString>("target");

    QTest::newRow("a group") << kForwardingGroup << QString() << kForwardingGroup;
    QTest::newRow("a one-to-one conversation with its peer") << peerChatId() << u"u-peer"_s << peerChatId();
    // "u-sender" is the user.
    QTest::newRow("a contact whose id sorts first") << QString() << u"u-peer"_s << u"sc_u-peer_u-sender"_s;
    QTest::newRow("a contact whose id sorts last") << QString() << u"u-zed"_s << u"sc_u-sender_u-zed"_s;
    // Code units, not letters: "Z" (0x5A) comes before "u" (0x75).
    QTest::newRow("a contact whose id differs in case") << QString() << u"Z-upper"_s << u"sc_Z-upper_u-sender"_s;
}

void TestMessageForwarding::forwardTargets()
{
    QFETCH(QString, conversationId);
    QFETCH(QString, toUserId);
    QFETCH(QString, target);
    const QJsonObject content = ForwardingFixture::textContent(u"转发给你看"_s);
    QJsonObject expected = content;
    // The recipient is expected inside the content as well as in the frame's own toUserId field,
    // and the key is left out of the content when there is none.
    if (!toUserId.isEmpty()) expected.insert(u"toUserId"_s, toUserId);
    // Written by the peer and with a nickname, so that an echo which kept the original's author or
    // nickname would fail the checks below.
    const MessageModel original = messageToForward(u"m_original"_s, ForwardingFixture::peerId(), u"小王"_s, content);

    // The event loop has not run since the call, so no acknowledgement can have been handled yet
    // and the echo must still be "sending".
    QCoro::Task<bool> forwarding = forwardTo(conversationId, original, toUserId);

    // The echo shows at once, a new message of the user.
    const QList<MessageModel> shown = m_f->store->messages(target);
    QCOMPARE(shown.size(), 1);
    const MessageModel echo = shown.constFirst();
    // For example temp_1772625600000_7 matches: digits, an underscore, then one to three digits.
    // An id taken over from the original, here m_original, does not.
    QVERIFY2(QRegularExpression(u"^temp_\\d+_\\d{1,3}$"_s).match(echo.objectId).hasMatch(), qPrintable(echo.objectId));
    QCOMPARE(echo.status, u"sending"_s);
    QCOMPARE(echo.userId, ForwardingFixture::userId());
    QCOMPARE(echo.content, expected);
    QVERIFY(!echo.replyToMessageId);
    QVERIFY(!echo.nickname);
    QCOMPARE(echo.readCount, 0);

    QVERIFY(runTask(std::move(forwarding)));

    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    QCOMPARE(frames.size(), 1);
    const QJsonObject frame = frames.constFirst();
    QCOMPARE(frame.value("conversationId"_L1).toString(), target);
    // The frame carries the echo's id, which ties the server's stored message to the entry already
    // on screen.
    QCOMPARE(frame.value("tempMessageId"_L1).toString(), echo.objectId);
    // For a group toUserId is empty, and toString() gives an empty string for a null or absent
    // value too, so both forms pass.
    QCOMPARE(frame.value("toUserId"_L1).toString(), toUserId);
    QCOMPARE(frame.value("content"_L1).toObject(), expected);
    QVERIFY(frame.value("replyToMessageId"_L1).isNull());
    const FakeMessageArrival arrival = m_f->exchange.arrivals().constFirst();
    QCOMPARE(int(arrival.outcome), int(FakeMessageArrival::Outcome::stored));
    // Exactly one id, the server's: the stored message replaced the echo instead of being added
    // beside it.
    QCOMPARE(m_f->heldIds(target), QStringList{arrival.messageId});
    QCOMPARE(m_f->store->messages(target).constFirst().status, u"sent"_s);
    QVERIFY(m_f->store->messages(original.conversationId.value()).isEmpty());
}

void TestMessageForwarding::forwardedImageKeepsItsLocalDataOnlyInTheEcho()
{
    // Well under the 400 ms timeout, so the forward is confirmed, but after a wait.
    m_f->exchange.setDefaultAcknowledgement({.delay = 30ms});
    const MessageModel image =
        messageToForward(u"m_image"_s, ForwardingFixture::userId(), std::nullopt, imageWithLocalData());

    QCoro::Task<bool> forwarding = forwardTo(kForwardingGroup, image, QString());
    // Until the server answers, the user's own list keeps the path and bytes.
    QCOMPARE(m_f->store->messages(kForwardingGroup).constFirst().content, imageWithLocalData());
    QVERIFY(runTask(std::move(forwarding)));

    QJsonObject sent = imageWithLocalData();
    sent.remove(u"path"_s);
    sent.remove(u"bytes"_s);
    QCOMPARE(m_f->sentMessageFrames().constFirst().value("content"_L1).toObject(), sent);
    // The server's message takes the echo's place with the local data.
    const MessageModel held = m_f->store->messages(kForwardingGroup).constFirst();
    QCOMPARE(held.objectId, m_f->exchange.arrivals().constFirst().messageId);
    QCOMPARE(held.content, imageWithLocalData());
}

void TestMessageForwarding::mergedForward()
{
    // The selection is deliberately out of time order: 12:00, then 11:58 (t1), then 11:59 (t2).
    // Sorting by time in either direction would give another sequence than the expected one.
    const QDateTime t1 = kForwardingTime.addSecs(-120);
    const QDateTime t2 = kForwardingTime.addSecs(-60);
    // Handed over newest first, as the store lists them; the order given is kept.
    const QList<MessageModel> selected{
        messageToForward(u"m_3"_s, ForwardingFixture::peerId(), std::nullopt,
                         {{u"type"_s, u"location"_s}, {u"lat"_s, 31.2}, {u"lng"_s, 121.5}}, kForwardingTime),
        messageToForward(u"m_1"_s, ForwardingFixture::peerId(), u"小王"_s, ForwardingFixture::textContent(u"看图"_s),
                         t1),
        messageToForward(u"m_2"_s, ForwardingFixture::userId(), u"我"_s, imageWithLocalData(), t2),
    };
    const QString title = u"小王和我的聊天记录"_s;

    QCoro::Task<bool> forwarding =
        m_f->store->forwardMergedMessages(kForwardingGroup, selected, title, QString(), ForwardingFixture::userId());
    // Copied before the task is run to its end, because the server's message then takes the echo's
    // place.
    const MessageModel echo = m_f->store->messages(kForwardingGroup).constFirst();
    QVERIFY(runTask(std::move(forwarding)));

    // The record keeps author, nickname, time and content for each item and drops the original
    // ids. A message without a nickname yields an empty string, not a missing key; count equals
    // the number of items; and the image has lost its path and bytes.
    const QJsonObject expected{
        {u"type"_s, u"chatRecord"_s},
        {u"title"_s, title},
        {u"count"_s, 3},
        {u"messages"_s,
         QJsonArray{
             QJsonObject{{u"userId"_s, u"u-peer"_s},
                         {u"nickname"_s, u""_s},
                         {u"createdAt"_s, u"2026-03-04T12:00:00.000Z"_s},
                         {u"content"_s, QJsonObject{{u"type"_s, u"location"_s}, {u"lat"_s, 31.2}, {u"lng"_s, 121.5}}}},
             QJsonObject{{u"userId"_s, u"u-peer"_s},
                         {u"nickname"_s, u"小王"_s},
                         {u"createdAt"_s, u"2026-03-04T11:58:00.000Z"_s},
                         {u"content"_s, ForwardingFixture::textContent(u"看图"_s)}},
             QJsonObject{{u"userId"_s, u"u-sender"_s},
                         {u"nickname"_s, u"我"_s},
                         {u"createdAt"_s, u"2026-03-04T11:59:00.000Z"_s},
                         {u"content"_s, QJsonObject{{u"type"_s, u"image"_s},
                                                    {u"url"_s, u"https://files.test/dog.png"_s},
                                                    {u"fileSize"_s, 2048}}}},
         }},
    };
    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.constFirst().value("content"_L1).toObject(), expected);
    // One message of the record's kind in the target, under an ordinary temporary id.
    QVERIFY(frames.constFirst().value("tempMessageId"_L1).toString().startsWith("temp_"_L1));
    // Not even the echo's items hold local data.
    QCOMPARE(echo.content, expected);
    const QList<MessageModel> held = m_f->store->messages(kForwardingGroup);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.constFirst().content, expected);
    QCOMPARE(held.constFirst().status, u"sent"_s);
}

// An empty selection is refused before anything happens: the result is false, there is no echo and
// no frame, and changed() is not emitted.
void TestMessageForwarding::emptyMergedForwardSendsNothing()
{
    const ConversationModel before = *m_f->store->getConversation(kForwardingGroup);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(!runTask(m_f->store->forwardMergedMessages(kForwardingGroup, {}, u"聊天记录"_s, ForwardingFixture::peerId(),
                                                       ForwardingFixture::userId())));

    QVERIFY(m_f->store->messages(kForwardingGroup).isEmpty());
    QVERIFY(m_f->sentMessageFrames().isEmpty());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(*m_f->store->getConversation(kForwardingGroup), before);
}

void TestMessageForwarding::unconfirmedForwardLeavesAFailedEcho_data()
{
    QTest::addColumn<bool>("socketDown");
    QTest::newRow("no acknowledgement in time") << false;
    QTest::newRow("the socket is down") << true;
}

void TestMessageForwarding::unconfirmedForwardLeavesAFailedEcho()
{
    QFETCH(bool, socketDown);
    // No acknowledgement will come in either row. With the socket up the forward ends when the 400
    // ms timeout runs out; with the socket closed beforehand it has to fail as well.
    m_f->exchange.setDefaultAcknowledgement({.delay = std::nullopt});
    if (socketDown) runTask(m_f->transport->disconnect());
    const MessageModel original = messageToForward(u"m_original"_s, ForwardingFixture::peerId(), u"小王"_s,
                                                   ForwardingFixture::textContent(u"没送到"_s));

    // No conversation id is given, so the target is built from the two user ids and must come out
    // as peerChatId().
    QVERIFY(!runTask(forwardTo(QString(), original, ForwardingFixture::peerId())));

    const QList<MessageModel> held = m_f->store->messages(peerChatId());
    QCOMPARE(held.size(), 1);
    // Still under its temporary id, as the server gave it none.
    QVERIFY(held.constFirst().objectId.startsWith("temp_"_L1));
    QCOMPARE(held.constFirst().status, u"failed"_s);
    // It waits to go out again on the next connection.
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 1);
}

void TestMessageForwarding::forwardsStartedTogetherEachGetTheirOwnEcho()
{
    m_f->exchange.setDefaultAcknowledgement({.delay = 30ms});
    std::vector<QCoro::Task<bool>> forwards;
    for (int i = 0; i < 3; ++i) {
        // Distinct texts, all three forwarded before the event loop runs again, so the three are
        // under way at once.
        const MessageModel original = messageToForward(u"m_%1"_s.arg(i), ForwardingFixture::peerId(), std::nullopt,
                                                       ForwardingFixture::textContent(u"第%1条"_s.arg(i)));
        forwards.push_back(forwardTo(kForwardingGroup, original, QString()));
    }
    const QStringList echoes = m_f->heldIds(kForwardingGroup);
    // The set drops duplicates, so a size of 3 means three different ids. Forwards started this
    // close together may fall within the same millisecond, where an id made from the clock alone
    // would repeat.
    QCOMPARE(QSet<QString>(echoes.cbegin(), echoes.cend()).size(), 3);

    // A QCoro task can be moved but not copied, so each one is handed over by reference and move.
    for (QCoro::Task<bool> &forward : forwards)
        QVERIFY(runTask(std::move(forward)));

    QStringList stored;
    for (const FakeMessageArrival &arrival : m_f->exchange.arrivals())
        stored.append(arrival.messageId);
    QCOMPARE(stored.size(), 3);
    // The store lists newest first and the exchange records arrivals in its own order, so both
    // lists are sorted before comparing. Equal lists also mean that no temporary id is left
    // behind.
    QStringList held = m_f->heldIds(kForwardingGroup);
    held.sort();
    stored.sort();
    QCOMPARE(held, stored);
}

void TestMessageForwarding::recall_data()
{
    QTest::addColumn<QJsonObject>("content");
    // An empty optional means that the recalled message offers no text to edit again.
    QTest::addColumn<std::optional<QString>>("originalContent");
    QTest::newRow("a text keeps its text") << ForwardingFixture::textContent(u"说错了"_s) << std::optional(u"说错了"_s);
    QTest::newRow("an image keeps nothing") << imageWithLocalData() << std::optional<QString>();
    // Only a text message's text is one to edit again.
    QTest::newRow("a file with a text key keeps nothing")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}, {u"text"_s, u"附件"_s}}
        << std::optional<QString>();
}

void TestMessageForwarding::recall()
{
    QFETCH(QJsonObject, content);
    QFETCH(std::optional<QString>, originalContent);
    // One message on either side in time, 20 and 0 seconds before kForwardingTime against 10 for
    // the recalled one, puts the recalled message at index 1 of the newest-first list. A recall
    // that hit the wrong row or moved the message would show.
    addServerMessage(ForwardingFixture::textContent(u"先前的"_s), kForwardingTime.addSecs(-20));
    const QString recalledId = addServerMessage(content, kForwardingTime.addSecs(-10));
    addServerMessage(ForwardingFixture::textContent(u"后来的"_s), kForwardingTime, ForwardingFixture::peerId());
    loadPeerChat();
    const QList<MessageModel> before = m_f->store->messages(peerChatId());
    QCOMPARE(before.size(), 3);
    QCOMPARE(before.at(1).objectId, recalledId);

    QVERIFY(runTask(m_f->store->revokeMessage(peerChatId(), recalledId)));

    const QJsonObject revokeBody{{u"messageId"_s, recalledId}, {u"conversationId"_s, peerChatId()}};
    // Comparing with a list of one body also proves that a single request was made.
    QCOMPARE(m_f->routes.requestBodies(QString::fromLatin1(FakeChatRoutes::kRevokePath)), QList{revokeBody});
    // In place, with every other field kept.
    QList<MessageModel> expected = before;
    expected[1].content = {{u"type"_s, u"system"_s}, {u"text"_s, kRecallNotice}};
    expected[1].isRevoked = true;
    expected[1].originalContent = originalContent;
    // The expected list starts as a copy of the loaded one, so a change to a neighbour or to
    // another field fails here.
    QCOMPARE(m_f->store->messages(peerChatId()), expected);
}

// The server may tell this device of its own recall before it answers the
// request: the reply then finds the message recalled already.
void TestMessageForwarding::recallAnnouncedBeforeTheReplyKeepsTheText()
{
    const QString recalledId = addServerMessage(ForwardingFixture::textContent(u"说错了"_s), kForwardingTime);
    loadPeerChat();
    // Holds back the REST reply so that the announcement over the socket can be handled first.
    m_f->routes.setDelay(QString::fromLatin1(FakeChatRoutes::kRevokePath), 200ms);

    QCoro::Task<bool> recall = m_f->store->revokeMessage(peerChatId(), recalledId);
    m_f->session.endpoint.sendFrameToUser(ForwardingFixture::userId(),
                                          FakeServerFrames::messageRecalled(recalledId, peerChatId()));
    // Keeps the event loop turning until the announcement has been applied, while the recall task
    // is still pending.
    QTRY_VERIFY(m_f->heldMessage(peerChatId(), recalledId)->isRevoked);
    QVERIFY(runTask(std::move(recall)));

    const MessageModel held = *m_f->heldMessage(peerChatId(), recalledId);
    QVERIFY(held.isRevoked);
    // By the time the reply is handled the content is already the system notice. Taking the
    // original text from it a second time would lose what the user wrote.
    QCOMPARE(held.originalContent, std::optional(u"说错了"_s));
    QCOMPARE(held.content.value("type"_L1).toString(), u"system"_s);
}

void TestMessageForwarding::recallChangesThePreviewOnlyOfTheLastMessage_data()
{
    QTest::addColumn<bool>("last");
    QTest::newRow("the last message") << true;
    QTest::newRow("an older message") << false;
}

void TestMessageForwarding::recallChangesThePreviewOnlyOfTheLastMessage()
{
    QFETCH(bool, last);
    ScopedClock clock(kForwardingTime);
    for (const QString &text : {u"第一条"_s, u"第二条"_s}) {
        QVERIFY(runTask(m_f->store->sendMessage(ForwardingFixture::textContent(text), peerChatId(),
                                                ForwardingFixture::peerId(), ForwardingFixture::userId())));
        // Moves the clock between the sends so that the two messages do not share a time and their
        // order is certain.
        clock.advance(1000);
    }
    // Newest first: index 0 is the second text sent, index 1 the first.
    const QString recalledId = m_f->store->messages(peerChatId()).at(last ? 0 : 1).objectId;
    const ConversationModel before = *m_f->store->getConversation(peerChatId());
    QCOMPARE(before.info.lastMessage->objectId, m_f->store->messages(peerChatId()).constFirst().objectId);
    // Sets the recall apart from the last send; otherwise the updatedAt checks below could not
    // tell a new time from the old one.
    clock.advance(60000);

    QVERIFY(runTask(m_f->store->revokeMessage(peerChatId(), recalledId)));

    const ConversationModel after = *m_f->store->getConversation(peerChatId());
    // Recalling an older message leaves the whole conversation record alone, its updatedAt
    // included.
    if (!last) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(after.info.lastMessage, m_f->heldMessage(peerChatId(), recalledId));
    QCOMPARE(after.info.lastMessage->content.value("text"_L1).toString(), kRecallNotice);
    QVERIFY(after.info.lastMessage->isRevoked);
    const IsoDateTime recalledAt = IsoDateTime::fromDateTime(clock.instant());
    QCOMPARE(after.updatedAt, recalledAt);
    QCOMPARE(after.info.updatedAt, recalledAt);
}

void TestMessageForwarding::failedRecallChangesNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("another member's message") << u"peer"_s;
    QTest::newRow("a message the server does not hold") << u"unknown"_s;
    QTest::newRow("the server fails") << u"server"_s;
}

void TestMessageForwarding::failedRecallChangesNothing()
{
    QFETCH(QString, failure);
    const QString ownId = addServerMessage(ForwardingFixture::textContent(u"我的"_s), kForwardingTime.addSecs(-10));
    const QString peersId =
        addServerMessage(ForwardingFixture::textContent(u"对方的"_s), kForwardingTime, ForwardingFixture::peerId());
    loadPeerChat();
    // The user's own message is the default. The "server" row keeps it and makes the route answer
    // 500, while the other two rows choose an id the server will not recall for this user.
    QString recalledId = ownId;
    if (failure == "peer"_L1) recalledId = peersId;
    if (failure == "server"_L1) m_f->routes.failWith(QString::fromLatin1(FakeChatRoutes::kRevokePath), 500);
    if (failure == "unknown"_L1) {
        recalledId = u"m_only_here"_s;
        MessageModel local = m_f->store->messages(peerChatId()).constFirst();
        local.objectId = recalledId;
        // Adds the message to the store alone, so the server has no record of this id. It has to
        // happen before the snapshot below, which must include it.
        m_f->store->addLocalMessage(peerChatId(), local);
    }
    const QList<MessageModel> before = m_f->store->messages(peerChatId());
    const ConversationModel conversationBefore = *m_f->store->getConversation(peerChatId());
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(!runTask(m_f->store->revokeMessage(peerChatId(), recalledId)));

    // One request in each row: the store asks the server even for the peer's message and leaves
    // the refusal to it.
    QCOMPARE(m_f->routes.requestBodies(QString::fromLatin1(FakeChatRoutes::kRevokePath)).size(), 1);
    QCOMPARE(m_f->store->messages(peerChatId()), before);
    QCOMPARE(*m_f->store->getConversation(peerChatId()), conversationBefore);
    // A failed recall still emits changed() once, although the messages and the conversation are
    // as they were.
    QCOMPARE(changed.size(), 1);
}

void TestMessageForwarding::deleteRemovesFromTheListAndTheRows()
{
    QStringList ids;
    // Prepending puts the latest message first: after the loop ids.at(0) belongs to i = 2 and
    // ids.at(2) to i = 0, the order in which the store lists them.
    for (int i = 0; i < 3; ++i)
        ids.prepend(addServerMessage(ForwardingFixture::textContent(u"第%1条"_s.arg(i)), kForwardingTime.addSecs(i)));
    // Chosen before loading, so that the row model shows this conversation when its messages
    // arrive.
    m_f->store->setCurrentConversation(*m_f->store->getConversation(peerChatId()));
    MessageListModel &rows = *m_f->store->messageListModel();
    // Attached before the load so that it watches both the insertion and the removal. In this mode
    // an inconsistent model signal ends the run at once.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadPeerChat();
    QCOMPARE(m_f->heldIds(peerChatId()), ids);
    // The newest and the oldest; an id the list does not hold is passed over.
    const QStringList deleted{ids.at(0), u"m_not_loaded"_s, ids.at(2)};

    // The two loaded ids sit at rows 0 and 2 with a surviving row between them, so removing one
    // shifts the index of the other and a single contiguous removal would be wrong.
    QVERIFY(runTask(m_f->store->deleteMessages(peerChatId(), deleted)));

    // The request carries the ids as given, in their order and including the one the list does not
    // hold.
    const QJsonObject deleteBody{{u"messageIds"_s, QJsonArray::fromStringList(deleted)},
                                 {u"conversationId"_s, peerChatId()}};
    QCOMPARE(m_f->routes.requestBodies(QString::fromLatin1(FakeChatRoutes::kDeleteMessagesPath)), QList{deleteBody});
    QCOMPARE(m_f->heldIds(peerChatId()), QStringList{ids.at(1)});
    QCOMPARE(rowIds(rows), QStringList{ids.at(1)});
}

void TestMessageForwarding::deletingNothingMakesNoRequest()
{
    // An empty list counts as success here, whereas an empty merged forward returns false.
    QVERIFY(runTask(m_f->store->deleteMessages(peerChatId(), {})));
    QVERIFY(m_f->routes.requestBodies(QString::fromLatin1(FakeChatRoutes::kDeleteMessagesPath)).isEmpty());
}

void TestMessageForwarding::failedDeleteRemovesNothing()
{
    const QString id = addServerMessage(ForwardingFixture::textContent(u"删不掉"_s), kForwardingTime);
    m_f->store->setCurrentConversation(*m_f->store->getConversation(peerChatId()));
    loadPeerChat();
    m_f->routes.failWith(QString::fromLatin1(FakeChatRoutes::kDeleteMessagesPath), 500, u"删除失败"_s);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(!runTask(m_f->store->deleteMessages(peerChatId(), {id})));

    // The message must stay in both places: in the store's list and in the rows built from it.
    QCOMPARE(m_f->heldIds(peerChatId()), QStringList{id});
    QCOMPARE(rowIds(*m_f->store->messageListModel()), QStringList{id});
    QCOMPARE(changed.size(), 1);
}

void TestMessageForwarding::signOutWhileWaitingLeavesTheNextListAlone_data()
{
    QTest::addColumn<bool>("recall");
    QTest::newRow("recall") << true;
    QTest::newRow("delete") << false;
}

// The next user's list of the same conversation holds the same message; the
// answer to the previous user's request must not touch it.
void TestMessageForwarding::signOutWhileWaitingLeavesTheNextListAlone()
{
    QFETCH(bool, recall);
    const QString id = addServerMessage(ForwardingFixture::textContent(u"留着"_s), kForwardingTime);
    loadPeerChat();
    // A copy, taken before clear() empties the list it came from.
    const MessageModel held = m_f->store->messages(peerChatId()).constFirst();
    const QString path =
        QString::fromLatin1(recall ? FakeChatRoutes::kRevokePath : FakeChatRoutes::kDeleteMessagesPath);
    // Keeps the answer back until the list has been cleared and filled again below.
    m_f->routes.setDelay(path, 100ms);

    QCoro::Task<bool> request =
        recall ? m_f->store->revokeMessage(peerChatId(), id) : m_f->store->deleteMessages(peerChatId(), {id});
    // Stands for the sign-out: the request is already under way when the store is emptied, and the
    // same message is then put back as the next user's.
    m_f->store->clear();
    m_f->store->addLocalMessage(peerChatId(), held);
    // The result is left unchecked on purpose; what counts is the list after the late answer has
    // been handled.
    runTask(std::move(request));

    // Shows that the request really went out, so the unchanged list is not just the effect of a
    // request that was dropped.
    QCOMPARE(m_f->routes.requestBodies(path).size(), 1);
    QCOMPARE(m_f->store->messages(peerChatId()), QList<MessageModel>{held});
}

void TestMessageForwarding::restoreTextForEdit_data()
{
    QTest::addColumn<QString>("text");
    // The texts expected from the signal, in order. An empty list means that it must not be
    // emitted at all.
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("a recalled text") << u"说错了"_s << QStringList{u"说错了"_s};
    QTest::newRow("an empty text") << QString() << QStringList();
}

void TestMessageForwarding::restoreTextForEdit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, emitted);
    QStringList seen;
    // The list is compared right after the call without running the event loop, so the signal has
    // to be emitted before restoreTextForEdit() returns.
    connect(m_f->store.get(), &ChatProvider::editTextInput, this, [&seen](const QString &t) { seen.append(t); });

    m_f->store->restoreTextForEdit(text);

    QCOMPARE(seen, emitted);
}

// The Q_OBJECT class is declared in a source file and not in a header, so its moc file has to be
// included after the class, as the last line does.
BREVANT_TEST_GUILESS_MAIN(TestMessageForwarding)
#include "tst_message_forwarding.moc"
