/*
 * Drives an AuthProvider against a fake server and a loaded navigator scene, and checks what a
 * sign-out, an account switch, a refused start-up check and an account deletion leave behind. The
 * stores, the call state and the communication service report into one string log through
 * record(), so the order of steps can be compared as text. init() wires these reports and
 * registers the providers with the QML engine; a test then signs in with startSignedIn(), which
 * empties the log, and runs one task. Key clearings are counted through the secure store, because
 * the server sign-out goes on after the local one has returned.
 */
#include "auth_session_fixture.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/providers/device_provider.h"
#include "features/auth/saved_accounts.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/crm/crm_capability_provider.h"
#include "features/crm/crm_company_provider.h"
#include "features/crm/crm_customer_provider.h"
#include "features/crm/crm_dashboard_provider.h"
#include "features/crm/crm_draft_provider.h"
#include "features/crm/crm_lead_provider.h"
#include "features/crm/crm_opportunity_provider.h"
#include "features/crm/crm_visit_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "memory_secure_store.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The error text the start-up check must leave when the server refuses connections.
const auto kSignOutRefusedText = u"无法连接服务器，请检查服务器地址后重新登录"_s;
// Storage key of the saved account list; its entries begin with the user id, followed by fields
// parted by "|".
const auto kSavedEntry = QString::fromLatin1(SavedAccounts::kEntry);

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace SignOutTest {
// The secure store, telling the test what is removed when.
class RecordingSecureStore final : public SecureStore
{
public:
    // Reads and writes pass straight to the inner store; removals are the part that gets reported.
    QCoro::Task<QString> read(QString key) override { co_return co_await inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override { co_await inner.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override
    {
        // Reported before the removal itself, so the log shows when a clearing step begins, not
        // when it is done.
        if (onRemove) onRemove(key);
        co_await inner.remove(std::move(key));
    }

    // Empty until init() sets it, which is why it is tested before the call.
    std::function<void(const QString &key)> onRemove;
    // Public so that keyClearings() can count the removals in its operation list.
    MemorySecureStore inner;
};

// Stands in for the call engine: records that the call was ended.
class RecordingCallState : public CallStateProvider
{
public:
    using CallStateProvider::CallStateProvider;
    // Replaces the base behaviour entirely: it reports and finishes without suspending, so the
    // sign-out goes straight on to its next step.
    QCoro::Task<> endCallForLogout() override
    {
        if (onEnd) onEnd();
        co_return;
    }
    // Logged as "call:end", apart from the "call" entry that the provider's changed signal writes.
    std::function<void()> onEnd;
};
} // namespace SignOutTest
using SignOutTest::RecordingCallState;
using SignOutTest::RecordingSecureStore;

namespace {

// The order in which the providers' changed signals must arrive. The repeated "crmLead" is meant:
// that provider signals twice while it is cleared. Contacts are absent because their notification
// comes later and is counted separately.
const QStringList kProvidersCleared{u"chat"_s,        u"call"_s,       u"devices"_s,        u"crmCapability"_s,
                                    u"crmCustomer"_s, u"crmCompany"_s, u"crmVisit"_s,       u"crmLead"_s,
                                    u"crmLead"_s,     u"crmDraft"_s,   u"crmOpportunity"_s, u"crmDashboard"_s};
} // namespace

// The three sign-outs against the fake server and a real root navigator:
// what each clears and in which order (through a log the stores write),
// the server sign-out request, the sign-in page at the end, and account
// deletion.
class TestSignOut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clearingOrder_data();
    void clearingOrder();
    void logoutTellsTheServerWithTheOldSessionAndEndsOnLogin();
    void logoutWithTheServerDownStillEndsOnLogin();
    void switchWithoutAMountedContextKeepsTheProviders_data();
    void switchWithoutAMountedContextKeepsTheProviders();
    void deleteAccountForgetsOnlyThatAccount();
    void refusedDeletionChangesNothing();

private:
    // Appends an event to the log, putting "reset" in front of the first one that finds no current
    // user.
    void record(const QString &event);
    // Signs in directly and starts a provider that has checked the session.
    FakeUserRoutes::IssuedSession startSignedIn();
    NavigatorState *root() const;
    // The page on top of the root navigator, handed to a sign-out as its mounted context.
    QQuickItem *context() const;
    NavigatorState *enterWideLayout();
    // How often the key clearing has started; it starts once the token clearing is over.
    int keyClearings() const;
    // The server sign-out ends with its own token and key clearing, which
    // must not outlive the fixture: waits until the key clearing has begun.
    void waitForServerSignOut(int keyClearingsBefore);

    // Shared with the fixture, so the test watches the same store that the provider under test
    // clears.
    std::shared_ptr<RecordingSecureStore> m_secure;
    std::unique_ptr<AuthSessionFixture> m_fixture;
    QmlScene m_scene;

    // The test owns the providers; the registry below is given plain pointers to them.
    std::unique_ptr<ChatProvider> m_chat;
    std::unique_ptr<ContactProvider> m_contacts;
    std::unique_ptr<RecordingCallState> m_call;
    std::unique_ptr<DeviceProvider> m_devices;
    std::unique_ptr<CrmCapabilityProvider> m_crmCapability;
    std::unique_ptr<CrmCustomerProvider> m_crmCustomer;
    std::unique_ptr<CrmCompanyProvider> m_crmCompany;
    std::unique_ptr<CrmVisitProvider> m_crmVisit;
    std::unique_ptr<CrmLeadProvider> m_crmLead;
    std::unique_ptr<CrmDraftProvider> m_crmDraft;
    std::unique_ptr<CrmOpportunityProvider> m_crmOpportunity;
    std::unique_ptr<CrmDashboardProvider> m_crmDashboard;
    std::unique_ptr<AppProviders> m_registry;
    std::unique_ptr<AuthProvider> m_auth;

    QStringList m_log;
    // Ensures that "reset" enters the log once per test, however many events follow it.
    bool m_resetSeen = false;
    int m_contactNotifications = 0;
};

void TestSignOut::init()
{
    // The recording store has to exist first, since the fixture is built over it.
    m_secure = std::make_shared<RecordingSecureStore>();
    m_fixture = std::make_unique<AuthSessionFixture>(m_secure);
    QVERIFY(m_fixture->start());
    QVERIFY2(m_scene.load(navigatorScene(u"/splash"_s)), qPrintable(m_scene.errorString()));

    m_chat = std::make_unique<ChatProvider>();
    // The short delay lets the coalesced notification arrive soon after a clearing, so the tests
    // need not wait long for it.
    m_contacts = std::make_unique<ContactProvider>(BaseProviderTimings{.notifyDelay = 1ms});
    m_call = std::make_unique<RecordingCallState>();
    m_devices = std::make_unique<DeviceProvider>(m_fixture->userApi);
    m_crmCapability = std::make_unique<CrmCapabilityProvider>();
    m_crmCustomer = std::make_unique<CrmCustomerProvider>();
    m_crmCompany = std::make_unique<CrmCompanyProvider>();
    m_crmVisit = std::make_unique<CrmVisitProvider>();
    m_crmLead = std::make_unique<CrmLeadProvider>();
    m_crmDraft = std::make_unique<CrmDraftProvider>();
    m_crmOpportunity = std::make_unique<CrmOpportunityProvider>();
    m_crmDashboard = std::make_unique<CrmDashboardProvider>();

    // Clearing a provider shows up as its changed signal, so each handler just writes that
    // provider's name. The names must match those in kProvidersCleared.
    connect(m_chat.get(), &ChatProvider::changed, this, [this] { record(u"chat"_s); });
    connect(m_call.get(), &CallStateProvider::changed, this, [this] { record(u"call"_s); });
    connect(m_devices.get(), &DeviceProvider::changed, this, [this] { record(u"devices"_s); });
    connect(m_crmCapability.get(), &CrmCapabilityProvider::changed, this, [this] { record(u"crmCapability"_s); });
    connect(m_crmCustomer.get(), &CrmCustomerProvider::changed, this, [this] { record(u"crmCustomer"_s); });
    connect(m_crmCompany.get(), &CrmCompanyProvider::changed, this, [this] { record(u"crmCompany"_s); });
    connect(m_crmVisit.get(), &CrmVisitProvider::changed, this, [this] { record(u"crmVisit"_s); });
    connect(m_crmLead.get(), &CrmLeadProvider::changed, this, [this] { record(u"crmLead"_s); });
    connect(m_crmDraft.get(), &CrmDraftProvider::changed, this, [this] { record(u"crmDraft"_s); });
    connect(m_crmOpportunity.get(), &CrmOpportunityProvider::changed, this, [this] { record(u"crmOpportunity"_s); });
    connect(m_crmDashboard.get(), &CrmDashboardProvider::changed, this, [this] { record(u"crmDashboard"_s); });
    connect(&m_fixture->communication, &CommunicationService::changed, this, [this] { record(u"facade"_s); });
    // Contacts notify coalesced, after the step that cleared them: counted, not ordered.
    connect(m_contacts.get(), &ContactProvider::changed, this, [this] { ++m_contactNotifications; });
    m_call->onEnd = [this] { record(u"call:end"_s); };
    // Removing "auth_token" logs "token". Removing keys that start with "encryption_" logs "keys"
    // once per unbroken run: two such removals in a row give one entry, but another event in
    // between starts a new one. On an empty log value(-1) yields an empty string, so the first key
    // removal is logged.
    m_secure->onRemove = [this](const QString &key) {
        if (key == u"auth_token") record(u"token"_s);
        if (key.startsWith(u"encryption_"_s) && m_log.value(m_log.size() - 1) != u"keys") record(u"keys"_s);
    };

    AppProviderSet set;
    set.chat = m_chat.get();
    set.contacts = m_contacts.get();
    set.callState = m_call.get();
    set.devices = m_devices.get();
    set.crmCapability = m_crmCapability.get();
    set.crmCustomer = m_crmCustomer.get();
    set.crmCompany = m_crmCompany.get();
    set.crmVisit = m_crmVisit.get();
    set.crmLead = m_crmLead.get();
    set.crmDraft = m_crmDraft.get();
    set.crmOpportunity = m_crmOpportunity.get();
    set.crmDashboard = m_crmDashboard.get();
    m_registry = std::make_unique<AppProviders>(set);
    // Installed after the scene is loaded, as it needs that scene's engine.
    m_registry->install(m_scene.engine());

    // Setting up may already have triggered signals; the tests start from an empty record.
    m_log.clear();
    m_resetSeen = false;
    m_contactNotifications = 0;
}

void TestSignOut::cleanup()
{
    // This is static state that outlives the scene, so it is emptied before the navigators are
    // destroyed and the next test starts without it.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    // Detached before the teardown, so removals from here on write nothing to the log.
    m_secure->onRemove = {};
    // From user to used: the provider goes before the registry and the scene, and the fixture
    // whose services it was made from goes after them.
    m_auth.reset();
    m_registry.reset();
    m_scene.reset();
    m_fixture.reset();
    m_secure.reset();
}

// Losing the user is not an event of its own here, so it is inferred from the next one. In a
// logout the token removal is the first event to find currentUser() empty, which gives "reset
// token"; in a switch "call:end" and "facade" come while the user is still set, so "reset" lands
// behind them.
void TestSignOut::record(const QString &event)
{
    // The signed-in state is reset before the first event that follows it.
    if (!m_resetSeen && m_auth && !m_auth->currentUser()) {
        m_resetSeen = true;
        m_log.append(u"reset"_s);
    }
    m_log.append(event);
}

// Creates the session first and the provider second, so the provider finds it in its start-up
// check. Returns the issued session for comparison with what the server sees later.
FakeUserRoutes::IssuedSession TestSignOut::startSignedIn()
{
    const auto issued = m_fixture->signInDirectly();
    m_auth = m_fixture->makeProvider();
    // The macro returns without a value on failure, which a function returning a session does not
    // allow; the lambda takes that return. A timeout therefore fails the test but does not stop
    // this function.
    [&] { QTRY_VERIFY(m_auth->isLoggedIn() && !m_auth->isChecking()); }();
    // Drops what the start-up check recorded, leaving just the events of the sign-out under test.
    m_log.clear();
    return issued;
}

NavigatorState *TestSignOut::root() const
{
    return sceneRootNavigator(m_scene.window());
}

QQuickItem *TestSignOut::context() const
{
    // Pages count from zero: at depth 1 this is page 0. The navigator must hold at least one page.
    return root()->pageAt(root()->depth() - 1);
}

NavigatorState *TestSignOut::enterWideLayout()
{
    // The leading colons reach the free helper, which this member's name would otherwise hide.
    return ::enterWideLayout(m_scene.window());
}

int TestSignOut::keyClearings() const
{
    // Counts a single key's removals, so one clearing adds one, however many encryption keys it
    // removes.
    return int(m_secure->inner.operations.count(u"remove:encryption_master_key"_s));
}

// The count must be taken before the sign-out starts. With 0 before, it waits for 2; a count taken
// after the local clearing would make it wait for a third that does not come.
void TestSignOut::waitForServerSignOut(int keyClearingsBefore)
{
    // One by the sign-out itself, one at the end of the server sign-out.
    QTRY_COMPARE(keyClearings(), keyClearingsBefore + 2);
}

// Each row names a way out and the full log it must produce; the three differ in order as well as
// in content.
void TestSignOut::clearingOrder_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("expected");

    // A logout drops the user and the token first and the encryption keys last, after all the
    // providers.
    QTest::newRow("logout") << u"logout"_s
                            << QStringList{u"reset"_s, u"token"_s, u"call:end"_s, u"facade"_s} + kProvidersCleared +
                                   QStringList{u"keys"_s};
    // A switch ends the call and clears the communication service while the user is still set, and
    // removes the keys before the providers are cleared.
    QTest::newRow("account switch") << u"switch"_s
                                    << QStringList{u"call:end"_s, u"facade"_s, u"reset"_s, u"token"_s, u"keys"_s} +
                                           kProvidersCleared;
    // A refused start-up check clears the session but no provider, and here the keys go before the
    // token.
    QTest::newRow("refused at start-up") << u"refused"_s << QStringList{u"reset"_s, u"facade"_s, u"keys"_s, u"token"_s};
}

void TestSignOut::clearingOrder()
{
    QFETCH(QString, way);
    QFETCH(QStringList, expected);
    auto &f = *m_fixture;

    QStringList log;
    // The session is stored while the server still answers; connections are refused before the
    // provider is made, so its very first check fails.
    if (way == u"refused") {
        f.signInDirectly();
        f.refuseConnections();
        m_log.clear();
        m_auth = f.makeProvider();
        QTRY_VERIFY(!m_auth->isChecking());
        QCOMPARE(m_auth->errorMessage(), std::optional(kSignOutRefusedText));
        log = m_log;
        // The check reports its error but does not navigate; the splash route stays on top.
        QCOMPARE(root()->topRouteName(), u"/splash"_s);
    } else {
        startSignedIn();
        // The server's answer comes after the local sign-out, as from a slow server.
        FakeResponse slow = FakeResponse::envelope(200, u"success"_s);
        // Long enough for the log to be copied before the answer sets off the second clearing.
        slow.delay = 300ms;
        f.session.server.on(u"POST"_s, u"user/logout"_s, slow);
        const int removals = keyClearings();
        if (way == u"logout") {
            QVERIFY(runTask(m_auth->logout(context())));
            // Copied before the wait, because the key clearing at the end of the server sign-out
            // would add to m_log.
            log = m_log;
            waitForServerSignOut(removals);
        } else {
            runTask(m_auth->logoutForSwitch(context()));
            log = m_log;
            // A switch is local: no sign-out request has reached the server when it returns.
            QCOMPARE(f.session.server.requestsTo(u"user/logout"_s).size(), 0);
        }
    }
    // Joined into one string, so a mismatch prints both whole sequences and not just the first
    // entry that differs.
    QCOMPARE(log.join(u' '), expected.join(u' '));
    if (way == u"refused") {
        // The refused check leaves the contacts alone; the other two ways clear them, which must
        // yield one coalesced notification.
        QCOMPARE(m_contactNotifications, 0);
    } else {
        QTRY_COMPARE(m_contactNotifications, 1);
    }
    // Whatever the order, all three ways end without a user in memory or in storage.
    QVERIFY(!m_auth->currentUser());
    QVERIFY(!m_auth->isLoggedIn());
    QVERIFY(!f.session.storage.getString(QString::fromLatin1(AuthProvider::kUserEntry)));
}

void TestSignOut::logoutTellsTheServerWithTheOldSessionAndEndsOnLogin()
{
    auto &f = *m_fixture;
    auto &storage = f.session.storage;
    const auto issued = startSignedIn();
    const QString userId = issued.session.userId;
    // What a sign-out keeps, and the per-user stores it removes.
    storage.setStringList(kSavedEntry, {userId + u"|李雷|||"_s});
    storage.setString(u"last_login_account"_s, u"li.lei"_s);
    storage.setBool(u"agreed_to_terms"_s, true);
    storage.setString(u"crm.caps."_s + userId, u"{}"_s);
    storage.setString(u"crm.customerSnapshot."_s + userId, u"{}"_s);
    // Belongs to another user: it shares the prefix but not the id, so it must survive the removal
    // of this user's entries.
    storage.setString(u"crm.caps.u-other"_s, u"{}"_s);
    storage.setString(u"crm_drafts_"_s + userId, u"[]"_s);
    storage.setString(u"crm_visit_session_"_s + userId, u"{}"_s);

    // The sign-out will start from a page of the detail navigator, not of the root, and must still
    // replace the root's routes.
    NavigatorState *detail = enterWideLayout();
    CustomNavigator::of().pushNamed(u"/chat"_s);
    // Depth 3 makes index 2 the top page, which is the context passed to the logout below.
    QCOMPARE(detail->depth(), 3);
    const int removals = keyClearings();

    QVERIFY(runTask(m_auth->logout(detail->pageAt(2))));
    QVERIFY(!m_auth->isLoading());
    QVERIFY(!m_auth->errorMessage());
    // The root navigator shows the sign-in page alone; the detail panel went with the home page.
    QCOMPARE(routeNames(root()), QStringList{u"/login"_s});
    // The route list is right at once, while the stack view may need a moment to drop its old
    // pages.
    QTRY_COMPARE(root()->stackView()->property("depth").toInt(), 1);

    // The request went out sealed with the session that was signing out.
    QTRY_COMPARE(f.session.server.requestsTo(u"user/logout"_s).size(), 1);
    const FakeRequest request = f.session.server.requestsTo(u"user/logout"_s).first();
    // The local token is cleared during the logout, so the request must have kept the old one for
    // its header.
    QCOMPARE(request.header("token"), issued.session.token);
    QVERIFY(request.encrypted);
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    // Waiting here also means that the server has handled the request, which the session check
    // below relies on.
    waitForServerSignOut(removals);
    QVERIFY(!f.session.routes.session(issued.session.token));

    QVERIFY(f.session.api.token().isEmpty());
    QVERIFY(!f.session.encryption.keysReady());
    // Entries under this user's id are gone, while the other user's entry, the saved accounts, the
    // last login name and the agreed terms remain.
    QVERIFY(!storage.getString(u"crm.caps."_s + userId));
    QVERIFY(!storage.getString(u"crm.customerSnapshot."_s + userId));
    QVERIFY(!storage.getString(u"crm_drafts_"_s + userId));
    QVERIFY(!storage.getString(u"crm_visit_session_"_s + userId));
    QVERIFY(storage.getString(u"crm.caps.u-other"_s));
    QCOMPARE(storage.getStringList(kSavedEntry), std::optional(QStringList{userId + u"|李雷|||"_s}));
    QCOMPARE(storage.getString(u"last_login_account"_s), std::optional(u"li.lei"_s));
    QCOMPARE(storage.getBool(u"agreed_to_terms"_s), std::optional(true));
}

void TestSignOut::logoutWithTheServerDownStillEndsOnLogin()
{
    auto &f = *m_fixture;
    startSignedIn();
    // Refused only after signing in, since the start-up check itself needs the server.
    f.refuseConnections();
    const int removals = keyClearings();

    QVERIFY(runTask(m_auth->logout(context())));
    QCOMPARE(routeNames(root()), QStringList{u"/login"_s});
    QVERIFY(!m_auth->isLoggedIn());
    QVERIFY(!m_auth->errorMessage());
    // The failed request, after its retries, is only logged.
    waitForServerSignOut(removals);
    // Checked again after the request has failed for good: a late failure must not put an error on
    // the sign-in page.
    QVERIFY(!m_auth->errorMessage());
}

// Both rows lack a usable context: a null pointer, and an item that exists but was never placed in
// a window.
void TestSignOut::switchWithoutAMountedContextKeepsTheProviders_data()
{
    QTest::addColumn<bool>("withItem");
    QTest::newRow("no context") << false;
    QTest::newRow("an item in no window") << true;
}

void TestSignOut::switchWithoutAMountedContextKeepsTheProviders()
{
    QFETCH(bool, withItem);
    startSignedIn();
    QQuickItem detached;
    runTask(m_auth->logoutForSwitch(withItem ? &detached : nullptr));

    // Compared with a switch from a mounted page, "call:end" and all provider entries are missing,
    // while the service, the user, the token and the keys are still cleared.
    QCOMPARE(m_log, (QStringList{u"facade"_s, u"reset"_s, u"token"_s, u"keys"_s}));
    QVERIFY(!m_auth->isLoggedIn());
    QVERIFY(m_fixture->session.api.token().isEmpty());
    QCOMPARE(root()->topRouteName(), u"/splash"_s);
    QCOMPARE(m_contactNotifications, 0);
}

void TestSignOut::deleteAccountForgetsOnlyThatAccount()
{
    auto &f = *m_fixture;
    const auto issued = startSignedIn();
    const QString userId = issued.session.userId;
    // The deleted account sits between two others, so the test shows that both neighbours and
    // their order are kept.
    f.session.storage.setStringList(kSavedEntry, {u"u-a|A|||"_s, userId + u"|李雷|||"_s, u"u-b|B|||"_s});
    const int removals = keyClearings();

    QVERIFY(runTask(m_auth->deleteAccount(context())));
    QVERIFY(!f.session.routes.account(userId));
    QCOMPARE(f.session.storage.getStringList(kSavedEntry), std::optional(QStringList{u"u-a|A|||"_s, u"u-b|B|||"_s}));
    QVERIFY(!m_auth->isLoggedIn());
    QVERIFY(!m_auth->isLoading());
    QCOMPARE(routeNames(root()), QStringList{u"/login"_s});
    // A deletion also runs through two key clearings, so the same wait applies before the fixture
    // goes.
    waitForServerSignOut(removals);
}

void TestSignOut::refusedDeletionChangesNothing()
{
    auto &f = *m_fixture;
    const auto issued = startSignedIn();
    const QStringList saved{issued.session.userId + u"|李雷|||"_s};
    f.session.storage.setStringList(kSavedEntry, saved);
    // Overrides the deletion route with an error envelope, whose message must reach the user
    // unchanged.
    f.session.server.on(u"POST"_s, u"user/deleteAccount"_s, FakeResponse::envelope(500, u"暂时无法注销"_s));

    QVERIFY(!runTask(m_auth->deleteAccount(context())));
    QCOMPARE(m_auth->errorMessage(), std::optional(u"暂时无法注销"_s));
    QVERIFY(m_auth->isLoggedIn());
    QVERIFY(!m_auth->isLoading());
    QCOMPARE(f.session.api.token(), issued.session.token);
    QCOMPARE(f.session.storage.getStringList(kSavedEntry), std::optional(saved));
    QCOMPARE(root()->topRouteName(), u"/splash"_s);
    // An empty log means that no clearing step had even begun when the server refused.
    QVERIFY(m_log.isEmpty());
}

BREVANT_TEST_MAIN(TestSignOut)
#include "tst_sign_out.moc"
