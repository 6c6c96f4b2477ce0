#pragma once

#include <QCoroTask>
#include <QString>

// How a call or the idle application wants the platform to treat its sound.
// Mobile systems route and duck by these; the fields name what they ask for.
struct AudioSessionConfiguration
{
    enum class Category { ambient, playAndRecord };
    enum class Mode { defaultMode, voiceChat };
    // Where a system with audio focus files the sound.
    enum class ContentType { speech, sonification };
    enum class Usage { voiceCommunication, notification };
    enum class FocusGain { permanent, transientMayDuck };

    Category category = Category::ambient;
    Mode mode = Mode::defaultMode;
    bool allowBluetooth = false;
    // The loudspeaker rather than the earpiece.
    bool defaultToSpeaker = false;
    bool defaultRouteSharing = false;
    ContentType contentType = ContentType::sonification;
    Usage usage = Usage::notification;
    FocusGain focusGain = FocusGain::transientMayDuck;
    bool pauseWhenDucked = true;

    // A voice call on the loudspeaker (`speaker`) or on the earpiece.
    static AudioSessionConfiguration voiceCall(bool speaker);
    // The application's sound when no call runs.
    static AudioSessionConfiguration ambientSession();

    bool operator==(const AudioSessionConfiguration &) const = default;
};

// The platform's audio session: the category, routing and focus of the
// application's sound. Each step may throw a PlatformError.
class AudioSession
{
public:
    virtual ~AudioSession() = default;

    virtual QCoro::Task<> configure(AudioSessionConfiguration configuration) = 0;
    virtual QCoro::Task<> setActive(bool active) = 0;
};
