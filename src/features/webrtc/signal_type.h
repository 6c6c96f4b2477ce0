#pragma once

#include <QString>

// The kinds of call signal. A value's wire name (the frame's "type") is its
// identifier exactly as written here; the order is part of the protocol.
enum class SignalType {
    callInvite,
    callAccept,
    callReject,
    callCancel,
    callRinging,
    callHangup,
    callBusy,
    callNoAnswer,
    callHeartbeat,
    offer,
    answer,
    iceCandidate,
    iceCandidateBatch,
    conferenceCreate,
    conferenceJoin,
    conferenceLeave,
    conferenceInvite,
    conferenceEnded,
    screenShareStart,
    screenShareStop,
    screenShareRequest,
    screenShareResponse,
    muteAudio,
    unmuteAudio,
    muteVideo,
    unmuteVideo,
    mediaState,
    mediaStateSync,
    mediaStateSnapshot,
    error,
    connected,
    ping,
    pong,
};

inline constexpr int kSignalTypeCount = 33;

// The wire name, e.g. "callInvite".
QString signalTypeName(SignalType type);
// The value whose wire name is exactly `name`; SignalType::error for any other text.
SignalType signalTypeFromName(const QString &name);
// "SignalType.callInvite", for log lines.
QString signalTypeText(SignalType type);
