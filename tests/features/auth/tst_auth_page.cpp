/*
 * Operates the page in a window by mouse and keyboard and then looks at the fake server's
 * requests, the storage, the route stack and the snack bars. init() prepares only the server side,
 * so a test can set storage and site settings before showSignInPage() builds the root view. The
 * helpers look up the top page again on each call, because pushing or reopening changes it. Tests
 * that expect a request call reportReachableServer() first, since the page sends nothing without
 * an answered ping.
 */
#include "auth_session_fixture.h"
#include "core/api/api_service.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "features/auth/auth_page_controller.h"
#include "features/auth/auth_provider.h"
#include "qml_scene.h"
#include "root_view_fixture.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QAccessible>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The storage keys come from the controller's own constants, so the tests follow a renamed entry.
const auto kAuthPageAgreedKey = QString::fromLatin1(AuthPageController::kAgreedEntry);
const auto kAuthPageLastAccountKey = QString::fromLatin1(AuthPageController::kLastLoginAccountEntry);
const auto kAuthPageLoginPath = u"user/login"_s;
const auto kAuthPageRegisterPath = u"user/register"_s;
const auto kAuthPageAgreeFirstText = u"请先阅读并同意《用户协议》和《隐私政策》"_s;
const auto kAuthPageNoServerText = u"连接失败，请检查服务器配置"_s;
const QColor kAuthPageErrorColor = QColor::fromRgba(0xFFF56C6C);

// How the server address view reports a ping that did not answer.
enum class PingReport { never, failedWithNull, failedWithUndefined, answeredThenFailed };
} // namespace

Q_DECLARE_METATYPE(PingReport)

// The sign-in and registration page in the root view over the fake server:
// what it sends, what it stores, where it goes, and what it tells the user.
// The server address view is left out: the tests report its pings and
// addresses to the page's controller, as the view does.
class TestAuthPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void agreementComesFirst_data();
    void agreementComesFirst();
    void agreementIsRemembered();
    void noSuccessfulPingSendsNothing_data();
    void noSuccessfulPingSendsNothing();
    void signInRemembersTheAccountAndLeavesOnlyHome();
    void failedSignInShowsTheServersMessage();
    void registrationLeavesTheLastAccountAlone();
    void accountInput_data();
    void accountInput();
    void routeErrorShownOnceAfterTheFirstFrame_data();
    void routeErrorShownOnceAfterTheFirstFrame();
    void registrationFollowsTheSiteSetting();
    void everyChangeValidatesTheShownInputs();
    void registrationInputsMadeOnTheFirstSwitchAndKept();
    void submitWhileSigningInIsIgnored();
    void linksOpenTheirPages_data();
    void linksOpenTheirPages();
    void tabReachesEveryControlInReadingOrder();

private:
    // The root view, signed out, on the sign-in page the splash page opened.
    bool showSignInPage();
    // Replaces the stack with a sign-in page opened with `arguments`, as the account switcher does.
    bool reopenWith(const QVariant &arguments);
    bool waitUntilIdle() const;
    QQuickItem *topPage() const;
    AuthPageController *controller() const;
    QQuickItem *item(const char *objectName) const;
    void click(const char *objectName);
    void typeInto(const char *field, const QString &text);
    // Selects what the field holds and types `text` over it.
    void typeOver(const char *field, const QString &text);
    // What the server address view reports once the server answered its ping.
    void reportReachableServer();
    // Calls the controller from script, as the page's QML does.
    void callFromScript(const char *method, const QJSValueList &arguments);
    // Counts what has arrived so far. A zero means little straight after a click, so tests that
    // expect none let some frames pass first.
    int requestsTo(const QString &path) const { return int(m_fixture->session.server.requestsTo(path).size()); }
    QString storedText(const QString &key) const
    {
        // A missing entry reads as an empty text, so a comparison with an empty QString does not
        // tell "never stored" from "stored empty".
        return m_fixture->session.storage.getString(key).value_or(QString());
    }

    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<FakeClientConfigRoutes> m_configRoutes;
    std::unique_ptr<RootViewFixture> m_root;
    std::unique_ptr<SnackBarRecorder> m_snacks;
};

void TestAuthPage::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    // Registered on the server before a page exists, because the page fetches the site settings as
    // it opens.
    m_configRoutes = std::make_unique<FakeClientConfigRoutes>(m_fixture->session.server);
}

void TestAuthPage::cleanup()
{
    // Users go before what they use: the recorder watches the root view's window, the root view
    // was built from the fixture, and the config routes hold on to its server. Resetting an empty
    // pointer does nothing, so a test that stopped before showing the page is cleaned up as well.
    m_snacks.reset();
    m_root.reset();
    m_configRoutes.reset();
    m_fixture.reset();
}

bool TestAuthPage::showSignInPage()
{
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    if (!m_root->load()) return false;
    m_root->gate.open();
    // The route name can be there before the page's controller, and the tests need both.
    if (!QTest::qWaitFor([this] { return m_root->routeNames() == QStringList{AppRoutes::login()} && controller(); }))
        return false;
    // Clicks are aimed at an item's current position, so the page must have stopped moving.
    if (!waitUntilIdle()) return false;
    // The recorder needs the window and therefore comes after load(). Messages shown before this
    // point are not in its list.
    m_snacks = std::make_unique<SnackBarRecorder>(m_root->window());
    // Items get active focus only in an active window, and typeInto() insists on it.
    m_root->window()->requestActivate();
    return QTest::qWaitForWindowActive(m_root->window());
}

bool TestAuthPage::reopenWith(const QVariant &arguments)
{
    // The old and the new page have the same route name, so only a changed page pointer shows that
    // the replacement has happened.
    QQuickItem *previous = topPage();
    if (!replaceRootStack(AppRoutes::login(), arguments, this)) return false;
    return QTest::qWaitFor([this, previous] { return topPage() != previous && controller(); }) && waitUntilIdle();
}

bool TestAuthPage::waitUntilIdle() const
{
    NavigatorState *root = m_root->rootNavigator();
    // Returns false if the stack view is still busy when qWaitFor's default timeout runs out.
    return QTest::qWaitFor([root] { return !root->stackView()->property("busy").toBool(); });
}

QQuickItem *TestAuthPage::topPage() const
{
    // There is no root view until showSignInPage() has run.
    NavigatorState *root = m_root ? m_root->rootNavigator() : nullptr;
    return root ? root->pageAt(root->depth() - 1) : nullptr;
}

AuthPageController *TestAuthPage::controller() const
{
    QQuickItem *page = topPage();
    // Null while the page is still without its controller, which is why the waits above use it as
    // their condition.
    return page ? page->findChild<AuthPageController *>() : nullptr;
}

QQuickItem *TestAuthPage::item(const char *objectName) const
{
    QQuickItem *page = topPage();
    // Null also when the page has not created the item yet; the test of the registration inputs
    // relies on that.
    return page ? page->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
}

void TestAuthPage::click(const char *objectName)
{
    QQuickItem *target = item(objectName);
    // A failed check in a helper is recorded, but it returns only from the helper, so the calling
    // test goes on to its next statement.
    QVERIFY2(target && target->isVisible(), objectName);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_root->window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestAuthPage::typeInto(const char *field, const QString &text)
{
    QQuickItem *editor = item(field) ? item(field)->findChild<QQuickItem *>(u"fieldEditor"_s) : nullptr;
    QVERIFY2(editor, field);
    // Keys are sent to the window and reach whichever item has the focus, so without this the text
    // could land in another field.
    editor->forceActiveFocus();
    QVERIFY(editor->hasActiveFocus());
    QmlScene::typeText(m_root->window(), text);
}

void TestAuthPage::typeOver(const char *field, const QString &text)
{
    // With an empty text this only focuses the editor. Ctrl+A then selects the old content, and
    // the first typed character replaces it.
    typeInto(field, {});
    QTest::keyClick(m_root->window(), Qt::Key_A, Qt::ControlModifier);
    QmlScene::typeText(m_root->window(), text);
}

void TestAuthPage::reportReachableServer()
{
    // The address goes first and the ping result second, so the result belongs to this address. A
    // number means that the server answered, while null and undefined are what the failure rows
    // send.
    callFromScript("onServerConfigChanged", {m_fixture->session.server.host(), false});
    callFromScript("onPingResult", {12});
}

void TestAuthPage::callFromScript(const char *method, const QJSValueList &arguments)
{
    // The controller's own engine is used so that arguments arrive as script values. That lets a
    // test pass null and undefined to the method, just as QML can.
    QJSEngine *engine = qjsEngine(controller());
    QVERIFY(engine);
    QJSValue function = engine->toScriptValue(controller()).property(QString::fromLatin1(method));
    // A misspelt name, or a method that is not exposed to QML, gives a value that cannot be called
    // and fails here.
    QVERIFY(function.isCallable());
    const QJSValue result = function.callWithInstance(engine->toScriptValue(controller()), arguments);
    // An exception thrown in the call comes back as an error value and would go unnoticed without
    // this check.
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
}

void TestAuthPage::agreementComesFirst_data()
{
    QTest::addColumn<bool>("registering");

    QTest::newRow("sign-in") << false;
    QTest::newRow("registration") << true;
}

void TestAuthPage::agreementComesFirst()
{
    QFETCH(bool, registering);

    QVERIFY(showSignInPage());
    reportReachableServer();
    AuthPageController *page = controller();
    if (registering) click("modeSwitch");
    // Confirms that the click took effect, so that the registration row does not quietly test the
    // sign-in again.
    QCOMPARE(page->registerMode(), registering);
    QVERIFY(!page->agreed());

    // The inputs are empty, yet no message shows under them: nothing was validated.
    click("submitButton");
    QTRY_COMPARE(m_snacks->messages(), QStringList{kAuthPageAgreeFirstText});
    QCOMPARE(m_snacks->shown().constFirst().color, kAuthPageErrorColor);
    QCOMPARE(page->accountError(), QString());
    QCOMPARE(page->nicknameError(), QString());
    QCOMPARE(page->passwordError(), QString());
    // Gives a request sent by mistake a chance to arrive before the counts are read. Both paths
    // are checked in both rows, so one sent for the wrong mode shows up too.
    QVERIFY(m_root->waitFrames(2));
    QCOMPARE(requestsTo(kAuthPageLoginPath), 0);
    QCOMPARE(requestsTo(kAuthPageRegisterPath), 0);
}

void TestAuthPage::agreementIsRemembered()
{
    // Stored before the page is built, because the test is about the state in which it opens.
    m_fixture->session.storage.setBool(kAuthPageAgreedKey, true);
    QVERIFY(showSignInPage());
    QVERIFY(controller()->agreed());
    QVERIFY(item("agreementCheckBox")->property("checked").toBool());

    click("agreementCheckBox");
    QVERIFY(!controller()->agreed());
    // The optional tells a stored false from a removed entry, which would give no value at all.
    QCOMPARE(m_fixture->session.storage.getBool(kAuthPageAgreedKey), std::optional(false));
    click("agreementCheckBox");
    QVERIFY(controller()->agreed());
    QCOMPARE(m_fixture->session.storage.getBool(kAuthPageAgreedKey), std::optional(true));

    // The next opening starts checked.
    QVERIFY(reopenWith({}));
    QVERIFY(controller()->agreed());
}

void TestAuthPage::noSuccessfulPingSendsNothing_data()
{
    QTest::addColumn<PingReport>("report");

    QTest::newRow("no ping reported") << PingReport::never;
    QTest::newRow("ping failed: null") << PingReport::failedWithNull;
    QTest::newRow("ping failed: undefined") << PingReport::failedWithUndefined;
    QTest::newRow("the last of two pings failed") << PingReport::answeredThenFailed;
}

void TestAuthPage::noSuccessfulPingSendsNothing()
{
    QFETCH(PingReport, report);

    m_fixture->session.storage.setBool(kAuthPageAgreedKey, true);
    QVERIFY(showSignInPage());
    // Kept for the comparison at the end. The address reported next is a different one, so
    // applying it would show.
    const QString hostBefore = m_fixture->session.api.host();
    callFromScript("onServerConfigChanged", {u"127.0.0.1:1"_s, false});
    switch (report) {
    case PingReport::never:
        break;
    case PingReport::failedWithNull:
        callFromScript("onPingResult", {QJSValue(QJSValue::NullValue)});
        break;
    case PingReport::failedWithUndefined:
        callFromScript("onPingResult", {QJSValue(QJSValue::UndefinedValue)});
        break;
    // Only the latest result counts: the answer of 8 must be forgotten once null follows it.
    case PingReport::answeredThenFailed:
        callFromScript("onPingResult", {8});
        callFromScript("onPingResult", {QJSValue(QJSValue::NullValue)});
        break;
    }
    // Agreement and inputs are all valid, which leaves the missing ping answer as the only reason
    // to send nothing.
    controller()->setAccount(SessionFixture::liLei().account);
    controller()->setPassword(SessionFixture::liLei().password);

    click("submitButton");
    QTRY_COMPARE(m_snacks->messages(), QStringList{kAuthPageNoServerText});
    // The snack bar alone does not prove that no request followed it, so two more frames are
    // allowed for one to arrive.
    QVERIFY(m_root->waitFrames(2));
    QCOMPARE(requestsTo(kAuthPageLoginPath), 0);
    // The address the view reported is not applied either.
    QCOMPARE(m_fixture->session.api.host(), hostBefore);
    QCOMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
}

void TestAuthPage::signInRemembersTheAccountAndLeavesOnlyHome()
{
    // A different name is stored first, so finding "li.lei" there later proves that the sign-in
    // wrote it.
    m_fixture->session.storage.setString(kAuthPageLastAccountKey, u"someone.else"_s);
    QVERIFY(showSignInPage());
    // Opened over another page: the sign-in removes both.
    QVERIFY(m_root->rootNavigator());
    // The result of the pushed page is of no interest, so the task gets an empty handler instead
    // of being waited for.
    QCoro::connect(m_root->rootNavigator()->pushNamed(AppRoutes::login()), this, [](const QVariant &) {});
    QTRY_COMPARE(m_root->routeNames(), (QStringList{AppRoutes::login(), AppRoutes::login()}));
    QTRY_VERIFY(controller() && controller()->account() == u"someone.else"_s);
    QVERIFY(waitUntilIdle());
    // Created only now because controller() follows the top page; made earlier, the spy would
    // watch the page underneath.
    QSignalSpy stopPing(controller(), &AuthPageController::serverPingStopRequested);

    // The REST client points elsewhere until the page applies the address the view reached.
    m_fixture->refuseConnections();
    reportReachableServer();
    click("agreementCheckBox");
    // The spaces are kept in the controller, as the check below shows, but the request and the
    // stored account must hold "li.lei" without them.
    typeOver("accountField", u" li.lei "_s);
    typeInto("passwordField", SessionFixture::liLei().password);
    QCOMPARE(controller()->account(), u" li.lei "_s);
    click("submitButton");

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::home()});
    const auto logins = m_fixture->session.server.requestsTo(kAuthPageLoginPath);
    // Read after home has appeared, so the sign-in is complete and a second request would be
    // counted.
    QCOMPARE(logins.size(), 1);
    const QJsonObject body = logins.constFirst().json().toObject();
    QCOMPARE(body.value("account"_L1).toString(), u"li.lei"_s);
    QCOMPARE(body.value("password"_L1).toString(), SessionFixture::liLei().password);
    // The client was pointed elsewhere above, so this equality can only come from the page
    // applying the reported address. The next check covers the saved copy of it.
    QCOMPARE(m_fixture->session.api.host(), m_fixture->session.server.host());
    QCOMPARE(storedText(u"serverHost"_s), m_fixture->session.server.host());
    QCOMPARE(storedText(kAuthPageLastAccountKey), u"li.lei"_s);
    QCOMPARE(stopPing.size(), 1);
    QVERIFY(m_root->auth()->isLoggedIn());
    QVERIFY(m_snacks->messages().isEmpty());
}

void TestAuthPage::failedSignInShowsTheServersMessage()
{
    m_fixture->session.storage.setBool(kAuthPageAgreedKey, true);
    // The account input is filled from this entry, so the test needs to type only the password.
    m_fixture->session.storage.setString(kAuthPageLastAccountKey, u"li.lei"_s);
    QVERIFY(showSignInPage());
    reportReachableServer();
    // Spaces around the password are part of it: this one is wrong.
    const QString spaced = u" "_s + SessionFixture::liLei().password;
    typeInto("passwordField", spaced);
    // Submits with Enter from the password field instead of the button.
    QTest::keyClick(m_root->window(), Qt::Key_Return);

    QTRY_COMPARE(m_snacks->messages(), QStringList{u"账号或密码错误"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, kAuthPageErrorColor);
    const auto logins = m_fixture->session.server.requestsTo(kAuthPageLoginPath);
    QCOMPARE(logins.size(), 1);
    // The leading space must reach the server; if the page trimmed it, the password would be right
    // and the sign-in would succeed.
    QCOMPARE(logins.constFirst().json().toObject().value("password"_L1).toString(), spaced);
    // The inputs stay as typed; the page stays, usable again.
    QCOMPARE(controller()->account(), u"li.lei"_s);
    QCOMPARE(controller()->password(), spaced);
    QCOMPARE(item("passwordField")->property("text").toString(), spaced);
    // If loading stayed on after the failure, the user could not try again.
    QVERIFY(!controller()->isLoading());
    QCOMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    QCOMPARE(storedText(kAuthPageLastAccountKey), u"li.lei"_s);
}

void TestAuthPage::registrationLeavesTheLastAccountAlone()
{
    m_fixture->session.storage.setBool(kAuthPageAgreedKey, true);
    m_fixture->session.storage.setString(kAuthPageLastAccountKey, u"li.lei"_s);
    QVERIFY(showSignInPage());
    reportReachableServer();
    // An account typed before switching stays in its input, unused by the registration.
    typeOver("accountField", u"13900139000"_s);
    click("modeSwitch");
    QVERIFY(controller()->registerMode());
    QCOMPARE(controller()->account(), u"13900139000"_s);
    typeInto("nicknameField", u" Han Meimei "_s);
    typeInto("phoneField", u"13900139000 "_s);
    typeInto("emailField", u" han.meimei@example.com"_s);
    typeInto("passwordField", u"Pass 2025"_s);
    // The password input goes by the same object name in both modes, but what is typed in
    // registration belongs to registerPassword and must not leak into the sign-in's password.
    QCOMPARE(controller()->password(), QString());
    QCOMPARE(controller()->registerPassword(), u"Pass 2025"_s);
    click("submitButton");

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::home()});
    QCOMPARE(requestsTo(kAuthPageLoginPath), 0);
    const auto registrations = m_fixture->session.server.requestsTo(kAuthPageRegisterPath);
    QCOMPARE(registrations.size(), 1);
    const QJsonObject body = registrations.constFirst().json().toObject();
    // Nickname, phone and e-mail were typed with outer spaces and are sent without them. The
    // password goes out exactly as typed, with its inner space.
    QCOMPARE(body.value("nickname"_L1).toString(), u"Han Meimei"_s);
    QCOMPARE(body.value("phone"_L1).toString(), u"13900139000"_s);
    QCOMPARE(body.value("email"_L1).toString(), u"han.meimei@example.com"_s);
    QCOMPARE(body.value("password"_L1).toString(), u"Pass 2025"_s);
    // Neither the registered phone number nor the account typed before the switch may replace the
    // stored name.
    QCOMPARE(storedText(kAuthPageLastAccountKey), u"li.lei"_s);
}

void TestAuthPage::accountInput_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("storedAfter");

    const QString last = u"li.lei"_s;
    const QString chosen = u"13900139000"_s;
    // A null QString in the first column means that the entry is removed, and a null QVariant that
    // the page is opened without arguments.
    QTest::newRow("the last sign-in") << last << QVariant() << last << last;
    QTest::newRow("prefilled: wins and is stored")
        << last << QVariant(QVariantMap{{u"prefillAccount"_s, chosen}, {u"isShowBackBtn"_s, false}}) << chosen
        << chosen;
    QTest::newRow("prefilled, nothing stored")
        << QString() << QVariant(QVariantMap{{u"prefillAccount"_s, chosen}}) << chosen << chosen;
    // An empty prefill counts as none: "li.lei" is shown and stays stored.
    QTest::newRow("empty prefill: the last sign-in")
        << last << QVariant(QVariantMap{{u"prefillAccount"_s, QString()}}) << last << last;
    QTest::newRow("nothing") << QString() << QVariant() << QString() << QString();
}

void TestAuthPage::accountInput()
{
    QFETCH(QString, stored);
    QFETCH(QVariant, arguments);
    QFETCH(QString, shown);
    QFETCH(QString, storedAfter);

    QVERIFY(showSignInPage());
    // isNull() and not isEmpty(), because null is the rows' mark for "no entry" and an empty text
    // would be a stored value.
    if (stored.isNull())
        m_fixture->session.storage.remove(kAuthPageLastAccountKey);
    else
        m_fixture->session.storage.setString(kAuthPageLastAccountKey, stored);
    // The entry is changed while the first page is open, so it is the second opening that has to
    // read it.
    QVERIFY(reopenWith(arguments));

    QCOMPARE(controller()->account(), shown);
    // The controller and the visible field are compared separately, since a broken binding would
    // leave only one of them right.
    QCOMPARE(item("accountField")->property("text").toString(), shown);
    QCOMPARE(storedText(kAuthPageLastAccountKey), storedAfter);
    // Filled in, not typed: no messages yet.
    QCOMPARE(controller()->passwordError(), QString());
}

void TestAuthPage::routeErrorShownOnceAfterTheFirstFrame_data()
{
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QStringList>("messages");

    const QString refused = u"无法连接服务器，请检查服务器地址后重新登录"_s;
    QTest::newRow("an error text") << QVariant(QVariantMap{{u"errorMessage"_s, refused}}) << QStringList{refused};
    // An empty error text must not produce an empty snack bar.
    QTest::newRow("an empty error text") << QVariant(QVariantMap{{u"errorMessage"_s, QString()}}) << QStringList();
    QTest::newRow("no arguments") << QVariant() << QStringList();
}

void TestAuthPage::routeErrorShownOnceAfterTheFirstFrame()
{
    QFETCH(QVariant, arguments);
    QFETCH(QStringList, messages);

    QVERIFY(showSignInPage());
    // The frame count before the reopening is the baseline. If it is 10, a message recorded with
    // framesBefore of 10 came too early, and 11 is the first that passes.
    const int framesAtOpening = m_snacks->frames();
    QVERIFY(reopenWith(arguments));
    // Waiting several frames leaves time for a second, unwanted showing, which would make the list
    // below longer than expected.
    QVERIFY(m_root->waitFrames(4));

    QCOMPARE(m_snacks->messages(), messages);
    for (const SnackBarRecorder::Shown &shown : m_snacks->shown()) {
        QVERIFY2(shown.framesBefore > framesAtOpening, "shown before the page's first frame");
        QCOMPARE(shown.color, kAuthPageErrorColor);
    }
}

void TestAuthPage::registrationFollowsTheSiteSetting()
{
    // Set before the page opens, so its first fetch already gets the refusal.
    m_configRoutes->setConfig(QJsonObject{{u"allowRegister"_s, false}});
    QVERIFY(showSignInPage());
    // The page fetched the settings when it opened.
    QTRY_VERIFY(!controller()->allowRegister());
    QVERIFY(!item("modeSwitch")->isVisible());

    // A later fetch that allows it shows the link at once.
    m_configRoutes->setConfig(QJsonObject{{u"allowRegister"_s, true}});
    // Loads through the root view's config service without reopening the page, so the link can
    // appear only if the page follows the service's changes.
    QCoro::connect(m_root->clientConfig->load(), this, [] {});
    QTRY_VERIFY(item("modeSwitch")->isVisible());
    QCOMPARE(item("modeSwitch")->property("text").toString(), u"没有账号？去注册"_s);

    // In registration mode the way back stays whatever the site says.
    click("modeSwitch");
    m_configRoutes->setConfig(QJsonObject{{u"allowRegister"_s, false}});
    QCoro::connect(m_root->clientConfig->load(), this, [] {});
    // The wait is on the controller because the link is visible both before and after this change
    // and would not show that the new setting has arrived.
    QTRY_VERIFY(!controller()->allowRegister());
    QVERIFY(item("modeSwitch")->isVisible());
    QCOMPARE(item("modeSwitch")->property("text").toString(), u"已有账号？去登录"_s);
    click("modeSwitch");
    QVERIFY(!controller()->registerMode());
    // Back in sign-in mode the site's refusal applies again, so the link that was just clicked
    // disappears.
    QVERIFY(!item("modeSwitch")->isVisible());
}

void TestAuthPage::everyChangeValidatesTheShownInputs()
{
    m_configRoutes->setConfig(QJsonObject{{u"passwordMinLen"_s, 8}});
    QVERIFY(showSignInPage());
    // Typing has to wait until the minimum of 8 is loaded, or the page could still be checking
    // against another value.
    QTRY_COMPARE(m_root->clientConfig->config().passwordMinLen, 8);

    // One keystroke in the password: the empty account complains too.
    typeInto("passwordField", u"1234567"_s);
    QCOMPARE(controller()->accountError(), u"请输入账号"_s);
    // Seven characters are below the site's minimum, but the sign-in does not apply it and shows
    // no message.
    QCOMPARE(controller()->passwordError(), QString());
    QCOMPARE(item("accountField")->property("errorText").toString(), u"请输入账号"_s);

    // Registration: the site's shortest length, and every shown input checked at the next change.
    click("modeSwitch");
    // Switching the mode clears the messages that typing had produced; the registration inputs are
    // not checked until the next change.
    QCOMPARE(controller()->accountError(), QString());
    typeInto("passwordField", u"1234567"_s);
    QCOMPARE(controller()->passwordError(), u"密码长度至少8位"_s);
    QCOMPARE(controller()->nicknameError(), u"请输入昵称"_s);
    QCOMPARE(controller()->phoneError(), u"请输入手机号"_s);
    QCOMPARE(controller()->emailError(), u"请输入邮箱"_s);
    // The account input is hidden in registration mode, so it is left out of the check although it
    // is still empty.
    QCOMPARE(controller()->accountError(), QString());
    // The text is added to the seven characters already there, and "12345678" just meets the
    // minimum of 8.
    typeInto("passwordField", u"8"_s);
    QCOMPARE(controller()->passwordError(), QString());
    QCOMPARE(item("passwordField")->property("errorText").toString(), QString());
}

// The sign-in opens first and alone: the registration's inputs are made when
// the user first switches to it, and keep what was typed across switches.
void TestAuthPage::registrationInputsMadeOnTheFirstSwitchAndKept()
{
    QVERIFY(showSignInPage());
    for (const char *name : {"nicknameField", "phoneField", "emailField"})
        QVERIFY2(!item(name), name);

    click("modeSwitch");
    QTRY_VERIFY(controller()->registerMode());
    for (const char *name : {"nicknameField", "phoneField", "emailField"})
        QTRY_VERIFY2(item(name) && item(name)->isVisible(), name);
    // Unlike the registration inputs before the first switch, the account input still exists here
    // and is only hidden.
    QVERIFY(!item("accountField")->isVisible());
    typeInto("nicknameField", u"韩梅梅"_s);
    typeInto("emailField", u"han.meimei@example.com"_s);

    click("modeSwitch");
    QTRY_VERIFY(!controller()->registerMode());
    QTRY_VERIFY(item("accountField")->isVisible());
    // Either hiding or removing the input would do here; what matters is that its text is back
    // after the next switch.
    QVERIFY(!item("nicknameField") || !item("nicknameField")->isVisible());

    click("modeSwitch");
    QTRY_VERIFY(item("nicknameField") && item("nicknameField")->isVisible());
    QCOMPARE(item("nicknameField")->property("text").toString(), u"韩梅梅"_s);
    QCOMPARE(item("emailField")->property("text").toString(), u"han.meimei@example.com"_s);
    // The text must survive in the controller as well, since the field alone could show it while
    // the controller had lost it.
    QCOMPARE(controller()->nickname(), u"韩梅梅"_s);
}

void TestAuthPage::submitWhileSigningInIsIgnored()
{
    m_fixture->session.storage.setBool(kAuthPageAgreedKey, true);
    QVERIFY(showSignInPage());
    reportReachableServer();
    controller()->setAccount(SessionFixture::liLei().account);
    controller()->setPassword(SessionFixture::liLei().password);

    // The button and Enter in the password field, pressed before the first answer.
    controller()->submit();
    // No events are processed between submit() and this check, so loading must begin within the
    // call itself.
    QVERIFY(controller()->isLoading());
    QVERIFY(!item("loadingButton")->isEnabled());
    // Only moves the focus to the field, leaving the password unchanged for the Enter that
    // follows.
    typeInto("passwordField", {});
    QTest::keyClick(m_root->window(), Qt::Key_Return);
    controller()->submit();

    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::home()});
    // Counted once home is reached: the first submit got through, and neither the Enter nor the
    // second call added a request.
    QCOMPARE(requestsTo(kAuthPageLoginPath), 1);
}

void TestAuthPage::linksOpenTheirPages_data()
{
    // A byte array, because click() takes a const char pointer.
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("route");

    QTest::newRow("password reset") << QByteArray("forgotPasswordLink") << AppRoutes::forgotPassword();
    QTest::newRow("user agreement") << QByteArray("agreementTermsLink") << AppRoutes::termsOfService();
    QTest::newRow("privacy policy") << QByteArray("agreementPrivacyLink") << AppRoutes::privacyPolicy();
}

void TestAuthPage::linksOpenTheirPages()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, route);

    QVERIFY(showSignInPage());
    click(link.constData());
    // Above the sign-in page, which stays with what was typed.
    QTRY_COMPARE(m_root->routeNames(), (QStringList{AppRoutes::login(), route}));
}

// The keyboard walks the page top to bottom, each control once, the
// password's eye and the network scan included; what it lands on says its
// name to a screen reader.
void TestAuthPage::tabReachesEveryControlInReadingOrder()
{
    QVERIFY(showSignInPage());
    QStringList expected{u"账号"_s, u"密码"_s, u"显示密码"_s, u"服务器地址"_s, u"扫描局域网服务器"_s, u"使用HTTPS"_s};
    // The link depends on the site setting, so the walk is 13 stops long with it and 12 without.
    if (item("modeSwitch")->isVisible()) expected.append(u"没有账号？去注册"_s);
    expected += QStringList{u"找回密码"_s,     u"已阅读并同意《用户协议》和《隐私政策》"_s, u"《用户协议》"_s,
                            u"《隐私政策》"_s, u"前往【Brevant】官网，下载服务端软件"_s,    u"登录"_s};

    QAccessible::setActive(true);
    // The guard switches accessibility off again on every way out, including a failed comparison,
    // so later tests do not inherit it.
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QQuickWindow *window = m_root->window();
    // The walk starts inside the first input, so the account is recorded before Tab has been
    // pressed once.
    item("accountField")->findChild<QQuickItem *>(u"fieldEditor"_s)->forceActiveFocus(Qt::TabFocusReason);
    QStringList reached;
    for (qsizetype step = 0; step < expected.size(); ++step) {
        QQuickItem *focused = window->activeFocusItem();
        QAccessibleInterface *node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        // A stop without focus or without an accessible node adds an empty name. The list keeps
        // its length, and the comparison shows at which step the walk went wrong.
        reached.append(node ? node->text(QAccessible::Name) : QString());
        QTest::keyClick(window, Qt::Key_Tab);
    }
    QCOMPARE(reached, expected);
}

BREVANT_TEST_MAIN(TestAuthPage)

#include "tst_auth_page.moc"
