#include "core/services/app_badge_service.h"
#include "fake_brevant_server.h"
#include "fake_chat_model.h"
#include "fake_chat_routes.h"
#include "fake_launcher_badge.h"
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
#include <QEventLoop>
#include <QPersistentModelIndex>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const auto kIncomingChat = u"g_long"_s;
constexpr int kDeliveryIntervalMs = 5; // 200 messages a second

struct IncomingSize
{
    int history;
    int incoming;
};

// The full size by hand (BREVANT_BENCH_FULL=1); under ctest a fifth of it,
// which walks the same road in a few seconds.
IncomingSize incomingSize()
{
    if (qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0) return {.history = 10'000, .incoming = 1'000};
    return {.history = 2'000, .incoming = 200};
}

int incomingIndex(const MessageModel &message)
{
    bool ok = false;
    const int index = message.content.value("text"_L1).toString().section(u' ', 1).toInt(&ok);
    return ok ? index : -1;
}
} // namespace

// Messages of another member pushed into the open group conversation at 200
// a second, over a sealed socket from a fake server on its own thread, while
// the store holds a long history of it. Per message: the store's handling
// (from the facade's signal to the row shown), and the time from the
// server's write of the frame to the row shown. The model must insert each message as a
// row (never reset) and the row the user reads must stay that message.
// Run: BREVANT_BENCH_FULL=1 bench_incoming_messages for 10 000 messages of
// history and 1 000 pushed; read the "bench_incoming_messages:" lines.
class BenchIncomingMessages : public QObject
{
    Q_OBJECT

private slots:
    void pushedIntoOpenConversation();
};

void BenchIncomingMessages::pushedIntoOpenConversation()
{
    const IncomingSize size = incomingSize();
    const QString userId = SealedChatClient::userId();
    const QString peerId = MessageTransportFixture::peerId();
    SealedChatClient client;
    const FakeSession session = client.session();
    FakeMessageExchange *exchange = nullptr;
    ServerThread server([&](FakeBrevantServer &fake) {
        auto *endpoint = new FakeWebSocketEndpoint(fake);
        auto *routes = new FakeChatRoutes(fake);
        exchange = new FakeMessageExchange(*endpoint, *routes, routes);
        routes->model().addGeneratedConversation(kIncomingChat, {userId, peerId}, size.history);
        fake.addSession(session);
    });
    QVERIFY(client.signIn(server.host()));

    // Around the store's handler: slots run in the order they were connected.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::atomic<qint64>> pushedAt(size.incoming);
    qint64 handlingFrom = 0;
    QList<double> handlingMs;
    QList<double> pushToRowMs;
    connect(client.facade.get(), &CommunicationService::onNewMessage, this,
            [&] { handlingFrom = clock.nsecsElapsed(); });
    QVERIFY(client.open());
    ChatProvider &store = *client.store;
    // The desktop's badge without a session bus to reach.
    FakeLauncherBadge launcher;
    AppBadgeService badge(launcher);
    store.setAppBadgeService(badge);
    MessageListModel &rows = *store.messageListModel();
    int rowsBefore = 0;
    int notShownAtOnce = 0;
    // An event loop of its own: QTRY's waits sleep between rounds and would add to the latency.
    QEventLoop delivery;
    connect(client.facade.get(), &CommunicationService::onNewMessage, this, [&](const MessageModel &message) {
        const qint64 shownAt = clock.nsecsElapsed();
        handlingMs.append(double(shownAt - handlingFrom) / 1e6);
        const int index = incomingIndex(message);
        if (index >= 0 && index < size.incoming) pushToRowMs.append(double(shownAt - pushedAt[index].load()) / 1e6);
        if (rows.rowCount() != ++rowsBefore) ++notShownAtOnce;
        if (handlingMs.size() == size.incoming) delivery.quit();
    });

    const std::optional<ConversationModel> conversation = store.getConversation(kIncomingChat);
    QVERIFY(conversation);
    store.setCurrentConversation(*conversation);
    runTask(store.loadMessages(kIncomingChat));
    while (store.hasMoreMessages(kIncomingChat)) {
        const MessageModel oldest = store.messages(kIncomingChat).constLast();
        runTask(store.loadMoreMessages(kIncomingChat, oldest.createdAt, oldest.objectId, {}));
    }
    QCOMPARE(rows.rowCount(), size.history);
    rowsBefore = rows.rowCount();

    // The user reads in the middle of the history.
    const QPersistentModelIndex reading(rows.index(size.history / 2));
    const QString readingId = reading.data(MessageListModel::ObjectIdRole).toString();
    int resets = 0;
    int insertedRows = 0;
    connect(&rows, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
    connect(&rows, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { insertedRows += last - first + 1; });

    QBENCHMARK_ONCE
    {
        server.run([&](FakeBrevantServer &fake) {
            auto *pace = new QTimer(&fake);
            pace->setTimerType(Qt::PreciseTimer);
            pace->setInterval(kDeliveryIntervalMs);
            connect(pace, &QTimer::timeout, pace, [&, pace, next = 0]() mutable {
                exchange->deliver(peerId, kIncomingChat,
                                  MessageTransportFixture::textContent(u"incoming %1"_s.arg(next)));
                // Stored and written to the socket's buffer.
                pushedAt[next].store(clock.nsecsElapsed());
                if (++next == size.incoming) pace->deleteLater();
            });
            pace->start();
        });
        QTimer::singleShot(60'000, &delivery, &QEventLoop::quit);
        delivery.exec();
    }
    QCOMPARE(handlingMs.size(), size.incoming);

    QCOMPARE(pushToRowMs.size(), size.incoming);
    QCOMPARE(notShownAtOnce, 0);
    QCOMPARE(resets, 0);
    QCOMPARE(insertedRows, size.incoming);
    QCOMPARE(rows.rowCount(), size.history + size.incoming);
    QVERIFY(reading.isValid());
    QCOMPARE(reading.data(MessageListModel::ObjectIdRole).toString(), readingId);
    QCOMPARE(store.getConversation(kIncomingChat)->unreadCount, 0);
    qInfo("bench_incoming_messages: %d messages at %d a second into %d: store handling p50 %.3f ms, p99 %.3f ms, "
          "max %.3f ms",
          size.incoming, 1000 / kDeliveryIntervalMs, size.history, percentile(handlingMs, 0.5),
          percentile(handlingMs, 0.99), percentile(handlingMs, 1.0));
    qInfo("bench_incoming_messages: push to row shown: p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
          "no reset, the read row kept",
          percentile(pushToRowMs, 0.5), percentile(pushToRowMs, 0.99), percentile(pushToRowMs, 1.0));
}

BREVANT_TEST_GUILESS_MAIN(BenchIncomingMessages)
#include "bench_incoming_messages.moc"
