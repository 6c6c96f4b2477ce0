#include "features/office/announcement_provider.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/office/org_api.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kAnnouncementProviderTag = u"AnnouncementProvider"_s;
} // namespace

AnnouncementProvider::AnnouncementProvider(QObject *parent)
    : AnnouncementProvider(OrgApi::instance(), parent)
{
}

AnnouncementProvider::AnnouncementProvider(OrgApi &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

AnnouncementProvider::~AnnouncementProvider() = default;

QCoro::Task<> AnnouncementProvider::loadUnreadCount()
{
    if (m_loading) co_return;
    m_loading = true;
    const QPointer self(this);
    const quint64 generation = m_generation;
    try {
        const int count = co_await m_api.getUnreadAnnouncementCount();
        // A sign-out meanwhile: the count is the previous user's.
        if (!self || m_generation != generation) co_return;
        m_unreadCount = count;
        emit changed();
    } catch (const std::exception &error) {
        if (!self || m_generation != generation) co_return;
        Logger::error(u"加载未读公告数量失败: "_s + errorText(error), kAnnouncementProviderTag);
    }
    m_loading = false;
}

void AnnouncementProvider::clear()
{
    ++m_generation;
    // The forgotten fetch no longer holds the guard, so the next user's fetch can start.
    m_loading = false;
    m_unreadCount = 0;
    emit changed();
}
