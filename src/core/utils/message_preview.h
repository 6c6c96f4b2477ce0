#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct MessageModel;

// One-line texts that stand for a message where the message itself does not
// fit: the conversation list, forward targets, quotes, chat-record cards,
// search results. Pure functions; malformed values read as absent, so one bad
// message never breaks a row.

// The preview of a message's content kind: its text, "[图片]", "[文件] a.pdf"...
QString messageContentPreview(const MessageModel &message);
QString messageContentPreviewFromContent(const QJsonObject &content);

// A call signal: "[通话] 已接通", "[通话] 视频通话 1:05"... `callType` "video"
// makes a video call, anything else a voice call.
QString callMessagePreview(const QString &callType, const QString &kind, std::optional<qint64> durationSeconds);

// The conversation list's line without a sender prefix. `myUserId` is empty
// when nobody is signed in; `isGroup` is the conversation's type being "group".
QString conversationMessagePreview(const MessageModel &message, const QString &myUserId, bool isGroup);
// A system message, with recalls worded for who recalled.
QString systemMessagePreview(const MessageModel &message, const QString &myUserId, bool isGroup);
// As conversationMessagePreview, prefixed "我: " or "<nickname>: " in groups.
QString conversationPreviewWithPrefix(const MessageModel &message, const QString &myUserId, bool isGroup);
