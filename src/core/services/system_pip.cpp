#include "core/services/system_pip.h"

SystemPip &SystemPip::instance()
{
    static SystemPip *const pip = [] {
        qRegisterMetaType<SystemPipEvent>();
        return new SystemPip; // lives as long as the process, as its listeners may
    }();
    return *pip;
}

QCoro::Task<> SystemPip::ensureInitialized()
{
    // The Linux desktops have nothing to set up.
    s_initialized = true;
    co_return;
}

QCoro::Task<bool> SystemPip::checkSupport()
{
    co_await ensureInitialized();
    co_return s_supported;
}

QCoro::Task<bool> SystemPip::enter(bool isPlaying, QString source, double aspectRatio)
{
    Q_UNUSED(isPlaying)
    Q_UNUSED(source)
    Q_UNUSED(aspectRatio)
    co_await ensureInitialized();
    co_return false;
}

QCoro::Task<> SystemPip::updatePlayState(bool isPlaying)
{
    // No system window to tell.
    Q_UNUSED(isPlaying)
    co_return;
}
