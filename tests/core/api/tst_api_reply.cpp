/*
 * Feeds ApiReply::data() one response body per row and checks three outcomes together: the value
 * returned, the message of the ApiError thrown, and how often the unauthorized handler ran. The
 * HTTP status is 200 in each row, so only the body's own `code` makes the difference.
 */
#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/http_response.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// The reply check every feature API shares.
class TestApiReply : public QObject
{
    Q_OBJECT

private slots:
    // The handler set in replies() refers to a local counter there, so it must be gone before the
    // next row, even after a failed check.
    void cleanup() { ApiReply::setUnauthorizedHandler({}); }
    void replies_data();
    void replies();
};

void TestApiReply::replies_data()
{
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    const QJsonArray list{1, 2};
    QTest::newRow("200 gives data") << QJsonValue(QJsonObject{{u"code"_s, 200}, {u"data"_s, list}}) << QJsonValue(list)
                                    << QString() << false;
    // Missing data must come back as Undefined, which is not equal to the Null that QJsonValue()
    // makes.
    QTest::newRow("200 without data") << QJsonValue(QJsonObject{{u"code"_s, 200}}) << QJsonValue(QJsonValue::Undefined)
                                      << QString() << false;
    QTest::newRow("other code, server text")
        << QJsonValue(QJsonObject{{u"code"_s, 500}, {u"message"_s, u"用户不存在"_s}}) << QJsonValue() << u"用户不存在"_s
        << false;
    QTest::newRow("other code, no text") << QJsonValue(QJsonObject{{u"code"_s, 400}}) << QJsonValue() << u"默认错误"_s
                                         << false;
    QTest::newRow("401 starts the session handling")
        << QJsonValue(QJsonObject{{u"code"_s, 401}, {u"message"_s, u"登录已过期"_s}}) << QJsonValue() << u"登录已过期"_s
        << true;
    QTest::newRow("code as text is not success")
        << QJsonValue(QJsonObject{{u"code"_s, u"200"_s}, {u"data"_s, 1}}) << QJsonValue() << u"默认错误"_s << false;
    QTest::newRow("not an envelope") << QJsonValue(u"<html>"_s) << QJsonValue() << u"默认错误"_s << false;
}

void TestApiReply::replies()
{
    QFETCH(QJsonValue, body);
    QFETCH(QJsonValue, data);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    int handled = 0;
    ApiReply::setUnauthorizedHandler([&] { ++handled; });
    const HttpResponse response{.statusCode = 200, .data = body};
    QString thrown;
    try {
        // In the rows that expect an error this call throws before comparing, so their `data`
        // column is never looked at. Without a throw, `thrown` stays empty and must match an empty
        // `error`.
        QCOMPARE(ApiReply::data(response, u"默认错误"_s), data);
    } catch (const ApiError &e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

BREVANT_TEST_GUILESS_MAIN(TestApiReply)
#include "tst_api_reply.moc"
