#pragma once

#include "core/models/download_task.h"

#include <QObject>

// The updates of one download task, as FileManager::getTaskStream hands them
// out: each event is the task in its state at that moment.
class DownloadTaskStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void onUpdate(const DownloadTask &task);
};
