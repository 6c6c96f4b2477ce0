#include "auth_session_fixture.h"
#include "core/api/contact_api.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/api/user_api.h"
#include "core/providers/device_provider.h"
#include "core/services/client_config_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "demo_server.h"
#include "fake_connectivity.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_provider.h"
#include "features/office/notification_api.h"
#include "features/office/notification_provider.h"
#include "features/office/org_api.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The demo server as the client meets it: the reachability probe, the site's
// configuration, and a sign-in with the demo account over the client's own
// REST stack and encrypted envelope.
class TestDemoServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theDemoAccountSignsIn();
    void aWrongPasswordIsRefused();
    void theDemoSessionHasDataAndASocket();

private:
    std::unique_ptr<DemoServer> m_demo;
    std::unique_ptr<AuthSessionFixture> m_fixture;
    QString m_host;
};

void TestDemoServer::init()
{
    m_demo = std::make_unique<DemoServer>();
    QVERIFY(m_demo->start(0));
    m_host = u"127.0.0.1:%1"_s.arg(m_demo->port());
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->session.api.updateHost(m_host, false));
}

void TestDemoServer::cleanup()
{
    m_fixture.reset();
    m_demo.reset();
}

void TestDemoServer::theDemoAccountSignsIn()
{
    QVERIFY(runTask(m_fixture->session.api.ping(m_host, false)).has_value());

    ClientConfigService config(m_fixture->session.api);
    runTask(config.load());
    QCOMPARE(config.config().siteName, u"Brevant 演示"_s);
    QVERIFY(config.config().allowRegister);

    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    const bool signedIn =
        runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                            QString::fromLatin1(DemoServer::kDemoPassword)));
    QVERIFY2(signedIn, qPrintable(auth->errorMessage().value_or(QString())));
    QVERIFY(auth->isLoggedIn());
    QCOMPARE(auth->currentUser()->nickname, u"演示用户"_s);
    // The session's keys arrived: what follows travels in the encrypted envelope.
    QVERIFY(m_fixture->session.encryption.keysReady());
}

void TestDemoServer::aWrongPasswordIsRefused()
{
    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    QVERIFY(!runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                                 u"not-the-password"_s)));
    QVERIFY(!auth->isLoggedIn());
    QVERIFY(auth->errorMessage().has_value());
}

// What the home page loads for the demo account, and its WebSocket.
void TestDemoServer::theDemoSessionHasDataAndASocket()
{
    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    QVERIFY(runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                                QString::fromLatin1(DemoServer::kDemoPassword))));
    ApiService &api = m_fixture->session.api;

    ConversationApi conversationApi(api);
    MessageApi messageApi(api);
    ChatProvider chat(conversationApi, messageApi);
    runTask(chat.loadConversations());
    QCOMPARE(chat.conversations().size(), 3);
    QCOMPARE(chat.conversations().first().info.name, u"张伟"_s);
    QCOMPARE(chat.getTotalUnreadCount(), 2);

    ContactApi contactApi(api);
    ContactProvider contacts(contactApi);
    runTask(contacts.loadAllContacts());
    runTask(contacts.loadFriendApplies());
    QCOMPARE(contacts.contacts().size(), 4);
    QCOMPARE(contacts.unreadFriendRequestCount(u"u-demo"_s), 1);

    OrgApi orgApi(api);
    AnnouncementProvider announcements(orgApi);
    runTask(announcements.loadUnreadCount());
    QCOMPARE(announcements.unreadCount(), 1);
    NotificationApi notificationApi(api);
    NotificationProvider notifications(notificationApi);
    runTask(notifications.loadUnread());
    QCOMPARE(notifications.unread().unreadCount, 2);

    // This session and the phone: the messages tab shows the multi-device hint.
    UserApi userApi(api);
    DeviceProvider devices(userApi);
    runTask(devices.loadDevices());
    QCOMPARE(devices.deviceCount(), 2);
    QVERIFY(devices.shouldShowMultiDeviceHint());

    WebSocketService socket({.api = api,
                             .device = m_fixture->device,
                             .encryption = m_fixture->session.encryption,
                             .connectivity = std::make_shared<FakeConnectivity>()});
    runTask(socket.connect(api.token(), api.userId()));
    QVERIFY(socket.isConnected());
    runTask(socket.disconnect());
    socket.dispose();
}

BREVANT_TEST_MAIN(TestDemoServer)

#include "tst_demo_server.moc"
