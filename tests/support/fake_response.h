#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Holds the replies given it until the test releases them, whatever the time
// the client or the test needs in between.
struct FakeReplyGate
{
    // Sends the replies held so far and lets later ones through.
    void release()
    {
        released = true;
        for (const auto &send : std::exchange(waiting, {}))
            send();
    }

    bool released = false;
    QList<std::function<void()>> waiting;
};

// What a scripted handler of the fake server answers.
struct FakeResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length is always the server's own
    QByteArray body;

    // Waits this long (on a timer, the event loop keeps running) before answering.
    std::chrono::milliseconds delay{0};
    // Closes the connection instead of answering.
    bool dropConnection = false;
    // Never answers; the connection stays open until the client gives up.
    bool stall = false;
    // Answers once the gate is released (at once when it already is), after `delay`.
    std::shared_ptr<FakeReplyGate> gate;
    // Seal the body with the request's session keys. Unset: seal exactly when the request
    // itself was encrypted. A {code, message, data} reply keeps code and message in the clear
    // and seals the JSON text of "data"; any other body is sealed whole.
    std::optional<bool> encrypt;
    // The value json() wrote `body` from, so that sealing the reply reads no
    // text back; it stands for the body only while `body` still holds that
    // text (see writtenValue).
    QJsonValue bodyValue = QJsonValue::Undefined;
    QByteArray bodyValueText;

    // The value `body` was written from by json(), or none once `body` was replaced.
    std::optional<QJsonValue> writtenValue() const
    {
        if (bodyValue.isUndefined() || !body.isSharedWith(bodyValueText)) return std::nullopt;
        return bodyValue;
    }

    // `value` as JSON text with "Content-Type: application/json".
    static FakeResponse json(const QJsonValue &value, int status = 200);
    // The server's reply {code, message, data}; an undefined `data` leaves the key out.
    static FakeResponse envelope(int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined);
};
