#pragma once

#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_provider.h"
#include "session_fixture.h"

#include <memory>

// A session signed in directly on the fake server with the chat routes
// installed, and a chat store over the chat APIs: where the chat store tests
// start.
struct ChatFixture
{
    // Starts the server, signs in and makes the store; false when the server does not start.
    bool start(ChatProviderTimings timings = {})
    {
        if (!session.start()) return false;
        session.signInDirectly();
        store = std::make_unique<ChatProvider>(conversationApi, messageApi, timings);
        return true;
    }

    SessionFixture session;
    FakeChatRoutes routes{session.server, &session.routes};
    ConversationApi conversationApi{session.api};
    MessageApi messageApi{session.api};
    std::unique_ptr<ChatProvider> store;
};
