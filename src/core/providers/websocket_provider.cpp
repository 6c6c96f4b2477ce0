#include "core/providers/websocket_provider.h"

#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "core/utils/websocket/websocket_stream_controller.h"

#include <QMetaEnum>

using namespace Qt::StringLiterals;

WebSocketProvider::WebSocketProvider(CommunicationService &communication, WebSocketService &webSocket, QObject *parent)
    : QObject(parent)
    , m_communication(communication)
    , m_webSocket(webSocket)
{
    connect(m_webSocket.onConnectionStatus(), &WebSocketStreamController::eventAdded, this,
            [this](const QVariant &connected) {
                updateStatus(connected.toBool() ? WebSocketStatus::connected : WebSocketStatus::disconnected);
            });
    // An error is news for the listeners; the status follows the connection stream.
    connect(m_webSocket.onConnectionError(), &WebSocketStreamController::eventAdded, this, [this] { notify(); });
    connect(&m_communication, &CommunicationService::onStatusChanged, this,
            [this](CommunicationService::Status status) { updateStatus(fromCommunicationStatus(status)); });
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

void WebSocketProvider::updateStatus(WebSocketStatus status)
{
    if (status == m_status) return;
    m_status = status;
    Logger::info(u"[WebSocketProvider] Status changed: "_s + toString(status));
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
