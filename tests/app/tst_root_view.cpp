#include "app/app_root.h"
#include "auth_session_fixture.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "fake_platform_brightness.h"
#include "features/webrtc/call_state_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/window_color_service.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoroSignal>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Holds the theme's start until the test lets it finish.
class ThemeStartGate : public QObject, public WindowColorService
{
    Q_OBJECT
public:
    QCoro::Task<bool> setWindowBackgroundColor(QColor) override
    {
        if (!m_open) co_await qCoro(this, &ThemeStartGate::opened);
        co_return false;
    }
    void open()
    {
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};
} // namespace

// The root view as the process loads it: a spinner until the theme has
// started, then the frame with its layers, looking up only the providers it
// draws; the theme's landscape flag follows the window's shape.
class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void spinnerUntilTheThemeStartsThenTheFrame();
    void landscapeOnlyWhenStrictlyWider();

private:
    QQuickItem *named(const char *name) const { return m_window->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QQuickItem *busySpinner() const;

    std::unique_ptr<AuthSessionFixture> m_fixture;
    FakePlatformBrightness m_brightness;
    std::unique_ptr<ThemeStartGate> m_gate;
    QStringList m_created;
    ThemeProvider *m_theme = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestRootView::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signInDirectly();
    m_gate = std::make_unique<ThemeStartGate>();
    m_created.clear();

    AppRoot::setFactoriesSource([this] {
        AppProviderFactories factories = AppRoot::processFactories();
        factories.theme = [this](QObject *owner) {
            m_theme = new ThemeProvider(m_fixture->session.storage, m_brightness, *m_gate, {}, owner);
            QCoro::connect(m_theme->init(), m_theme, [] {});
            return m_theme;
        };
        factories.auth = [this](QObject *owner) {
            return new AuthProvider(m_fixture->services(), AuthSessionFixture::timings(), owner);
        };
        // Every lookup is written down, in order.
#define BREVANT_RECORD_LOOKUP(Type, name)                                                                              \
    factories.name = [this, make = factories.name](QObject *owner) {                                                   \
        m_created.append(QString::fromLatin1(#name));                                                                  \
        return make(owner);                                                                                            \
    };
        BREVANT_APP_PROVIDERS(BREVANT_RECORD_LOOKUP)
#undef BREVANT_RECORD_LOOKUP
        return factories;
    });

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->load(QUrl(u"qrc:/Brevant/app/Main.qml"_s));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestRootView::cleanup()
{
    // The session's login check runs on the fixture's REST stack: it must end
    // before the fixture goes.
    if (auto *root = m_window ? m_window->findChild<AppRoot *>() : nullptr) {
        if (AuthProvider *auth = root->providers().providers().auth) runTask(auth->waitForAuthCheck());
    }
    m_engine.reset();
    m_window = nullptr;
    m_theme = nullptr;
    AppRoot::setFactoriesSource({});
    ThemeExtensions::instance().setTransitionDuration(0);
    m_gate.reset();
    m_fixture.reset();
}

QQuickItem *TestRootView::busySpinner() const
{
    return named("startupSpinner");
}

void TestRootView::spinnerUntilTheThemeStartsThenTheFrame()
{
    auto *frame = named("applicationFrame");
    QVERIFY(frame);
    QVERIFY(busySpinner());

    // The first frame looks the theme up, and nothing else.
    QVERIFY(busySpinner()->isVisible());
    QVERIFY(!frame->property("item").value<QQuickItem *>());
    QCOMPARE(m_created, QStringList{u"theme"_s});
    QVERIFY(!m_theme->isInitialized());

    m_gate->open();
    QTRY_VERIFY(frame->property("item").value<QQuickItem *>());
    QVERIFY(!busySpinner()->isVisible());
    // The watermark looks up the session, the call layer the call state; the
    // session's login check starts with it.
    QCOMPARE(m_created.first(), u"theme"_s);
    QCOMPARE(QSet<QString>(m_created.begin(), m_created.end()), (QSet<QString>{u"theme"_s, u"auth"_s, u"callState"_s}));
    QTRY_VERIFY(!m_fixture->session.server.requestsTo(u"/im/v1/user/checkToken"_s).isEmpty());
    // From now on theme changes blend in.
    QCOMPARE(ThemeExtensions::instance().transitionDuration(), 200);
}

void TestRootView::landscapeOnlyWhenStrictlyWider()
{
    m_gate->open();
    QTRY_VERIFY(m_theme->isInitialized());
    m_window->resize(1000, 700);
    QTRY_VERIFY(m_theme->isLandscape());
    m_window->resize(800, 800);
    QTRY_VERIFY(!m_theme->isLandscape());
    m_window->resize(801, 800);
    QTRY_VERIFY(m_theme->isLandscape());
}

BREVANT_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
