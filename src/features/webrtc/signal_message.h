#pragma once

#include "features/webrtc/signal_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// One call signal as it travels over the main WebSocket.
struct SignalMessage
{
    SignalType type = SignalType::error;
    std::optional<QString> roomId; // "call_…" one-to-one, "conf_…" conference
    std::optional<QString> sessionId;
    QString senderId;
    std::optional<QString> targetId;
    std::optional<QString> conversationId;
    // Any JSON value; undefined when absent or null.
    QJsonValue payload = QJsonValue(QJsonValue::Undefined);
    // Epoch milliseconds, only on received signals that carry one.
    std::optional<qint64> timestamp;

    // Reads a received signal. "type" and "senderId" must be texts; the four
    // ids, when present and not null, texts; "timestamp" a 64-bit integer. Anything
    // else throws ModelParseError. An unknown "type" reads as SignalType::error.
    static SignalMessage fromJson(const QJsonObject &json);
    // The eight keys; absent fields as null.
    QJsonObject toJson() const;
    // The frame that carries the signal to the server: {"type", "data"} whose
    // data holds exactly "roomId", "sessionId", "targetId", "conversationId"
    // and "payload", unset ones as null. The sender and the time are the
    // server's to add: "senderId" and "timestamp" never leave the client at
    // the data level (the sender's time travels in the payload).
    QJsonObject toOutboundFrame() const;
    // The payload as an object; empty when it is none or not an object.
    QJsonObject payloadObject() const { return payload.toObject(); }

    bool operator==(const SignalMessage &) const = default;
};

Q_DECLARE_METATYPE(SignalMessage)
