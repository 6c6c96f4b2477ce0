/*
 * Turns the mouse and touch events over a bubble into menu, long-press, double-click and drag
 * signals while the content still receives them. Events arrive through the child filter or the
 * item's own handlers and go through observe, which drops repeats and the mouse twins of touches
 * before passing them to press, move or release. Two trackers share that stream: the held press,
 * timed by a single-shot timer, and the press a drag may start from. A drag that starts drops the
 * held press, and a new press or a lost grab clears both.
 */
#include "features/chat/widgets/message_bubble_gestures.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTouchEvent>

MessageBubbleGestures::MessageBubbleGestures(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag childMouseEventFilter is not called, and presses taken by an item inside
    // would go unnoticed.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptTouchEvents(true);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBubbleGestures::fire);
}

MessageBubbleGestures::~MessageBubbleGestures() = default;

void MessageBubbleGestures::setMode(Mode mode)
{
    if (m_mode == mode) return;
    // fire reads the mode when the timer ends, so a hold begun as Wrapped would otherwise finish
    // as a text menu request.
    cancelPending();
    m_mode = mode;
    emit modeChanged();
}

void MessageBubbleGestures::setLongPressEnabled(bool enabled)
{
    if (m_longPressEnabled == enabled) return;
    // The flag is read when a press begins; a hold already being timed runs on.
    m_longPressEnabled = enabled;
    emit longPressEnabledChanged();
}

void MessageBubbleGestures::setDragEnabled(bool enabled)
{
    if (m_dragEnabled == enabled) return;
    m_dragEnabled = enabled;
    // Also forgets a press that has not moved far enough yet, so it can no longer become a drag.
    if (!enabled) endDrag();
    emit dragEnabledChanged();
}

void MessageBubbleGestures::setTextMenuDelay(int milliseconds)
{
    if (m_textMenuDelay == milliseconds) return;
    m_textMenuDelay = milliseconds;
    emit textMenuDelayChanged();
}

void MessageBubbleGestures::setTextMenuSlop(qreal slop)
{
    if (qFuzzyCompare(m_slop, slop)) return;
    m_slop = slop;
    emit textMenuSlopChanged();
}

bool MessageBubbleGestures::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    observe(event);
    // The content keeps every event.
    return false;
}

void MessageBubbleGestures::mousePressEvent(QMouseEvent *event)
{
    observe(event);
    // Accepting makes this item the grabber, so the moves and the release of a press the content
    // left come here.
    event->accept();
}

void MessageBubbleGestures::mouseMoveEvent(QMouseEvent *event)
{
    observe(event);
}

void MessageBubbleGestures::mouseReleaseEvent(QMouseEvent *event)
{
    observe(event);
}

void MessageBubbleGestures::mouseDoubleClickEvent(QMouseEvent *event)
{
    observe(event);
    event->accept();
}

void MessageBubbleGestures::mouseUngrabEvent()
{
    // After a lost grab no release may follow. If release has already cleared both trackers, these
    // calls emit nothing.
    cancelPending();
    endDrag();
}

void MessageBubbleGestures::touchEvent(QTouchEvent *event)
{
    observe(event);
    event->accept();
}

void MessageBubbleGestures::touchUngrabEvent()
{
    cancelPending();
    endDrag();
}

void MessageBubbleGestures::observe(QEvent *event)
{
    if (!event->isPointerEvent()) return;
    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    if (pointerEvent->pointCount() == 0) return;
    // The same event object visits the content's items one by one.
    if (event == m_lastEvent && pointerEvent->timestamp() == m_lastTimestamp) return;
    // The address is only compared, never dereferenced, as the event may be gone by then. The
    // timestamp tells a new event at a reused address from a repeat.
    m_lastEvent = event;
    m_lastTimestamp = pointerEvent->timestamp();

    // Only the first point drives the gestures; further fingers in the same event are ignored.
    const QEventPoint &point = pointerEvent->point(0);
    const bool fromTouchScreen =
        pointerEvent->device() && pointerEvent->device()->type() == QInputDevice::DeviceType::TouchScreen;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A touch already came as itself; its made-up mouse twin is not a second press.
        if (fromTouchScreen) return;
        press(point.id(), point.scenePosition(), static_cast<QMouseEvent *>(event)->buttons(), true);
        return;
    case QEvent::MouseMove:
        if (!fromTouchScreen) move(point.id(), point.scenePosition());
        return;
    case QEvent::MouseButtonRelease:
        if (!fromTouchScreen) release(point.id());
        return;
    case QEvent::MouseButtonDblClick:
        // A double click on a text selects a word there.
        if (!fromTouchScreen && m_mode == Wrapped && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            !isOnText(point.scenePosition()))
            emit doubleClicked(point.scenePosition());
        return;
    case QEvent::TouchBegin:
        // A touch counts as the left button but not as a mouse, so it can hold or drag but never
        // make a secondary click.
        press(point.id(), point.scenePosition(), Qt::LeftButton, false);
        return;
    case QEvent::TouchUpdate:
        // An update can carry the lift of the first finger while another stays down, so the end of
        // a press does not always come as TouchEnd.
        if (point.state() == QEventPoint::Released)
            release(point.id());
        else
            move(point.id(), point.scenePosition());
        return;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        release(point.id());
        return;
    default:
        return;
    }
}

void MessageBubbleGestures::press(int pointId, QPointF scenePosition, Qt::MouseButtons buttons, bool fromMouse)
{
    cancelPending();
    endDrag();
    // Sent before any menu signal, so a listener already knows the place when a menu is asked for.
    emit pointerPressed(scenePosition);
    // Noted ahead of the text check, so a drag may also start from a press on the text.
    if (m_dragEnabled && buttons == Qt::LeftButton) {
        m_dragPointId = pointId;
        m_dragStart = scenePosition;
    }
    // A press on a text itself is the text view's: its selection and its own menu.
    if (isOnText(scenePosition)) return;
    // The buttons are the whole set held down, compared exactly: pressing right while left is held
    // gives both, which is neither secondary nor primary.
    const bool secondary = fromMouse && buttons == Qt::RightButton;
    const bool primary = buttons == Qt::LeftButton;
    if (secondary) {
        if (m_mode == Text)
            emit textMenuRequested(scenePosition);
        else
            emit secondaryClicked(scenePosition);
        return;
    }
    // Text mode passes here whatever longPressEnabled says.
    if (m_mode == Bare || (m_mode == Wrapped && !m_longPressEnabled)) return;
    if (!primary) return;
    m_pointId = pointId;
    m_downPosition = scenePosition;
    // The wrapper's long press keeps the platform's time; the text's menu its own half second.
    m_timer.start(m_mode == Text ? m_textMenuDelay : QGuiApplication::styleHints()->mousePressAndHoldInterval());
    emit pendingChanged();
}

void MessageBubbleGestures::move(int pointId, QPointF scenePosition)
{
    // The distance must be exceeded: with a drag distance of 10, a move of (6, 8) is exactly 10
    // long and starts nothing.
    if (m_dragPointId == pointId && !m_dragging &&
        QLineF(m_dragStart, scenePosition).length() > QGuiApplication::styleHints()->startDragDistance()) {
        m_dragging = true;
        cancelPending();
        emit dragStarted();
    }
    if (!m_timer.isActive() || m_pointId != pointId || !m_downPosition) return;
    const qreal slop = m_mode == Text ? m_slop : qreal(QGuiApplication::styleHints()->startDragDistance());
    // Measured straight from the press, not along the path. With a slop of 18, an offset of (12,
    // 12), about 17.0, keeps the hold and (13, 13), about 18.4, drops it.
    if (QLineF(*m_downPosition, scenePosition).length() > slop) cancelPending();
}

void MessageBubbleGestures::release(int pointId)
{
    // Once the timer has fired the point is already forgotten, so a late release only concerns the
    // drag.
    if (m_pointId == pointId) cancelPending();
    if (m_dragPointId == pointId) endDrag();
}

void MessageBubbleGestures::reset()
{
    cancelPending();
    endDrag();
}

void MessageBubbleGestures::endDrag()
{
    // The state is cleared before the signal, so a handler that calls reset does not cause a
    // second dragEnded.
    const bool wasDragging = m_dragging;
    m_dragPointId.reset();
    m_dragging = false;
    if (wasDragging) emit dragEnded();
}

void MessageBubbleGestures::cancelPending()
{
    const bool wasPending = m_timer.isActive();
    m_timer.stop();
    m_pointId.reset();
    m_downPosition.reset();
    if (wasPending) emit pendingChanged();
}

void MessageBubbleGestures::fire()
{
    // Copied first, because the fields are cleared before the signals go out. The single-shot
    // timer has already stopped, so pending reads false in the handlers.
    const std::optional<QPointF> at = m_downPosition;
    m_pointId.reset();
    m_downPosition.reset();
    emit pendingChanged();
    if (!at) return;
    if (m_mode == Text)
        emit textMenuRequested(*at);
    else
        emit longPressed(*at);
}

bool MessageBubbleGestures::isOnText(QPointF scenePosition) const
{
    // Walks the item tree with an explicit stack. A hidden item is skipped with its whole subtree,
    // while children are searched even where the point lies outside their parent, since they may
    // extend beyond it.
    QList<QQuickItem *> pending = childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (!item->isVisible()) continue;
        // A message's text is drawn by a plain text item until the pointer
        // comes over it (then by an edit): a press on either is the text's.
        const bool text = item->inherits("QQuickTextEdit") || item->property("isMessageText").toBool();
        if (text && item->contains(item->mapFromScene(scenePosition))) return true;
        pending.append(item->childItems());
    }
    return false;
}
