#include "fake_brevant_server.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "fake_websocket_endpoint.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "message_service_fixture.h"
#include "percentile.h"
#include "run_task.h"
#include "sealed_chat_client.h"
#include "server_thread.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The full run by hand in an optimised build (BREVANT_BENCH_FULL=1). Under
// ctest, and in a debug build, which only checks that the road works, a
// short one.
bool messageSendingBenchFull()
{
#ifdef QT_NO_DEBUG
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1;
#else
    return false;
#endif
}
const int kBenchSends = messageSendingBenchFull() ? 1000 : 50;
const QDateTime kBenchConversationTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

} // namespace

// The chat store's send of a text message, one after another, against the
// fake server on a thread of its own over loopback and a sealed socket; the
// server stores and acknowledges each at once. Per send: the time from the
// sendMessage call to "sent" (the acknowledgement matched and the sender's
// wait ended), and to the open conversation's rows showing the echo. The
// conversation's list grows by one message per send.
// Run: BREVANT_BENCH_FULL=1 bench_message_sending. Build Release (the default) for figures; read
// the "bench_message_sending:" lines.
class BenchMessageSending : public QObject
{
    Q_OBJECT

private slots:
    void sendUntilSent();
};

void BenchMessageSending::sendUntilSent()
{
    const QString userId = SealedChatClient::userId();
    const QString conversationId = MessageTransportFixture::conversationId();
    SealedChatClient client;
    const FakeSession session = client.session();
    ServerThread server([&](FakeBrevantServer &fake) {
        auto *endpoint = new FakeWebSocketEndpoint(fake);
        auto *routes = new FakeChatRoutes(fake);
        new FakeMessageExchange(*endpoint, *routes, routes);
        QJsonObject record = FakeChatRoutes::conversationRecord(u"c_peer"_s, conversationId, kBenchConversationTime);
        routes->addConversation(record);
        fake.addSession(session);
    });
    QVERIFY(client.start(server.host()));
    ChatProvider &store = *client.store;
    QVERIFY(store.getConversation(conversationId));
    store.setCurrentConversation(*store.getConversation(conversationId));

    QElapsedTimer clock;
    qint64 insertedAt = -1;
    connect(store.messageListModel(), &QAbstractItemModel::rowsInserted, this,
            [&] { insertedAt = clock.nsecsElapsed(); });
    QList<double> sentMs;
    QList<double> echoMs;
    QBENCHMARK_ONCE
    {
        for (int i = 0; i < kBenchSends; ++i) {
            insertedAt = -1;
            clock.start();
            const bool sent = runTask(store.sendMessage(MessageTransportFixture::textContent(u"message %1"_s.arg(i)),
                                                        conversationId, MessageTransportFixture::peerId(), userId));
            sentMs.append(double(clock.nsecsElapsed()) / 1e6);
            QVERIFY(sent);
            QVERIFY(insertedAt >= 0);
            echoMs.append(double(insertedAt) / 1e6);
        }
    }
    QCOMPARE(store.messages(conversationId).size(), kBenchSends);
    qInfo("bench_message_sending: %d sends, send to \"sent\": p50 %.3f ms, p99 %.3f ms, max %.3f ms", kBenchSends,
          percentile(sentMs, 0.5), percentile(sentMs, 0.99), percentile(sentMs, 1.0));
    qInfo("bench_message_sending: send to the echo's row: p50 %.3f ms, p99 %.3f ms, max %.3f ms",
          percentile(echoMs, 0.5), percentile(echoMs, 0.99), percentile(echoMs, 1.0));
}

BREVANT_TEST_GUILESS_MAIN(BenchMessageSending)
#include "bench_message_sending.moc"
