/*
 * Runs a throttle's window on a single-shot QTimer and holds one callback, which is called at the
 * end or dropped by stop().
 */
#include "features/media_preview/stream_throttle.h"

#include <QTimer>

namespace {
class QtStreamThrottleTimer final : public StreamThrottleTimer
{
public:
    QtStreamThrottleTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Moved out before the call, so a callback that starts the timer again can store its
            // successor without overwriting the function being run.
            if (m_onEnd) std::exchange(m_onEnd, nullptr)();
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> onEnd) override
    {
        m_onEnd = std::move(onEnd);
        m_timer.start(interval);
    }

    void stop() override
    {
        m_timer.stop();
        m_onEnd = nullptr;
    }

    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onEnd;
};
} // namespace

std::unique_ptr<StreamThrottleTimer> makeQtStreamThrottleTimer()
{
    return std::make_unique<QtStreamThrottleTimer>();
}
