#pragma once

#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/services/read_message_store.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_routes.h"
#include "fake_connectivity.h"
#include "fake_message_exchange.h"
#include "features/chat/chat_provider.h"
#include "run_task.h"
#include "websocket_session.h"

#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <memory>

// A chat store signed in on the fake server over a real, encrypted WebSocket,
// its read reports held (an hour's quiet period) until it flushes them. What
// the store tells the server of its window state is read back from the
// reports the server recorded.
struct WindowStateFixture
{
    static constexpr auto kToken = "tok-window";
    static constexpr auto kUserId = "u-window";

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
        const QString token = QString::fromLatin1(kToken);
        const QString userId = QString::fromLatin1(kUserId);
        if (!session.start(token, userId)) return false;
        runTask(session.api.setToken(token, userId, session.device.getDeviceId()));
        WebSocketServiceTimings transportTimings;
        transportTimings.queueDrainDelay = std::chrono::milliseconds(10);
        transportTimings.notifyDebounce = std::chrono::milliseconds(10);
        transport = std::make_unique<WebSocketService>(
            WebSocketService::Dependencies{.api = session.api,
                                           .device = session.device,
                                           .encryption = session.encryption,
                                           .timings = transportTimings,
                                           .channelFactory = {},
                                           .connectivity = std::make_shared<FakeConnectivity>()});
        runTask(transport->connect(token, userId));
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

    WebSocketSession session;
    FakeChatRoutes routes{session.server};
    FakeMessageExchange exchange{session.endpoint, routes};
    ConversationApi conversationApi{session.api};
    MessageApi messageApi{session.api};
    ReadMessageStore reads{messageApi, session.api, {.quietPeriod = std::chrono::hours(1)}};
    std::unique_ptr<WebSocketService> transport;
    std::unique_ptr<ChatProvider> store;
};
