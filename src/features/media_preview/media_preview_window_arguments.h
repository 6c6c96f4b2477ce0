#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class OrderedJsonObject;

// What a media-preview child window shows, as its starter passes it: one JSON
// object whose "type" is "mediaPreview".
struct MediaPreviewWindowArguments
{
    // "cloud" for cloud-drive files; anything else means chat messages.
    QString source = QStringLiteral("message");
    QList<MessageModel> messages;
    QList<CloudFileModel> cloudFiles;
    // The item shown first.
    int initialIndex = 0;
    std::optional<QString> currentUserId;
    // In megabytes: above it the gallery streams instead of caching.
    std::optional<int> cacheThreshold;

    // None for empty text and, without a log line, for an object of another
    // "type". Text that is no JSON object, a key of the wrong type ("source"
    // and "currentUserId" strings, "messages" and "cloudFiles" lists of
    // objects, "initialIndex" and "cacheThreshold" whole numbers; null counts
    // as absent), or a message or file that its model refuses, is logged as
    // a warning and gives none.
    static std::optional<MediaPreviewWindowArguments> tryParse(const QString &text);

    // The JSON form, keys in the order "type", "source", "messages",
    // "cloudFiles", "initialIndex", "currentUserId", "cacheThreshold" (the
    // last two null when none). Each file is its CloudFileModel::toMap plus
    // "fileType", the kind's name, which fromMap reads back as the kind.
    OrderedJsonObject toJson() const;

    // The gallery page's properties: "source", "messages" and "cloudFiles"
    // (model values), "initialIndex", "currentUserId" ("" for none) and
    // "cacheThreshold" (null for none).
    QVariantMap pageProperties() const;
};
