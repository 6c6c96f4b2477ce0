#include "features/webrtc/call_state_provider.h"

#include "core/api/active_call_info.h"
#include "core/services/communication_service.h"
#include "core/services/tray_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "core/utils/websocket/websocket_service.h"

#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const auto kConferenceRoomPrefix = u"conf_"_s;
const auto kUnknownCaller = u"Unknown"_s;
const auto kOneToOneSessionPrefix = u"call_"_s;
const auto kNoCallEngineText = u"通话服务不可用"_s;

// Blank texts count as none.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}
} // namespace

CallStateProviderServices CallStateProviderServices::process()
{
    return {.communication = &CommunicationService::instance(),
            .transport = &WebSocketService::instance(),
            .showMainWindow = [] { TrayService::instance().showMainWindow(); }};
}

CallStateProvider::CallStateProvider(QObject *parent)
    : QObject(parent)
{
}

CallStateProvider::CallStateProvider(CallStateProviderServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

CallStateProvider::~CallStateProvider() = default;

const CallStateProviderServices &CallStateProvider::services()
{
    // Looked up late: a provider that never sees a call never creates the
    // process transport.
    if (!m_services) m_services = CallStateProviderServices::process();
    return *m_services;
}

QVariant CallStateProvider::qmlCurrentSession() const
{
    return m_currentSession ? QVariant::fromValue(*m_currentSession) : QVariant();
}

QVariant CallStateProvider::qmlCurrentRoom() const
{
    return m_currentRoom ? QVariant::fromValue(*m_currentRoom) : QVariant();
}

QCoro::Task<> CallStateProvider::initialize(QString token, QString userAvatar, QString userId, QString userName)
{
    if (m_initialized) co_return;
    m_token = token;
    m_userAvatar = userAvatar;
    m_userId = userId;
    m_userName = userName;
    const QPointer<CallStateProvider> self(this);
    const quint64 generation = m_generation;
    CommunicationService *communication = services().communication;
    if (communication)
        co_await communication->initialize(std::move(token), std::move(userAvatar), std::move(userId),
                                           std::move(userName));
    if (!self || generation != m_generation) co_return;
    if (communication) {
        // The engine is configured and the signalling made for this user now,
        // not at the first call.
        communication->webRtcService();
        try {
            communication->signalingService();
        } catch (const std::exception &error) {
            Logger::warning(u"[CallStateProvider] No call signalling: "_s + errorText(error));
        }
        disconnect(m_callSessionSubscription);
        m_callSessionSubscription = connect(communication, &CommunicationService::onCallSession, this,
                                            [this](const CallSession &) { emit changed(); });
    }
    m_initialized = true;
    emit changed();
}

void CallStateProvider::dispose()
{
    disconnect(m_callSessionSubscription);
    if (CommunicationService *communication = services().communication) communication->dispose();
}

bool CallStateProvider::createSessionFromPendingCall(const PendingCall &call)
{
    if (m_currentSession) {
        Logger::warning(u"[CallStateProvider] Already have an active session, ignoring pending call from "_s +
                        call.callerId);
        return false;
    }
    const bool isConference =
        call.isConference || (!call.roomId.isEmpty() && call.roomId.startsWith(kConferenceRoomPrefix));
    publish(CallSession{
        .sessionId = call.sessionId,
        .roomId = call.roomId,
        .conversationId = call.conversationId,
        .callerId = call.callerId,
        .callerName = nonBlank(call.callerName).value_or(kUnknownCaller),
        .callerAvatar = nonBlank(call.callerAvatar),
        .calleeId = call.calleeId,
        .calleeName = call.calleeName,
        .calleeAvatar = std::nullopt,
        .callType = call.callType,
        .state = CallState::ringing,
        .role = CallRole::callee,
        .isConference = isConference,
        .createdAt = call.createdAt,
    });
    if (const auto &show = services().showMainWindow) show();
    Logger::info(u"[CallStateProvider] Created session from pending call: sessionId=%1, callerId=%2, callType=%3, "
                 "isConference=%4"_s.arg(call.sessionId, call.callerId, callTypeName(call.callType),
                                         isConference ? u"true"_s : u"false"_s));
    return true;
}

QCoro::Task<> CallStateProvider::acceptCall()
{
    if (!m_currentSession) {
        Logger::warning(u"[CallStateProvider] acceptCall called but _currentSession is null"_s);
        co_return;
    }
    setHasActiveCall(true);
    publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
}

QCoro::Task<> CallStateProvider::rejectCall()
{
    if (!m_currentSession) co_return;
    cleanup();
    emit changed();
}

QCoro::Task<> CallStateProvider::endCall()
{
    if (!m_currentSession) {
        Logger::info(u"[CallStateProvider] Session is null, nothing to end"_s);
        co_return;
    }
    cleanup();
    emit changed();
}

QCoro::Task<> CallStateProvider::endCallForLogout()
{
    if (!m_currentSession) {
        Logger::info(u"[CallStateProvider] endCallForLogout: no active session"_s);
        co_return;
    }
    QPointer<CallStateProvider> self(this);
    std::exception_ptr failure;
    try {
        co_await endCall();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    Logger::error(u"[CallStateProvider] endCallForLogout failed: "_s + errorText(failure));
    if (!self) co_return; // the provider went with the view tree meanwhile
    cleanup();
    emit changed();
}

void CallStateProvider::clear()
{
    cleanup();
    ++m_generation;
    m_initialized = false;
    m_token.clear();
    m_userAvatar.clear();
    m_userId.clear();
    m_userName.clear();
    emit changed();
}

std::optional<CallSession> CallStateProvider::beginOutgoingCall(CallType callType, std::optional<QString> calleeAvatar,
                                                                QString calleeId, QString calleeName,
                                                                QString conversationId)
{
    if (m_currentSession) {
        Logger::warning(u"[CallStateProvider] beginOutgoingCall: a session exists already"_s);
        return std::nullopt;
    }
    CallSession session{
        .sessionId = kOneToOneSessionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces),
        .roomId = QString(),
        .conversationId = conversationId,
        .callerId = m_userId,
        .callerName = m_userName,
        .callerAvatar = nonBlank(m_userAvatar),
        .calleeId = std::move(calleeId),
        .calleeName = std::move(calleeName),
        .calleeAvatar = nonBlank(calleeAvatar),
        .callType = callType,
        .state = CallState::calling,
        .role = CallRole::caller,
        .isConference = false,
        .createdAt = now(),
    };
    publish(session);
    Logger::info(u"[CallStateProvider] Locked outgoing session "_s + session.sessionId);
    return session;
}

QCoro::Task<> CallStateProvider::startCall(QString conversationId, CallSession session)
{
    Logger::warning(
        u"[CallStateProvider] startCall: no call engine for session %1 in %2"_s.arg(session.sessionId, conversationId));
    throw TextError(kNoCallEngineText);
    co_return;
}

void CallStateProvider::cancelOutgoingCall(const QString &sessionId)
{
    if (!m_currentSession || m_currentSession->sessionId != sessionId) {
        Logger::info(u"[CallStateProvider] cancelOutgoingCall: no session "_s + sessionId);
        return;
    }
    cleanup();
    emit changed();
}

QCoro::Task<> CallStateProvider::startGroupCall(CallType callType, QString conversationId, QList<UserModel> users)
{
    if (users.size() > kMaxGroupCallInvitees) throw TextError(u"最多邀请%1人"_s.arg(kMaxGroupCallInvitees));
    Logger::warning(u"[CallStateProvider] startGroupCall: no call engine for a %1 call in %2 with %3 users"_s.arg(
        callTypeName(callType), conversationId, QString::number(users.size())));
    throw TextError(kNoCallEngineText);
    co_return;
}

QCoro::Task<> CallStateProvider::joinActiveConference(ActiveCallInfo call)
{
    Logger::warning(u"[CallStateProvider] joinActiveConference: no call engine for room "_s + call.roomId);
    throw TextError(kNoCallEngineText);
    co_return;
}

void CallStateProvider::publish(CallSession session)
{
    m_currentSession = std::move(session);
    emit changed();
    emit sessionStream(m_currentSession);
}

void CallStateProvider::setCurrentRoom(std::optional<RoomInfo> room)
{
    m_currentRoom = std::move(room);
    emit changed();
}

void CallStateProvider::cleanup()
{
    Logger::info(u"[CallStateProvider] Cleaning up session"_s);
    setHasActiveCall(false);
    const bool hadSession = m_currentSession.has_value();
    m_currentSession.reset();
    m_currentRoom.reset();
    if (hadSession) emit sessionStream(std::nullopt);
}

void CallStateProvider::setHasActiveCall(bool active)
{
    if (m_hasActiveCall == active) return;
    m_hasActiveCall = active;
    if (WebSocketService *transport = services().transport) transport->setHasActiveCall(active);
}
