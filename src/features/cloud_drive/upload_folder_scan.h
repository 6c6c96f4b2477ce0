#pragma once

#include "core/models/mfile.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class QDir;

// The files below a local folder that a folder upload sends, found without
// following any symbolic link (a link can loop, or lead outside the folder
// the user chose). Reads the disk: run it off the event loop.
class UploadFolderScan
{
public:
    // Every regular file below `folderPath`, each folder's entries by name and
    // a sub-folder's files where it stands: the absolute path, the path below
    // `folderPath` joined with "/" as the name, and the size. Empty for a path
    // that is no folder.
    static QList<MFile> scan(const QString &folderPath);
    // scan() on a worker thread. A plain function, not a coroutine: GCC 12
    // gives a coroutine frame that holds a lambda a field without linkage.
    static QCoro::Task<QList<MFile>> scanInBackground(QString folderPath);

private:
    static void scanInto(const QDir &folder, const QString &relativePath, QList<MFile> &files);
};
