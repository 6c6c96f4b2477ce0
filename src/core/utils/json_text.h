#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// JSON texts of single values. QJsonDocument only reads and writes objects and
// arrays at the top level; bodies and decrypted payloads can be any value.
namespace JsonText {
// Compact UTF-8 JSON text of any value.
QByteArray compact(const QJsonValue &value);
// A JSON string literal of `text`, quotes and escapes included.
QByteArray quoted(const QString &text);
// The value `text` holds, or nothing when it is not exactly one JSON value.
std::optional<QJsonValue> parse(const QByteArray &text);
} // namespace JsonText
