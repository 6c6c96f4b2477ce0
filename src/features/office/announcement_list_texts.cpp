#include "features/office/announcement_list_texts.h"

#include "core/models/announcement_model.h"
#include "core/utils/clock.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString AnnouncementListTexts::formatAnnouncementTime(const QDateTime &time, const QDateTime &now)
{
    const QDate day = time.date();
    const QString hourMinute = time.toString(u"HH:mm"_s);
    if (day == now.date()) return u"今天 "_s + hourMinute;
    // The day of one day before now: a daylight-saving day shorter or longer
    // than 24 h still names the calendar day before.
    if (day == now.addSecs(-86400).date()) return u"昨天 "_s + hourMinute;
    if (day.year() == now.date().year()) return time.toString(u"MM-dd HH:mm"_s);
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
}

bool AnnouncementListTexts::isToday(const QDateTime &time, const QDateTime &now)
{
    return time.date() == now.date();
}

QString AnnouncementListTexts::formatDateTime(const IsoDateTime &time)
{
    return toLocalTime(time.toDateTime()).toString(u"MM-dd HH:mm"_s);
}

QString AnnouncementListTexts::attachmentSummary(const AnnouncementItem &item)
{
    qsizetype images = 0;
    qsizetype videos = 0;
    for (const AnnouncementAttachment &attachment : item.attachments) {
        if (attachment.isImage()) ++images;
        if (attachment.isVideo()) ++videos;
    }
    const qsizetype files = item.attachments.size() - images - videos;
    QStringList parts;
    if (images > 0) parts.append(u"图片 "_s + QString::number(images));
    if (videos > 0) parts.append(u"视频 "_s + QString::number(videos));
    if (files > 0) parts.append(u"文件 "_s + QString::number(files));
    return parts.join(u" · "_s);
}
