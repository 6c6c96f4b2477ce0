#pragma once

#include <QString>

// The address of the session's socket: the server's WebSocket URL with the
// query userId, token, platform and key, in that order. Each value is
// percent-encoded, so a token holding "&" or "=" cannot add or change a
// parameter; values made only of letters, digits and "-._~" come out as they are.
struct WebSocketUrl
{
    QString base; // "ws://host/im/v1/ws" or "wss://…"
    QString userId;
    QString token;
    QString platform;
    QString key; // the device id

    QString toString() const;
    // The same text with the token's value replaced by "[REDACTED]", for log lines.
    QString toLogString() const;
};
