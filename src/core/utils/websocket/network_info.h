#pragma once

#include "core/utils/websocket/connectivity_source.h"

#include <QString>

// What the network monitor reports to its listeners.
enum class NetworkStatus { restored, disconnected, typeChanged };

// The machine's network as the transport sees it.
struct NetworkInfo
{
    ConnectivityKind type = ConnectivityKind::none;
    bool isConnected = false;

    // "NetworkInfo(type: wifi, isConnected: true)"
    QString toString() const;
    bool operator==(const NetworkInfo &) const = default;
};
