/*
 * Converts an ICE candidate between its signalling JSON and a struct that keeps a missing part
 * distinct from a present one.
 */
#include "features/webrtc/rtc_ice_candidate.h"

#include "features/webrtc/call_json.h"

using namespace Qt::StringLiterals;

namespace {
constexpr auto kIceCandidateReader = "RTCIceCandidate";
} // namespace

RTCIceCandidate RTCIceCandidate::fromJson(const QJsonObject &json)
{
    // Each key is read on its own: an object with only "sdpMid" gives a candidate whose other two
    // parts are none.
    return {.candidate = CallJson::optionalText(json, u"candidate"_s, kIceCandidateReader),
            .sdpMid = CallJson::optionalText(json, u"sdpMid"_s, kIceCandidateReader),
            .sdpMLineIndex = CallJson::optionalInt(json, u"sdpMLineIndex"_s, kIceCandidateReader)};
}

QJsonObject RTCIceCandidate::toJson() const
{
    return QJsonObject{{u"candidate"_s, CallJson::orNull(candidate)},
                       {u"sdpMid"_s, CallJson::orNull(sdpMid)},
                       {u"sdpMLineIndex"_s, CallJson::orNull(sdpMLineIndex)}};
}
