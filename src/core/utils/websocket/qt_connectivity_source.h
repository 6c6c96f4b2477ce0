#pragma once

#include "core/utils/websocket/connectivity_source.h"

#include <memory>

// Connectivity from QNetworkInformation: reachability says whether there is a
// network, the transport medium which kind it is.
class QtConnectivitySource final : public ConnectivitySource
{
    Q_OBJECT
public:
    explicit QtConnectivitySource(QObject *parent = nullptr);

    // One source for the process, made on first use, for the providers that
    // follow connectivity beside the transport.
    static std::shared_ptr<ConnectivitySource> shared();

    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override;

private:
    QList<ConnectivityKind> current() const;
    bool m_hasBackend = false;
};
