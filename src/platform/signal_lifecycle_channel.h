#pragma once

#include "platform/lifecycle_channel.h"

#include <memory>

class QSocketNotifier;

// The lifecycle channel of a Unix process: SIGTERM, the polite request to
// end (what the installer, a session logout or `kill` send), arrives as the
// method "quit". The signal handler only writes a byte to a pipe; a socket
// notifier reads it on the UI thread and calls the handler there.
class SignalLifecycleChannel final : public LifecycleChannel
{
public:
    static constexpr auto kQuitMethod = "quit";

    // The one channel of the process: a signal has one handler.
    static SignalLifecycleChannel &shared();
    ~SignalLifecycleChannel() override;

    // The first call takes over SIGTERM; until then it ends the process.
    void setMethodCallHandler(MethodCallHandler handler) override;

private:
    SignalLifecycleChannel() = default;
    void install();
    void readPipe();

    MethodCallHandler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_readFd = -1;
};
