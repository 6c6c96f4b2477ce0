#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

// The call vocabulary. Every value travels and is stored by its name, never
// by its position.
namespace CallEnums {
Q_NAMESPACE

// Sent by name as the invitation's "callType".
enum class CallType { voice, video, screenShare };
Q_ENUM_NS(CallType)

// No session the client builds is idle: it stands for "no call" where a
// screen shows a status for every state.
enum class CallState { idle, calling, ringing, connected, reconnecting, ended, failed };
Q_ENUM_NS(CallState)

// The local user's part in the call.
enum class CallRole { caller, callee, host, participant };
Q_ENUM_NS(CallRole)

// What a conference participant sends. Every participant the client builds
// sends video.
enum class MediaType { audio, video, screenShare };
Q_ENUM_NS(MediaType)

// The size class of a conference room. Every room the client builds is small.
enum class ConferenceType { small, large };
Q_ENUM_NS(ConferenceType)
} // namespace CallEnums

using CallEnums::CallRole;
using CallEnums::CallState;
using CallEnums::CallType;
using CallEnums::ConferenceType;
using CallEnums::MediaType;

// The value names ("video", "ringing", "callee").
QString callTypeName(CallType type);
QString callStateName(CallState state);
QString callRoleName(CallRole role);
QString mediaTypeName(MediaType type);
QString conferenceTypeName(ConferenceType type);
// "CallType.video", for log lines.
QString callTypeText(CallType type);

// One call as the local user sees it. Immutable in use: a change is a new
// value made with copyWith, so a session handed to a screen never changes
// under it.
struct CallSession
{
    Q_GADGET
    Q_PROPERTY(QString sessionId MEMBER sessionId CONSTANT)
    Q_PROPERTY(QString roomId MEMBER roomId CONSTANT)
    Q_PROPERTY(QString callerId MEMBER callerId CONSTANT)
    Q_PROPERTY(QString callerName MEMBER callerName CONSTANT)
    Q_PROPERTY(QString callerAvatar READ qmlCallerAvatar CONSTANT)
    Q_PROPERTY(QString calleeId MEMBER calleeId CONSTANT)
    Q_PROPERTY(QString calleeName READ qmlCalleeName CONSTANT)
    Q_PROPERTY(QString calleeAvatar READ qmlCalleeAvatar CONSTANT)
    Q_PROPERTY(CallEnums::CallType callType MEMBER callType CONSTANT)
    Q_PROPERTY(CallEnums::CallState state MEMBER state CONSTANT)
    Q_PROPERTY(CallEnums::CallRole role MEMBER role CONSTANT)
    Q_PROPERTY(bool isConference MEMBER isConference CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isCameraOff MEMBER isCameraOff CONSTANT)
    Q_PROPERTY(bool isSpeakerOn MEMBER isSpeakerOn CONSTANT)

public:
    // "call_…" for one-to-one calls, "conf_…" for conferences.
    QString sessionId;
    QString roomId;
    std::optional<QString> conversationId;
    QString callerId;
    // "Unknown" when the invitation carried no name.
    QString callerName;
    // A server path.
    std::optional<QString> callerAvatar;
    // "" in conference sessions, as is calleeName.
    QString calleeId;
    std::optional<QString> calleeName;
    std::optional<QString> calleeAvatar;
    CallType callType = CallType::voice;
    CallState state = CallState::idle;
    CallRole role = CallRole::caller;
    bool isConference = false;
    QDateTime createdAt;
    std::optional<QDateTime> connectedAt;
    std::optional<QDateTime> endedAt;
    bool isMuted = false;
    bool isCameraOff = false;
    // No operation sets it yet.
    bool isScreenSharing = false;
    bool isSpeakerOn = true;
    std::optional<QString> errorMessage;

    // What copyWith may change. A member left empty keeps the current value,
    // so a copy never clears a field; the ids, the callee, the call type, the
    // role and createdAt never change.
    struct Changes
    {
        std::optional<CallState> state;
        std::optional<QDateTime> connectedAt;
        std::optional<QDateTime> endedAt;
        std::optional<bool> isMuted;
        std::optional<bool> isCameraOff;
        std::optional<bool> isSpeakerOn;
        std::optional<bool> isConference;
        std::optional<QString> conversationId;
        std::optional<QString> callerId;
        std::optional<QString> callerName;
        std::optional<QString> callerAvatar;
    };
    CallSession copyWith(const Changes &changes) const;

    // The talk time: none before the call connected; to endedAt once it
    // ended, else to now.
    std::optional<std::chrono::milliseconds> duration() const;

    // The 21 fields in order; enums by name, times as ISO-8601 text, absent
    // values as null.
    QJsonObject toJson() const;

    // Over 17 fields: the caller's name and both avatars and the callee's
    // name take no part.
    friend bool operator==(const CallSession &a, const CallSession &b);

private:
    QString qmlCallerAvatar() const { return callerAvatar.value_or(QString()); }
    QString qmlCalleeName() const { return calleeName.value_or(QString()); }
    QString qmlCalleeAvatar() const { return calleeAvatar.value_or(QString()); }
};

size_t qHash(const CallSession &session, size_t seed = 0);

Q_DECLARE_METATYPE(CallSession)
