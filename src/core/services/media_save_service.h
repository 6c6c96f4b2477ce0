#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ApiService;
class FileManager;
class QQuickItem;
class SaveFileDialog;

// Saves a picture, a video or any other file that a message or a preview
// shows to a place the user picks in the save-as dialog. The file is taken
// from its local path, from the cache, or downloaded into the cache first,
// while the chat's progress of the message follows the download. Saving
// copies the file in pieces off the event loop, so a large one is never held
// in memory. Results and failures go to snack bars over `context`, an item of
// the calling view, which also leads to the chat store; no operation throws.
class MediaSaveService : public QObject
{
    Q_OBJECT

public:
    // Larger files are refused before any of their bytes are read.
    static constexpr qint64 kMaxSaveBytes = 1024LL * 1024 * 1024;

    // Over ApiService::instance(), FileManager::instance() and the desktop's dialog.
    static MediaSaveService &instance();

    MediaSaveService(ApiService &apiService, FileManager &fileManager, std::shared_ptr<SaveFileDialog> saveDialog,
                     QObject *parent = nullptr);
    ~MediaSaveService() override;

    // `localPath` and `url` (a server path or an absolute URL) may be empty;
    // `messageId`, when given, names the message whose download progress the
    // chat shows. True once saved; false after an error snack bar, or quietly
    // when the dialog was cancelled or a newer sign-in took over meanwhile.
    // A picture or video proposes its file's own name and clears the
    // message's progress once saved.
    QCoro::Task<bool> saveImage(QQuickItem *context, QString localPath, QString url, QString messageId = {});
    QCoro::Task<bool> saveVideo(QQuickItem *context, QString localPath, QString url, QString messageId = {});
    // Any file (voice, music, documents, a QR code's picture), proposed under
    // `fileName` when it is given. The message's progress stays.
    QCoro::Task<bool> saveAudio(QQuickItem *context, QString localPath, QString url, QString fileName = {},
                                QString messageId = {});

private:
    QCoro::Task<bool> saveMedia(QPointer<QQuickItem> context, QString localPath, QString url, bool isImage,
                                QString messageId);
    // The local file to save, downloaded into the picture (or else the video)
    // folder of the cache when only the server has it; none when there is none.
    QCoro::Task<std::optional<QString>> resolveFileSource(QPointer<QQuickItem> context, QString localPath, QString url,
                                                          bool isImage, QString messageId);
    QCoro::Task<bool> saveFileToFileSystem(QPointer<QQuickItem> context, QString file, QString suggestedName);
    // False while the save may go on: this service still stands, and no
    // sign-in has happened since `generation`.
    static bool isStale(const QPointer<MediaSaveService> &self, quint64 generation);

    ApiService &m_apiService;
    FileManager &m_fileManager;
    std::shared_ptr<SaveFileDialog> m_saveDialog;
};
