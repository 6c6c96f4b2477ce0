/*
 * Turns signaling callbacks into text lines, so a test can compare a whole sequence of events as a
 * string list. Two small factories build the callbacks that share a signature, and the others are
 * written out singly. All of them append to the same list, so its order is the order in which the
 * callbacks ran.
 */
#include "signal_recorder.h"

#include "features/webrtc/signaling_service.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {
// A text that is present but empty stays empty; only a missing one becomes "none".
QString recordedText(const std::optional<QString> &text)
{
    return text ? *text : u"none"_s;
}

QString recordedFlag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
} // namespace

void recordSignals(SignalingService &s, QStringList &lines)
{
    QStringList *out = &lines;
    // Each returned callback keeps its own copy of the name. For onCallBusy, sender "a" and no
    // session, it appends "onCallBusy a none".
    const auto message = [out](const QString &name) {
        return [out, name](const SignalMessage &m) {
            out->append(name + u' ' + m.senderId + u' ' + recordedText(m.sessionId));
        };
    };
    s.onIncomingCall = message(u"onIncomingCall"_s);
    s.onCallAccepted = message(u"onCallAccepted"_s);
    s.onCallRejected = message(u"onCallRejected"_s);
    s.onCallCancelled = message(u"onCallCancelled"_s);
    s.onCallHangup = message(u"onCallHangup"_s);
    s.onCallBusy = message(u"onCallBusy"_s);
    s.onCallRinging = message(u"onCallRinging"_s);
    s.onCallNoAnswer = message(u"onCallNoAnswer"_s);
    s.onParticipantJoinedConference = message(u"onParticipantJoinedConference"_s);
    const auto description = [out](const QString &name) {
        return [out, name](const QString &sender, const RTCSessionDescription &d) {
            // One arg() call fills all the places in a single pass, so a "%1" inside an SDP text
            // is not replaced.
            out->append(u"%1 %2 sdp=%3 type=%4"_s.arg(name, sender, recordedText(d.sdp), recordedText(d.type)));
        };
    };
    s.onOffer = description(u"onOffer"_s);
    s.onAnswer = description(u"onAnswer"_s);
    s.onIceCandidate = [out](const QString &sender, const RTCIceCandidate &c) {
        // The test is for presence, not value: line index 0 is recorded as "0".
        const QString index = c.sdpMLineIndex ? QString::number(*c.sdpMLineIndex) : u"none"_s;
        out->append(u"onIceCandidate %1 candidate=%2 sdpMid=%3 index=%4"_s.arg(sender, recordedText(c.candidate),
                                                                               recordedText(c.sdpMid), index));
    };
    s.onMediaStateChange = [out](const QString &sender, bool muted, bool cameraOff) {
        out->append(
            u"onMediaStateChange %1 muted=%2 cameraOff=%3"_s.arg(sender, recordedFlag(muted), recordedFlag(cameraOff)));
    };
    s.onMediaStateSnapshot = [out](const QString &roomId, const QJsonObject &states) {
        // QJsonObject keeps its keys sorted and the compact form has no line breaks, so equal
        // states give equal single lines.
        out->append(u"onMediaStateSnapshot room=%1 %2"_s.arg(
            roomId, QString::fromUtf8(QJsonDocument(states).toJson(QJsonDocument::Compact))));
    };
}
