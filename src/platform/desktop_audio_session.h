#pragma once

#include "platform/audio_session.h"

// The Linux desktop has no audio session: the sound server routes every
// stream the same way whatever the application asks. This one only keeps
// what it was told, so that the call layer reads back the state it set.
class DesktopAudioSession : public AudioSession
{
public:
    QCoro::Task<> configure(AudioSessionConfiguration configuration) override;
    QCoro::Task<> setActive(bool active) override;

    const AudioSessionConfiguration &configuration() const { return m_configuration; }
    bool isActive() const { return m_active; }

private:
    AudioSessionConfiguration m_configuration = AudioSessionConfiguration::ambientSession();
    bool m_active = false;
};
