/*
 * Maps call signal kinds to their wire names and back through one table indexed by enum value, so
 * the enum, its count and the table have to change together.
 */
#include "features/webrtc/signal_type.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
// In enum order.
const std::array<QString, kSignalTypeCount> kNames{
    u"callInvite"_s,
    u"callAccept"_s,
    u"callReject"_s,
    u"callCancel"_s,
    u"callRinging"_s,
    u"callHangup"_s,
    u"callBusy"_s,
    u"callNoAnswer"_s,
    u"callHeartbeat"_s,
    u"offer"_s,
    u"answer"_s,
    u"iceCandidate"_s,
    u"iceCandidateBatch"_s,
    u"conferenceCreate"_s,
    u"conferenceJoin"_s,
    u"conferenceLeave"_s,
    u"conferenceInvite"_s,
    u"conferenceEnded"_s,
    u"screenShareStart"_s,
    u"screenShareStop"_s,
    u"screenShareRequest"_s,
    u"screenShareResponse"_s,
    u"muteAudio"_s,
    u"unmuteAudio"_s,
    u"muteVideo"_s,
    u"unmuteVideo"_s,
    u"mediaState"_s,
    u"mediaStateSync"_s,
    u"mediaStateSnapshot"_s,
    u"error"_s,
    u"connected"_s,
    u"ping"_s,
    u"pong"_s,
};
} // namespace

QString signalTypeName(SignalType type)
{
    // at() checks the bounds: callRinging is 4 and gives the fifth name, while a value cast from
    // 33 or more throws std::out_of_range.
    return kNames.at(std::size_t(type));
}

SignalType signalTypeFromName(const QString &name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return SignalType(i);
    // The wire name "error" gives this value too, so a caller cannot tell it from an unknown name.
    return SignalType::error;
}

QString signalTypeText(SignalType type)
{
    return u"SignalType."_s + signalTypeName(type);
}
