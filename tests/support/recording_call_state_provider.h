#pragma once

#include "core/api/active_call_info.h"
#include "core/utils/text_error.h"
#include "features/webrtc/call_state_provider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The call state with a call engine that only writes down what it was asked
// to start and cancel: sessions are locked and released by the provider's own
// rules; a start fails with `startFailure` when set.
class RecordingCallStateProvider : public CallStateProvider
{
public:
    struct StartedCall
    {
        QString conversationId;
        QString sessionId;
        CallType callType = CallType::voice;
        QString calleeId;
    };
    struct GroupCall
    {
        CallType callType = CallType::voice;
        QString conversationId;
        QStringList userIds;
    };

    using CallStateProvider::CallStateProvider;

    QList<StartedCall> startedCalls;
    QList<GroupCall> groupCalls;
    QStringList cancelledSessions;
    std::optional<QString> startFailure;
    // The conferences joined, by conversation id; a join fails with `joinFailure` when set.
    QStringList joinedConferences;
    std::optional<QString> joinFailure;

    QCoro::Task<> startCall(QString conversationId, CallSession session) override
    {
        startedCalls.append({conversationId, session.sessionId, session.callType, session.calleeId});
        if (startFailure) throw TextError(*startFailure);
        co_return;
    }

    QCoro::Task<> joinActiveConference(ActiveCallInfo call) override
    {
        joinedConferences.append(call.conversationId);
        if (joinFailure) throw TextError(*joinFailure);
        co_return;
    }

    void cancelOutgoingCall(const QString &sessionId) override
    {
        cancelledSessions.append(sessionId);
        CallStateProvider::cancelOutgoingCall(sessionId);
    }

    QCoro::Task<> startGroupCall(CallType callType, QString conversationId, QList<UserModel> users) override
    {
        QStringList ids;
        for (const UserModel &user : users)
            ids.append(user.objectId);
        groupCalls.append({callType, conversationId, ids});
        co_return;
    }
};
