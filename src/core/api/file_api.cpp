#include "core/api/file_api.h"

#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/services/auth_manager.h"
#include "core/utils/background_task.h"
#include "core/utils/error_text.h"
#include "core/utils/json_text.h"
#include "core/utils/logger.h"
#include "core/utils/md5_digest.h"
#include "core/utils/text_error.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kFileApiTag = u"FileApi"_s;
const auto kTicketFailedText = u"获取失败"_s;
const auto kUploadFailedText = u"上传失败"_s;

} // namespace

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace FileApiDetail {
struct FileHash
{
    QString hex;   // "" when none was computed
    QString error; // why not, for the log
};
} // namespace FileApiDetail
using FileApiDetail::FileHash;

namespace {

// A field of the upload form, left out when there is no value.
void addFormField(MultipartForm &form, const QString &name, const std::optional<QString> &value)
{
    if (value) form.fields.append({name, *value});
}

// Off the event loop: a local file may be large.
FileHash calculateFileHash(const UploadData &data)
{
    try {
        if (const auto *bytes = data.bytes()) return {Md5Digest::ofBytes(*bytes), {}};
        if (const auto *path = data.filePath()) return {Md5Digest::ofFile(*path), {}};
    } catch (const std::exception &error) {
        return {{}, errorText(error)};
    }
    return {};
}

// A plain function, not a coroutine: GCC 12 destroys a lambda passed
// straight into a call inside a coroutine twice.
QCoro::Task<FileHash> hashInBackground(UploadData data)
{
    return runInBackground([data = std::move(data)] { return calculateFileHash(data); });
}

QString flagText(bool flag)
{
    return flag ? u"true"_s : u"false"_s;
}

// A ticket value as form text; none for a value the ticket does not have.
std::optional<QString> formText(const QJsonValue &value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool()) return flagText(value.toBool());
    return std::nullopt;
}

MultipartForm::File filePart(const UploadData &data, const QString &fileName)
{
    MultipartForm::File part{.name = u"file"_s, .fileName = fileName};
    if (const auto *bytes = data.bytes())
        part.bytes = *bytes;
    else if (const auto *path = data.filePath())
        part.path = *path;
    else
        throw TextError(u"Unsupported file type"_s);
    return part;
}
} // namespace

FileApi::FileApi(ApiService &api, FileApiTimings timings, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_timings(timings)
{
}

FileApi::~FileApi() = default;

FileApi &FileApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static FileApi api(ApiService::instance());
    return api;
}

QCoro::Task<QJsonObject> FileApi::requestFileUrl(UploadData data, QString fileType, bool isCloudDrive, QString mimeType,
                                                 QString fileName, QString parentId)
{
    QJsonObject body{{u"fileType"_s, fileType}, {u"mimeType"_s, mimeType}, {u"isCloudDrive"_s, isCloudDrive}};
    if (!fileName.isEmpty()) body.insert(u"fileName"_s, fileName);
    if (!parentId.isEmpty()) body.insert(u"parentId"_s, parentId);

    const QPointer self(this);
    const auto generation = m_api.sessionGeneration();
    const FileHash hash = co_await hashInBackground(data);
    // A newer sign-in owns the credentials now: this request is not its business.
    if (!self || m_api.sessionGeneration() != generation) throw ApiError(kTicketFailedText);
    if (!hash.error.isEmpty()) Logger::error(u"计算文件哈希值失败: "_s + hash.error, kFileApiTag);
    if (!hash.hex.isEmpty()) body.insert(u"fileHash"_s, hash.hex);

    const HttpResponse response = co_await m_api.post(u"file/requestFileUrl"_s, jsonBody(std::move(body)));
    // An answer given to an earlier session's credentials (a 401 above all) must not touch the newer one.
    if (!self || m_api.sessionGeneration() != generation) throw ApiError(kTicketFailedText);
    const QJsonValue reply = ApiReply::data(response, kTicketFailedText);
    if (!reply.isObject()) {
        Logger::error(u"requestFileUrl: the reply's data is not an object"_s, kFileApiTag);
        throw ApiError(kTicketFailedText);
    }
    QJsonObject ticket = reply.toObject();
    ticket.insert(u"fileHash"_s, hash.hex);
    co_return ticket;
}

QCoro::Task<std::optional<QJsonObject>> FileApi::uploadFile(int duration, UploadData data, QString fileHash,
                                                            QString fileName, QString fileType, bool isCloudDrive,
                                                            std::optional<QString> thumbnail, QJsonObject ticket,
                                                            UploadFileOptions options)
{
    const QJsonValue formData = ticket.value(u"formData"_s);
    if (!formData.isObject()) {
        Logger::info(u"uploadFile: file already exists on server, skipping upload"_s, kFileApiTag);
        const QJsonValue stored = ticket.value(u"fileData"_s);
        co_return stored.isObject() ? std::optional(stored.toObject()) : std::nullopt;
    }
    try {
        co_return co_await sendUpload(duration, std::move(data), std::move(fileHash), std::move(fileName),
                                      std::move(fileType), isCloudDrive, std::move(thumbnail), formData.toObject(),
                                      std::move(options));
    } catch (const std::exception &error) {
        Logger::error(u"uploadFile error: "_s + errorText(error), kFileApiTag);
    }
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> FileApi::sendUpload(int duration, UploadData data, QString fileHash, QString fileName,
                                             QString fileType, bool isCloudDrive, std::optional<QString> thumbnail,
                                             QJsonObject formData, UploadFileOptions options)
{
    MultipartForm form;
    form.files.append(filePart(data, fileName));
    addFormField(form, u"fileType"_s, fileType);
    addFormField(form, u"token"_s, formText(formData.value(u"token"_s)));
    addFormField(form, u"key"_s, formText(formData.value(u"key"_s)));
    addFormField(form, u"fileHash"_s, fileHash);
    addFormField(form, u"duration"_s, QString::number(duration));
    addFormField(form, u"thumbnail"_s, thumbnail);
    addFormField(form, u"isCloudDrive"_s, flagText(isCloudDrive));
    addFormField(form, u"thumbnailOnly"_s, flagText(options.thumbnailOnly));
    if (!options.parentId.isEmpty()) addFormField(form, u"folderId"_s, options.parentId);

    PostOptions post;
    post.onSendProgress = std::move(options.onSendProgress);
    post.sendTimeout = m_timings.uploadSendTimeout;
    post.receiveTimeout = m_timings.uploadReceiveTimeout;
    post.cancelToken = std::move(options.cancelToken);

    const QPointer self(this);
    const auto generation = m_api.sessionGeneration();
    const HttpResponse response = co_await m_api.post(u"file/upload"_s, std::move(form), std::move(post));
    // An answer given to an earlier session's credentials (a 401 above all) must not touch the newer one.
    if (!self || m_api.sessionGeneration() != generation)
        throw TextError(u"the session changed while the file was uploading"_s);
    const QJsonValue stored = ApiReply::data(response, kUploadFailedText);
    if (!stored.isObject()) throw ApiError(kUploadFailedText);
    if (Logger::shouldLog(LogLevel::info))
        Logger::info(u"uploadFile success: "_s + QString::fromUtf8(JsonText::compact(stored)), kFileApiTag);
    co_return stored.toObject();
}
