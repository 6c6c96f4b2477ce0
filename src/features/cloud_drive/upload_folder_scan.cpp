/*
 * Walks a local folder depth first and lists its regular files, on the caller's thread or on a
 * worker. The recursion appends to one shared list and carries the path below the starting folder
 * along.
 */
#include "features/cloud_drive/upload_folder_scan.h"

#include "core/utils/background_task.h"

#include <QDir>
#include <QFileInfo>

QList<MFile> UploadFolderScan::scan(const QString &folderPath)
{
    QList<MFile> files;
    if (!QFileInfo(folderPath).isDir()) return files;
    scanInto(QDir(folderPath), QString(), files);
    return files;
}

QCoro::Task<QList<MFile>> UploadFolderScan::scanInBackground(QString folderPath)
{
    return runInBackground([folderPath = std::move(folderPath)] { return scan(folderPath); });
}

void UploadFolderScan::scanInto(const QDir &folder, const QString &relativePath, QList<MFile> &files)
{
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Tested first because isDir() and isFile() look at a link's target and would let it
        // through.
        if (entry.isSymLink()) continue;
        // Within "sub", "a.txt" becomes "sub/a.txt"; at the top it stays "a.txt", without a
        // leading slash.
        const QString name = relativePath.isEmpty() ? entry.fileName() : relativePath + u'/' + entry.fileName();
        if (entry.isDir()) {
            scanInto(QDir(entry.filePath()), name, files);
        } else if (entry.isFile()) {
            files.append(MFile{.path = entry.absoluteFilePath(), .fileName = name, .size = entry.size()});
        }
    }
}
