/*
 * Gives the call values their text, JSON, copy, equality and hash forms. The enum names come from
 * Qt's meta-objects through one template, so the public name functions and toJson() share the same
 * spelling. A session is changed by building a new one with copyWith(), and duration() derives the
 * talk time from the two stored times on each call. Equality and hashing read the same fields and
 * must be edited together.
 */
#include "features/webrtc/call_session.h"

#include "core/utils/clock.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QMetaEnum>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
template <typename Enum>
QString callEnumName(Enum value)
{
    // The name is the enumerator's spelling in the header, so renaming one changes what is sent
    // and logged. valueToKey() gives null for a number outside the enum, which becomes an empty
    // string.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

QJsonValue callTextOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue callTimeOrNull(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(time->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

// Two absent times are equal; QDateTime compares instants.
qint64 callTimeKey(const std::optional<QDateTime> &time)
{
    // The smallest qint64 stands for an absent time, so it hashes apart from a real one, even from
    // the epoch itself, whose key is 0.
    return time ? time->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}
} // namespace

QString callTypeName(CallType type)
{
    return callEnumName(type);
}

QString callStateName(CallState state)
{
    return callEnumName(state);
}

QString callRoleName(CallRole role)
{
    return callEnumName(role);
}

QString mediaTypeName(MediaType type)
{
    return callEnumName(type);
}

QString conferenceTypeName(ConferenceType type)
{
    return callEnumName(type);
}

QString callTypeText(CallType type)
{
    return u"CallType."_s + callTypeName(type);
}

CallSession CallSession::copyWith(const Changes &changes) const
{
    CallSession copy = *this;
    if (changes.state) copy.state = *changes.state;
    // The optional is assigned whole here because the session's field is optional too; fields that
    // always hold a value are dereferenced instead.
    if (changes.connectedAt) copy.connectedAt = changes.connectedAt;
    if (changes.endedAt) copy.endedAt = changes.endedAt;
    if (changes.isMuted) copy.isMuted = *changes.isMuted;
    if (changes.isCameraOff) copy.isCameraOff = *changes.isCameraOff;
    if (changes.isSpeakerOn) copy.isSpeakerOn = *changes.isSpeakerOn;
    if (changes.isConference) copy.isConference = *changes.isConference;
    if (changes.conversationId) copy.conversationId = changes.conversationId;
    if (changes.callerId) copy.callerId = *changes.callerId;
    if (changes.callerName) copy.callerName = *changes.callerName;
    if (changes.callerAvatar) copy.callerAvatar = changes.callerAvatar;
    return copy;
}

std::optional<std::chrono::milliseconds> CallSession::duration() const
{
    if (!connectedAt) return std::nullopt;
    // While the call runs, each call of duration() reads the clock again, so the result grows.
    // Connected at 10:00:00 and ended at 10:01:05 gives 65000 ms.
    const QDateTime end = endedAt ? *endedAt : now();
    return std::chrono::milliseconds(connectedAt->msecsTo(end));
}

QJsonObject CallSession::toJson() const
{
    // Listed in the record's order. QJsonObject keeps its keys sorted; the
    // form is only logged and compared, never read back.
    return QJsonObject{
        {u"sessionId"_s, sessionId},
        {u"roomId"_s, roomId},
        {u"conversationId"_s, callTextOrNull(conversationId)},
        {u"callerId"_s, callerId},
        {u"callerName"_s, callerName},
        {u"callerAvatar"_s, callTextOrNull(callerAvatar)},
        {u"calleeId"_s, calleeId},
        {u"calleeName"_s, callTextOrNull(calleeName)},
        {u"calleeAvatar"_s, callTextOrNull(calleeAvatar)},
        {u"callType"_s, callTypeName(callType)},
        {u"state"_s, callStateName(state)},
        {u"role"_s, callRoleName(role)},
        {u"isConference"_s, isConference},
        {u"createdAt"_s, createdAt.toString(Qt::ISODateWithMs)},
        {u"connectedAt"_s, callTimeOrNull(connectedAt)},
        {u"endedAt"_s, callTimeOrNull(endedAt)},
        {u"isMuted"_s, isMuted},
        {u"isCameraOff"_s, isCameraOff},
        {u"isScreenSharing"_s, isScreenSharing},
        {u"isSpeakerOn"_s, isSpeakerOn},
        {u"errorMessage"_s, callTextOrNull(errorMessage)},
    };
}

bool operator==(const CallSession &a, const CallSession &b)
{
    // A field added here must be added to qHash() as well, or equal sessions could land in
    // different hash buckets.
    return a.sessionId == b.sessionId && a.roomId == b.roomId && a.conversationId == b.conversationId &&
           a.callerId == b.callerId && a.calleeId == b.calleeId && a.callType == b.callType && a.state == b.state &&
           a.role == b.role && a.isConference == b.isConference && a.createdAt == b.createdAt &&
           a.connectedAt == b.connectedAt && a.endedAt == b.endedAt && a.isMuted == b.isMuted &&
           a.isCameraOff == b.isCameraOff && a.isScreenSharing == b.isScreenSharing && a.isSpeakerOn == b.isSpeakerOn &&
           a.errorMessage == b.errorMessage;
}

size_t qHash(const CallSession &s, size_t seed)
{
    // Times go in as milliseconds since the epoch because equality compares instants, not time
    // zones. The has_value() flags keep an absent text apart from an empty one: both give an empty
    // string through value_or(), yet they are not equal.
    return qHashMulti(seed, s.sessionId, s.roomId, s.conversationId.value_or(QString()), s.conversationId.has_value(),
                      s.callerId, s.calleeId, int(s.callType), int(s.state), int(s.role), s.isConference,
                      s.createdAt.toMSecsSinceEpoch(), callTimeKey(s.connectedAt), callTimeKey(s.endedAt), s.isMuted,
                      s.isCameraOff, s.isScreenSharing, s.isSpeakerOn, s.errorMessage.value_or(QString()),
                      s.errorMessage.has_value());
}
