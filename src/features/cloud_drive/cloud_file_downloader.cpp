/*
 * Downloads one drive entry to the local disk and tells the user how it ended. The download first
 * settles the folder and a usable name, then asks the server for a link, and only then picks a
 * free path and hands the transfer to the FileManager. The task's update signals are turned into
 * one awaited outcome. Paths of running downloads are kept in a reserved set, because a transfer
 * may not have created its file yet; both outcomes take the path out again. Checks after each wait
 * cover the loss of this object and a change of session.
 */
#include "features/cloud_drive/cloud_file_downloader.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/download_task.h"
#include "core/services/download_task_stream.h"
#include "core/services/file_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/text_error.h"
#include "features/cloud_drive/cloud_drive_names.h"
#include "shared/constants/theme_extensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

CloudFileDownloader::CloudFileDownloader(QObject *parent)
    : CloudFileDownloader(ApiService::instance(), FileManager::instance(), parent)
{
}

CloudFileDownloader::CloudFileDownloader(ApiService &api, FileManager &files, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_files(files)
{
}

CloudFileDownloader::~CloudFileDownloader() = default;

std::optional<QString> CloudFileDownloader::saveDirectory() const
{
    QString directory = m_saveDirectory;
    // An empty setting means the platform's folder, downloads before documents. A chosen folder
    // that cannot be created is an error, with no fallback to these.
    if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty()) {
        Logger::error(u"获取保存目录失败: the platform names no downloads or documents folder"_s, u"CloudFileList"_s);
        return std::nullopt;
    }
    if (!QDir().mkpath(directory)) {
        Logger::error(u"获取保存目录失败: cannot create "_s + directory, u"CloudFileList"_s);
        return std::nullopt;
    }
    // Made absolute so that the paths built from it can be compared as texts with the reserved
    // ones.
    return QDir(directory).absolutePath();
}

std::optional<QString> CloudFileDownloader::saveFileName(const QString &name)
{
    return CloudDriveNames::saveFileName(name);
}

QString CloudFileDownloader::freeSavePath(const QString &directory, const QString &fileName, const QSet<QString> &taken)
{
    const QDir dir(directory);
    const auto isFree = [&taken](const QString &path) {
        // A leftover ".part" file also blocks a name: a failed download deletes its own path plus
        // ".part", and must not hit a file that belongs to something else.
        return !taken.contains(path) && !QFileInfo::exists(path) && !QFileInfo::exists(path + ".part"_L1);
    };
    QString path = dir.filePath(fileName);
    if (isFree(path)) return path;
    // The number goes before the last extension; a name that only starts
    // with a dot (".profile") has none.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "report.pdf" splits into "report" and ".pdf" and becomes "report (1).pdf"; "a.tar.gz"
    // becomes "a.tar (1).gz". For ".profile" the dot is at 0, so the whole name is the stem.
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 1;; ++n) {
        path = dir.filePath(u"%1 (%2)%3"_s.arg(stem).arg(n).arg(extension));
        if (isFree(path)) return path;
    }
}

QCoro::Task<bool> CloudFileDownloader::download(QQuickItem *context, CloudFileModel entry)
{
    // The caller's item may vanish during the waits, so only this guarded pointer is used after
    // them.
    QPointer<QQuickItem> view(context);
    QPointer<CloudFileDownloader> self(this);
    ThemeExtensions &theme = ThemeExtensions::instance();
    const std::optional<QString> directory = saveDirectory();
    if (!directory) {
        theme.showErrorSnackBar(view, u"无法访问存储"_s);
        co_return false;
    }
    // The entry's name is server data; taking its last part keeps "../x" from leaving the folder.
    const std::optional<QString> fileName = saveFileName(entry.name);
    if (!fileName) {
        Logger::error(u"下载文件失败: the name cannot be a file name"_s, u"CloudFileList"_s);
        theme.showErrorSnackBar(view, u"下载失败: 文件名无效"_s);
        co_return false;
    }

    const quint64 session = m_api.sessionGeneration();
    QString savePath;
    const QJsonObject body{{u"fileId"_s, entry.objectId}};
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, QString::fromLatin1(kDownloadPath), jsonBody(body), u"下载失败"_s);
        // Another user signed in meanwhile: their session does not fetch this file.
        if ((!self || session != m_api.sessionGeneration())) co_return false;
        const QJsonValue address = data.toObject().value("url"_L1);
        if (!address.isString() || address.toString().isEmpty()) throw TextError(u"无法获取下载链接"_s);
        const QString url = m_api.parseFileURL(address.toString());

        savePath = freeSavePath(*directory, *fileName, m_reservedPaths);
        // Reserved with no wait since the path was picked, so a second download of "a.txt" started
        // on this object meanwhile gets "a (1).txt".
        m_reservedPaths.insert(savePath);
        SharedResult<> finished;
        // Receiver of both connections. It lives in this block, so leaving the block, normally or
        // by an exception, disconnects them.
        QObject subscription;
        const QString taskId = m_files.downloadFile(*fileName, savePath, url);
        DownloadTaskStream *stream = m_files.getTaskStream(taskId);
        connect(stream, &DownloadTaskStream::onUpdate, &subscription, [finished](const DownloadTask &task) mutable {
            if (task.status == DownloadStatus::completed) finished.finish();
            if (task.status == DownloadStatus::failed)
                finished.setError(std::make_exception_ptr(TextError(task.error.value_or(u"download failed"_s))));
            if (task.status == DownloadStatus::cancelled)
                finished.setError(std::make_exception_ptr(TextError(u"download cancelled"_s)));
        });
        // Without this, a stream destroyed before a final status would leave the coroutine waiting
        // forever.
        connect(stream, &QObject::destroyed, &subscription, [finished]() mutable {
            finished.setError(std::make_exception_ptr(TextError(u"the download ended without an answer"_s)));
        });
        co_await finished;
        if (!self) co_return false;
        // From here on the check on the disk, not the set, has to keep this path taken.
        m_reservedPaths.remove(savePath);
        // The file was fetched, so the answer is true, but the success message is left out for the
        // new session.
        if ((!self || session != m_api.sessionGeneration())) co_return true;
    } catch (const std::exception &error) {
        if (!self) co_return false;
        // Still empty when the link request failed or gave no link: then nothing was reserved and
        // there is no partial file.
        if (!savePath.isEmpty()) {
            // Nothing of a download that did not finish stays on the disk.
            QFile::remove(savePath + ".part"_L1);
            m_reservedPaths.remove(savePath);
        }
        if ((!self || session != m_api.sessionGeneration())) co_return false;
        Logger::error(u"下载文件失败: "_s + errorText(error), u"CloudFileList"_s);
        theme.showErrorSnackBar(view, u"下载失败"_s);
        co_return false;
    }
    // Names the entry as the drive does; the saved file may be numbered or stripped of a path.
    theme.showSuccessSnackBar(view, u"下载完成: "_s + entry.name);
    co_return true;
}
