/*
 * Builds the app-wide providers over one REST client and one transport, and puts a window beside
 * them for the home page. start() brings up the server and the window; signIn() or
 * startSignedOut() then goes through makeAuth(), which creates the session state and installs the
 * providers in the scene's engine. After that a test makes a manager over the top page or lets
 * pushed home pages make their own. The parts refer to each other by reference or raw pointer, so
 * the order of construction and destruction matters.
 */
#include "home_session_fixture.h"

#include "app/home_page_controller.h"
#include "app/home_page_manager.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "fake_connectivity.h"
#include "navigator_scene.h"
#include "run_task.h"
#include "test_wait.h"

#include <QQuickItem>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

HomePageManagerTimings HomeSessionFixture::timings(std::chrono::milliseconds refresh)
{
    // Fifty polls spaced 4 ms apart come to about 200 ms.
    return {.encryptionPolls = 50,
            .encryptionPollInterval = 4ms,
            .fallbackReconnects = 2,
            .fallbackReconnectDelay = 40ms,
            .dataRefreshInterval = refresh};
}

HomeSessionFixture::HomeSessionFixture(WebSocketServiceTimings transportTimings)
{
    // Built from the bottom up: the facade needs the transport, and the status and call providers
    // need both.
    transport = std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = session.session.api,
                                       .device = session.device,
                                       .encryption = session.session.encryption,
                                       .timings = transportTimings,
                                       .connectivity = std::make_shared<FakeConnectivity>()});
    facade = std::make_unique<CommunicationService>(transport.get());
    webSocketStatus = std::make_unique<WebSocketProvider>(*facade, *transport);
    theme = std::make_unique<ThemeProvider>(session.session.storage, brightness, gate);
    chat = std::make_unique<ChatProvider>(conversationApi, messageApi);
    contacts = std::make_unique<ContactProvider>(contactApi, BaseProviderTimings{.notifyDelay = 1ms});
    notifications = std::make_unique<NotificationProvider>(notificationApi);
    announcements = std::make_unique<AnnouncementProvider>(orgApi);
    devices = std::make_unique<DeviceProvider>(session.userApi);
    callState = std::make_unique<CallStateProvider>(CallStateProviderServices{
        .communication = facade.get(), .transport = transport.get(), .showMainWindow = [] {}});
}

HomeSessionFixture::~HomeSessionFixture()
{
    // The manager goes while the services it was given still exist. The login check is then run to
    // its end, before the objects it works on are taken away.
    manager.reset();
    if (auth) runTask(auth->waitForAuthCheck());
    // The key is static and would outlast the scene destroyed below, carrying over into the next
    // test.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    registry.reset();
    scene.reset();
    auth.reset();
    callState.reset();
    webSocketStatus.reset();
    facade.reset();
    // By now the providers and the facade that point at the transport are gone, so nothing here
    // can reach it after it is disposed.
    transport->dispose();
    transport.reset();
}

bool HomeSessionFixture::start()
{
    if (!session.start()) return false;
    if (!scene.load(navigatorScene(u"/empty"_s))) {
        qWarning() << scene.errorString();
        return false;
    }
    return true;
}

void HomeSessionFixture::makeAuth()
{
    // The session's services are given this fixture's facade, so the session state shares the
    // transport with the other providers.
    AuthProviderServices services = session.services();
    services.communication = facade.get();
    auth = std::make_unique<AuthProvider>(services, AuthSessionFixture::timings());
    // The check finishes before the providers are installed, so QML does not find a session state
    // that is still undecided.
    runTask(auth->waitForAuthCheck());

    AppProviderSet set;
    set.auth = auth.get();
    set.chat = chat.get();
    set.contacts = contacts.get();
    set.theme = theme.get();
    set.devices = devices.get();
    set.announcements = announcements.get();
    set.notifications = notifications.get();
    set.callState = callState.get();
    set.webSocket = webSocketStatus.get();
    registry = std::make_unique<AppProviders>(set);
    registry->install(scene.engine());
}

FakeUserRoutes::IssuedSession HomeSessionFixture::signIn()
{
    // The sign-in has to come first: makeAuth() runs the login check, which ends signed out when
    // there was none.
    const auto issued = session.signInDirectly();
    makeAuth();
    return issued;
}

void HomeSessionFixture::startSignedOut()
{
    makeAuth();
}

HomePageManager *HomeSessionFixture::makeManager(const HomePageManagerTimings &managerTimings)
{
    // A second call replaces the manager. The new one is constructed before the old one is
    // destroyed, and a pointer returned earlier is then no longer valid.
    manager = std::make_unique<HomePageManager>(homePage(),
                                                HomePageManagerServices{.communication = facade.get(),
                                                                        .api = &session.session.api,
                                                                        .encryption = &session.session.encryption},
                                                managerTimings);
    return manager.get();
}

void HomeSessionFixture::useManagerForHomePages()
{
    // The factory is static and captures `this`, so it must be reset before the fixture goes. The
    // fixture keeps no hold on the managers made here, unlike the one from makeManager().
    HomePageController::setManagerFactoryForTesting([this](QQuickItem *context) {
        return new HomePageManager(context,
                                   HomePageManagerServices{.communication = facade.get(),
                                                           .api = &session.session.api,
                                                           .encryption = &session.session.encryption},
                                   timings());
    });
}

bool HomeSessionFixture::waitForServerSignOut()
{
    // The first removal brings the count to 1 and the wait goes on; the second ends it. The count
    // covers the store's whole record, so removals made before this call count too.
    return QTest::qWaitFor([this] { return secureStore->operations.count(u"remove:encryption_aes_key"_s) >= 2; }, 5000);
}

NavigatorState *HomeSessionFixture::rootNavigator() const
{
    return sceneRootNavigator(scene.window());
}

QQuickItem *HomeSessionFixture::homePage() const
{
    NavigatorState *navigator = rootNavigator();
    // Null when the window has no root navigator.
    return navigator ? navigator->pageAt(navigator->depth() - 1) : nullptr;
}

bool HomeSessionFixture::waitForNavigatorsAtRest(int timeoutMs) const
{
    return waitUntil(
        [this] {
            // Both navigators are looked up afresh at each check, as the one that pages open in
            // can change during the wait. A missing navigator or stack view counts as at rest.
            for (NavigatorState *navigator : {CustomNavigator::of().navigatorState(), rootNavigator()})
                if (navigator && navigator->stackView() && navigator->stackView()->property("busy").toBool())
                    return false;
            return true;
        },
        timeoutMs);
}

QStringList HomeSessionFixture::routeNames() const
{
    // The leading :: picks the free function; without it the name would find this method, which
    // takes no argument.
    return ::routeNames(rootNavigator());
}
