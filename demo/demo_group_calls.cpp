/*
 * Plays the other members of the demo's group calls. start registers the scripted members' media
 * and marks one call as running; after that two signals drive everything. When the relay handles
 * an invitation from the demo user, answer waits and then sends the member's reply; when someone
 * enters a conference room, joined notes the demo user's connection in m_demoConnections. answer
 * looks that connection up later to announce members on it.
 */
#include "demo_group_calls.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "fake_call_relay.h"
#include "fake_chat_model.h"
#include "fake_conference_endpoint.h"
#include "fake_sfu_media.h"
#include "fake_websocket_endpoint.h"

#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kGroupCallDemoUser = u"u-demo"_s;
const auto kGroupCallDecliner = u"u-zhangwei"_s;
// The members who answer, with their names.
const QList<std::pair<QString, QString>> kGroupCallJoiners{{u"u-wangfang"_s, u"王芳"_s}, {u"u-lina"_s, u"李娜"_s}};
} // namespace

DemoGroupCalls::DemoGroupCalls(FakeWebSocketEndpoint &webSocket, FakeCallRelay &relay, FakeChatModel &chat,
                               FakeConferenceEndpoint &conference, FakeSfuMedia &media, QObject *parent)
    : QObject(parent)
    , m_webSocket(webSocket)
    , m_chat(chat)
    , m_conference(conference)
    , m_media(media)
{
    connect(&relay, &FakeCallRelay::handled, this, &DemoGroupCalls::answer);
    connect(&conference, &FakeConferenceEndpoint::memberJoined, this, &DemoGroupCalls::joined);
}

void DemoGroupCalls::start()
{
    // Track ids are derived from the member id, as in "u-lina-audio", which keeps them distinct
    // between members.
    for (const auto &[memberId, name] : kGroupCallJoiners)
        m_media.addScriptedMember(memberId,
                                  {{memberId + u"-audio"_s, u"audio"_s}, {memberId + u"-video"_s, u"video"_s}}, name);
    const QString conversationId = QString::fromLatin1(kRunningCallConversation);
    const auto &[hostId, hostName] = kGroupCallJoiners.constFirst();
    // The room id is "conf_" plus the conversation id, and joined compares against the same
    // combination to recognise this call. The participant count comes from the joiner list, so it
    // follows when a member is added there.
    m_chat.setActiveCall(conversationId, QJsonObject{{u"sessionId"_s, u"s-demo-running-call"_s},
                                                     {u"roomId"_s, u"conf_"_s + conversationId},
                                                     {u"callerUserId"_s, hostId},
                                                     {u"callerName"_s, hostName},
                                                     {u"callerAvatar"_s, QString()},
                                                     {u"callType"_s, u"video"_s},
                                                     {u"conversationId"_s, conversationId},
                                                     {u"participantCount"_s, kGroupCallJoiners.size()},
                                                     {u"createdAt"_s, IsoDateTime::fromDateTime(now()).toString()}});
}

void DemoGroupCalls::answer(const FakeCallRelayRecord &record)
{
    // The relay reports other frames as well, so everything but the demo user's own invitations is
    // dropped here. The prefix test below then leaves out calls whose room is not a conference
    // room.
    if (record.type != u"callInvite"_s || record.senderId != kGroupCallDemoUser) return;
    const QJsonObject invite = record.frame.value(u"data"_s).toObject();
    if (!invite.value(u"roomId"_s).toString().startsWith(u"conf_"_s)) return;
    const QString memberId = record.targetId;
    const bool joins = std::any_of(kGroupCallJoiners.cbegin(), kGroupCallJoiners.cend(),
                                   [&memberId](const auto &joiner) { return joiner.first == memberId; });
    // Members who are neither joiners nor the decliner give no answer at all.
    if (!joins && memberId != kGroupCallDecliner) return;
    // The values are captured by copy because `record` is only a reference and may be gone when
    // the timer fires. With `this` as context, the timer is dropped if the object is destroyed
    // first.
    QTimer::singleShot(kAnswerDelay, this, [this, memberId, joins, invite] {
        if (!joins) {
            reply(u"callReject"_s, memberId, invite);
            return;
        }
        reply(u"callAccept"_s, memberId, invite);
        // The member is in the room now: the unit tells the demo user.
        const QString roomId = invite.value(u"roomId"_s).toString();
        const QString name =
            std::find_if(kGroupCallJoiners.cbegin(), kGroupCallJoiners.cend(), [&memberId](const auto &joiner) {
                return joiner.first == memberId;
            })->second;
        m_webSocket.sendFrameToUser(kGroupCallDemoUser,
                                    FakeCallRelay::signalAbout(u"conferenceJoin"_s, memberId, kGroupCallDemoUser,
                                                               invite, QJsonObject{{u"userName"_s, name}}));
        // Entries of m_demoConnections are not removed when the demo user leaves, so a stored
        // connection may be stale after the delay. It is used only if it is still open and the
        // demo user is still in the room.
        const auto connection = m_demoConnections.constFind(roomId);
        if (connection != m_demoConnections.cend() && m_conference.openConnections().contains(*connection) &&
            m_conference.members(roomId).contains(kGroupCallDemoUser))
            m_media.announceMembers(*connection);
    });
}

void DemoGroupCalls::joined(const FakeConferenceMember &member)
{
    if (member.userId != kGroupCallDemoUser) return;
    // Entering the same room again replaces the earlier connection, so the latest one is used.
    m_demoConnections.insert(member.roomId, member.connectionId);
    // The sample group's call is under way: its members are there already.
    if (member.roomId == u"conf_"_s + QString::fromLatin1(kRunningCallConversation))
        m_media.announceMembers(member.connectionId);
}

void DemoGroupCalls::reply(const QString &type, const QString &senderId, const QJsonObject &invite)
{
    // The frame goes straight to the demo user's socket rather than through the relay, with the
    // invitation passed along so that the signal refers to the same call.
    m_webSocket.sendFrameToUser(kGroupCallDemoUser,
                                FakeCallRelay::signalAbout(type, senderId, kGroupCallDemoUser, invite));
}
