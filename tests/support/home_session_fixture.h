#pragma once

#include "auth_session_fixture.h"
#include "core/api/contact_api.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/providers/device_provider.h"
#include "core/providers/theme_provider.h"
#include "core/providers/websocket_provider.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_routes.h"
#include "fake_contact_routes.h"
#include "fake_office_routes.h"
#include "fake_platform_brightness.h"
#include "fake_websocket_endpoint.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_provider.h"
#include "features/office/notification_api.h"
#include "features/office/notification_provider.h"
#include "features/office/org_api.h"
#include "features/webrtc/call_state_provider.h"
#include "memory_secure_store.h"
#include "qml_scene.h"
#include "theme_gate.h"

#include <memory>

class AppProviders;
class HomePageManager;
class NavigatorState;
class QQuickItem;
struct HomePageManagerTimings;

// A signed-in session as the home page finds it, over the fake server with
// its WebSocket endpoint and the chat, contact and office paths: a window
// whose root navigator shows a blank page ("/empty"), and the app-wide
// providers the home page and its manager look up, each over the fixture's
// REST client and transport. Tests make a manager over the page on top with
// makeManager(), or push "/home".
class HomeSessionFixture
{
public:
    // Waits short enough for tests; the refresh every `refresh`.
    static HomePageManagerTimings timings(std::chrono::milliseconds refresh = std::chrono::minutes(5));

    explicit HomeSessionFixture(WebSocketServiceTimings transportTimings = {});
    // Lets the session state's work end first: it runs on the fixture's REST stack.
    ~HomeSessionFixture();

    // Starts the server, loads the window and installs the providers.
    bool start();
    // Signs in directly (keys included) and makes the session state; its
    // start-up login check has passed when this returns.
    FakeUserRoutes::IssuedSession signIn();
    // The session state without a sign-in (its check ends signed out).
    void startSignedOut();

    HomePageManager *makeManager(const HomePageManagerTimings &timings);
    // Home pages pushed from now on make their manager over the fixture's
    // session (short waits); the test resets the factory at its end.
    void useManagerForHomePages();
    // A sign-out's request to the server runs on after it, on the fixture's
    // REST stack: waits until it has ended with its key clearing (the second
    // one of the sign-out).
    bool waitForServerSignOut();
    // The page on top of the root navigator.
    QQuickItem *homePage() const;
    NavigatorState *rootNavigator() const;
    // Waits until neither the root navigator nor the one pages open in now is
    // in a transition, during which a navigator takes no input; false after `timeoutMs`.
    bool waitForNavigatorsAtRest(int timeoutMs = 5000) const;
    QStringList routeNames() const;

    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    AuthSessionFixture session{secureStore};
    FakeBrevantServer &server = session.session.server;
    FakeWebSocketEndpoint endpoint{server};
    FakeOfficeRoutes officeRoutes{server};
    FakeChatRoutes chatRoutes{server, &session.session.routes};
    FakeContactRoutes contactRoutes{server};

    std::unique_ptr<WebSocketService> transport;
    std::unique_ptr<CommunicationService> facade;
    std::unique_ptr<WebSocketProvider> webSocketStatus;
    ConversationApi conversationApi{session.session.api};
    MessageApi messageApi{session.session.api};
    ContactApi contactApi{session.session.api};
    NotificationApi notificationApi{session.session.api};
    OrgApi orgApi{session.session.api};

    ThemeGate gate{1000};
    FakePlatformBrightness brightness;
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<ChatProvider> chat;
    std::unique_ptr<ContactProvider> contacts;
    std::unique_ptr<NotificationProvider> notifications;
    std::unique_ptr<AnnouncementProvider> announcements;
    std::unique_ptr<DeviceProvider> devices;
    std::unique_ptr<CallStateProvider> callState;
    std::unique_ptr<AuthProvider> auth;

    QmlScene scene;
    std::unique_ptr<AppProviders> registry;
    std::unique_ptr<HomePageManager> manager;

private:
    void makeAuth();
};
