#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The clock a throttle's window runs on: a real single-shot timer by
// default; tests step one of their own.
class StreamThrottleTimer
{
public:
    virtual ~StreamThrottleTimer() = default;
    // Runs `onEnd` once after `interval`, unless stopped first.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onEnd) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A leading and trailing throttle over a stream of values: each window lets
// its first value through at once and its last one at the window's end; a
// value after a window has ended goes through at once and opens the next.
// The player's position updates pass through one on their way to the view.
template <typename T>
class StreamThrottle
{
public:
    static constexpr std::chrono::milliseconds kWindow{100};

    explicit StreamThrottle(std::function<void(const T &)> sink,
                            std::unique_ptr<StreamThrottleTimer> timer = makeDefaultTimer())
        : m_sink(std::move(sink))
        , m_timer(std::move(timer))
    {
    }

    void add(const T &value)
    {
        if (m_closed) return;
        if (!m_timer->isActive()) {
            m_sink(value);
            m_timer->start(kWindow, [this] { flush(); });
            return;
        }
        m_held = value;
    }

    // The stream ended: a held value is dropped, nothing goes out any more.
    void close()
    {
        m_timer->stop();
        m_held.reset();
        m_closed = true;
    }

private:
    static std::unique_ptr<StreamThrottleTimer> makeDefaultTimer();

    void flush()
    {
        if (m_closed || !m_held) return;
        // Taken before it goes out: the sink may add the next value.
        const T value = *std::exchange(m_held, std::nullopt);
        m_sink(value);
    }

    std::function<void(const T &)> m_sink;
    std::unique_ptr<StreamThrottleTimer> m_timer;
    std::optional<T> m_held;
    bool m_closed = false;
};

// A QTimer underneath.
std::unique_ptr<StreamThrottleTimer> makeQtStreamThrottleTimer();

template <typename T>
std::unique_ptr<StreamThrottleTimer> StreamThrottle<T>::makeDefaultTimer()
{
    return makeQtStreamThrottleTimer();
}
