/*
 * Gives a status its text and tells the three end states from the two open ones.
 */
#include "core/models/download_status.h"

using namespace Qt::StringLiterals;

QString downloadStatusText(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::pending:
        return u"DownloadStatus.pending"_s;
    case DownloadStatus::downloading:
        return u"DownloadStatus.downloading"_s;
    case DownloadStatus::completed:
        return u"DownloadStatus.completed"_s;
    case DownloadStatus::failed:
        return u"DownloadStatus.failed"_s;
    // Shares the return below the switch; without a default label, compilers can warn about a
    // status added later.
    case DownloadStatus::cancelled:
        break;
    }
    return u"DownloadStatus.cancelled"_s;
}

bool isFinished(DownloadStatus status)
{
    return status == DownloadStatus::completed || status == DownloadStatus::failed ||
           status == DownloadStatus::cancelled;
}
