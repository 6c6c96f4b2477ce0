/*
 * Carries out the file actions of a message bubble: copy, download, save, open, show in folder,
 * clear the cache and drag out. fileReferenceFor() describes the file as a map for QML, and run()
 * takes that map back together with an action name and starts the matching coroutine. A drag has
 * its own path, from beginDragOut() through a local copy of the file to startSystemDrag(). Since a
 * bubble may be destroyed or the sign-in may change while a coroutine waits, the longer ones note
 * a QPointer to the bubble and the chat store's generation before the wait and check them after
 * it.
 */
#include "features/chat/widgets/message_file_actions.h"

#include "core/api/api_service.h"
#include "core/models/message_model.h"
#include "core/providers/app_providers.h"
#include "core/services/file_manager.h"
#include "core/services/file_opener.h"
#include "core/services/media_save_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/file_clipboard_mime.h"
#include "shared/constants/theme_extensions.h"

#include <QCoroCore>
#include <QDrag>
#include <QMimeData>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageBubbleTag = u"MessageBubble"_s;

// Null means the shared instance. These pointers own nothing, so whoever sets them must keep the
// objects alive and set them back to null before destroying them.
FileManager *g_fileActionsFileManager = nullptr;
ApiService *g_fileActionsApi = nullptr;
MediaSaveService *g_fileActionsSaveService = nullptr;

// No value means the kind has no file to act on, as with "text". fileReferenceFor() relies on this
// to turn such messages away.
std::optional<CacheFileType> fileActionsCacheTypeOf(const QString &kind)
{
    if (kind == "image"_L1) return CacheFileType::image;
    if (kind == "video"_L1) return CacheFileType::video;
    if (kind == "file"_L1) return CacheFileType::file;
    if (kind == "music"_L1) return CacheFileType::music;
    if (kind == "audio"_L1) return CacheFileType::audio;
    return std::nullopt;
}

// The way back from the name that fileReferenceFor() puts into its map. A missing or unknown name
// gives none, and run() then does nothing.
std::optional<CacheFileType> fileActionsCacheTypeNamed(const QString &name)
{
    for (const auto type : CacheFileType::values())
        if (CacheFileType(type).name() == name) return CacheFileType(type);
    return std::nullopt;
}
} // namespace

// The chat store an action began under, while it is still that sign-in's.
struct MessageFileActionsStore
{
    QPointer<ChatProvider> chat;
    quint64 generation = 0;

    // An action begun under generation 4 gets null here once the store is at 5, and also when the
    // store is destroyed or was absent at the start. It must be asked again after each wait,
    // because a pointer kept from before may be out of date.
    ChatProvider *current() const { return chat && chat->generation() == generation ? chat.data() : nullptr; }
};

MessageFileActions::MessageFileActions(QQuickItem *parent)
    : QQuickItem(parent)
{
}

MessageFileActions::~MessageFileActions() = default;

void MessageFileActions::setServicesForTesting(FileManager *fileManager, ApiService *apiService,
                                               MediaSaveService *saveService)
{
    g_fileActionsFileManager = fileManager;
    g_fileActionsApi = apiService;
    g_fileActionsSaveService = saveService;
}

FileManager &MessageFileActions::fileManager()
{
    return g_fileActionsFileManager ? *g_fileActionsFileManager : FileManager::instance();
}

ApiService &MessageFileActions::apiService()
{
    return g_fileActionsApi ? *g_fileActionsApi : ApiService::instance();
}

MediaSaveService &MessageFileActions::saveService()
{
    return g_fileActionsSaveService ? *g_fileActionsSaveService : MediaSaveService::instance();
}

ChatProvider *MessageFileActions::chatStore() const
{
    // The item can be without providers, so callers have to expect null.
    AppProviders *providers = AppProviders::of(this);
    return providers ? providers->chat() : nullptr;
}

QString MessageFileActions::lastSegment(const QString &text)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text: "a/b.png" gives
    // "b.png" and "b.png" stays as it is. A text that ends in a slash gives an empty name.
    return text.mid(text.lastIndexOf(u'/') + 1);
}

MessageFileReference MessageFileActions::fileReference(const MessageModel &message, bool isOwn) const
{
    const QJsonObject &content = message.content;
    const QString kind = content.value("type"_L1).toString();
    const QString path = content.value("path"_L1).toString();
    MessageFileReference reference;
    reference.url = content.value("url"_L1).toString();
    reference.fileName = content.value("fileName"_L1).toString();
    // The fallback only matters to direct callers, as fileReferenceFor() has already turned away
    // kinds without a cache type.
    reference.cacheType = fileActionsCacheTypeOf(kind).value_or(CacheFileType::file);
    if (kind == "image"_L1 || kind == "video"_L1)
        // Another user's "path" names a file on their machine, never on this one.
        reference.fileKey = isOwn && !path.isEmpty() ? path : apiService().parseFileURL(reference.url);
    else if (kind == "file"_L1)
        reference.fileKey = !path.isEmpty() ? path : reference.url;
    else
        reference.fileKey = path;
    // Looked up by key and then by url, as the cached copy may be known under either one.
    reference.localPath = resolveLocalCachedPath(reference.fileKey, reference.url);
    // Decides whether the menu may offer to clear the cache: a local path can also be the sender's
    // original file, which must not be deleted.
    reference.localPathInCache = isCacheCopy(reference.localPath);
    return reference;
}

QVariantMap MessageFileActions::fileReferenceFor(const QVariant &message, bool isOwn) const
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return {};
    const MessageModel model = message.value<MessageModel>();
    // An empty map, not one with empty fields, is what a message without a file gives. Passed on
    // to run(), it has no cache type and so starts nothing.
    if (!fileActionsCacheTypeOf(model.content.value("type"_L1).toString())) return {};
    const MessageFileReference reference = fileReference(model, isOwn);
    return {
        {u"fileKey"_s, reference.fileKey},     {u"url"_s, reference.url},
        {u"fileName"_s, reference.fileName},   {u"cacheType"_s, reference.cacheType.name()},
        {u"localPath"_s, reference.localPath}, {u"canClearCache"_s, reference.localPathInCache},
    };
}

QString MessageFileActions::resolveLocalCachedPath(const QString &key, const QString &other) const
{
    FileManager &files = fileManager();
    // An entry that exists but has an empty path counts as not found, so the second name still
    // gets its turn. An empty result means that there is no local file.
    if (!key.isEmpty())
        if (const std::optional<QString> path = files.getCachedFilePath(key); path && !path->isEmpty()) return *path;
    if (!other.isEmpty())
        if (const std::optional<QString> path = files.getCachedFilePath(other); path && !path->isEmpty()) return *path;
    return {};
}

bool MessageFileActions::isCacheCopy(const QString &localPath) const
{
    return !localPath.isEmpty() && fileManager().isInCache(localPath);
}

QCoro::Task<> MessageFileActions::downloadMediaToCache(QString fileKey, QString url, QString fileName,
                                                       CacheFileType cacheType, QString messageId)
{
    const QPointer<MessageFileActions> self(this);
    ChatProvider *chat = chatStore();
    // Taken before the first wait, so that it records the sign-in under which the user asked for
    // the download.
    const MessageFileActionsStore store{chat, chat ? chat->generation() : 0};
    try {
        // The url is preferred because the key may be a path on the sender's machine. The same
        // source serves the cache check and the download, so both speak of the same file.
        const QString source = url.isEmpty() ? fileKey : url;
        if (fileManager().isFileCached(source)) {
            ThemeExtensions::instance().showSuccessSnackBar(this, u"文件已在缓存中"_s);
            co_return;
        }
        const QString name = fileName.isEmpty() ? lastSegment(fileKey) : fileName;
        FileOpener::DownloadOptions options;
        // Holds copies of the store and the id and not the bubble, so progress goes on being
        // recorded after the bubble has left the list. A fraction of 0.376 is passed on as 38.
        options.onProgress = [store, messageId](double fraction) {
            if (ChatProvider *provider = store.current())
                provider->updateDownloadProgress(messageId, int(std::lround(fraction * 100)));
        };
        const bool ok = co_await FileOpener::downloadAndOpenFile(this, source, name, cacheType, false, options);
        ChatProvider *provider = store.current();
        // Cleared before the result is looked at, so that a failed download doesn't leave its last
        // percentage on the message.
        if (provider) provider->clearDownloadProgress(messageId);
        if (!provider || !ok) co_return;
        // The other views of the file look again even when this bubble has left the list meanwhile.
        provider->notifyCacheStatusChanged();
        if (self) ThemeExtensions::instance().showSuccessSnackBar(this, u"文件已下载到缓存"_s);
    } catch (const std::exception &error) {
        Logger::error(u"下载到缓存失败: "_s + errorText(error), kMessageBubbleTag);
        if (ChatProvider *provider = store.current()) provider->clearDownloadProgress(messageId);
        // The log entry is written in any case, but the user is told only while the bubble exists
        // and the sign-in is still the one that asked.
        if (self && store.current())
            ThemeExtensions::instance().showErrorSnackBar(this, u"下载失败: "_s + errorText(error));
    }
}

QCoro::Task<> MessageFileActions::saveMediaToOtherPath(MessageModel message, QString fileKey, QString url,
                                                       QString fileName, CacheFileType cacheType)
{
    // The bubble can go away while the save is under way, and the error message below needs a live
    // item to show itself on.
    const QPointer<MessageFileActions> self(this);
    const QString messageId = message.objectId;
    try {
        MediaSaveService &service = saveService();
        switch (cacheType) {
        case CacheFileType::image:
            co_await service.saveImage(this, fileKey, url, messageId);
            break;
        case CacheFileType::video:
            co_await service.saveVideo(this, fileKey, url, messageId);
            break;
        // Plain files and music take the same route as audio, the only one of the three that is
        // given the file name.
        case CacheFileType::file:
        case CacheFileType::audio:
        case CacheFileType::music:
            co_await service.saveAudio(this, fileKey, url, fileName, messageId);
            break;
        }
    } catch (const std::exception &error) {
        // The general word stays in place for music, whose case below leaves it unchanged.
        QString label = u"媒体"_s;
        switch (cacheType) {
        case CacheFileType::file:
            label = u"文件"_s;
            break;
        case CacheFileType::image:
            label = u"图片"_s;
            break;
        case CacheFileType::video:
            label = u"视频"_s;
            break;
        case CacheFileType::audio:
            label = u"音频"_s;
            break;
        case CacheFileType::music:
            break;
        }
        const QString text = u"保存"_s + label + u"失败: "_s + errorText(error);
        // Only a failed video save is also logged here; for the other types this code just shows
        // the message.
        if (cacheType == CacheFileType::video) Logger::error(text, u"MediaMessageService"_s);
        if (self) ThemeExtensions::instance().showErrorSnackBar(this, text);
    }
}

QCoro::Task<> MessageFileActions::copyFileToClipboard(QString fileKey, QString url, QString fileName,
                                                      CacheFileType cacheType)
{
    const QPointer<MessageFileActions> self(this);
    ChatProvider *chat = chatStore();
    const MessageFileActionsStore store{chat, chat ? chat->generation() : 0};
    try {
        // When a local copy exists there is nothing to wait for, and the code goes straight to the
        // clipboard without asking for the chat store.
        QString local = resolveLocalCachedPath(fileKey, url);
        if (local.isEmpty()) {
            const QString name = fileName.isEmpty() ? lastSegment(fileKey) : fileName;
            // Arguments named first: GCC 12 destroys temporaries built inside a co_await twice.
            const QString source = url.isEmpty() ? fileKey : url;
            const FileOpener::DownloadOptions noOptions;
            const bool ok = co_await FileOpener::downloadAndOpenFile(this, source, name, cacheType, false, noOptions);
            // A changed sign-in ends the copy silently, so that a file fetched for one user
            // doesn't land on the clipboard under another.
            if (!store.current()) co_return;
            // Comes before the check of the bubble because the new cached copy concerns other
            // views too, even when this bubble is gone.
            if (ok) store.current()->notifyCacheStatusChanged();
            if (!self) co_return;
            if (!ok) {
                ThemeExtensions::instance().showErrorSnackBar(this, u"文件下载失败，无法复制"_s);
                co_return;
            }
            // The download reports only success or failure, so the path has to be looked up again.
            local = resolveLocalCachedPath(fileKey, url);
        }
        // Also reached after a successful download whose file is found under neither the key nor
        // the url.
        if (local.isEmpty()) {
            ThemeExtensions::instance().showErrorSnackBar(this, u"未找到本地文件，无法复制"_s);
            co_return;
        }
        if (FileClipboardMime::putOnClipboard(local))
            ThemeExtensions::instance().showSuccessSnackBar(this, u"文件已复制，可在文件管理器中粘贴"_s);
        else
            ThemeExtensions::instance().showErrorSnackBar(this, u"复制文件到剪贴板失败"_s);
    } catch (const std::exception &error) {
        Logger::error(u"复制文件到剪贴板失败: "_s + errorText(error), kMessageBubbleTag);
        if (self) ThemeExtensions::instance().showErrorSnackBar(this, u"复制文件失败: "_s + errorText(error));
    }
}

QCoro::Task<> MessageFileActions::openFileWithExternalApp(QString fileKey)
{
    co_await FileOpener::openFile(this, fileKey, true);
}

QCoro::Task<> MessageFileActions::showInFolder(QString localPath)
{
    co_await FileOpener::openContainingFolder(this, localPath);
}

// The body has no co_await and so runs to its end within the call, which is why it uses the bubble
// without a QPointer. A file outside the cache is left alone without a message to the user.
QCoro::Task<> MessageFileActions::clearFileCache(QString localPath)
{
    try {
        FileManager &files = fileManager();
        // A sender's own original is not a copy of the cache: deleting nothing is not a cleared cache.
        if (localPath.isEmpty() || !files.isInCache(localPath)) {
            Logger::warning(u"Not a copy of the cache, left in place: "_s + localPath, kMessageBubbleTag);
            co_return;
        }
        files.deleteCachedFileByUrl(localPath);
        ThemeExtensions::instance().showSuccessSnackBar(this, u"缓存已清除"_s);
        // Raised before the signal, so that whoever reads the version in response already gets the
        // new one. The chat store then tells the other views.
        ++m_cacheVersion;
        emit cacheVersionChanged();
        if (ChatProvider *chat = chatStore()) chat->notifyCacheStatusChanged();
    } catch (const std::exception &error) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"清除缓存失败: "_s + errorText(error));
    }
}

// The reference is expected to be a map made by fileReferenceFor(), read here by the same keys.
// The coroutines get their arguments by value because they go on after this call has returned. An
// action name that matches none of the branches does nothing.
void MessageFileActions::run(const QString &action, const QVariant &message, const QVariantMap &reference)
{
    const QString fileKey = reference.value(u"fileKey"_s).toString();
    const QString url = reference.value(u"url"_s).toString();
    const QString fileName = reference.value(u"fileName"_s).toString();
    const QString localPath = reference.value(u"localPath"_s).toString();
    const std::optional<CacheFileType> cacheType =
        fileActionsCacheTypeNamed(reference.value(u"cacheType"_s).toString());
    // A value of another type gives an empty message, so a download or save then runs with an
    // empty message id.
    const MessageModel model =
        message.metaType() == QMetaType::fromType<MessageModel>() ? message.value<MessageModel>() : MessageModel{};
    if (!cacheType) return;
    if (action == "copy"_L1)
        QCoro::connect(copyFileToClipboard(fileKey, url, fileName, *cacheType), this, [] {});
    else if (action == "download"_L1)
        QCoro::connect(downloadMediaToCache(fileKey, url, fileName, *cacheType, model.objectId), this, [] {});
    else if (action == "saveAs"_L1)
        QCoro::connect(saveMediaToOtherPath(model, fileKey, url, fileName, *cacheType), this, [] {});
    else if (action == "open"_L1)
        QCoro::connect(openFileWithExternalApp(fileKey), this, [] {});
    else if (action == "showInFolder"_L1)
        QCoro::connect(showInFolder(localPath), this, [] {});
    else if (action == "clearCache"_L1)
        QCoro::connect(clearFileCache(localPath), this, [] {});
}

// Chooses the path by the same rules as fileReference(), which have to be changed together. Audio
// is the exception: it has a file reference but can't be dragged out, so it ends in the last
// branch with none.
std::optional<MessageDragOutInfo> MessageFileActions::dragOutInfo(const QString &kind, const QJsonObject &content,
                                                                  bool isOwn, const ApiService &api)
{
    const QString path = content.value("path"_L1).toString();
    const QString url = content.value("url"_L1).toString();
    MessageDragOutInfo info;
    info.fileName = content.value("fileName"_L1).toString();
    info.url = url;
    if (kind == "image"_L1 || kind == "video"_L1) {
        info.cacheType = kind == "image"_L1 ? CacheFileType::image : CacheFileType::video;
        info.path = isOwn && !path.isEmpty() ? path : api.parseFileURL(url);
    } else if (kind == "file"_L1) {
        info.cacheType = CacheFileType::file;
        info.path = !path.isEmpty() ? path : url;
    } else if (kind == "music"_L1) {
        info.cacheType = CacheFileType::music;
        info.path = path;
    } else {
        return std::nullopt;
    }
    return info;
}

// An empty string stands for every way of having no file to drag: nothing to fetch, a failed
// download, a changed sign-in or a bubble that is gone. The caller needs only that one check.
QCoro::Task<QString> MessageFileActions::ensureLocalFileForDrag(MessageDragOutInfo info)
{
    const QPointer<MessageFileActions> self(this);
    ChatProvider *chat = chatStore();
    const MessageFileActionsStore store{chat, chat ? chat->generation() : 0};
    try {
        const QString local = resolveLocalCachedPath(info.path, info.url);
        if (!local.isEmpty()) co_return local;
        const QString source = !info.url.isEmpty() ? info.url : info.path;
        if (source.isEmpty()) co_return QString();
        // Taken from source and not from info.path, so the name belongs to the address that is
        // really fetched.
        const QString name = !info.fileName.isEmpty() ? info.fileName : lastSegment(source);
        // Arguments named first: GCC 12 destroys temporaries built inside a co_await twice.
        const QString fullUrl = apiService().parseFileURL(source);
        const CacheFileType cacheType = info.cacheType;
        const FileManager::ProgressCallback noProgress;
        const std::optional<QString> result =
            co_await fileManager().getCachedOrDownload(name, cacheType, fullUrl, noProgress);
        if (!result || result->isEmpty()) co_return QString();
        // A file that arrives after the sign-in changed is not handed on, even though it has been
        // downloaded.
        if (!store.current()) co_return QString();
        store.current()->notifyCacheStatusChanged();
        // A bubble gone meanwhile starts no drag.
        if (!self) co_return QString();
        co_return *result;
    } catch (const std::exception &error) {
        // Logged only: the drag just doesn't start, and the user sees no error message.
        Logger::error(u"拖出文件前准备本地文件失败: "_s + errorText(error), kMessageBubbleTag);
    }
    co_return QString();
}

void MessageFileActions::beginDragOut(const QVariant &message, bool isOwn)
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return;
    const MessageModel model = message.value<MessageModel>();
    const std::optional<MessageDragOutInfo> info =
        dragOutInfo(model.content.value("type"_L1).toString(), model.content, isOwn, apiService());
    if (!info) return;
    // Each drag gets a number of its own. If drag 2 begins while drag 1 still waits for its file,
    // the pending number is 2, so drag 1 finds a mismatch when it resumes and ends.
    m_pendingDrag = ++m_dragCounter;
    QCoro::connect(prepareDragOut(*info, m_pendingDrag), this, [] {});
}

void MessageFileActions::cancelDragOut()
{
    // Doesn't stop a download that is running. It only makes the waiting coroutine drop the
    // result, because 0 matches no drag's number.
    m_pendingDrag = 0;
}

QCoro::Task<> MessageFileActions::prepareDragOut(MessageDragOutInfo info, quint64 drag)
{
    const QPointer<MessageFileActions> self(this);
    // The wait can last as long as a download, so nothing known about the bubble before it may be
    // relied on after it.
    const QString localPath = co_await ensureLocalFileForDrag(info);
    // The bubble is gone, the pointer was let go, or another drag began meanwhile.
    if (!self || m_pendingDrag != drag) co_return;
    m_pendingDrag = 0;
    if (localPath.isEmpty()) co_return;
    const QString name = dragSuggestedName(info, localPath);
    // From the event loop: the system drag runs its own loop until the drop.
    QMetaObject::invokeMethod(
        this, [this, localPath, name] { startSystemDrag(localPath, name); }, Qt::QueuedConnection);
}

void MessageFileActions::startSystemDrag(const QString &localPath, const QString &suggestedName)
{
    // Sent before the drag begins, since exec() below returns only after it has ended.
    emit dragOutStarting(localPath, suggestedName);
    // Qt deletes the drag once it is over (on X11 only after the drop's exchange ends).
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // A drop target expects a file URL, and fromLocalFile() also escapes characters in the path
    // that would otherwise have a meaning in a URL.
    mime->setUrls({QUrl::fromLocalFile(localPath)});
    // The drag takes ownership of the MIME data, so it must not be deleted here.
    drag->setMimeData(mime);
    // Only copying is offered, so a drop target isn't invited to move away the cached file or the
    // sender's original.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

QString MessageFileActions::dragSuggestedName(const MessageDragOutInfo &info, const QString &localPath)
{
    if (!info.fileName.isEmpty()) return info.fileName;
    // Accepts both separators: in "C:\tmp\a.png" there is no slash (-1) and the last backslash is
    // at 6, so the name starts at 7 and is "a.png". With neither, the cut is -1 and the whole text
    // is the name.
    const qsizetype cut = qMax(localPath.lastIndexOf(u'/'), localPath.lastIndexOf(u'\\'));
    return localPath.mid(cut + 1);
}
