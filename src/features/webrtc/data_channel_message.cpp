#include "features/webrtc/data_channel_message.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<QJsonObject> DataChannelMessage::decodeText(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> DataChannelMessage::decodeBinary(const QByteArray &data)
{
    if (data.isEmpty()) return std::nullopt;
    return decodeText(QString::fromLatin1(data));
}
