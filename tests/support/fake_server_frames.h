#pragma once

#include "server_crypto.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Frames the fake server pushes to a client, and the glued texts a real
// server sends when several frames leave in one WebSocket message. Send them
// with FakeWebSocketEndpoint::sendFrame (one frame, sealed for sessions with
// keys) or sendText (a text exactly as built here).
namespace FakeServerFrames {

QJsonObject pong();
QJsonObject kickOut();
QJsonObject passwordReset();
// {"type":"error","data":{"code":code,"message":message}}; any JSON value as code.
QJsonObject error(const QJsonValue &code, const QString &message);
// The acknowledgement of a chat message sent with `tempMessageId`.
QJsonObject messageSent(const QString &tempMessageId, const QString &messageId, const QString &conversationId);
// A chat message with the fields every reader requires.
QJsonObject newMessage(const QString &messageId, const QString &conversationId, const QString &text);
// A call signal of `type` ("callInvite", "offer", ...) from `senderId`.
QJsonObject callSignal(const QString &type, const QString &senderId, const QString &sessionId,
                       const QJsonObject &payload = {});

// The frames' compact JSON texts back to back, without separators.
QString glued(const QList<QJsonObject> &frames);
// Each frame sealed as an envelope, the envelopes back to back.
QString sealedGlued(const QList<QJsonObject> &frames, const ServerCrypto::Keys &keys, qint64 timestampMs);
// One envelope whose signature does not match its data.
QString tamperedEnvelope(const QJsonObject &frame, const ServerCrypto::Keys &keys, qint64 timestampMs);

} // namespace FakeServerFrames
