#pragma once

#include "core/models/cloud_file_type.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class OrderedJsonObject;

// One entry of the cloud drive, a file or a folder, as the drive's listings,
// its search, its recycle bin and a finished upload hand it out. A plain
// value: replaced as a whole when the entry changes (copyWith).
struct CloudFileModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(qint64 fileSize MEMBER fileSize CONSTANT)

public:
    QString objectId;
    QString name;
    CloudFileType type = CloudFileType::file;
    // The server marked the entry as a folder; `type` is then `folder`.
    bool isFolder = false;
    // Absent, "" and "root" all mean the root.
    std::optional<QString> parentId;
    // Server path or URL of the content.
    QString url;
    std::optional<QString> thumbnailUrl;
    qint64 fileSize = 0; // bytes
    // In UTC when the server's text named a zone, else a local wall-clock
    // time. Invalid only in a model built without dates.
    QDateTime createdAt;
    QDateTime updatedAt;
    QString userId;
    bool isStarred = false;
    // A share link exists.
    bool isShared = false;
    bool encrypted = false;
    bool allowPreview = true;
    QStringList tagIds;
    std::optional<QString> shareUrl;
    std::optional<QString> shareToken;
    qint64 downloadCount = 0;
    std::optional<QString> category;
    std::optional<QString> fileHash;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<QString> objectId;
        std::optional<QString> name;
        std::optional<CloudFileType> type;
        std::optional<bool> isFolder;
        std::optional<QString> parentId;
        std::optional<QString> url;
        std::optional<QString> thumbnailUrl;
        std::optional<qint64> fileSize;
        std::optional<QDateTime> createdAt;
        std::optional<QDateTime> updatedAt;
        std::optional<QString> userId;
        std::optional<bool> isStarred;
        std::optional<bool> isShared;
        std::optional<bool> encrypted;
        std::optional<bool> allowPreview;
        std::optional<QStringList> tagIds;
        std::optional<QString> shareUrl;
        std::optional<QString> shareToken;
        std::optional<qint64> downloadCount;
        std::optional<QString> category;
        std::optional<QString> fileHash;
    };

    // From an entry as the server sends it (its keys "fileType", "sharedUrl",
    // "sharedToken", "thumbnail"). Throws ModelParseError, after logging, for
    // a present value of the wrong kind; dates never fail.
    static CloudFileModel fromMap(const QJsonObject &map);
    // fromMap without its log line, for a reader that logs a refusal itself
    // (one that reads a long listing on worker threads, then has fromMap
    // name the first refused entry).
    static CloudFileModel fromMapUnlogged(const QJsonObject &map);
    // A CloudFileModel value, or a map of one (a QML object included); none
    // for anything else and for a map that fromMap refuses.
    static std::optional<CloudFileModel> fromVariant(const QVariant &value);

    // The 21 fields under their own names, in declaration order; absent
    // optionals and missing dates are null. Not the server's keys: read back,
    // the entry loses its kind (unless "fileType" is added) and its share link.
    OrderedJsonObject toMap() const;
    // The compact JSON text of toMap().
    QString toJson() const;
    CloudFileModel copyWith(const Changes &changes) const;

    bool operator==(const CloudFileModel &) const = default;

    // How the drive's records keep dates. An ISO-8601 text names a UTC time
    // when it carries a zone and a local wall-clock time otherwise; none when
    // it is no such text.
    static std::optional<QDateTime> readDateText(const QString &text);
    // The ISO-8601 text of a date: the bare wall-clock time of a local one
    // (read back as local), "…Z" for any other; null for an invalid one.
    static QJsonValue dateJson(const QDateTime &time);

private:
    // A date of any kind: a date-time as it is; text (or anything turned into
    // text) read as ISO-8601; absent, null or unreadable: the local time now.
    static QDateTime parseDateTime(const QVariant &value);
    // The same for a value of a server entry.
    static QDateTime parseDateTime(const QJsonValue &value);
};
Q_DECLARE_METATYPE(CloudFileModel)
