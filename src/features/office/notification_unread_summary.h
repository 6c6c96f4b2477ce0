#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// How many notifications are unread: in all and per category.
struct NotificationUnreadSummary
{
    Q_GADGET
    Q_PROPERTY(int unreadCount MEMBER unreadCount)

public:
    // Over all categories.
    int unreadCount = 0;
    // By category text ("announcement", "system", "business", ...).
    QHash<QString, int> byCategory;

    // The count of `category`; 0 when it has none.
    Q_INVOKABLE int of(const QString &category) const { return byCategory.value(category, 0); }

    // "unreadCount" (a number, fraction cut off; absent: 0) and "byCategory"
    // (an object of numbers or nulls, null counting 0; absent: empty). Any
    // other type throws ModelParseError.
    static NotificationUnreadSummary fromJson(const QJsonObject &json);

    bool operator==(const NotificationUnreadSummary &) const = default;
};

Q_DECLARE_METATYPE(NotificationUnreadSummary)
