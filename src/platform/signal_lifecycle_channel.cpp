#include "platform/signal_lifecycle_channel.h"

#include "core/utils/logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const auto kLifecycleChannelTag = u"LifecycleChannel"_s;

// The pipe's write end; set before the signal handler is installed, never changed after.
int lifecycleWriteFd = -1;

extern "C" void onTerminationSignal(int)
{
    // Only async-signal-safe calls here. A full pipe already holds a pending
    // request, so a byte that does not fit is not missed.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(lifecycleWriteFd, &byte, 1);
    errno = savedErrno;
}
} // namespace

SignalLifecycleChannel &SignalLifecycleChannel::shared()
{
    // Never destroyed: the signal handler writes to its pipe for as long as the process runs.
    static auto *channel = new SignalLifecycleChannel;
    return *channel;
}

SignalLifecycleChannel::~SignalLifecycleChannel() = default;

void SignalLifecycleChannel::setMethodCallHandler(MethodCallHandler handler)
{
    m_handler = std::move(handler);
    if (!m_notifier) install();
}

void SignalLifecycleChannel::install()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // SIGTERM then keeps ending the process at once.
        Logger::error(u"Cannot receive termination requests: "_s + QString::fromLocal8Bit(std::strerror(errno)),
                      kLifecycleChannelTag);
        return;
    }
    m_readFd = fds[0];
    lifecycleWriteFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readPipe(); });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

void SignalLifecycleChannel::readPipe()
{
    // Signals that came close together make one request: ending twice would change nothing.
    char buffer[64];
    bool requested = false;
    while (::read(m_readFd, buffer, sizeof buffer) > 0)
        requested = true;
    if (!requested || !m_handler) return;
    const MethodCallHandler handler = m_handler; // the handler may replace itself
    handler(QString::fromLatin1(kQuitMethod));
}
