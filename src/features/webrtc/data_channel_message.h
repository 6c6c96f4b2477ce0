#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What arrives on the "control" data channel, as the engine takes it.
namespace DataChannelMessage {
// A text message is JSON; only a JSON object passes. Empty text, other JSON
// and what is not JSON (a control character unescaped in a string included)
// give none.
std::optional<QJsonObject> decodeText(const QString &text);
// A binary message is JSON whose every byte stands for one character (Latin-1).
std::optional<QJsonObject> decodeBinary(const QByteArray &data);
} // namespace DataChannelMessage
