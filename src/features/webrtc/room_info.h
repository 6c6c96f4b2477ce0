#pragma once

#include "core/utils/clock.h"
#include "features/webrtc/call_session.h"
#include "features/webrtc/participant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

class OrderedJsonObject;

// The conference room of a group call. A value: a change is a new one.
struct RoomInfo
{
    Q_GADGET
    Q_PROPERTY(QString roomId MEMBER roomId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString hostId MEMBER hostId CONSTANT)

public:
    // The name of every room the client creates or joins.
    static constexpr auto kConferenceName = u"群组通话";
    // A conference holds at most this many people, the host included.
    static constexpr int kMaxParticipants = 9;

    // Conference rooms begin with "conf_".
    QString roomId;
    QString name;
    ConferenceType type = ConferenceType::small;
    int maxParticipants = kMaxParticipants;
    QList<Participant> participants;
    // The user id of the host.
    QString hostId;
    bool isLocked = false;
    // When the value was made, unless the maker says otherwise.
    QDateTime createdAt = now();
    std::optional<QString> screenShareParticipantId;
    bool allowScreenShare = true;
    bool allowVoice = true;
    bool allowVideo = true;
    std::optional<QJsonObject> metadata;

    // The room the client makes when it creates or joins conference `roomId`
    // of `hostId`: named kConferenceName, small, for kMaxParticipants, with no
    // participants listed yet, unlocked, everything allowed, made now.
    static RoomInfo conference(QString roomId, QString hostId);

    // No participant is listed, whatever the other fields say.
    bool isEmpty() const { return participants.isEmpty(); }

    // The thirteen fields in order: type by name, createdAt as ISO-8601
    // text, the participants as their objects, absent values as null.
    // Written for logs; never read back. The participants' own keys come
    // sorted, as in any nested object.
    OrderedJsonObject toJson() const;

    bool operator==(const RoomInfo &) const = default;
};

Q_DECLARE_METATYPE(RoomInfo)
