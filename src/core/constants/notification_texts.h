#pragma once

#include <QString>

#include <optional>

// Bodies of desktop notifications.

// "<sender>: <text>", or the text alone without a sender name; an empty text
// reads "您收到了一条新消息".
QString buildMessageBody(const std::optional<QString> &senderName, const QString &text);

// "<caller>: 邀请您进行[多人]视频通话" (or 语音通话 for any other call type);
// a caller without a name is "未知用户".
QString buildCallInviteBody(const QString &callerName, const QString &callType, bool isMultiParty);
