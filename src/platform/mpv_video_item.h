#pragma once

#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

class MpvPlayer;
class ScreenSaverInhibitor;
class VideoPlaybackGuard;
class WindowManager;
struct mpv_handle;

namespace MpvVideoDetail {
struct UpdateRelay;
struct SoftwareOutput;
class GlRenderer;
} // namespace MpvVideoDetail

// The picture of a video MpvPlayer, fitted inside the item, centred, on black.
// Under an OpenGL scene graph libmpv draws into the item's framebuffer on the
// render thread; under any other (the software backend, offscreen windows)
// libmpv draws into an image on the CPU, shown as a texture. Either way a new
// picture from libmpv schedules one repaint of this item alone.
//
// While its player plays it keeps the screen awake, and it pauses the player
// when the main window is minimised or hidden (VideoPlaybackGuard).
//
// libmpv draws pictures only for a renderer that exists when the media
// loads: open the media once `ready` is true.
class MpvVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool softwareRendering READ isSoftwareRendering NOTIFY readyChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MpvPlayer *player() const;
    // A player made with MpvPlayerOptions::video; none shows black.
    void setPlayer(MpvPlayer *player);
    // The renderer for the current player is made.
    bool isReady() const { return m_ready; }
    // The picture is drawn on the CPU (the window's scene graph is not OpenGL).
    bool isSoftwareRendering() const { return m_software; }
    // New pictures drawn since the item was made.
    qint64 framesRendered() const { return m_framesRendered.load(); }

    // Where the screen saver is held off and which window's background state
    // pauses playback: by default the session bus and the application's main
    // window layer. Neither is owned.
    void setScreenSaverInhibitor(ScreenSaverInhibitor *inhibitor);
    void setWindowManager(WindowManager *window);

    Renderer *createRenderer() const override;

signals:
    void playerChanged();
    void readyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

private:
    friend class MpvVideoDetail::GlRenderer;
    friend struct MpvVideoDetail::UpdateRelay;

    QSGNode *updateSoftwareNode(QSGNode *node);
    void rebuildGuard();
    void markReady(bool software);

    std::shared_ptr<MpvVideoDetail::UpdateRelay> m_relay;
    std::unique_ptr<MpvVideoDetail::SoftwareOutput> m_softwareOutput;
    std::unique_ptr<ScreenSaverInhibitor> m_ownInhibitor;
    std::unique_ptr<VideoPlaybackGuard> m_guard;
    ScreenSaverInhibitor *m_inhibitor = nullptr;
    WindowManager *m_window = nullptr;
    QMetaObject::Connection m_playerDestroyed;
    MpvPlayer *m_player = nullptr;
    // The player's libmpv instance, which the renderers draw from.
    std::shared_ptr<mpv_handle> m_core;
    bool m_ready = false;
    bool m_software = false;
    std::atomic<qint64> m_framesRendered = 0;
};
