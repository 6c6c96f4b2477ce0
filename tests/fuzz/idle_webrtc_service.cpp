// The fuzz targets that stand on the communication facade get this idle
// media engine in place of the real one. It keeps the engine's identity and
// lifecycle (configure, reset, end, dispose) and never makes a pipeline or a
// manager, so those targets build without the call stack (GStreamer, Qt
// Multimedia's frames, the permission dialogs) and the facade's own steps run
// as they do in the client.
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/performance_monitor.h"
#include "features/webrtc/webrtc_service.h"

#include <stdexcept>

WebRTCService::WebRTCService(QObject *parent)
    : WebRTCService(Environment{}, parent)
{
}

WebRTCService::WebRTCService(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

WebRTCService::~WebRTCService() = default;

void WebRTCService::configure(const IceServerConfig &iceServers, const QString &avatar, const QString &userId,
                              const QString &userName)
{
    if (m_configured || m_disposed) return;
    m_iceServers = iceServers;
    m_localUserId = userId;
    m_localUserName = userName;
    if (!avatar.isEmpty()) m_localUserAvatar = avatar;
    m_configured = true;
}

QCoro::Task<> WebRTCService::resetConfig()
{
    if (m_disposed) co_return;
    m_currentSession.reset();
    m_iceServers.reset();
    m_localUserId.reset();
    m_localUserName.reset();
    m_localUserAvatar.reset();
    m_configured = false;
}

void WebRTCService::dispose()
{
    m_disposed = true;
}

QCoro::Task<> WebRTCService::endCall()
{
    m_currentSession.reset();
    co_return;
}

bool WebRTCService::isInCall() const
{
    return m_currentSession &&
           (m_currentSession->state == CallState::connected || m_currentSession->state == CallState::reconnecting);
}

// The call state's media steps: an idle engine has no media to make.
QCoro::Task<CallSession> WebRTCService::startCall(CallSession session)
{
    m_currentSession = session;
    co_return session;
}

QCoro::Task<> WebRTCService::acceptCall(CallSession session)
{
    m_currentSession = session;
    co_return;
}

QCoro::Task<> WebRTCService::rejectCall(CallSession)
{
    m_currentSession.reset();
    co_return;
}

QCoro::Task<> WebRTCService::abortOutgoingCall(QString sessionId)
{
    if (m_currentSession && m_currentSession->sessionId == sessionId) m_currentSession.reset();
    co_return;
}

QCoro::Task<> WebRTCService::ensureMediaStreams(CallType)
{
    co_return;
}

QCoro::Task<RTCSessionDescription> WebRTCService::createOffer()
{
    throw std::logic_error("the idle engine makes no offers");
    co_return {};
}

QCoro::Task<RTCSessionDescription> WebRTCService::createAnswer()
{
    throw std::logic_error("the idle engine makes no answers");
    co_return {};
}

QCoro::Task<> WebRTCService::setRemoteDescription(RTCSessionDescription, QString)
{
    co_return;
}

QCoro::Task<> WebRTCService::addIceCandidate(RTCIceCandidate, QString)
{
    co_return;
}

// An idle engine reaches no forwarding unit.
QCoro::Task<RoomInfo> WebRTCService::createConference(CallType, QString, QString)
{
    throw std::logic_error("the idle engine opens no conferences");
    co_return {};
}

QCoro::Task<> WebRTCService::joinConference(QString, QString, CallType, std::optional<QString>, std::optional<QString>)
{
    throw std::logic_error("the idle engine joins no conferences");
    co_return;
}

QCoro::Task<> WebRTCService::leaveConference()
{
    m_currentSession.reset();
    co_return;
}

bool WebRTCService::hasLocalMedia() const
{
    return false;
}

// The idle engine never makes a pipeline; its owner's destructor still names this one.
CallPipeline::~CallPipeline() = default;
