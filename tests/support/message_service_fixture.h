#pragma once

#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/models/message_model.h"
#include "core/services/communication_service.h"
#include "core/services/message_notification_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_routes.h"
#include "fake_connectivity.h"
#include "fake_desktop_notifier.h"
#include "fake_message_exchange.h"
#include "fake_websocket_endpoint.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_service.h"
#include "recording_message_sound.h"
#include "run_task.h"
#include "websocket_session.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// The client's WebSocket to the fake server, which stores and acknowledges
// chat messages (FakeMessageExchange), not connected yet: what the sending
// fixtures below share.
struct MessageTransportFixture
{
    static constexpr auto kToken = "tok-sender";
    static constexpr auto kUserId = "u-sender";
    static constexpr auto kPeerId = "u-peer";

    static QString userId() { return QString::fromLatin1(kUserId); }
    static QString peerId() { return QString::fromLatin1(kPeerId); }
    // The one-to-one conversation of the sender and the peer.
    static QString conversationId() { return QStringLiteral("sc_u-peer_u-sender"); }
    static QJsonObject textContent(const QString &text)
    {
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    }

    static WebSocketServiceTimings quickTransport() { return WebSocketSession::quickTransportTimings(); }

    // Starts the server and makes the transport, signed in but not connected.
    bool startTransport(WebSocketServiceTimings transportTimings)
    {
        if (!session.start(QString::fromLatin1(kToken), userId())) return false;
        runTask(session.api.setToken(QString::fromLatin1(kToken), userId(), session.device.getDeviceId()));
        transport = session.makeTransport(transportTimings);
        return true;
    }

    void connect() { runTask(transport->connect(QString::fromLatin1(kToken), userId())); }

    WebSocketSession session;
    FakeChatRoutes routes{session.server};
    FakeMessageExchange exchange{session.endpoint, routes};
    MessageApi messageApi{session.api};
    std::unique_ptr<WebSocketService> transport;
};

// A message service over a real WebSocket to the fake server, with desktop
// alerts that only record. The chat store's part in the road of a message is
// played by `acknowledgeFromTransport`: it hands the transport's
// acknowledgements and refusals to the service by temporary id, as the store
// does once it has matched them to its local message.
struct MessageServiceFixture : MessageTransportFixture
{
    // Starts the server and makes the transport (not connected) and the service.
    bool start(MessageServiceTimings timings, WebSocketServiceTimings transportTimings = quickTransport())
    {
        if (!startTransport(transportTimings)) return false;
        messageApi.setWebSocketService(transport.get());
        service = std::make_unique<MessageService>(MessageService::Dependencies{
            .api = messageApi, .transport = transport.get(), .notifications = &notifications, .timings = timings});
        acknowledgeFromTransport();
        return true;
    }

    void acknowledgeFromTransport()
    {
        transport->subscribe(WebSocketService::Stream::messageSent, &bridge, [this](const QVariant &event) {
            const QJsonObject sent = event.toJsonObject();
            const QString tempMessageId = sent.value(QStringLiteral("tempMessageId")).toString();
            if (!tempMessageId.isEmpty())
                service->completePendingMessage(
                    tempMessageId, MessageModel::fromJson(sent.value(QStringLiteral("message")).toObject()));
        });
        transport->subscribe(WebSocketService::Stream::messageError, &bridge, [this](const QVariant &event) {
            const QJsonObject refusal = event.toJsonObject();
            const QString tempMessageId = refusal.value(QStringLiteral("tempMessageId")).toString();
            if (!tempMessageId.isEmpty())
                service->failPendingMessage(tempMessageId, refusal.value(QStringLiteral("message")).toString());
        });
    }

    // A text message to the peer under `tempMessageId`.
    QCoro::Task<bool> sendText(const QString &tempMessageId, const QString &text)
    {
        return service->sendMessageWithTempId(textContent(text), conversationId(), tempMessageId, peerId(), userId());
    }

    QStringList alerts;
    FakeDesktopNotifier notifier;
    RecordingMessageSound sound{alerts};
    MessageNotificationService notifications{{.notifier = &notifier, .sound = &sound}};
    QObject bridge;
    std::unique_ptr<MessageService> service;
};

// The chat store sending over a real WebSocket to the fake server, with the
// communication facade over the same transport carrying the server's
// acknowledgements, refusals and warnings to it, as after a sign-in. Not
// connected yet.
struct ChatSendingFixture : MessageTransportFixture
{
    bool start(ChatProviderTimings timings = {}, WebSocketServiceTimings transportTimings = quickTransport())
    {
        if (!startTransport(transportTimings)) return false;
        facade = std::make_unique<CommunicationService>(transport.get());
        runTask(facade->initialize(QString::fromLatin1(kToken), QString(), userId(), userId()));
        store = std::make_unique<ChatProvider>(conversationApi, messageApi, timings, transport.get());
        store->setCommunicationService(*facade);
        store->initMessageListeners();
        return true;
    }

    // The ids of the store's loaded messages of the conversation, newest first.
    QStringList heldIds(const QString &conversationId) const
    {
        QStringList ids;
        for (const MessageModel &message : store->messages(conversationId))
            ids.append(message.objectId);
        return ids;
    }
    std::optional<MessageModel> heldMessage(const QString &conversationId, const QString &id) const
    {
        for (const MessageModel &message : store->messages(conversationId))
            if (message.objectId == id) return message;
        return std::nullopt;
    }
    // The "data" of every "newMessage" frame the server received, in order.
    QList<QJsonObject> sentMessageFrames() const
    {
        QList<QJsonObject> frames;
        for (const FakeWebSocketFrame &frame : session.endpoint.framesOfType(QStringLiteral("newMessage")))
            frames.append(frame.json().value(QStringLiteral("data")).toObject());
        return frames;
    }

    ConversationApi conversationApi{session.api};
    std::unique_ptr<CommunicationService> facade;
    std::unique_ptr<ChatProvider> store;
};
