#pragma once

#include "platform/window_manager.h"

class PlatformCallLog;

// A window whose calls land in a PlatformCallLog; requestClose() is the
// user's click on the close button.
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

    // With prevent-close on the request reaches the listeners; without it the
    // window closes at once ("window.closedByUser").
    void requestClose();
    int closeListenerCount() const { return receivers(SIGNAL(closeRequested())); }

private:
    PlatformCallLog &m_log;
    bool m_preventClose = true; // as start-up leaves it
};
