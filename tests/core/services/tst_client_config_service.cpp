/*
 * Drives ClientConfigService::load() against a fake server and judges it by what can be seen from
 * outside: the config it holds, its configChanged signal, the log and the number of requests sent.
 * A test prepares the reply in the fake routes, lets runTask() wait for the load, and compares
 * describe() strings of the actual and expected records. Tests of refused loads first take over a
 * known non-default config, because a service still holding its defaults could not show whether a
 * refusal kept the old values or reset them. The fixture owns the server and the API object that
 * the routes and the service are built on, so it has to outlive both.
 */
#include "../models/json_literal.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Searched for as a part of each captured log. Many tests check that it is absent, and those
// checks would pass without meaning if the service's wording changed and this text did not.
const auto kFailureLog = u"拉取客户端配置失败"_s;

// Every field on one line, so a failing row shows what differs.
QString describe(const ClientConfig &config)
{
    const WatermarkConfig &w = config.watermark;
    // The brackets around imageUrl make stray spaces visible. A null and an empty imageUrl both
    // print as [], so the comparison treats them as equal. A field missing from this text is not
    // compared by any test that relies on it.
    return u"siteName=%1 allowRegister=%2 passwordMinLen=%3 | enabled=%4 fontSize=%5 gap=%6 imageUrl=[%7] "
           "imageSize=%8 showText=%9"_s.arg(config.siteName)
               .arg(config.allowRegister)
               .arg(config.passwordMinLen)
               .arg(w.enabled)
               .arg(w.fontSize)
               .arg(w.gap)
               .arg(w.imageUrl)
               .arg(w.imageSize)
               .arg(w.showText);
}

// The built-in values, spelled out rather than taken from the records themselves.
ClientConfig defaults()
{
    // All nine fields that describe() prints are set here, so a changed default in ClientConfig or
    // WatermarkConfig shows up as a failing row instead of changing the expectation along with it.
    ClientConfig config;
    config.siteName = u"Brevant"_s;
    config.allowRegister = true;
    config.passwordMinLen = 6;
    config.watermark.enabled = false;
    config.watermark.fontSize = 14.0;
    config.watermark.gap = 120.0;
    config.watermark.imageUrl = QString();
    config.watermark.imageSize = 80.0;
    config.watermark.showText = true;
    return config;
}

// Gives the expected record after clamping, not the values sent. The three sizes have the same
// type, so a swapped pair compiles: the order is fontSize, gap, imageSize. The image path and
// showText stay at their defaults.
ClientConfig withWatermark(qreal fontSize, qreal gap, qreal imageSize, bool enabled = false)
{
    ClientConfig config = defaults();
    config.watermark.enabled = enabled;
    config.watermark.fontSize = fontSize;
    config.watermark.gap = gap;
    config.watermark.imageSize = imageSize;
    return config;
}
} // namespace

// The site-wide settings against the fake server: the records' defaults and
// clamps, a wrongly typed key refusing the whole record, one request for loads
// that overlap, and failed or refused loads that change nothing.
class TestClientConfigService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name ending in _data and runs it once per row,
    // with init() and cleanup() around each row. Rename both together, or the rows are lost.
    void readsTheServersSettings_data();
    void readsTheServersSettings();
    void aWronglyTypedKeyRefusesTheWholeRecord_data();
    void aWronglyTypedKeyRefusesTheWholeRecord();
    void otherRepliesChangeNothing_data();
    void otherRepliesChangeNothing();
    void overlappingLoadsSendOneRequest();
    void oneAttemptWithTheSessionsCredentials();
    void listenersAndQmlHearEverySuccessfulLoad();
    void aServiceGoneWhileLoadingStopsQuietly_data();
    void aServiceGoneWhileLoadingStopsQuietly();
    void noServerAddressNoRequest();

private:
    // Loads "Acme" so that a later refused load has something to keep.
    void loadKnownConfig();

    // Members are destroyed in reverse order, so the service and the routes go before the fixture
    // even without cleanup().
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<FakeClientConfigRoutes> m_routes;
    std::unique_ptr<ClientConfigService> m_service;
};

void TestClientConfigService::init()
{
    m_fixture = std::make_unique<SessionFixture>();
    // A failure returns from init() at once and leaves m_routes and m_service null, which the
    // resets in cleanup() accept.
    QVERIFY(m_fixture->start());
    m_routes = std::make_unique<FakeClientConfigRoutes>(m_fixture->server);
    m_service = std::make_unique<ClientConfigService>(m_fixture->api);
}

void TestClientConfigService::cleanup()
{
    // The service may already be gone here, as one test destroys it itself; resetting an empty
    // pointer does nothing.
    m_service.reset();
    m_routes.reset();
    m_fixture.reset();
}

void TestClientConfigService::loadKnownConfig()
{
    // Both values differ from the defaults ("Brevant", 6) and from those in the refused replies
    // ("Other", 12), so a reset and a partial takeover can each be told from a kept config. This
    // load also counts as a request and emits configChanged, so spies are created after it.
    m_routes->setConfig(jsonObject(R"({"siteName": "Acme", "passwordMinLen": 10})"));
    runTask(m_service->load());
    QCOMPARE(m_service->config().siteName, u"Acme"_s);
}

void TestClientConfigService::readsTheServersSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<ClientConfig>("expected");

    QTest::newRow("empty object: every default") << QByteArray("{}") << defaults();
    QTest::newRow("null keys take their defaults")
        << QByteArray(R"({"siteName": null, "allowRegister": null, "passwordMinLen": null, "watermark": null,
                          "siteLogo": null, "copyright": null, "recordNumber": null})")
        << defaults();

    ClientConfig minLen6 = defaults();
    QTest::newRow("passwordMinLen 0 gives 6") << QByteArray(R"({"passwordMinLen": 0})") << minLen6;
    // The order matters: the fraction is cut first and the result checked after. Checking 0.9
    // first would find it positive, and the cut would then leave a minimum length of 0.
    QTest::newRow("passwordMinLen 0.9 cuts to 0, gives 6") << QByteArray(R"({"passwordMinLen": 0.9})") << minLen6;
    QTest::newRow("negative passwordMinLen gives 6") << QByteArray(R"({"passwordMinLen": -4})") << minLen6;
    ClientConfig minLen8 = defaults();
    minLen8.passwordMinLen = 8;
    QTest::newRow("passwordMinLen 8.9 cuts to 8") << QByteArray(R"({"passwordMinLen": 8.9})") << minLen8;
    ClientConfig minLen1 = defaults();
    minLen1.passwordMinLen = 1;
    // 6 replaces values of 0 or less; it is not a lower limit. A length of 1 is positive and stays
    // 1.
    QTest::newRow("passwordMinLen 1 is kept") << QByteArray(R"({"passwordMinLen": 1})") << minLen1;

    QTest::newRow("blank siteName gives the default") << QByteArray(R"({"siteName": "  "})") << defaults();
    QTest::newRow("empty siteName gives the default") << QByteArray(R"({"siteName": ""})") << defaults();
    ClientConfig named = defaults();
    named.siteName = u"Acme 办公"_s;
    named.allowRegister = false;
    // Inside the raw string the \n is a backslash and a letter, which the JSON parser turns into a
    // line break. Trimming removes it and the leading space but keeps the space inside the name.
    QTest::newRow("siteName trimmed, registration closed")
        << QByteArray(R"({"siteName": " Acme 办公\n", "allowRegister": false})") << named;

    // These keys have no counterpart in describe(), so the row shows that their presence neither
    // refuses the record nor disturbs the other fields.
    QTest::newRow("text extras accepted and dropped")
        << QByteArray(R"({"siteLogo": "/logo.png", "copyright": "© Acme", "recordNumber": "ICP 123"})") << defaults();

    // The gap runs the opposite way to the other two: 5 is raised to 20, while 100 is cut to 72
    // and 1000 to 400. Together with the next row, where 601 becomes 600, both ends of all three
    // ranges are covered.
    QTest::newRow("sizes above their ranges clamp; enabled stays off")
        << QByteArray(R"({"watermark": {"fontSize": 100, "gap": 5, "imageSize": 1000}})")
        << withWatermark(72.0, 20.0, 400.0);
    QTest::newRow("sizes below their ranges clamp")
        << QByteArray(R"({"watermark": {"fontSize": 1, "gap": 601, "imageSize": 0}})")
        << withWatermark(8.0, 600.0, 20.0);
    QTest::newRow("range ends are kept")
        << QByteArray(R"({"watermark": {"fontSize": 8, "gap": 600, "imageSize": 20, "enabled": true}})")
        << withWatermark(8.0, 600.0, 20.0, true);
    QTest::newRow("empty watermark object: the default watermark") << QByteArray(R"({"watermark": {}})") << defaults();

    // 16.5 must arrive unchanged: sizes keep their fraction, unlike passwordMinLen. The switches
    // are set against their defaults so that ignoring them would show.
    ClientConfig full = withWatermark(16.5, 150.0, 64.0, true);
    full.watermark.imageUrl = u"/upload/wm/logo.png"_s;
    full.watermark.showText = false;
    QTest::newRow("a full watermark, image path trimmed")
        << QByteArray(R"({"watermark": {"enabled": true, "fontSize": 16.5, "gap": 150, "imageSize": 64,
                                        "imageUrl": "  /upload/wm/logo.png ", "showText": false}})")
        << full;
}

void TestClientConfigService::readsTheServersSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(ClientConfig, expected);
    m_routes->setConfig(jsonObject(json));

    LogCapture log;
    runTask(m_service->load());
    QCOMPARE(describe(m_service->config()), describe(expected));
    // Needed beside the comparison: where the defaults are expected, a load refused with a warning
    // would leave exactly the same config behind.
    QVERIFY2(!log.contains(kFailureLog), qPrintable(log.joined()));
}

void TestClientConfigService::aWronglyTypedKeyRefusesTheWholeRecord_data()
{
    QTest::addColumn<QByteArray>("json");

    // Each row also holds valid keys that must not be taken over.
    QTest::newRow("recordNumber a number") << QByteArray(R"({"siteName": "Other", "recordNumber": 5})");
    QTest::newRow("copyright a list") << QByteArray(R"({"siteName": "Other", "copyright": []})");
    QTest::newRow("siteLogo an object") << QByteArray(R"({"siteName": "Other", "siteLogo": {}})");
    // Here siteName is the broken key, so passwordMinLen 12 is the valid neighbour that must not
    // be taken over.
    QTest::newRow("siteName a number") << QByteArray(R"({"siteName": 5, "passwordMinLen": 12})");
    QTest::newRow("passwordMinLen a text") << QByteArray(R"({"siteName": "Other", "passwordMinLen": "8"})");
    QTest::newRow("allowRegister a text") << QByteArray(R"({"siteName": "Other", "allowRegister": "yes"})");
    QTest::newRow("watermark a bool") << QByteArray(R"({"siteName": "Other", "watermark": true})");
    // A wrong type inside the nested object refuses the outer record too: neither "Other" nor
    // enabled may get through, and the text "14" is not converted to a number.
    QTest::newRow("watermark.fontSize a text")
        << QByteArray(R"({"siteName": "Other", "watermark": {"enabled": true, "fontSize": "14"}})");
    QTest::newRow("watermark.enabled a number") << QByteArray(R"({"siteName": "Other", "watermark": {"enabled": 1}})");
    QTest::newRow("watermark.imageUrl a number")
        << QByteArray(R"({"siteName": "Other", "watermark": {"enabled": true, "imageUrl": 3}})");
    QTest::newRow("watermark.showText a text")
        << QByteArray(R"({"siteName": "Other", "watermark": {"enabled": true, "showText": "false"}})");
}

void TestClientConfigService::aWronglyTypedKeyRefusesTheWholeRecord()
{
    QFETCH(QByteArray, json);
    loadKnownConfig();
    const ClientConfig before = m_service->config();
    // Created after loadKnownConfig(), whose own signal would otherwise be counted.
    QSignalSpy changed(m_service.get(), &ClientConfigService::configChanged);

    m_routes->setConfig(jsonObject(json));
    LogCapture log;
    runTask(m_service->load());

    QCOMPARE(describe(m_service->config()), describe(before));
    QCOMPARE(changed.size(), 0);
    QVERIFY2(log.contains(kFailureLog), qPrintable(log.joined()));
}

void TestClientConfigService::otherRepliesChangeNothing_data()
{
    QTest::addColumn<FakeResponse>("reply");
    // A reply that arrives properly but carries another code or no usable data is passed over in
    // silence; an HTTP error or a lost connection is logged.
    QTest::addColumn<bool>("warns");

    // The data would be accepted by itself, so only the code, the wrapping or the transport can be
    // the reason a row changes nothing.
    const QJsonObject valid{{u"siteName"_s, u"Other"_s}};
    QTest::newRow("code 500: silent") << FakeResponse::envelope(500, u"服务器错误"_s, valid) << false;
    QTest::newRow("code 401: silent") << FakeResponse::envelope(401, u"未登录"_s, valid) << false;
    QTest::newRow("code 200 without data: silent") << FakeResponse::envelope(200, u"success"_s) << false;
    QTest::newRow("code 200 with a list: silent")
        << FakeResponse::envelope(200, u"success"_s, QJsonArray{valid}) << false;
    QTest::newRow("code 200 with null data: silent")
        << FakeResponse::envelope(200, u"success"_s, QJsonValue::Null) << false;
    QTest::newRow("code as a text: silent")
        << FakeResponse::json(QJsonObject{{u"code"_s, u"200"_s}, {u"data"_s, valid}}) << false;
    // The body says code 200 with valid data, so the HTTP status alone must make this load fail.
    QTest::newRow("HTTP 500 warns") << FakeResponse::json(QJsonObject{{u"code"_s, 200}, {u"data"_s, valid}}, 500)
                                    << true;
    FakeResponse dropped;
    dropped.dropConnection = true;
    QTest::newRow("dropped connection warns") << dropped << true;
}

void TestClientConfigService::otherRepliesChangeNothing()
{
    QFETCH(FakeResponse, reply);
    QFETCH(bool, warns);
    loadKnownConfig();
    const ClientConfig before = m_service->config();
    QSignalSpy changed(m_service.get(), &ClientConfigService::configChanged);

    m_routes->setReply(reply);
    LogCapture log;
    runTask(m_service->load());

    QCOMPARE(describe(m_service->config()), describe(before));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(log.contains(kFailureLog), warns);
    QVERIFY(!m_service->isLoading());

    // The failed load let go of its turn: the next one fetches again.
    m_routes->setConfig(jsonObject(R"({"siteName": "Later"})"));
    // The setConfig() call above takes the place of the failing reply, so this load can succeed.
    runTask(m_service->load());
    QCOMPARE(m_service->config().siteName, u"Later"_s);
}

void TestClientConfigService::overlappingLoadsSendOneRequest()
{
    m_routes->setConfig(jsonObject(R"({"siteName": "Acme"})"));
    // Keeps the first request unanswered while the second load() is made and the loading state is
    // checked.
    m_routes->setDelay(100ms);
    QSignalSpy changed(m_service.get(), &ClientConfigService::configChanged);

    // A QCoro task starts running when it is called, so the first load is already marked as under
    // way before the second call begins.
    auto first = m_service->load();
    auto second = m_service->load();
    // The second call is dropped at once rather than queued behind the first.
    QVERIFY(second.isReady());
    QVERIFY(m_service->isLoading());
    runTask(std::move(first));

    QCOMPARE(m_routes->requestCount(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_service->config().siteName, u"Acme"_s);
    QVERIFY(!m_service->isLoading());

    // A load made after the first has ended is not dropped: the count goes from 1 to 2.
    runTask(m_service->load());
    QCOMPARE(m_routes->requestCount(), 2);
}

void TestClientConfigService::oneAttemptWithTheSessionsCredentials()
{
    // A time-out, which other calls retry, is not retried here: the sign-in page loads again anyway.
    FakeResponse stalled;
    stalled.stall = true;
    m_routes->setReply(stalled);
    LogCapture log;
    runTask(m_service->load());
    QCOMPARE(m_routes->requestCount(), 1);
    QVERIFY(log.contains(kFailureLog));

    // Signed in with keys: the request carries the session and a sealed reply is opened.
    const auto issued = m_fixture->signInDirectly();
    m_routes->setConfig(jsonObject(R"({"siteName": "Sealed", "watermark": {"enabled": true}})"));
    FakeResponse sealed = FakeResponse::envelope(200, u"success"_s, jsonObject(R"({"siteName": "Sealed"})"));
    sealed.encrypt = true;
    m_routes->setReply(sealed);
    runTask(m_service->load());

    // The list covers the whole test: the stalled request made before signing in and the sealed
    // one after it. Only the last is expected to carry the session's token.
    const auto requests = m_fixture->server.requestsTo(QString::fromLatin1(FakeClientConfigRoutes::kPath));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().method, u"GET"_s);
    QCOMPARE(requests.last().header("token"), issued.session.token);
    // The name can only come from the encrypted reply, so this also proves that it was opened and
    // read.
    QCOMPARE(m_service->config().siteName, u"Sealed"_s);
}

void TestClientConfigService::listenersAndQmlHearEverySuccessfulLoad()
{
    // Declared before the component and the view so that it is destroyed after them.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            required property QtObject service
            readonly property string siteName: service.config.siteName
            readonly property int passwordMinLen: service.config.passwordMinLen
            readonly property bool watermarkOn: service.config.watermark.enabled
            readonly property real fontSize: service.config.watermark.fontSize
        }
    )",
                      QUrl(u"file:///brevant-test/config.qml"_s));
    // The service property is required, so it must be supplied at creation; without it no object
    // is made and the check below prints the component's error.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{u"service"_s, QVariant::fromValue<QObject *>(m_service.get())}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("siteName").toString(), u"Brevant"_s);
    QCOMPARE(view->property("fontSize").toReal(), 14.0);

    QSignalSpy changed(m_service.get(), &ClientConfigService::configChanged);
    m_routes->setConfig(
        jsonObject(R"({"siteName": "Acme", "passwordMinLen": 9, "watermark": {"enabled": true, "fontSize": 20}})"));
    runTask(m_service->load());
    QCOMPARE(view->property("siteName").toString(), u"Acme"_s);
    QCOMPARE(view->property("passwordMinLen").toInt(), 9);
    QCOMPARE(view->property("watermarkOn").toBool(), true);
    QCOMPARE(view->property("fontSize").toReal(), 20.0);

    // The same settings again still reach the listeners.
    runTask(m_service->load());
    QCOMPARE(changed.size(), 2);
}

void TestClientConfigService::aServiceGoneWhileLoadingStopsQuietly_data()
{
    // The suspended load can resume in two ways, with a reply or with an error, and each path must
    // notice that the service is gone.
    QTest::addColumn<bool>("fails");
    QTest::newRow("the reply comes after") << false;
    QTest::newRow("the failure comes after") << true;
}

void TestClientConfigService::aServiceGoneWhileLoadingStopsQuietly()
{
    QFETCH(bool, fails);
    m_routes->setConfig(jsonObject(R"({"siteName": "Acme"})"));
    m_routes->setDelay(100ms);
    // This reply sets its own delay, so the failure, too, arrives only after the service has been
    // destroyed.
    if (fails) m_routes->setReply(FakeResponse{.status = 500, .delay = 100ms});
    LogCapture log;

    auto loading = m_service->load();
    // Waits until the server has the request, so that the reset falls between the request and its
    // reply.
    QTRY_COMPARE(m_routes->requestCount(), 1);
    m_service.reset();
    // The task belongs to the test, not to the service, and must still run to its end instead of
    // hanging.
    QTRY_VERIFY(loading.isReady());
    // Nothing of the gone service was touched or reported.
    QVERIFY(!log.contains(u"客户端配置已更新"_s));
    QVERIFY(!log.contains(kFailureLog));
}

void TestClientConfigService::noServerAddressNoRequest()
{
    // A fresh profile: the server runs, but the client has no address for it yet.
    SessionFixture fresh;
    // Starts only the server, not the whole fixture as init() does, which leaves the client
    // without an address.
    QVERIFY(fresh.server.start());
    FakeClientConfigRoutes routes(fresh.server);
    routes.setConfig(jsonObject(R"({"siteName": "Acme", "allowRegister": false})"));
    ClientConfigService service(fresh.api);
    QSignalSpy changed(&service, &ClientConfigService::configChanged);
    LogCapture log;

    // Start-up's load and the sign-in page's: neither asks, fails or changes the defaults.
    runTask(service.load());
    runTask(service.load());
    QCOMPARE(routes.requestCount(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(describe(service.config()), describe(defaults()));
    QVERIFY(!service.isLoading());
    QVERIFY2(!log.contains(kFailureLog), qPrintable(log.joined()));

    // Once an address is saved, the next load asks that server.
    QVERIFY(fresh.api.updateHost(fresh.server.host(), false));
    // Also shows that the two earlier calls did not leave the service marked as loading, which
    // would have dropped this one.
    runTask(service.load());
    QCOMPARE(routes.requestCount(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(service.config().siteName, u"Acme"_s);
    QCOMPARE(service.config().allowRegister, false);
    QVERIFY2(!log.contains(kFailureLog), qPrintable(log.joined()));
}

BREVANT_TEST_MAIN(TestClientConfigService)
#include "tst_client_config_service.moc"
