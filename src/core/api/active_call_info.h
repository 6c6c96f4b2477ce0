#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A call going on in a conversation, as "message/activeCall" reports it, so
// that a member who opens the conversation can join it.
struct ActiveCallInfo
{
    QString sessionId;
    QString roomId;
    QString callerUserId;
    QString callerName;
    std::optional<QString> callerAvatar;
    QString callType = QStringLiteral("voice");
    QString conversationId;

    bool isVideoCall() const { return callType == u"video"; }

    // Absent keys take the defaults above. The reply's "participantCount"
    // (a number) and "createdAt" (text) are checked and not kept. A value of
    // the wrong type anywhere throws ModelParseError.
    static ActiveCallInfo fromJson(const QJsonObject &json);

    bool operator==(const ActiveCallInfo &) const = default;
};
