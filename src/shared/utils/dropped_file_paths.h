#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class QMimeData;
class QObject;
class QUrl;

// The local files among `urls`, in their order; web links and other items are left out.
QStringList localFilePaths(const QList<QUrl> &urls);

using DroppedFilePathsDone = std::function<void(const QStringList &paths)>;

// Collects the local file paths of a drop onto a view: the dropped items that
// are local files, in the drop's order; web links and other items (dragged
// text) are left out. The drop's data is read now, while the drop event is
// delivered (after it the data is gone); `onDone` is called once, on the next
// turn of the event loop, with an empty list when no file was dropped. It is
// not called when `context` is destroyed before then.
void readDroppedFilePaths(const QMimeData &session, const QObject *context, DroppedFilePathsDone onDone);
// The same for the URLs of a drop, as a QML DropArea's drop.urls gives them.
void readDroppedFilePaths(const QList<QUrl> &urls, const QObject *context, DroppedFilePathsDone onDone);
