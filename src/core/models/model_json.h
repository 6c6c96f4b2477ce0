#pragma once

#include "core/models/iso_date_time.h"
#include "core/models/json_record.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads and writes shared by the model readers. A read that refuses the
// value throws ModelParseError naming the key; "absent" means the key is
// missing or holds null.
namespace ModelJson {
// A string, required.
QString requiredString(const JsonRecord &record, QStringView key);
// A string, or none when absent.
std::optional<QString> optionalString(const JsonRecord &record, QStringView key);
// A string, or `fallback` when absent.
QString stringOr(const JsonRecord &record, QStringView key, const QString &fallback);

bool boolOr(const JsonRecord &record, QStringView key, bool fallback);
std::optional<bool> optionalBool(const JsonRecord &record, QStringView key);

// Any JSON number, truncated toward zero (2.7 and -2.7 give 2 and -2).
int intOr(const JsonRecord &record, QStringView key, int fallback);
std::optional<int> optionalInt(const JsonRecord &record, QStringView key);
// A count of things the server keeps (unread messages): any JSON number,
// truncated and held to 0 … INT_MAX; anything else, absent included, is 0.
// Never refuses: a count the server got wrong must not cost the record.
int countOrZero(const QJsonValue &value);
// The same for a value already taken out (an entry of a map); `key` names it in a refusal.
int intOr(const QJsonValue &value, QStringView key, int fallback);

// An ISO-8601 string; another type or an unreadable text is refused.
IsoDateTime requiredDate(const JsonRecord &record, QStringView key);
std::optional<IsoDateTime> optionalDate(const JsonRecord &record, QStringView key);

QJsonObject requiredObject(const JsonRecord &record, QStringView key);
std::optional<QJsonObject> optionalObject(const JsonRecord &record, QStringView key);

// A list whose every element is a string.
QStringList stringListOr(const JsonRecord &record, QStringView key, const QStringList &fallback);
std::optional<QStringList> optionalStringList(const JsonRecord &record, QStringView key);
QStringList toStringList(const QJsonValue &list, QStringView key);

[[noreturn]] void failType(QStringView key, QLatin1StringView expected, const QJsonValue &found);
// For element `index` of the list under `key`.
[[noreturn]] void failElement(QStringView key, qsizetype index, QLatin1StringView expected, const QJsonValue &found);

// The time a date value names when it is an ISO-8601 string; none for any
// other value or text. For records whose dates may be missing or malformed.
std::optional<IsoDateTime> sanitizedDate(const QJsonValue &value);
// The sanitized date under `key`, or the current time (UTC).
IsoDateTime sanitizedDateOrNow(const JsonRecord &record, QStringView key);
// False only for an object whose "objectId" is a non-empty string: the
// server sends empty placeholders ({} or {"objectId": ""}) for absent records.
bool isBlankObject(const QJsonValue &value);

// Writing: none becomes null.
QJsonValue toJson(const std::optional<QString> &value);
QJsonValue toJson(const std::optional<bool> &value);
QJsonValue toJson(const std::optional<int> &value);
QJsonValue toJson(const std::optional<IsoDateTime> &value);
QJsonValue toJson(const std::optional<QStringList> &value);
QJsonValue toJson(const std::optional<QJsonObject> &value);

// Compact JSON text of a record for a log line, with the value of every key
// that names a secret (tokens, passwords, key material), at any depth,
// replaced by "[REDACTED]".
QString redactedText(const QJsonObject &json);
} // namespace ModelJson
