#include "features/chat/chat_page_input_tap_filter.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QTabletEvent>
#include <QTouchEvent>

namespace {
bool containsScenePoint(const QQuickItem *item, const QPointF &scenePosition)
{
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePosition));
}
} // namespace

ChatPageInputTapFilter::ChatPageInputTapFilter(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ChatPageInputTapFilter::~ChatPageInputTapFilter()
{
    watch(nullptr);
}

void ChatPageInputTapFilter::setField(QQuickItem *field)
{
    if (m_field == field) return;
    m_field = field;
    emit fieldChanged();
}

void ChatPageInputTapFilter::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    emit activeChanged();
}

void ChatPageInputTapFilter::setRegion(QQuickItem *region)
{
    if (m_region == region) return;
    m_region = region;
    emit regionChanged();
}

void ChatPageInputTapFilter::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) watch(value.window);
    QQuickItem::itemChange(change, value);
}

void ChatPageInputTapFilter::watch(QQuickWindow *window)
{
    if (m_window == window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

bool ChatPageInputTapFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        // Touch and stylus presses that nobody took come back as mouse
        // events from their own devices; they were handled as they went down.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse) tappedAt(mouse->scenePosition());
        break;
    }
    case QEvent::TouchBegin: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->pointCount() > 0) tappedAt(touch->point(0).scenePosition());
        break;
    }
    case QEvent::TabletPress:
        tappedAt(static_cast<QTabletEvent *>(event)->scenePosition());
        break;
    default:
        break;
    }
    return false;
}

void ChatPageInputTapFilter::tappedAt(const QPointF &scenePosition)
{
    if (!m_active || !m_field || !m_field->hasActiveFocus() || !isVisible()) return;
    // The field shows inside the bar (a long text scrolls under its clip): the bar's box holds all of it.
    if (containsScenePoint(m_region ? m_region.data() : parentItem(), scenePosition)) return;
    // The event reaches its item first; the field gives its focus back afterwards.
    QMetaObject::invokeMethod(
        this,
        [field = m_field] {
            if (field) field->setFocus(false, Qt::MouseFocusReason);
        },
        Qt::QueuedConnection);
}
