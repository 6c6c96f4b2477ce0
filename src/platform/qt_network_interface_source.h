#pragma once

#include "platform/network_interface_source.h"

#include <memory>

// The machine's interfaces through QNetworkInterface and connects through
// QTcpSocket. Linux has no Wi-Fi information service apart from the
// interfaces themselves, so the Wi-Fi query answers none.
class QtNetworkInterfaceSource : public NetworkInterfaceSource
{
public:
    static std::shared_ptr<QtNetworkInterfaceSource> shared();

    QList<NetworkInterfaceEntry> interfaces() const override;
    std::optional<QString> wifiIpv4Address() const override;
    QCoro::Task<TcpConnectResult> connectTcp(QString host, quint16 port, std::chrono::milliseconds timeout) override;
};
