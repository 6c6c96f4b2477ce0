#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>

struct CallSession;

// The texts the call views show for a session. The views pass the session
// they were given (a CallSession, or undefined, which reads as no call).
class CallTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The talk time: minutes and seconds under an hour ("01:05"), hours,
    // minutes and seconds from an hour on ("01:02:05").
    static QString formatDuration(std::chrono::milliseconds duration);

    // The other party: the callee for the caller ("Unknown" without a
    // name), else the caller.
    static QString otherPartyName(const CallSession &session);
    // The call screen's status line: the state, with the talk time while
    // connected and once ended.
    static QString callingStatus(const CallSession &session);
    // The floating window's line: the talk time while connected, else the
    // state.
    static QString floatingLine(const CallSession &session);

    Q_INVOKABLE QString otherPartyName(const QVariant &session) const;
    // "视频通话请求" or "语音通话请求".
    Q_INVOKABLE QString callRequest(const QVariant &session) const;
    // Under the caller's name on the incoming card.
    Q_INVOKABLE QString incomingState(const QVariant &session) const;
    Q_INVOKABLE QString callingStatus(const QVariant &session) const;
    Q_INVOKABLE QString floatingLine(const QVariant &session) const;
    Q_INVOKABLE bool isVideo(const QVariant &session) const;

    // The floating window's state text, without the talk time.
    static QString floatingStatus(const CallSession &session);
    // The floating window's talk time while connected or reconnecting; empty
    // before the call connected and in any other state.
    static QString floatingDuration(const CallSession &session);
    // The collapsed card's talk time: only while connected; else empty.
    static QString floatingCardDuration(const CallSession &session);
    // The other party's avatar (empty without one), as otherPartyName picks it.
    static QString otherPartyAvatar(const CallSession &session);
    Q_INVOKABLE QString floatingStatus(const QVariant &session) const;
    Q_INVOKABLE QString floatingDuration(const QVariant &session) const;
    Q_INVOKABLE QString floatingCardDuration(const QVariant &session) const;
    Q_INVOKABLE QString otherPartyAvatar(const QVariant &session) const;
};
