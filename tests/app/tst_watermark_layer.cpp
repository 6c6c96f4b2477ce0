/*
 * Checks the watermark in two ways: the text rule alone, through a static function run over a
 * table of users, and a live layer fed by a fake server and a session. The live test is one
 * sequence in which each step starts from the state the previous one left, so its steps can't be
 * reordered. Configuration comes first, then sign-in, sign-out and a second configuration that
 * turns the watermark off.
 */
#include "../core/models/json_literal.h"
#include "app/watermark_layer.h"
#include "auth_session_fixture.h"
#include "core/models/user_model.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "run_task.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Returns an optional so that a row's value has the exact type of the "user" column. Phone and
// e-mail are optional too, which lets a row tell an absent value from a blank one.
std::optional<UserModel> watermarkUser(const QString &nickname, std::optional<QString> phone,
                                       std::optional<QString> email)
{
    UserModel user;
    user.objectId = u"u-1"_s;
    user.nickname = nickname;
    user.phone = std::move(phone);
    user.email = std::move(email);
    return user;
}
} // namespace

// The window-wide watermark: its text from the signed-in user or the site
// name, and whether it shows at all, as the site's configuration and the
// session change.
class TestWatermarkLayer : public QObject
{
    Q_OBJECT

private slots:
    void watermarkText_data();
    void watermarkText();
    void followsTheConfigurationAndTheSession();
};

void TestWatermarkLayer::watermarkText_data()
{
    QTest::addColumn<std::optional<UserModel>>("user");
    QTest::addColumn<QString>("expected");

    const std::optional<QString> none;
    QTest::newRow("no user: the site name") << std::optional<UserModel>() << u"Acme"_s;
    QTest::newRow("nickname and phone, one space")
        << watermarkUser(u"李雷"_s, u"13800138000"_s, u"li@example.com"_s) << u"李雷 13800138000"_s;
    QTest::newRow("nickname alone") << watermarkUser(u"李雷"_s, none, none) << u"李雷"_s;
    QTest::newRow("blank nickname, e-mail only")
        << watermarkUser(u"   "_s, none, u"li@example.com"_s) << u"li@example.com"_s;
    QTest::newRow("phone wins over e-mail") << watermarkUser(u""_s, u"139"_s, u"li@example.com"_s) << u"139"_s;
    QTest::newRow("blank phone falls to e-mail")
        << watermarkUser(u"Li"_s, u"  "_s, u" li@example.com "_s) << u"Li li@example.com"_s;
    QTest::newRow("surrounding spaces trimmed") << watermarkUser(u"  Li Lei \t"_s, u" 139 "_s, none) << u"Li Lei 139"_s;
    QTest::newRow("nothing to show: the site name") << watermarkUser(u" "_s, u""_s, u" "_s) << u"Acme"_s;
}

void TestWatermarkLayer::watermarkText()
{
    QFETCH(std::optional<UserModel>, user);
    QFETCH(QString, expected);
    QCOMPARE(WatermarkLayer::watermarkText(user, u"Acme"_s), expected);
}

void TestWatermarkLayer::followsTheConfigurationAndTheSession()
{
    AuthSessionFixture fixture;
    QVERIFY(fixture.start());
    FakeClientConfigRoutes configRoutes(fixture.session.server);
    ClientConfigService clientConfig(fixture.session.api);
    WatermarkLayer layer(clientConfig);
    // Attached before the first load, so the count of 1 below covers everything that load changed:
    // switch, font size and site name together give one signal.
    QSignalSpy changes(&layer, &WatermarkLayer::changed);

    // No configuration has arrived: the default has the watermark off.
    QVERIFY(!layer.enabled());

    configRoutes.setConfig(jsonObject(R"({"siteName": "Acme", "watermark": {"enabled": true, "fontSize": 18}})"));
    runTask(clientConfig.load());
    QVERIFY(layer.enabled());
    QCOMPARE(layer.config().fontSize, 18.0);
    QCOMPARE(layer.text(), u"Acme"_s);
    QCOMPARE(changes.count(), 1);

    // Signed in: the user's name and phone number, as the session's check restores them.
    fixture.signInDirectly();
    const std::unique_ptr<AuthProvider> auth = fixture.makeProvider();
    layer.setAuth(auth.get());
    runTask(auth->waitForAuthCheck());
    QCOMPARE(layer.text(), u"李雷 13800138000"_s);

    // Signed out (locally, as an account switch does: no server request is left running).
    changes.clear();
    // The provider stays attached and setAuth isn't called again, so the return to the site name
    // has to come from the session's own change.
    runTask(auth->logoutForSwitch(nullptr));
    // Only a lower bound: signing out may signal more than once.
    QVERIFY(changes.count() >= 1);
    QCOMPARE(layer.text(), u"Acme"_s);

    configRoutes.setConfig(jsonObject(R"({"siteName": "Acme", "watermark": {"enabled": false}})"));
    runTask(clientConfig.load());
    QVERIFY(!layer.enabled());
}

BREVANT_TEST_MAIN(TestWatermarkLayer)
#include "tst_watermark_layer.moc"
