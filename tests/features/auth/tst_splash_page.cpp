/*
 * Loads the root view over a fake session and checks where the splash page leads once the login
 * check ends: to the home page or to the sign-in page. Two gates make the timing repeatable: one
 * holds the loading of the user's theme, the other holds the keychain read that the check depends
 * on. start() brings up the view and then records the top route after each change, so a list with
 * one entry proves that a single navigation took place. Sessions and server faults must be
 * arranged before start(), because the check begins with the view.
 */
#include "auth_session_fixture.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "features/auth/auth_provider.h"
#include "features/auth/splash_page_controller.h"
#include "gated_secure_store.h"
#include "root_view_fixture.h"
#include "shared/widgets/cached_image.h"
#include "run_task.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QtMath>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Expected when the server cannot be reached; the next text is for a session that the server no
// longer accepts.
const auto kRefusedText = u"无法连接服务器，请检查服务器地址后重新登录"_s;
const auto kRevokedText = u"登录失效，请重新登录"_s;
// Goes into the user's settings and is also looked up in ThemeProvider::kThemeColors, so it must
// be a valid index there.
constexpr int kUserThemeColorIndex = 5;

// The state of the stored session when the view starts: absent, present with the server
// unreachable, or present with its token revoked.
enum class Session { none, refused, revoked };

// A second user, whose record carries `settings`.
FakeUserRoutes::Account userWith(const QJsonObject &settings)
{
    // The tests sign in by this objectId, so the account has to be added to the server's routes
    // first.
    return {.objectId = u"u-hanmeimei"_s,
            .account = u"han.meimei"_s,
            .password = u"Pass-2025"_s,
            .nickname = u"韩梅梅"_s,
            .phone = u"13900139000"_s,
            .email = u"han.meimei@example.com"_s,
            .settings = settings};
}
} // namespace

// Lets the enum be a column of test data; it has to stand at global scope, after the enum.
Q_DECLARE_METATYPE(Session)

// The first page as the process shows it: it waits for the session's login
// check and then replaces the root stack once, with the home page in the
// user's own theme or with the sign-in page and the check's error text.
class TestSplashPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeOnceTheUsersThemeIsInForce_data();
    void homeOnceTheUsersThemeIsInForce();
    void signInPageWithTheChecksError_data();
    void signInPageWithTheChecksError();
    void closedBeforeTheThemeLoadedNavigatesNowhere();
    void checkEndedBeforeTheFirstFrame();
    void signInPageCompiledWhileTheCheckRuns_data();
    void signInPageCompiledWhileTheCheckRuns();
    void logoDecodedForItsBox();

private:
    // Loads the root view; with `holdUserTheme` applying the user's theme waits for the gate.
    bool start(bool holdUserTheme);
    void recordTopRoutes();

    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<RootViewFixture> m_root;
    // Top route after each change of the root stack; the routes present at mounting are not in it.
    QStringList m_topRoutes;
};

void TestSplashPage::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    m_topRoutes.clear();
}

void TestSplashPage::cleanup()
{
    // The root view is built on the fixture, so it has to go first.
    m_root.reset();
    m_fixture.reset();
}

// Reports failure by its result, so callers wrap it in QVERIFY. It returns as soon as the root
// navigator exists and does not wait for the login check.
bool TestSplashPage::start(bool holdUserTheme)
{
    // The theme's start always goes through.
    m_root = std::make_unique<RootViewFixture>(*m_fixture, holdUserTheme ? 1 : 0);
    if (!m_root->load()) return false;
    // With no free pass the theme's own start would wait at the gate as well, and the navigator
    // would never be mounted; so the gate opens before the wait below.
    if (!holdUserTheme) m_root->gate.open();
    // The root navigator is mounted with the frame, once the theme has started.
    if (!QTest::qWaitFor([this] { return m_root->rootNavigator() != nullptr; })) return false;
    recordTopRoutes();
    return true;
}

void TestSplashPage::recordTopRoutes()
{
    NavigatorState *root = m_root->rootNavigator();
    // Tied to the navigator as sender, the connection ends when the root view is reset.
    connect(root, &NavigatorState::routesChanged, this, [this, root] { m_topRoutes.append(root->topRouteName()); });
}

// The expected colour is read from the theme's own table, so a changed palette does not break the
// rows.
void TestSplashPage::homeOnceTheUsersThemeIsInForce_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QColor>("primary");

    QTest::newRow("the user's theme colour") << QJsonObject{{u"theme_color_index"_s, kUserThemeColorIndex}}
                                             << QColor::fromRgba(ThemeProvider::kThemeColors[kUserThemeColorIndex]);
    QTest::newRow("no settings: the theme stays")
        << QJsonObject{} << QColor::fromRgba(ThemeProvider::kThemeColors[ThemeProvider::kDefaultThemeColorIndex]);
}

void TestSplashPage::homeOnceTheUsersThemeIsInForce()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QColor, primary);

    const FakeUserRoutes::Account account = userWith(settings);
    m_fixture->session.routes.addAccount(account);
    m_fixture->signInDirectly(account.objectId);
    QVERIFY(start(true));

    // Without settings there is no user theme to load and nothing waits at the gate, so that row
    // goes straight to the home page.
    if (!settings.isEmpty()) {
        // One waiter means that the check has ended and the user's theme is now being loaded.
        QTRY_COMPARE(m_root->gate.waiting(), 1);
        QVERIFY(m_root->auth()->isLoggedIn());
        // The session state changes again meanwhile: still one navigation, after the theme.
        for (int i = 0; i < 3; ++i)
            emit m_root->auth()->changed();
        QVERIFY(m_root->waitFrames(3));
        // Still the initial stack, even though the user is already signed in.
        QCOMPARE(m_root->routeNames(), (QStringList{u"/"_s, AppRoutes::splash()}));
        m_root->gate.open();
    }

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::home()});
    QCOMPARE(m_root->theme->primaryColor(), primary);
    // Gives a surplus second navigation time to show up before the recorded routes are compared.
    QVERIFY(m_root->waitFrames(2));
    QCOMPARE(m_topRoutes, QStringList{AppRoutes::home()});
}

void TestSplashPage::signInPageWithTheChecksError_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<QVariant>("arguments");

    // An invalid QVariant stands for a route without arguments, which differs from an empty map.
    QTest::newRow("no stored session: no arguments") << Session::none << QVariant();
    QTest::newRow("server refused twice")
        << Session::refused << QVariant(QVariantMap{{u"errorMessage"_s, kRefusedText}});
    QTest::newRow("token revoked, sign-in with it refused")
        << Session::revoked << QVariant(QVariantMap{{u"errorMessage"_s, kRevokedText}});
}

void TestSplashPage::signInPageWithTheChecksError()
{
    QFETCH(Session, session);
    QFETCH(QVariant, arguments);

    if (session != Session::none) {
        // The session has to be issued while the server still answers; the fault is applied
        // afterwards.
        const auto issued = m_fixture->signInDirectly();
        if (session == Session::refused) m_fixture->refuseConnections();
        if (session == Session::revoked)
            m_fixture->session.routes.setTokenState(issued.session.token, FakeUserRoutes::TokenState::revoked);
    }
    QVERIFY(start(false));

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    // The stack holds one route at this point, so the first is the sign-in page.
    const RouteSettings login = m_root->rootNavigator()->routes().constFirst();
    QCOMPARE(login.arguments, arguments);
    QVERIFY(m_root->waitFrames(2));
    QCOMPARE(m_topRoutes, QStringList{AppRoutes::login()});
}

void TestSplashPage::closedBeforeTheThemeLoadedNavigatesNowhere()
{
    const FakeUserRoutes::Account account = userWith({{u"theme_color_index"_s, kUserThemeColorIndex}});
    m_fixture->session.routes.addAccount(account);
    m_fixture->signInDirectly(account.objectId);
    QVERIFY(start(true));
    // The theme load must have begun before the page is replaced, or the test would not reach the
    // case it is about.
    QTRY_COMPARE(m_root->gate.waiting(), 1);

    // Something else replaces the splash page while the user's theme loads.
    const NavigatorState::RoutePredicate keepNone = [](const RouteSettings &) { return false; };
    // The predicate keeps no route, so the whole stack is replaced. The task is connected, not run
    // to its end, so the test goes on at once.
    QCoro::connect(m_root->rootNavigator()->pushNamedAndRemoveUntil(AppRoutes::empty(), {}, keepNone), this,
                   [](const QVariant &) {});
    QTRY_VERIFY(!m_root->named(u"splashController"_s));

    // The load finishes although its page is gone: the user's colour still comes into force, but
    // no navigation may follow.
    m_root->gate.open();
    QTRY_COMPARE(m_root->gate.waiting(), 0);
    QTRY_COMPARE(m_root->theme->primaryColor(), QColor::fromRgba(ThemeProvider::kThemeColors[kUserThemeColorIndex]));
    QVERIFY(m_root->waitFrames(3));
    QCOMPARE(m_root->routeNames(), QStringList{AppRoutes::empty()});
    QCOMPARE(m_topRoutes, QStringList{AppRoutes::empty()});
}

void TestSplashPage::checkEndedBeforeTheFirstFrame()
{
    m_fixture->signInDirectly();
    // This provider completes its check before any view exists, so the page cannot count on a
    // later signal.
    const std::unique_ptr<AuthProvider> auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    QVERIFY(auth->isLoggedIn());

    // Built by hand and not through start(), because the finished provider has to be set before
    // loading.
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    m_root->presetAuth = auth.get();
    QVERIFY(m_root->load());
    m_root->gate.open();
    // No change of the session state follows: the page's first frame is enough.
    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::home()});
    // The view uses the local provider, which is destroyed when this function returns; waiting for
    // cleanup() would be too late.
    m_root.reset();
}

void TestSplashPage::signInPageCompiledWhileTheCheckRuns_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QString>("nextRoute");

    // Compiling the sign-in page ahead pays off only if it comes next, so a stored session must
    // not trigger it.
    QTest::newRow("nothing stored: the sign-in page comes next") << false << true << AppRoutes::login();
    QTest::newRow("a stored session: the home page is likelier") << true << false << AppRoutes::home();
}

void TestSplashPage::signInPageCompiledWhileTheCheckRuns()
{
    QFETCH(bool, stored);
    QFETCH(bool, prepared);
    QFETCH(QString, nextRoute);

    auto keychain = std::make_shared<GatedSecureStore>();
    // Replaces the fixture from init() by one whose keychain reads can be held.
    m_fixture = std::make_unique<AuthSessionFixture>(keychain);
    QVERIFY(m_fixture->start());
    if (stored) m_fixture->signInDirectly();
    // The check waits on its first keychain read until the gate opens.
    keychain->holdReads(u"auth_token"_s);
    // A failure half-way still lets the check end, which the root view waits for.
    const auto openAtTheEnd = qScopeGuard([&keychain] { keychain->openGate(); });
    QVERIFY(start(false));
    // The check is now parked at its token read and stays there until the gate opens.
    QTRY_COMPARE(keychain->waiting(), 1);
    QVERIFY(m_root->waitFrames(3));

    auto *splash = qobject_cast<SplashPageController *>(m_root->named(u"splashController"_s));
    QVERIFY(splash);
    // Preparation takes a while, so the positive row waits for it. The negative row has nothing to
    // wait for; it lets further frames pass and then checks that the flag is still false.
    if (prepared) QTRY_VERIFY(splash->isSignInPagePrepared());
    QVERIFY(m_root->waitFrames(2));
    QCOMPARE(splash->isSignInPagePrepared(), prepared);
    // Preparing the sign-in page must not show it; the splash page stays on top while the check
    // runs.
    QCOMPARE(m_root->rootNavigator()->topRouteName(), AppRoutes::splash());

    keychain->openGate();
    QTRY_COMPARE(m_root->routeNames(), QStringList{nextRoute});
}

// The logo file is 512 pixels square; the page shows it in a 120-pixel box
// and holds no more pixels than that box takes.
void TestSplashPage::logoDecodedForItsBox()
{
    auto keychain = std::make_shared<GatedSecureStore>();
    m_fixture = std::make_unique<AuthSessionFixture>(keychain);
    QVERIFY(m_fixture->start());
    // With the check held, the splash page and its logo stay in place while they are measured.
    keychain->holdReads(u"auth_token"_s);
    const auto openAtTheEnd = qScopeGuard([&keychain] { keychain->openGate(); });
    QVERIFY(start(false));

    auto *logo = qobject_cast<CachedImage *>(m_root->named(u"splashLogo"_s));
    QVERIFY(logo);
    QTRY_COMPARE(logo->status(), CachedImage::Ready);
    // pictureSize() gives the size of the file, decodedSize() that of the pixels held; the two are
    // compared with different limits.
    QCOMPARE(logo->pictureSize(), QSize(512, 512));
    const qreal ratio = logo->window()->effectiveDevicePixelRatio();
    // The box in device pixels, rounded up: 120 at a ratio of 1.5 gives 180, so a decoded image of
    // 180 by 180 passes and one of 512 by 512 fails. The test for an empty size keeps a logo
    // without pixels from passing as small enough.
    const QSize box(qCeil(logo->width() * ratio), qCeil(logo->height() * ratio));
    QVERIFY2(!logo->decodedSize().isEmpty() && logo->decodedSize().width() <= box.width() &&
                 logo->decodedSize().height() <= box.height(),
             qPrintable(u"%1x%2"_s.arg(logo->decodedSize().width()).arg(logo->decodedSize().height())));
}

BREVANT_TEST_MAIN(TestSplashPage)

#include "tst_splash_page.moc"
