#pragma once

#include "core/models/iso_date_time.h"
#include "core/models/message_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Message `id` of `conversationId` from "u_peer", sent at `at`: a text of its
// id unless `content` is given.
inline MessageModel sampleChatMessage(const QString &conversationId, const QString &id, const QDateTime &at,
                                      const QJsonObject &content = {})
{
    MessageModel message;
    message.objectId = id;
    message.createdAt = IsoDateTime::fromDateTime(at);
    message.userId = QStringLiteral("u_peer");
    message.conversationId = conversationId;
    message.content = content.isEmpty()
                          ? QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), id}}
                          : content;
    return message;
}
