#pragma once

#include "shared/utils/snack_bar.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

struct SnackBarTimings
{
    // How long a snack bar stays when it does not carry its own display time.
    std::chrono::milliseconds displayTime = std::chrono::seconds(2);
};

// Shows the client's short messages one at a time in the window's outermost
// overlay layer (the root navigator's), so a message outlives the page that
// raised it. There is no waiting list: a new snack bar replaces the one on
// screen at once and stays its full display time from its own start.
class SnackBarQueue : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal edgeMargin READ edgeMargin CONSTANT)

public:
    explicit SnackBarQueue(SnackBarTimings timings = {}, QObject *parent = nullptr);
    ~SnackBarQueue() override;

    static SnackBarQueue &instance();
    static SnackBarQueue *create(QQmlEngine *, QJSEngine *);

    // `context`: an item of the caller's view. Nothing happens when it is gone
    // or out of any window; the current snack bar is taken away (and nothing
    // shown) when no overlay layer holds the context.
    void show(QQuickItem *context, const SnackBar &snackBar);
    // The same for QML; a duration of 0 or less means the display time.
    Q_INVOKABLE void show(QQuickItem *context, const QString &message, const QColor &backgroundColor = QColor(),
                          int durationMs = 0);
    // Cancels the pending removal and takes the current snack bar away after the next frame.
    Q_INVOKABLE void clear();

    // Distance of a snack bar's bottom edge from the window's: 16, raised by
    // the on-screen keyboard when it is up and else by the bottom safe-area padding.
    Q_INVOKABLE qreal bottomMargin(qreal keyboardInset, qreal bottomPadding) const;

    // The snack bar on screen, or none.
    QQuickItem *current() const;
    const SnackBarTimings &timings() const { return m_timings; }

    // A snack bar's distance from the window's left and right edges, and its least from the bottom.
    static constexpr qreal kEdgeMargin = 16;
    qreal edgeMargin() const { return kEdgeMargin; }
    static QColor defaultBackgroundColor() { return QColor(0x33, 0x33, 0x33); }

private:
    void removeCurrent();

    SnackBarTimings m_timings;
    QPointer<QQuickItem> m_current;
    QTimer m_removal;
};
