#pragma once

#include "core/models/cache_file_type.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class ApiService;
class ChatProvider;
class FileManager;
class MediaSaveService;
struct MessageModel;

// The file of a message as its menu acts on it, taken when the menu opens.
struct MessageFileReference
{
    // Where the file is looked up and opened: an own picture's or video's
    // local path, else the full URL; a file's path, else its URL; a voice or
    // music message's path, else nothing.
    QString fileKey;
    QString url;
    QString fileName;
    CacheFileType cacheType = CacheFileType::file;
    // The cached copy when the menu opened; empty when there is none.
    QString localPath;
    // The cached copy is the cache's own (not a sender's original file).
    bool localPathInCache = false;
};

// What dragging a message's file out of the window needs.
struct MessageDragOutInfo
{
    QString fileName;
    CacheFileType cacheType = CacheFileType::file;
    // The local path or full URL to look the file up under.
    QString path;
    QString url;
};

// The file actions of one message bubble: download into the cache, save as,
// copy to the clipboard, open, show in the folder, clear the cached copy, and
// the local file a drag out of the window carries. Placed in the bubble, it is
// the context of its snack bars and of the services' own; an action that
// outlives the bubble (or the session it began under) stops quietly after the
// wait at which it noticed, only clearing the download progress it set.
class MessageFileActions : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Raised when the cached copy has been cleared; the bubble's file view is keyed with it.
    Q_PROPERTY(int cacheVersion READ cacheVersion NOTIFY cacheVersionChanged)

public:
    explicit MessageFileActions(QQuickItem *parent = nullptr);
    ~MessageFileActions() override;

    int cacheVersion() const { return m_cacheVersion; }

    // The file reference of `message` for a menu; none for kinds without a file.
    MessageFileReference fileReference(const MessageModel &message, bool isOwn) const;
    // The same for QML: {fileKey, url, fileName, cacheType (its name), localPath, canClearCache}; {} for none.
    Q_INVOKABLE QVariantMap fileReferenceFor(const QVariant &message, bool isOwn) const;

    // The cached copy of `key`, else of `other`; empty for none.
    QString resolveLocalCachedPath(const QString &key, const QString &other) const;
    // `localPath` is a copy inside the cache (not a sender's original file).
    bool isCacheCopy(const QString &localPath) const;

    // "下载到本地": the file into the cache, its percentage under `messageId`.
    QCoro::Task<> downloadMediaToCache(QString fileKey, QString url, QString fileName, CacheFileType cacheType,
                                       QString messageId);
    // "另存为" through the media save service of the kind.
    QCoro::Task<> saveMediaToOtherPath(MessageModel message, QString fileKey, QString url, QString fileName,
                                       CacheFileType cacheType);
    // "复制文件": the file (downloaded first when missing) on the clipboard.
    QCoro::Task<> copyFileToClipboard(QString fileKey, QString url, QString fileName, CacheFileType cacheType);
    // "用其他应用打开".
    QCoro::Task<> openFileWithExternalApp(QString fileKey);
    // "文件夹中显示".
    QCoro::Task<> showInFolder(QString localPath);
    // "清除缓存": only a copy inside the cache is deleted; a sender's original
    // file is not the cache's, so nothing is claimed for it.
    QCoro::Task<> clearFileCache(QString localPath);

    // The menu's entries from QML, run without waiting. `reference` is what fileReferenceFor() gave.
    Q_INVOKABLE void run(const QString &action, const QVariant &message, const QVariantMap &reference);

    // Drag-out of image, video, file and music contents; none for every other kind.
    static std::optional<MessageDragOutInfo> dragOutInfo(const QString &kind, const QJsonObject &content, bool isOwn,
                                                         const ApiService &api);
    // The local file a drag carries, fetched into the cache first when
    // missing; empty when it cannot be had.
    QCoro::Task<QString> ensureLocalFileForDrag(MessageDragOutInfo info);
    // The name a dropped file is proposed under: the file name, else the
    // last segment of the local path, split at "/" or "\".
    static QString dragSuggestedName(const MessageDragOutInfo &info, const QString &localPath);

    // A drag out of the window began on the content of `message` (a
    // MessageModel value): once its file is at hand locally, and unless
    // cancelDragOut() came first (the pointer was let go), the system drag
    // starts, carrying the file's URL for copying. Nothing is dragged for
    // other kinds, nor when the file cannot be had.
    Q_INVOKABLE void beginDragOut(const QVariant &message, bool isOwn);
    Q_INVOKABLE void cancelDragOut();

    // Tests: the services the actions use from now on; null restores the process instances.
    static void setServicesForTesting(FileManager *fileManager, ApiService *apiService, MediaSaveService *saveService);
    // The REST client whose file address the message views resolve against.
    static ApiService &apiService();

signals:
    void cacheVersionChanged();
    // The system drag is about to start with the file at `localPath`, proposed as `suggestedName`.
    void dragOutStarting(const QString &localPath, const QString &suggestedName);

private:
    static FileManager &fileManager();
    static MediaSaveService &saveService();
    // The chat store of the window, and its sign-in generation.
    ChatProvider *chatStore() const;
    static QString lastSegment(const QString &text);

    QCoro::Task<> prepareDragOut(MessageDragOutInfo info, quint64 drag);
    void startSystemDrag(const QString &localPath, const QString &suggestedName);

    int m_cacheVersion = 0;
    // The drag being prepared; 0 while none is (raised by every begin and cancel).
    quint64 m_pendingDrag = 0;
    quint64 m_dragCounter = 0;
};
