#pragma once

#include "features/webrtc/call_state_provider.h"

#include <QString>

#include <optional>

class QQuickItem;

// A one-to-one session between "caller-1" and "callee-1", created at a fixed
// instant, in the given state and role; `isConference` makes it a group call
// in a "conf_" room.
CallSession makeCallSession(CallState state, CallRole role, bool isConference = false,
                            const QString &sessionId = QStringLiteral("session-1"));

// The call state as the call engine would hold it: tests publish sessions
// and rooms, count the operations, and can make endCall fail.
class TestCallState : public CallStateProvider
{
public:
    explicit TestCallState(CallStateProviderServices services = {}, QObject *parent = nullptr);

    using CallStateProvider::publish;
    using CallStateProvider::setCurrentRoom;

    QCoro::Task<> acceptCall() override;
    QCoro::Task<> rejectCall() override;
    // With `endCallError` set it throws that text and leaves the call as it
    // is; otherwise it ends the call as the provider does.
    QCoro::Task<> endCall() override;

    std::optional<QString> endCallError;
    // With it set acceptCall throws that text and leaves the call ringing.
    std::optional<QString> acceptCallError;
    int acceptCalls = 0;
    int rejectCalls = 0;
    int endCalls = 0;
};

// The first item under `root` (itself included) whose accessible name is `name`.
QQuickItem *findAccessibleItem(QQuickItem *root, const QString &name);

// Clicks the middle of the first item under `root` named `name` once one is
// shown and laid out; false when none is within 5 s.
bool clickAccessibleItem(QQuickItem *root, const QString &name);
