/*
 * Builds the two fixed presets of the session configuration. Both set every field, in declaration
 * order as designated initialisers require, so a changed default in the struct alters neither.
 */
#include "platform/audio_session.h"

AudioSessionConfiguration AudioSessionConfiguration::voiceCall(bool speaker)
{
    return {.category = Category::playAndRecord,
            .mode = Mode::voiceChat,
            .allowBluetooth = true,
            .defaultToSpeaker = speaker,
            .defaultRouteSharing = true,
            .contentType = ContentType::speech,
            .usage = Usage::voiceCommunication,
            .focusGain = FocusGain::permanent,
            .pauseWhenDucked = true};
}

AudioSessionConfiguration AudioSessionConfiguration::ambientSession()
{
    // The same values as the struct's member defaults, so a default-constructed configuration
    // compares equal to this one.
    return {.category = Category::ambient,
            .mode = Mode::defaultMode,
            .allowBluetooth = false,
            .defaultToSpeaker = false,
            .defaultRouteSharing = false,
            .contentType = ContentType::sonification,
            .usage = Usage::notification,
            .focusGain = FocusGain::transientMayDuck,
            .pauseWhenDucked = true};
}
