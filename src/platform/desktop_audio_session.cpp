/*
 * Stores each request in a member and completes at once, without suspending.
 */
#include "platform/desktop_audio_session.h"

QCoro::Task<> DesktopAudioSession::configure(AudioSessionConfiguration configuration)
{
    m_configuration = configuration;
    co_return;
}

QCoro::Task<> DesktopAudioSession::setActive(bool active)
{
    m_active = active;
    co_return;
}
