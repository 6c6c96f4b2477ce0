/*
 * Sends a picked file as a chat message: it copies the file into the cache, shows a temporary
 * message, uploads the file and then hands the finished content to the chat store.
 * sendMediaMessage runs the early steps and uploadAndSend the rest, passing one MediaSend value
 * along; the temporary id in it ties store updates, upload progress and the cached copy to the
 * same message. These are coroutines that can outlive the service, the view and the chat store, so
 * after a wait they go on only while service and store exist and the store's generation is the one
 * the send began with. A cache copy, duration or thumbnail that fails is logged and the send
 * continues, whereas a failed upload ends it.
 */
#include "features/chat/media_message_service.h"

#include "core/api/contact_api.h"
#include "core/api/file_api.h"
#include "core/models/cache_file_type.h"
#include "core/providers/app_providers.h"
#include "core/services/file_manager.h"
#include "core/services/media_service.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/background_task.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/chat/chat_provider.h"
#include "features/chat/outgoing_message.h"
#include "features/contacts/contact_provider.h"
#include "shared/constants/theme_extensions.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSaveFile>

#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaMessageTag = u"MediaMessageService"_s;
const auto kSendFailedText = u"消息发送失败"_s;
const auto kUploadingStatus = u"uploading"_s;

// The kind must equal the name CacheFileType itself gives for one of the four media values; any
// other string, an empty one included, falls through to the general file folder.
CacheFileType cacheTypeOf(const QString &kind)
{
    for (const CacheFileType::Value type :
         {CacheFileType::image, CacheFileType::video, CacheFileType::audio, CacheFileType::music})
        if (CacheFileType(type).name() == kind) return type;
    return CacheFileType::file;
}

// What the failure snack bar calls the kind.
QString kindName(const QString &kind)
{
    if (kind == "image"_L1) return u"图片"_s;
    if (kind == "video"_L1) return u"视频"_s;
    if (kind == "audio"_L1) return u"音频"_s;
    if (kind == "music"_L1) return u"音乐"_s;
    return u"文件"_s;
}

// The server stores media under their own kind and everything else as "file".
QString uploadTypeOf(const QString &kind)
{
    return kind == "image"_L1 || kind == "video"_L1 || kind == "audio"_L1 || kind == "music"_L1 ? kind : u"file"_s;
}

bool hasDuration(const QString &kind)
{
    return kind == "audio"_L1 || kind == "music"_L1 || kind == "video"_L1;
}

// The text after the name's last point, lower-cased; "" without a point.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz"; a name that ends in a point gives an
    // empty string, the same as a name without one.
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// The name with every character a file name cannot hold on the desktops we
// run on replaced by "_"; the folder separators among them, so the copy stays
// in its folder.
QString safeFileName(QString fileName)
{
    static constexpr QStringView kForbidden = u"<>:\"/\\|?*";
    for (QChar &c : fileName)
        if (kForbidden.contains(c)) c = u'_';
    return fileName;
}

// A reply key that is there with a value.
bool carries(const QJsonObject &reply, QLatin1StringView key)
{
    const QJsonValue value = reply.value(key);
    // An empty string still counts as carried; only a missing key or a JSON null does not.
    return !value.isUndefined() && !value.isNull();
}

// Whether `path` lies inside the folder `dir`.
bool isInside(const QString &path, const QString &dir)
{
    if (dir.isEmpty()) return false;
    // The closing slash makes the prefix test stop at a folder boundary: without it
    // "/cache/image2/a.png" would count as inside "/cache/image". Cleaning both paths first
    // resolves ".." parts, so "/cache/image/../b.png" is compared as "/cache/b.png".
    const QString folder = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) + u'/';
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(folder);
}

// Off the event loop: a video may be large.
QString copyIntoCache(const QString &sourcePath, const QString &targetPath, const std::optional<QByteArray> &bytes)
{
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath())) throw TextError(u"cannot create "_s + target.absolutePath());
    // A file at the path wins over the bytes; those are written only when the path is empty or
    // names no regular file.
    if (!sourcePath.isEmpty() && QFileInfo(sourcePath).isFile()) {
        // Copied before (a send repeated with the same target): taken as it is.
        if (target.exists()) return targetPath;
        QFile source(sourcePath);
        if (!source.copy(targetPath)) throw TextError(u"cannot copy to %1: %2"_s.arg(targetPath, source.errorString()));
        return targetPath;
    }
    if (!bytes || bytes->isEmpty()) throw TextError(u"no file at %1 and no bytes"_s.arg(sourcePath));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half-written file at the target.
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        throw TextError(u"cannot write %1: %2"_s.arg(targetPath, file.errorString()));
    return targetPath;
}

// A plain function, not a coroutine: GCC 12 destroys a lambda passed
// straight into a call inside a coroutine twice.
QCoro::Task<QString> copyInBackground(QString sourcePath, QString targetPath, std::optional<QByteArray> bytes)
{
    // The lambda has to own its strings and bytes: this function returns before the background
    // work ends, and its parameters go with it.
    return runInBackground([sourcePath = std::move(sourcePath), targetPath = std::move(targetPath),
                            bytes = std::move(bytes)] { return copyIntoCache(sourcePath, targetPath, bytes); });
}

// What is uploaded: the file at the path, streamed from disk; the bytes the
// picker held only when there is no such file.
UploadData uploadDataOf(const MFile &file)
{
    if (!file.path.isEmpty() && QFileInfo(file.path).isFile()) return UploadData::fromFile(file.path);
    if (file.bytes && !file.bytes->isEmpty()) return UploadData::fromBytes(*file.bytes);
    // Neither a file nor bytes: the path is passed on regardless, and sizeOf then throws before a
    // request is made.
    return UploadData::fromFile(file.path);
}

// Gives the byte count of whichever source uploadDataOf chose. It throws when a path names no
// regular file, which ends the send with an error that sendMediaMessage shows.
qint64 sizeOf(const UploadData &data)
{
    if (const QByteArray *bytes = data.bytes()) return bytes->size();
    const QString *path = data.filePath();
    const QFileInfo info(path ? *path : QString());
    if (!info.isFile()) throw TextError(u"文件不存在: "_s + info.filePath());
    return info.size();
}

// The dialog runs on by itself: the send it refused has ended, and a refused
// multi-file send asks only once (the provider shows one dialog at a time).
QCoro::Task<> askToReAddFriend(QPointer<ContactProvider> contacts, QPointer<QQuickItem> view, QString userId)
{
    try {
        // QCoro tasks start running at once, so this line is reached while the caller's test of
        // the contacts pointer still holds. Only the dialog itself is waited for.
        auto dialog = contacts->showReAddFriendDialog(view, userId);
        co_await dialog;
    } catch (...) {
        Logger::error(u"重新添加好友失败: "_s + errorText(std::current_exception()), kMediaMessageTag);
    }
}
} // namespace

// Wires in the shared instances. No contact provider is named here, so passesBlockCheck looks one
// up through the view when it needs the dialog.
MediaMessageService::MediaMessageService(QObject *parent)
    : MediaMessageService(Dependencies{.media = MediaService::instance(),
                                       .thumbnails = ThumbnailService::instance(),
                                       .fileApi = FileApi::instance(),
                                       .contactApi = ContactApi::instance(),
                                       .files = FileManager::instance()},
                          parent)
{
}

MediaMessageService::MediaMessageService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_media(dependencies.media)
    , m_thumbnails(dependencies.thumbnails)
    , m_fileApi(dependencies.fileApi)
    , m_contactApi(dependencies.contactApi)
    , m_files(dependencies.files)
    , m_contacts(dependencies.contacts)
{
}

MediaMessageService::~MediaMessageService() = default;

// The strings and the file are taken by value because the coroutine runs on after the caller has
// returned. The chat reference is used only to fill the MediaSend before the first wait; from then
// on the store is reached through send.chat, which can be tested.
QCoro::Task<> MediaMessageService::sendMediaMessage(ChatProvider &chat, QQuickItem *context, QString conversationId,
                                                    MFile file, QString toUserId, QString kind, QString userId)
{
    const QPointer self(this);
    MediaSend send{.chat = &chat,
                   .generation = chat.generation(),
                   .view = context,
                   .conversationId = std::move(conversationId),
                   .file = std::move(file),
                   .toUserId = std::move(toUserId),
                   .kind = std::move(kind),
                   .userId = std::move(userId)};
    // The generation taken at the start is compared with the store's present one. If a send began
    // at generation 4 and the store now says 5, the send stops silently, even though the store
    // object is still there. The lambda refers to locals of this coroutine, so it must not be kept
    // beyond it.
    const std::function<bool()> stillSending = [&self, &send] {
        return self && send.chat && send.chat->generation() == send.generation;
    };

    // Checked before the temporary message is added, so a refused send leaves nothing in the
    // conversation. Without a receiving user id there is nobody to check, and the step is skipped.
    if (!send.toUserId.isEmpty()) {
        auto check = passesBlockCheck(send.view, send.toUserId);
        const bool passed = co_await check;
        if (!passed || !stillSending()) co_return;
    }

    try {
        // Needed before the copy, since the id becomes part of the cached file's name.
        send.tempId = nextTempMessageId();
        auto copy = copyFileToCache(send.file.fileName, send.file.path, send.tempId, send.kind, send.file.bytes);
        // When the copy fails this is the source path itself, not a cache path. finalizeCachePath
        // has to tell the two apart before it moves or removes anything.
        send.cachePath = co_await copy;
        if (!stillSending()) co_return;
        addTempMessage(
            *send.chat,
            QJsonObject{{u"type"_s, send.kind}, {u"path"_s, send.cachePath}, {u"fileName"_s, send.file.fileName}},
            send.conversationId, send.tempId, send.userId);

        // The upload starts in a step of its own, once the echo is drawn.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!stillSending()) co_return;
        auto pipeline = uploadAndSend(send);
        co_await pipeline;
    } catch (...) {
        // Reached by errors that uploadAndSend does not handle itself, such as a missing file or a
        // failed request for the upload ticket. Upload failures are reported there and do not
        // arrive here.
        const QString error = errorText(std::current_exception());
        Logger::error(u"发送媒体消息失败: "_s + error, kMediaMessageTag);
        // A failure caused by a sign-out is not the next user's business.
        if (!stillSending()) co_return;
        // Dropped by the snack bars themselves once the view has no window.
        ThemeExtensions::instance().showErrorSnackBar(send.view, u"发送"_s + kindName(send.kind) + u"失败: "_s + error);
    }
}

// True means the send may go on. False means it was refused, with the user told where a view
// allows it, or that the service went away during the check.
QCoro::Task<bool> MediaMessageService::passesBlockCheck(QPointer<QQuickItem> view, QString toUserId)
{
    const QPointer self(this);
    QJsonObject status;
    try {
        auto check = m_contactApi.checkBlockStatus(toUserId);
        status = co_await check;
    } catch (...) {
        Logger::warning(u"Pre-send block check failed, proceeding with upload: "_s +
                            errorText(std::current_exception()),
                        kMediaMessageTag);
        // A check that could not be made does not hold the send back. The service may be gone by
        // now as well, which is why the caller tests stillSending even after true.
        co_return true;
    }
    if (!self) co_return false;
    // A reply without the "blocked" key reads as false and lets the send pass.
    if (!status.value("blocked"_L1).toBool()) co_return true;

    // The one refusal the user can act on: it offers to add the friend again in place of an error
    // text.
    if (status.value("reason"_L1).toString() == "deletedBy"_L1) {
        if (!view || !view->window()) co_return false;
        AppProviders *providers = AppProviders::of(view);
        // A provider given at construction comes before the one found through the view. With
        // neither, no dialog opens, but the send is still refused.
        const QPointer<ContactProvider> contacts = m_contacts  ? m_contacts.data()
                                                   : providers ? providers->contacts()
                                                               : nullptr;
        // Started without being awaited, so the refusal returns while the dialog is still open.
        // The empty callback has nothing to do with the result.
        if (contacts) QCoro::connect(askToReAddFriend(contacts, view, toUserId), contacts.data(), [] {});
        co_return false;
    }
    const QString message = status.value("message"_L1).toString();
    ThemeExtensions::instance().showErrorSnackBar(view, message.isEmpty() ? kSendFailedText : message);
    co_return false;
}

// Works in a fixed order: measure, ask the server for an upload ticket, settle the cached copy's
// path, upload if the server lacks the file, then send. The MediaSend is this coroutine's own
// copy, so references into it stay valid across the waits.
QCoro::Task<> MediaMessageService::uploadAndSend(MediaSend send)
{
    const QPointer self(this);
    const std::function<bool()> stillSending = [&self, &send] {
        return self && send.chat && send.chat->generation() == send.generation;
    };

    const QString extension = extensionOf(send.file.fileName);
    const QString uploadType = uploadTypeOf(send.kind);
    const QString &sourcePath = send.file.path;
    // The upload reads the picked file and not the cached copy, because finalizeCachePath may
    // rename or remove that copy before the upload begins.
    const UploadData data = uploadDataOf(send.file);
    const qint64 fileSize = sizeOf(data);

    // Stays empty for kinds without a play length and when measuring fails. The message then
    // carries no duration entry, while the upload call is given 0.
    std::optional<int> duration;
    if (hasDuration(send.kind)) {
        try {
            auto measure = m_media.getMediaDuration(sourcePath);
            duration = co_await measure;
        } catch (...) {
            Logger::error(u"获取媒体时长失败: "_s + errorText(std::current_exception()), kMediaMessageTag);
        }
        if (!stillSending()) co_return;
    }
    QJsonObject measured{{u"fileSize"_s, fileSize}};
    if (duration) measured.insert(u"duration"_s, *duration);
    updateTempMessageContent(*send.chat, send.conversationId, measured, send.tempId);

    auto ticketRequest = m_fileApi.requestFileUrl(data, uploadType, false, extension);
    const QJsonObject reply = co_await ticketRequest;
    if (!stillSending()) co_return;

    // The server holds an identical file already: nothing is uploaded.
    const bool alreadyStored = carries(reply, "objectId"_L1) && carries(reply, "url"_L1);
    // A missing "formData" object yields an empty key here rather than an error, and
    // finalizeCachePath then leaves the path as it is.
    const QString storageKey = alreadyStored ? reply.value("url"_L1).toString()
                                             : reply.value("formData"_L1).toObject().value("key"_L1).toString();
    const QString finalPath = finalizeCachePath(send.cachePath, storageKey, send.kind);
    if (finalPath != send.cachePath)
        updateTempMessageContent(*send.chat, send.conversationId, {{u"path"_s, finalPath}}, send.tempId);

    QJsonObject content{{u"type"_s, send.kind}, {u"path"_s, finalPath}, {u"fileSize"_s, fileSize}};
    // Images go out without a name, although the temporary message was created with one.
    if (send.kind != "image"_L1) content.insert(u"fileName"_s, send.file.fileName);
    if (duration) content.insert(u"duration"_s, *duration);

    if (alreadyStored) {
        content.insert(u"url"_s, reply.value("url"_L1));
        // Here a missing thumbnail is written as an explicit null; in the upload branch the entry
        // is left out instead.
        content.insert(u"thumbnail"_s, carries(reply, "thumbnail"_L1) ? reply.value("thumbnail"_L1) : QJsonValue());
    } else {
        content.insert(u"url"_s, storageKey);
        // Made before the main upload because uploadFileAsync passes the thumbnail along with the
        // file.
        auto thumbnailUpload = makeThumbnail(send.kind, sourcePath);
        std::optional<QString> thumbnail = co_await thumbnailUpload;
        if (!stillSending()) co_return;
        // An empty result is treated as no thumbnail, so neither the message nor the upload gets
        // an empty string.
        if (thumbnail && thumbnail->isEmpty()) thumbnail.reset();
        if (thumbnail) {
            content.insert(u"thumbnail"_s, *thumbnail);
            updateTempMessageContent(*send.chat, send.conversationId, {{u"thumbnail"_s, *thumbnail}}, send.tempId);
        }

        // Failure comes in two forms: an exception, shown to the user with its text, and a plain
        // false when the server returned no record, which uploadFileAsync has already logged. Both
        // update the message's status and stop before the send.
        bool uploaded = false;
        try {
            auto upload = uploadFileAsync(*send.chat, duration.value_or(0), data, reply.value("fileHash"_L1).toString(),
                                          send.file.fileName, uploadType, sourcePath, send.tempId, thumbnail, reply);
            uploaded = co_await upload;
        } catch (...) {
            const QString error = errorText(std::current_exception());
            Logger::error(u"上传文件失败: "_s + error, kMediaMessageTag);
            if (!stillSending()) co_return;
            updateMessageStatus(*send.chat, send.conversationId, send.tempId);
            ThemeExtensions::instance().showErrorSnackBar(send.view, u"上传文件失败: "_s + error);
            // Returned and not rethrown, or sendMediaMessage would show a second snack bar for the
            // same failure.
            co_return;
        }
        if (!stillSending()) co_return;
        if (!uploaded) {
            updateMessageStatus(*send.chat, send.conversationId, send.tempId);
            co_return;
        }
    }

    content.remove("bytes"_L1);
    // The message shown takes the content it goes out with: a failed send
    // resent by hand sends the message's own content, url included.
    updateTempMessageContent(*send.chat, send.conversationId, content, send.tempId);
    // False: the store has marked the message "failed" already.
    auto sending =
        send.chat->sendMessageWithTempId(content, send.conversationId, send.tempId, send.toUserId, send.userId);
    co_await sending;
}

// Gives no value for kinds other than image and video, and also when making or uploading the
// thumbnail fails; uploadAndSend then carries on without one.
QCoro::Task<std::optional<QString>> MediaMessageService::makeThumbnail(QString kind, QString sourcePath)
{
    const bool video = kind == "video"_L1;
    if (!video && kind != "image"_L1) co_return std::nullopt;
    try {
        if (video) {
            auto upload = m_thumbnails.generateAndUploadVideoThumbnail(false, sourcePath);
            co_return co_await upload;
        }
        auto upload = m_thumbnails.generateAndUploadImageThumbnail(false, sourcePath);
        co_return co_await upload;
    } catch (...) {
        Logger::error((video ? u"生成或上传视频缩略图失败: "_s : u"生成或上传图片缩略图失败: "_s) +
                          errorText(std::current_exception()),
                      kMediaMessageTag);
    }
    co_return std::nullopt;
}

// Returns the path of the cached copy, or the source path when no copy could be made, so a full
// disk does not stop the send. No member is used after the wait, so the task can finish after the
// service is gone.
QCoro::Task<QString> MediaMessageService::copyFileToCache(QString fileName, QString sourcePath, QString tempId,
                                                          QString kind, std::optional<QByteArray> bytes,
                                                          QString targetPath)
{
    try {
        const QString cacheDir = m_files.getCacheDirectory(cacheTypeOf(kind));
        // A target given by the caller is taken as it stands, and then even an empty cache folder
        // is no obstacle.
        if (targetPath.isEmpty()) {
            if (cacheDir.isEmpty()) throw TextError(u"no cache folder for "_s + kind);
            const QString month = toLocalTime(now()).toString(u"yyyy-MM"_s);
            // The id keeps two sends of the same file name apart: id 7 with the name "a:b.png" is
            // stored as "sent_7_a_b.png" in the month's folder.
            targetPath = cacheDir + u'/' + month + u"/sent_"_s + tempId + u'_' + safeFileName(fileName);
        }
        // The bytes are moved, but the source path is copied because the fallback at the end still
        // returns it.
        auto copy = copyInBackground(sourcePath, targetPath, std::move(bytes));
        co_return co_await copy;
    } catch (...) {
        Logger::warning(u"保存文件到缓存路径失败，回退使用原路径: "_s + errorText(std::current_exception()),
                        kMediaMessageTag);
    }
    co_return sourcePath;
}

// Moves the cached copy to the place that belongs to its storage key and returns the path the
// message should use from now on. When there is nothing to move, or the move fails, that is the
// old path, so the message keeps pointing at the file it had.
QString MediaMessageService::finalizeCachePath(const QString &cachePath, const QString &storageKey, const QString &kind)
{
    if (storageKey.isEmpty() || cachePath.isEmpty()) return cachePath;
    try {
        const CacheFileType type = cacheTypeOf(kind);
        // Never below the kind's cache folder, whatever the key holds.
        const QString target = m_files.generateLocalPath(type, storageKey);
        if (target.isEmpty()) throw TextError(u"no cache folder for "_s + kind);
        if (target == cachePath) return cachePath;
        // A copy that could not be made left the user's own file here: it stays where it is.
        if (!isInside(cachePath, m_files.getCacheDirectory(type))) return cachePath;
        if (!QFileInfo::exists(cachePath)) return cachePath;
        const QString targetDir = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(targetDir)) throw TextError(u"cannot create "_s + targetDir);
        // A file already stands under this storage key, so the fresh copy is redundant and is
        // dropped. The test also has to precede the rename, since QFile does not rename over an
        // existing file.
        if (QFileInfo::exists(target)) {
            QFile::remove(cachePath);
        } else {
            QFile cached(cachePath);
            if (!cached.rename(target)) throw TextError(u"cannot move to %1: %2"_s.arg(target, cached.errorString()));
        }
        return target;
    } catch (const std::exception &error) {
        Logger::warning(u"移动缓存文件到最终路径失败，保留原路径: "_s + errorText(error), kMediaMessageTag);
    }
    return cachePath;
}

void MediaMessageService::addTempMessage(ChatProvider &chat, const QJsonObject &content, const QString &conversationId,
                                         const QString &tempId, const QString &userId)
{
    // The message starts out as "uploading"; later steps find it again by its temporary id.
    chat.addLocalMessage(conversationId, localMessage(tempId, conversationId, userId, content, kUploadingStatus));
}

void MediaMessageService::updateTempMessageContent(ChatProvider &chat, const QString &conversationId,
                                                   const QJsonObject &entries, const QString &tempId)
{
    chat.updateTempMessageContent(conversationId, tempId, entries);
}

void MediaMessageService::updateMessageStatus(ChatProvider &chat, const QString &conversationId, const QString &tempId)
{
    chat.updateMessageStatus(conversationId, tempId);
}

// Returns true once the server has returned a file record and false when the request ended without
// one; request errors are thrown on to the caller. The store's progress entry is cleared in each
// of these cases.
QCoro::Task<bool> MediaMessageService::uploadFileAsync(ChatProvider &chat, int duration, UploadData file,
                                                       QString fileHash, QString fileName, QString uploadType,
                                                       QString sourcePath, QString tempId,
                                                       std::optional<QString> thumbnail, QJsonObject reply)
{
    // Taken before the first wait, because a plain reference could not tell whether the store has
    // since been destroyed.
    const QPointer<ChatProvider> store(&chat);
    // Shared with the progress callback, which the REST client keeps until the request ends.
    const auto lastPercent = std::make_shared<int>(0);
    UploadFileOptions options;
    // Captures no pointer to the service, only values of its own, so progress can still be
    // reported if the service goes away during the upload.
    options.onSendProgress = [store, tempId, lastPercent](qint64 sentBytes, qint64 totalBytes) {
        if (store) reportUploadProgress(*store, tempId, sentBytes, totalBytes, *lastPercent);
    };
    std::optional<QJsonObject> record;
    try {
        // The parameters are not needed again and are moved into the request; the source path
        // stays behind for the log line below.
        auto upload = m_fileApi.uploadFile(duration, std::move(file), std::move(fileHash), std::move(fileName),
                                           std::move(uploadType), false, std::move(thumbnail), std::move(reply),
                                           std::move(options));
        record = co_await upload;
    } catch (...) {
        if (store) store->clearUploadProgress(tempId);
        throw;
    }
    if (store) store->clearUploadProgress(tempId);
    if (!record) {
        Logger::error(u"上传文件失败，服务器未返回文件记录: "_s + sourcePath, kMediaMessageTag);
        co_return false;
    }
    co_return true;
}

void MediaMessageService::reportUploadProgress(ChatProvider &chat, const QString &tempId, qint64 sentBytes,
                                               qint64 totalBytes, int &lastPercent)
{
    // Without a known total there is no percentage to work out, and a zero would be divided by.
    if (totalBytes <= 0) return;
    // The cast drops the fraction: 999 of 1000 bytes is 99.9 and shows as 99, so 100 is not shown
    // early by rounding. Dividing as integers would give 0 until the last byte.
    const int percent = int(double(sentBytes) / double(totalBytes) * 100);
    chat.updateUploadProgress(tempId, percent);
    // The store hears of each report, but the log gets a line only when the whole percentage
    // changes. As the count starts at 0, the first reports below 1 percent are not logged.
    if (percent == lastPercent) return;
    lastPercent = percent;
    Logger::info(u"上传进度 %1: %2%"_s.arg(tempId).arg(percent), kMediaMessageTag);
}
