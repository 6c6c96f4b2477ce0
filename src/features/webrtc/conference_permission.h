#pragma once

#include <QHashFunctions>
#include <QString>

// What a conference member may do to the others. The host holds them all,
// everybody else none.
enum class ConferencePermission { muteOthers, kickOthers, manageScreenShare, manageRecording, promoteToHost };

inline constexpr int kConferencePermissionCount = 5;

// "muteOthers".
QString conferencePermissionName(ConferencePermission permission);
// "ConferencePermission.muteOthers", for log lines.
QString conferencePermissionText(ConferencePermission permission);

inline size_t qHash(ConferencePermission permission, size_t seed = 0)
{
    return qHash(int(permission), seed);
}
