#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

// Carries work from GStreamer's threads to the thread of one QObject (the UI
// thread): GStreamer signals and promises fire on streaming threads, and
// everything the call layer does with them must run on the UI event loop.
//
// Work posted before a target is attached waits and is delivered in order
// on attach(); work posted after detach(), or after the target is gone, is
// dropped. Shared by the GStreamer handlers (each holds a reference through
// its user data) and the object that owns the element.
class GstThreadBridge
{
public:
    explicit GstThreadBridge(QObject *target = nullptr);

    static std::shared_ptr<GstThreadBridge> create(QObject *target = nullptr);

    // Any thread.
    // `work` gets the target, on its thread.
    void post(std::function<void(QObject *target)> work);
    // On the target's thread: from now on work runs there; what waited runs first.
    void attach(QObject *target);
    // On the target's thread: nothing posted from now on runs. The target
    // calls it before it is destroyed.
    void detach();

    // User data for g_signal_connect_data: a reference to `bridge`, released
    // by destroyUserData when the handler goes.
    static void *userData(const std::shared_ptr<GstThreadBridge> &bridge);
    static void destroyUserData(void *data, void *closure);
    static GstThreadBridge &fromUserData(void *data);

private:
    static void deliver(QObject *target, std::function<void(QObject *)> work);

    std::mutex m_mutex;
    QPointer<QObject> m_target;
    bool m_detached = false;
    QList<std::function<void(QObject *)>> m_waiting;
};
