#pragma once

#include "features/cloud_drive/transfer_status.h"
#include "features/cloud_drive/transfer_type.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class OrderedJsonObject;

// One transfer record of the cloud drive: a file in the local upload queue,
// or one of the server's upload, download and share records. A plain value;
// every operation finds a record by its taskId.
struct TransferTaskModel
{
    QString taskId;
    TransferType type = TransferType::upload;
    TransferStatus status = TransferStatus::pending;
    // For a folder upload, the file's path below the uploaded folder, "/"-
    // separated and beginning with that folder's own name.
    QString fileName;
    qint64 fileSize = 0; // bytes
    qint64 progress = 0; // percent, 0 to 100
    std::optional<QString> errorMessage;
    // Dates as the drive keeps them: UTC when the text named a zone, else local.
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    // For a queued upload, the local path of the file.
    std::optional<QString> url;
    // The local path of a downloaded file; an upload's second choice of source.
    std::optional<QString> savePath;
    // Target folder of a queued upload; none or "" is the drive's root.
    // Never read from a record: only the queue sets it.
    std::optional<QString> parentId;
    qint64 downloadCount = 0;
    bool isShared = false;
    std::optional<QString> shareUrl;

    // Every key but "parentId"; a missing one takes its default ("createdAt":
    // the local time now). Throws ModelParseError, after logging, for a value
    // of the wrong kind or a date text that does not parse.
    static TransferTaskModel fromMap(const QJsonObject &map);
    // The fifteen fields under their own names, in declaration order; absent
    // values are null.
    OrderedJsonObject toMap() const;
    // The compact JSON text of toMap().
    QString toJson() const;

    bool operator==(const TransferTaskModel &) const = default;

private:
    // A whole JSON number of 64 bits; `fallback` when absent.
    static qint64 wholeNumberOr(const QJsonValue &value, QStringView key, qint64 fallback);
    static std::optional<QDateTime> optionalDate(const QJsonValue &value, QStringView key);
};
