#pragma once

#include "core/models/iso_date_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One file attached to an announcement.
struct AnnouncementAttachment
{
    // "image", "video" or "file"; any other type is shown as a file.
    QString type = QStringLiteral("file");
    QString name;
    // Server file path or full URL.
    QString url;
    // Bytes; a fractional value is cut to its whole part.
    int size = 0;

    // Throws ModelParseError for a key of the wrong type.
    static AnnouncementAttachment fromJson(const QJsonObject &json);

    bool isImage() const { return type == QLatin1StringView("image"); }
    bool isVideo() const { return type == QLatin1StringView("video"); }

    bool operator==(const AnnouncementAttachment &) const = default;
};

// One announcement of the organisation with this user's read state. Every key
// may be absent or null; a key of the wrong type fails the whole record.
struct AnnouncementItem
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(bool isRead MEMBER isRead CONSTANT)

public:
    QString objectId;
    QString title;
    // HTML; plain text passes through unchanged.
    QString content;
    QList<AnnouncementAttachment> attachments;
    // "all" for every member; anything else addresses the departments in deptNames.
    QString targetType = QStringLiteral("all");
    QStringList deptNames;
    QString publisherName;
    // A missing, empty or unreadable time is none: the server's older records lack it.
    std::optional<IsoDateTime> createdAt;
    bool isRead = false;
    std::optional<IsoDateTime> readAt;

    // Logs and throws ModelParseError for a key of the wrong type, also one
    // inside an attachment.
    static AnnouncementItem fromJson(const QJsonObject &json);

    // Who it is addressed to: "全体成员", the department names joined by "、",
    // or "指定部门" when none are named.
    QString targetText() const;
    QList<AnnouncementAttachment> imageAttachments() const;
    // Videos and files.
    QList<AnnouncementAttachment> otherAttachments() const;
    // Read at `time`.
    AnnouncementItem copyWith(const IsoDateTime &time) const;

    bool operator==(const AnnouncementItem &) const = default;
};

// One page of the announcement feed.
struct AnnouncementFeedResult
{
    QList<AnnouncementItem> announcements;
    // The user's unread announcements in total, whatever the page's filter.
    int unreadCount = 0;

    // Throws ModelParseError; "total", "page" and "pageSize" are checked to be
    // numbers and not kept.
    static AnnouncementFeedResult fromJson(const QJsonObject &json);
};

Q_DECLARE_METATYPE(AnnouncementItem)
