/*
 * Keeps at most one current snack bar, tracked by m_current, with a single-shot timer that removes
 * it. Showing stops the timer, removes the old entry, inserts the new one and restarts the timer.
 * Clearing gives up m_current at once but normally leaves the entry on screen until a frame has
 * been swapped.
 */
#include "shared/utils/snack_bar_queue.h"

#include "core/navigation/overlay_layer.h"

#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kSnackBarView = u"qrc:/Brevant/shared/widgets/SnackBarView.qml"_s;
}

SnackBarQueue::SnackBarQueue(SnackBarTimings timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_removal.setSingleShot(true);
    // Never earlier than the display time, as a coarse timer may be.
    m_removal.setTimerType(Qt::PreciseTimer);
    // Removes whatever snack bar is current when it fires: every show restarts it.
    connect(&m_removal, &QTimer::timeout, this, &SnackBarQueue::removeCurrent);
}

SnackBarQueue::~SnackBarQueue()
{
    removeCurrent();
}

SnackBarQueue &SnackBarQueue::instance()
{
    static SnackBarQueue queue;
    return queue;
}

SnackBarQueue *SnackBarQueue::create(QQmlEngine *, QJSEngine *)
{
    return &instance();
}

QQuickItem *SnackBarQueue::current() const
{
    return m_current;
}

void SnackBarQueue::show(QQuickItem *context, const SnackBar &snackBar)
{
    // Checked before anything is touched, so a call from a detached item leaves the current snack
    // bar and its timer running.
    if (!context || !context->window()) return;
    m_removal.stop();
    removeCurrent();

    OverlayLayer *layer = OverlayLayer::outermost(context);
    if (!layer) return;
    const QColor background = snackBar.backgroundColor.isValid() ? snackBar.backgroundColor : defaultBackgroundColor();
    QQuickItem *entry =
        layer->insertEntry(QUrl(kSnackBarView), {{u"message"_s, snackBar.message}, {u"color"_s, background}});
    if (!entry) return;
    m_current = entry;
    m_removal.start(snackBar.duration.value_or(m_timings.displayTime));
}

void SnackBarQueue::show(QQuickItem *context, const QString &message, const QColor &backgroundColor, int durationMs)
{
    SnackBar snackBar{message, backgroundColor, std::nullopt};
    // With 0 the duration stays empty and show() falls back to displayTime; 500 gives half a
    // second.
    if (durationMs > 0) snackBar.duration = std::chrono::milliseconds(durationMs);
    show(context, snackBar);
}

void SnackBarQueue::clear()
{
    m_removal.stop();
    // m_current is emptied now, so a show() before the frame arrives starts its own entry, and the
    // delayed removal below still holds only the old one.
    const QPointer<QQuickItem> entry = std::exchange(m_current, nullptr);
    if (!entry) return;
    QQuickWindow *window = entry->window();
    // A hidden window may never swap another frame, so waiting for the signal could leave the
    // entry in place.
    if (!window || !window->isVisible()) {
        OverlayLayer::removeEntry(entry);
        return;
    }
    // Clearing is often asked while a view is being torn down; the entry goes
    // once the frame under way is out.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        window, &QQuickWindow::frameSwapped, entry.data(),
        [entry, once] {
            // frameSwapped fires for every frame; disconnecting ends the wait after the first
            // delivery.
            QObject::disconnect(*once);
            OverlayLayer::removeEntry(entry);
        },
        Qt::QueuedConnection);
    // An idle window draws nothing by itself, so a frame is requested to make the signal come.
    window->update();
}

qreal SnackBarQueue::bottomMargin(qreal keyboardInset, qreal bottomPadding) const
{
    // The keyboard replaces the padding rather than adding to it: inset 300 with padding 34 gives
    // 316, and without a keyboard 50.
    return kEdgeMargin + (keyboardInset > 0 ? keyboardInset : bottomPadding);
}

void SnackBarQueue::removeCurrent()
{
    OverlayLayer::removeEntry(std::exchange(m_current, nullptr));
}
