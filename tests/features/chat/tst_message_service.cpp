/*
 * Drives a MessageService through its fixture against a scripted fake server, then reads the
 * outcome from four places: the result of the send, the service's failed and pending counts, the
 * server's record of arrivals, and the log. A test first scripts the server and connects if it
 * needs to, then runs the coroutine to its end, because the server's answer depends on what was
 * scripted before the frame arrived. Elapsed time tells the endings apart: a result before the
 * shortened timeout came from an answer or from being offline, a later one from giving up. Each
 * test gets a new fixture, so queues and scripts don't carry over.
 */
#include "core/models/message_model.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "features/chat/message_service.h"
#include "log_capture.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Long enough for a round trip on a loaded machine, short enough to wait out.
constexpr auto kSendTimeout = 400ms;
// Route constants as QString, the form in which failWith() is given the route that has to fail.
const QString kSendHistoryPath = QString::fromLatin1(FakeChatRoutes::kLoadListPath);
const QString kSendRevokePath = QString::fromLatin1(FakeChatRoutes::kRevokePath);
const QString kSendDeletePath = QString::fromLatin1(FakeChatRoutes::kDeleteMessagesPath);
const QString kSendCallsPath = QString::fromLatin1(FakeChatRoutes::kPendingCallsPath);

// Keeps the queue's own order, oldest first, which the tests on eviction and resending compare
// against. An entry without the key would show up as an empty string and not vanish from the list.
QStringList queuedIds(const MessageService &service)
{
    QStringList ids;
    for (const QJsonObject &entry : service.failedMessages())
        ids.append(entry.value("tempMessageId"_L1).toString());
    return ids;
}

// Ids in order of arrival with repeats kept, so a message that reached the server twice is listed
// twice.
QStringList arrivalIds(const QList<FakeMessageArrival> &arrivals)
{
    QStringList ids;
    for (const FakeMessageArrival &arrival : arrivals)
        ids.append(arrival.tempMessageId);
    return ids;
}

// Starts the send and runs the event loop until it ends; the result, and how long it took.
std::pair<bool, qint64> timedSend(QCoro::Task<bool> send)
{
    // The caller has already created the task, and a QCoro task runs eagerly to its first
    // suspension. The clock therefore measures the wait and leaves out the synchronous start of
    // the send.
    QElapsedTimer clock;
    clock.start();
    const bool sent = runTask(std::move(send));
    return {sent, clock.elapsed()};
}
} // namespace


// The sending engine against the fake server over a real socket: the wait for
// the acknowledgement, the failed-message queue and its resend on the next
// connection, the user's own resend, sign-out, and the message calls and
// alerts it passes on.
class TestMessageService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and again for each data row.
    void init();
    void cleanup();

    void defaults();
    void acknowledgementOutcomes_data();
    void acknowledgementOutcomes();
    void refusalIsNotQueued();
    void offlineSendQueuesAtOnce();
    void queueKeepsTheNewest();
    void reconnectSendsOneAtATime();
    void lateAcknowledgementIsNotSentAgain();
    void resendLeavesTheQueue();
    void messageInBothQueuesIsStoredOnce();
    void signOutEndsWaitingSends();
    void restCallsAndAlerts();

private:
    // Filled by init() and emptied by cleanup(), so it is null between tests.
    std::unique_ptr<MessageServiceFixture> m_f;
};

// If the QVERIFY fails, Qt Test skips the test function that would have followed. The fixture is
// started but not connected: a test that stays offline just leaves out connect().
void TestMessageService::init()
{
    m_f = std::make_unique<MessageServiceFixture>();
    QVERIFY(m_f->start({.acknowledgementTimeout = kSendTimeout}));
}

// Spies, logs and tasks local to a test are destroyed before this runs, so the service is still
// alive when they let go of it.
void TestMessageService::cleanup()
{
    m_f.reset();
}

void TestMessageService::defaults()
{
    // The other tests run with the shortened timeout, so the default of ten seconds is checked
    // here, without waiting for it.
    QCOMPARE(MessageServiceTimings{}.acknowledgementTimeout, 10s);
    QCOMPARE(MessageService::kMaxFailedMessages, 100);
    const MessageBlockedException refusal(u"你已不在该群聊中"_s);
    QCOMPARE(refusal.toString(), u"MessageBlockedException: 你已不在该群聊中"_s);
}

// A default FakeAcknowledgement answers once and without delay; a delay of nullopt means that no
// answer comes. In these rows "queued" is the opposite of "sent".
void TestMessageService::acknowledgementOutcomes_data()
{
    QTest::addColumn<FakeAcknowledgement>("acknowledgement");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("queued");

    QTest::newRow("acknowledged at once") << FakeAcknowledgement{} << true << false;
    QTest::newRow("acknowledged after 50 ms") << FakeAcknowledgement{.delay = 50ms} << true << false;
    // The second copy finds the send already finished. It must not disturb the result, but it is
    // still announced, so the signal is expected twice.
    QTest::newRow("acknowledged twice") << FakeAcknowledgement{.copies = 2} << true << false;
    QTest::newRow("never acknowledged") << FakeAcknowledgement{.delay = std::nullopt} << false << true;
}

void TestMessageService::acknowledgementOutcomes()
{
    QFETCH(FakeAcknowledgement, acknowledgement);
    QFETCH(bool, sent);
    QFETCH(bool, queued);
    m_f->connect();
    // Scripted by temporary id before the send, as the server looks for its instructions when the
    // frame arrives.
    m_f->exchange.scriptAcknowledgement(u"temp_1_0"_s, acknowledgement);
    QSignalSpy acknowledged(m_f->service.get(), &MessageService::messageAcknowledged);
    LogCapture log;

    const auto [result, elapsed] = timedSend(m_f->sendText(u"temp_1_0"_s, u"你好"_s));

    QCOMPARE(result, sent);
    QCOMPARE(m_f->exchange.arrivals().size(), 1);
    // Holds for both outcomes: a send that has ended, by answer or by timeout, no longer counts as
    // pending.
    QCOMPARE(m_f->service->pendingMessageCount(), 0);
    if (sent) {
        QVERIFY(elapsed < kSendTimeout.count());
        QVERIFY(m_f->service->failedMessages().isEmpty());
        // Polled because the send ends with the first acknowledgement, while a second copy may
        // still be on its way.
        QTRY_COMPARE(acknowledged.size(), acknowledgement.copies);
        // The signal carries the message with the id given by the server, not the temporary id
        // used for sending.
        const auto message = acknowledged.constFirst().constFirst().value<MessageModel>();
        QCOMPARE(message.objectId, m_f->exchange.arrivals().constFirst().messageId);
        return;
    }
    QVERIFY(elapsed >= kSendTimeout.count());
    QVERIFY(queued);
    QVERIFY(log.contains(u"sendMessage error: 消息发送超时"_s));
    QCOMPARE(m_f->service->failedMessageCount(), 1);
    const QJsonObject entry = m_f->service->failedMessages().constFirst();
    const QStringList keys = entry.keys();
    // Compared as sets, so an added key fails as surely as a missing one. These entries are what a
    // later resend is built from.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
             (QSet<QString>{u"tempMessageId"_s, u"conversationId"_s, u"toUserId"_s, u"content"_s, u"userId"_s,
                            u"replyToMessageId"_s, u"failedAt"_s}));
    QCOMPARE(entry.value("tempMessageId"_L1), u"temp_1_0"_s);
    QCOMPARE(entry.value("conversationId"_L1), MessageServiceFixture::conversationId());
    QCOMPARE(entry.value("toUserId"_L1), MessageServiceFixture::peerId());
    QCOMPARE(entry.value("userId"_L1), MessageServiceFixture::userId());
    QCOMPARE(entry.value("content"_L1).toObject(), MessageServiceFixture::textContent(u"你好"_s));
    // A missing key would give an undefined value, for which isNull() is false. This asks for the
    // key to be present and hold JSON null.
    QVERIFY(entry.value("replyToMessageId"_L1).isNull());
    QVERIFY(QDateTime::fromString(entry.value("failedAt"_L1).toString(), Qt::ISODateWithMs).isValid());
}

// A refusal is a final answer: it ends the wait early, returns false and leaves nothing to resend
// on the next connection. It is not logged as a send error either, unlike a timeout.
void TestMessageService::refusalIsNotQueued()
{
    m_f->connect();
    m_f->exchange.setRemovedBy(MessageServiceFixture::peerId(), MessageServiceFixture::userId());
    LogCapture log;

    const auto [sent, elapsed] = timedSend(m_f->sendText(u"temp_2_0"_s, u"还在吗"_s));

    QVERIFY(!sent);
    QVERIFY(elapsed < kSendTimeout.count());
    QCOMPARE(m_f->exchange.arrivals().constFirst().outcome, FakeMessageArrival::Outcome::refused);
    QVERIFY(m_f->service->failedMessages().isEmpty());
    QVERIFY(!log.contains(u"sendMessage error"_s));
}

// Without connect() there is nobody to wait for, so the send fails well before the timeout and
// goes straight to the queue.
void TestMessageService::offlineSendQueuesAtOnce()
{
    const auto [sent, elapsed] = timedSend(m_f->sendText(u"temp_3_0"_s, u"第一次"_s));
    QVERIFY(!sent);
    QVERIFY(elapsed < kSendTimeout.count());
    // The same message again replaces its entry.
    QVERIFY(!runTask(m_f->service->sendMessageWithTempId(
        MessageServiceFixture::textContent(u"第二次"_s), MessageServiceFixture::conversationId(), u"temp_3_0"_s,
        MessageServiceFixture::peerId(), MessageServiceFixture::userId(), u"m_quoted"_s)));

    // The temporary id is the key of the queue: two failed sends leave one entry, with the text
    // and the quoted message of the second.
    QCOMPARE(queuedIds(*m_f->service), QStringList{u"temp_3_0"_s});
    const QJsonObject entry = m_f->service->failedMessages().constFirst();
    QCOMPARE(entry.value("content"_L1).toObject().value("text"_L1), u"第二次"_s);
    QCOMPARE(entry.value("replyToMessageId"_L1), u"m_quoted"_s);
    QCOMPARE(m_f->service->pendingMessageCount(), 0);
    QCOMPARE(m_f->session.endpoint.framesOfType(u"newMessage"_s).size(), 0);
}

void TestMessageService::queueKeepsTheNewest()
{
    QSignalSpy count(m_f->service.get(), &MessageService::failedMessageCountChanged);
    // The bound is inclusive, so i runs from 0 to 100 and makes 101 sends. The last one pushes out
    // temp_0_0, leaving temp_1_0 to temp_100_0, which is 100 entries.
    for (int i = 0; i <= MessageService::kMaxFailedMessages; ++i)
        QVERIFY(!runTask(m_f->sendText(u"temp_%1_0"_s.arg(i), u"m%1"_s.arg(i))));

    QCOMPARE(m_f->service->failedMessageCount(), 100);
    QCOMPARE(queuedIds(*m_f->service).constFirst(), u"temp_1_0"_s);
    QCOMPARE(queuedIds(*m_f->service).constLast(), u"temp_100_0"_s);
    // The 101st send leaves the length as it was.
    QCOMPARE(count.size(), 100);
}

void TestMessageService::reconnectSendsOneAtATime()
{
    for (const QString &id : {u"temp_a"_s, u"temp_b"_s, u"temp_c"_s, u"temp_d"_s})
        QVERIFY(!runTask(m_f->sendText(id, id)));
    // An entry that is no message any more is passed over.
    QJsonObject broken = m_f->service->failedMessages().at(2);
    // Content must be a JSON object to be sent. Index 2 is temp_c, and queueing it again under the
    // same id replaces the good entry.
    broken.insert(u"content"_s, u"not a map"_s);
    m_f->service->queueFailedMessage(broken);
    // The 30 ms delay makes overlap visible: if b went out without waiting for a, it would arrive
    // before a's acknowledgement time.
    m_f->exchange.setDefaultAcknowledgement({.delay = 30ms});
    m_f->exchange.scriptAcknowledgement(u"temp_b"_s, {.delay = std::nullopt});
    LogCapture log;

    m_f->connect();

    // a, b (times out), d; the broken c is dropped, b waits for the next connection.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->exchange.arrivals().size(), 3, 5000);
    // The third arrival is seen before its acknowledgement is handled, so d may still be pending
    // and queued at this point.
    QTRY_COMPARE(m_f->service->pendingMessageCount(), 0);
    QTRY_COMPARE(queuedIds(*m_f->service), QStringList{u"temp_b"_s});
    const QList<FakeMessageArrival> arrivals = m_f->exchange.arrivals();
    QCOMPARE(arrivalIds(arrivals), (QStringList{u"temp_a"_s, u"temp_b"_s, u"temp_d"_s}));
    // Checked first because the optional is dereferenced in the next comparison.
    QVERIFY(arrivals.at(0).acknowledgedAtMs);
    // Each goes out only once the one before has been acknowledged or given up.
    QVERIFY(arrivals.at(1).receivedAtMs >= *arrivals.at(0).acknowledgedAtMs);
    // b gets no answer, so d can follow only after b's full 400 ms have passed.
    QVERIFY(arrivals.at(2).receivedAtMs - arrivals.at(1).receivedAtMs >= kSendTimeout.count());
    QVERIFY(log.contains(u"temp_c"_s));
    // The server stored b as well; only its acknowledgement was withheld. Three arrivals therefore
    // give three messages.
    QCOMPARE(
        m_f->routes.model().messagesOf(MessageServiceFixture::peerId(), MessageServiceFixture::conversationId()).size(),
        3);
}

void TestMessageService::lateAcknowledgementIsNotSentAgain()
{
    m_f->connect();
    // The send gives up at 400 ms and the answer comes at about 550 ms, which leaves time to see
    // the entry in the queue first.
    m_f->exchange.scriptAcknowledgement(u"temp_late"_s, {.delay = kSendTimeout + 150ms});

    QVERIFY(!runTask(m_f->sendText(u"temp_late"_s, u"迟到"_s)));
    QCOMPARE(queuedIds(*m_f->service), QStringList{u"temp_late"_s});
    // The acknowledgement comes after all.
    QTRY_VERIFY(m_f->service->failedMessages().isEmpty());

    m_f->session.endpoint.dropConnections(true);
    // Without this wait, the later isConnected() check could pass on the old connection before its
    // loss was noticed.
    QTRY_VERIFY(!m_f->service->isConnected());
    m_f->connect();
    QTRY_VERIFY(m_f->service->isConnected());
    // An unwanted resend can't be polled for, so the test gives it 100 ms to arrive before
    // counting.
    QTest::qWait(100);
    QCOMPARE(m_f->exchange.arrivals().size(), 1);
}

void TestMessageService::resendLeavesTheQueue()
{
    QVERIFY(!runTask(m_f->sendText(u"temp_again"_s, u"再发"_s)));
    QCOMPARE(m_f->service->failedMessageCount(), 1);

    // Offline, the transport keeps the frame; the queue lets go of the message.
    QCoro::Task<bool> resend = m_f->service->resendMessage(
        MessageServiceFixture::textContent(u"再发"_s), MessageServiceFixture::conversationId(), u"temp_again"_s,
        std::nullopt, MessageServiceFixture::peerId(), MessageServiceFixture::userId());
    // Checked before the event loop has run: resendMessage() removes the entry in its synchronous
    // start, not when the answer comes. Otherwise the reconnect would send the message a second
    // time.
    QCOMPARE(m_f->service->failedMessageCount(), 0);
    m_f->connect();

    QVERIFY(runTask(std::move(resend)));
    QTest::qWait(100);
    QCOMPARE(arrivalIds(m_f->exchange.arrivals()), QStringList{u"temp_again"_s});
    QVERIFY(m_f->service->failedMessages().isEmpty());
}

void TestMessageService::messageInBothQueuesIsStoredOnce()
{
    // The transport keeps the frame of a resend made offline, and a send of
    // the same message made offline puts it in the failed queue as well.
    QCoro::Task<bool> resend = m_f->service->resendMessage(
        MessageServiceFixture::textContent(u"一次"_s), MessageServiceFixture::conversationId(), u"temp_twice"_s,
        std::nullopt, MessageServiceFixture::peerId(), MessageServiceFixture::userId());
    // The order matters. resendMessage() takes the message out of the failed queue, so sending
    // first and resending second would leave one copy instead of two.
    QVERIFY(!runTask(m_f->sendText(u"temp_twice"_s, u"一次"_s)));
    QCOMPARE(m_f->service->failedMessageCount(), 1);

    m_f->connect();

    QVERIFY(runTask(std::move(resend)));
    // The resend ends with the first acknowledgement; the copy from the failed queue follows on
    // its own and has to be waited for.
    QTRY_COMPARE(m_f->exchange.arrivals().size(), 2);
    QTRY_VERIFY(m_f->service->failedMessages().isEmpty());
    // Both copies reach the server; it keeps one message.
    QCOMPARE(m_f->exchange.arrivals().at(1).outcome, FakeMessageArrival::Outcome::duplicate);
    QCOMPARE(
        m_f->routes.model().messagesOf(MessageServiceFixture::peerId(), MessageServiceFixture::conversationId()).size(),
        1);
}

void TestMessageService::signOutEndsWaitingSends()
{
    m_f->connect();
    m_f->exchange.setDefaultAcknowledgement({.delay = std::nullopt});
    // Runs into the timeout, so that one message is already in the failed queue while the next is
    // still waiting.
    QVERIFY(!runTask(m_f->sendText(u"temp_queued"_s, u"排队"_s)));
    QCOMPARE(m_f->service->failedMessageCount(), 1);
    QCoro::Task<bool> waiting = m_f->sendText(u"temp_waiting"_s, u"等待"_s);
    // Already 1 without running the event loop, since the coroutine has reached its wait.
    QCOMPARE(m_f->service->pendingMessageCount(), 1);

    m_f->service->clearPendingMessages();
    m_f->service->clearFailedMessages();

    const auto [sent, elapsed] = timedSend(std::move(waiting));
    QVERIFY(!sent);
    QVERIFY(elapsed < kSendTimeout.count());
    // Nothing of the signed-out user waits for the next connection.
    QTest::qWait(int(kSendTimeout.count()) + 100);
    QVERIFY(m_f->service->failedMessages().isEmpty());
    QCOMPARE(m_f->service->pendingMessageCount(), 0);
}

void TestMessageService::restCallsAndAlerts()
{
    const QString conversation = MessageServiceFixture::conversationId();
    m_f->routes.model().addTextMessage(conversation, MessageServiceFixture::peerId(), u"旧消息"_s);
    LogCapture log;
    QCOMPARE(runTask(m_f->service->loadMessages(conversation, MessageServiceFixture::peerId())).size(), 1);
    // No failure is scripted for this call: an id unknown to the server is enough. The result is
    // false instead of an exception, and the error is logged.
    QVERIFY(!runTask(m_f->service->revokeMessage(conversation, u"m_unknown"_s)));

    m_f->routes.failWith(kSendHistoryPath, 500, u"服务器错误"_s);
    m_f->routes.failWith(kSendDeletePath, 500, u"服务器错误"_s);
    m_f->routes.failWith(kSendCallsPath, 500, u"服务器错误"_s);
    // The three message calls log the failure and pass it on as an exception, whereas
    // getPendingCalls() logs it and returns an empty list.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_f->service->loadMessages(conversation, {})));
    QVERIFY_THROWS_EXCEPTION(
        std::exception, runTask(m_f->service->loadMoreMessages(
                            conversation, IsoDateTime::fromDateTime(QDateTime::currentDateTimeUtc()), u"m_1"_s, {})));
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_f->service->deleteMessages(conversation, {u"m_1"_s})));
    QVERIFY(runTask(m_f->service->getPendingCalls(0)).isEmpty());
    for (const QString &prefix : {u"loadMessages error: "_s, u"loadMoreMessages error: "_s, u"deleteMessages error: "_s,
                                  u"revokeMessage error: "_s, u"getPendingCalls error: "_s})
        QVERIFY2(log.contains(prefix), qPrintable(prefix));

    runTask(m_f->service->showNotification(u"韩梅梅: 你好"_s, conversation, u"m_9"_s));
    QCOMPARE(m_f->notifier.toasts.size(), 1);
    QCOMPARE(m_f->notifier.toasts.constFirst().title, u"Brevant"_s);
    QCOMPARE(m_f->notifier.toasts.constFirst().body, u"韩梅梅: 你好"_s);
    runTask(m_f->service->playMessageSound());
    // Still one toast: the sound goes out through the alerts and not through the notifier.
    QCOMPARE(m_f->notifier.toasts.size(), 1);
    QVERIFY(m_f->alerts.contains(u"sound"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestMessageService)
#include "tst_message_service.moc"
