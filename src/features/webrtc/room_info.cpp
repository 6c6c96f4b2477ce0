/*
 * Builds the room value for a conference and writes a room out as JSON with its keys in a fixed
 * order.
 */
#include "features/webrtc/room_info.h"

#include "core/api/ordered_json_object.h"
#include "features/webrtc/call_json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

RoomInfo RoomInfo::conference(QString roomId, QString hostId)
{
    // Only the name and the two ids are set here; the rest comes from the member defaults, so
    // changing a default changes the rooms made here too.
    RoomInfo room;
    room.roomId = std::move(roomId);
    room.name = QString::fromUtf16(kConferenceName);
    room.hostId = std::move(hostId);
    return room;
}

OrderedJsonObject RoomInfo::toJson() const
{
    QJsonArray members;
    for (const Participant &participant : participants)
        members.append(participant.toJson().toJsonObject());
    // The order of this list is the key order of the output, which a plain QJsonObject would sort.
    return OrderedJsonObject{
        {u"roomId"_s, roomId},
        {u"name"_s, name},
        {u"type"_s, conferenceTypeName(type)},
        {u"maxParticipants"_s, maxParticipants},
        {u"participants"_s, members},
        {u"hostId"_s, hostId},
        {u"isLocked"_s, isLocked},
        {u"createdAt"_s, createdAt.toString(Qt::ISODateWithMs)},
        {u"screenShareParticipantId"_s, CallJson::orNull(screenShareParticipantId)},
        {u"allowScreenShare"_s, allowScreenShare},
        {u"allowVoice"_s, allowVoice},
        {u"allowVideo"_s, allowVideo},
        {u"metadata"_s, metadata ? QJsonValue(*metadata) : QJsonValue(QJsonValue::Null)},
    };
}
