/*
 * Turns a conference permission into its name by table lookup, and into a log text by prefixing
 * that name.
 */
#include "features/webrtc/conference_permission.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
// In enum order.
const std::array<QString, kConferencePermissionCount> kConferencePermissionNames{
    u"muteOthers"_s, u"kickOthers"_s, u"manageScreenShare"_s, u"manageRecording"_s, u"promoteToHost"_s,
};
} // namespace

QString conferencePermissionName(ConferencePermission permission)
{
    // The enum value is the index; at() throws std::out_of_range for a value outside 0 to 4.
    return kConferencePermissionNames.at(std::size_t(permission));
}

QString conferencePermissionText(ConferencePermission permission)
{
    return u"ConferencePermission."_s + conferencePermissionName(permission);
}
