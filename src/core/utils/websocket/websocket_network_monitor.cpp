/*
 * Turns raw connectivity events into restored, disconnected and type-changed notices for
 * registered listeners. The starting state is read once, and only then does the monitor subscribe
 * to its source, so later events have a baseline to be compared with. An event is parsed and
 * parked in m_pending while the debounce timer runs; when the timer expires, the parked state is
 * compared with the last processed one, and listeners are called if the two differ in a way that
 * counts as a transition.
 */
#include "core/utils/websocket/websocket_network_monitor.h"

#include "core/utils/logger.h"
#include "core/utils/websocket/qt_connectivity_source.h"

#include <QPointer>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketNetworkMonitorTag = u"NetworkMonitor"_s;
} // namespace

WebSocketNetworkMonitor::WebSocketNetworkMonitor(std::shared_ptr<ConnectivitySource> source, WebSocketTimings timings,
                                                 QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_timings(timings)
    , m_debounce(new QTimer(this))
{
    m_debounce->setSingleShot(true);
    m_debounce->setTimerType(Qt::PreciseTimer);
    connect(m_debounce, &QTimer::timeout, this, [this] { processNetworkChange(m_pending); });
}

WebSocketNetworkMonitor::~WebSocketNetworkMonitor() = default;

WebSocketNetworkMonitor &WebSocketNetworkMonitor::instance()
{
    static WebSocketNetworkMonitor monitor(std::make_shared<QtConnectivitySource>());
    return monitor;
}

void WebSocketNetworkMonitor::addListener(Listener listener)
{
    m_listeners.append(std::move(listener));
}

QCoro::Task<> WebSocketNetworkMonitor::initialize()
{
    if (m_subscribed) {
        Logger::info(u"Already initialized, skipping"_s, kWebSocketNetworkMonitorTag);
        co_return;
    }
    // Taken before the first await, so a second call meanwhile does not subscribe twice.
    m_subscribed = true;
    // The monitor may be destroyed while the query is suspended, so members may be touched
    // afterwards only if this pointer is still set.
    const QPointer<WebSocketNetworkMonitor> self(this);
    const QList<ConnectivityKind> kinds = co_await m_source->checkConnectivity();
    if (!self) co_return;

    // Without this baseline the defaults would count as offline, and the first event on a
    // connected machine would be announced as a restored network.
    m_current = parseConnectivityResult(kinds);
    m_lastConnected = m_current.isConnected;
    m_lastType = m_current.type;
    Logger::info(u"Initial network: "_s + m_current.toString(), kWebSocketNetworkMonitorTag);

    connect(m_source.get(), &ConnectivitySource::connectivityChanged, this,
            &WebSocketNetworkMonitor::handleConnectivityChanged);
    connect(m_source.get(), &ConnectivitySource::errorOccurred, this, [](const QString &error) {
        Logger::warning(u"Connectivity stream error: "_s + error, kWebSocketNetworkMonitorTag);
    });
}

NetworkInfo WebSocketNetworkMonitor::parseConnectivityResult(const QList<ConnectivityKind> &kinds)
{
    // std::all_of is true for an empty list, which is how an empty list ends up as not connected.
    if (std::all_of(kinds.cbegin(), kinds.cend(), [](ConnectivityKind kind) { return kind == ConnectivityKind::none; }))
        return {ConnectivityKind::none, false};

    ConnectivityKind type = ConnectivityKind::none;
    // {ethernet, mobile} gives mobile and {mobile, ethernet} gives ethernet, while {mobile, wifi,
    // ethernet} stops at wifi, which the break keeps from being overwritten.
    for (const ConnectivityKind kind : kinds) {
        if (kind == ConnectivityKind::wifi) {
            type = ConnectivityKind::wifi;
            break;
        }
        if (kind == ConnectivityKind::ethernet) type = ConnectivityKind::ethernet;
        if (kind == ConnectivityKind::mobile) type = ConnectivityKind::mobile;
    }
    return {type, true};
}

void WebSocketNetworkMonitor::handleConnectivityChanged(const QList<ConnectivityKind> &kinds)
{
    m_pending = parseConnectivityResult(kinds);
    // Starting a running timer restarts it. A drop and recovery of the same kind within the
    // debounce time ends in the state already known, so no listener is called.
    m_debounce->start(m_timings.networkDebounce);
}

void WebSocketNetworkMonitor::processNetworkChange(const NetworkInfo &info)
{
    // The old values are saved before being overwritten, and the new ones are stored before
    // listeners run, so currentInfo() already agrees with what a listener is told.
    const bool wasConnected = m_lastConnected;
    const ConnectivityKind previousType = m_lastType;
    m_current = info;
    m_lastConnected = info.isConnected;
    m_lastType = info.type;

    NetworkStatus status;
    if (!wasConnected && info.isConnected) {
        status = NetworkStatus::restored;
        Logger::info(u"Network restored: "_s + connectivityKindName(info.type), kWebSocketNetworkMonitorTag);
    } else if (wasConnected && !info.isConnected) {
        status = NetworkStatus::disconnected;
        Logger::warning(u"Network disconnected"_s, kWebSocketNetworkMonitorTag);
    } else if (wasConnected && info.isConnected && previousType != info.type) {
        status = NetworkStatus::typeChanged;
        Logger::info(u"Network type changed: "_s + connectivityKindName(previousType) + u" → "_s +
                         connectivityKindName(info.type),
                     kWebSocketNetworkMonitorTag);
    } else {
        return;
    }

    // A copy: a listener may register another one.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners) {
        // Caught per listener, so that one that throws does not keep the later ones from being
        // called.
        try {
            listener(status, info);
        } catch (const std::exception &error) {
            Logger::warning(u"Listener error: "_s + QString::fromUtf8(error.what()), kWebSocketNetworkMonitorTag);
        }
    }
}
