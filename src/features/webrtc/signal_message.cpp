#include "features/webrtc/signal_message.h"

#include "core/models/model_parse_error.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString()) throw ModelParseError(u"SignalMessage: \"%1\" must be a text"_s.arg(key));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw ModelParseError(u"SignalMessage: \"%1\" must be a text"_s.arg(key));
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    // JSON numbers arrive as doubles; 1.5, a text or a count beyond 64 bits
    // (1e300) is no millisecond count. 2^63 itself is one too many.
    constexpr double kLimit = 9223372036854775808.0;
    if (!value.isDouble() || !(number >= -kLimit && number < kLimit) || std::trunc(number) != number)
        throw ModelParseError(u"SignalMessage: \"%1\" must be an integer"_s.arg(key));
    return qint64(number);
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
} // namespace

SignalMessage SignalMessage::fromJson(const QJsonObject &json)
{
    SignalMessage message;
    message.type = signalTypeFromName(requiredText(json, u"type"_s));
    message.roomId = optionalText(json, u"roomId"_s);
    message.sessionId = optionalText(json, u"sessionId"_s);
    message.senderId = requiredText(json, u"senderId"_s);
    message.targetId = optionalText(json, u"targetId"_s);
    message.conversationId = optionalText(json, u"conversationId"_s);
    // Null and absent mean the same: no payload.
    const QJsonValue payload = json.value(u"payload"_s);
    message.payload = payload.isNull() ? QJsonValue(QJsonValue::Undefined) : payload;
    message.timestamp = optionalInteger(json, u"timestamp"_s);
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
