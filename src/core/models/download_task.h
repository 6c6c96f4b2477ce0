#pragma once

#include "core/models/download_status.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

class DownloadCancelToken;

// One download of the file queue. The queue owns the task for the life of
// the process; listeners receive copies of it in its current state.
struct DownloadTask
{
    // A new random (version 4) UUID.
    QString id;
    // The absolute URL to fetch.
    QString url;
    // The file the bytes end up in.
    QString savePath;
    // The caller's name for the file, for log lines.
    QString fileName;
    // The full size once known, else 0.
    qint64 totalBytes = 0;
    // Bytes held so far.
    qint64 receivedBytes = 0;
    DownloadStatus status = DownloadStatus::pending;
    std::optional<QString> error;
    // Cancelling it ends the task as cancelled. Copies share it.
    std::shared_ptr<DownloadCancelToken> cancelToken;

    // A pending task with a new id and a new cancellation handle.
    static DownloadTask create(QString url, QString savePath, QString fileName);
};

Q_DECLARE_METATYPE(DownloadTask)
