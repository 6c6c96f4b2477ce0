/*
 * Walks the two-step password reset in the complete root view over a fake server, from the link on
 * the sign-in page to the dialog that ends it. init() prepares the session and server alone; each
 * test then calls openResetPage(), because the site's shortest password has to be set before the
 * view loads. reachResetStep() sends the code and fillResetStep() fills in the second step, after
 * which the tests compare the controller, the visible items, the snack bars and the recorded
 * requests. Sending the code leaves one snack bar behind, which later message counts include.
 */
#include "auth_session_fixture.h"
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "fake_request.h"
#include "fake_response.h"
#include "features/auth/auth_page_controller.h"
#include "features/auth/auth_provider.h"
#include "features/auth/forgot_password_page_controller.h"
#include "memory_secure_store.h"
#include "password_page_driver.h"
#include "quick_item_lookup.h"
#include "root_view_fixture.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QAccessible>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The tests count requests by these paths, so they have to match the ones the application calls;
// otherwise a check for zero requests proves nothing.
const auto kResetEmailPath = u"user/sendCaptcha"_s;
const auto kResetPasswordPath = u"user/updatePasswordWithCaptcha"_s;
const auto kResetLogoutPath = u"user/logout"_s;
const auto kResetUserEntry = QString::fromLatin1(AuthProvider::kUserEntry);
// The code the fake server accepts; the refusal test types a different one.
const auto kResetCode = QString::fromLatin1(FakeUserRoutes::kVerifyCode);
const QColor kResetErrorColor = QColor::fromRgba(AppTheme::kError);
const QColor kResetSuccessColor = QColor::fromRgba(AppTheme::kSuccess);
} // namespace

// The password reset page in the root view, opened from the sign-in page,
// over the fake server: the e-mail step, the reset step with the site's
// shortest password, the way back, and the sign-out behind its success dialog.
class TestForgotPasswordPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void assistiveTechnologyReadsBothSteps();
    void emailStep_data();
    void emailStep();
    void newPasswordLength_data();
    void newPasswordLength();
    void serverRefusalKeepsTheSecondStep();
    void cancelInTheSecondStepKeepsTheInputs();
    void cancelInTheFirstStepClosesThePage();
    void closedWhileSendingShowsNothing();
    void successDialog_data();
    void successDialog();

private:
    // The root view, signed out, with the reset page opened from the sign-in page's link.
    bool openResetPage(int passwordMinLen = 0);
    // Null before openResetPage() has built the driver and after the reset page has closed, so it
    // also serves to poll for the page.
    ForgotPasswordPageController *controller() const
    {
        return m_driver ? m_driver->controller<ForgotPasswordPageController>() : nullptr;
    }
    // The main button and "取消" of the step shown.
    QQuickItem *stepButton(const char *name) const;
    // Types the address (with spaces around it) and sends the code.
    bool reachResetStep();
    bool fillResetStep(const QString &code, const QString &password, const QString &confirmation);
    int requestsTo(const QString &path) const { return int(m_fixture->session.server.requestsTo(path).size()); }

    // Shared with the session fixture, so the test can read the log of key store operations while
    // the session writes to it.
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<FakeClientConfigRoutes> m_configRoutes;
    std::unique_ptr<RootViewFixture> m_root;
    std::unique_ptr<PasswordPageDriver> m_driver;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // The sign-in page the reset page was opened from. It tells a return to that same page from a
    // sign-in page built anew, and turns null if the page is deleted.
    QPointer<QQuickItem> m_signInPage;
};

// Stops short of loading a view, which openResetPage() does once a test has chosen its
// configuration.
void TestForgotPasswordPage::init()
{
    m_secure = std::make_shared<MemorySecureStore>();
    m_fixture = std::make_unique<AuthSessionFixture>(m_secure);
    QVERIFY(m_fixture->start());
    m_configRoutes = std::make_unique<FakeClientConfigRoutes>(m_fixture->session.server);
}

// Runs against the order of creation: what looks into the window, then the view, then the server's
// routes and the session. The source lambda reads through m_root, so it is cleared as soon as the
// view is gone.
void TestForgotPasswordPage::cleanup()
{
    m_snacks.reset();
    m_driver.reset();
    m_root.reset();
    ForgotPasswordPageController::setClientConfigSource({});
    m_configRoutes.reset();
    m_fixture.reset();
    m_secure.reset();
}

// Returns false instead of using the test macros, which would leave only this function; the
// caller's QVERIFY then ends the test. With 0 the fake server keeps its default configuration and
// the wait for it is skipped. With a length given, the page is not opened until that value has
// arrived, so the form cannot be tested against an older one.
bool TestForgotPasswordPage::openResetPage(int passwordMinLen)
{
    if (passwordMinLen > 0) m_configRoutes->setConfig(QJsonObject{{u"passwordMinLen"_s, passwordMinLen}});
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    // Has to follow the creation of m_root, which it reads, and precede the loading of the pages
    // that ask for it.
    ForgotPasswordPageController::setClientConfigSource([this] { return m_root->clientConfig.get(); });
    if (!m_root->loadToSignInPage()) return false;
    // The sign-in page fetches the site's settings as it opens.
    if (passwordMinLen > 0 &&
        !QTest::qWaitFor([&] { return m_root->clientConfig->config().passwordMinLen == passwordMinLen; }))
        return false;
    m_driver = std::make_unique<PasswordPageDriver>(m_root->window(), m_root->rootNavigator());
    // Taken before the link is clicked, while the sign-in page is still on top.
    m_signInPage = m_driver->page();
    m_root->window()->requestActivate();
    if (!QTest::qWaitForWindowActive(m_root->window())) return false;
    if (!m_driver->click(u"forgotPasswordLink"_s)) return false;
    // The controller shows that the page exists, the idle wait that its opening has ended; clicks
    // sent earlier could miss their target.
    if (!QTest::qWaitFor([this] { return controller() != nullptr; }) || !m_driver->waitUntilIdle()) return false;
    // Begins with the page open and settled, so the tests can compare the complete list of
    // messages.
    m_snacks = std::make_unique<SnackBarRecorder>(m_root->window());
    return m_root->routeNames() == QStringList({AppRoutes::login(), AppRoutes::forgotPassword()});
}

// Both steps exist at once, one of them hidden, and their buttons share object names. A search of
// the whole page could return the hidden one, so it starts from the current step's item. Needs the
// reset page to be open.
QQuickItem *TestForgotPasswordPage::stepButton(const char *name) const
{
    const QString step = controller()->step() == 0 ? u"emailStep"_s : u"resetStep"_s;
    QQuickItem *body = m_driver->item(step);
    return body ? body->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

// The step changes when the server has accepted the address, so waiting for step 1 also waits for
// the answer. The spaces let later tests see that the address is trimmed for both requests.
bool TestForgotPasswordPage::reachResetStep()
{
    if (!m_driver->typeInto(u"emailField"_s, u" "_s + SessionFixture::liLei().email + u" "_s)) return false;
    if (!m_driver->click(stepButton("mainButton"))) return false;
    return QTest::qWaitFor([this] { return controller()->step() == 1; });
}

// Adds to whatever the inputs hold, so it gives the exact texts only on a second step that is
// still empty.
bool TestForgotPasswordPage::fillResetStep(const QString &code, const QString &password, const QString &confirmation)
{
    return m_driver->typeInto(u"codeField"_s, code) && m_driver->typeInto(u"newPasswordField"_s, password) &&
           m_driver->typeInto(u"confirmationField"_s, confirmation);
}

void TestForgotPasswordPage::assistiveTechnologyReadsBothSteps()
{
    // Joins role and name into one string, so an item with the right name but the wrong role does
    // not match.
    const auto entry = [](QAccessible::Role role, const QString &name) { return u"%1:%2"_s.arg(int(role)).arg(name); };
    // Returns an empty string when every expected entry is found, otherwise the first absent one
    // with the whole list for the failure message. Additional entries are allowed.
    const auto check = [&](const QStringList &expected) {
        const QStringList entries = accessibleEntries(m_root->window());
        for (const QString &one : expected)
            if (!entries.contains(one)) return one + u" not in "_s + entries.join(u", "_s);
        return QString();
    };

    QVERIFY(openResetPage());
    QString missing =
        check({entry(QAccessible::StaticText, u"找回密码"_s),
               entry(QAccessible::StaticText, u"第1步：发送重置邮件（当前）"_s),
               entry(QAccessible::StaticText, u"第2步：重置密码"_s), entry(QAccessible::EditableText, u"邮箱"_s),
               entry(QAccessible::StaticText, u"系统将向您的邮箱发送验证码，验证码有效期为5分钟。"_s),
               entry(QAccessible::Button, u"发送验证码"_s), entry(QAccessible::Button, u"取消"_s)});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    QVERIFY(reachResetStep());
    // The mark for the current step must have moved: the second title had no such ending in the
    // first check.
    missing = check({entry(QAccessible::StaticText, u"第2步：重置密码（当前）"_s),
                     entry(QAccessible::EditableText, u"验证码"_s), entry(QAccessible::Button, u"显示密码"_s),
                     entry(QAccessible::Button, u"确认重置"_s)});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The confirmation has no toggle of its own.
    QCOMPARE(itemsNamed(m_driver->item(u"confirmationField"_s), u"passwordToggle"_s).size(), 0);
    QCOMPARE(itemsNamed(m_driver->item(u"newPasswordField"_s), u"passwordToggle"_s).size(), 1);
}

// "requested" says whether the address reaches the server, "sent" whether the page moves on. They
// differ for the unknown address, which is well formed but refused by the server.
void TestForgotPasswordPage::emailStep_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("sent");

    QTest::newRow("nothing typed") << QString() << u"请输入邮箱"_s << false << false;
    QTest::newRow("only spaces") << u"   "_s << u"请输入邮箱"_s << false << false;
    // The part after the @ has no dot, which the form refuses by itself.
    QTest::newRow("not an address") << u"li.lei@example"_s << u"请输入有效的邮箱地址"_s << false << false;
    QTest::newRow("the server does not know it: its message")
        << u"nobody@example.com"_s << u"邮箱未注册"_s << true << false;
    QTest::newRow("known, sent trimmed") << u"  li.lei@example.com "_s << u"重置邮件已发送，请查收"_s << true << true;
}

void TestForgotPasswordPage::emailStep()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, requested);
    QFETCH(bool, sent);

    QVERIFY(openResetPage());
    QCOMPARE(controller()->step(), 0);
    QVERIFY(!m_driver->item(u"resetStep"_s)->isVisible());
    QVERIFY(m_driver->typeInto(u"emailField"_s, typed));
    QVERIFY(m_driver->click(stepButton("mainButton")));

    // Compares the complete list, so a second message would fail as well. The polling also covers
    // the rows that wait for the server.
    QTRY_COMPARE(m_snacks->messages(), QStringList{message});
    QCOMPARE(m_snacks->shown().constFirst().color, sent ? kResetSuccessColor : kResetErrorColor);
    QCOMPARE(controller()->step(), sent ? 1 : 0);
    // Exactly one of the two steps is visible: the second after success, the first otherwise.
    QCOMPARE(m_driver->item(u"resetStep"_s)->isVisible(), sent);
    QCOMPARE(m_driver->item(u"emailStep"_s)->isVisible(), !sent);
    // Only a well-formed address goes to the server, trimmed, asking for a reset code.
    const auto requests = m_fixture->session.server.requestsTo(kResetEmailPath);
    QCOMPARE(requests.size(), requested ? 1 : 0);
    if (requested) {
        const QJsonObject body = requests.constFirst().json().toObject();
        QCOMPARE(body.value("email"_L1).toString(), typed.trimmed());
        QCOMPARE(body.value("type"_L1).toString(), u"resetPassword"_s);
    }
}

// The lower limit follows the site's value while the upper one stays at 20, which is why the
// message changes from 8-20 to 10-20. The rows sit on both sides of each limit.
void TestForgotPasswordPage::newPasswordLength_data()
{
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // Ten letters and ten digits; one more character makes the 21 that are refused.
    const QString twenty = u"Abcdefghij0123456789"_s;
    QTest::newRow("min 8: 8 accepted") << 8 << u"Abcdef12"_s << QString();
    QTest::newRow("min 8: 20 accepted") << 8 << twenty << QString();
    QTest::newRow("min 8: 7 refused") << 8 << u"Abcdef1"_s << u"密码长度应为8-20位"_s;
    QTest::newRow("min 8: 21 refused") << 8 << twenty + u"x"_s << u"密码长度应为8-20位"_s;
    QTest::newRow("min 10: 9 refused") << 10 << u"Abcdefgh1"_s << u"密码长度应为10-20位"_s;
    QTest::newRow("min 10: 10 accepted") << 10 << u"Abcdefgh12"_s << QString();
    // Two spaces and six characters make 8. A form that trimmed the password would see 6 and
    // refuse it.
    QTest::newRow("min 8: spaces are part of it, sent as typed") << 8 << u" Abcde1 "_s << QString();
}

void TestForgotPasswordPage::newPasswordLength()
{
    QFETCH(int, minLength);
    QFETCH(QString, password);
    QFETCH(QString, message);

    QVERIFY(openResetPage(minLength));
    QVERIFY(reachResetStep());
    // The code is padded with spaces to show that it is trimmed, unlike the password.
    QVERIFY(fillResetStep(u" "_s + kResetCode + u" "_s, password, password));
    QVERIFY(m_driver->click(stepButton("mainButton")));

    if (!message.isEmpty()) {
        // The first message is the one about the sent code, the second is the refusal.
        QTRY_COMPARE(m_snacks->messages().size(), 2);
        QCOMPARE(m_snacks->messages().constLast(), message);
        QCOMPARE(m_snacks->shown().constLast().color, kResetErrorColor);
        // Gives a request or dialog that should not come a chance to appear before its absence is
        // checked.
        QVERIFY(m_root->waitFrames(2));
        QCOMPARE(requestsTo(kResetPasswordPath), 0);
        QVERIFY(!m_driver->openDialog());
        // The account on the server still has its former password.
        QCOMPARE(m_fixture->session.routes.account(SessionFixture::liLei().objectId)->password,
                 SessionFixture::liLei().password);
        return;
    }
    QTRY_VERIFY(m_driver->openDialog());
    QCOMPARE(m_driver->dialogItem(u"dialogTitle"_s)->property("text").toString(), u"密码重置成功"_s);
    QCOMPARE(m_driver->dialogItem(u"dialogContent"_s)->property("text").toString(),
             u"您的密码已成功重置，请重新登录"_s);
    QCOMPARE(m_driver->dialogItem(u"confirmButton"_s)->property("text").toString(), u"确定"_s);
    // Code and address trimmed, the password as typed.
    const auto requests = m_fixture->session.server.requestsTo(kResetPasswordPath);
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.constFirst().json().toObject();
    QCOMPARE(body.value("captcha"_L1).toString(), kResetCode);
    QCOMPARE(body.value("email"_L1).toString(), SessionFixture::liLei().email);
    QCOMPARE(body.value("newPassword"_L1).toString(), password);
    QCOMPARE(m_fixture->session.routes.account(SessionFixture::liLei().objectId)->password, password);
    // Just the message from sending the code; the reset itself reports through the dialog.
    QCOMPARE(m_snacks->messages().size(), 1);

    // A tap outside does not close it.
    QTest::mouseClick(m_root->window(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_root->waitFrames(2));
    QVERIFY(m_driver->openDialog());
}

// The passwords meet the form's rules, so the wrong code is the one thing left to refuse, and the
// server does that.
void TestForgotPasswordPage::serverRefusalKeepsTheSecondStep()
{
    QVERIFY(openResetPage());
    QVERIFY(reachResetStep());
    QVERIFY(fillResetStep(u"135790"_s, u"Abcdef12"_s, u"Abcdef12"_s));
    QVERIFY(m_driver->click(stepButton("mainButton")));

    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE(m_snacks->messages(), (QStringList{u"重置邮件已发送，请查收"_s, u"验证码错误"_s}));
    QCOMPARE(m_snacks->shown().constLast().color, kResetErrorColor);
    QCOMPARE(requestsTo(kResetPasswordPath), 1);
    QVERIFY(!m_driver->openDialog());
    QCOMPARE(controller()->step(), 1);
    QCOMPARE(m_driver->fieldText(u"codeField"_s), u"135790"_s);
}

// Cancel in the second step goes back one step instead of closing the page. The two passwords
// differ on purpose: unfinished input has to survive as well.
void TestForgotPasswordPage::cancelInTheSecondStepKeepsTheInputs()
{
    QVERIFY(openResetPage());
    QVERIFY(reachResetStep());
    QVERIFY(fillResetStep(u"111111"_s, u"Abcdef12"_s, u"Abcdef1"_s));

    QVERIFY(m_driver->click(stepButton("cancelButton")));
    QVERIFY2(controller(), "the page closed");
    QCOMPARE(controller()->step(), 0);
    QCOMPARE(m_root->routeNames(), (QStringList{AppRoutes::login(), AppRoutes::forgotPassword()}));
    QVERIFY(m_driver->item(u"emailStep"_s)->isVisible());
    // The spaces are still there: trimming applies to what is sent, not to the input.
    QCOMPARE(m_driver->fieldText(u"emailField"_s), u" "_s + SessionFixture::liLei().email + u" "_s);

    // A new code, and the second step shows what was typed there.
    QVERIFY(m_driver->click(stepButton("mainButton")));
    QTRY_COMPARE(controller()->step(), 1);
    // One request from reachResetStep() and one from the click above; going back does not reuse
    // the first code.
    QCOMPARE(requestsTo(kResetEmailPath), 2);
    QCOMPARE(m_driver->fieldText(u"codeField"_s), u"111111"_s);
    QCOMPARE(m_driver->fieldText(u"newPasswordField"_s), u"Abcdef12"_s);
    QCOMPARE(m_driver->fieldText(u"confirmationField"_s), u"Abcdef1"_s);
    // The controller must hold the text too, since a field could show it while the value to be
    // submitted was lost.
    QCOMPARE(controller()->confirmation(), u"Abcdef1"_s);

    // Tapping a step's title goes nowhere.
    QVERIFY(m_driver->click(u"emailStepHeader"_s));
    QCOMPARE(controller()->step(), 1);
}

void TestForgotPasswordPage::cancelInTheFirstStepClosesThePage()
{
    QVERIFY(openResetPage());
    QVERIFY(m_driver->typeInto(u"emailField"_s, u"li.lei@example.com"_s));
    QVERIFY(m_driver->click(stepButton("cancelButton")));

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    // The very page that was there before, uncovered and not rebuilt.
    QCOMPARE(m_driver->page(), m_signInPage.data());
    QCOMPARE(requestsTo(kResetEmailPath), 0);
}

// Leaves the page between a request and its answer. The answer must not reach a controller that is
// already destroyed.
void TestForgotPasswordPage::closedWhileSendingShowsNothing()
{
    QVERIFY(openResetPage());
    // The code's request is still out when the user leaves.
    m_fixture->session.server.on(u"POST"_s, kResetEmailPath, [](const FakeRequest &) {
        FakeResponse reply = FakeResponse::envelope(200, u"success"_s);
        // One second is meant to outlast the closing of the page, which the check of isLoading()
        // further down confirms.
        reply.delay = 1s;
        return reply;
    });
    QVERIFY(m_driver->typeInto(u"emailField"_s, SessionFixture::liLei().email));
    QVERIFY(m_driver->click(stepButton("mainButton")));
    // Leaving before the server has the request would test a different case.
    QTRY_COMPARE(requestsTo(kResetEmailPath), 1);
    // Turns null when the controller is deleted, which can be later than the route leaving the
    // stack.
    QPointer<ForgotPasswordPageController> closing = controller();
    QVERIFY(m_driver->click(stepButton("cancelButton")));
    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    QTRY_VERIFY(!closing);
    // The auth provider outlives the page and is still waiting, so the answer is certain to arrive
    // after the controller has gone.
    QVERIFY(m_root->auth()->isLoading());

    // The answer finds the page gone: no snack bar, nothing else moves.
    QTRY_VERIFY(!m_root->auth()->isLoading());
    // A few more frames, so that a late snack bar would be recorded before the list is checked.
    QVERIFY(m_root->waitFrames(3));
    QVERIFY(m_snacks->messages().isEmpty());
    QCOMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
}

void TestForgotPasswordPage::successDialog_data()
{
    QTest::addColumn<PasswordPageDriver::DialogClose>("way");
    QTest::addColumn<bool>("signsOut");

    QTest::newRow("its button signs out") << PasswordPageDriver::DialogClose::button << true;
    QTest::newRow("Enter signs out") << PasswordPageDriver::DialogClose::enter << true;
    QTest::newRow("Escape only closes it") << PasswordPageDriver::DialogClose::escape << false;
}

// The reset page works signed out, so a session is put in place behind it to give the sign-out
// something to clear. Closing with Escape must leave that session alone.
void TestForgotPasswordPage::successDialog()
{
    QFETCH(PasswordPageDriver::DialogClose, way);
    QFETCH(bool, signsOut);

    QVERIFY(openResetPage());
    // A session left on the device from an earlier sign-in.
    const auto issued = m_fixture->signInDirectly();
    // Without this entry at the start, finding none at the end would say nothing.
    QVERIFY(m_fixture->session.storage.getString(kResetUserEntry));
    QVERIFY(reachResetStep());
    QVERIFY(fillResetStep(kResetCode, u"Abcdef12"_s, u"Abcdef12"_s));
    QVERIFY(m_driver->click(stepButton("mainButton")));
    QTRY_VERIFY(m_driver->openDialog());

    QVERIFY(m_driver->closeDialog(way));
    QTRY_VERIFY(!m_driver->openDialog());

    if (!signsOut) {
        // Nothing is expected to happen here, so there is no event to wait for; the frames give an
        // unwanted sign-out time to show.
        QVERIFY(m_root->waitFrames(3));
        QCOMPARE(m_root->routeNames(), (QStringList{AppRoutes::login(), AppRoutes::forgotPassword()}));
        QCOMPARE(controller()->step(), 1);
        QCOMPARE(m_driver->fieldText(u"newPasswordField"_s), u"Abcdef12"_s);
        QCOMPARE(requestsTo(kResetLogoutPath), 0);
        QCOMPARE(m_fixture->session.api.token(), issued.session.token);
        QVERIFY(m_fixture->session.storage.getString(kResetUserEntry));
        return;
    }
    // A fresh sign-in page alone; the session's data gone, the server told with the old token.
    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    QVERIFY(m_root->waitUntilIdle());
    // Also true if the old page is deleted and the pointer null; the next check makes sure a
    // sign-in page is really there.
    QVERIFY(m_driver->page() != m_signInPage.data());
    QVERIFY(m_driver->controller<AuthPageController>());
    QVERIFY(m_fixture->session.api.token().isEmpty());
    QVERIFY(!m_fixture->session.storage.getString(kResetUserEntry));
    QVERIFY(!m_root->auth()->isLoggedIn());
    // Polled, since the request may arrive after the page has changed. It has to carry the old
    // token, already gone from the local session by then.
    QTRY_COMPARE(requestsTo(kResetLogoutPath), 1);
    QCOMPARE(m_fixture->session.server.requestsTo(kResetLogoutPath).constFirst().header("token"), issued.session.token);
    // The keys are gone after the local part of the sign-out. The wait below asks for at least two
    // removals, as the server part makes another.
    QVERIFY(!m_fixture->session.encryption.keysReady());
    // The server sign-out ends with its own key clearing; let it finish before the fixture goes.
    QTRY_VERIFY(m_secure->operations.count(u"remove:encryption_aes_key"_s) >= 2);
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a source file,
// not in a header.
BREVANT_TEST_MAIN(TestForgotPasswordPage)

#include "tst_forgot_password_page.moc"
