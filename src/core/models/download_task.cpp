/*
 * Builds a pending task from the caller's strings, with a random id written without braces and a
 * cancel token of its own.
 */
#include "core/models/download_task.h"

#include "core/api/download_cancel_token.h"

#include <QUuid>

DownloadTask DownloadTask::create(QString url, QString savePath, QString fileName)
{
    DownloadTask task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.url = std::move(url);
    task.savePath = std::move(savePath);
    task.fileName = std::move(fileName);
    task.cancelToken = std::make_shared<DownloadCancelToken>();
    return task;
}
