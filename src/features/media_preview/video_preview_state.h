#pragma once

#include "features/media_preview/media_controls_mixin.h"
#include "features/media_preview/media_preview_timings.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

class MpvPlayer;

// The state of the gallery's video view: whether its controls show, the
// 2 s auto-hide while playing, and the cover laid over the video until the
// player shows a picture. The gallery's inputs come in through initialize()
// once and update() after every change, so that a change of several of them
// is handled in one fixed order.
class VideoPreviewState : public MediaControlsMixin
{
    Q_OBJECT
    QML_ELEMENT
    // The gallery's player; its picture size and play state end the cover.
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail WRITE setThumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool showCover READ showCover NOTIFY showCoverChanged)

public:
    explicit VideoPreviewState(QObject *parent = nullptr);

    void setTimings(MediaPreviewTimings timings) { m_timings = timings; }

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    QString thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QString &thumbnail);
    bool showCover() const { return m_showCover; }
    // Whether the state listens to the player (only while a cover shows).
    bool followsPlayer() const { return !m_playerConnections.isEmpty(); }
    bool isHideTimerRunning() const { return m_hideTimer.isActive(); }

    // The view was made with these inputs from the gallery.
    Q_INVOKABLE void initialize(bool showControls, qint64 positionMs, bool isPlaying);
    // The gallery's inputs now: its controls flag, then the position, then
    // the play state are followed, in this order.
    Q_INVOKABLE void update(bool showControls, qint64 positionMs, bool isPlaying);
    // A tap on the video or the cover; shown while playing, the controls hide again later.
    void toggleControlsVisibility() override;
    // The controls bar's slider: the drag holds the auto-hide off.
    Q_INVOKABLE void sliderChangeStart(double value);
    Q_INVOKABLE void sliderChangeEnd(double value);

signals:
    void playerChanged();
    void thumbnailChanged();
    void showCoverChanged();

private:
    void startControlsHideTimer();
    void onHideTimer();
    void followPlayer();
    void hideCover();
    void stopFollowingPlayer();

    MediaPreviewTimings m_timings;
    QPointer<MpvPlayer> m_player;
    QString m_thumbnail;
    bool m_showCover = false;
    bool m_initialized = false;
    // The gallery's inputs last seen.
    bool m_galleryShowControls = true;
    bool m_isPlaying = false;
    QTimer m_hideTimer;
    QList<QMetaObject::Connection> m_playerConnections;
};
