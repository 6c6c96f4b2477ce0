#pragma once

#include "fake_session.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include <map>
#include <memory>

class FakeBrevantServer;
class FakeWebSocketEndpoint;

// One socket of a signed-in session on the fake server's endpoint, opened at
// the address the client builds, and every text the server pushed to it.
struct PushedSocket
{
    FakeSession session;
    QWebSocket socket;
    QStringList texts;
    int connectionId = 0; // the server's id of the socket's connection

    // Opens a socket of `session`, which `server` must know; null when the endpoint does not accept it.
    static std::unique_ptr<PushedSocket> open(const FakeBrevantServer &server, const FakeWebSocketEndpoint &endpoint,
                                              const FakeSession &session);
    // Another device of the signed-in user `userId`: a session of its own
    // (token, device key and keys of its own, so its frames go sealed) added
    // to `server`, and its socket open. Null when the endpoint does not accept it.
    static std::unique_ptr<PushedSocket> openOtherDevice(FakeBrevantServer &server,
                                                         const FakeWebSocketEndpoint &endpoint, const QString &userId);

    // Every pushed text as a frame (pushedFrame).
    QList<QJsonObject> frames() const;
    // Those of `type`, in order.
    QList<QJsonObject> framesOfType(const QString &type) const;
    // Sends `frame` as the client does: sealed with the session's keys, plain without.
    void send(const QJsonObject &frame);
    // Sends a chat message as the client writes it (clientMessageFrame) from
    // this session's user. The fake server's FakeMessageExchange stores it as
    // theirs and pushes it to their other sockets: another device's message.
    void sendMessage(const QString &tempMessageId, const QString &conversationId, const QJsonObject &content);
};

// A "newMessage" frame as the client writes it; `userId` is whoever the frame
// claims sends it (the server goes by the socket's session instead).
QJsonObject clientMessageFrame(const QString &userId, const QString &tempMessageId, const QString &conversationId,
                               const QJsonObject &content, const QJsonValue &replyToMessageId = QJsonValue::Null);

using PushedSockets = std::map<QString, std::unique_ptr<PushedSocket>>;

// The frame in a pushed text: the envelope opened with the session's keys, or
// the plain text of a session without keys; empty when it is neither.
QJsonObject pushedFrame(const QString &text, const FakeSession &session);

// Sockets of three sessions, by name: "alice phone" and "alice desktop" of
// the user "u-alice", each with keys of its own, and "bob" of "u-bob" without
// keys. The sessions are added to `server`; a socket not accepted is missing.
PushedSockets openPushSockets(FakeBrevantServer &server, const FakeWebSocketEndpoint &endpoint);
