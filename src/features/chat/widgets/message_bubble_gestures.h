#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPointerEvent;

// The pointer listener around a bubble's content. It watches every press,
// move and release on its way to the content (and those the content leaves)
// without taking them from it, and says what the bubble's menus need (presses
// on a message text inside (its edit or the item drawing it), in any mode, are left to its text view):
// - every press, with its place in the window (the menus' anchor);
// - `Wrapped` and `Bare`: a secondary mouse click; `Wrapped` also a long
//   press (where the content has none of its own) and a double click;
// - with `dragEnabled`, a primary press that moves past the platform's drag
//   distance starts a drag out of the window (the bubble fetches the file);
// - `Text`: a primary press outside the text held for `textMenuDelay` without
//   moving more than `textMenuSlop`, or a secondary click outside the text,
//   asks for the text's menu at the press. The pending press is
//   dropped on release, cancel, a new press, a move beyond the slop, or
//   when the listener goes.
class MessageBubbleGestures : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool longPressEnabled READ longPressEnabled WRITE setLongPressEnabled NOTIFY longPressEnabledChanged)
    Q_PROPERTY(int textMenuDelay READ textMenuDelay WRITE setTextMenuDelay NOTIFY textMenuDelayChanged)
    Q_PROPERTY(qreal textMenuSlop READ textMenuSlop WRITE setTextMenuSlop NOTIFY textMenuSlopChanged)
    // A press is being timed (text menu or long press).
    Q_PROPERTY(bool pending READ isPending NOTIFY pendingChanged)
    // A primary press moved past the platform's drag distance starts a drag out of the content.
    Q_PROPERTY(bool dragEnabled READ dragEnabled WRITE setDragEnabled NOTIFY dragEnabledChanged)

public:
    enum Mode { Bare, Wrapped, Text };
    Q_ENUM(Mode)

    // A half-second hold opens a text's menu, whatever the platform's long-press time.
    static constexpr int kTextMenuDelayMs = 500;
    // A finger or a mouse may wander this far (logical pixels) and still hold.
    static constexpr qreal kTextMenuSlop = 18;

    explicit MessageBubbleGestures(QQuickItem *parent = nullptr);
    ~MessageBubbleGestures() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool longPressEnabled() const { return m_longPressEnabled; }
    void setLongPressEnabled(bool enabled);
    int textMenuDelay() const { return m_textMenuDelay; }
    void setTextMenuDelay(int milliseconds);
    qreal textMenuSlop() const { return m_slop; }
    void setTextMenuSlop(qreal slop);
    bool isPending() const { return m_timer.isActive(); }
    bool dragEnabled() const { return m_dragEnabled; }
    void setDragEnabled(bool enabled);

    // Forgets the press under way and ends a drag: the row it watches was
    // handed to another message.
    Q_INVOKABLE void reset();

signals:
    void modeChanged();
    void longPressEnabledChanged();
    void textMenuDelayChanged();
    void textMenuSlopChanged();
    void pendingChanged();
    void dragEnabledChanged();
    // Every press on the content, at its place in the window.
    void pointerPressed(QPointF scenePosition);
    void secondaryClicked(QPointF scenePosition);
    void textMenuRequested(QPointF scenePosition);
    void longPressed(QPointF scenePosition);
    void doubleClicked(QPointF scenePosition);
    // A drag out of the content began, and the pointer that made it was let go (or taken away).
    void dragStarted();
    void dragEnded();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    // Looks at one event once, however many of the content's items it passes.
    void observe(QEvent *event);
    void press(int pointId, QPointF scenePosition, Qt::MouseButtons buttons, bool fromMouse);
    void move(int pointId, QPointF scenePosition);
    void release(int pointId);
    void cancelPending();
    void endDrag();
    void fire();
    // The press lands on a message text inside the listener.
    bool isOnText(QPointF scenePosition) const;

    Mode m_mode = Bare;
    bool m_longPressEnabled = false;
    int m_textMenuDelay = kTextMenuDelayMs;
    qreal m_slop = kTextMenuSlop;
    QTimer m_timer;
    std::optional<int> m_pointId;
    std::optional<QPointF> m_downPosition;
    bool m_dragEnabled = false;
    // The primary press a drag may start from, and whether it has.
    std::optional<int> m_dragPointId;
    QPointF m_dragStart;
    bool m_dragging = false;
    // The event looked at last (the same event passes several items).
    const QEvent *m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};
