/*
 * Builds a fixed load of JSON texts, feeds it to the message router and reports how many frames
 * per second reach the subscribers. The texts are made first and held in memory, so building them
 * costs nothing in the timed part. Counting lambdas play the listeners, and the count of the
 * catch-all signal tells when a pass is over. A pass hands in all the texts, then runs the event
 * loop until the last frame is delivered. The signals must be connected before the first text is
 * routed, or that count would never be reached.
 */
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/services/unified_message_router.h"
#include "core/utils/logger.h"
#include "features/webrtc/signal_message.h"
#include "process_memory.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Frames, not texts: ten texts carry eleven frames, so this gives 45,455 texts. After 4,545 such
// groups 5 frames are left over, so the last text holds a single frame and the total comes out
// exact, which the check on received needs.
constexpr int kRouterBenchFrames = 50000;
// What the router should sustain on one core.
constexpr double kRouterAimFramesPerSecond = 50000;

QByteArray compact(const QJsonObject &frame)
{
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

// The frame kinds a busy session sees, each as the server writes it.
QList<QByteArray> frameKinds()
{
    const QJsonObject message{{u"objectId"_s, u"m1"_s},
                              {u"conversationId"_s, u"sc_u1001_u2002"_s},
                              {u"userId"_s, u"u2002"_s},
                              {u"createdAt"_s, u"2026-03-04T05:06:07.123Z"_s},
                              {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"晚上一起吃饭吗？"_s}}}};
    const QJsonObject info{{u"objectId"_s, u"g1"_s},
                           {u"createdAt"_s, u"2026-01-01T00:00:00.000Z"_s},
                           {u"updatedAt"_s, u"2026-03-04T05:06:07.123Z"_s}};
    const QJsonObject conversation{{u"objectId"_s, u"c1"_s},
                                   {u"type"_s, u"group"_s},
                                   {u"userId"_s, u"u1001"_s},
                                   {u"status"_s, u"normal"_s},
                                   {u"createdAt"_s, u"2026-01-01T00:00:00.000Z"_s},
                                   {u"updatedAt"_s, u"2026-03-04T05:06:07.123Z"_s},
                                   {u"toUser"_s, QJsonObject{{u"objectId"_s, u"u2002"_s}}},
                                   {u"info"_s, info}};
    const QJsonObject signal{{u"sessionId"_s, u"s1"_s},
                             {u"roomId"_s, u"call_s1"_s},
                             {u"senderId"_s, u"u2002"_s},
                             {u"payload"_s, QJsonObject{{u"callType"_s, u"voice"_s}}}};
    // A copy, so isRevoked reaches only the recalled frame; message itself still goes out unmarked
    // in the newMessage frames below.
    QJsonObject recalled = message;
    recalled.insert(u"isRevoked"_s, true);
    // The repeats are the traffic mix, since frames are taken from this list round robin:
    // newMessage has three of the eleven places, about 27 % of the load.
    return {
        compact({{u"type"_s, u"newMessage"_s}, {u"data"_s, message}}),
        compact({{u"type"_s, u"newMessage"_s}, {u"data"_s, message}}),
        compact({{u"type"_s, u"newMessage"_s}, {u"data"_s, message}}),
        compact({{u"type"_s, u"messageRead"_s},
                 {u"data"_s, QJsonObject{{u"conversationId"_s, u"c1"_s}, {u"readCount"_s, 3}}}}),
        compact({{u"type"_s, u"messageSent"_s}, {u"data"_s, QJsonObject{{u"tempMessageId"_s, u"temp_1"_s}}}}),
        compact({{u"type"_s, u"conversationUpdated"_s}, {u"data"_s, conversation}}),
        compact({{u"type"_s, u"messageRecalled"_s}, {u"data"_s, recalled}}),
        compact({{u"type"_s, u"messageDeleted"_s},
                 {u"data"_s, QJsonObject{{u"conversationId"_s, u"c1"_s}, {u"messageIds"_s, u"m1"_s}}}}),
        compact({{u"type"_s, u"callInvite"_s}, {u"data"_s, signal}}),
        compact({{u"type"_s, u"pong"_s}}),
        compact({{u"type"_s, u"announcementPublished"_s}, {u"data"_s, QJsonObject{{u"objectId"_s, u"a1"_s}}}}),
    };
}
} // namespace

// The inbound router alone: 50 000 frames of eleven kinds, every tenth text
// two frames glued together, through routeRawMessage to subscribers of every
// stream and of the catch-all, on one core. Logs frames per second (aim:
// kRouterAimFramesPerSecond) and the peak resident memory while routing.
// Run: bench_message_router [-iterations N].
class BenchMessageRouter : public QObject
{
    Q_OBJECT

private slots:
    void routeRawMessage();
};

void BenchMessageRouter::routeRawMessage()
{
    const QList<QByteArray> kinds = frameKinds();
    QStringList texts;
    for (int frame = 0; frame < kRouterBenchFrames;) {
        const QByteArray &first = kinds.at(frame % kinds.size());
        // As ten texts use up eleven frames and there are eleven kinds, the glued pair is the same
        // each time: after singles 0 to 8 come 9 and 10, pong with announcementPublished. Adding
        // or removing a kind changes which frames get glued.
        if (texts.size() % 10 == 9) {
            texts.append(QString::fromUtf8(first + kinds.at((frame + 1) % kinds.size())));
            frame += 2;
        } else {
            texts.append(QString::fromUtf8(first));
            ++frame;
        }
    }

    UnifiedMessageRouter router;
    router.initialize();
    qint64 typed = 0;
    qint64 received = 0;
    // Takes whatever arguments a signal has, so one lambda serves all eight typed signals.
    const auto countTyped = [&typed](const auto &...) { ++typed; };
    connect(&router, &UnifiedMessageRouter::onNewMessage, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onMessageRead, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onMessageSent, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onConversationUpdate, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onMessageRecalled, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onMessageDeleted, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onSignalMessage, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onPongReceived, this, countTyped);
    connect(&router, &UnifiedMessageRouter::onMessageReceived, this, [&received](const QJsonObject &) { ++received; });

    // Glued texts log their split; the figure is the router's, not the terminal's.
    Logger::setWriterForTesting([](const QString &) {});
    // Read once the texts exist and the signals are connected, so the input counts as part of the
    // base and the rise to the peak comes from routing and delivery.
    const qint64 baseKiB = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    // Summed over the passes QBENCHMARK makes, as elapsed runs across them all; received starts
    // again at zero in each.
    qint64 frames = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QBENCHMARK
    {
        received = 0;
        for (const QString &text : std::as_const(texts))
            router.routeRawMessage(text);
        while (received < kRouterBenchFrames)
            QCoreApplication::processEvents();
        frames += received;
    }
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const qint64 peakKiB = ProcessMemory::statusKiB("VmHWM");
    Logger::setWriterForTesting({});

    QCOMPARE(received, qint64(kRouterBenchFrames));
    // typed is not reset between passes; it shows only that typed signals fired at all, not how
    // many.
    QVERIFY(typed > 0);
    const double perSecond = double(frames) / seconds;
    // Every frame is queued before the first is dispatched: the peak holds all of them at once.
    qInfo("bench_message_router: %.0f frames/s (%lld frames in %.3f s); resident %lld KiB before, peak %lld KiB%s",
          perSecond, frames, seconds, baseKiB, peakKiB, peakReset ? "" : " (since process start)");
    // Falling short is logged and does not fail the test.
    if (perSecond < kRouterAimFramesPerSecond)
        qInfo("bench_message_router: below the aim of %.0f frames/s", kRouterAimFramesPerSecond);
}

BREVANT_TEST_GUILESS_MAIN(BenchMessageRouter)
#include "bench_message_router.moc"
