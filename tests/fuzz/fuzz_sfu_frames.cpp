// The conference signalling's reader of the forwarding unit's frames: the
// frame's decoding and each type's payload readers, which every callback set
// makes run. One frame text per input, then the same bytes as a binary frame.
#include "features/webrtc/sfu_signaling_service.h"
#include "fuzz_support.h"

#include <QJsonDocument>

namespace {
// Which callbacks one frame reached, and how often.
struct SfuFuzzCalls
{
    QStringList names;
    int trackRemovals = 0;
};

SfuSignalingService &sfuFuzzService(SfuFuzzCalls &calls)
{
    static SfuSignalingService *const service = [&calls] {
        auto *made = new SfuSignalingService(QStringLiteral("u1001"), QStringLiteral("Alice"), QString());
        SfuFuzzCalls *out = &calls;
        made->onDisconnected = [out] { out->names.append(QStringLiteral("disconnected")); };
        made->onConferenceCreated = [out](const QString &) { out->names.append(QStringLiteral("conferenceCreated")); };
        made->onConferenceJoined = [out](const QString &) { out->names.append(QStringLiteral("conferenceJoined")); };
        made->onPeerList = [out](const QList<SfuPeerInfo> &) { out->names.append(QStringLiteral("peerList")); };
        made->onParticipantJoined = [out](const SfuParticipantInfo &) {
            out->names.append(QStringLiteral("participantJoined"));
        };
        made->onParticipantLeft = [out](const QString &) { out->names.append(QStringLiteral("participantLeft")); };
        made->onTrackAvailable = [out](const QString &, const QString &, const QString &) {
            out->names.append(QStringLiteral("trackAvailable"));
        };
        made->onTrackRemoved = [out](const QString &, const QString &) {
            out->names.append(QStringLiteral("trackRemoved"));
            ++out->trackRemovals;
        };
        made->onAnswer = [out](const QString &) { out->names.append(QStringLiteral("answer")); };
        made->onOffer = [out](const QString &) { out->names.append(QStringLiteral("offer")); };
        made->onIceCandidate = [out](const RTCIceCandidate &) { out->names.append(QStringLiteral("iceCandidate")); };
        made->onError = [out](const QString &) { out->names.append(QStringLiteral("error")); };
        return made;
    }();
    return *service;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SfuFuzzCalls calls;
    SfuSignalingService &service = sfuFuzzService(calls);
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);

    calls = {};
    service.onData(text);
    // A frame reaches only the callback of its own type: once, or for
    // trackRemoved once per listed id.
    const QString type = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("type")).toString();
    for (const QString &name : std::as_const(calls.names))
        Fuzz::require(name == type, "a frame reached the callback of another type");
    if (type != QStringLiteral("trackRemoved")) Fuzz::require(calls.names.size() <= 1, "a frame called twice");
    Fuzz::require(!service.isConnected() && !service.hasChannel(), "reading a frame touched the connection");

    calls = {};
    service.onData(bytes);
    Fuzz::require(calls.names.isEmpty(), "a binary frame reached a callback");
    return 0;
}
