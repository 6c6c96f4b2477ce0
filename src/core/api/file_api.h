#pragma once

#include "core/api/upload_data.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class DownloadCancelToken;

struct FileApiTimings
{
    // A large file on a slow link takes minutes; the REST client's own limits are far shorter.
    std::chrono::milliseconds uploadSendTimeout = std::chrono::seconds(600);
    std::chrono::milliseconds uploadReceiveTimeout = std::chrono::seconds(600);
};

struct UploadFileOptions
{
    std::function<void(qint64 sentBytes, qint64 totalBytes)> onSendProgress;
    // The cloud folder; sent as "folderId" when not empty.
    QString parentId;
    bool thumbnailOnly = false;
    // Cancelling it aborts the transfer; uploadFile then gives none.
    std::shared_ptr<DownloadCancelToken> cancelToken;
};

// How the client puts a file on the server, in two requests. requestFileUrl
// describes the data and its MD5 digest: the server either answers with a file
// it already holds (objectId and url; nothing needs sending) or hands out a
// ticket (formData: token, and key, the path the file will get). uploadFile
// then sends the data as a multipart form with that ticket. Both go through
// ApiService::post with the session's credentials; the first is sealed like
// any JSON request, the form never is.
class FileApi : public QObject
{
public:
    explicit FileApi(ApiService &api, FileApiTimings timings = {}, QObject *parent = nullptr);
    ~FileApi() override;

    // The process instance, over ApiService::instance().
    static FileApi &instance();

    // The server's answer with "fileHash" added: the digest sent, or "" when
    // none could be computed (then none is sent). Throws ApiError with the
    // server's message or "获取失败", or HttpError after the REST client's retries.
    QCoro::Task<QJsonObject> requestFileUrl(UploadData data, QString fileType, bool isCloudDrive, QString mimeType,
                                            QString fileName = {}, QString parentId = {});

    // Sends `data` with the ticket requestFileUrl gave; the stored file's
    // record, or none when anything failed (logged). A ticket without
    // formData is a file the server holds already: its fileData, unsent.
    QCoro::Task<std::optional<QJsonObject>> uploadFile(int duration, UploadData data, QString fileHash,
                                                       QString fileName, QString fileType, bool isCloudDrive,
                                                       std::optional<QString> thumbnail, QJsonObject ticket,
                                                       UploadFileOptions options = {});

    const FileApiTimings &timings() const { return m_timings; }

private:
    QCoro::Task<QJsonObject> sendUpload(int duration, UploadData data, QString fileHash, QString fileName,
                                        QString fileType, bool isCloudDrive, std::optional<QString> thumbnail,
                                        QJsonObject formData, UploadFileOptions options);

    ApiService &m_api;
    FileApiTimings m_timings;
};
