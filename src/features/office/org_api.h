#pragma once

#include "core/models/announcement_model.h"

#include <QCoroTask>
#include <QString>

class ApiService;

// The client of the server's "org/" area. Failing replies throw ApiError with
// the server's message or the call's default text; a reply whose data cannot
// be read throws ModelParseError; transport failures arrive as HttpError.
class OrgApi
{
public:
    explicit OrgApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static OrgApi &instance();

    // The signed-in user's number of unread announcements: data.unreadCount
    // with any fraction cut off, 0 when absent.
    QCoro::Task<int> getUnreadAnnouncementCount();
    // Page `page` (from 1) of 20 announcements; `filter` is "all" or "unread".
    QCoro::Task<AnnouncementFeedResult> getAnnouncements(QString filter, int page);
    QCoro::Task<> markAnnouncementRead(QString objectId);

    static constexpr int kAnnouncementPageSize = 20;

private:
    ApiService &m_api;
};
