#pragma once

#include "core/api/upload_data.h"
#include "core/models/mfile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ChatProvider;
class ContactApi;
class ContactProvider;
class FileApi;
class FileManager;
class MediaService;
class QQuickItem;
class ThumbnailService;

struct MediaMessageServiceDependencies
{
    MediaService &media;
    ThumbnailService &thumbnails;
    FileApi &fileApi;
    ContactApi &contactApi;
    FileManager &files;
    // Opens the re-add-friend dialog; null: the view context's app-wide one.
    ContactProvider *contacts = nullptr;
};

// Sends a local file as a chat message of kind "image", "video", "audio",
// "music" or "file": the message shows at once as "uploading" with a copy of
// the file in the media cache, the file goes to the server in the two steps of
// FileApi (none when the server holds it already) with its percentage
// published on the chat store, and the message then leaves through the chat
// store under the same temporary id. Each chat page makes its own; it keeps no
// state between calls, and calls not awaited run side by side.
class MediaMessageService : public QObject
{
public:
    using Dependencies = MediaMessageServiceDependencies;

    // Over the process instances.
    explicit MediaMessageService(QObject *parent = nullptr);
    explicit MediaMessageService(Dependencies dependencies, QObject *parent = nullptr);
    ~MediaMessageService() override;

    // The whole road of one file, from the block check with the receiver
    // (`toUserId`, empty for none) to the acknowledgement or the failure.
    // `context` is the calling view: snack bars and the re-add-friend dialog
    // show only while it exists and is in a window; the message goes out
    // either way. Stops quietly when this service or the store goes, or the
    // store is cleared meanwhile. Never throws.
    QCoro::Task<> sendMediaMessage(ChatProvider &chat, QQuickItem *context, QString conversationId, MFile file,
                                   QString toUserId, QString kind, QString userId);

    // Copies the file into the kind's cache folder, at
    // "<yyyy-MM>/sent_<tempId>_<name>" (characters a file name cannot hold
    // replaced by "_"), or at `targetPath` when given; a target that exists
    // already is taken as it is. Without a file at `sourcePath`, `bytes` are
    // written there instead. The copy's path, or `sourcePath` when none could
    // be made. The disk work runs off the event loop.
    QCoro::Task<QString> copyFileToCache(QString fileName, QString sourcePath, QString tempId, QString kind,
                                         std::optional<QByteArray> bytes = std::nullopt, QString targetPath = {});
    // Moves the cache copy to where downloads of `storageKey` look for it
    // (FileManager::generateLocalPath), or drops it when a file is there
    // already; the path it ends at. A path outside the kind's cache folder (a
    // copy that fell back to the user's own file) is never moved.
    QString finalizeCachePath(const QString &cachePath, const QString &storageKey, const QString &kind);

    // The local message of a file on its way up: status "uploading".
    void addTempMessage(ChatProvider &chat, const QJsonObject &content, const QString &conversationId,
                        const QString &tempId, const QString &userId);
    void updateTempMessageContent(ChatProvider &chat, const QString &conversationId, const QJsonObject &entries,
                                  const QString &tempId);
    // Marks the message "failed".
    void updateMessageStatus(ChatProvider &chat, const QString &conversationId, const QString &tempId);

    // Uploads the file with the ticket `reply` of requestFileUrl, publishing
    // the message's percentage meanwhile and clearing it in every outcome.
    // True when the server answered with the stored file's record.
    QCoro::Task<bool> uploadFileAsync(ChatProvider &chat, int duration, UploadData file, QString fileHash,
                                      QString fileName, QString uploadType, QString sourcePath, QString tempId,
                                      std::optional<QString> thumbnail, QJsonObject reply);
    // One progress call of an upload: the share sent, in whole percent
    // (truncated), goes to the store on every call; nothing happens while the
    // total is not known (0 or less). `lastPercent` is the last one logged.
    static void reportUploadProgress(ChatProvider &chat, const QString &tempId, qint64 sentBytes, qint64 totalBytes,
                                     int &lastPercent);

private:
    // One file on its way, as the pipeline's steps share it.
    struct MediaSend
    {
        QPointer<ChatProvider> chat;
        quint64 generation = 0;
        QPointer<QQuickItem> view;
        QString conversationId;
        MFile file;
        QString toUserId;
        QString kind;
        QString userId;
        QString tempId;
        QString cachePath;
    };

    // False when the receiver refuses messages (the user told so, nothing
    // sent); a check that fails lets the file go on.
    QCoro::Task<bool> passesBlockCheck(QPointer<QQuickItem> view, QString toUserId);
    // From the file's size to the send; a step that fails throws.
    QCoro::Task<> uploadAndSend(MediaSend send);
    // The uploaded thumbnail of an image or a video; none for other kinds and on any failure.
    QCoro::Task<std::optional<QString>> makeThumbnail(QString kind, QString sourcePath);

    MediaService &m_media;
    ThumbnailService &m_thumbnails;
    FileApi &m_fileApi;
    ContactApi &m_contactApi;
    FileManager &m_files;
    QPointer<ContactProvider> m_contacts;
};
