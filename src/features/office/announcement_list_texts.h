#pragma once

#include <QDateTime>
#include <QString>

struct AnnouncementItem;
class IsoDateTime;

// The texts of an announcement card. Times are shown in local time, "now"
// being the process clock's.
class AnnouncementListTexts
{
public:
    // `time` (local): "今天 HH:mm", "昨天 HH:mm", "MM-dd HH:mm" within the
    // current year, else "yyyy-MM-dd" with the year in plain digits.
    static QString formatAnnouncementTime(const QDateTime &time, const QDateTime &now);
    // Whether `time` (local) falls on the calendar day of `now`.
    static bool isToday(const QDateTime &time, const QDateTime &now);
    // A read time on the card: local "MM-dd HH:mm".
    static QString formatDateTime(const IsoDateTime &time);
    // "图片 2 · 视频 1 · 文件 3", each part only when its count is above 0;
    // empty without attachments.
    static QString attachmentSummary(const AnnouncementItem &item);
};
