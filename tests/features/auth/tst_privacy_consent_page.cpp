#include "auth_session_fixture.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "features/auth/privacy_consent_controller.h"
#include "qml_scene.h"
#include "root_view_fixture.h"
#include "test_registry.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
const auto kConsentEntry = QString::fromLatin1(PrivacyConsentController::kPrivacyAgreedEntry);
// Set in the child process that presses "不同意并退出".
constexpr auto kDisagreeChildVariable = "BREVANT_TEST_CONSENT_DISAGREE_CHILD";
const auto kChildReadyLine = "consent page shown, pressing disagree"_L1;

void click(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}
} // namespace

// The first-run consent page: agreeing records the flag once and hands over
// to the splash page once, however fast it is pressed; the links open the
// two documents; disagreeing ends the process with exit code 0.
class TestPrivacyConsentPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void agreeingTwiceWritesOnceAndNavigatesOnce();
    void aFailedWriteLeavesThePageUsable();
    void linksOpenTheDocuments_data();
    void linksOpenTheDocuments();
    void disagreeingEndsTheProcessWithZero();
    // Run only as the child of the test above.
    void disagreeChild();

private:
    // The root view showing the consent page above the splash page's result.
    bool showConsentPage();
    QQuickItem *named(const char *name) const { return m_root->named(QString::fromLatin1(name)); }

    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<RootViewFixture> m_root;
    QStringList m_pushes;
};

void TestPrivacyConsentPage::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    m_pushes.clear();
}

void TestPrivacyConsentPage::cleanup()
{
    m_root.reset();
    m_fixture.reset();
}

bool TestPrivacyConsentPage::showConsentPage()
{
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    // Signed out: the splash page ends on the sign-in page.
    if (!m_root->loadToSignInPage()) return false;
    NavigatorState *root = m_root->rootNavigator();
    connect(root, &NavigatorState::routesChanged, this, [this, root] { m_pushes.append(root->topRouteName()); });
    QCoro::connect(root->pushNamed(AppRoutes::privacyConsent()), this, [](const QVariant &) {});
    auto *controller = m_root->window()->findChild<PrivacyConsentController *>();
    if (!QTest::qWaitFor([&] {
            controller = m_root->window()->findChild<PrivacyConsentController *>();
            return controller && root->topRouteName() == AppRoutes::privacyConsent();
        }))
        return false;
    controller->setStorage(&m_fixture->session.storage);
    m_pushes.clear();
    // Let the page's push transition end before pressing anything.
    return m_root->waitUntilIdle();
}

void TestPrivacyConsentPage::agreeingTwiceWritesOnceAndNavigatesOnce()
{
    QVERIFY(showConsentPage());
    QQuickItem *agree = named("agreeButton");
    QVERIFY(agree);
    QTRY_VERIFY(agree->isEnabled());
    click(agree);
    click(agree);
    auto *controller = m_root->window()->findChild<PrivacyConsentController *>();
    if (controller) controller->agree();

    QCOMPARE(m_fixture->session.storage.getBool(kConsentEntry), std::optional(true));
    QCOMPARE(m_fixture->session.storage.setBoolCalls(kConsentEntry), 1);
    // The splash page takes the consent page's place and runs the login check again.
    QTRY_VERIFY(m_pushes.contains(AppRoutes::splash()));
    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    QCOMPARE(m_pushes.count(AppRoutes::splash()), 1);
}

void TestPrivacyConsentPage::aFailedWriteLeavesThePageUsable()
{
    QVERIFY(showConsentPage());
    m_fixture->session.storage.failWritesTo(kConsentEntry);
    auto *controller = m_root->window()->findChild<PrivacyConsentController *>();
    QSignalSpy failed(controller, &PrivacyConsentController::failed);

    click(named("agreeButton"));
    QCOMPARE(failed.size(), 1);
    QVERIFY(!controller->isSaving());
    QVERIFY(named("agreeButton")->isEnabled());
    QVERIFY(named("disagreeButton")->isEnabled());
    QCOMPARE(m_root->rootNavigator()->topRouteName(), AppRoutes::privacyConsent());
    QVERIFY(m_pushes.isEmpty());
}

void TestPrivacyConsentPage::linksOpenTheDocuments_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("route");

    QTest::newRow("user agreement") << u"termsLink"_s << AppRoutes::termsOfService();
    QTest::newRow("privacy policy") << u"privacyLink"_s << AppRoutes::privacyPolicy();
}

void TestPrivacyConsentPage::linksOpenTheDocuments()
{
    QFETCH(QString, link);
    QFETCH(QString, route);

    QVERIFY(showConsentPage());
    QQuickItem *item = m_root->named(link);
    QVERIFY(item);
    click(item);
    QTRY_COMPARE(m_root->rootNavigator()->topRouteName(), route);
    // The document page sits above the consent page, which stays.
    QCOMPARE(m_root->routeNames(), (QStringList{AppRoutes::login(), AppRoutes::privacyConsent(), route}));
}

void TestPrivacyConsentPage::disagreeingEndsTheProcessWithZero()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDisagreeChildVariable), u"1"_s);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {u"tst_privacy_consent_page"_s, u"disagreeChild"_s});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(output.contains(kChildReadyLine.data()), output.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void TestPrivacyConsentPage::disagreeChild()
{
    if (!qEnvironmentVariableIsSet(kDisagreeChildVariable))
        QSKIP("runs as the child of disagreeingEndsTheProcessWithZero");
    QVERIFY(showConsentPage());
    QQuickItem *disagree = named("disagreeButton");
    QVERIFY(disagree);
    qInfo().noquote() << kChildReadyLine;
    // The press comes from the process's own event loop, as in the client, and must end it.
    QTimer::singleShot(0, disagree, [disagree] { click(disagree); });
    QTimer::singleShot(20000, [] { std::_Exit(3); });
    const int code = QCoreApplication::exec();
    std::fflush(nullptr);
    std::_Exit(code);
}

BREVANT_TEST_MAIN(TestPrivacyConsentPage)

#include "tst_privacy_consent_page.moc"
