#pragma once

#include "demo_call_peer.h"
#include "demo_group_calls.h"
#include "demo_drive.h"
#include "fake_brevant_server.h"
#include "fake_call_relay.h"
#include "fake_chat_routes.h"
#include "fake_client_config_routes.h"
#include "fake_conference_endpoint.h"
#include "fake_contact_routes.h"
#include "fake_file_routes.h"
#include "fake_message_exchange.h"
#include "fake_office_routes.h"
#include "fake_sfu_media.h"
#include "fake_user_routes.h"
#include "fake_websocket_endpoint.h"

#include <QDateTime>
#include <QObject>

// A Brevant server to try the client with, on 127.0.0.1: the fake server of
// the integration tests with one demo account, the client configuration, the
// reachability probe the server configuration view pings, the session's
// WebSocket, and the demo account's contacts, friend requests,
// conversations with their history and unread counts, the colleagues'
// accounts with their pictures, and a second signed-in device.
class DemoServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9009;
    static constexpr auto kDemoAccount = "demo@brevant.test";
    static constexpr auto kDemoPassword = "Demo-2026";

    explicit DemoServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1:`port`; false when the port is taken.
    bool start(quint16 port);
    quint16 port() const { return m_server.port(); }
    // The server underneath, for tests that sign users in directly.
    FakeBrevantServer &fakeServer() { return m_server; }
    // The conversations' model, for tests that read what the server reports.
    FakeChatModel &chatModel() { return m_chat.model(); }

private:
    FakeBrevantServer m_server;
    FakeUserRoutes m_users{m_server};
    FakeClientConfigRoutes m_clientConfig{m_server};
    FakeWebSocketEndpoint m_webSocket{m_server};
    FakeOfficeRoutes m_office{m_server};
    // Members and peers read with their accounts' names and pictures.
    FakeChatRoutes m_chat{m_server, &m_users};
    // Messages the demo user sends are stored, acknowledged and shown to the other members.
    FakeMessageExchange m_messages{m_webSocket, m_chat};
    // Call signals between the demo user and the one-to-one chat's contact,
    // who answers calls.
    FakeCallRelay m_callRelay{m_webSocket, m_chat.model()};
    DemoCallPeer m_callPeer;
    // Group calls: the forwarding unit's signalling and media, and the
    // members who answer the demo user's group calls.
    FakeConferenceEndpoint m_conference{m_server};
    FakeSfuMedia m_sfuMedia{m_conference};
    DemoGroupCalls m_groupCalls{m_webSocket, m_callRelay, m_chat.model(), m_conference, m_sfuMedia};
    FakeContactRoutes m_contacts{m_server};
    // Every file the demo serves: its chats' files and the drive's.
    FakeFileRoutes m_files{m_server};
    // The demo account's drive, and the uploads the server takes.
    DemoDrive m_drive{m_server, m_files, QStringLiteral("u-demo")};
    QDateTime m_start = QDateTime::currentDateTimeUtc();

    // `minutesAgo` minutes before the server started, as the server writes times.
    QString minutesAgo(int minutes) const;
    void addPeople();
    void addConversations();
    // Replies in `conversationId` quoting its first picture, video, voice note, file and text.
    void addQuoteReplies(const QString &conversationId, const QString &peerId);
    void addDevicesAndOffice();
};
