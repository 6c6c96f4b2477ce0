#pragma once

#include "core/utils/clock.h"
#include "features/webrtc/call_session.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

class OrderedJsonObject;

// One member of a conference as the conference screens show it. A value:
// a change is a new one made with copyWith.
struct Participant
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString avatar READ qmlAvatar CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isCameraOff MEMBER isCameraOff CONSTANT)
    Q_PROPERTY(bool isScreenSharing MEMBER isScreenSharing CONSTANT)
    Q_PROPERTY(bool isSpeaking MEMBER isSpeaking CONSTANT)
    Q_PROPERTY(bool isHost MEMBER isHost CONSTANT)
    Q_PROPERTY(bool isLocal MEMBER isLocal CONSTANT)

public:
    // The user id.
    QString id;
    QString name;
    // A server path.
    std::optional<QString> avatar;
    bool isMuted = false;
    bool isCameraOff = false;
    bool isScreenSharing = false;
    bool isSpeaking = false;
    bool isHost = false;
    bool isLocal = false;
    MediaType activeMedia = MediaType::video;
    // When the value was made, unless the maker says otherwise.
    QDateTime joinedAt = now();
    std::optional<QString> connectionId;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<QString> name;
        std::optional<QString> avatar;
        std::optional<bool> isMuted;
        std::optional<bool> isCameraOff;
        std::optional<bool> isHost;
    };
    Participant copyWith(const Changes &changes) const;

    // The twelve fields in order: activeMedia by name, joinedAt as ISO-8601
    // text, absent values as null. Written for logs; never read back.
    OrderedJsonObject toJson() const;

    bool operator==(const Participant &) const = default;

private:
    QString qmlAvatar() const { return avatar.value_or(QString()); }
};

Q_DECLARE_METATYPE(Participant)
