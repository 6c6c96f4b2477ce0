#include "features/chat/widgets/media_preview/media_preview_focus_return.h"

#include "features/chat/widgets/media_preview/media_preview_controller.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
// A focus scope that holds the active focus itself has no focused item
// inside: keys reach nothing in particular there.
bool focusReturnIsBareScope(const QQuickItem *item)
{
    return item->isFocusScope() && !item->scopedFocusItem();
}

// `item` is the gallery, inside it, or one of the items that hold it.
bool focusReturnTouchesGallery(const QQuickItem *item, const QQuickItem *gallery)
{
    return gallery && (item == gallery || gallery->isAncestorOf(item) || item->isAncestorOf(gallery));
}

bool focusReturnCanTake(const QQuickItem *item, const QQuickWindow *window)
{
    return item && item->window() == window && item->isVisible() && item->isEnabled();
}
} // namespace

MediaPreviewFocusReturn::MediaPreviewFocusReturn(QQuickWindow *window, QQuickItem *fallback)
    : m_window(window)
    , m_fallback(fallback)
{
    rememberFocusHolder();
}

void MediaPreviewFocusReturn::follow(QQuickItem *gallery, MediaPreviewController *controller)
{
    m_gallery = gallery;
    m_controller = controller;
    setParent(gallery);
    if (m_window)
        connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &MediaPreviewFocusReturn::rememberFocusHolder);
    if (controller)
        connect(controller, &MediaPreviewController::stageChanged, this, &MediaPreviewFocusReturn::onStageChanged);
}

void MediaPreviewFocusReturn::giveBackOnClose()
{
    handBackLater(false);
}

void MediaPreviewFocusReturn::rememberFocusHolder()
{
    QQuickItem *holder = m_window ? m_window->activeFocusItem() : nullptr;
    if (!holder || focusReturnTouchesGallery(holder, m_gallery)) return;
    m_focusBefore = holder;
}

void MediaPreviewFocusReturn::onStageChanged()
{
    if (m_controller && m_controller->floatingMode() && m_controller->stage() == MediaPreviewController::Bubble)
        handBackLater(true);
}

void MediaPreviewFocusReturn::handBackLater(bool onlyInBubble)
{
    if (!m_window) return;
    // A click that changed the stage may have queued its own focus change
    // (the chat input gives its focus up on a click outside its bar): this
    // runs after it.
    QMetaObject::invokeMethod(
        m_window,
        [window = m_window, gallery = m_gallery, controller = m_controller, before = m_focusBefore,
         fallback = m_fallback, onlyInBubble] {
            // Back out of the bubble meanwhile: the gallery has the keys again.
            if (onlyInBubble && (!controller || controller->stage() != MediaPreviewController::Bubble)) return;
            QQuickItem *holder = window->activeFocusItem();
            // Something outside the gallery took the keys: they stay there.
            if (holder && !focusReturnTouchesGallery(holder, gallery) && !focusReturnIsBareScope(holder)) return;
            // What had them before, unless that holds nothing and the chat input is there.
            QQuickItem *target = before;
            if (!focusReturnCanTake(target, window) ||
                (focusReturnIsBareScope(target) && focusReturnCanTake(fallback, window)))
                target = fallback;
            if (focusReturnCanTake(target, window)) target->forceActiveFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}
