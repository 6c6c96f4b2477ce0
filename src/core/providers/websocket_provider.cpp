#include "core/providers/websocket_provider.h"

#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"

#include <QMetaEnum>

using namespace Qt::StringLiterals;

WebSocketProvider::WebSocketProvider(CommunicationService &communication, WebSocketService &webSocket, QObject *parent)
    : QObject(parent)
    , m_communication(communication)
    , m_webSocket(webSocket)
{
    // Subscribed rather than connected: a connect after the transport was
    // disposed replaces its streams, and the status must still follow.
    m_webSocket.subscribe(WebSocketService::Stream::connectionStatus, this, [this](const QVariant &connected) {
        updateStatus(connected.toBool() ? WebSocketStatus::connected : down());
    });
    // An error is news for the listeners; the status follows the connection stream.
    m_webSocket.subscribe(WebSocketService::Stream::connectionError, this, [this](const QVariant &) { notify(); });
    connect(&m_communication, &CommunicationService::onStatusChanged, this,
            [this](CommunicationService::Status status) {
                const WebSocketStatus mapped = fromCommunicationStatus(status);
                updateStatus(mapped == WebSocketStatus::disconnected ? down() : mapped);
            });
}

WebSocketProvider::~WebSocketProvider() = default;

QString WebSocketProvider::toString(WebSocketStatus status)
{
    return u"WebSocketStatus."_s + QString::fromLatin1(QMetaEnum::fromType<WebSocketStatus>().valueToKey(int(status)));
}

WebSocketProvider::WebSocketStatus WebSocketProvider::fromCommunicationStatus(CommunicationService::Status status)
{
    switch (status) {
    case CommunicationService::Status::disconnected:
        return WebSocketStatus::disconnected;
    case CommunicationService::Status::connecting:
        return WebSocketStatus::connecting;
    case CommunicationService::Status::connected:
        return WebSocketStatus::connected;
    }
    return WebSocketStatus::reconnecting;
}

WebSocketProvider::WebSocketStatus WebSocketProvider::down() const
{
    // Down while the transport's next attempt is waiting or running is not the end of it.
    return m_webSocket.isReconnecting() ? WebSocketStatus::reconnecting : WebSocketStatus::disconnected;
}

void WebSocketProvider::updateStatus(WebSocketStatus status)
{
    if (status == m_status) return;
    m_status = status;
    Logger::info(u"Status changed: "_s + toString(status), u"WebSocketProvider"_s);
    notify();
}

void WebSocketProvider::notify()
{
    if (!m_ended) emit changed();
}

void WebSocketProvider::dispose()
{
    m_webSocket.dispose();
    m_communication.dispose();
    m_ended = true;
}
