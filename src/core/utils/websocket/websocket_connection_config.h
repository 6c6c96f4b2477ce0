#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// What one connect needs: the session's credentials and where to report.
struct WebSocketConnectionConfig
{
    QString userId;
    QString token;
    // The socket is usable.
    std::function<void()> onConnected;
    // The connect failed. The error is the failure's text (a QString), or for
    // a refusal of the credentials the map
    // {"type": "auth_failed", "message": "Authentication failed, please login again"}.
    std::function<void(const QVariant &error)> onError;
    // The connection is now up (true) or not (false).
    std::function<void(bool connected)> onStatus;
    // The connection flags changed: time to notify the views.
    std::function<void()> onNotify;
};
