#pragma once

#include "core/utils/websocket/network_info.h"
#include "core/utils/websocket/websocket_timings.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class ConnectivitySource;
class QTimer;

// Watches the machine's connectivity and tells its listeners when the network
// came back, went away, or changed its kind. Platform change events are
// debounced: of several within the debounce time only the last counts.
class WebSocketNetworkMonitor : public QObject
{
    Q_OBJECT
public:
    using Listener = std::function<void(NetworkStatus status, const NetworkInfo &info)>;

    explicit WebSocketNetworkMonitor(std::shared_ptr<ConnectivitySource> source, WebSocketTimings timings = {},
                                     QObject *parent = nullptr);
    ~WebSocketNetworkMonitor() override;

    // The process instance over QNetworkInformation, created on first use.
    static WebSocketNetworkMonitor &instance();

    // Reads the current connectivity and starts listening for changes; acts once.
    // No listener hears about the initial state.
    QCoro::Task<> initialize();
    // Listeners are called in registration order; there is no removal.
    void addListener(Listener listener);

    const NetworkInfo &currentInfo() const { return m_current; }

    // wifi wins; between ethernet and mobile the later in the list wins; a list
    // with nothing but none (or nothing at all) is not connected; any other
    // kind alone is connected with type none.
    static NetworkInfo parseConnectivityResult(const QList<ConnectivityKind> &kinds);

private:
    void handleConnectivityChanged(const QList<ConnectivityKind> &kinds);
    void processNetworkChange(const NetworkInfo &info);

    std::shared_ptr<ConnectivitySource> m_source;
    WebSocketTimings m_timings;
    bool m_subscribed = false;
    NetworkInfo m_current;
    NetworkInfo m_pending;
    QList<Listener> m_listeners;
    QTimer *m_debounce;
    bool m_lastConnected = false;
    ConnectivityKind m_lastType = ConnectivityKind::none;
};
