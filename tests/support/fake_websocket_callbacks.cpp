/*
 * Builds a connection config whose callbacks append to this recorder's lists, so the recorder must
 * stay alive and in place while the config is in use.
 */
#include "fake_websocket_callbacks.h"

using namespace Qt::StringLiterals;

WebSocketConnectionConfig FakeWebSocketCallbacks::config(const QString &userId, const QString &token)
{
    const auto note = [this](const QString &event) {
        events.append(event);
        if (flags) flagsAtEvent.append(flags());
    };
    WebSocketConnectionConfig config;
    config.userId = userId;
    config.token = token;
    config.onConnected = [note] { note(u"connected"_s); };
    config.onNotify = [note] { note(u"notify"_s); };
    config.onStatus = [note](bool connected) { note(connected ? u"status:true"_s : u"status:false"_s); };
    config.onError = [this, note](const QVariant &error) {
        // The error is stored before the event is noted, so `flags` already finds it in `errors`.
        errors.append(error);
        note(u"error"_s);
    };
    return config;
}

bool FakeWebSocketCallbacks::isAuthFailure(const QVariant &error)
{
    return error.toMap().value(u"type"_s).toString() == u"auth_failed"_s;
}
