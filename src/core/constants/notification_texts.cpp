/*
 * Builds the Chinese bodies of message and call notifications from plain strings, putting fixed
 * wording in place of empty inputs.
 */
#include "core/constants/notification_texts.h"

using namespace Qt::StringLiterals;

QString buildMessageBody(const std::optional<QString> &senderName, const QString &text)
{
    const QString body = text.isEmpty() ? u"您收到了一条新消息"_s : text;
    // A name that is present but empty counts as none, so no body starts with a bare ": ".
    if (senderName && !senderName->isEmpty()) return *senderName + u": "_s + body;
    return body;
}

QString buildCallInviteBody(const QString &callerName, const QString &callType, bool isMultiParty)
{
    return (callerName.isEmpty() ? u"未知用户"_s : callerName) + u": 邀请您进行"_s +
           (isMultiParty ? u"多人"_s : QString()) + (callType == "video"_L1 ? u"视频"_s : u"语音"_s) + u"通话"_s;
}
