#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict readers and writers of the call layer's JSON: a value that is
// present (not missing, not null) must have the expected JSON type, else
// the reader throws ModelParseError naming `what` and the key.
namespace CallJson {

QString requiredText(const QJsonObject &json, const QString &key, const char *what);
std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const char *what);
// A whole number that fits 64 bits; 1.5, a text or 1e300 throws.
std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const char *what);
// As optionalInteger, within int.
std::optional<int> optionalInt(const QJsonObject &json, const QString &key, const char *what);
std::optional<bool> optionalBool(const QJsonObject &json, const QString &key, const char *what);
// The entry as an object: an empty one when missing or null.
QJsonObject objectOrEmpty(const QJsonObject &json, const QString &key, const char *what);

QJsonValue orNull(const std::optional<QString> &text);
QJsonValue orNull(const std::optional<int> &number);

} // namespace CallJson
