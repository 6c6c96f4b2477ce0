#pragma once

#include "core/models/cloud_file_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class ApiService;
class FileManager;
class QQuickItem;

// Saves drive files into the user's downloads folder through the download
// queue of FileManager (partial ".part" file, resumed ranges, three at a
// time). A download never replaces a file: it takes the entry's base name,
// or the first free "name (1).ext", "name (2).ext"… where neither the file
// nor its ".part" exists. A name with no usable base name, or with a control
// character, is refused before anything is asked or written. A failed or
// cancelled download leaves no ".part" behind. Results go to snack bars over
// the view context while it stands.
class CloudFileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kDownloadPath = "cloud-drive/file/download";

    // Over the process's REST client and download queue.
    explicit CloudFileDownloader(QObject *parent = nullptr);
    CloudFileDownloader(ApiService &api, FileManager &files, QObject *parent = nullptr);
    ~CloudFileDownloader() override;

    // Where downloads go from now on; empty: the platform's folders.
    void setSaveDirectory(const QString &directory) { m_saveDirectory = directory; }
    // The set folder, else the downloads folder, else the documents folder,
    // created when missing; none (logged) when none can be had.
    std::optional<QString> saveDirectory() const;

    // The last part of `name` ("/" and "\" both separate); none when that is
    // empty, "." or "..", or when the name holds a control character.
    static std::optional<QString> saveFileName(const QString &name);
    // `fileName` in `directory`, or the first "stem (n).ext" there for which
    // neither the file, its ".part" nor a path in `taken` exists.
    static QString freeSavePath(const QString &directory, const QString &fileName, const QSet<QString> &taken = {});

    // Asks the server for the entry's address and downloads it; true once the
    // file is in place. Every outcome is told in a snack bar over `context`.
    QCoro::Task<bool> download(QQuickItem *context, CloudFileModel entry);

private:
    ApiService &m_api;
    FileManager &m_files;
    QString m_saveDirectory;
    // Targets of downloads under way, so that two of one name part ways.
    QSet<QString> m_reservedPaths;
};
