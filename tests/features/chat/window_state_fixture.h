#pragma once

#include "core/api/conversation_api.h"
#include "core/services/read_message_store.h"
#include "features/chat/chat_provider.h"
#include "message_service_fixture.h"
#include "run_task.h"

#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <memory>

// A chat store signed in on the fake server over a real, encrypted WebSocket,
// its read reports held (an hour's quiet period) until it flushes them. What
// the store tells the server of its window state is read back from the
// reports the server recorded.
struct WindowStateFixture : MessageTransportFixture
{
    // Short enough that tests see several window checks.
    static ChatProviderTimings quickTimings()
    {
        ChatProviderTimings timings;
        timings.windowCheckInterval = std::chrono::milliseconds(30);
        timings.windowVerifyDelay = std::chrono::milliseconds(10);
        return timings;
    }

    // Starts the server, connects the transport and makes the store over
    // `window` (none: no window). false when the server does not start.
    bool start(WindowManager *window, ChatProviderTimings timings = quickTimings())
    {
        if (!startTransport(quickTransport())) return false;
        connect();
        store = std::make_unique<ChatProvider>(conversationApi, messageApi, timings, transport.get());
        store->setReadMessageStore(reads);
        store->setWindowManager(window);
        return true;
    }

    // The group conversation "i_<id>" (record `id`), loaded into the store.
    void addConversation(const QString &id)
    {
        routes.addConversation(FakeChatRoutes::conversationRecord(id, QStringLiteral("i_") + id,
                                                                  QDateTime::currentDateTimeUtc().addSecs(-60)));
        runTask(store->loadConversations());
    }

    // The status and view frames the server received, in order, as
    // "clientStatus background" or "conversationView i_a true".
    QStringList frames() const
    {
        QStringList seen;
        for (const FakeClientReport &report : exchange.reports()) {
            const QJsonObject data = report.data.toObject();
            if (report.type == QLatin1String("clientStatus"))
                seen.append(QStringLiteral("clientStatus ") + data.value(QLatin1String("status")).toString());
            else
                seen.append(QStringLiteral("conversationView %1 %2")
                                .arg(data.value(QLatin1String("conversationId")).toString(),
                                     data.value(QLatin1String("active")).toBool() ? QStringLiteral("true")
                                                                                  : QStringLiteral("false")));
        }
        return seen;
    }

    ConversationApi conversationApi{session.api};
    ReadMessageStore reads{messageApi, session.api, {.quietPeriod = std::chrono::hours(1)}};
    std::unique_ptr<ChatProvider> store;
};
