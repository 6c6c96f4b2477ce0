#include "core/services/communication_service.h"

#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"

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

void CommunicationService::setStatus(Status status)
{
    if (status == m_status) return;
    m_status = status;
    if (m_streamsClosed) return;
    Logger::info(u"Status changed: "_s + QString::fromLatin1(QMetaEnum::fromType<Status>().valueToKey(int(status))),
                 kCommunicationServiceTag);
    emit onStatusChanged(status);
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
    // Forgotten even when closing failed: a signed-out session must not be
    // set up again from what the facade still remembers.
    m_token.clear();
    m_userId.clear();
    m_userName.clear();
    m_initialized = false;
    Logger::info(u"disconnected"_s, kCommunicationServiceTag);
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

void CommunicationService::dispose()
{
    m_streamsClosed = true;
    if (m_webSocket) m_webSocket->dispose();
    setStatus(Status::disconnected);
}
