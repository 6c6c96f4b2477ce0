/*
 * Translates Qt's network state into a list holding one ConnectivityKind. The constructor loads
 * the backend and subscribes to changes of reachability and medium. Both signals and
 * checkConnectivity() answer through current(), which reads the state afresh, so pushed and
 * requested lists follow the same rules.
 */
#include "core/utils/websocket/qt_connectivity_source.h"

#include "core/utils/logger.h"

#include <QNetworkInformation>

using namespace Qt::StringLiterals;

namespace {
const QString kQtConnectivitySourceTag = u"NetworkMonitor"_s;

// Asked only once reachability has shown a network, so an unknown medium becomes "other" and not
// "none", which would read as disconnected.
ConnectivityKind kindOf(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectivityKind::ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectivityKind::mobile;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectivityKind::wifi;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectivityKind::bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectivityKind::other;
}
} // namespace

QtConnectivitySource::QtConnectivitySource(QObject *parent)
    : ConnectivitySource(parent)
{
    // The order matters: instance() is null until a backend has been loaded.
    m_hasBackend = QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
    if (!m_hasBackend) {
        Logger::warning(u"No network information backend; connectivity changes are not reported"_s,
                        kQtConnectivitySourceTag);
        return;
    }
    auto *info = QNetworkInformation::instance();
    // One network switch can change both properties, so listeners may get the same list twice in a
    // row.
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit connectivityChanged(current()); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { emit connectivityChanged(current()); });
}

std::shared_ptr<ConnectivitySource> QtConnectivitySource::shared()
{
    // The static keeps its own reference, so the source stays alive when the callers have dropped
    // theirs.
    static const std::shared_ptr<ConnectivitySource> source = std::make_shared<QtConnectivitySource>();
    return source;
}

QCoro::Task<QList<ConnectivityKind>> QtConnectivitySource::checkConnectivity()
{
    co_return current();
}

QList<ConnectivityKind> QtConnectivitySource::current() const
{
    // Without a backend nothing can be told; "other" counts as connected, so
    // the transport goes on as if the network were there.
    if (!m_hasBackend) return {ConnectivityKind::other};
    const auto *info = QNetworkInformation::instance();
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {ConnectivityKind::none};
    case QNetworkInformation::Reachability::Unknown:
        return {ConnectivityKind::other};
    // Local, Site and Online all count as a network: a machine that reaches only its own LAN still
    // reports its medium.
    default:
        return {kindOf(info->transportMedium())};
    }
}
