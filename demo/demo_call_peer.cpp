/*
 * Puts a demo contact on the fake server as a signed-in client whose calls a scripted peer
 * answers. start() builds the client, sets the peer on the client's signalling, narrows the
 * incoming-call callback, and only then opens the socket and listens to the endpoint's frames.
 * readChat() filters those frames and, on the agreed text, has the same peer place a call.
 */
#include "demo_call_peer.h"

#include "call_relay_fixture.h"
#include "core/utils/logger.h"
#include "fake_websocket_endpoint.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "scripted_call_peer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

DemoCallPeer::DemoCallPeer(QObject *parent)
    : QObject(parent)
{
}

DemoCallPeer::~DemoCallPeer()
{
    // The peer's callbacks sit on the client's signalling.
    m_peer.reset();
    m_client.reset();
}

bool DemoCallPeer::start(FakeBrevantServer &server, FakeWebSocketEndpoint &endpoint)
{
    const QString userId = QString::fromLatin1(kUserId);
    // A session of the demo's own making: nothing outside this process uses it.
    const QString token = u"demo-call-peer-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_client = std::make_unique<CallClient>(userId, token);
    if (!m_client->signIn(server, CallClient::Hearing::processRouter)) return false;
    m_peer = std::make_unique<ScriptedCallPeer>(m_client->signaling(), token,
                                                ScriptedCallPeer::Script{.answer = ScriptedCallPeer::Answer::accept,
                                                                         .answerDelay = 2s,
                                                                         .videoSize = QSize(640, 480)});
    // Group calls are answered by the demo's group call script, not as a
    // one-to-one call.
    SignalingService &signalling = m_client->signaling();
    // The callback in place is captured by value before it is overwritten, so this has to follow
    // the peer's construction. An invite to a room such as "conf_1" stops here; one without a
    // roomId passes as one-to-one.
    signalling.onIncomingCall = [oneToOne = signalling.onIncomingCall](const SignalMessage &invite) {
        if (invite.roomId.value_or(QString()).startsWith(u"conf_"_s)) return;
        if (oneToOne) oneToOne(invite);
    };
    // The lambda captures nothing: captures would die with the temporary lambda while the
    // coroutine is suspended, whereas parameters live in its frame. A failed connection is only
    // logged and does not change what start() returns.
    QCoro::connect(
        [](QPointer<DemoCallPeer> self, QString token) -> QCoro::Task<> {
            try {
                if (self) co_await self->m_client->signaling().connect(token);
            } catch (const std::exception &error) {
                Logger::warning(u"The demo's call peer cannot connect: "_s + QString::fromUtf8(error.what()));
            }
        }(this, token),
        this, [] {});
    connect(&endpoint, &FakeWebSocketEndpoint::frameReceived, this,
            [this, &endpoint](const FakeWebSocketFrame &frame) { readChat(endpoint, frame); });
    return true;
}

void DemoCallPeer::readChat(FakeWebSocketEndpoint &endpoint, const FakeWebSocketFrame &frame)
{
    const QJsonObject json = frame.json();
    if (json.value(u"type"_s).toString() != u"newMessage"_s) return;
    const QJsonObject data = json.value(u"data"_s).toObject();
    const QString caller = QString::fromLatin1(kCalledUserId);
    const QString contact = QString::fromLatin1(kUserId);
    // The demo user's id comes first: "sc_u-demo_u-zhangwei".
    if (data.value(u"conversationId"_s).toString() != u"sc_"_s + caller + u"_"_s + contact) return;
    if (data.value(u"content"_s).toObject().value(u"text"_s).toString().trimmed() != QString::fromUtf8(kCallMeText))
        return;
    // Only the demo user's own sockets ask; the sender is the socket's, not the frame's.
    bool fromCaller = false;
    for (const FakeWebSocketClient &client : endpoint.clients())
        fromCaller = fromCaller || (client.connectionId == frame.connectionId && client.session.userId == caller);
    if (!fromCaller) return;
    // With this object as the timer's context, destroying it within the delay cancels the call.
    QTimer::singleShot(kCallBackDelay, this, [this, caller] {
        if (m_peer) m_peer->placeCall(caller);
    });
}
