/*
 * Drives a media gallery: which item is current, when its media loads, whether the controls show,
 * and where the view floats. The host sets the inputs first; start() then turns them into items
 * once, and later changes to the lists do not rebuild them. Paging enters through onPageChanged(),
 * which restarts a settle timer whose timeout begins the load, so quick paging does not load each
 * page passed. In floating mode the view moves between fullscreen, medium and bubble stages, whose
 * rectangles are computed on demand from a stored offset or centre. After dispose() the gallery
 * cannot be started again.
 */
#include "features/chat/widgets/media_preview/media_preview_controller.h"

#include "core/models/model_parse_error.h"
#include "core/services/system_pip.h"
#include "core/utils/logger.h"
#include "features/chat/widgets/media_preview/media_preview_item_model.h"
#include "features/chat/widgets/media_preview/media_preview_stage_geometry.h"
#include "platform/mpv_player.h"

#include <QJsonObject>
#include <QJSValue>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaPreviewPageTag = u"MediaPreviewPage"_s;

// Values from QML may arrive wrapped in a QJSValue; unwrapping gives later type checks and
// comparisons the value itself.
QVariant previewPlainValue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// A message handed over by the host: a MessageModel, or a map of its JSON
// (a preview window gets them so). None for anything else.
std::optional<MessageModel> previewMessageOf(const QVariant &value)
{
    // Unwrapped first, as a JavaScript object becomes a QVariantMap only through toVariant() and
    // would otherwise fail both type tests below.
    const QVariant plain = previewPlainValue(value);
    if (plain.metaType() == QMetaType::fromType<MessageModel>()) return plain.value<MessageModel>();
    if (plain.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
    try {
        return MessageModel::fromJson(QJsonObject::fromVariantMap(plain.toMap()));
    } catch (const ModelParseError &) {
        return std::nullopt; // fromJson logged it
    }
}
} // namespace

MediaPreviewController::MediaPreviewController(QObject *parent)
    : QObject(parent)
    , m_items(new MediaPreviewItemModel(this))
    , m_saveService(s_saveServiceForTesting)
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(m_timings.pageSettleDelay);
    connect(&m_settleTimer, &QTimer::timeout, this, &MediaPreviewController::onSettleTimer);
}

MediaPreviewController::~MediaPreviewController()
{
    dispose();
}

void MediaPreviewController::setTimings(const MediaPreviewTimings &timings)
{
    m_timings = timings;
    m_settleTimer.setInterval(m_timings.pageSettleDelay);
    emit timingsChanged();
}

// Only held here: start() copies it to m_source, so a change after that does not switch a running
// gallery.
void MediaPreviewController::setSource(const QString &source)
{
    if (source == m_sourceInput) return;
    m_sourceInput = source;
    emit sourceChanged();
}

void MediaPreviewController::setMessages(const QVariantList &messages)
{
    m_messagesInput = messages;
    emit messagesChanged();
}

void MediaPreviewController::setCloudFiles(const QVariantList &files)
{
    m_cloudFilesInput = files;
    emit cloudFilesChanged();
}

void MediaPreviewController::setInitialIndex(int index)
{
    if (index == m_initialIndex) return;
    m_initialIndex = index;
    emit initialIndexChanged();
}

void MediaPreviewController::setCurrentUserId(const QString &userId)
{
    if (userId == m_currentUserId) return;
    m_currentUserId = userId;
    m_items->setCurrentUserId(userId);
    emit currentUserIdChanged();
}

void MediaPreviewController::setCacheThreshold(const QVariant &megabytes)
{
    const QVariant plain = previewPlainValue(megabytes);
    if (plain == m_cacheThreshold) return;
    m_cacheThreshold = plain;
    emit cacheThresholdChanged();
}

void MediaPreviewController::setFloatingMode(bool floating)
{
    if (floating == m_floatingMode) return;
    m_floatingMode = floating;
    emit floatingModeChanged();
    // What the stage means for keys and dismissal depends on this mode, so its readers are told
    // although m_stage is unchanged.
    emit stageChanged();
}

void MediaPreviewController::setShowCloseButton(bool show)
{
    if (show == m_showCloseButton) return;
    m_showCloseButton = show;
    emit showCloseButtonChanged();
}

MpvPlayer *MediaPreviewController::videoController() const
{
    return m_videoController;
}

int MediaPreviewController::count() const
{
    return m_items->count();
}

QString MediaPreviewController::counterText() const
{
    // Counts from one for people: index 2 of 5 items reads 3/5.
    return u"%1/%2"_s.arg(m_currentIndex + 1).arg(count());
}

QString MediaPreviewController::currentType() const
{
    // An empty gallery and an item without a type both count as a file, so callers such as
    // currentMediaIcon() need no empty case.
    if (count() == 0) return u"file"_s;
    const QString type = m_items->typeAt(m_currentIndex);
    return type.isEmpty() ? u"file"_s : type;
}

QString MediaPreviewController::currentMediaIcon() const
{
    const QString type = currentType();
    if (type == "image"_L1) return u"image"_s;
    if (type == "video"_L1) return u"playCircle"_s;
    if (type == "audio"_L1 || type == "music"_L1) return u"headphones"_s;
    return u"description"_s;
}

void MediaPreviewController::start()
{
    // Takes effect once, and not after dispose(). The flag is set before any signal, so a handler
    // that calls start() again returns at once.
    if (m_started || m_disposed) return;
    m_started = true;

    m_source = m_sourceInput;
    m_items->setCurrentUserId(m_currentUserId);
    // Entries that cannot be read as the expected type are skipped, so the item count can be
    // smaller than the input's.
    if (m_source == "cloud"_L1) {
        for (const QVariant &value : std::as_const(m_cloudFilesInput))
            if (const std::optional<CloudFileModel> file = CloudFileModel::fromVariant(value))
                m_cloudFiles.append(*file);
        m_items->setCloudFiles(m_cloudFiles);
    } else {
        for (const QVariant &value : std::as_const(m_messagesInput))
            if (const std::optional<MessageModel> message = previewMessageOf(value)) m_messages.append(*message);
        m_items->setMessages(m_messages);
    }
    // Kept within the items: of 5, an initial 9 becomes 4 and -1 becomes 0. The inner max gives an
    // empty gallery the range 0 to 0, as std::clamp needs an upper bound not below the lower.
    m_currentIndex = std::clamp(m_initialIndex, 0, std::max(0, count() - 1));

    // What the system's picture-in-picture window does reaches the gallery
    // while it stands; Linux desktops never send anything.
    m_pipConnections = {
        connect(&SystemPip::instance(), &SystemPip::events, this, &MediaPreviewController::onSystemPipEvent),
        connect(&SystemPip::instance(), &SystemPip::togglePlayPauseRequests, this,
                &MediaPreviewController::onSystemPipToggle),
    };

    syncPageStates();
    emit startedChanged();
    emit currentIndexChanged();
    QCoro::connect(detectSystemPipSupport(), this, [] {});
    // The first item loads at once; later ones once paging settles.
    QCoro::connect(initializeMedia(), this, [] {});
}

void MediaPreviewController::dispose()
{
    // Runs from the destructor and may have run before; the flag makes a second call do nothing.
    // Being set first, it also turns away start(), onPageChanged() and onSettleTimer() from then
    // on.
    if (m_disposed) return;
    m_disposed = true;
    m_settleTimer.stop();
    for (const QMetaObject::Connection &connection : std::as_const(m_pipConnections))
        disconnect(connection);
    m_pipConnections.clear();
    // A load still waiting finds its generation gone.
    ++m_loadGeneration;
    cleanupPlayer();
}

bool MediaPreviewController::isTooSmallForControls(qreal width, qreal height)
{
    // Both sides must fall short: a narrow but tall view keeps its controls. An infinite or NaN
    // size does not count as small.
    return std::isfinite(width) && std::isfinite(height) && width < kControlsMinimumWidth &&
           height < kControlsMinimumHeight;
}

void MediaPreviewController::onPageChanged(int index)
{
    if (!m_started || m_disposed || index < 0 || index >= count()) return;
    if (index != m_currentIndex) {
        m_currentIndex = index;
        syncPageStates();
        emit currentIndexChanged();
    }
    // Reached for an unchanged index too, so settling back on the current page shows the controls
    // and restarts the wait.
    setShowControls(true);
    m_settleIndex = index;
    m_settleTimer.start();
}

void MediaPreviewController::onSettleTimer()
{
    if (m_disposed || m_currentIndex != m_settleIndex) return;
    // Cleared before the load, so the pages stop reporting the previous item's media as ready
    // while the new one loads.
    setMediaReady(false);
    QCoro::connect(initializeMedia(), this, [] {});
}

void MediaPreviewController::setMediaReady(bool ready)
{
    // Synced even when the flag is unchanged, as the loaded index or the player may have changed
    // since the last snapshot.
    if (ready == m_mediaReady) {
        syncPageStates();
        return;
    }
    m_mediaReady = ready;
    syncPageStates();
    emit mediaReadyChanged();
}

void MediaPreviewController::syncPageStates()
{
    // The item model holds a snapshot of these four values, so this must run again whenever one of
    // them changes.
    m_items->setPageStates({m_currentIndex, m_mediaReady, m_loadedIndex, !m_videoController.isNull()});
}

void MediaPreviewController::setShowControls(bool show)
{
    if (show == m_showControls) return;
    m_showControls = show;
    emit showControlsChanged();
}

void MediaPreviewController::toggleControls(bool visible)
{
    if (isMediumStage() || m_inSystemPip) return;
    setShowControls(visible);
}

void MediaPreviewController::handleTap()
{
    toggleControls(!m_showControls);
    emit focusRequested();
}

void MediaPreviewController::goToNext()
{
    // Only asks the view to move: m_currentIndex stays until onPageChanged() reports the page. On
    // the last item nothing is sent.
    if (m_currentIndex < count() - 1) emit pageAnimationRequested(m_currentIndex + 1);
}

void MediaPreviewController::goToPrevious()
{
    if (m_currentIndex > 0) emit pageAnimationRequested(m_currentIndex - 1);
}

// Returns whether the key was used. Left and Right count as used even at either end, where they
// move nothing.
bool MediaPreviewController::handleKeyPress(int key, bool autoRepeat)
{
    // A held key counts once. The bubble holds no focus: no key is its.
    if (autoRepeat || (m_floatingMode && m_stage == Bubble)) return false;
    // The keys that dismiss close an open popup before anything else.
    const bool dismissKey = key == Qt::Key_Down || key == Qt::Key_Space || key == Qt::Key_Escape;
    // One press closes only the popup; the next one reaches handleDismissIntent().
    if (dismissKey && !m_localPopup.isEmpty()) {
        hideLocalPopup();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        goToPrevious();
        return true;
    case Qt::Key_Right:
        goToNext();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        togglePlayback();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        handleDismissIntent();
        return true;
    default:
        return false;
    }
}

void MediaPreviewController::handleDismissIntent()
{
    // The floating layer steps down a stage; the preview window closes.
    if (!m_floatingMode) {
        handleClose();
        return;
    }
    switch (m_stage) {
    case Fullscreen:
        enterMediumStage();
        break;
    case Medium:
        collapseToBubble();
        break;
    case Bubble:
        handleClose();
        break;
    }
}

void MediaPreviewController::handleClose()
{
    // Only asks for closing and releases nothing here; that is left to dispose().
    emit closeRequested();
}

void MediaPreviewController::setInsets(QMarginsF insets)
{
    if (insets == m_insets) return;
    m_insets = insets;
    emit stageGeometryChanged();
}

void MediaPreviewController::setScreen(qreal width, qreal height)
{
    const QSizeF screen(width, height);
    if (screen == m_screen) return;
    m_screen = screen;
    emit stageGeometryChanged();
}

QRectF MediaPreviewController::mediumRect() const
{
    return MediaPreviewStageGeometry::mediumRectAt(m_mediumOffset, m_screen, m_insets);
}

QRectF MediaPreviewController::bubbleRect() const
{
    const QPointF centre = m_bubblePosition.value_or(
        MediaPreviewStageGeometry::bubbleDefaultCentre(m_bubbleDockedLeft, m_mediumOffset, m_screen, m_insets));
    return MediaPreviewStageGeometry::bubbleRect(centre, m_bubbleDockedLeft, m_bubbleDragging, m_screen, m_insets);
}

void MediaPreviewController::changeStage(Stage stage)
{
    if (stage == m_stage) return;
    m_stage = stage;
    // Direct handlers of stageChanged() run before pagerSyncRequested(), so the pager is asked to
    // realign only after they have seen the new stage.
    emit stageChanged();
    emit pagerSyncRequested();
}

void MediaPreviewController::enterMediumStage()
{
    if (!m_floatingMode) return;
    // The medium window always opens at its home place.
    if (!m_mediumOffset.isNull()) {
        // Reset before changeStage() compares stages, so a window that is already medium still
        // goes home when this is called again.
        m_mediumOffset = {};
        emit stageGeometryChanged();
    }
    changeStage(Medium);
}

void MediaPreviewController::enterFullscreenStage()
{
    if (!m_floatingMode) return;
    changeStage(Fullscreen);
}

void MediaPreviewController::collapseToBubble()
{
    if (!m_floatingMode || m_stage == Bubble) return;
    // Straight to the bubble: it builds no pager to put back. It always
    // comes up at the right edge.
    m_bubbleDockedLeft = false;
    m_stage = Bubble;
    emit stageGeometryChanged();
    emit stageChanged();
}

void MediaPreviewController::dragMediumBy(qreal dx, qreal dy)
{
    if (!isMediumStage()) return;
    // The clamped offset is what gets stored, so pushing on against an edge builds up no distance
    // to drag back, and the early return below sends no signal for it.
    const QPointF offset =
        MediaPreviewStageGeometry::clampMediumOffset(m_mediumOffset + QPointF(dx, dy), m_screen, m_insets);
    if (offset == m_mediumOffset) return;
    m_mediumOffset = offset;
    emit stageGeometryChanged();
}

void MediaPreviewController::startBubbleDrag(qreal x, qreal y)
{
    if (m_stage != Bubble) return;
    m_bubbleDragging = true;
    m_bubblePosition = MediaPreviewStageGeometry::clampBubbleCentre({x, y}, m_screen, m_insets);
    emit stageGeometryChanged();
}

void MediaPreviewController::dragBubbleBy(qreal dx, qreal dy)
{
    if (m_stage != Bubble || !m_bubbleDragging) return;
    const QPointF from = m_bubblePosition.value_or(
        MediaPreviewStageGeometry::bubbleDefaultCentre(m_bubbleDockedLeft, m_mediumOffset, m_screen, m_insets));
    m_bubblePosition = MediaPreviewStageGeometry::clampBubbleCentre(from + QPointF(dx, dy), m_screen, m_insets);
    emit stageGeometryChanged();
}

void MediaPreviewController::snapBubbleToEdge()
{
    const qreal minY = MediaPreviewStageGeometry::bubbleMinY(m_insets);
    const qreal maxY = MediaPreviewStageGeometry::bubbleMaxY(m_screen, m_insets);
    const qreal x = m_bubblePosition ? m_bubblePosition->x() : m_screen.width() / 2;
    const qreal y = m_bubblePosition ? m_bubblePosition->y() : maxY;
    m_bubbleDockedLeft = MediaPreviewStageGeometry::docksLeft(x, m_screen);
    m_bubbleDragging = false;
    const qreal dockedX = m_bubbleDockedLeft ? MediaPreviewStageGeometry::kBubbleDockedCentre
                                             : m_screen.width() - MediaPreviewStageGeometry::kBubbleDockedCentre;
    // minY wins where the insets leave no room: with minY 100, maxY 60 and y 80 the result is 100.
    // std::clamp would be undefined with bounds crossed like that.
    m_bubblePosition = QPointF(dockedX, std::max(minY, std::min(y, maxY)));
    emit stageGeometryChanged();
}

void MediaPreviewController::setSlideOffset(qreal offset)
{
    // One is added because qFuzzyCompare() is relative and matches nothing but zero against zero:
    // 0 and 1e-14 differ for it, while 1 and 1 + 1e-14 are equal.
    if (qFuzzyCompare(offset + 1, m_slideOffset + 1)) return;
    m_slideOffset = offset;
    emit slideOffsetChanged();
}

void MediaPreviewController::slideBy(qreal dy)
{
    // The medium window does not slide, and the page never goes above its place.
    if (isMediumStage()) return;
    if (!m_sliding) {
        m_sliding = true;
        emit slidingChanged();
    }
    setSlideOffset(std::max<qreal>(0, m_slideOffset + dy));
}

void MediaPreviewController::endSlide()
{
    if (!m_sliding) return;
    m_sliding = false;
    emit slidingChanged();
    // Decided before springBackRequested(), whose handler may already change the offset. At
    // exactly kSlideCloseDistance the page stays open.
    const bool closes = m_slideOffset > kSlideCloseDistance && !isMediumStage();
    emit springBackRequested();
    if (closes) handleClose();
}

void MediaPreviewController::onSystemPipEvent(const SystemPipEvent &event)
{
    // Any event settles a pending entry, whether the window opened, failed or ended.
    m_enteringSystemPip = false;
    if (event.isActive) {
        m_inSystemPip = true;
        setShowControls(false);
    } else if (event.isError) {
        Logger::warning(u"进入系统画中画失败: "_s + (event.message.isEmpty() ? u"未知原因"_s : event.message),
                        kMediaPreviewPageTag);
        m_inSystemPip = false;
        m_stageBeforeSystemPip.reset();
    } else {
        m_inSystemPip = false;
        // Back in the gallery, or the system window was closed, and the gallery with it.
        if (event.isRestored) {
            setShowControls(true);
            // The remembered stage is used once and emptied; with none remembered the bubble opens
            // to fullscreen.
            if (m_floatingMode && m_stage == Bubble)
                changeStage(std::exchange(m_stageBeforeSystemPip, std::nullopt).value_or(Fullscreen));
        } else {
            m_stageBeforeSystemPip.reset();
            handleClose();
        }
    }
}

void MediaPreviewController::onSystemPipToggle()
{
    togglePlayback();
}
