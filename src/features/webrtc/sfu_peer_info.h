#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// A conference member as the selective forwarding unit lists it (peerList).
// Nothing is ever missing: "", false and an empty list stand in.
struct SfuPeerInfo
{
    QString id;
    QString name;
    QString avatar;
    bool isHost = false;
    // The ids of the member's published media tracks.
    QStringList tracks;

    // "id", "name", "avatar" (texts), "isHost" (a boolean) and "tracks" (the
    // text form of each element, in order, when it is a list; no tracks for
    // anything else). A missing or null key gives the stand-in; a present
    // one of the wrong type throws ModelParseError.
    static SfuPeerInfo fromJson(const QJsonObject &json);

    bool operator==(const SfuPeerInfo &) const = default;
};

// A member who joined the conference (participantJoined): the same record,
// read the same way, except that a missing "id" is the frame's sender.
struct SfuParticipantInfo
{
    QString id;
    QString name;
    QString avatar;
    bool isHost = false;
    QStringList tracks;

    static SfuParticipantInfo fromJson(const QJsonObject &json, const QString &senderId);

    bool operator==(const SfuParticipantInfo &) const = default;
};
