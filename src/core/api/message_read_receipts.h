#pragma once

#include "core/models/iso_date_time.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One member who has read a message.
struct MessageReadReceiptItem
{
    QString userId;
    QString nickname;
    QString avatar;
    // None when the server sent no time or one that does not read as ISO-8601.
    std::optional<IsoDateTime> readAt;

    // Absent texts are empty. A value of the wrong type throws ModelParseError.
    static MessageReadReceiptItem fromJson(const QJsonObject &json);

    bool operator==(const MessageReadReceiptItem &) const = default;
};

// One page of the members who have read a message ("message/readReceipts").
struct MessageReadReceipts
{
    int total = 0; // every reader, not only this page's
    bool hasMore = false;
    QList<MessageReadReceiptItem> readers;

    // Absent keys take the defaults above; "total" may be any number and is
    // cut to a whole one. A value of the wrong type throws ModelParseError.
    static MessageReadReceipts fromJson(const QJsonObject &json);

    bool operator==(const MessageReadReceipts &) const = default;
};
