#include "app/tap_unfocus_filter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>

#include <algorithm>

namespace {
// Fields take the tap to place their cursor even where tabbing skips them.
bool isTextInput(const QQuickItem *item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Children from the topmost down: higher z first, and at equal z the later sibling.
QList<QQuickItem *> topmostFirst(const QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::ranges::reverse(children);
    std::ranges::stable_sort(children, std::ranges::greater{}, &QQuickItem::z);
    return children;
}
} // namespace

TapUnfocusFilter::TapUnfocusFilter(QQuickWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (m_window) m_window->installEventFilter(this);
}

TapUnfocusFilter::~TapUnfocusFilter()
{
    if (m_window) m_window->removeEventFilter(this);
}

QQuickItem *TapUnfocusFilter::focusTakerAt(QQuickItem *root, const QPointF &position)
{
    if (!root || !root->isVisible() || !root->isEnabled()) return nullptr;
    const bool inside = root->contains(root->mapFromScene(position));
    // A clipping item hides whatever of its children lies outside it.
    if (!inside && root->clip()) return nullptr;
    for (QQuickItem *child : topmostFirst(root)) {
        if (QQuickItem *taker = focusTakerAt(child, position)) return taker;
    }
    if (inside && (root->activeFocusOnTab() || isTextInput(root))) return root;
    return nullptr;
}

bool TapUnfocusFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window) return false;
    std::optional<QPointF> pressed;
    std::optional<QPointF> released;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pressed = static_cast<QMouseEvent *>(event)->scenePosition();
        break;
    case QEvent::MouseButtonRelease:
        released = static_cast<QMouseEvent *>(event)->scenePosition();
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->pointCount() != 1) {
            m_pressOnEmpty = false;
            break;
        }
        const QPointF position = touch->point(0).scenePosition();
        (event->type() == QEvent::TouchBegin ? pressed : released) = position;
        break;
    }
    default:
        break;
    }
    if (pressed) {
        m_pressOnEmpty = !focusTakerAt(m_window->contentItem(), *pressed);
        m_pressPosition = *pressed;
    } else if (released && m_pressOnEmpty) {
        m_pressOnEmpty = false;
        const qreal moved = (*released - m_pressPosition).manhattanLength();
        QQuickItem *focused = m_window->activeFocusItem();
        if (moved <= QGuiApplication::styleHints()->startDragDistance() && focused &&
            focused != m_window->contentItem() && !focused->property(kHandlesTapOutside).toBool()) {
            // The release is delivered first; the focus moves afterwards.
            // The focused item gives its focus back to its scope: text input ends.
            QMetaObject::invokeMethod(
                this,
                [focused = QPointer(focused)] {
                    if (focused) focused->setFocus(false, Qt::MouseFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}
