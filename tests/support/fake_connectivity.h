#pragma once

#include "core/utils/websocket/connectivity_source.h"

#include <chrono>

// The machine's connectivity as a test sets it: what the monitor reads, and a
// change announced when the test calls change().
class FakeConnectivity final : public ConnectivitySource
{
    Q_OBJECT
public:
    explicit FakeConnectivity(QList<ConnectivityKind> initial = {ConnectivityKind::wifi});

    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override;
    void change(const QList<ConnectivityKind> &kinds);

    // Later checks throw TextError(`error`); an empty text lets them answer again.
    void failChecks(const QString &error) { m_checkError = error; }
    // Later checks answer this long after they are asked (on a timer).
    void delayChecks(std::chrono::milliseconds delay) { m_checkDelay = delay; }
    int checkCount() const { return m_checkCount; }

private:
    QList<ConnectivityKind> m_kinds;
    QString m_checkError;
    std::chrono::milliseconds m_checkDelay{0};
    int m_checkCount = 0;
};
