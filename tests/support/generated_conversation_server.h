#pragma once

#include "fake_brevant_server.h"
#include "fake_chat_model.h"
#include "fake_chat_routes.h"
#include "fake_file_routes.h"
#include "fake_mixed_conversation.h"
#include "fake_user_routes.h"
#include "session_fixture.h"

#include <functional>

// What a ServerThread sets up for a benchmark of one long conversation: the
// signed-in user Li Lei (his session written to `issued`) and the
// conversation `conversationId` of him and "u_peer" with `count` generated
// messages.
inline std::function<void(FakeBrevantServer &)> serveGeneratedConversation(FakeUserRoutes::IssuedSession &issued,
                                                                           const QString &conversationId, int count)
{
    return [&issued, conversationId, count](FakeBrevantServer &fake) {
        auto *users = new FakeUserRoutes(fake, &fake);
        users->addAccount(SessionFixture::liLei());
        issued = users->issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
        auto *chat = new FakeChatRoutes(fake, users, &fake);
        chat->model().addGeneratedConversation(conversationId,
                                               {SessionFixture::liLei().objectId, QStringLiteral("u_peer")}, count);
    };
}

// The same with the mixed conversation of FakeMixedConversation among Li Lei
// and three others, its pictures and files served; `files` is set to the
// file routes (on the server's thread).
inline std::function<void(FakeBrevantServer &)> serveMixedConversation(FakeUserRoutes::IssuedSession &issued,
                                                                       const QString &conversationId, int count)
{
    return [&issued, conversationId, count](FakeBrevantServer &fake) {
        auto *users = new FakeUserRoutes(fake, &fake);
        users->addAccount(SessionFixture::liLei());
        const QStringList members{SessionFixture::liLei().objectId, QStringLiteral("u_peer"), QStringLiteral("u_third"),
                                  QStringLiteral("u_fourth")};
        for (qsizetype i = 1; i < members.size(); ++i)
            users->addAccount({.objectId = members.at(i),
                               .account = members.at(i),
                               .password = QStringLiteral("Pass-2024"),
                               .nickname = QStringLiteral("成员%1").arg(i)});
        issued = users->issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
        auto *chat = new FakeChatRoutes(fake, users, &fake);
        auto *files = new FakeFileRoutes(fake);
        files->setParent(&fake);
        FakeMixedConversation::add(chat->model(), *files, conversationId, members, count);
    };
}
