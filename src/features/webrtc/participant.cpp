/*
 * Derives new values from a conference member and leaves the original unchanged: a copy with some
 * fields replaced, or an ordered JSON object.
 */
#include "features/webrtc/participant.h"

#include "core/api/ordered_json_object.h"
#include "features/webrtc/call_json.h"

using namespace Qt::StringLiterals;

// Starts from a full copy, so fields that Changes lacks, such as joinedAt and connectionId, carry
// over and the join time is not taken anew.
Participant Participant::copyWith(const Changes &changes) const
{
    Participant copy = *this;
    if (changes.name) copy.name = *changes.name;
    // Empty means keep, so a set avatar can be replaced here but never returned to absent.
    if (changes.avatar) copy.avatar = changes.avatar;
    if (changes.isMuted) copy.isMuted = *changes.isMuted;
    if (changes.isCameraOff) copy.isCameraOff = *changes.isCameraOff;
    if (changes.isHost) copy.isHost = *changes.isHost;
    return copy;
}

OrderedJsonObject Participant::toJson() const
{
    return OrderedJsonObject{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"avatar"_s, CallJson::orNull(avatar)},
        {u"isMuted"_s, isMuted},
        {u"isCameraOff"_s, isCameraOff},
        {u"isScreenSharing"_s, isScreenSharing},
        {u"isSpeaking"_s, isSpeaking},
        {u"isHost"_s, isHost},
        {u"isLocal"_s, isLocal},
        {u"activeMedia"_s, mediaTypeName(activeMedia)},
        {u"joinedAt"_s, joinedAt.toString(Qt::ISODateWithMs)},
        {u"connectionId"_s, CallJson::orNull(connectionId)},
    };
}
