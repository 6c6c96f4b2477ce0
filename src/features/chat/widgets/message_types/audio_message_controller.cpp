/*
 * Keeps the play state and progress bar of one voice message in step with an audio player that may
 * be playing something else. tap() asks the player to toggle this message's source; its playing,
 * loading and position signals then come back to the handlers, which compare that source with the
 * player's current one before taking a report as their own. During playback a linear animation
 * moves the bar from the player's position to the end. When the player stops for another source,
 * the view resets and, unless its own tap is under way, stops listening until the next tap
 * subscribes again.
 */
#include "features/chat/widgets/message_types/audio_message_controller.h"

#include "core/api/api_service.h"
#include "core/services/audio_service.h"
#include "features/chat/widgets/message_types/file_message_texts.h"

#include <QFileInfo>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
AudioService *g_voiceAudioService = nullptr;
// At or past this share the playback counts as ended, and the bar stays full.
constexpr double kVoiceEndShare = 0.99;

AudioService &voiceAudioService()
{
    return g_voiceAudioService ? *g_voiceAudioService : AudioService::instance();
}

// Failures are the player's to log; the view stays as the streams left it.
QCoro::Task<> togglePlayQuietly(QPointer<AudioService> service, QString source)
{
    // Both parameters are held by value because the coroutine outlives its caller's arguments.
    // Swallowing the exception lets the task finish normally, so tap()'s callback still clears
    // m_tapInFlight.
    try {
        if (service) co_await service->togglePlay(std::move(source));
    } catch (const std::exception &) {
    }
}
} // namespace

AudioMessageController::AudioMessageController(QObject *parent)
    : QObject(parent)
    , m_service(&voiceAudioService())
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setEndValue(1.0);
    // The animation's value is the progress itself, from the start value runToEnd() sets up to
    // 1.0.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setProgress(1.0); });
    // Once the inputs are set: a view made while its message plays shows it.
    QTimer::singleShot(0, this, [this] { adoptServiceState(); });
    subscribe();
}

AudioMessageController::~AudioMessageController()
{
    unsubscribe();
}

void AudioMessageController::setAudioServiceForTesting(AudioService *service)
{
    // Read only when a controller is constructed, so it has to be set before; existing controllers
    // keep the service they took.
    g_voiceAudioService = service;
}

void AudioMessageController::setPath(const QString &path)
{
    if (path == m_path) return;
    m_path = path;
    emit inputsChanged();
}

void AudioMessageController::setUrl(const QString &url)
{
    if (url == m_url) return;
    m_url = url;
    emit inputsChanged();
}

void AudioMessageController::setDuration(int seconds)
{
    if (seconds == m_duration) return;
    m_duration = seconds;
    emit inputsChanged();
    // The elapsed text is a share of the duration, so it changes too: at a shown share of 0.5,
    // going from 10 to 20 seconds moves it from 5 to 10.
    emit progressChanged();
}

QString AudioMessageController::elapsedText() const
{
    return FileMessageTexts::durationText(std::lround(shownProgress() * m_duration));
}

QString AudioMessageController::totalText() const
{
    return FileMessageTexts::durationText(m_duration);
}

bool AudioMessageController::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QString AudioMessageController::playPath() const
{
    // An existing local file comes before the URL, and this is checked anew on each call. tap()
    // plays exactly this string, which is what lets isCurrentPlayingPath() recognise it later.
    if (!m_path.isEmpty() && QFileInfo::exists(m_path)) return m_path;
    if (!m_url.isEmpty()) return ApiService::instance().parseFileURL(m_url);
    return {};
}

bool AudioMessageController::isCurrentPlayingPath() const
{
    const QString source = playPath();
    // An empty source must not match, or a view without a file would take an idle player with an
    // empty URL for its own.
    return !source.isEmpty() && m_service && source == m_service->currentUrl();
}

void AudioMessageController::adoptServiceState()
{
    if (m_adopted) return;
    m_adopted = true;
    if (!isCurrentPlayingPath()) return;
    setState(m_service->isPlaying(), m_loading);
    syncFromService();
    // A paused message only shows its position; the bar runs just for one that is playing.
    if (m_playing) runToEnd();
}

void AudioMessageController::subscribe()
{
    // Dropping the old connections first keeps each signal connected once, so tap() can subscribe
    // whether or not a reset had stopped the listening.
    unsubscribe();
    if (!m_service) return;
    m_subscriptions = {
        connect(m_service, &AudioService::playingStream, this, &AudioMessageController::onPlaying),
        connect(m_service, &AudioService::loadingStream, this, &AudioMessageController::onLoading),
        connect(m_service, &AudioService::positionStream, this, &AudioMessageController::onPosition),
    };
}

void AudioMessageController::unsubscribe()
{
    // The list is emptied before disconnecting, so a second call finds nothing to do.
    for (const QMetaObject::Connection &subscription : std::exchange(m_subscriptions, {}))
        disconnect(subscription);
}

void AudioMessageController::syncFromService()
{
    // Without a duration there is no share to compute, and the division below would be by zero.
    if (totalDurationMs() <= 0 || !m_service) return;
    setProgress(qBound(0.0, m_service->position() / double(totalDurationMs()), 1.0));
}

void AudioMessageController::runToEnd()
{
    m_animation->stop();
    if (totalDurationMs() <= 0) return;
    // The run lasts as long as the rest of the message: at progress 0.25 of 10000 ms, 7500 ms are
    // left for the way from 0.25 to 1.0.
    const int remainingMs = int(std::lround((1.0 - m_progress) * double(totalDurationMs())));
    if (remainingMs <= 0) {
        setProgress(1.0);
        return;
    }
    m_animation->setStartValue(m_progress);
    m_animation->setDuration(remainingMs);
    m_animation->start();
}

void AudioMessageController::onPosition(double milliseconds)
{
    // While the animation runs it alone moves the bar; reports count only when it stands still.
    if (!isCurrentPlayingPath() || totalDurationMs() <= 0 || isAnimating()) return;
    const double share = qBound(0.0, milliseconds / double(totalDurationMs()), 1.0);
    // The bar never moves back on a position report.
    if (share > m_progress) setProgress(share);
}

void AudioMessageController::onLoading(bool loading)
{
    if (!isCurrentPlayingPath()) return;
    setState(m_playing, loading);
}

void AudioMessageController::onPlaying(bool playing)
{
    // Only a false resets the view here; a true for another source leaves it as it is.
    if (!isCurrentPlayingPath()) {
        // The player ended this message to play another (false, no source).
        // A view whose own tap is under way keeps listening: the player ends
        // the one before it that way too.
        if (!playing) resetState(!m_tapInFlight);
        return;
    }
    // The player may say so twice: the bar runs on where it is.
    if (playing && m_playing && isAnimating()) return;
    setState(playing, m_loading);
    if (playing) {
        // The sync has to come first, since runToEnd() takes both its start and its remaining time
        // from m_progress.
        syncFromService();
        runToEnd();
        return;
    }
    // stop() does not emit finished(), so a pause leaves the bar where it is instead of filling
    // it.
    m_animation->stop();
    // Either the bar or the player's position is enough: of 10000 ms, a stop at 9900 or later
    // fills the bar.
    if (m_progress >= kVoiceEndShare || m_service->position() >= kVoiceEndShare * double(totalDurationMs()))
        setProgress(1.0);
}

void AudioMessageController::tap()
{
    if (m_loading) return;
    const QString source = playPath();
    if (source.isEmpty() || !m_service) return;
    subscribe();
    // Set before the toggle starts, because the player may report the end of the previous message
    // while the call is still running, and onPlaying() would then unsubscribe this view.
    m_tapInFlight = true;
    // Tied to this controller, so the callback does not run once it is destroyed.
    QCoro::connect(togglePlayQuietly(m_service, source), this, [this] { m_tapInFlight = false; });
}

void AudioMessageController::resetState(bool stopListening)
{
    // The animation stops first, or its next step would move the bar away from 0 again.
    m_animation->stop();
    setState(false, false);
    setProgress(0);
    if (stopListening) unsubscribe();
}

void AudioMessageController::setProgress(double progress)
{
    if (progress == m_progress) return;
    m_progress = progress;
    emit progressChanged();
}

void AudioMessageController::setState(bool playing, bool loading)
{
    if (playing == m_playing && loading == m_loading) return;
    m_playing = playing;
    m_loading = loading;
    emit stateChanged();
}
