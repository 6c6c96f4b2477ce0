#pragma once

#include "core/utils/websocket/connectivity_source.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// The CRM drafts waiting to be sent while the device is offline.
// Sign-out resets it; the draft list, its loading and the replay of the
// stored queue belong to the CRM screens.
class CrmDraftProvider : public QObject
{
    Q_OBJECT

public:
    // Automatic passes follow the machine's connectivity (QtConnectivitySource::shared()).
    explicit CrmDraftProvider(QObject *parent = nullptr);
    // Automatic passes follow `connectivity`; without one startAutoFlush() logs
    // why and leaves passes to the user.
    explicit CrmDraftProvider(std::shared_ptr<ConnectivitySource> connectivity, QObject *parent = nullptr);
    ~CrmDraftProvider() override;

    // Drops the draft list held in memory; the stored queue is CrmDraftQueue's. Notifies.
    Q_INVOKABLE void reset();

    // Acts once per provider: from now on a connectivity change to online
    // (an equal change in a row counts once) starts a pass, and so does the
    // application becoming active again while the machine is online.
    void startAutoFlush();
    bool isAutoFlushStarted() const { return m_autoFlushStarted; }

    // One replay pass over the drafts. Announces itself with flushRequested();
    // sending the stored queue is the draft list's, which hooks in there.
    QCoro::Task<> flush();

signals:
    void changed();
    void flushRequested();

private:
    void handleConnectivityChanged(const QList<ConnectivityKind> &kinds);
    void handleApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<> flushIfOnline();

    std::shared_ptr<ConnectivitySource> m_connectivity;
    // Made plainly: the machine's connectivity, taken when auto-flush starts.
    bool m_useMachineConnectivity = false;
    bool m_autoFlushStarted = false;
    // The last connectivity change heard; an equal one that follows is dropped.
    std::optional<QList<ConnectivityKind>> m_lastChange;
    Qt::ApplicationState m_applicationState = Qt::ApplicationInactive;
    // Raised by reset(): a resume check that began before a sign-out stops there.
    quint64 m_generation = 0;
};
