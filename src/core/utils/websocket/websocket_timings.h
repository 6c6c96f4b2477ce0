#pragma once

#include <chrono>

// Every delay and limit of the WebSocket transport, in one place so that tests
// can run the same paths in milliseconds.
struct WebSocketTimings
{
    // Connection
    std::chrono::milliseconds lockTimeout = std::chrono::seconds(15); // cleanup and disconnect; connect waits unbounded
    std::chrono::milliseconds readyTimeout = std::chrono::seconds(5); // handshake until the socket is usable
    std::chrono::milliseconds closeTimeout = std::chrono::seconds(2); // graceful close before forcing the cleanup
    // Between tearing down a connected socket and opening the next, so the
    // server has let go of the old session before the new one arrives.
    std::chrono::milliseconds reconnectPause = std::chrono::milliseconds(300);

    // Heartbeat
    std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(30);
    std::chrono::milliseconds heartbeatDeadline = std::chrono::seconds(60);

    // A socket that has stayed up this long counts as recovered, and the
    // reconnect attempts start again from the first. A server that accepts
    // and drops at once therefore still meets the attempt limit.
    std::chrono::milliseconds stableConnection = std::chrono::seconds(30);

    // Reconnect: attempt 1 waits the first delay, attempt n >= 2 the base delay
    // times 2^(n-2), each plus up to half of it as jitter, never above the cap.
    std::chrono::milliseconds reconnectFirstDelay = std::chrono::milliseconds(200);
    std::chrono::milliseconds reconnectBaseDelay = std::chrono::seconds(1);
    std::chrono::milliseconds reconnectMaxDelay = std::chrono::seconds(30);

    // Outbound queue: how long a sent frame waits for its acknowledgement, and
    // the retry delays (initial times 2^n plus jitter, capped).
    std::chrono::milliseconds acknowledgementTimeout = std::chrono::seconds(300);
    std::chrono::milliseconds retryInitialDelay = std::chrono::seconds(1);
    std::chrono::milliseconds retryMaxDelay = std::chrono::seconds(10);

    // Network monitor: platform change events closer together than this count once.
    std::chrono::milliseconds networkDebounce = std::chrono::seconds(1);
};
