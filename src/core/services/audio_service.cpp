#include "core/services/audio_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"

#include <QFileInfo>
#include <QPointer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kAudioServiceTag = u"AudioService"_s;
const auto kMissingAudioFile = u"音频文件不存在"_s;

double wholeMilliseconds(qint64 microseconds)
{
    return static_cast<double>(microseconds / 1000);
}
} // namespace

AudioService::AudioService(MpvPlayerOptions playerOptions, QObject *parent)
    : QObject(parent)
    , m_playerOptions(std::move(playerOptions))
{
    initializeEngine();
}

AudioService::~AudioService() = default;

AudioService &AudioService::instance()
{
    static AudioService service;
    return service;
}

void AudioService::initializeEngine()
{
    if (m_engineReady) return;
    Logger::info(u"正在初始化音频引擎"_s, kAudioServiceTag);
    try {
        MpvPlayer::initializeEngine();
    } catch (const std::exception &error) {
        // Left not ready: the next play tries again.
        Logger::error(u"音频引擎初始化失败: "_s + errorText(error), kAudioServiceTag);
        return;
    }
    m_engineReady = true;
    Logger::info(u"音频引擎初始化成功"_s, kAudioServiceTag);
}

void AudioService::preparePlayer()
{
    if (m_player) {
        // Disposing cannot fail; the object goes once its own event handling has returned.
        disconnect(m_player, nullptr, this, nullptr);
        m_player->dispose();
        std::exchange(m_player, nullptr)->deleteLater();
    }
    m_player = new MpvPlayer(m_playerOptions, this);
    connect(m_player, &MpvPlayer::positionChanged, this, [this](qint64 microseconds) {
        m_position = wholeMilliseconds(microseconds);
        emit positionStream(m_position);
    });
    connect(m_player, &MpvPlayer::playingChanged, this, [this](bool playing) {
        m_isPlaying = playing;
        emit playingStream(playing);
    });
    connect(m_player, &MpvPlayer::durationChanged, this,
            [this](qint64 microseconds) { m_duration = wholeMilliseconds(microseconds); });
    connect(m_player, &MpvPlayer::completed, this, [this] {
        m_isPlaying = false;
        m_position = m_duration;
        emit positionStream(m_position);
        emit playingStream(false);
    });
}

QCoro::Task<> AudioService::play(QString location)
{
    const QPointer self(this);
    const quint64 generation = ++m_playGeneration;
    const std::function<bool()> overtaken = [&] { return !self || generation != m_playGeneration; };
    initializeEngine();

    std::exception_ptr failure;
    bool failureLogged = false;
    try {
        // The source before, playing or paused, ends first: its views empty
        // on the "false" that carries no source, and this one's see it load.
        if (m_isPlaying)
            co_await stop();
        else if (!m_currentUrl.isEmpty())
            releaseCurrent();
        if (overtaken()) co_return;
        m_currentUrl = location;
        emit loadingStream(true);
        preparePlayer();
        if (!location.startsWith(u"http"_s) && !QFileInfo::exists(location)) {
            Logger::error(u"音频文件不存在: "_s + location, kAudioServiceTag);
            failureLogged = true;
            throw TextError(kMissingAudioFile);
        }
        const QPointer player(m_player);
        co_await player->open(MpvPlayer::mediaUrl(location), false);
        if (overtaken()) co_return;
        co_await player->play();
        if (overtaken()) co_return;
        // A sound shorter than this wait has already ended, and stays ended.
        if (!player->hasEnded()) {
            m_isPlaying = true;
            emit playingStream(true);
        }
        Logger::info(u"开始播放音频: "_s + location, kAudioServiceTag);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer play disposed this one's player: its caller sees it end quietly.
    if (overtaken()) co_return;
    if (failure && !failureLogged) Logger::error(u"播放音频失败: "_s + errorText(failure), kAudioServiceTag);
    emit loadingStream(false);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AudioService::pause()
{
    const QPointer self(this);
    try {
        if (const QPointer player(m_player); player) co_await player->pause();
    } catch (const std::exception &error) {
        Logger::error(u"暂停音频失败: "_s + errorText(error));
        co_return;
    }
    if (!self) co_return;
    m_isPlaying = false;
    emit playingStream(false);
}

QCoro::Task<> AudioService::stop()
{
    const QPointer self(this);
    try {
        if (const QPointer player(m_player); player) co_await player->stop();
    } catch (const std::exception &error) {
        Logger::error(u"停止音频失败: "_s + errorText(error));
        co_return;
    }
    if (!self) co_return;
    m_isPlaying = false;
    m_position = 0;
    m_currentUrl = QString();
    emit positionStream(0.0);
    emit playingStream(false);
}

void AudioService::releaseCurrent()
{
    m_isPlaying = false;
    m_position = 0;
    m_currentUrl = QString();
    emit positionStream(0.0);
    emit playingStream(false);
}

QCoro::Task<> AudioService::resume()
{
    const QPointer self(this);
    const QPointer player(m_player);
    try {
        co_await player->play();
    } catch (const std::exception &error) {
        Logger::error(u"播放音频失败: "_s + errorText(error), kAudioServiceTag);
        throw;
    }
    // Another play took over meanwhile: the state is its own.
    if (!self || !player || player != m_player || m_isPlaying) co_return;
    m_isPlaying = true;
    emit playingStream(true);
}

QCoro::Task<> AudioService::togglePlay(QString location)
{
    if (m_currentUrl == location && m_isPlaying) {
        co_await pause();
    } else if (m_currentUrl == location && m_player && !m_player->isDisposed() &&
               m_player->durationMicroseconds() > 0 && !m_player->hasEnded()) {
        // Paused: it goes on from where it stopped.
        co_await resume();
    } else {
        co_await play(std::move(location));
    }
}
