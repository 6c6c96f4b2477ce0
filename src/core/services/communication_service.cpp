#include "core/services/communication_service.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kTag = u"CommunicationService"_s;
}

CommunicationService::CommunicationService(QObject *parent)
    : QObject(parent)
{
}

CommunicationService::~CommunicationService() = default;

CommunicationService &CommunicationService::instance()
{
    static CommunicationService service;
    return service;
}

QCoro::Task<> CommunicationService::disconnect()
{
    m_status = Status::disconnected;
    m_token.clear();
    m_userId.clear();
    m_userName.clear();
    m_initialized = false;
    Logger::info(u"disconnected"_s, kTag);
    emit changed();
    co_return;
}
