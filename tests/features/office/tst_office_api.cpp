#include "api_error_text.h"
#include "core/api/api_reply.h"
#include "core/models/model_parse_error.h"
#include "core/services/auth_manager.h"
#include "features/office/notification_api.h"
#include "features/office/notification_unread_summary.h"
#include "features/office/org_api.h"
#include "office_fixture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using CategoryCounts = QHash<QString, int>;

enum class OfficeCall { announcements, notifications };

QString officePath(OfficeCall call)
{
    return QString::fromLatin1(call == OfficeCall::announcements ? FakeOfficeRoutes::kAnnouncementUnreadPath
                                                                 : FakeOfficeRoutes::kNotificationUnreadPath);
}
} // namespace

Q_DECLARE_METATYPE(OfficeCall)

// The two unread-count calls of the office area against the fake server over
// a sealed session: what they send, how they read the reply's data and how
// they fail.
class TestOfficeApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void announcementCount_data();
    void announcementCount();
    void notificationSummary_data();
    void notificationSummary();
    void failures_data();
    void failures();
    void unreadableData_data();
    void unreadableData();

private:
    QCoro::Task<> call(OfficeCall call);

    std::unique_ptr<OfficeFixture> m_fixture;
    FakeOfficeRoutes *m_routes = nullptr;
    std::unique_ptr<OrgApi> m_org;
    std::unique_ptr<NotificationApi> m_notifications;
};

void TestOfficeApi::init()
{
    m_fixture = std::make_unique<OfficeFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_org = std::make_unique<OrgApi>(m_fixture->session.api);
    m_notifications = std::make_unique<NotificationApi>(m_fixture->session.api);
}

void TestOfficeApi::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_notifications.reset();
    m_org.reset();
    m_fixture.reset();
}

QCoro::Task<> TestOfficeApi::call(OfficeCall call)
{
    if (call == OfficeCall::announcements)
        co_await m_org->getUnreadAnnouncementCount();
    else
        co_await m_notifications->unreadCount();
}

void TestOfficeApi::announcementCount_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("count");

    QTest::newRow("a count") << QJsonValue(QJsonObject{{u"unreadCount"_s, 7}}) << 7;
    QTest::newRow("fraction cut off") << QJsonValue(QJsonObject{{u"unreadCount"_s, 12.9}}) << 12;
    QTest::newRow("no count: 0") << QJsonValue(QJsonObject{}) << 0;
    QTest::newRow("null count: 0") << QJsonValue(QJsonObject{{u"unreadCount"_s, QJsonValue::Null}}) << 0;
    QTest::newRow("no data: 0") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("null data: 0") << QJsonValue(QJsonValue::Null) << 0;
}

void TestOfficeApi::announcementCount()
{
    QFETCH(QJsonValue, data);
    QFETCH(int, count);
    const QString path = officePath(OfficeCall::announcements);
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s, data));

    QCOMPARE(runTask(m_org->getUnreadAnnouncementCount()), count);

    // An empty object, sealed with the session's keys.
    const FakeRequest request = m_fixture->session.server.requestsTo(path).constLast();
    QCOMPARE(request.header("token"), m_fixture->issued.session.token);
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject()));
}

void TestOfficeApi::notificationSummary_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("total");
    QTest::addColumn<CategoryCounts>("byCategory");

    QTest::newRow("total and categories")
        << QJsonValue(QJsonObject{{u"unreadCount"_s, 5},
                                  {u"byCategory"_s, QJsonObject{{u"system"_s, 3}, {u"announcement"_s, 2}}}})
        << 5 << CategoryCounts{{u"system"_s, 3}, {u"announcement"_s, 2}};
    QTest::newRow("fractions cut off, a null category counts 0")
        << QJsonValue(
               QJsonObject{{u"unreadCount"_s, 4.7},
                           {u"byCategory"_s, QJsonObject{{u"business"_s, 4.2}, {u"system"_s, QJsonValue::Null}}}})
        << 4 << CategoryCounts{{u"business"_s, 4}, {u"system"_s, 0}};
    QTest::newRow("an unknown category is kept")
        << QJsonValue(QJsonObject{{u"byCategory"_s, QJsonObject{{u"meeting"_s, 1}}}}) << 0
        << CategoryCounts{{u"meeting"_s, 1}};
    QTest::newRow("no data: the empty summary") << QJsonValue(QJsonValue::Undefined) << 0 << CategoryCounts{};
}

void TestOfficeApi::notificationSummary()
{
    QFETCH(QJsonValue, data);
    QFETCH(int, total);
    QFETCH(CategoryCounts, byCategory);
    const QString path = officePath(OfficeCall::notifications);
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s, data));

    const NotificationUnreadSummary summary = runTask(m_notifications->unreadCount());
    QCOMPARE(summary.unreadCount, total);
    QCOMPARE(summary.byCategory, byCategory);
    QCOMPARE(summary.of(u"absent"_s), 0);

    const FakeRequest request = m_fixture->session.server.requestsTo(path).constLast();
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject()));
}

void TestOfficeApi::failures_data()
{
    QTest::addColumn<OfficeCall>("call");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    const struct
    {
        OfficeCall call;
        const char *name;
        QString defaultText;
    } calls[] = {
        {OfficeCall::announcements, "announcements", u"获取未读公告数量失败"_s},
        {OfficeCall::notifications, "notifications", u"获取未读通知数量失败"_s},
    };
    for (const auto &c : calls) {
        for (const ApiRefusal &refusal : apiRefusals(c.defaultText))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestOfficeApi::failures()
{
    QFETCH(OfficeCall, call);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    const auto [text, handled] =
        refusedCall([&](const FakeResponse &response) { m_routes->setReply(officePath(call), response); }, reply,
                    [&] { return this->call(call); });
    QCOMPARE(text, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

void TestOfficeApi::unreadableData_data()
{
    QTest::addColumn<OfficeCall>("call");
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("announcements: data a list") << OfficeCall::announcements << QJsonValue(QJsonArray{1});
    QTest::newRow("announcements: count a text")
        << OfficeCall::announcements << QJsonValue(QJsonObject{{u"unreadCount"_s, u"3"_s}});
    QTest::newRow("notifications: data a text") << OfficeCall::notifications << QJsonValue(u"{}"_s);
    QTest::newRow("notifications: categories a list")
        << OfficeCall::notifications << QJsonValue(QJsonObject{{u"byCategory"_s, QJsonArray{1}}});
    QTest::newRow("notifications: a category count a bool")
        << OfficeCall::notifications << QJsonValue(QJsonObject{{u"byCategory"_s, QJsonObject{{u"system"_s, true}}}});
}

void TestOfficeApi::unreadableData()
{
    QFETCH(OfficeCall, call);
    QFETCH(QJsonValue, data);
    m_routes->setReply(officePath(call), FakeResponse::envelope(200, u"success"_s, data));

    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestOfficeApi)
#include "tst_office_api.moc"
