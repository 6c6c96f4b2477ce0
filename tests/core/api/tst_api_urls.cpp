/*
 * Checks how ApiService turns one host string and an HTTPS flag into its REST, file, WebSocket and
 * WebRTC addresses, and how a saved address is read back. init() builds a new service over fresh
 * in-memory stores for each test or data row; the tests set the host through updateHost() and
 * compare what the service derives from it. The service is built on objects the fixture owns, so
 * cleanup() destroys it before them.
 */
#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "failing_storage_service.h"
#include "memory_secure_store.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Addresses the client derives from the configured host.
class TestApiUrls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyUntilAHostIsSet();
    void urlsFollowHostAndScheme_data();
    void urlsFollowHostAndScheme();
    void emptyHostChangesNothing();
    void parseFileUrl_data();
    void parseFileUrl();
    void addressSurvivesRestart();
    void defaultTimings();

private:
    std::unique_ptr<FailingStorageService> m_storage;
    // Left alone by cleanup(); the next init() replaces it, so no entry carries over between
    // tests.
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<EncryptionManager> m_encryption;
    std::unique_ptr<ApiService> m_api;
};

void TestApiUrls::init()
{
    m_storage = std::make_unique<FailingStorageService>();
    m_secure = std::make_shared<MemorySecureStore>();
    m_encryption = std::make_unique<EncryptionManager>(m_secure);
    m_api = std::make_unique<ApiService>(*m_storage, m_secure, *m_encryption);
}

void TestApiUrls::cleanup()
{
    m_api.reset();
    m_encryption.reset();
    m_storage.reset();
}

void TestApiUrls::emptyUntilAHostIsSet()
{
    // With no host set, a scheme and a path around a gap would look like a usable address, so
    // empty strings are expected.
    QCOMPARE(m_api->baseUrl(), QString());
    QCOMPARE(m_api->baseFileUrl(), QString());
    QCOMPARE(m_api->wsUrl(), QString());
    QCOMPARE(m_api->webrtcWsUrl(), QString());
}

void TestApiUrls::urlsFollowHostAndScheme_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("ws");
    QTest::addColumn<QString>("webrtc");

    // The flag picks both schemes: false gives http and ws, true gives https and wss. A port stays
    // part of the host text.
    QTest::newRow("plain, with port") << u"192.168.3.20:9009"_s << false << u"http://192.168.3.20:9009/im/v1/"_s
                                      << u"http://192.168.3.20:9009/im/v1/file/"_s
                                      << u"ws://192.168.3.20:9009/im/v1/ws"_s
                                      << u"ws://192.168.3.20:9009/im/v1/webrtc"_s;
    QTest::newRow("secure, name") << u"im.example.org"_s << true << u"https://im.example.org/im/v1/"_s
                                  << u"https://im.example.org/im/v1/file/"_s << u"wss://im.example.org/im/v1/ws"_s
                                  << u"wss://im.example.org/im/v1/webrtc"_s;
}

void TestApiUrls::urlsFollowHostAndScheme()
{
    QFETCH(QString, host);
    QFETCH(bool, https);
    QVERIFY(m_api->updateHost(host, https));
    QTEST(m_api->baseUrl(), "base");
    QTEST(m_api->baseFileUrl(), "files");
    QTEST(m_api->wsUrl(), "ws");
    QTEST(m_api->webrtcWsUrl(), "webrtc");
}

void TestApiUrls::emptyHostChangesNothing()
{
    QVERIFY(m_api->updateHost(u"10.0.0.1:9009"_s, true));
    // The refused call also passes false for HTTPS, so a half-applied update would show up as a
    // changed scheme or stored flag.
    QVERIFY(!m_api->updateHost(QString(), false));
    QCOMPARE(m_api->baseUrl(), u"https://10.0.0.1:9009/im/v1/"_s);
    QCOMPARE(m_storage->getString(u"serverHost"_s), std::optional<QString>(u"10.0.0.1:9009"_s));
    QCOMPARE(m_storage->getBool(u"serverUseHttps"_s), std::optional<bool>(true));
}

void TestApiUrls::parseFileUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");

    const QString files = u"http://10.0.0.1:9009/im/v1/file/"_s;
    // The file base already ends in a slash, so one leading slash is dropped from the path; a path
    // with two keeps the second.
    QTest::newRow("leading slash") << u"/upload/a.png"_s << files + u"upload/a.png"_s;
    QTest::newRow("relative") << u"upload/a.png"_s << files + u"upload/a.png"_s;
    QTest::newRow("only one slash removed") << u"//upload/a.png"_s << files + u"/upload/a.png"_s;
    QTest::newRow("absolute http") << u"http://cdn.example.org/a.png"_s << u"http://cdn.example.org/a.png"_s;
    QTest::newRow("absolute https") << u"https://cdn.example.org/a.png?x=1"_s << u"https://cdn.example.org/a.png?x=1"_s;
    // The test for an absolute address is case-sensitive, so this text is appended to the file
    // base like a path.
    QTest::newRow("capital scheme is a path") << u"HTTP://x"_s << files + u"HTTP://x"_s;
    // An empty path stays empty instead of becoming the bare file base.
    QTest::newRow("empty") << QString() << QString();
}

void TestApiUrls::parseFileUrl()
{
    QFETCH(QString, path);
    QVERIFY(m_api->updateHost(u"10.0.0.1:9009"_s, false));
    QTEST(m_api->parseFileURL(path), "url");
}

void TestApiUrls::addressSurvivesRestart()
{
    QVERIFY(m_api->updateHost(u"chat.example.org:8443"_s, true));
    // The second service shares the stores but not the memory of the first, so its address can
    // come from storage alone.
    ApiService restarted(*m_storage, m_secure, *m_encryption);
    restarted.loadServerConfig();
    QCOMPARE(restarted.baseUrl(), u"https://chat.example.org:8443/im/v1/"_s);
}

void TestApiUrls::defaultTimings()
{
    const ApiTimings timings;
    QCOMPARE(timings.connectTimeout, 10s);
    QCOMPARE(timings.receiveTimeout, 30s);
    QCOMPARE(timings.pingConnectTimeout, 3s);
    QCOMPARE(timings.pingReceiveTimeout, 3s);
    QCOMPARE(timings.retryWaitStep, 1s);
    // These defaults are pinned on default-constructed objects; changing one means changing it
    // here too.
    QCOMPARE(PostOptions{}.maxRetries, 2);
}

BREVANT_TEST_GUILESS_MAIN(TestApiUrls)
#include "tst_api_urls.moc"
