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

QCoro::Task<bool> AnnouncementProvider::markRead(QString objectId)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    try {
        co_await m_api.markAnnouncementRead(objectId);
    } catch (const std::exception &error) {
        if (self) Logger::error(u"标记公告已读失败: "_s + errorText(error), kAnnouncementProviderTag);
        co_return false;
    }
    // After a sign-out the count belongs to the next user.
    if (!self || m_generation != generation) co_return true;
    if (m_unreadCount > 0) --m_unreadCount;
    emit changed();
    co_return true;
}

void AnnouncementProvider::syncUnreadCount(int count)
{
    const int stored = std::max(count, 0);
    if (stored == m_unreadCount) return;
    m_unreadCount = stored;
    emit changed();
}

void AnnouncementProvider::clear()
{
    ++m_generation;
    // The forgotten fetch no longer holds the guard, so the next user's fetch can start.
    m_loading = false;
    m_unreadCount = 0;
    emit changed();
}
