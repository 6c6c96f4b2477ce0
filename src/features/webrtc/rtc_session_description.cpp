/*
 * Maps a session description to and from its two-key JSON form, without interpreting the SDP text
 * or the type, so callers decide what a missing part means.
 */
#include "features/webrtc/rtc_session_description.h"

#include "features/webrtc/call_json.h"

using namespace Qt::StringLiterals;

namespace {
constexpr auto kSessionDescriptionReader = "RTCSessionDescription";
} // namespace

RTCSessionDescription RTCSessionDescription::fromJson(const QJsonObject &json)
{
    return {.sdp = CallJson::optionalText(json, u"sdp"_s, kSessionDescriptionReader),
            .type = CallJson::optionalText(json, u"type"_s, kSessionDescriptionReader)};
}

QJsonObject RTCSessionDescription::toJson() const
{
    return QJsonObject{{u"sdp"_s, CallJson::orNull(sdp)}, {u"type"_s, CallJson::orNull(type)}};
}
