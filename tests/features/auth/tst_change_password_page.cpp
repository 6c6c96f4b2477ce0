/*
 * Opens the password change form in a real window over a fake server and checks what the user sees
 * together with what the server receives. init() builds a signed-in session, loads a site
 * configuration, pushes the form's route and waits until the window can take keys, so each test or
 * data row starts on an empty form. The tests type and click through m_driver, then read the
 * controller, the snack bars, the route stack and the recorded requests. cleanup() has to take
 * this apart in a fixed order, because the pages reach the test's services through callbacks held
 * by the page controller classes.
 */
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "fake_request.h"
#include "fake_response.h"
#include "features/auth/auth_page_controller.h"
#include "features/auth/auth_provider.h"
#include "features/auth/change_password_page_controller.h"
#include "features/auth/forgot_password_page_controller.h"
#include "home_session_fixture.h"
#include "password_page_driver.h"
#include "run_task.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Requests are counted by these paths. If the endpoint changes and the constant does not, the
// checks for zero requests would pass without testing anything.
const auto kChangePasswordPath = u"user/updatePassword"_s;
const auto kChangeLogoutPath = u"user/logout"_s;
// The storage entry that holds the signed-in user; whether it exists tells successDialog() if the
// session's data was cleared.
const auto kChangeUserEntry = QString::fromLatin1(AuthProvider::kUserEntry);
const auto kChangeTooShort = u"新密码长度至少为6位"_s;
const QColor kChangeErrorColor = QColor::fromRgba(AppTheme::kError);
// The site asks for longer passwords than the change form does; the form keeps its own 6.
constexpr int kChangeSiteMinLength = 8;
} // namespace

// The password change page of a signed-in user, opened through the route
// table over the fake server: the messages at its inputs, the fixed shortest
// password, what reaches the server, the busy button, and the sign-out behind
// its success dialog.
class TestChangePasswordPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPasswordLength_data();
    void newPasswordLength();
    void messagesAtTheInputs();
    void sameOldAndNewSendsNothing();
    void serverRefusalShowsItsMessage();
    void busyWhileChanging();
    void successDialog_data();
    void successDialog();

private:
    // Null until init() has built the driver, which lets init() poll it while the page is still
    // opening.
    ChangePasswordPageController *controller() const
    {
        return m_driver ? m_driver->controller<ChangePasswordPageController>() : nullptr;
    }
    bool fill(const QString &oldPassword, const QString &newPassword, const QString &confirmation) const;
    // Cast to int so the count compares directly with plain literals.
    int requestsTo(const QString &path) const { return int(m_home->server.requestsTo(path).size()); }
    QQuickItem *submitButton() const { return m_driver->item(u"bottomActionButton"_s); }

    std::unique_ptr<HomeSessionFixture> m_home;
    std::unique_ptr<FakeClientConfigRoutes> m_configRoutes;
    std::unique_ptr<ClientConfigService> m_clientConfig;
    std::unique_ptr<PasswordPageDriver> m_driver;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // What the server issued at sign-in: the user id finds the account there, and the token is
    // compared after the local one may have been cleared.
    FakeUserRoutes::IssuedSession m_issued;
    // The stack under the form, noted before the push, so the tests need not know which routes the
    // home session opens with.
    QStringList m_routesBelow;
};

// The order matters: the configuration is loaded and both sources are set before a page can ask
// for them, and the user is signed in before the form opens.
void TestChangePasswordPage::init()
{
    m_home = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_home->start());
    m_configRoutes = std::make_unique<FakeClientConfigRoutes>(m_home->server);
    m_configRoutes->setConfig(QJsonObject{{u"passwordMinLen"_s, kChangeSiteMinLength}});
    m_clientConfig = std::make_unique<ClientConfigService>(m_home->session.session.api);
    runTask(m_clientConfig->load());
    // Proves that 8 is really in force. Without it the rows with 6 and 7 characters would not show
    // that the form ignores the site's value.
    QCOMPARE(m_clientConfig->config().passwordMinLen, kChangeSiteMinLength);
    // Every page that reads the site's settings reads these.
    ForgotPasswordPageController::setClientConfigSource([this] { return m_clientConfig.get(); });
    // Used by the sign-in page that opens after a sign-out. The lambda reads m_clientConfig when
    // called, so it must be cleared before this object goes.
    AuthPageController::setServicesSource([this] {
        return AuthPageServices{.api = &m_home->session.session.api,
                                .storage = &m_home->session.session.storage,
                                .device = &m_home->session.device,
                                .clientConfig = m_clientConfig.get()};
    });

    m_issued = m_home->signIn();
    QVERIFY(m_home->auth->isLoggedIn());
    m_routesBelow = m_home->routeNames();
    m_driver = std::make_unique<PasswordPageDriver>(m_home->scene.window(), m_home->rootNavigator());
    // The result of the route is dropped and not waited for; the lines below poll for the page
    // itself.
    QCoro::connect(m_home->rootNavigator()->pushNamed(AppRoutes::changePassword()), this, [](const QVariant &) {});
    QTRY_VERIFY(controller());
    QVERIFY(m_driver->waitUntilIdle());
    // Key presses reach the focused input only while the window is active.
    m_home->scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_home->scene.window()));
    // Started last, so that it records nothing from the sign-in or the opening of the page.
    m_snacks = std::make_unique<SnackBarRecorder>(m_home->scene.window());
}

void TestChangePasswordPage::cleanup()
{
    // The sign-in page a sign-out opens fetches the site's settings: let that end first.
    if (m_clientConfig) QTRY_VERIFY(!m_clientConfig->isLoading());
    // The helpers that point into the window and the server go first, then the session with its
    // pages. The sources and m_clientConfig stay until those pages are gone, since a page may
    // still ask for them.
    m_snacks.reset();
    m_driver.reset();
    m_configRoutes.reset();
    m_home.reset();
    AuthPageController::setServicesSource({});
    ForgotPasswordPageController::setClientConfigSource({});
    m_clientConfig.reset();
}

// typeInto() adds to the text already there, so this expects three empty inputs. It stops at the
// first input that fails.
bool TestChangePasswordPage::fill(const QString &oldPassword, const QString &newPassword,
                                  const QString &confirmation) const
{
    return m_driver->typeInto(u"oldPasswordField"_s, oldPassword) &&
           m_driver->typeInto(u"newPasswordField"_s, newPassword) &&
           m_driver->typeInto(u"confirmationField"_s, confirmation);
}

// Each password is typed as both the new one and its confirmation, leaving length as the only
// thing that can be refused. 5 is below the form's 6; 6 and 7 lie between it and the site's 8.
void TestChangePasswordPage::newPasswordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("5 refused") << u"Abc12"_s << false;
    QTest::newRow("6 accepted, though the site asks for 8") << u"Abc123"_s << true;
    QTest::newRow("7 accepted") << u"Abc1234"_s << true;
    // 8 characters repeated 5 times give 40.
    QTest::newRow("40 accepted: no maximum") << u"Abcd1234"_s.repeated(5) << true;
}

void TestChangePasswordPage::newPasswordLength()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    const QString old = SessionFixture::liLei().password;
    QVERIFY(fill(old, password, password));
    // A change starts at once: the session state turns busy before the request goes out.
    QSignalSpy sessionChanges(m_home->auth.get(), &AuthProvider::changed);
    // Enter in the confirmation submits.
    QVERIFY(m_driver->pressEnterIn(u"confirmationField"_s));

    // The refusal is there as soon as Enter is handled, so nothing here polls. A request count of
    // 0 could also mean "not sent yet"; the untouched session state rules that out.
    if (!accepted) {
        QCOMPARE(controller()->newPasswordError(), kChangeTooShort);
        QCOMPARE(m_driver->item(u"newPasswordField"_s)->property("errorText").toString(), kChangeTooShort);
        QCOMPARE(sessionChanges.size(), 0);
        QCOMPARE(requestsTo(kChangePasswordPath), 0);
        QVERIFY(!m_driver->openDialog());
        return;
    }
    // The dialog waits for the server's answer, hence the polling.
    QTRY_VERIFY(m_driver->openDialog());
    QCOMPARE(m_driver->dialogItem(u"dialogTitle"_s)->property("text").toString(), u"密码修改成功"_s);
    QCOMPARE(m_driver->dialogItem(u"dialogContent"_s)->property("text").toString(),
             u"您的密码已成功修改，请重新登录"_s);
    QCOMPARE(m_driver->dialogItem(u"confirmButton"_s)->property("text").toString(), u"确定"_s);
    const auto requests = m_home->server.requestsTo(kChangePasswordPath);
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.constFirst().json().toObject();
    QCOMPARE(body.value("password"_L1).toString(), old);
    QCOMPARE(body.value("newPassword"_L1).toString(), password);
    // Looks at the account on the server as well as the request body, so the change is known to
    // have taken effect.
    QCOMPARE(m_home->session.session.routes.account(m_issued.session.userId)->password, password);
    QVERIFY(m_snacks->messages().isEmpty());
}

// Walks one form through a sequence in which each step builds on the text left by the one before.
void TestChangePasswordPage::messagesAtTheInputs()
{
    // Nothing typed yet: no messages.
    QCOMPARE(controller()->oldPasswordError(), QString());
    QCOMPARE(controller()->newPasswordError(), QString());
    QCOMPARE(controller()->confirmationError(), QString());

    // The button validates the whole form and sends nothing.
    QVERIFY(m_driver->click(submitButton()));
    QCOMPARE(controller()->oldPasswordError(), u"请输入旧密码"_s);
    QCOMPARE(controller()->newPasswordError(), u"请输入新密码"_s);
    QCOMPARE(controller()->confirmationError(), u"请确认新密码"_s);
    QCOMPARE(m_driver->item(u"confirmationField"_s)->property("errorText").toString(), u"请确认新密码"_s);

    // Each keystroke in one input checks all three.
    QVERIFY(m_driver->typeInto(u"oldPasswordField"_s, u"x"_s));
    QCOMPARE(controller()->oldPasswordError(), QString());
    QCOMPARE(controller()->newPasswordError(), u"请输入新密码"_s);
    QVERIFY(m_driver->typeInto(u"newPasswordField"_s, u"Abc123"_s));
    QCOMPARE(controller()->newPasswordError(), QString());
    QCOMPARE(controller()->confirmationError(), u"请确认新密码"_s);
    // "Abc12" against "Abc123": one character short, so the two differ.
    QVERIFY(m_driver->typeInto(u"confirmationField"_s, u"Abc12"_s));
    QCOMPARE(controller()->confirmationError(), u"两次输入的密码不一致"_s);
    // Appended, not replaced: "Abc12" becomes "Abc123" and the message goes.
    QVERIFY(m_driver->typeInto(u"confirmationField"_s, u"3"_s));
    QCOMPARE(controller()->confirmationError(), QString());
    // A change of the new password re-checks the confirmation.
    QVERIFY(m_driver->typeInto(u"newPasswordField"_s, u"4"_s));
    // The new password is now "Abc1234" while the confirmation is still "Abc123".
    QCOMPARE(controller()->confirmationError(), u"两次输入的密码不一致"_s);
    QCOMPARE(m_driver->item(u"confirmationField"_s)->property("errorText").toString(), u"两次输入的密码不一致"_s);
    QCOMPARE(requestsTo(kChangePasswordPath), 0);
}

// Equal passwords are refused on submit with a snack bar, unlike the other form errors, which
// appear at the inputs.
void TestChangePasswordPage::sameOldAndNewSendsNothing()
{
    const QString old = SessionFixture::liLei().password;
    QVERIFY(fill(old, old, old));
    QSignalSpy sessionChanges(m_home->auth.get(), &AuthProvider::changed);
    QVERIFY(m_driver->click(submitButton()));

    QTRY_COMPARE(m_snacks->messages(), QStringList{u"新密码不能与旧密码相同"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, kChangeErrorColor);
    // No change started, so no request is on its way.
    QCOMPARE(sessionChanges.size(), 0);
    QCOMPARE(requestsTo(kChangePasswordPath), 0);
    QVERIFY(!m_driver->openDialog());
}

// A wrong old password passes the form's own checks; the server is the one to refuse it, so one
// request is expected.
void TestChangePasswordPage::serverRefusalShowsItsMessage()
{
    QVERIFY(fill(u"Wrong-old"_s, u"Abc123"_s, u"Abc123"_s));
    QVERIFY(m_driver->click(submitButton()));

    QTRY_COMPARE(m_snacks->messages(), QStringList{u"原密码错误"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, kChangeErrorColor);
    QCOMPARE(requestsTo(kChangePasswordPath), 1);
    QVERIFY(!m_driver->openDialog());
    QVERIFY(!controller()->isLoading());
    QVERIFY(submitButton()->isEnabled());
    // The form stays open with its text, so the user can correct the old password and submit
    // again.
    QCOMPARE(m_home->routeNames(), m_routesBelow + QStringList{AppRoutes::changePassword()});
    QCOMPARE(m_driver->fieldText(u"oldPasswordField"_s), u"Wrong-old"_s);
}

void TestChangePasswordPage::busyWhileChanging()
{
    // Replaces the normal answer with a plain success held back for 400 ms, which leaves time to
    // look at the busy state and try to submit again.
    m_home->server.on(u"POST"_s, kChangePasswordPath, [](const FakeRequest &) {
        FakeResponse reply = FakeResponse::envelope(200, u"success"_s);
        reply.delay = 400ms;
        return reply;
    });
    QVERIFY(fill(SessionFixture::liLei().password, u"Abc123"_s, u"Abc123"_s));
    QVERIFY(m_driver->pressEnterIn(u"confirmationField"_s));

    // Checked without polling: the controller must already be busy when the key press returns, or
    // a second press could slip in.
    QVERIFY(controller()->isLoading());
    QVERIFY(!submitButton()->isEnabled());
    QVERIFY(m_driver->item(u"buttonSpinner"_s)->isVisible());
    // Neither Enter nor the button sends it again meanwhile.
    QVERIFY(m_driver->pressEnterIn(u"confirmationField"_s));
    // Sent to the window at the button's centre, as a real click would be, to show that the
    // disabled button ignores it.
    QTest::mouseClick(m_home->scene.window(), Qt::LeftButton, {},
                      submitButton()->mapToScene(submitButton()->boundingRect().center()).toPoint());
    // Goes past the disabled button, so the controller has to turn away a second submit by itself.
    controller()->submit();

    QTRY_VERIFY(m_driver->openDialog());
    // Two Enters, one click and one direct submit() make four attempts and one request.
    QCOMPARE(requestsTo(kChangePasswordPath), 1);
    QVERIFY(!controller()->isLoading());
    QVERIFY(submitButton()->isEnabled());
    QVERIFY(!m_driver->item(u"buttonSpinner"_s)->isVisible());
}

void TestChangePasswordPage::successDialog_data()
{
    QTest::addColumn<PasswordPageDriver::DialogClose>("way");
    QTest::addColumn<bool>("signsOut");

    QTest::newRow("its button signs out") << PasswordPageDriver::DialogClose::button << true;
    QTest::newRow("Enter signs out") << PasswordPageDriver::DialogClose::enter << true;
    QTest::newRow("Escape only closes it") << PasswordPageDriver::DialogClose::escape << false;
}

void TestChangePasswordPage::successDialog()
{
    QFETCH(PasswordPageDriver::DialogClose, way);
    QFETCH(bool, signsOut);

    QVERIFY(fill(SessionFixture::liLei().password, u"Abc123"_s, u"Abc123"_s));
    QVERIFY(m_driver->click(submitButton()));
    QTRY_VERIFY(m_driver->openDialog());
    // Becomes null when the route object is deleted, which tells a destroyed dialog from one that
    // is merely closed.
    const QPointer<ModalRoute> dialog = m_driver->openDialog();

    // A tap outside does not close it.
    QTest::mouseClick(m_home->scene.window(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_driver->openDialog());
    // Created after the password change, which moves the session state too; an earlier spy would
    // not count 0 in the Escape case.
    QSignalSpy sessionChanges(m_home->auth.get(), &AuthProvider::changed);

    QVERIFY(m_driver->closeDialog(way));
    QTRY_VERIFY(!m_driver->openDialog());

    if (!signsOut) {
        // Gone for good, and the session state never moved: no sign-out started.
        QTRY_VERIFY(!dialog);
        QCOMPARE(sessionChanges.size(), 0);
        QCOMPARE(m_home->routeNames(), m_routesBelow + QStringList{AppRoutes::changePassword()});
        QCOMPARE(m_driver->fieldText(u"newPasswordField"_s), u"Abc123"_s);
        QVERIFY(m_home->auth->isLoggedIn());
        QCOMPARE(m_home->session.session.api.token(), m_issued.session.token);
        QVERIFY(m_home->session.session.storage.getString(kChangeUserEntry));
        QCOMPARE(requestsTo(kChangeLogoutPath), 0);
        return;
    }
    // The sign-in page alone; the session's data gone, the server told with the old token.
    QTRY_COMPARE(m_home->routeNames(), QStringList{AppRoutes::login()});
    QVERIFY(m_driver->waitUntilIdle());
    QVERIFY(m_driver->controller<AuthPageController>());
    QVERIFY(!m_home->auth->isLoggedIn());
    QVERIFY(!m_home->auth->currentUser());
    QVERIFY(m_home->session.session.api.token().isEmpty());
    QVERIFY(!m_home->session.session.storage.getString(kChangeUserEntry));
    QVERIFY(!m_home->session.session.encryption.keysReady());
    // Polled, because the local sign-out does not wait for this request. It must carry the token
    // from before, although the local one is already empty.
    QTRY_COMPARE(requestsTo(kChangeLogoutPath), 1);
    QCOMPARE(m_home->server.requestsTo(kChangeLogoutPath).constFirst().header("token"), m_issued.session.token);
    // Lets the server side of the sign-out end before cleanup() destroys the session it uses.
    QVERIFY(m_home->waitForServerSignOut());
}

BREVANT_TEST_MAIN(TestChangePasswordPage)

#include "tst_change_password_page.moc"
