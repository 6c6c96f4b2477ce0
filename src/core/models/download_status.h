#pragma once

#include <QString>

// Where a queued download stands. A task goes pending → downloading (again
// for each attempt) → completed, failed or cancelled.
enum class DownloadStatus { pending, downloading, completed, failed, cancelled };

// "DownloadStatus.pending"
QString downloadStatusText(DownloadStatus status);
// True for completed, failed and cancelled: the task will not change again.
bool isFinished(DownloadStatus status);
