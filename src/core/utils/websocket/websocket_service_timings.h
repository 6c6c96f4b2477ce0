#pragma once

#include "core/utils/websocket/websocket_timings.h"

#include <chrono>

// The service's own delays on top of those of the transport's parts.
struct WebSocketServiceTimings
{
    WebSocketTimings transport;
    // After the activation ping, before the frames queued while the socket
    // was down go out, so the server has registered the new socket first.
    std::chrono::milliseconds queueDrainDelay = std::chrono::milliseconds(500);
    // Change notifications closer together than this reach the views once.
    std::chrono::milliseconds notifyDebounce = std::chrono::milliseconds(100);
};
