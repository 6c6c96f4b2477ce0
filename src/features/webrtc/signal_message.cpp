/*
 * Converts a call signal between its struct and two JSON shapes. fromJson() and toJson() use the
 * flat object with eight keys, while toOutboundFrame() nests five of them under "data" beside
 * "type". Unset fields are written as null, and fromJson() turns a null payload back into an
 * undefined one, so inside the struct "no payload" has a single form.
 */
#include "features/webrtc/signal_message.h"

#include "features/webrtc/call_json.h"

using namespace Qt::StringLiterals;
using CallJson::orNull;

namespace {
constexpr auto kSignalMessageReader = "SignalMessage";
} // namespace

SignalMessage SignalMessage::fromJson(const QJsonObject &json)
{
    SignalMessage message;
    message.type = signalTypeFromName(CallJson::requiredText(json, u"type"_s, kSignalMessageReader));
    message.roomId = CallJson::optionalText(json, u"roomId"_s, kSignalMessageReader);
    message.sessionId = CallJson::optionalText(json, u"sessionId"_s, kSignalMessageReader);
    message.senderId = CallJson::requiredText(json, u"senderId"_s, kSignalMessageReader);
    message.targetId = CallJson::optionalText(json, u"targetId"_s, kSignalMessageReader);
    message.conversationId = CallJson::optionalText(json, u"conversationId"_s, kSignalMessageReader);
    // Null and absent mean the same: no payload.
    const QJsonValue payload = json.value(u"payload"_s);
    // The defaulted == compares payloads too, so without this a signal read with {"payload": null}
    // would differ from one read without the key.
    message.payload = payload.isNull() ? QJsonValue(QJsonValue::Undefined) : payload;
    message.timestamp = CallJson::optionalInteger(json, u"timestamp"_s, kSignalMessageReader);
    return message;
}

QJsonObject SignalMessage::toJson() const
{
    QJsonObject json;
    json.insert(u"type"_s, signalTypeName(type));
    json.insert(u"roomId"_s, orNull(roomId));
    json.insert(u"sessionId"_s, orNull(sessionId));
    json.insert(u"senderId"_s, senderId);
    json.insert(u"targetId"_s, orNull(targetId));
    json.insert(u"conversationId"_s, orNull(conversationId));
    json.insert(u"payload"_s, payload.isUndefined() ? QJsonValue(QJsonValue::Null) : payload);
    json.insert(u"timestamp"_s, timestamp ? QJsonValue(*timestamp) : QJsonValue(QJsonValue::Null));
    return json;
}

// With only roomId "call_1" set, data is {"roomId": "call_1", "sessionId": null, "targetId": null,
// "conversationId": null, "payload": null}: no key is left out.
QJsonObject SignalMessage::toOutboundFrame() const
{
    QJsonObject data;
    data.insert(u"roomId"_s, orNull(roomId));
    data.insert(u"sessionId"_s, orNull(sessionId));
    data.insert(u"targetId"_s, orNull(targetId));
    data.insert(u"conversationId"_s, orNull(conversationId));
    data.insert(u"payload"_s, payload.isUndefined() ? QJsonValue(QJsonValue::Null) : payload);
    return QJsonObject{{u"type"_s, signalTypeName(type)}, {u"data"_s, data}};
}
