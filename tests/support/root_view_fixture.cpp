/*
 * Runs the client's real root QML on a test session's services. The constructor installs two
 * process-wide sources that capture the fixture, load() builds the engine and window that use
 * them, and the destructor dismantles all of it in a fixed order. A second fixture alive at the
 * same time would replace the first one's sources. Lookups such as auth() and named() go through
 * the loaded window and give null before it exists.
 */
#include "root_view_fixture.h"

#include "app/app_root.h"
#include "auth_session_fixture.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "features/auth/auth_page_controller.h"
#include "features/auth/auth_provider.h"
#include "navigator_scene.h"
#include "run_task.h"
#include "shared/constants/theme_extensions.h"

#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

RootViewFixture::RootViewFixture(AuthSessionFixture &session, int themePassing)
    : gate(themePassing)
    , clientConfig(std::make_unique<ClientConfigService>(session.session.api))
    , m_session(session)
{
    // The services are gathered at each call, as pointers to objects that stay owned by the
    // fixture and its session.
    AuthPageController::setServicesSource([this] {
        return AuthPageServices{.api = &m_session.session.api,
                                .storage = &m_session.session.storage,
                                .device = &m_session.device,
                                .clientConfig = clientConfig.get()};
    });
    AppRoot::setFactoriesSource([this] {
        AppProviderFactories factories = AppRoot::processFactories();
        factories.theme = [this](QObject *owner) {
            theme = new ThemeProvider(m_session.session.storage, brightness, gate, {}, owner);
            // The factory has to return the provider at once, so init() is not awaited here.
            QCoro::connect(theme->init(), theme, [] {});
            return theme;
        };
        factories.auth = [this](QObject *owner) {
            if (presetAuth) {
                // Handed to QML unparented: without this the engine would delete it.
                QJSEngine::setObjectOwnership(presetAuth, QJSEngine::CppOwnership);
                return presetAuth;
            }
            return new AuthProvider(m_session.services(), AuthSessionFixture::timings(), owner);
        };
// Wraps each listed factory so that its name goes into `created` before it runs. `make` holds a
// copy of the factory, because the assignment overwrites the original. The wrapping must follow
// the theme and auth replacements above, or these would overwrite the recording wrappers.
#define BREVANT_RECORD_LOOKUP(Type, name)                                                                              \
    factories.name = [this, make = factories.name](QObject *owner) {                                                   \
        created.append(QString::fromLatin1(#name));                                                                    \
        return make(owner);                                                                                            \
    };
        BREVANT_APP_PROVIDERS(BREVANT_RECORD_LOOKUP)
#undef BREVANT_RECORD_LOOKUP
        return factories;
    });
}

RootViewFixture::~RootViewFixture()
{
    // Lets a running auth check finish while the engine and the session's services still exist.
    if (AuthProvider *session = auth()) runTask(session->waitForAuthCheck());
    m_engine.reset();
    // The engine owned the root window, so the pointer is stale from here on.
    m_window = nullptr;
    theme = nullptr;
    // Both sources capture `this` and must not stay installed once the fixture is gone.
    AppRoot::setFactoriesSource({});
    AuthPageController::setServicesSource({});
    // The instance is shared by the whole process; a duration left over would reach the next test.
    ThemeExtensions::instance().setTransitionDuration(0);
}

bool RootViewFixture::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->load(QUrl(u"qrc:/Brevant/app/Main.qml"_s));
    if (m_engine->rootObjects().size() != 1) return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    return m_window && QTest::qWaitForWindowExposed(m_window);
}

bool RootViewFixture::loadToSignInPage()
{
    if (!load()) return false;
    // load() itself leaves the gate alone, so a test that wants the state before it opens calls
    // load() directly.
    gate.open();
    // The route is listed before its transition has ended, hence the second wait.
    return QTest::qWaitFor([this] { return routeNames() == QStringList{AppRoutes::login()}; }) && waitUntilIdle();
}

bool RootViewFixture::waitUntilIdle() const
{
    NavigatorState *root = rootNavigator();
    return root && QTest::qWaitFor([root] { return !root->stackView()->property("busy").toBool(); });
}

AppRoot *RootViewFixture::appRoot() const
{
    return m_window ? m_window->findChild<AppRoot *>() : nullptr;
}

AuthProvider *RootViewFixture::auth() const
{
    AppRoot *root = appRoot();
    return root ? root->providers().providers().auth : nullptr;
}

QQuickItem *RootViewFixture::named(const QString &objectName) const
{
    return m_window ? m_window->findChild<QQuickItem *>(objectName) : nullptr;
}

NavigatorState *RootViewFixture::rootNavigator() const
{
    // The `::` picks the free function; without it the method would call itself.
    return ::rootNavigator();
}

QStringList RootViewFixture::routeNames() const
{
    NavigatorState *root = rootNavigator();
    return root ? ::routeNames(root) : QStringList();
}

bool RootViewFixture::waitFrames(int count)
{
    int frames = 0;
    // Needs a loaded window: unlike the lookups above, this does not check for null.
    QQuickWindow *window = m_window;
    // An idle scene renders only when asked: ask again after each frame.
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, &frames] {
        ++frames;
        // Queued, so that the next request is made after the handling of this swap and not from
        // within it.
        QMetaObject::invokeMethod(window, &QQuickWindow::update, Qt::QueuedConnection);
    });
    window->update();
    const bool passed = QTest::qWaitFor([&frames, count] { return frames >= count; });
    // The lambda refers to the local `frames`, so it must be disconnected before this returns,
    // also after a timeout.
    QObject::disconnect(connection);
    return passed;
}
