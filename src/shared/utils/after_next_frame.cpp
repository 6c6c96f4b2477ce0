/*
 * Defers a callback until a window has presented a frame, or to the event loop if the window isn't
 * exposed.
 */
#include "shared/utils/after_next_frame.h"

#include <QQuickWindow>
#include <QTimer>

void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> step)
{
    if (!window) return;
    if (!window->isExposed()) {
        QTimer::singleShot(0, context, std::move(step));
        return;
    }
    // Connected before update() so the requested frame can't be missed; queued, since frameSwapped
    // may come from the render thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, context, std::move(step),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
}
