#pragma once

#include "features/chat/message_sound_service.h"

#include <QStringList>

// A message sound that plays nothing and appends "sound" to `events` each
// time it is asked to play.
class RecordingMessageSound : public MessageSoundService
{
public:
    explicit RecordingMessageSound(QStringList &events)
        : m_events(events)
    {
    }

    QCoro::Task<> playMessageSound() override
    {
        m_events.append(QStringLiteral("sound"));
        co_return;
    }

private:
    QStringList &m_events;
};
