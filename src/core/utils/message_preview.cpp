/*
 * Turns a message's JSON content into one line of display text. The function that adds a sender
 * prefix builds on the one without, which sends system messages and call signals to their own
 * wording and everything else to the preview by content kind. Those two need handling first,
 * because the content-kind preview has no branch for them and would call them unknown. Values of
 * an unexpected JSON type fall back to defaults instead of raising errors, and no state is kept
 * between calls.
 */
#include "core/utils/message_preview.h"

#include "core/models/message_model.h"
#include "core/utils/json_text.h"

#include <QJsonValue>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The system text of a recalled message.
constexpr QStringView kRecallNotice = u"撤回了一条消息";

// Accepts a type only on an exact, case-sensitive match. callHeartbeat is listed although
// callMessagePreview has no wording of its own for it, so it ends in that function's general call
// line.
bool isCallSignalKind(const QString &kind)
{
    static constexpr std::array<QLatin1StringView, 9> kKinds{
        "callInvite"_L1, "callAccept"_L1,  "callReject"_L1,   "callCancel"_L1,    "callHangup"_L1,
        "callBusy"_L1,   "callRinging"_L1, "callNoAnswer"_L1, "callHeartbeat"_L1,
    };
    for (const auto candidate : kKinds)
        if (kind == candidate) return true;
    return false;
}

// A value as display text: strings as they are, other values as their JSON
// text; nothing for absent or null.
std::optional<QString> textOf(const QJsonValue &value)
{
    if (value.isString()) return value.toString();
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    return QString::fromUtf8(JsonText::compact(value));
}

// An absent or empty detail gives the bare label, so no trailing space is left behind.
QString labelWithDetail(const QString &label, const std::optional<QString> &detail)
{
    if (detail && !detail->isEmpty()) return label + u' ' + *detail;
    return label;
}

// A whole number of seconds, or nothing: a fractional or non-numeric duration
// counts as no duration at all.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    if (!value.isDouble()) return std::nullopt;
    const double seconds = value.toDouble();
    // 65.0 passes as 65 and 65.5 does not. NaN fails the first test because it equals nothing,
    // itself included; infinity fails the bound, which also keeps the cast within qint64.
    if (std::trunc(seconds) != seconds || std::abs(seconds) > 1e15) return std::nullopt;
    return qint64(seconds);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

bool isRecallNotice(const QJsonObject &content)
{
    const QJsonValue text = content.value("text"_L1);
    return text.isString() && text.toString() == kRecallNotice;
}

bool isSystemContent(const QJsonObject &content)
{
    const QJsonValue type = content.value("type"_L1);
    return type.isString() && type.toString() == "system"_L1;
}

bool hasNickname(const MessageModel &message)
{
    return message.nickname && !message.nickname->isEmpty();
}
} // namespace

QString messageContentPreview(const MessageModel &message)
{
    return messageContentPreviewFromContent(message.content);
}

QString messageContentPreviewFromContent(const QJsonObject &content)
{
    const QJsonValue typeValue = content.value("type"_L1);
    // A missing or null type is read as text below, but a type of another kind, such as a number,
    // is an unknown message.
    if (!typeValue.isString() && !typeValue.isNull() && !typeValue.isUndefined()) return u"[未知消息]"_s;
    const QString type = typeValue.isString() ? typeValue.toString() : u"text"_s;

    if (type == "text"_L1) {
        const auto text = textOf(content.value("text"_L1));
        return text && !text->isEmpty() ? *text : u"文本消息"_s;
    }
    if (type == "image"_L1) return u"[图片]"_s;
    if (type == "video"_L1) return u"[视频]"_s;
    if (type == "audio"_L1) return u"[语音]"_s;
    if (type == "file"_L1) {
        // Unlike a title, a file name that is not a string is dropped, not shown as JSON text.
        const QJsonValue fileName = content.value("fileName"_L1);
        return labelWithDetail(u"[文件]"_s, fileName.isString() ? std::optional(fileName.toString()) : std::nullopt);
    }
    if (type == "music"_L1) return labelWithDetail(u"[音乐]"_s, textOf(content.value("title"_L1)));
    if (type == "user"_L1) {
        const QJsonValue user = content.value("user"_L1);
        return labelWithDetail(u"[名片]"_s,
                               user.isObject() ? textOf(user.toObject().value("nickname"_L1)) : std::nullopt);
    }
    if (type == "note"_L1) return labelWithDetail(u"[笔记]"_s, textOf(content.value("title"_L1)));
    if (type == "chatRecord"_L1) return u"[聊天记录]"_s;
    if (type == "location"_L1) return u"[位置]"_s;
    if (type == "call"_L1) return u"[通话记录]"_s;
    return u"[未知消息]"_s;
}

QString callMessagePreview(const QString &callType, const QString &kind, std::optional<qint64> durationSeconds)
{
    const bool isVideo = callType == "video"_L1;
    const QString media = isVideo ? u"视频"_s : u"语音"_s;

    if (kind == "callInvite"_L1) return isVideo ? u"[通话] 视频通话邀请"_s : u"[通话] 语音通话邀请"_s;
    if (kind == "callAccept"_L1) return u"[通话] 已接通"_s;
    if (kind == "callReject"_L1) return u"[通话] 通话已拒绝"_s;
    if (kind == "callCancel"_L1) return u"[通话] 通话已取消"_s;
    if (kind == "callHangup"_L1) {
        // 65 seconds gives 65 / 60 = 1 and 65 % 60 = 5, shown as 1:05. Minutes are not carried
        // into hours, so 3600 gives 60:00. Zero, negative and absent durations get the line for an
        // ended call.
        if (durationSeconds && *durationSeconds > 0) {
            return u"[通话] "_s + media + u"通话 "_s + QString::number(*durationSeconds / 60) + u':' +
                   twoDigits(*durationSeconds % 60);
        }
        return u"[通话] "_s + media + u"通话结束"_s;
    }
    if (kind == "callBusy"_L1) return u"[通话] 对方正忙"_s;
    if (kind == "callRinging"_L1) return u"[通话] 正在响铃..."_s;
    if (kind == "callNoAnswer"_L1) return u"[通话] 未接听"_s;
    return u"[通话] "_s + media + u"通话"_s;
}

QString conversationMessagePreview(const MessageModel &message, const QString &myUserId, bool isGroup)
{
    const QJsonValue type = message.content.value("type"_L1);
    if (isSystemContent(message.content)) return systemMessagePreview(message, myUserId, isGroup);
    if (type.isString() && isCallSignalKind(type.toString())) {
        const QJsonValue callType = message.content.value("callType"_L1);
        return callMessagePreview(callType.isString() ? callType.toString() : u"voice"_s, type.toString(),
                                  wholeSeconds(message.content.value("duration"_L1)));
    }
    return messageContentPreview(message);
}

QString systemMessagePreview(const MessageModel &message, const QString &myUserId, bool isGroup)
{
    // A recall is recognised by its exact text, so a notice worded differently is shown as an
    // ordinary system line.
    if (isRecallNotice(message.content)) {
        if (message.userId == myUserId) return u"你撤回了一条消息"_s;
        // Outside groups, or without a nickname, the sender is worded as the other party.
        if (isGroup && hasNickname(message)) return *message.nickname + kRecallNotice.toString();
        return u"对方撤回了一条消息"_s;
    }
    const QJsonValue text = message.content.value("text"_L1);
    return text.isString() ? text.toString() : QString();
}

QString conversationPreviewWithPrefix(const MessageModel &message, const QString &myUserId, bool isGroup)
{
    const QString text = conversationMessagePreview(message, myUserId, isGroup);
    if (!isGroup) return text;
    // A recall already names who recalled.
    if (isSystemContent(message.content) && isRecallNotice(message.content)) return text;
    // Checked before the nickname, so a user's own messages are not shown under their own name.
    // With no nickname the line goes out unprefixed.
    if (message.userId == myUserId) return u"我: "_s + text;
    if (hasNickname(message)) return *message.nickname + u": "_s + text;
    return text;
}
