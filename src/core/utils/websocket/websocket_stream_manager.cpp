/*
 * Hands out streams while keeping a shared reference to each, so that one final closeAll() can end
 * them all and bar further creation and adding.
 */
#include "core/utils/websocket/websocket_stream_manager.h"

#include "core/utils/websocket/websocket_stream_controller.h"

#include <stdexcept>

WebSocketStreamManager::WebSocketStreamManager() = default;
WebSocketStreamManager::~WebSocketStreamManager() = default;

std::shared_ptr<WebSocketStreamController> WebSocketStreamManager::createController()
{
    if (m_disposed) throw std::logic_error("StreamManager has been disposed");
    auto controller = std::make_shared<WebSocketStreamController>();
    m_controllers.append(controller);
    return controller;
}

void WebSocketStreamManager::safeAdd(WebSocketStreamController &controller, const QVariant &event) const
{
    if (m_disposed || controller.isClosed()) return;
    controller.add(event);
}

void WebSocketStreamManager::closeAll()
{
    if (m_disposed) return;
    for (const auto &controller : std::as_const(m_controllers))
        controller->close();
    // Queued deliveries hold only weak pointers, so a stream with no other owner dies here and its
    // pending events and closed() are dropped.
    m_controllers.clear();
    m_disposed = true;
}
