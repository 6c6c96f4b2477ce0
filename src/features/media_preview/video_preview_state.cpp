/*
 * Decides when the video's controls and cover are visible, from the gallery's inputs, taps, slider
 * drags and the player's signals. The thumbnail has to be set before initialize(), which is where
 * the cover is raised; from then until the cover goes, the player is listened to. update()
 * compares each input with the last one seen, so repeated values do not restart the hide timer.
 * Taps and the ends of drags restart it only during playback.
 */
#include "features/media_preview/video_preview_state.h"

#include "platform/mpv_player.h"

VideoPreviewState::VideoPreviewState(QObject *parent)
    : MediaControlsMixin(parent)
{
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &VideoPreviewState::onHideTimer);
}

void VideoPreviewState::setPlayer(MpvPlayer *player)
{
    if (player == m_player) return;
    m_player = player;
    // A cover still up waits for this player's picture now.
    if (m_showCover) followPlayer();
    emit playerChanged();
}

void VideoPreviewState::setThumbnail(const QString &thumbnail)
{
    if (thumbnail == m_thumbnail) return;
    m_thumbnail = thumbnail;
    emit thumbnailChanged();
}

void VideoPreviewState::initialize(bool showControls, qint64 positionMs, bool isPlaying)
{
    // Only the first call counts; later inputs come through update().
    if (m_initialized) return;
    m_initialized = true;
    updateSliderValue(positionMs);
    m_galleryShowControls = showControls;
    m_isPlaying = isPlaying;
    setShowControls(showControls);
    if (isPlaying) startControlsHideTimer();
    if (m_thumbnail.isEmpty()) return;
    m_showCover = true;
    emit showCoverChanged();
    followPlayer();
}

void VideoPreviewState::followPlayer()
{
    // Dropping the old connections first keeps a replaced player from ending the cover. Without a
    // player the cover stays until one is set.
    stopFollowingPlayer();
    if (!m_player) return;
    // The cover goes as soon as the player shows a picture or plays.
    m_playerConnections = {
        connect(m_player, &MpvPlayer::videoSizeChanged, this,
                [this](QSize size) {
                    // A width of 0 is no picture yet, so the cover stays.
                    if (size.width() > 0) hideCover();
                }),
        connect(m_player, &MpvPlayer::playingChanged, this,
                [this](bool playing) {
                    if (playing) hideCover();
                }),
    };
}

void VideoPreviewState::update(bool showControls, qint64 positionMs, bool isPlaying)
{
    // Measured against the gallery's own last flag, so controls hidden by the timer or a tap are
    // not brought back by the next position update.
    if (showControls != m_galleryShowControls) {
        m_galleryShowControls = showControls;
        setShowControls(showControls);
        if (!showControls)
            m_hideTimer.stop();
        else if (isPlaying)
            startControlsHideTimer();
    }
    updateSliderValue(positionMs);
    // Handled after the flag, so a pause wins: if one update both clears the flag and pauses, the
    // controls are hidden above and shown again here.
    if (isPlaying != m_isPlaying) {
        m_isPlaying = isPlaying;
        if (isPlaying) {
            startControlsHideTimer();
        } else {
            m_hideTimer.stop();
            // Paused: the controls come back; the gallery's own flag stays as it is.
            if (!controlsShown()) setShowControls(true);
        }
    }
}

void VideoPreviewState::toggleControlsVisibility()
{
    MediaControlsMixin::toggleControlsVisibility();
    // Read after the base class has toggled, so this is the new state.
    const bool show = controlsShown();
    if (show && m_isPlaying)
        startControlsHideTimer();
    else if (!show)
        m_hideTimer.stop();
}

void VideoPreviewState::sliderChangeStart(double value)
{
    m_hideTimer.stop();
    onSliderChangeStart(value);
}

void VideoPreviewState::sliderChangeEnd(double value)
{
    // Taken before the call, so a play state that changes while the seek is handled does not
    // affect the restart of the timer.
    const bool wasPlaying = m_isPlaying;
    onSliderChangeEnd(value, wasPlaying);
    if (wasPlaying) startControlsHideTimer();
}

void VideoPreviewState::startControlsHideTimer()
{
    // Starting a running timer restarts it, so the delay counts from the latest event.
    m_hideTimer.start(m_timings.controlsHideDelay);
}

void VideoPreviewState::onHideTimer()
{
    // A timeout during a drag is dropped, not postponed; sliderChangeEnd() starts a new delay if
    // the video is playing.
    if (!controlsShown() || isDragging()) return;
    setShowControls(false);
    emit controlsVisibilityChanged(false);
}

void VideoPreviewState::hideCover()
{
    // One sign of a picture is enough, so both connections go at once.
    stopFollowingPlayer();
    if (!m_showCover) return;
    m_showCover = false;
    emit showCoverChanged();
}

void VideoPreviewState::stopFollowingPlayer()
{
    // The list is emptied before disconnecting, so followsPlayer() is already false and a second
    // call finds nothing to do.
    for (const auto &connection : std::exchange(m_playerConnections, {}))
        disconnect(connection);
}
