#include "platform/mpv_video_item.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/mpv_library.h"
#include "platform/mpv_player.h"
#include "platform/qt_window_manager.h"
#include "platform/screen_saver_inhibitor.h"
#include "platform/video_playback_guard.h"

#include <QImage>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <mpv/render_gl.h>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
const QString kVideoItemTag = u"MpvVideoItem"_s;

QCoro::Task<> reloadVideoLogged(QPointer<MpvPlayer> player)
{
    try {
        if (player) co_await player->reloadVideo();
    } catch (const MpvPlayerError &error) {
        Logger::warning(u"The video's pictures could not be set up again: "_s + error.message(), kVideoItemTag);
    }
}
} // namespace

namespace MpvVideoDetail {

// The way from libmpv's threads to the item: libmpv calls update() when a
// picture is due, and the item is told on its own thread. A renderer may
// outlive its item (the render thread lets it go later), so the item
// unhooks itself here when it goes.
struct UpdateRelay
{
    std::mutex mutex;
    MpvVideoItem *item = nullptr;

    void requestUpdate()
    {
        const std::lock_guard lock(mutex);
        if (item) QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }
    // A renderer was made: the item learns it on its own thread.
    void reportReady(bool software)
    {
        const std::lock_guard lock(mutex);
        if (!item) return;
        MpvVideoItem *const target = item;
        QMetaObject::invokeMethod(
            target, [target, software] { target->markReady(software); }, Qt::QueuedConnection);
    }
    void countPicture()
    {
        const std::lock_guard lock(mutex);
        if (item) ++item->m_framesRendered;
    }
    static void onMpvUpdate(void *relay) { static_cast<UpdateRelay *>(relay)->requestUpdate(); }
};

// One libmpv renderer, freed before its libmpv instance can end.
class RenderContext
{
public:
    RenderContext() = default;
    RenderContext(const RenderContext &) = delete;
    RenderContext &operator=(const RenderContext &) = delete;
    ~RenderContext() { reset(); }

    // Makes the renderer for `core` with `params` (MPV_RENDER_PARAM_API_TYPE
    // and its own); false, logged, when libmpv refuses.
    bool create(std::shared_ptr<mpv_handle> core, mpv_render_param *params, UpdateRelay *relay)
    {
        reset();
        mpv_render_context *context = nullptr;
        if (const int result = mpv().mpv_render_context_create(&context, core.get(), params); result < 0) {
            Logger::warning(u"libmpv could not make a video renderer: "_s + mpvErrorText(result), kVideoItemTag);
            return false;
        }
        m_context = context;
        m_core = std::move(core);
        mpv().mpv_render_context_set_update_callback(m_context, &UpdateRelay::onMpvUpdate, relay);
        return true;
    }
    void reset()
    {
        if (m_context) mpv().mpv_render_context_free(std::exchange(m_context, nullptr));
        // Only now may libmpv end, when this was its last holder.
        m_core.reset();
    }
    mpv_render_context *get() const { return m_context; }
    const std::shared_ptr<mpv_handle> &core() const { return m_core; }

private:
    mpv_render_context *m_context = nullptr;
    std::shared_ptr<mpv_handle> m_core;
};

// The CPU path: libmpv scales and converts into an image of the item's size
// in device pixels.
struct SoftwareOutput
{
    RenderContext context;
    // The instance asked for (the item's) when the renderer could not be made for it.
    std::shared_ptr<mpv_handle> failedCore;
    QImage image;
};

// The OpenGL path, on the render thread with the scene graph's context current.
class GlRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit GlRenderer(std::shared_ptr<UpdateRelay> relay)
        : m_relay(std::move(relay))
    {
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        m_wanted = video->m_core;
    }

    void render() override
    {
        if (m_wanted != m_context.core() && m_wanted != m_failed) makeContext();
        auto *gl = QOpenGLContext::currentContext()->functions();
        QOpenGLFramebufferObject *target = framebufferObject();
        if (!m_context.get()) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const bool newPicture = mpv().mpv_render_context_update(m_context.get()) & MPV_RENDER_UPDATE_FRAME;
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv().mpv_render_context_render(m_context.get(), params);
        // libmpv leaves its own GL state behind; the scene graph expects its own.
        QQuickOpenGLUtils::resetOpenGLState();
        if (newPicture) m_relay->countPicture();
    }

private:
    static void *procAddress(void *, const char *name)
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
    }

    void makeContext()
    {
        m_context.reset();
        m_failed.reset();
        if (!m_wanted) return;
        mpv_opengl_init_params init{&GlRenderer::procAddress, nullptr};
        char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (!m_context.create(m_wanted, params, m_relay.get())) {
            m_failed = m_wanted;
            return;
        }
        m_relay->reportReady(false);
    }

    std::shared_ptr<UpdateRelay> m_relay;
    std::shared_ptr<mpv_handle> m_wanted;
    std::shared_ptr<mpv_handle> m_failed;
    RenderContext m_context;
};
} // namespace MpvVideoDetail

using MpvVideoDetail::GlRenderer;
using MpvVideoDetail::SoftwareOutput;
using MpvVideoDetail::UpdateRelay;

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_relay(std::make_shared<UpdateRelay>())
    , m_softwareOutput(std::make_unique<SoftwareOutput>())
{
    m_relay->item = this;
    rebuildGuard();
}

MpvVideoItem::~MpvVideoItem()
{
    {
        const std::lock_guard lock(m_relay->mutex);
        m_relay->item = nullptr;
    }
    // The guard lets the screen saver run again before its inhibitor goes.
    m_guard.reset();
    m_softwareOutput.reset();
}

MpvPlayer *MpvVideoItem::player() const
{
    return m_player;
}

void MpvVideoItem::setPlayer(MpvPlayer *player)
{
    if (player == m_player) return;
    disconnect(m_playerDestroyed);
    m_player = player;
    m_core.reset();
    if (player) {
        m_playerDestroyed = connect(player, &QObject::destroyed, this, [this] { setPlayer(nullptr); });
        try {
            m_core = player->videoOutputHandle();
        } catch (const MpvPlayerError &error) {
            Logger::warning(u"No video from this player: "_s + error.message(), kVideoItemTag);
        }
    }
    m_guard->setPlayer(player);
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
    }
    emit playerChanged();
    update();
}

void MpvVideoItem::setScreenSaverInhibitor(ScreenSaverInhibitor *inhibitor)
{
    m_inhibitor = inhibitor;
    rebuildGuard();
}

void MpvVideoItem::setWindowManager(WindowManager *window)
{
    m_window = window;
    rebuildGuard();
}

void MpvVideoItem::rebuildGuard()
{
    m_guard.reset();
    if (!m_inhibitor) {
        if (!m_ownInhibitor) m_ownInhibitor = std::make_unique<ScreenSaverInhibitor>();
        m_inhibitor = m_ownInhibitor.get();
    }
    if (!m_window) m_window = &QtWindowManager::shared();
    m_guard = std::make_unique<VideoPlaybackGuard>(m_inhibitor, m_window);
    m_guard->setPlayer(m_player);
}

void MpvVideoItem::markReady(bool software)
{
    m_software = software;
    if (m_ready) return;
    m_ready = true;
    // The media came first: its pictures had nowhere to go until now. A media
    // still loading may have set its picture output up before this renderer
    // existed too (libmpv does so before it reports the media loaded), so it
    // is set up again once loaded.
    if (m_player && m_player->isLoaded()) {
        QCoro::connect(reloadVideoLogged(m_player), this, [] {});
    } else if (m_player && m_player->isOpening()) {
        const QPointer<MpvPlayer> player = m_player;
        connect(
            player, &MpvPlayer::loaded, this,
            [this, player] {
                if (player == m_player && m_ready) QCoro::connect(reloadVideoLogged(player), this, [] {});
            },
            Qt::SingleShotConnection);
    }
    emit readyChanged();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new GlRenderer(m_relay);
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL)
        return QQuickFramebufferObject::updatePaintNode(node, data);
    return updateSoftwareNode(node);
}

QSGNode *MpvVideoItem::updateSoftwareNode(QSGNode *node)
{
    const QSize pixels = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    SoftwareOutput &output = *m_softwareOutput;
    if (m_core != output.context.core() && m_core != output.failedCore) {
        output.context.reset();
        output.failedCore.reset();
        if (m_core) {
            char apiType[] = MPV_RENDER_API_TYPE_SW;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (output.context.create(m_core, params, m_relay.get()))
                m_relay->reportReady(true);
            else
                output.failedCore = m_core;
        }
    }
    if (output.image.size() != pixels) {
        output.image = QImage(pixels, QImage::Format_RGBX8888);
        output.image.fill(Qt::black);
    }
    if (mpv_render_context *context = output.context.get()) {
        const bool newPicture = mpv().mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME;
        int surface[2] = {pixels.width(), pixels.height()};
        char format[] = "rgb0";
        auto stride = size_t(output.image.bytesPerLine());
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, output.image.bits()},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv().mpv_render_context_render(context, params);
        if (newPicture) ++m_framesRendered;
    } else {
        output.image.fill(Qt::black);
    }
    auto *imageNode = static_cast<QSGImageNode *>(node);
    if (!imageNode) {
        imageNode = window()->createImageNode();
        imageNode->setOwnsTexture(true);
    }
    imageNode->setTexture(window()->createTextureFromImage(output.image));
    imageNode->setRect(boundingRect());
    imageNode->setSourceRect(QRectF(QPointF(0, 0), pixels));
    return imageNode;
}
