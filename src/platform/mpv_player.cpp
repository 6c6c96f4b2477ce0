#include "platform/mpv_player.h"

#include "core/utils/shared_result.h"
#include "core/utils/task_timeout.h"
#include "platform/mpv_library.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <clocale>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Ids of the observed properties, as libmpv hands them back.
enum MpvObserved : quint64 {
    kObservedTimePos = 1,
    kObservedDuration,
    kObservedPause,
    kObservedIdle,
    kObservedEof,
    kObservedWidth,
    kObservedHeight
};

// The first reply id; below it are the observed properties' ids.
constexpr quint64 kFirstReplyId = 100;

qint64 toMicroseconds(double seconds)
{
    return static_cast<qint64>(seconds * 1'000'000.0);
}

// libmpv parses numbers with the C library and refuses to start under any
// other numeric locale; the application object sets the user's.
void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

// Makes a handle with the options every player of this client uses. Returns
// null, with the reason in `error`, when libmpv refuses.
mpv_handle *createMpvHandle(const MpvPlayerOptions &options, QString &error)
{
    useCNumericLocale();
    mpv_handle *handle = mpv().mpv_create();
    if (!handle) {
        error = u"libmpv could not create a player"_s;
        return nullptr;
    }
    // The media comes from other people: nothing of the user's mpv setup
    // (configuration files, scripts, key bindings, the on-screen controller,
    // the downloader hook) may act on it, and it is read only over the
    // protocols a message's media uses: FFmpeg would otherwise follow a
    // playlist inside a file to any of its protocols (local devices, other
    // hosts' raw sockets). A slow or endless stream is buffered within fixed
    // bounds, in memory only. The player stays alive between files.
    std::vector<std::pair<const char *, QByteArray>> settings = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls]"},
        {"stream-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls]"},
        {"cache-on-disk", "no"},
        {"demuxer-max-bytes", "32MiB"},
        {"demuxer-max-back-bytes", "16MiB"},
        {"idle", "yes"},
    };
    if (options.video) {
        // Pictures go to the view's renderer; fit inside the view, centred,
        // with black bars. The last picture stays up, paused, at the end.
        // Until a view's renderer exists libmpv has nowhere to draw: it plays
        // on without pictures (null), and reloadVideo() brings them back.
        settings.insert(settings.end(), {{"vo", "libmpv,null"}, {"keepaspect", "yes"}, {"keep-open", "yes"}});
    } else {
        settings.insert(settings.end(), {{"vo", "null"}, {"vid", "no"}});
    }
    if (!options.audioOutput.isEmpty()) settings.emplace_back("ao", options.audioOutput);
    if (options.loopFile) settings.emplace_back("loop-file", "inf");
    for (const auto &[name, value] : settings) {
        if (const int result = mpv().mpv_set_option_string(handle, name, value.constData()); result < 0) {
            error = u"libmpv refused the option %1: %2"_s.arg(QString::fromLatin1(name), mpvErrorText(result));
            mpv().mpv_terminate_destroy(handle);
            return nullptr;
        }
    }
    if (const int result = mpv().mpv_initialize(handle); result < 0) {
        error = u"libmpv could not start: "_s + mpvErrorText(result);
        mpv().mpv_terminate_destroy(handle);
        return nullptr;
    }
    return handle;
}

QCoro::Task<> awaitShared(SharedResult<> result)
{
    co_await result;
}
} // namespace

struct MpvPlayer::Impl
{
    MpvPlayerOptions options;
    // Shared with a video output view's renderer, which must end before libmpv does.
    std::shared_ptr<mpv_handle> core;
    mpv_handle *handle = nullptr;
    quint64 nextReplyId = kFirstReplyId;
    // Operations waiting for libmpv's reply, by reply id.
    std::unordered_map<quint64, SharedResult<>> replies;
    // The open() that waits for the media to load.
    std::optional<SharedResult<>> pendingOpen;
    bool loaded = false;
    bool paused = true;
    bool idle = true;
    bool playing = false;
    bool ended = false;
    bool disposed = false;
    QSize videoSize;
};

namespace {
std::atomic<int> g_liveMpvCores{0};

// Ends a libmpv instance once its last holder lets go.
std::shared_ptr<mpv_handle> holdCore(mpv_handle *handle)
{
    ++g_liveMpvCores;
    return std::shared_ptr<mpv_handle>(handle, [](mpv_handle *core) {
        mpv().mpv_terminate_destroy(core);
        --g_liveMpvCores;
    });
}
} // namespace

int MpvPlayer::liveInstanceCount()
{
    return g_liveMpvCores.load();
}

MpvPlayer::MpvPlayer(MpvPlayerOptions options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->options = std::move(options);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

mpv_handle *MpvPlayer::handle()
{
    if (d->disposed) throw MpvPlayerError(u"the player was disposed"_s);
    if (d->handle) return d->handle;
    QString error;
    mpv_handle *const handle = createMpvHandle(d->options, error);
    if (!handle) throw MpvPlayerError(error);
    d->core = holdCore(handle);
    d->handle = handle;
    mpv().mpv_observe_property(d->handle, kObservedTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().mpv_observe_property(d->handle, kObservedDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().mpv_observe_property(d->handle, kObservedPause, "pause", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(d->handle, kObservedIdle, "idle-active", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(d->handle, kObservedEof, "eof-reached", MPV_FORMAT_FLAG);
    if (d->options.video) {
        mpv().mpv_observe_property(d->handle, kObservedWidth, "dwidth", MPV_FORMAT_INT64);
        mpv().mpv_observe_property(d->handle, kObservedHeight, "dheight", MPV_FORMAT_INT64);
    }
    // Called on libmpv's threads, under its lock: it only queues a drain.
    // dispose() clears it before the handle goes, and Qt drops a queued drain
    // whose player is gone.
    mpv().mpv_set_wakeup_callback(
        d->handle,
        [](void *player) {
            auto *self = static_cast<MpvPlayer *>(player);
            QMetaObject::invokeMethod(
                self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
    return d->handle;
}

void MpvPlayer::initializeEngine()
{
    static QMutex mutex;
    static bool ready = false;
    const QMutexLocker lock(&mutex);
    if (ready) return;
    QString error;
    mpv_handle *handle = createMpvHandle({}, error);
    if (!handle) throw MpvPlayerError(error);
    mpv().mpv_terminate_destroy(handle);
    ready = true;
}

QString MpvPlayer::mediaUrl(const QString &location)
{
    if (location.startsWith(u"http"_s)) return location;
    return QString::fromUtf8(QUrl::fromLocalFile(location).toEncoded());
}

QCoro::Task<> MpvPlayer::open(QString url, bool play)
{
    const QPointer self(this);
    const auto limit = d->options.openTimeout;
    co_await setPaused(!play);
    if (!self || d->disposed) throw MpvPlayerError(u"the player was disposed"_s);

    SharedResult<> loaded;
    d->pendingOpen = loaded;
    d->loaded = false;
    const QByteArray bytes = url.toUtf8();
    const char *args[] = {"loadfile", bytes.constData(), nullptr};
    const quint64 id = d->nextReplyId++;
    co_await awaitReply(mpv().mpv_command_async(handle(), id, args), id);
    // Awaited into a local: GCC 12 can miscompile `if (!co_await ...) throw` as a coroutine's last statement.
    const bool inTime = co_await withTimeout(awaitShared(loaded), limit);
    if (!inTime) throw MpvPlayerError(u"the media did not load within %1 ms"_s.arg(limit.count()));
}

QCoro::Task<> MpvPlayer::play()
{
    return setPaused(false);
}

QCoro::Task<> MpvPlayer::pause()
{
    return setPaused(true);
}

QCoro::Task<> MpvPlayer::seek(qint64 milliseconds)
{
    mpv_handle *const player = handle();
    const QByteArray seconds = QByteArray::number(double(qMax<qint64>(milliseconds, 0)) / 1000.0, 'f', 3);
    const char *args[] = {"seek", seconds.constData(), "absolute", nullptr};
    const quint64 id = d->nextReplyId++;
    return awaitReply(mpv().mpv_command_async(player, id, args), id);
}

QCoro::Task<> MpvPlayer::reloadVideo()
{
    const QPointer self(this);
    // A media loaded before any renderer existed went to the null output:
    // dropping its video and taking it again sets the output up afresh,
    // the renderer's first.
    for (const char *track : {"no", "auto"}) {
        const char *args[] = {"set", "vid", track, nullptr};
        const quint64 id = d->nextReplyId++;
        co_await awaitReply(mpv().mpv_command_async(handle(), id, args), id);
        if (!self) co_return;
    }
}

QCoro::Task<> MpvPlayer::stop()
{
    mpv_handle *const player = handle();
    const char *args[] = {"stop", nullptr};
    const quint64 id = d->nextReplyId++;
    return awaitReply(mpv().mpv_command_async(player, id, args), id);
}

QCoro::Task<> MpvPlayer::setPaused(bool paused)
{
    mpv_handle *const player = handle();
    int flag = paused ? 1 : 0;
    const quint64 id = d->nextReplyId++;
    return awaitReply(mpv().mpv_set_property_async(player, id, "pause", MPV_FORMAT_FLAG, &flag), id);
}

QCoro::Task<> MpvPlayer::awaitReply(int result, quint64 id)
{
    if (result < 0) throw MpvPlayerError(mpvErrorText(result));
    SharedResult<> reply;
    d->replies.emplace(id, reply);
    co_await reply;
}

void MpvPlayer::dispose()
{
    if (d->disposed) return;
    d->disposed = true;
    if (!d->handle) return;
    // After this returns libmpv calls nothing of ours any more.
    mpv().mpv_set_wakeup_callback(d->handle, nullptr, nullptr);
    if (d->core.use_count() > 1) {
        // A video output still draws from this instance: it ends when the
        // view lets go of it, and nothing plays meanwhile.
        const char *args[] = {"stop", nullptr};
        mpv().mpv_command(d->handle, args);
    }
    d->handle = nullptr;
    d->core.reset();
    const auto disposed = std::make_exception_ptr(MpvPlayerError(u"the player was disposed"_s));
    for (auto &[id, reply] : std::exchange(d->replies, {}))
        reply.setError(disposed);
    if (d->pendingOpen) d->pendingOpen->setError(disposed);
    d->pendingOpen.reset();
    d->loaded = false;
    d->playing = false;
}

bool MpvPlayer::isDisposed() const
{
    return d->disposed;
}

bool MpvPlayer::isLoaded() const
{
    return d->loaded;
}

bool MpvPlayer::isOpening() const
{
    return d->pendingOpen.has_value();
}

bool MpvPlayer::isPlaying() const
{
    return d->playing;
}

bool MpvPlayer::hasEnded() const
{
    return d->ended;
}

bool MpvPlayer::isVideo() const
{
    return d->options.video;
}

QSize MpvPlayer::videoSize() const
{
    return d->videoSize;
}

MpvFrameCounts MpvPlayer::frameCounts() const
{
    MpvFrameCounts counts;
    if (!d->handle) return counts;
    mpv().mpv_get_property(d->handle, "frame-drop-count", MPV_FORMAT_INT64, &counts.dropped);
    mpv().mpv_get_property(d->handle, "vo-delayed-frame-count", MPV_FORMAT_INT64, &counts.delayed);
    return counts;
}

std::shared_ptr<mpv_handle> MpvPlayer::videoOutputHandle()
{
    handle();
    return d->core;
}

qint64 MpvPlayer::durationMicroseconds() const
{
    double seconds = 0;
    if (!d->handle || mpv().mpv_get_property(d->handle, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0) return 0;
    return toMicroseconds(seconds);
}

void MpvPlayer::drainEvents()
{
    const QPointer self(this);
    // A handler may dispose the player or delete it.
    while (self && d->handle) {
        const mpv_event *event = mpv().mpv_wait_event(d->handle, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            // The event's memory lasts only while the handle does, and a
            // receiver may dispose the player: read everything first.
            const quint64 observed = event->reply_userdata;
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (property->format == MPV_FORMAT_DOUBLE) {
                const qint64 value = toMicroseconds(*static_cast<const double *>(property->data));
                if (observed == kObservedTimePos) emit positionChanged(value);
                if (observed == kObservedDuration) emit durationChanged(value);
            } else if (property->format == MPV_FORMAT_FLAG) {
                const bool value = *static_cast<const int *>(property->data) != 0;
                if (observed == kObservedPause) {
                    d->paused = value;
                    emit pausedChanged(value);
                } else if (observed == kObservedIdle) {
                    d->idle = value;
                } else if (observed == kObservedEof) {
                    // A video player stays at the end; a seek back leaves it.
                    if (!value && d->options.video) d->ended = false;
                    emit endReachedChanged(value);
                    if (value && self) markEnded();
                }
                if (self) updatePlaying();
            } else if (property->format == MPV_FORMAT_INT64 || property->format == MPV_FORMAT_NONE) {
                // NONE: no picture (any more), the size is unknown again.
                const int value =
                    property->format == MPV_FORMAT_INT64 ? int(*static_cast<const int64_t *>(property->data)) : 0;
                QSize size = d->videoSize;
                if (observed == kObservedWidth) size.setWidth(value);
                if (observed == kObservedHeight) size.setHeight(value);
                if (size != d->videoSize) {
                    d->videoSize = size;
                    emit videoSizeChanged(size);
                }
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            d->loaded = true;
            // A new media (or the same again) has its own end to reach.
            d->ended = false;
            if (d->pendingOpen) d->pendingOpen->finish();
            d->pendingOpen.reset();
            if (self) updatePlaying();
            if (self) emit loaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            d->loaded = false;
            if (d->pendingOpen) {
                const QString reason =
                    end->reason == MPV_END_FILE_REASON_ERROR ? mpvErrorText(end->error) : u"the media was closed"_s;
                d->pendingOpen->setError(std::make_exception_ptr(MpvPlayerError(reason)));
                d->pendingOpen.reset();
            }
            if (end->reason == MPV_END_FILE_REASON_EOF) markEnded();
            if (self) updatePlaying();
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY: {
            const auto found = d->replies.find(event->reply_userdata);
            if (found == d->replies.end()) break;
            auto reply = found->second;
            d->replies.erase(found);
            if (event->error < 0)
                reply.setError(std::make_exception_ptr(MpvPlayerError(mpvErrorText(event->error))));
            else
                reply.finish();
            break;
        }
        default:
            break;
        }
    }
}

void MpvPlayer::markEnded()
{
    if (d->ended) return;
    d->ended = true;
    emit completed();
}

void MpvPlayer::updatePlaying()
{
    const bool playing = d->loaded && !d->paused && !d->idle;
    if (playing == d->playing) return;
    d->playing = playing;
    emit playingChanged(playing);
}
