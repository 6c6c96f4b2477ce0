/*
 * Builds socket addresses from sample values and checks them in two ways. One parses the address
 * back with Qt's URL classes and expects the decoded values to equal the inputs; the other
 * compares the exact text, for values that need no encoding and for the log form.
 */
#include "core/utils/websocket/websocket_url.h"
#include "test_registry.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {
const QString kBase = u"ws://127.0.0.1:8080/im/v1/ws"_s;

// Only the platform and base are fixed. Designated initializers must follow the order in which the
// struct declares its members, so reordering those breaks this line.
WebSocketUrl address(const QString &userId, const QString &token, const QString &key)
{
    return {.base = kBase, .userId = userId, .token = token, .platform = u"windows"_s, .key = key};
}
} // namespace

// The socket address: its query must carry exactly the four values, whatever
// the token holds, and its log form must never show the token.
class TestWebSocketUrl : public QObject
{
    Q_OBJECT

private slots:
    void query_data();
    void query();
    void urlSafeValuesKeepTheirBytes();
    void logFormHidesTheToken();
};

void TestWebSocketUrl::query_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("key");

    QTest::newRow("url-safe values") << u"u1001"_s << u"tok-7f3a_9.x~"_s << u"3f0c6a1e-5b7d-4c2e-9a41-0d2f7e6b8c11"_s;
    // Unencoded, "&userId=evil" would add a second userId and cut the token short.
    QTest::newRow("token with & and =") << u"u1001"_s << u"a&userId=evil&b=c"_s << u"dev-1"_s;
    QTest::newRow("standard base64 token") << u"u1001"_s << u"q+Zr/9w=="_s << u"dev-1"_s;
    // A bare # would start the fragment and drop the rest of the query. The token's literal %20
    // must come back as those three characters, not as a space, so the percent sign itself needs
    // encoding.
    QTest::newRow("spaces, # and non-ASCII") << u"用户 1"_s << u"t#k %20"_s << u"key?1"_s;
}

void TestWebSocketUrl::query()
{
    QFETCH(QString, userId);
    QFETCH(QString, token);
    QFETCH(QString, key);

    // Strict mode rejects a malformed address, where the default tolerant mode would repair it and
    // hide an encoding mistake.
    const QUrl url(address(userId, token, key).toString(), QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(), kBase);

    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Left unencoded, the token a&userId=evil&b=c would give six items here instead of four.
    QCOMPARE(items.size(), 4);
    // Items are read by position, so the order of the parameters is checked along with their
    // values.
    QCOMPARE(items[0], std::pair(u"userId"_s, userId));
    QCOMPARE(items[1], std::pair(u"token"_s, token));
    QCOMPARE(items[2], std::pair(u"platform"_s, u"windows"_s));
    QCOMPARE(items[3], std::pair(u"key"_s, key));
}

void TestWebSocketUrl::urlSafeValuesKeepTheirBytes()
{
    // The form servers already saw before the values were encoded.
    const QString plain = kBase + u"?userId=u1001&token=AbC-123_x.y~z&platform=windows&key=dev-1"_s;
    QCOMPARE(address(u"u1001"_s, u"AbC-123_x.y~z"_s, u"dev-1"_s).toString(), plain);
}

void TestWebSocketUrl::logFormHidesTheToken()
{
    // The & inside the token matters: hiding only the text up to the first & would leave "&token"
    // in the log form and fail the exact comparison.
    const WebSocketUrl url = address(u"u1001"_s, u"s3cr3t&token"_s, u"dev-1"_s);
    QCOMPARE(url.toLogString(), kBase + u"?userId=u1001&token=[REDACTED]&platform=windows&key=dev-1"_s);
    QVERIFY(!url.toLogString().contains(u"s3cr3t"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketUrl)
#include "tst_websocket_url.moc"
