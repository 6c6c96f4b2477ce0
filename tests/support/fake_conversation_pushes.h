#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class FakeChatRoutes;
class FakeWebSocketEndpoint;

// What the conversation and group paths of FakeChatRoutes change, pushed at
// once on the open sockets of those it concerns (sealed like every frame):
// - "conversationUpdated" with the user's own record as "conversation/get"
//   answers it, to every socket of that user, after "conversation/update"
//   and "conversation/clear"; after "conversation/delete" the record as it
//   was, with "status" "delete".
// - "conversationInfoUpdated" with the shared info, to the sockets of its
//   members, after "conversation/updateInfo", "addAdmin", "removeAdmin",
//   "transferOwner" and "dismiss". Each member gets the info as they read it,
//   with the newest message they still see as "lastMessage".
// - "conversationMemberChange" {"group_id": the info id} after
//   "conversation/join", "leave" and "joinByQrCode" changed the "members", to
//   the sockets of the members before and after the change: those removed
//   hear it too.
// Refused requests, and those that change nothing, push nothing.
class FakeConversationPushes : public QObject
{
    Q_OBJECT
public:
    FakeConversationPushes(FakeWebSocketEndpoint &endpoint, FakeChatRoutes &routes, QObject *parent = nullptr);

private:
    void pushRecord(const QString &userId, const QJsonObject &record);
    void pushInfo(const QString &infoId);
    void pushMembers(const QString &infoId, const QStringList &formerMembers);

    FakeWebSocketEndpoint &m_endpoint;
    FakeChatRoutes &m_routes;
};
