#include "features/chat/conversation_list_controller.h"

#include "core/providers/app_providers.h"
#include "core/providers/device_provider.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {
QCoro::Task<> reconnectLogged(QPointer<WebSocketService> transport)
{
    if (!transport) co_return;
    try {
        co_await transport->reconnect();
    } catch (const std::exception &error) {
        Logger::warning(u"reconnect failed: "_s + errorText(error), u"ConversationListPage"_s);
    }
}
} // namespace

ConversationListController::ConversationListController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

WebSocketProvider::WebSocketStatus ConversationListController::connectionStatusOf(const WebSocketService &transport)
{
    using Status = WebSocketProvider::WebSocketStatus;
    if (transport.isReconnecting()) return Status::reconnecting;
    if (transport.isConnecting()) return Status::connecting;
    if (transport.isConnected()) return Status::connected;
    return Status::disconnected;
}

WebSocketProvider::WebSocketStatus ConversationListController::connectionStatus() const
{
    return m_transport ? connectionStatusOf(*m_transport) : WebSocketProvider::WebSocketStatus::disconnected;
}

bool ConversationListController::showMultiDeviceHint() const
{
    return m_devices && m_devices->shouldShowMultiDeviceHint();
}

int ConversationListController::deviceCount() const
{
    return m_devices ? m_devices->deviceCount() : 0;
}

void ConversationListController::retryConnection()
{
    if (!m_transport) return;
    QCoro::connect(reconnectLogged(m_transport), this, [] {});
}

void ConversationListController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    if (WebSocketProvider *status = providers->webSocket()) {
        m_transport = &status->transport();
        connect(m_transport, &WebSocketService::changed, this, &ConversationListController::connectionStatusChanged);
        emit connectionStatusChanged();
    }
    m_devices = providers->devices();
    if (m_devices) {
        connect(m_devices, &DeviceProvider::changed, this, &ConversationListController::devicesChanged);
        emit devicesChanged();
    }
}
