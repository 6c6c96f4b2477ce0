// The gallery's media: finding a local file or a URL for the current item,
// caching files up to the size threshold first, and the one player of the
// gallery with its play state, position and length.
#include "core/api/api_service.h"
#include "core/api/download_cancel_token.h"
#include "core/models/cache_file_type.h"
#include "core/models/download_task.h"
#include "core/services/file_manager.h"
#include "core/services/system_pip.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/media_preview/media_preview_adapter.h"
#include "platform/mpv_player.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Category passed with each Logger call here, so one filter finds the loading, caching and player
// messages together.
const auto kMediaPreviewMediaTag = u"MediaPreviewPage"_s;
// Thresholds are kept in megabytes and file sizes in bytes. The qint64 type keeps the product out
// of 32-bit range: 2048 MB is already 2147483648 bytes, one more than an int holds.
constexpr qint64 kMediaPreviewMegabyte = 1024 * 1024;

struct MediaPreviewTestingDefaults
{
    ApiService *api = nullptr;
    FileManager *files = nullptr;
    QByteArray audioOutput;
};

// A function-local static, built on the first call and shared by all controllers in the process.
MediaPreviewTestingDefaults &mediaPreviewTestingDefaults()
{
    static MediaPreviewTestingDefaults defaults;
    return defaults;
}

// Only these types get an MpvPlayer. For an image or a plain file, the load ends once the local
// path is known.
bool mediaPreviewNeedsPlayer(const QString &type)
{
    return type == "video"_L1 || type == "audio"_L1 || type == "music"_L1;
}
} // namespace

// Replaces all three defaults at once, so passing null pointers and an empty array restores the
// normal services. Controllers read them at the time of use, so existing ones see the change too.
void MediaPreviewController::setDefaultsForTesting(ApiService *api, FileManager *files, QByteArray audioOutput)
{
    mediaPreviewTestingDefaults() = {api, files, std::move(audioOutput)};
}

// The pointers are kept as given and are not deleted here, so both objects must outlive their use
// by the controller. Null falls back to the defaults.
void MediaPreviewController::setServices(ApiService *api, FileManager *files)
{
    m_api = api;
    m_files = files;
}

// The factory is asked once for each new player in setUpPlayer, so a change does not reach a
// throttle already running. An empty function selects the Qt timer.
void MediaPreviewController::setThrottleTimerFactory(std::function<std::unique_ptr<StreamThrottleTimer>()> factory)
{
    m_throttleTimerFactory = std::move(factory);
}

// The controller's own service wins, then the testing default, then the application-wide instance.
// It is looked up on each call, not stored.
ApiService &MediaPreviewController::api() const
{
    if (m_api) return *m_api;
    if (ApiService *api = mediaPreviewTestingDefaults().api) return *api;
    return ApiService::instance();
}

FileManager &MediaPreviewController::files() const
{
    if (m_files) return *m_files;
    if (FileManager *files = mediaPreviewTestingDefaults().files) return *files;
    return FileManager::instance();
}

MpvPlayer *MediaPreviewController::player() const
{
    return m_player;
}

// The type chooses the cache category handed to the file manager. Anything unrecognised counts as
// a plain file, though both load methods turn such types away before they get here.
CacheFileType MediaPreviewController::mapMediaTypeToCacheType(const QString &type)
{
    if (type == "image"_L1) return CacheFileType::image;
    if (type == "video"_L1) return CacheFileType::video;
    if (type == "audio"_L1) return CacheFileType::audio;
    if (type == "music"_L1) return CacheFileType::music;
    return CacheFileType::file;
}

// Loads the current item and marks it loaded. Both branches catch standard exceptions themselves,
// so a failed or unsupported item also ends as ready and does not leave the page waiting.
QCoro::Task<> MediaPreviewController::initializeMedia()
{
    const QPointer<MediaPreviewController> self(this);
    // Each load takes a new number. If load 5 starts while load 4 waits for its download, load 4
    // finds its number outdated when it resumes and leaves the state to load 5.
    const quint64 generation = ++m_loadGeneration;
    // Taken before the wait, so the index marked as loaded is the one this load began with.
    const int index = m_currentIndex;
    if (m_source == "cloud"_L1)
        co_await initializeCloudMedia(generation);
    else
        co_await initializeMessageMedia(generation);
    if (!self || !loadIsCurrent(generation)) co_return;
    markLoaded(index);
}

// The index is published before readiness, so whoever reacts to the ready state already finds the
// matching item.
void MediaPreviewController::markLoaded(int index)
{
    if (index != m_loadedIndex) {
        m_loadedIndex = index;
        emit loadedIndexChanged();
    }
    setMediaReady(true);
}

QCoro::Task<> MediaPreviewController::initializeMessageMedia(quint64 generation)
{
    const QPointer<MediaPreviewController> self(this);
    try {
        // With no current item there is nothing to show, but a player left from an earlier item
        // still has to go.
        if (m_messages.isEmpty() || m_currentIndex < 0 || m_currentIndex >= m_messages.size()) {
            cleanupPlayer();
            co_return;
        }
        // Copied, since the list may change during the wait below.
        const MessageModel message = m_messages.at(m_currentIndex);
        const int index = m_currentIndex;
        const QString type = message.content.value("type"_L1).toString();
        const QString path = message.content.value("path"_L1).toString();
        const QString url = message.content.value("url"_L1).toString();
        // Without a known user no message is the user's own; otherwise a message with an empty
        // sender would match an empty id.
        const bool own = !m_currentUserId.isEmpty() && message.userId == m_currentUserId;
        Logger::info(u"path: "_s + path, kMediaPreviewMediaTag);
        Logger::info(u"url: "_s + url, kMediaPreviewMediaTag);
        Logger::info(u"isMe: "_s + (own ? u"true"_s : u"false"_s), kMediaPreviewMediaTag);
        Logger::info(u"type: "_s + type, kMediaPreviewMediaTag);

        // Done before the wait, so the previous item neither plays on nor lends its local path
        // while this one is fetched.
        cleanupPlayer();
        setLocalPath({});
        static const QStringList kKnownTypes{u"video"_s, u"audio"_s, u"music"_s, u"image"_s, u"file"_s};
        if (!kKnownTypes.contains(type)) {
            resetPlayback();
            co_return;
        }

        const auto [playUrl, localPath] = co_await getMediaUrlAndPath(own, message, path, type, url);
        // The only wait: the page or a newer load may have taken over meanwhile.
        if (!self || !loadIsCurrent(generation) || m_currentIndex != index) co_return;
        setLocalPath(localPath.value_or(QString()));
        if (!mediaPreviewNeedsPlayer(type)) co_return;
        // With a local copy playUrl is its path; without one it is the remote address, which the
        // player streams.
        setUpPlayer(playUrl, type, generation, u"Error initializing player: "_s);
    } catch (const std::exception &error) {
        Logger::error(u"Error initializing media: "_s + errorText(error), kMediaPreviewMediaTag);
        // The exception may arrive after the wait, when the controller is already destroyed;
        // members are touched only once self has been checked.
        if (self && !m_disposed) resetPlayback();
    }
}

QCoro::Task<> MediaPreviewController::initializeCloudMedia(quint64 generation)
{
    const QPointer<MediaPreviewController> self(this);
    try {
        if (m_cloudFiles.isEmpty() || m_currentIndex < 0 || m_currentIndex >= m_cloudFiles.size()) {
            cleanupPlayer();
            co_return;
        }
        const CloudFileModel file = m_cloudFiles.at(m_currentIndex);
        const int index = m_currentIndex;
        // The adapter gives a cloud file the same keys a message's content has, so type and
        // address are read alike from here on.
        const QVariantMap media = MediaPreviewAdapter::fromCloudFile(file);
        cleanupPlayer();
        setLocalPath({});
        const QString type = media.value(u"type"_s).toString();
        const QString url = media.value(u"url"_s).toString();
        static const QStringList kKnownTypes{u"video"_s, u"audio"_s, u"music"_s, u"image"_s, u"file"_s};
        if (!kKnownTypes.contains(type)) {
            resetPlayback();
            co_return;
        }
        // Cloud files keep the default threshold whatever the user's setting.
        const std::optional<QString> localPath =
            co_await getCachedOrDownloadMedia(media.value(u"fileName"_s).toString(), file.fileSize, type, url);
        if (!self || !loadIsCurrent(generation) || m_currentIndex != index) co_return;
        setLocalPath(localPath.value_or(QString()));
        if (!mediaPreviewNeedsPlayer(type)) co_return;
        // Without a cached copy, the player gets the full remote address instead.
        setUpPlayer(localPath.value_or(api().parseFileURL(url)), type, generation, u"Error initializing player: "_s);
    } catch (const std::exception &error) {
        Logger::error(u"Error initializing cloud media: "_s + errorText(error), kMediaPreviewMediaTag);
        if (self && !m_disposed) resetPlayback();
    }
}

// Returns the address to play and, separately, the local copy if there is one. When only streaming
// is possible the second part is empty, and the caller clears the local path.
QCoro::Task<std::pair<QString, std::optional<QString>>>
MediaPreviewController::getMediaUrlAndPath(bool own, MessageModel message, QString path, QString type, QString url)
{
    // The user's own copy: nothing to download.
    if (own && !path.isEmpty() && QFileInfo(path).isFile()) co_return std::pair{path, std::optional<QString>(path)};
    const QJsonValue sizeValue = message.content.value("fileSize"_L1);
    // A size that is absent or not a number stays unknown rather than zero; the check before the
    // download is then skipped and only the running download is measured.
    const std::optional<qint64> fileSize =
        sizeValue.isDouble() ? std::optional<qint64>(qint64(sizeValue.toDouble())) : std::nullopt;
    QString fileName = message.content.value("fileName"_L1).toString();
    if (fileName.isEmpty()) fileName = u"media"_s;
    std::optional<qint64> threshold;
    // A missing, null or unconvertible setting leaves the threshold empty, which selects the
    // default further on.
    if (m_cacheThreshold.isValid() && !m_cacheThreshold.isNull() && m_cacheThreshold.canConvert<qint64>())
        threshold = m_cacheThreshold.toLongLong();
    // Read before the wait: the page may be gone after it.
    const QString remoteUrl = api().parseFileURL(url);
    const std::optional<QString> local = co_await getCachedOrDownloadMedia(fileName, fileSize, type, url, threshold);
    if (local) co_return std::pair{*local, local};
    co_return std::pair{remoteUrl, std::optional<QString>()};
}

// Gives the path of a cached or freshly downloaded copy, or nothing if the file should be
// streamed. Arguments are taken by value because the name is still read after the wait. Nothing
// past that wait touches the controller, so the coroutine can finish without it.
QCoro::Task<std::optional<QString>>
MediaPreviewController::getCachedOrDownloadMedia(QString fileName, std::optional<qint64> fileSize, QString type,
                                                 QString url, std::optional<qint64> cacheThresholdMb)
{
    if (url.isEmpty()) co_return std::nullopt;
    const QString fullUrl = api().parseFileURL(url);
    if (fullUrl.isEmpty()) co_return std::nullopt;
    const CacheFileType cacheType = mapMediaTypeToCacheType(type);
    const qint64 threshold = cacheThresholdMb.value_or(kDefaultCacheThresholdMb);
    // The limit itself still counts as cacheable: with a threshold of 5 MB, 5242880 bytes are
    // downloaded and 5242881 are streamed.
    if (fileSize && *fileSize > threshold * kMediaPreviewMegabyte) {
        Logger::info(u"File %1 (%2 bytes) exceeds cache threshold (%3 MB), loading remote URL directly"_s.arg(fileName)
                         .arg(*fileSize)
                         .arg(threshold),
                     kMediaPreviewMediaTag);
        co_return std::nullopt;
    }
    // The size a sender wrote may be wrong or missing: the download itself
    // stops once the body passes the threshold, and the file streams instead.
    FileManager &files = this->files();
    const qint64 limit = threshold * kMediaPreviewMegabyte;
    const QString savePath = files.generateLocalPath(cacheType, fullUrl);
    // Shared between this coroutine and the progress callback, which holds its own copy and so
    // does not depend on this frame staying alive.
    auto tooLarge = std::make_shared<bool>(false);
    const QPointer<FileManager> manager(&files);
    const FileManager::ProgressCallback stopPastThreshold = [manager, tooLarge, limit, fileName, savePath,
                                                             fullUrl](qint64 received, qint64 total) {
        // Either figure can stop the download: a total announced above the limit ends it at the
        // first report, while a missing or understated total is caught once the received bytes
        // pass the limit. The flag makes the cancel happen once.
        if (*tooLarge || (received <= limit && total <= limit) || !manager) return;
        *tooLarge = true;
        // Asking for the same target joins the download under way: its task.
        if (const auto task = manager->task(manager->downloadFile(fileName, savePath, fullUrl));
            task && task->cancelToken)
            task->cancelToken->cancel();
    };
    std::optional<QString> local;
    // A download error, including one caused by the cancel above, is logged and leaves the result
    // empty, so the caller falls back to streaming.
    try {
        local = co_await files.getCachedOrDownload(fileName, cacheType, fullUrl, stopPastThreshold);
    } catch (const std::exception &error) {
        Logger::error(u"Error caching media: "_s + errorText(error), kMediaPreviewMediaTag);
    }
    // Checked before the result, so a file that passed the limit is streamed even if its download
    // still managed to finish.
    if (*tooLarge) {
        // The manager keeps a stopped download's part beside its target, for
        // a resume that will not come.
        QFile::remove(savePath + u".part"_s);
        Logger::info(
            u"File %1 passed the cache threshold (%2 MB) while downloading, loading remote URL directly"_s.arg(fileName)
                .arg(threshold),
            kMediaPreviewMediaTag);
        co_return std::nullopt;
    }
    co_return local;
}

// Replaces the current player with one for this address and wires its signals to the gallery's
// state. The generation is needed only for the delayed start of music.
void MediaPreviewController::setUpPlayer(const QString &playUrl, const QString &type, quint64 generation,
                                         const QString &errorPrefix)
{
    // An http(s) address as it is; a local path as a percent-encoded file URL.
    const QString playerUrl = playUrl.startsWith("file://"_L1) ? playUrl : MpvPlayer::mediaUrl(playUrl);
    try {
        m_playerUrl = playerUrl;
        if (m_player) m_player->dispose();
        // An output set on this controller wins over the testing default; if both are empty, the
        // player receives an empty value.
        const QByteArray audioOutput =
            m_audioOutput.isEmpty() ? mediaPreviewTestingDefaults().audioOutput : m_audioOutput;
        auto *player = new MpvPlayer({.audioOutput = audioOutput, .video = type == "video"_L1}, this);
        m_player = player;
        // Set for video only, so audio and music have a player but no video output for the page to
        // show.
        m_videoController = type == "video"_L1 ? player : nullptr;

        const QPointer<MediaPreviewController> self(this);
        // Each handler compares this with m_player, so a late signal from a replaced player cannot
        // overwrite the state of its successor.
        const QPointer<MpvPlayer> guard(player);
        connect(player, &MpvPlayer::playingChanged, this, [this, guard](bool playing) {
            if (!m_disposed && guard == m_player) onPlaybackChanged(playing);
        });
        connect(player, &MpvPlayer::completed, this, [this, guard] {
            if (m_disposed || guard != m_player) return;
            // Set directly rather than through onPlaybackChanged, so this handler does not itself
            // bring the controls back.
            m_isPlaying = false;
            emit playbackChanged();
            syncSystemPipPlayState(false);
        });
        auto timer = m_throttleTimerFactory ? m_throttleTimerFactory() : makeQtStreamThrottleTimer();
        // Position reports can come far more often than the page needs to redraw, so they pass
        // through a throttle. Each player gets a new one, which keeps positions of the old item
        // out.
        m_positionThrottle = std::make_unique<StreamThrottle<qint64>>(
            [this](const qint64 &milliseconds) {
                if (m_disposed) return;
                m_positionMs = milliseconds;
                emit playbackChanged();
            },
            std::move(timer));
        connect(player, &MpvPlayer::positionChanged, this, [this, guard](qint64 microseconds) {
            // The player reports microseconds and the gallery keeps whole milliseconds: 1234567
            // becomes 1234.
            if (!m_disposed && guard == m_player && m_positionThrottle) m_positionThrottle->add(microseconds / 1000);
        });
        connect(player, &MpvPlayer::durationChanged, this, [this, guard](qint64 microseconds) {
            if (m_disposed || guard != m_player) return;
            m_durationMs = microseconds / 1000;
            emit playbackChanged();
        });
        syncPageStates();
        emit playerChanged();

        // Opened paused; only music starts by itself, a moment later.
        QCoro::connect(player->open(playerUrl, false), player, [] {});
        if (type == "music"_L1) {
            const int index = m_currentIndex;
            // The player is the timer's context, so the start is dropped if the player is
            // destroyed first. The checks inside cover a player that still exists but whose item
            // has been left or reloaded during the delay.
            QTimer::singleShot(kMusicAutoplayDelay, player, [this, self, guard, generation, index] {
                if (!self || !guard || guard != m_player || !loadIsCurrent(generation) || m_currentIndex != index)
                    return;
                QCoro::connect(guard->play(), guard.data(), [] {});
            });
        }
    } catch (const std::exception &error) {
        Logger::error(errorPrefix + errorText(error), kMediaPreviewMediaTag);
        // Leaves no half-built player or address behind; the error goes no further than the log.
        cleanupPlayer();
    }
}

// Takes down the player with its throttle and address. It may be called with nothing to clean up,
// and then emits no signal.
void MediaPreviewController::cleanupPlayer()
{
    // Closed before the player goes, so no held-back position is delivered for an item that is
    // being left.
    if (m_positionThrottle) m_positionThrottle->close();
    m_positionThrottle.reset();
    // Read before the fields are cleared, as afterwards nothing would tell whether there was a
    // change to announce.
    const bool had = m_player || m_videoController || !m_playerUrl.isEmpty();
    if (MpvPlayer *player = m_player) {
        player->dispose();
        // Deletion waits for the event loop, so code still running in one of the player's signals
        // does not lose the object under it.
        player->deleteLater();
    }
    m_player = nullptr;
    m_videoController = nullptr;
    m_playerUrl.clear();
    if (had) {
        syncPageStates();
        emit playerChanged();
    }
}

void MediaPreviewController::resetPlayback()
{
    if (m_disposed) return;
    m_isPlaying = false;
    m_positionMs = 0;
    m_durationMs = 0;
    emit playbackChanged();
}

// Emits only on a real change, so clearing an already empty path before a load causes no update.
void MediaPreviewController::setLocalPath(const QString &path)
{
    if (m_disposed || path == m_localPath) return;
    m_localPath = path;
    emit localPathChanged();
}

void MediaPreviewController::onPlaybackChanged(bool playing)
{
    // Stored first, so handlers of the signals below read the new state.
    m_isPlaying = playing;
    // Pausing always brings the controls back, except in the system's window.
    if (!playing && !m_inSystemPip) setShowControls(true);
    emit playbackChanged();
    syncSystemPipPlayState(playing);
}

// Keeps the play button of the system's window in step. The calls in m_systemPipCalls take the
// place of the platform's where they are set.
void MediaPreviewController::syncSystemPipPlayState(bool playing)
{
    if (!m_inSystemPip) return;
    QCoro::connect(m_systemPipCalls.updatePlayState ? m_systemPipCalls.updatePlayState(playing)
                                                    : SystemPip::updatePlayState(playing),
                   this, [] {});
}

void MediaPreviewController::togglePlayback()
{
    MpvPlayer *player = m_player;
    if (m_disposed || !player) return;
    // The flag is not flipped here: it follows when the player reports the change, so a command
    // that has no effect leaves the shown state right.
    if (m_isPlaying)
        QCoro::connect(player->pause(), player, [] {});
    else
        QCoro::connect(player->play(), player, [] {});
}

void MediaPreviewController::seek(qint64 milliseconds)
{
    // Without a player the request is dropped. The stored position is not moved here; it follows
    // the player's own reports.
    if (MpvPlayer *player = m_player) QCoro::connect(player->seek(milliseconds), player, [] {});
}

QCoro::Task<> MediaPreviewController::detectSystemPipSupport()
{
    const QPointer<MediaPreviewController> self(this);
    // Made first, then awaited: GCC 12 crashes on a conditional's temporary task under co_await.
    QCoro::Task<bool> support =
        m_systemPipCalls.checkSupport ? m_systemPipCalls.checkSupport() : SystemPip::checkSupport();
    const bool supported = co_await std::move(support);
    if (!self || m_disposed || !supported) co_return;
    m_systemPipSupported = true;
    // canEnterSystemPip depends on this flag as well as on the player's address, so the signal
    // used for player changes announces it too.
    emit playerChanged();
}

// The entering flag closes the gap between the request and the system's answer, during which a
// second request must not start.
bool MediaPreviewController::canEnterSystemPip() const
{
    return m_systemPipSupported && !m_inSystemPip && !m_enteringSystemPip && currentType() == "video"_L1 &&
           !m_playerUrl.isEmpty();
}

double MediaPreviewController::videoAspectRatio() const
{
    const QSize size = m_player ? m_player->videoSize() : QSize();
    // Until the player knows its picture size, and for sound alone, 16:9 is assumed; this also
    // keeps a zero height out of the division.
    if (size.width() < 1 || size.height() < 1) return 16.0 / 9.0;
    // The cast comes before the division: 1080 by 1920 gives 0.5625, where integers would give 0.
    return double(size.width()) / size.height();
}

void MediaPreviewController::enterSystemPip()
{
    QCoro::connect(enterSystemPipTask(), this, [] {});
}

QCoro::Task<> MediaPreviewController::enterSystemPipTask()
{
    if (m_playerUrl.isEmpty() || m_inSystemPip || m_enteringSystemPip) co_return;
    const QPointer<MediaPreviewController> self(this);
    // The stage and the flag are set before the wait, so a second call made meanwhile returns at
    // the check above. Only a refusal undoes them here.
    m_stageBeforeSystemPip = m_stage;
    m_enteringSystemPip = true;
    QCoro::Task<bool> entering = m_systemPipCalls.enter
                                     ? m_systemPipCalls.enter(m_isPlaying, m_playerUrl, videoAspectRatio())
                                     : SystemPip::enter(m_isPlaying, m_playerUrl, videoAspectRatio());
    const bool entered = co_await std::move(entering);
    if (entered) co_return;
    Logger::warning(u"进入系统画中画失败"_s, kMediaPreviewMediaTag);
    if (!self || m_disposed) co_return;
    m_enteringSystemPip = false;
    m_stageBeforeSystemPip.reset();
}
