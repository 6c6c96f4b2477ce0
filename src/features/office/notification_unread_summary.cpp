#include "features/office/notification_unread_summary.h"

#include "core/models/json_record.h"
#include "core/models/model_json.h"

using namespace Qt::StringLiterals;

NotificationUnreadSummary NotificationUnreadSummary::fromJson(const QJsonObject &json)
{
    const JsonRecord record(json);
    NotificationUnreadSummary summary;
    summary.unreadCount = ModelJson::intOr(record, u"unreadCount", 0);
    const QJsonObject categories = ModelJson::optionalObject(record, u"byCategory").value_or(QJsonObject());
    for (auto it = categories.constBegin(); it != categories.constEnd(); ++it)
        summary.byCategory.insert(it.key(), ModelJson::intOr(it.value(), it.key(), 0));
    return summary;
}
