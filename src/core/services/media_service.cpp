/*
 * Passes recording calls on to the recorder it owns and measures the length of media with a
 * throwaway player. startRecording() turns a failure into none and a log line, whereas stopping
 * and cancelling let exceptions through to the awaiting caller. Each probe builds its own player,
 * so it shares no playback state with another probe.
 */
#include "core/services/media_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/audio_recorder_service.h"

#include <QCoroTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaServiceTag = u"MediaService"_s;
} // namespace

MediaService::MediaService(std::unique_ptr<AudioRecorderService> recorder, MpvPlayerOptions playerOptions,
                           Timings timings, QObject *parent)
    : QObject(parent)
    , m_recorder(std::move(recorder))
    , m_playerOptions(std::move(playerOptions))
    , m_timings(timings)
{
}

MediaService::~MediaService() = default;

MediaService &MediaService::instance()
{
    static MediaService service(std::make_unique<AudioRecorderService>(AudioRecorderService::defaultRecorderFactory()));
    return service;
}

void MediaService::initialize()
{
    m_recorder->initialize();
}

QCoro::Task<std::optional<QString>> MediaService::startRecording()
{
    try {
        co_return co_await m_recorder->startRecording();
    } catch (const std::exception &error) {
        Logger::error(u"开始录制失败: "_s + errorText(error), kMediaServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<> MediaService::stopRecording()
{
    co_await m_recorder->stopRecording();
}

QCoro::Task<> MediaService::cancelRecording()
{
    co_await m_recorder->cancelRecording();
}

void MediaService::resetRecorder()
{
    m_recorder->reset();
}

std::optional<QString> MediaService::getRecordPath() const
{
    return m_recorder->currentPath();
}

void MediaService::dispose()
{
    m_recorder->dispose();
}

QCoro::Task<std::optional<int>> MediaService::getMediaDuration(QString location)
{
    // Nothing of this service is touched after a wait.
    const auto wait = m_timings.durationProbeWait;
    // Declared outside the try so that it can be disposed after a failure too; it stays null when
    // the constructor throws.
    std::unique_ptr<MpvPlayer> player;
    qint64 microseconds = 0;
    try {
        player = std::make_unique<MpvPlayer>(m_playerOptions);
        co_await player->open(MpvPlayer::mediaUrl(location), false);
        // The length is read once after this fixed wait, so the wait bounds how long a source may
        // take to make it known.
        co_await QCoro::sleepFor(wait);
        microseconds = player->durationMicroseconds();
    } catch (const std::exception &error) {
        Logger::error(u"获取媒体时长失败: "_s + errorText(error), kMediaServiceTag);
    }
    // Disposing cannot fail.
    if (player) player->dispose();
    // Rounded down to whole seconds: 3,900,000 gives 3, while 400,000 gives 0 and is reported as
    // none, just like a failed probe.
    const auto seconds = static_cast<int>(microseconds / 1'000'000);
    if (seconds > 0) co_return seconds;
    co_return std::nullopt;
}
