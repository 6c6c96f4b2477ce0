#include "core/utils/websocket/websocket_stream_controller.h"

WebSocketStreamController::WebSocketStreamController(QObject *parent)
    : QObject(parent)
{
}

void WebSocketStreamController::add(const QVariant &event)
{
    if (m_closed) return;
    QMetaObject::invokeMethod(
        this, [this, event] { emit eventAdded(event); }, Qt::QueuedConnection);
}

void WebSocketStreamController::close()
{
    if (m_closed) return;
    m_closed = true;
    QMetaObject::invokeMethod(
        this, [this] { emit closed(); }, Qt::QueuedConnection);
}
