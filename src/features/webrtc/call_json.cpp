/*
 * Reads typed values out of call JSON and writes optional ones back. The readers share one
 * pattern: look the key up, let a missing or null value through as empty where the entry is
 * optional, and throw through throwCallJsonType on a wrong type. No value is converted between
 * types, so the text "5" is not accepted as a number.
 */
#include "features/webrtc/call_json.h"

#include "core/models/model_parse_error.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
bool isCallJsonAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Being noreturn, it lets callers go straight on after the check. With what "offer" and key "sdp"
// the message reads: offer: "sdp" must be a text.
[[noreturn]] void throwCallJsonType(const char *what, const QString &key, const char *expected)
{
    throw ModelParseError(u"%1: \"%2\" must be %3"_s.arg(QLatin1StringView(what), key, QLatin1StringView(expected)));
}
} // namespace

namespace CallJson {

QString requiredText(const QJsonObject &json, const QString &key, const char *what)
{
    const QJsonValue value = json.value(key);
    // A missing key reads as undefined, so missing, null and non-text values all throw here; an
    // empty text passes.
    if (!value.isString()) throwCallJsonType(what, key, "a text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const char *what)
{
    const QJsonValue value = json.value(key);
    if (isCallJsonAbsent(value)) return std::nullopt;
    if (!value.isString()) throwCallJsonType(what, key, "a text");
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const char *what)
{
    const QJsonValue value = json.value(key);
    if (isCallJsonAbsent(value)) return std::nullopt;
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    // JSON numbers arrive as doubles; 1.5, a text or a count beyond 64 bits
    // (1e300) is no integer. 2^63 itself is one too many.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is tested before the cast below, since casting a double outside 64 bits is
    // undefined. The negated form also rejects NaN, for which both comparisons are false. 3.0
    // passes and gives 3.
    if (!value.isDouble() || !(number >= -kLimit && number < kLimit) || std::trunc(number) != number)
        throwCallJsonType(what, key, "an integer");
    return qint64(number);
}

std::optional<int> optionalInt(const QJsonObject &json, const QString &key, const char *what)
{
    const std::optional<qint64> number = optionalInteger(json, key, what);
    if (!number) return std::nullopt;
    // 3000000000 passes as a 64-bit integer but is refused here instead of being cut down to a
    // wrong int.
    if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        throwCallJsonType(what, key, "a small integer");
    return int(*number);
}

std::optional<bool> optionalBool(const QJsonObject &json, const QString &key, const char *what)
{
    const QJsonValue value = json.value(key);
    if (isCallJsonAbsent(value)) return std::nullopt;
    if (!value.isBool()) throwCallJsonType(what, key, "a boolean");
    return value.toBool();
}

QJsonObject objectOrEmpty(const QJsonObject &json, const QString &key, const char *what)
{
    const QJsonValue value = json.value(key);
    // Callers cannot tell a missing entry from an empty object.
    if (isCallJsonAbsent(value)) return {};
    if (!value.isObject()) throwCallJsonType(what, key, "an object");
    return value.toObject();
}

QJsonValue orNull(const std::optional<QString> &text)
{
    // An explicit null keeps the key in the object; inserting an undefined value would remove it.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<int> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

} // namespace CallJson
