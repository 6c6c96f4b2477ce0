#pragma once

#include "core/utils/websocket/websocket_connection_config.h"

#include <QList>
#include <QStringList>
#include <QVariant>

// Records what a WebSocketConnection reports through a config's callbacks,
// in order: "connected", "notify", "status:true" / "status:false", "error".
struct FakeWebSocketCallbacks
{
    QStringList events;
    QList<QVariant> errors;
    // Flags of the connection as each callback saw them, when `flags` is set.
    std::function<QString()> flags;
    QStringList flagsAtEvent;

    WebSocketConnectionConfig config(const QString &userId, const QString &token);

    int count(const QString &event) const { return int(events.count(event)); }
    // True for the refusal map {"type": "auth_failed", ...}.
    static bool isAuthFailure(const QVariant &error);
};
