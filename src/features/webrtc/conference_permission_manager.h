#pragma once

#include "features/webrtc/conference_permission.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The conference side of permissions. The operating-system permission
// service (core/utils) has the same class name; this one lives in its own
// namespace.
namespace Conference {

// Which conference permissions each participant holds: the host all of
// them, everybody else none. It publishes the whole map after each change
// once initialize() has opened its streams; before that it only records.
// The maps are kept across conferences; only dispose() empties them.
class PermissionManager : public QObject
{
    Q_OBJECT

public:
    using Permissions = QHash<QString, QSet<ConferencePermission>>;
    using Flags = QHash<QString, bool>;

    using QObject::QObject;

    // Opens the streams (anew), gives `hostId` every permission and publishes the map.
    void initialize(const QString &hostId);
    // A new id gets no permissions and both flags false, and both maps are
    // published; an id already known is left as it is.
    void addParticipant(const QString &id);
    // Forgets the id (known or not) and publishes both maps.
    void removeParticipant(const QString &id);
    // Closes the streams and empties every map.
    void dispose();

    bool hasStreams() const { return m_streamsOpen; }
    const Permissions &permissions() const { return m_permissions; }
    // Whether the host asked each participant to unmute; nothing sets it yet.
    const Flags &unmuteRequested() const { return m_unmuteRequested; }
    // Whether each participant raised a hand; nothing sets it yet.
    const Flags &handRaised() const { return m_handRaised; }

signals:
    // The permission stream: the whole map after each change.
    void permissionsChanged(const Conference::PermissionManager::Permissions &permissions);
    // The flag stream: the unmute requests after each change of the members.
    void flagsChanged(const Conference::PermissionManager::Flags &unmuteRequested);

private:
    void publishPermissions();
    void publishFlags();

    bool m_streamsOpen = false;
    Permissions m_permissions;
    Flags m_unmuteRequested;
    Flags m_handRaised;
};

} // namespace Conference
