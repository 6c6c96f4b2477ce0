#pragma once

#include "core/api/api_service.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "run_task.h"
#include "websocket_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The fake server's chat paths and message exchange for several users, each
// with a session (token tokenOf(user)) that shares the client's device key
// and keys, so that the client's REST service and transport can act as any of
// them; and a group of theirs. Where the group tests start.
struct GroupChatFixture
{
    static QString tokenOf(const QString &userId) { return QStringLiteral("t-") + userId; }

    // Starts the server with a session of each of `users`; the client's
    // services start as `self`. False when the server does not start.
    bool start(const QString &self, const QStringList &users)
    {
        if (!session.start(tokenOf(self), self)) return false;
        for (const QString &user : users)
            session.server.addSession(FakeSession{.token = tokenOf(user),
                                                  .userId = user,
                                                  .deviceKey = session.device.getDeviceId(),
                                                  .keys = session.keys});
        return true;
    }

    // The group "team" that `lead` leads and `admin` administers, with
    // `members`, and that `former` has left; its info id, empty when a step is refused.
    QString createTeam(const QString &lead, const QString &admin, const QStringList &members, const QString &former)
    {
        FakeChatModel &model = routes.model();
        const QJsonObject created =
            model.createGroup(lead, QStringList{admin} + members + QStringList{former}, QStringLiteral("team"));
        const QString team =
            created.value(QStringLiteral("info")).toObject().value(QStringLiteral("objectId")).toString();
        if (model.setAdmin(lead, team, admin, true) || model.removeMembers(former, team, {former})) return {};
        return team;
    }

    // The client's REST service, signed in as `userId`.
    ApiService &apiAs(const QString &userId)
    {
        if (session.api.userId() != userId)
            runTask(session.api.setToken(tokenOf(userId), userId, session.device.getDeviceId()));
        return session.api;
    }

    // The reply {code, message, data} to `userId`'s POST of `body`.
    QJsonObject post(const QString &userId, const QString &path, const QJsonObject &body)
    {
        return runTask(apiAs(userId).post(path, QJsonValue(body))).data.toObject();
    }

    // The user's record of `conversationId` by "conversation/get"; empty when refused.
    QJsonObject recordOf(const QString &userId, const QString &conversationId)
    {
        const QJsonObject reply = post(userId, QString::fromLatin1(FakeChatRoutes::kConversationGetPath),
                                       {{QStringLiteral("conversationId"), conversationId}});
        return reply.value(QStringLiteral("code")).toInt() == 200 ? reply.value(QStringLiteral("data")).toObject()
                                                                  : QJsonObject();
    }

    WebSocketSession session;
    FakeChatRoutes routes{session.server};
    FakeMessageExchange exchange{session.endpoint, routes};
};
