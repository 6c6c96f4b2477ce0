/*
 * Records conference permissions and participant flags in maps keyed by id, and emits them as
 * signals while the streams are open. initialize() opens the streams and dispose() closes them;
 * changes to the members go out through the two publish helpers.
 */
#include "features/webrtc/conference_permission_manager.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace Conference {

void PermissionManager::initialize(const QString &hostId)
{
    // Listeners of a previous conference's streams hear the new ones too: the
    // maps carry over between conferences anyway.
    m_streamsOpen = true;
    // Replaces whatever the id held, such as the empty set from an earlier addParticipant().
    m_permissions.insert(hostId, {ConferencePermission::muteOthers, ConferencePermission::kickOthers,
                                  ConferencePermission::manageScreenShare, ConferencePermission::manageRecording,
                                  ConferencePermission::promoteToHost});
    publishPermissions();
    Logger::info(u"Permission manager initialized, host: "_s + hostId);
}

void PermissionManager::addParticipant(const QString &id)
{
    // Without this return, adding the host after initialize() would replace its full set with an
    // empty one.
    if (m_permissions.contains(id)) return;
    m_permissions.insert(id, {});
    m_unmuteRequested.insert(id, false);
    m_handRaised.insert(id, false);
    publishPermissions();
    publishFlags();
}

void PermissionManager::removeParticipant(const QString &id)
{
    m_permissions.remove(id);
    m_unmuteRequested.remove(id);
    m_handRaised.remove(id);
    publishPermissions();
    publishFlags();
}

void PermissionManager::dispose()
{
    // Listeners get no signal for the emptied maps; later changes are recorded silently until
    // initialize() runs again.
    m_streamsOpen = false;
    m_permissions.clear();
    m_unmuteRequested.clear();
    m_handRaised.clear();
    Logger::info(u"Permission manager disposed"_s);
}

void PermissionManager::publishPermissions()
{
    if (m_streamsOpen) emit permissionsChanged(m_permissions);
}

void PermissionManager::publishFlags()
{
    if (m_streamsOpen) emit flagsChanged(m_unmuteRequested);
}

} // namespace Conference
