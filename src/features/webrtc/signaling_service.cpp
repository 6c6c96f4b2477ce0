#include "features/webrtc/signaling_service.h"

#include "core/services/unified_message_router.h"
#include "core/utils/logger.h"
#include "features/webrtc/signal_message.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kSignalingServiceTag = u"SignalingService"_s;
} // namespace

SignalingService::SignalingService(QString userId, UnifiedMessageRouter &router, QObject *parent)
    : QObject(parent)
    , m_userId(std::move(userId))
{
    m_subscription =
        connect(&router, &UnifiedMessageRouter::onSignalMessage, this, &SignalingService::handleSignalMessage);
}

SignalingService::~SignalingService() = default;

void SignalingService::dispose()
{
    disconnect(m_subscription);
    cleanupProcessedSessions();
}

void SignalingService::handleSignalMessage(const SignalMessage &message)
{
    Logger::info(u"[SignalingService] received signal message: "_s + signalTypeName(message.type) + u", sessionId: "_s +
                     message.sessionId.value_or(u"null"_s),
                 kSignalingServiceTag);
    switch (message.type) {
    case SignalType::callInvite:
        if (message.sessionId) {
            if (m_processedSessions.contains(*message.sessionId)) {
                Logger::warning(u"[SignalingService] Ignoring duplicate callInvite for sessionId: "_s +
                                    *message.sessionId,
                                kSignalingServiceTag);
                return;
            }
            m_processedSessions.insert(*message.sessionId);
            if (!m_processedSessionsTimer) {
                // One wipe 30 s after the first id since the last one.
                m_processedSessionsTimer = new QTimer(this);
                m_processedSessionsTimer->setSingleShot(true);
                connect(m_processedSessionsTimer, &QTimer::timeout, this, &SignalingService::cleanupProcessedSessions);
                m_processedSessionsTimer->start(kProcessedSessionsMs);
            }
        }
        break;
    case SignalType::callAccept:
    case SignalType::callReject:
    case SignalType::callCancel:
    case SignalType::callHangup:
        // The session is answered or over: a new invitation with its id is news again.
        if (message.sessionId) m_processedSessions.remove(*message.sessionId);
        break;
    default:
        break;
    }
    emit signalReceived(message);
}

void SignalingService::cleanupProcessedSessions()
{
    m_processedSessions.clear();
    if (m_processedSessionsTimer) {
        m_processedSessionsTimer->stop();
        m_processedSessionsTimer->deleteLater();
        m_processedSessionsTimer = nullptr;
    }
}
