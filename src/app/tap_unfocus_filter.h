#pragma once

#include <QObject>
#include <QPointer>
#include <QPointF>

class QQuickItem;
class QQuickWindow;

// Ends text input when the user taps where no control takes the tap: a
// press and release on the page's background, a label or an empty list
// area takes the keyboard focus away from the focused field. Every event
// still reaches the items it was meant for; a control that takes focus
// (a field, a button, a check box) keeps the tap for itself. A focused item
// whose property "handlesTapOutside" is true (the chat input's field) keeps
// its own rules for taps outside it and is left alone.
class TapUnfocusFilter : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kHandlesTapOutside = "handlesTapOutside";

    explicit TapUnfocusFilter(QQuickWindow *window, QObject *parent = nullptr);
    ~TapUnfocusFilter() override;

    // The topmost visible, enabled item under `position` (window coordinates)
    // that takes focus when tapped, or none.
    static QQuickItem *focusTakerAt(QQuickItem *root, const QPointF &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    // A press on empty space that may still become a tap.
    bool m_pressOnEmpty = false;
    QPointF m_pressPosition;
};
