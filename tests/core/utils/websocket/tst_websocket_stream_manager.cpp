/*
 * Drives the manager and its controllers through the Qt event loop and records what listeners
 * hear. The tests share one shape: create a manager and streams, connect listeners, add events or
 * close, then let a retrying comparison run the loop until the queued signals come out. Listeners
 * must be connected before that loop runs, as they hear only signals emitted while connected.
 */
#include "core/utils/websocket/websocket_stream_controller.h"
#include "core/utils/websocket/websocket_stream_manager.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// The transport's broadcast streams: delivery after the current step, and
// nothing more once the manager has closed them.
class TestWebSocketStreamManager : public QObject
{
    Q_OBJECT

private slots:
    void eventsArriveAfterTheCurrentStep();
    void eventsOfAllStreamsKeepTheirOrder();
    void closeAllEndsEveryStreamOnce();
};

void TestWebSocketStreamManager::eventsArriveAfterTheCurrentStep()
{
    WebSocketStreamManager manager;
    const auto stream = manager.createController();
    QVariantList heard;
    QObject::connect(stream.get(), &WebSocketStreamController::eventAdded,
                     [&heard](const QVariant &event) { heard.append(event); });

    // A bool and a string go through the same stream, and the expected list checks that each value
    // keeps its type and place.
    manager.safeAdd(*stream, true);
    manager.safeAdd(*stream, u"second"_s);
    // No event loop has run since the adds, so an entry here would mean a listener was called from
    // inside safeAdd.
    QVERIFY(heard.isEmpty());
    // QTRY_COMPARE processes events between attempts; a plain QCOMPARE would see the list still
    // empty.
    QTRY_COMPARE(heard, (QVariantList{true, u"second"_s}));
}

// The streams share one delivery: subscribers of several streams hear the
// events and ends in the order they were added, as one frame after another
// produced them.
void TestWebSocketStreamManager::eventsOfAllStreamsKeepTheirOrder()
{
    WebSocketStreamManager manager;
    const auto messages = manager.createController();
    const auto acknowledgements = manager.createController();
    QStringList heard;
    // Both streams write into one list, each entry prefixed with its stream's name, so the order
    // across streams shows: "m1" on the first becomes "message:m1".
    const auto listen = [&heard](WebSocketStreamController *stream, const QString &name) {
        QObject::connect(stream, &WebSocketStreamController::eventAdded,
                         [&heard, name](const QVariant &event) { heard.append(name + event.toString()); });
        QObject::connect(stream, &WebSocketStreamController::closed, [&heard, name] { heard.append(name + u"end"_s); });
    };
    listen(messages.get(), u"message:"_s);
    listen(acknowledgements.get(), u"ack:"_s);

    manager.safeAdd(*messages, u"m1"_s);
    manager.safeAdd(*acknowledgements, u"m1"_s);
    manager.safeAdd(*messages, u"m2"_s);
    // This closes the controller directly, not through the manager, yet its end must still queue
    // behind m2 and ahead of the later acknowledgement.
    messages->close();
    manager.safeAdd(*acknowledgements, u"m2"_s);
    QVERIFY(heard.isEmpty());
    // Delivery stream by stream would put ack:m1 after message:end and fail here.
    QTRY_COMPARE(heard, (QStringList{u"message:m1"_s, u"ack:m1"_s, u"message:m2"_s, u"message:end"_s, u"ack:m2"_s}));
}

void TestWebSocketStreamManager::closeAllEndsEveryStreamOnce()
{
    WebSocketStreamManager manager;
    const auto first = manager.createController();
    const auto second = manager.createController();
    QSignalSpy firstEvents(first.get(), &WebSocketStreamController::eventAdded);
    QSignalSpy firstClosed(first.get(), &WebSocketStreamController::closed);
    QSignalSpy secondClosed(second.get(), &WebSocketStreamController::closed);

    // An event added before the close is still delivered, then the stream ends.
    manager.safeAdd(*first, 1);
    manager.closeAll();
    // The repeated call must not emit closed again, hence the counts of one below.
    manager.closeAll();
    // An add to a closed stream must neither throw nor reach the listener.
    manager.safeAdd(*first, 2);
    QTRY_COMPARE(firstClosed.size(), 1);
    QCOMPARE(secondClosed.size(), 1);
    QCOMPARE(firstEvents.size(), 1);
    QCOMPARE(firstEvents[0][0], QVariant(1));
    QVERIFY(first->isClosed() && second->isClosed());

    // QFAIL catches the case where nothing is thrown; an exception not derived from
    // std::logic_error would escape this handler.
    try {
        manager.createController();
        QFAIL("a disposed manager created a stream");
    } catch (const std::logic_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), u"StreamManager has been disposed"_s);
    }
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketStreamManager)
#include "tst_websocket_stream_manager.moc"
