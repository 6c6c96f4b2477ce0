#pragma once

#include <QString>

class QDateTime;

// Chinese time labels. Every value is shown in the user's local time zone,
// whatever zone it arrives in, and "today" is taken from the process clock.

// Label of a chat message's time: HH:mm today, "昨天 HH:mm", the weekday within
// the last week, the full date beyond.
QString formatMessageTime(const QDateTime &time);

namespace DateTimeFormatting {
// HH:mm on the same day, "M月d日" in the same year, "yyyy年M月d日" otherwise.
QString toShortString(const QDateTime &value);
// "刚刚", "N分钟前", HH:mm, "昨天 HH:mm", "M月d日 HH:mm" or "yyyy年MM月dd日",
// chosen by the time elapsed since the value.
QString toFriendlyString(const QDateTime &value);
} // namespace DateTimeFormatting
