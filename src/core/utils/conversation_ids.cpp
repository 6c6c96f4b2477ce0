/*
 * Builds conversation keys by sorting the two ids, so swapping the arguments changes nothing but
 * the suffix of the per-user key.
 */
#include "core/utils/conversation_ids.h"

using namespace Qt::StringLiterals;

QString getSingleConversationInfoId(const QString &userId, const QString &otherId)
{
    const bool userFirst = QString::compare(userId, otherId, Qt::CaseSensitive) <= 0;
    const QString &lower = userFirst ? userId : otherId;
    const QString &higher = userFirst ? otherId : userId;
    return u"sc_"_s + lower + u'_' + higher;
}

QString getSingleConversationId(const QString &userId, const QString &otherId)
{
    // Ids "b" and "a" give "sc_a_b_0"; "a" and "b" give "sc_a_b_1".
    if (QString::compare(otherId, userId, Qt::CaseSensitive) < 0) return u"sc_"_s + otherId + u'_' + userId + u"_0"_s;
    return u"sc_"_s + userId + u'_' + otherId + u"_1"_s;
}

QString getFileConversationId(const QString &userId)
{
    return u"file_"_s + userId;
}
