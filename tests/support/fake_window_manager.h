#pragma once

#include "platform/window_manager.h"

#include <QString>

#include <chrono>
#include <optional>

class PlatformCallLog;

// A window whose calls land in a PlatformCallLog; requestClose() is the
// user's click on the close button, the fire…() methods are what the
// desktop does to the window. The queries answer what setMinimized() and
// setVisible() said, and are not logged (a poller would flood the log). The
// raised events and the answers are set apart, so that a test can make them
// disagree, as a missed event does.
class FakeWindowManager : public WindowManager
{
    Q_OBJECT

public:
    explicit FakeWindowManager(PlatformCallLog &log);

    void hide() override;
    void show() override;
    void restore() override;
    void minimize() override;
    void focus() override;
    void close() override;
    void setPreventClose(bool preventClose) override;
    bool isPreventClose() const override { return m_preventClose; }
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<bool> isVisible() override;

    void fireFocus() { emit focused(); }
    void fireBlur() { emit blurred(); }
    void fireRestore() { emit restored(); }
    void fireMinimize() { emit minimized(); }
    void fireMaximize() { emit maximized(); }
    void fireUnmaximize() { emit unmaximized(); }

    // What the queries answer from now on; shown and not minimised at first.
    void setMinimized(bool minimized) { m_minimized = minimized; }
    void setVisible(bool visible) { m_visible = visible; }
    // With a text every query throws PlatformError(text); none: they answer again.
    void setQueryFailure(std::optional<QString> failure) { m_queryFailure = std::move(failure); }
    // Every query waits this long on the event loop before it answers
    // (answering what holds then), so that events can come in between.
    void setQueryDelay(std::chrono::milliseconds delay) { m_queryDelay = delay; }
    // The queries asked, both kinds, answered or failed.
    int queryCount() const { return m_queryCount; }

    // With prevent-close on the request reaches the listeners; without it the
    // window closes at once ("window.closedByUser").
    void requestClose();
    int closeListenerCount() const { return receivers(SIGNAL(closeRequested())); }

private:
    // Waits the query delay, then answers `*answer` or throws the failure.
    QCoro::Task<bool> answer(const bool *answer);

    PlatformCallLog &m_log;
    bool m_preventClose = true; // as start-up leaves it
    bool m_minimized = false;
    bool m_visible = true;
    std::optional<QString> m_queryFailure;
    std::chrono::milliseconds m_queryDelay{0};
    int m_queryCount = 0;
};
