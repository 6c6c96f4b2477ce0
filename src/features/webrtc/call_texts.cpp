/*
 * Turns a call session into the Chinese status texts, talk time, name and avatar that the call
 * views show. The static methods work on a CallSession; their QVariant overloads for QML convert
 * the value through sessionOf and hand it on. Nothing is kept between calls, so the methods can be
 * used in any order, and a view must ask again to see the talk time move.
 */
#include "features/webrtc/call_texts.h"

#include "features/webrtc/call_session.h"

using namespace Qt::StringLiterals;

namespace {
CallSession sessionOf(const QVariant &value)
{
    // No call reads as an idle session without names.
    return value.canConvert<CallSession>() ? value.value<CallSession>() : CallSession{};
}

// Appends the talk time after a space, as in "通话中 01:05". A session that has no duration leaves
// the text bare.
QString withDuration(const QString &text, const CallSession &session)
{
    const auto duration = session.duration();
    return duration ? text + u' ' + CallTexts::formatDuration(*duration) : text;
}
} // namespace

// For 3,665,000 ms there are 3665 seconds: 3665 / 3600 gives 1 hour, 3665 / 60 % 60 gives 1 minute
// and 3665 % 60 gives 5 seconds, so "01:01:05". Fractions are cut, not rounded: 65,900 ms reads
// "01:05".
QString CallTexts::formatDuration(std::chrono::milliseconds duration)
{
    // A negative duration, as from a clock set back, reads "00:00".
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    // Two is the least width, not a limit: 100 hours still print as "100".
    const auto twoDigits = [](qint64 value) { return u"%1"_s.arg(value, 2, 10, QChar(u'0')); };
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
    return hours > 0 ? twoDigits(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

// The fallback replaces only an absent callee name; one that is present but empty is returned as
// it is.
QString CallTexts::otherPartyName(const CallSession &session)
{
    if (session.role == CallRole::caller) return session.calleeName.value_or(u"Unknown"_s);
    return session.callerName;
}

// The switch has no default, so a compiler can warn when a new state lacks a text. The return
// after it covers values outside the enum.
QString CallTexts::callingStatus(const CallSession &session)
{
    switch (session.state) {
    case CallState::idle:
        return {};
    case CallState::calling:
        return u"等待接听..."_s;
    case CallState::ringing:
        return u"响铃中..."_s;
    case CallState::connected:
        return withDuration(u"通话中"_s, session);
    case CallState::reconnecting:
        return u"重新连接中..."_s;
    case CallState::ended:
        return withDuration(u"通话已结束"_s, session);
    case CallState::failed:
        return u"通话失败"_s;
    }
    return {};
}

// An empty duration is the sign to fall back, so a connected session that has no duration yet
// shows "通话中" and not a blank line.
QString CallTexts::floatingLine(const CallSession &session)
{
    const QString duration = floatingCardDuration(session);
    return duration.isEmpty() ? floatingStatus(session) : duration;
}

QString CallTexts::otherPartyName(const QVariant &session) const
{
    return otherPartyName(sessionOf(session));
}

QString CallTexts::callRequest(const QVariant &session) const
{
    return isVideo(session) ? u"视频通话请求"_s : u"语音通话请求"_s;
}

// Worded for the called side: ringing reads "等待接听..." here, while callingStatus uses that text for
// calling. The remaining states give an empty string.
QString CallTexts::incomingState(const QVariant &session) const
{
    switch (sessionOf(session).state) {
    case CallState::ringing:
        return u"等待接听..."_s;
    case CallState::calling:
        return u"正在呼叫..."_s;
    default:
        return {};
    }
}

QString CallTexts::callingStatus(const QVariant &session) const
{
    return callingStatus(sessionOf(session));
}

QString CallTexts::floatingLine(const QVariant &session) const
{
    return floatingLine(sessionOf(session));
}

bool CallTexts::isVideo(const QVariant &session) const
{
    return sessionOf(session).callType == CallType::video;
}

QString CallTexts::floatingStatus(const CallSession &session)
{
    switch (session.state) {
    case CallState::idle:
        return u"空闲"_s;
    case CallState::calling:
        return u"等待接听..."_s;
    case CallState::ringing:
        return u"响铃中..."_s;
    case CallState::connected:
        return u"通话中"_s;
    case CallState::reconnecting:
        return u"重新连接中..."_s;
    case CallState::ended:
        return u"通话已结束"_s;
    case CallState::failed:
        return u"通话失败"_s;
    }
    return {};
}

// The state is tested as well as the duration, because an ended session can still have one, which
// callingStatus shows and this must not.
QString CallTexts::floatingDuration(const CallSession &session)
{
    const auto duration = session.duration();
    if (!duration || (session.state != CallState::connected && session.state != CallState::reconnecting)) return {};
    return formatDuration(*duration);
}

// Leaves out reconnecting, which floatingDuration allows, so that floatingLine shows "重新连接中..."
// during a reconnect.
QString CallTexts::floatingCardDuration(const CallSession &session)
{
    return session.state == CallState::connected ? floatingDuration(session) : QString();
}

QString CallTexts::otherPartyAvatar(const CallSession &session)
{
    if (session.role == CallRole::caller) return session.calleeAvatar.value_or(QString());
    return session.callerAvatar.value_or(QString());
}

QString CallTexts::floatingStatus(const QVariant &session) const
{
    return floatingStatus(sessionOf(session));
}

QString CallTexts::floatingDuration(const QVariant &session) const
{
    return floatingDuration(sessionOf(session));
}

QString CallTexts::floatingCardDuration(const QVariant &session) const
{
    return floatingCardDuration(sessionOf(session));
}

QString CallTexts::otherPartyAvatar(const QVariant &session) const
{
    return otherPartyAvatar(sessionOf(session));
}
