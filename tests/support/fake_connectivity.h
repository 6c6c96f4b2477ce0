#pragma once

#include "core/utils/websocket/connectivity_source.h"

// The machine's connectivity as a test sets it: what the monitor reads, and a
// change announced when the test calls change().
class FakeConnectivity final : public ConnectivitySource
{
    Q_OBJECT
public:
    explicit FakeConnectivity(QList<ConnectivityKind> initial = {ConnectivityKind::wifi});

    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override;
    void change(const QList<ConnectivityKind> &kinds);

private:
    QList<ConnectivityKind> m_kinds;
};
