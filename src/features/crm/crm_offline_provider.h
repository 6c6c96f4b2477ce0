#pragma once

#include "core/utils/websocket/connectivity_source.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// Whether the machine is offline, for the CRM screens' offline banner and for
// the actions they refuse without the server. It follows connectivity changes
// from its creation on and asks once at creation.
class CrmOfflineProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)

public:
    // Over the machine's connectivity (QtConnectivitySource::shared()).
    explicit CrmOfflineProvider(QObject *parent = nullptr);
    // Over `connectivity`; without one it stays online and logs why.
    explicit CrmOfflineProvider(std::shared_ptr<ConnectivitySource> connectivity, QObject *parent = nullptr);
    ~CrmOfflineProvider() override;

    bool offline() const { return m_offline; }

    // Asks for the connectivity once and applies the answer. Never throws: a
    // failure is logged.
    QCoro::Task<> refresh();

    // Offline: no entry at all, or nothing but "none". Every other answer is online.
    static bool countsAsOffline(const QList<ConnectivityKind> &kinds);

signals:
    // Only when `offline` changed.
    void changed();

private:
    void handleConnectivityChanged(const QList<ConnectivityKind> &kinds);
    void apply(const QList<ConnectivityKind> &kinds);

    std::shared_ptr<ConnectivitySource> m_connectivity;
    // The last change heard; an equal one that follows is dropped.
    std::optional<QList<ConnectivityKind>> m_lastChange;
    bool m_offline = false;
};
