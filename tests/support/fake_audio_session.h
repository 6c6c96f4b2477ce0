#pragma once

#include "platform/audio_session.h"
#include "platform/platform_error.h"

#include <QList>
#include <QString>

#include <optional>

// The platform audio session as a test scripts it: records every
// configuration and activation, and throws `failure` as a PlatformError from
// each step while it is set.
class FakeAudioSession : public AudioSession
{
public:
    std::optional<QString> failure;

    QList<AudioSessionConfiguration> configurations;
    QList<bool> activations;

    QCoro::Task<> configure(AudioSessionConfiguration configuration) override
    {
        if (failure) throw PlatformError(*failure);
        configurations.append(configuration);
        co_return;
    }

    QCoro::Task<> setActive(bool active) override
    {
        if (failure) throw PlatformError(*failure);
        activations.append(active);
        co_return;
    }
};
