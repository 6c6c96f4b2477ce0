/*
 * Filters a drop's URLs down to local paths and reports them through a zero-delay timer; the
 * QMimeData overload only extracts the URLs.
 */
#include "shared/utils/dropped_file_paths.h"

#include <QMimeData>
#include <QTimer>
#include <QUrl>

QStringList localFilePaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

void readDroppedFilePaths(const QMimeData &session, const QObject *context, DroppedFilePathsDone onDone)
{
    readDroppedFilePaths(session.urls(), context, std::move(onDone));
}

void readDroppedFilePaths(const QList<QUrl> &urls, const QObject *context, DroppedFilePathsDone onDone)
{
    // The capture filters the URLs right here; only the callback waits.
    QTimer::singleShot(0, context, [paths = localFilePaths(urls), onDone = std::move(onDone)] { onDone(paths); });
}
