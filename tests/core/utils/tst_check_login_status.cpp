#include "auth_session_fixture.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/check_login_status.h"
#include "features/auth/auth_provider.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A page without a guard of its own, under the pages the guard is called from.
const auto kPage = u"/empty"_s;
} // namespace

// The guard of pages that need a signed-in user: it waits for the session's
// login check and sends a signed-out user to the sign-in page only when
// asked to, on the navigator the page lives in.
class TestCheckLoginStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void redirectsOnlyASignedOutUserWhenAsked_data();
    void redirectsOnlyASignedOutUserWhenAsked();
    void theSignInPageOpensInTheDetailPanel();
    void theSessionStateGoneWhileWaiting();
    void pagesThatGuardThemselves_data();
    void pagesThatGuardThemselves();

private:
    NavigatorState *root() const;
    // A page of the root navigator: the context the guard is called with.
    QQuickItem *rootPage() const { return root()->pageAt(root()->depth() - 1); }
    void useSession(bool signedIn);

    std::unique_ptr<AuthSessionFixture> m_fixture;
    QmlScene m_scene;
    std::unique_ptr<AuthProvider> m_auth;
    std::unique_ptr<AppProviders> m_registry;
};

void TestCheckLoginStatus::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    QVERIFY2(m_scene.load(navigatorScene(kPage)), qPrintable(m_scene.errorString()));
}

void TestCheckLoginStatus::cleanup()
{
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    if (m_auth) runTask(m_auth->waitForAuthCheck());
    m_registry.reset();
    m_scene.reset();
    m_auth.reset();
    m_fixture.reset();
}

NavigatorState *TestCheckLoginStatus::root() const
{
    return sceneRootNavigator(m_scene.window());
}

void TestCheckLoginStatus::useSession(bool signedIn)
{
    if (signedIn) m_fixture->signInDirectly();
    // Its login check starts now and is still running when the guard is called.
    m_auth = m_fixture->makeProvider();
    AppProviderSet set;
    set.auth = m_auth.get();
    m_registry = std::make_unique<AppProviders>(set);
    m_registry->install(m_scene.engine());
}

void TestCheckLoginStatus::redirectsOnlyASignedOutUserWhenAsked_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("redirect");
    QTest::addColumn<QStringList>("routes");

    const QStringList unchanged{u"/"_s, kPage};
    QTest::newRow("signed in, redirect") << true << true << unchanged;
    QTest::newRow("signed in, no redirect") << true << false << unchanged;
    QTest::newRow("signed out, no redirect: the caller decides") << false << false << unchanged;
    QTest::newRow("signed out, redirect: the sign-in page alone") << false << true << QStringList{AppRoutes::login()};
}

void TestCheckLoginStatus::redirectsOnlyASignedOutUserWhenAsked()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, redirect);
    QFETCH(QStringList, routes);

    useSession(signedIn);
    QVERIFY(m_auth->isChecking());
    runTask(checkLoginStatus(rootPage(), redirect));
    QVERIFY(!m_auth->isChecking());
    QCOMPARE(m_auth->isLoggedIn(), signedIn);
    QCOMPARE(routeNames(root()), routes);
}

void TestCheckLoginStatus::theSignInPageOpensInTheDetailPanel()
{
    NavigatorState *detail = enterWideLayout(m_scene.window());
    QCOMPARE(root()->depth(), 3);

    useSession(false);
    runTask(checkLoginStatus(detail->pageAt(0), true));
    QCOMPARE(routeNames(detail), QStringList{AppRoutes::login()});
    QCOMPARE(root()->depth(), 3);
}

void TestCheckLoginStatus::theSessionStateGoneWhileWaiting()
{
    useSession(false);
    auto guard = checkLoginStatus(rootPage(), true);
    m_registry.reset();
    m_auth.reset();
    runTask(std::move(guard));
    QCOMPARE(routeNames(root()), (QStringList{u"/"_s, kPage}));
}

// The contacts and profile tabs run the guard with a redirect when they open.
void TestCheckLoginStatus::pagesThatGuardThemselves_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("routes");

    for (const QString &route : {AppRoutes::contacts(), AppRoutes::profile()}) {
        QTest::addRow("%s, signed in", qPrintable(route)) << route << true << QStringList{u"/"_s, kPage, route};
        QTest::addRow("%s, signed out", qPrintable(route)) << route << false << QStringList{AppRoutes::login()};
    }
}

void TestCheckLoginStatus::pagesThatGuardThemselves()
{
    QFETCH(QString, route);
    QFETCH(bool, signedIn);
    QFETCH(QStringList, routes);

    useSession(signedIn);
    QCoro::connect(root()->pushNamed(route), m_scene.window(), [](const QVariant &) {});
    QPointer<QQuickItem> guard;
    QTRY_VERIFY(guard = rootPage()->findChild<QQuickItem *>(u"loginStatusCheck"_s));
    // The check ends, with the page left alone or replaced by the sign-in page.
    QTRY_VERIFY(!guard || !guard->property("checking").toBool());
    QTRY_COMPARE(routeNames(root()), routes);
    QVERIFY(!m_auth->isChecking());
}

BREVANT_TEST_MAIN(TestCheckLoginStatus)

#include "tst_check_login_status.moc"
