/*
 * Hands callbacks raised on GStreamer threads to a QObject's event loop, holding them back until a
 * target is attached. One mutex guards the target, the detached flag and the waiting list. A
 * shared_ptr copied to the heap carries the bridge through GLib's untyped user data.
 */
#include "features/webrtc/gst_thread_bridge.h"

#include <QMetaObject>

GstThreadBridge::GstThreadBridge(QObject *target)
    : m_target(target)
{
}

std::shared_ptr<GstThreadBridge> GstThreadBridge::create(QObject *target)
{
    return std::make_shared<GstThreadBridge>(target);
}

void GstThreadBridge::post(std::function<void(QObject *target)> work)
{
    const std::lock_guard lock(m_mutex);
    if (m_detached) return;
    if (!m_target) {
        m_waiting.append(std::move(work));
        return;
    }
    // Queued even from the target's own thread: a handler never runs inside
    // the GStreamer call that raised it.
    deliver(m_target.data(), std::move(work));
}

void GstThreadBridge::attach(QObject *target)
{
    const std::lock_guard lock(m_mutex);
    if (m_detached) return;
    m_target = target;
    // Flushed under the lock, so a concurrent post() cannot slip ahead of older work; queued
    // delivery runs nothing here, so work that posts again cannot deadlock.
    for (auto &work : m_waiting)
        deliver(target, std::move(work));
    m_waiting.clear();
}

void GstThreadBridge::deliver(QObject *target, std::function<void(QObject *)> work)
{
    QMetaObject::invokeMethod(
        target, [target, work = std::move(work)] { work(target); }, Qt::QueuedConnection);
}

void GstThreadBridge::detach()
{
    // Calls already queued on the target's event loop are not withdrawn.
    const std::lock_guard lock(m_mutex);
    m_detached = true;
    m_target = nullptr;
    m_waiting.clear();
}

void *GstThreadBridge::userData(const std::shared_ptr<GstThreadBridge> &bridge)
{
    return new std::shared_ptr<GstThreadBridge>(bridge);
}

void GstThreadBridge::destroyUserData(void *data, void *)
{
    delete static_cast<std::shared_ptr<GstThreadBridge> *>(data);
}

GstThreadBridge &GstThreadBridge::fromUserData(void *data)
{
    // Dereferences twice: the heap-allocated shared_ptr, then the bridge.
    return **static_cast<std::shared_ptr<GstThreadBridge> *>(data);
}
