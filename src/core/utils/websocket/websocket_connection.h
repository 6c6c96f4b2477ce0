#pragma once

#include "core/utils/shared_result.h"
#include "core/utils/websocket/simple_lock.h"
#include "core/utils/websocket/websocket_connection_config.h"
#include "core/utils/websocket/websocket_timings.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ApiService;
class DeviceService;
class WebSocketChannel;

// The transport's one socket: opens it to the session's address, waits until
// it is usable, reports the outcome through the config's callbacks and closes
// it. Its lock orders connect, cleanup and disconnect; the flags are the
// connection state the rest of the transport and the views read.
class WebSocketConnection : public QObject
{
    Q_OBJECT
public:
    using ChannelFactory = std::function<std::shared_ptr<WebSocketChannel>()>;

    static constexpr int kNormalClosureCode = 1000;
    static constexpr auto kNormalClosureReason = "Normal closure";

    // `channelFactory` makes the channel of each attempt; by default a QtWebSocketChannel.
    WebSocketConnection(ApiService &api, DeviceService &device, WebSocketTimings timings = {},
                        ChannelFactory channelFactory = {}, QObject *parent = nullptr);
    ~WebSocketConnection() override;

    // Opens the session's socket. Never throws: the outcome arrives through
    // the config's callbacks. A connect while another is setting up or closing
    // does nothing; a connect while connected closes the old socket first.
    QCoro::Task<> connect(WebSocketConnectionConfig config);
    // Closes and resets under the lock; throws LockError when the lock is not
    // granted within the lock timeout. `fastClose` does not wait for the close handshake.
    QCoro::Task<> cleanup(bool fastClose = false);
    // A graceful cleanup, under the same lock limit.
    QCoro::Task<> disconnect();

    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    bool isClosing() const { return m_isClosing; }
    // The open socket, or null. Its text frames and its end are the service's to read.
    const std::shared_ptr<WebSocketChannel> &channel() const { return m_channel; }
    // For log lines.
    const SimpleLock &lock() const { return m_lock; }

signals:
    // The connection is about to close its own socket: whatever runs on that
    // socket (its heartbeat) must stop, since the close is no connection error.
    void closingChannel();

private:
    struct Attempt;
    QCoro::Task<> setUp(const WebSocketConnectionConfig &config, Attempt &attempt);
    QCoro::Task<> finishConnected(const WebSocketConnectionConfig &config, std::shared_ptr<WebSocketChannel> waited);
    QCoro::Task<> finishFailed(const WebSocketConnectionConfig &config, std::shared_ptr<WebSocketChannel> waited,
                               QString failure, Attempt &attempt);
    QCoro::Task<> cleanupInternal(bool fastClose);
    void openChannel(const WebSocketConnectionConfig &config);
    QString lockState() const;

    ApiService &m_api;
    DeviceService &m_device;
    WebSocketTimings m_timings;
    ChannelFactory m_channelFactory;

    std::shared_ptr<WebSocketChannel> m_channel;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_isClosing = false;
    // Settles once per attempt: usable, or why not. Nothing waits on it.
    std::optional<SharedResult<>> m_ready;
    SimpleLock m_lock;
};
