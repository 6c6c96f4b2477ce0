#include "core/services/communication_service.h"

#include "core/services/jpush_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/webrtc_service.h"

#include <QMetaEnum>
#include <QPointer>
#include <QVariant>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kCommunicationServiceTag = u"CommunicationService"_s;
}

CommunicationService::CommunicationService(WebSocketService *webSocket, QObject *parent)
    : QObject(parent)
    , m_webSocket(webSocket)
    , m_webRtc(new WebRTCService(this))
{
    // The status follows the transport: a failed connect or a dropped socket
    // is "disconnected", a socket up again "connected".
    if (m_webSocket) {
        m_webSocket->subscribe(WebSocketService::Stream::connectionStatus, this, [this](const QVariant &connected) {
            setStatus(connected.toBool() ? Status::connected : Status::disconnected);
        });
    }
}

CommunicationService::~CommunicationService() = default;

CommunicationService &CommunicationService::instance()
{
    static CommunicationService service(&WebSocketService::instance());
    return service;
}

WebRTCService &CommunicationService::webRtcService()
{
    if (!m_webRtc->isConfigured() && !m_userId.isEmpty() && !m_userName.isEmpty())
        m_webRtc->configure(m_avatar, m_userId, m_userName);
    return *m_webRtc;
}

void CommunicationService::setStatus(Status status)
{
    if (status == m_status) return;
    m_status = status;
    if (m_streamsClosed) return;
    Logger::info(u"Status changed: "_s + QString::fromLatin1(QMetaEnum::fromType<Status>().valueToKey(int(status))),
                 kCommunicationServiceTag);
    emit onStatusChanged(status);
}

QCoro::Task<> CommunicationService::initialize(QString token, QString avatar, QString userId, QString userName)
{
    Logger::info(u"[CommunicationService] initialize called"_s, kCommunicationServiceTag);
    if (m_initialized) {
        Logger::info(u"[CommunicationService] already initialized"_s, kCommunicationServiceTag);
        co_return;
    }
    m_userId = std::move(userId);
    m_userName = std::move(userName);
    m_token = std::move(token);
    m_avatar = std::move(avatar);

    const QPointer<CommunicationService> self(this);
    JPushService &push = JPushService::instance();
    co_await push.initialize();
    if (!self) co_return;
    push.setNotificationOpenedCallback(
        [](const std::optional<QString> &conversationId, const std::optional<QString> &messageId) {
            Logger::info(u"[CommunicationService] Notification opened: conversationId="_s +
                             conversationId.value_or(u"null"_s) + u", messageId="_s + messageId.value_or(u"null"_s),
                         kCommunicationServiceTag);
        });
    m_initialized = true;
    Logger::info(u"[CommunicationService] initialized successfully"_s, kCommunicationServiceTag);
}

QCoro::Task<> CommunicationService::connect(QString token, QString userId, std::optional<QString> userName)
{
    if (!m_webSocket) throw std::logic_error("CommunicationService has no transport");
    m_token = token;
    m_userId = userId;
    if (userName)
        m_userName = *userName;
    else if (m_userName.isEmpty())
        m_userName = userId;

    setStatus(Status::connecting);
    const QPointer<CommunicationService> self(this);
    co_await m_webSocket->connect(std::move(token), std::move(userId));
    if (!self) co_return;
    if (m_webSocket->isConnected()) setStatus(Status::connected);

    if (!m_userId.isEmpty()) {
        try {
            co_await JPushService::instance().setAlias(m_userId);
        } catch (const std::exception &error) {
            Logger::warning(u"[CommunicationService] 设置JPush别名失败（不影响连接）: "_s + errorText(error),
                            kCommunicationServiceTag);
        }
    }
}

QCoro::Task<> CommunicationService::disconnect()
{
    setStatus(Status::disconnected);
    const QPointer<CommunicationService> self(this);
    std::exception_ptr failure;
    if (m_webSocket) {
        try {
            co_await m_webSocket->disconnect();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self) co_return;
    JPushService::instance().resetUnreadCount();
    QCoro::connect(cleanUpJPushForLogout(), this, [] {});
    // Forgotten even when closing failed: a signed-out session must not be
    // set up again from what the facade still remembers.
    m_token.clear();
    m_userId.clear();
    m_userName.clear();
    m_avatar.clear();
    m_webRtc->resetConfiguration();
    m_initialized = false;
    Logger::info(u"disconnected"_s, kCommunicationServiceTag);
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> CommunicationService::cleanUpJPushForLogout()
{
    try {
        co_await JPushService::instance().deleteAlias();
        co_await JPushService::instance().clearAllNotifications();
    } catch (const std::exception &error) {
        Logger::warning(u"[CommunicationService] 清理极光推送失败（不影响退出登录）: "_s + errorText(error),
                        kCommunicationServiceTag);
    }
}

void CommunicationService::dispose()
{
    m_streamsClosed = true;
    JPushService::instance().dispose();
    if (m_webSocket) m_webSocket->dispose();
    setStatus(Status::disconnected);
}
