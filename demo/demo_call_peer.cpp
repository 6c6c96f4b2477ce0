#include "demo_call_peer.h"

#include "call_relay_fixture.h"
#include "core/utils/logger.h"
#include "features/webrtc/signaling_service.h"
#include "scripted_call_peer.h"

#include <QCoroTask>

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

bool DemoCallPeer::start(FakeBrevantServer &server)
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
    QCoro::connect(
        [](QPointer<DemoCallPeer> self, QString token) -> QCoro::Task<> {
            try {
                if (self) co_await self->m_client->signaling().connect(token);
            } catch (const std::exception &error) {
                Logger::warning(u"The demo's call peer cannot connect: "_s + QString::fromUtf8(error.what()));
            }
        }(this, token),
        this, [] {});
    return true;
}
