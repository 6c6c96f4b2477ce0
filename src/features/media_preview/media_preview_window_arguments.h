#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

// What a media-preview child window shows, as its starter passes it: one JSON
// object whose "type" is "mediaPreview".
struct MediaPreviewWindowArguments
{
    // "cloud" for cloud-drive files; anything else means chat messages.
    QString source = QStringLiteral("message");
    // The items as sent, every element a JSON object; the gallery reads them.
    QJsonArray messages;
    QJsonArray cloudFiles;
    // The item shown first.
    int initialIndex = 0;
    std::optional<QString> currentUserId;
    // In megabytes: above it the gallery streams instead of caching.
    std::optional<int> cacheThreshold;

    // None for empty text and, without a log line, for an object of another
    // "type". Text that is no JSON object, or a key of the wrong type ("source"
    // and "currentUserId" strings, "messages" and "cloudFiles" lists of
    // objects, "initialIndex" and "cacheThreshold" whole numbers; null counts
    // as absent), is logged as a warning and gives none.
    static std::optional<MediaPreviewWindowArguments> tryParse(const QString &text);
};
