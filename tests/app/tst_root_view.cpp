#include "auth_session_fixture.h"
#include "app/app_root.h"
#include "core/providers/theme_provider.h"
#include "core/services/system_pip.h"
#include "root_view_fixture.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The root view as the process loads it: a spinner until the theme has
// started, then the frame with its layers, looking up only the providers it
// draws; the theme's landscape flag follows the window's shape; it keeps
// the flag of the system picture-in-picture events.
class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void spinnerUntilTheThemeStartsThenTheFrame();
    void landscapeOnlyWhenStrictlyWider();
    void followsTheSystemPipFlagForItsLife();

private:
    QQuickItem *named(const char *name) const { return m_root->named(QString::fromLatin1(name)); }

    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<RootViewFixture> m_root;
};

void TestRootView::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signInDirectly();
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    QVERIFY(m_root->load());
}

void TestRootView::cleanup()
{
    m_root.reset();
    m_fixture.reset();
}

void TestRootView::spinnerUntilTheThemeStartsThenTheFrame()
{
    auto *frame = named("applicationFrame");
    QVERIFY(frame);
    QVERIFY(named("startupSpinner"));

    // The first frame looks the theme up, and nothing else.
    QVERIFY(named("startupSpinner")->isVisible());
    QVERIFY(!frame->property("item").value<QQuickItem *>());
    QCOMPARE(m_root->created, QStringList{u"theme"_s});
    QVERIFY(!m_root->theme->isInitialized());

    m_root->gate.open();
    QTRY_VERIFY(frame->property("item").value<QQuickItem *>());
    QVERIFY(!named("startupSpinner")->isVisible());
    // The watermark looks up the session, the call layer the call state; the
    // session's login check starts with it.
    QCOMPARE(m_root->created.first(), u"theme"_s);
    QCOMPARE(QSet<QString>(m_root->created.begin(), m_root->created.end()),
             (QSet<QString>{u"theme"_s, u"auth"_s, u"callState"_s}));
    QTRY_VERIFY(!m_fixture->session.server.requestsTo(u"/im/v1/user/checkToken"_s).isEmpty());
    // From now on theme changes blend in.
    QCOMPARE(ThemeExtensions::instance().transitionDuration(), 200);
}

void TestRootView::landscapeOnlyWhenStrictlyWider()
{
    m_root->gate.open();
    QTRY_VERIFY(m_root->theme->isInitialized());
    m_root->window()->resize(1000, 700);
    QTRY_VERIFY(m_root->theme->isLandscape());
    m_root->window()->resize(800, 800);
    QTRY_VERIFY(!m_root->theme->isLandscape());
    m_root->window()->resize(801, 800);
    QTRY_VERIFY(m_root->theme->isLandscape());
}

void TestRootView::followsTheSystemPipFlagForItsLife()
{
    AppRoot *root = m_root->appRoot();
    QVERIFY(root);
    QVERIFY(!root->systemPipActive());
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    QVERIFY(root->systemPipActive());
    // A failure while a video is in the system window leaves it there.
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true, .isError = true});
    QVERIFY(root->systemPipActive());
    // Left by closing the system window, or by going back to the app.
    emit SystemPip::instance().events(SystemPipEvent{.isActive = false, .isRestored = false});
    QVERIFY(!root->systemPipActive());
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    QVERIFY(root->systemPipActive());
    emit SystemPip::instance().events(SystemPipEvent{.isActive = false, .isRestored = true});
    QVERIFY(!root->systemPipActive());

    // Gone with the root view: an event after it reaches nobody.
    m_root.reset();
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
}

BREVANT_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
