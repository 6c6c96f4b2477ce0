#include "core/utils/websocket/websocket_stream_controller.h"

#include <QPointer>

#include <deque>
#include <utility>

namespace {
// What the streams of one thread were given, in the order given: one event
// (a stream's event or its end) per entry.
struct StreamDelivery
{
    QPointer<WebSocketStreamController> controller;
    QVariant event;
    bool ends = false;
};

// The streams of a thread share one queue, so their subscribers hear the
// events of all streams in the order they were added, and one queued call
// delivers a whole burst (a frame per event would cost the event loop an
// event and a wake-up each).
struct StreamDeliveryQueue
{
    std::deque<StreamDelivery> pending;
    bool scheduled = false;
    // Where the delivery runs: on the queue's own thread.
    QObject context;
};

StreamDeliveryQueue &deliveryQueue()
{
    thread_local StreamDeliveryQueue queue;
    return queue;
}
} // namespace

WebSocketStreamController::WebSocketStreamController(QObject *parent)
    : QObject(parent)
{
}

void WebSocketStreamController::add(const QVariant &event)
{
    if (m_closed) return;
    schedule(event, false);
}

void WebSocketStreamController::close()
{
    if (m_closed) return;
    m_closed = true;
    schedule({}, true);
}

void WebSocketStreamController::schedule(const QVariant &event, bool ends)
{
    StreamDeliveryQueue &queue = deliveryQueue();
    queue.pending.push_back({this, event, ends});
    if (queue.scheduled) return;
    queue.scheduled = true;
    QMetaObject::invokeMethod(&queue.context, &WebSocketStreamController::deliverPending, Qt::QueuedConnection);
}

void WebSocketStreamController::deliverPending()
{
    StreamDeliveryQueue &queue = deliveryQueue();
    queue.scheduled = false;
    // What waited when this call began; what a subscriber adds meanwhile goes
    // with the next call, after it, as it would have with a call of its own.
    std::deque<StreamDelivery> pending = std::exchange(queue.pending, {});
    for (StreamDelivery &delivery : pending) {
        // A subscriber may delete a stream: its later events go with it.
        WebSocketStreamController *const controller = delivery.controller;
        if (!controller) continue;
        if (delivery.ends)
            emit controller->closed();
        else
            emit controller->eventAdded(delivery.event);
    }
}
