/*
 * Drives the fake server's WebSocket endpoint through real QWebSocket handshakes. Before each test
 * row, init() builds a fresh server, an endpoint on top of it and one known session, so the
 * handshake log starts empty and its size can be compared exactly. The tests connect through
 * open(), then check the client's result against the status or outcome the endpoint recorded.
 */
#include "fake_brevant_server.h"
#include "fake_websocket_endpoint.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {
// Contains query delimiters on purpose: in a raw query, token=tok=1&2 would end at the & and leave
// only tok=1.
const QString kEndpointToken = u"tok=1&2"_s;
}

// The fake server's WebSocket endpoint on its own, with Qt's client: the
// session checks of the handshake and scripted refusals.
class TestFakeWebSocketEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksTheSession_data();
    void checksTheSession();
    void refusesTimesThenAccepts();

private:
    // Opens a socket with the query's values and waits until it is open or refused.
    bool open(QWebSocket &socket, const QString &userId, const QString &token, const QString &key);

    // Declared before the endpoint, which is built from a reference to it, so member destruction
    // also takes the endpoint down first.
    std::unique_ptr<FakeBrevantServer> m_server;
    std::unique_ptr<FakeWebSocketEndpoint> m_endpoint;
};

void TestFakeWebSocketEndpoint::init()
{
    m_server = std::make_unique<FakeBrevantServer>();
    QVERIFY(m_server->start());
    m_endpoint = std::make_unique<FakeWebSocketEndpoint>(*m_server);
    m_server->addSession({.token = kEndpointToken, .userId = u"u1"_s, .deviceKey = u"dev-1"_s, .keys = std::nullopt});
}

void TestFakeWebSocketEndpoint::cleanup()
{
    m_endpoint.reset();
    m_server.reset();
}

bool TestFakeWebSocketEndpoint::open(QWebSocket &socket, const QString &userId, const QString &token,
                                     const QString &key)
{
    QUrlQuery query;
    // Values are encoded before they enter the query: tok=1&2 becomes tok%3D1%262, so its & cannot
    // pass for a separator.
    query.addQueryItem(u"userId"_s, QString::fromLatin1(QUrl::toPercentEncoding(userId)));
    query.addQueryItem(u"token"_s, QString::fromLatin1(QUrl::toPercentEncoding(token)));
    query.addQueryItem(u"platform"_s, u"windows"_s);
    query.addQueryItem(u"key"_s, QString::fromLatin1(QUrl::toPercentEncoding(key)));
    QUrl url(u"ws://%1%2"_s.arg(m_server->host(), QString::fromLatin1(FakeWebSocketEndpoint::kPath)));
    url.setQuery(query);

    // Both spies exist before the socket opens, so neither signal can be missed.
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(url);
    // A refusal ends the wait through disconnected. False covers both a refusal and five seconds
    // without an answer, so callers also check the recorded handshakes.
    return QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); }, 5000) &&
           !connected.isEmpty();
}

void TestFakeWebSocketEndpoint::checksTheSession_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    QTest::newRow("known session") << u"u1"_s << kEndpointToken << u"dev-1"_s << 101 << QString();
    // Each refusal row changes one value of the known session, which ties its status and reason to
    // that value.
    QTest::newRow("unknown token") << u"u1"_s << u"tok"_s << u"dev-1"_s << 401 << u"authentication failed"_s;
    QTest::newRow("another user") << u"u2"_s << kEndpointToken << u"dev-1"_s << 401 << u"User not found"_s;
    QTest::newRow("another device") << u"u1"_s << kEndpointToken << u"dev-2"_s << 403 << u"Invalid device"_s;
}

void TestFakeWebSocketEndpoint::checksTheSession()
{
    QFETCH(QString, userId);
    QFETCH(QString, token);
    QFETCH(QString, key);
    QFETCH(int, status);
    QFETCH(QString, reason);

    QWebSocket socket;
    QCOMPARE(open(socket, userId, token, key), status == 101);
    QCOMPARE(m_endpoint->handshakes().size(), 1);
    QCOMPARE(m_endpoint->handshakes()[0].status, status);
    if (status == 101) {
        // Waits for the endpoint's own count, because the client being connected does not prove
        // the endpoint has listed it; clients()[0] needs that entry.
        QTRY_COMPARE(m_endpoint->openConnectionCount(), 1);
        QCOMPARE(m_endpoint->clients()[0].session.userId, u"u1"_s);
    } else {
        QVERIFY2(socket.errorString().contains(QString::number(status)) && socket.errorString().contains(reason),
                 qPrintable(socket.errorString()));
    }
}

void TestFakeWebSocketEndpoint::refusesTimesThenAccepts()
{
    m_endpoint->refuseHandshakes(503, "Service Unavailable", 2);
    // Attempts 0 and 1 use up the two scripted refusals, so only attempt 2 opens. Each attempt has
    // its own socket and leaves one handshake entry.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QWebSocket socket;
        QCOMPARE(open(socket, u"u1"_s, kEndpointToken, u"dev-1"_s), attempt == 2);
    }
    QCOMPARE(m_endpoint->handshakes().size(), 3);
    QCOMPARE(m_endpoint->handshakes()[0].status, 503);
    QCOMPARE(m_endpoint->handshakes()[1].status, 503);
    QCOMPARE(m_endpoint->handshakes()[2].outcome, FakeWebSocketHandshake::Outcome::accepted);
}

BREVANT_TEST_GUILESS_MAIN(TestFakeWebSocketEndpoint)
#include "tst_fake_websocket_endpoint.moc"
