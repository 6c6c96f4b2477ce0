/*
 * Tests OrgApi and NotificationApi directly, with no provider in between, so failures come out as
 * errors of the call itself. The tests of good replies script an envelope or add records, check
 * the value returned, and then look at the last request the server received, in its decrypted
 * form. The failure tests are tables that pair a call with a reply: officePath() finds the route
 * to script and TestOfficeApi::call() makes the matching API call, so one test body serves all
 * four calls.
 */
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

// In a named namespace: a coroutine of the test class takes one, and the
// fields of its frame need types with linkage.
namespace OfficeApiTest {
// Picks the call a data row exercises. A new value needs a case in both officePath() and
// TestOfficeApi::call(), which have to agree, or a reply would be scripted for a route that is not
// called.
enum class OfficeCall { announcements, notifications, feed, markRead };
} // namespace OfficeApiTest
using OfficeApiTest::OfficeCall;

namespace {
using CategoryCounts = QHash<QString, int>;

QString officePath(OfficeCall call)
{
    switch (call) {
    case OfficeCall::announcements:
        return QString::fromLatin1(FakeOfficeRoutes::kAnnouncementUnreadPath);
    case OfficeCall::notifications:
        return QString::fromLatin1(FakeOfficeRoutes::kNotificationUnreadPath);
    case OfficeCall::feed:
        return QString::fromLatin1(FakeOfficeRoutes::kAnnouncementFeedPath);
    case OfficeCall::markRead:
        return QString::fromLatin1(FakeOfficeRoutes::kAnnouncementReadPath);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a case is missing.
    return {};
}
} // namespace

// Data columns are stored as metatypes, and OfficeCall is the type of one. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(OfficeCall)

// The calls of the office area against the fake server over a sealed
// session: the two unread counts, the announcement feed and its read mark;
// what they send, how they read the reply's data and how they fail.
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
    void feedPage_data();
    void feedPage();
    void markReadSendsTheId();
    void failures_data();
    void failures();
    void unreadableData_data();
    void unreadableData();

private:
    // Makes one of the four calls and drops its result: the tests that use it are after the error.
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
    // The handler is set on ApiReply and not on an object of the fixture, so it would outlive the
    // test; resetting it keeps it out of the next one.
    ApiReply::setUnauthorizedHandler({});
    m_notifications.reset();
    m_org.reset();
    m_fixture.reset();
}

// Awaiting the API's task passes on its exception, which then leaves this coroutine through its
// own task. The arguments are arbitrary, since the users of this method script the reply
// beforehand.
QCoro::Task<> TestOfficeApi::call(OfficeCall call)
{
    switch (call) {
    case OfficeCall::announcements:
        co_await m_org->getUnreadAnnouncementCount();
        break;
    case OfficeCall::notifications:
        co_await m_notifications->unreadCount();
        break;
    case OfficeCall::feed:
        co_await m_org->getAnnouncements(u"all"_s, 1);
        break;
    case OfficeCall::markRead:
        co_await m_org->markAnnouncementRead(u"a1"_s);
        break;
    }
}

void TestOfficeApi::announcementCount_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("count");

    QTest::newRow("a count") << QJsonValue(QJsonObject{{u"unreadCount"_s, 7}}) << 7;
    // Cut, not rounded: 12.9 gives 12, not 13.
    QTest::newRow("fraction cut off") << QJsonValue(QJsonObject{{u"unreadCount"_s, 12.9}}) << 12;
    QTest::newRow("no count: 0") << QJsonValue(QJsonObject{}) << 0;
    QTest::newRow("null count: 0") << QJsonValue(QJsonObject{{u"unreadCount"_s, QJsonValue::Null}}) << 0;
    // Undefined stands for an envelope without data, Null in the next row for data that is null.
    // Both count as 0, while data of a wrong type throws, as unreadableData() checks.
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
    // Comes before json(), so that a body which could not be decrypted is reported with its
    // reason.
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
    // Totals and categories are cut alike: 4.7 and 4.2 both give 4. A null category keeps its key
    // with the value 0 and is not dropped.
    QTest::newRow("fractions cut off, a null category counts 0")
        << QJsonValue(
               QJsonObject{{u"unreadCount"_s, 4.7},
                           {u"byCategory"_s, QJsonObject{{u"business"_s, 4.2}, {u"system"_s, QJsonValue::Null}}}})
        << 4 << CategoryCounts{{u"business"_s, 4}, {u"system"_s, 0}};
    // The total is missing and stays 0 although a category counts 1: it is read from the reply,
    // not added up from the categories.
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
    // Asking for a category the summary does not hold gives 0, so callers need no check of their
    // own.
    QCOMPARE(summary.of(u"absent"_s), 0);

    const FakeRequest request = m_fixture->session.server.requestsTo(path).constLast();
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject()));
}

void TestOfficeApi::feedPage_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("page");
    // The number of records expected on the page.
    QTest::addColumn<int>("announced");

    QTest::newRow("first page of all") << u"all"_s << 1 << 20;
    QTest::newRow("second page of the unread") << u"unread"_s << 2 << 8;
    // 45 records fill pages of 20, 20 and 5, so page 4 is empty; that is a normal result, not a
    // failure.
    QTest::newRow("past the end") << u"all"_s << 4 << 0;
}

void TestOfficeApi::feedPage()
{
    QFETCH(QString, filter);
    QFETCH(int, page);
    QFETCH(int, announced);
    // A fixed time, so that the creation times below can be worked out.
    const QDateTime newest(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    m_routes->addAnnouncements(45, newest);
    // Every other one of the first 34 read: 28 unread, 20 on the first unread page, then 8.
    QList<QJsonObject> records = m_routes->announcements();
    // i runs 1, 3, ... 33, which makes 17 marks, leaving 45 - 17 = 28 unread. The marks go through
    // the real call, so the server's own records change.
    for (int i = 1; i < 34; i += 2)
        runTask(m_org->markAnnouncementRead(records.at(i).value("objectId"_L1).toString()));

    const AnnouncementFeedResult result = runTask(m_org->getAnnouncements(filter, page));
    QCOMPARE(result.announcements.size(), announced);
    // The same 28 in every row: the unread count depends neither on the filter nor on the page,
    // and comes even with an empty page.
    QCOMPARE(result.unreadCount, 45 - 17);
    // Under the unread filter the positions shift, so the id does not follow from the page. For
    // page 1 of all, the formula gives (1 - 1) * 20 + 1, that is a1, created at the newest time;
    // each further record is an hour older.
    if (announced > 0 && filter == "all"_L1) {
        QCOMPARE(result.announcements.first().objectId, u"a%1"_s.arg((page - 1) * 20 + 1));
        QCOMPARE(result.announcements.first().createdAt,
                 IsoDateTime::fromDateTime(newest.addSecs(-3600 * (page - 1) * 20)));
    }

    // The keys in this order, sealed with the session's keys.
    const FakeRequest request = m_fixture->session.server.requestsTo(officePath(OfficeCall::feed)).constLast();
    QCOMPARE(request.header("token"), m_fixture->issued.session.token);
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    // Compares the bytes, because a QJsonObject does not keep the order in which keys were sent.
    // For the first row they are {"page":1,"pageSize":20,"filter":"all"}.
    QCOMPARE(*request.decryptedBody,
             u"{\"page\":%1,\"pageSize\":20,\"filter\":\"%2\"}"_s.arg(page).arg(filter).toUtf8());
}

void TestOfficeApi::markReadSendsTheId()
{
    // Two records, so that a mark set on the wrong one, or on both, would show in the last two
    // checks.
    m_routes->addAnnouncements(2, QDateTime::currentDateTimeUtc());

    runTask(m_org->markAnnouncementRead(u"a2"_s));
    const FakeRequest request = m_fixture->session.server.requestsTo(officePath(OfficeCall::markRead)).constLast();
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject{{u"objectId"_s, u"a2"_s}}));
    QCOMPARE(m_routes->announcements().at(1).value("isRead"_L1), QJsonValue(true));
    QCOMPARE(m_routes->announcements().at(0).value("isRead"_L1), QJsonValue(false));
}

void TestOfficeApi::failures_data()
{
    QTest::addColumn<OfficeCall>("call");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    // Each call has an error text of its own. It is handed to apiRefusals(), whose entries carry
    // the error expected for that call.
    const struct
    {
        OfficeCall call;
        const char *name;
        QString defaultText;
    } calls[] = {
        {OfficeCall::announcements, "announcements", u"获取未读公告数量失败"_s},
        {OfficeCall::notifications, "notifications", u"获取未读通知数量失败"_s},
        {OfficeCall::feed, "feed", u"获取公告失败"_s},
        {OfficeCall::markRead, "mark read", u"标记公告已读失败"_s},
    };
    // Crosses the four calls with every refusal, so an entry added to apiRefusals() is tested on
    // all of them. The row name joins both parts to tell which pair failed.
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

    // refusedCall() gets one function that scripts the reply on this call's route and one that
    // makes the call, and gives back the error text and how often the handler ran. The local
    // variable call hides the method of that name, hence this->call.
    const auto [text, handled] =
        refusedCall([&](const FakeResponse &response) { m_routes->setReply(officePath(call), response); }, reply,
                    [&] { return this->call(call); });
    QCOMPARE(text, error);
    // The handler must run exactly once for an unauthorized reply and not at all for other
    // refusals.
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

void TestOfficeApi::unreadableData_data()
{
    QTest::addColumn<OfficeCall>("call");
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("announcements: data a list") << OfficeCall::announcements << QJsonValue(QJsonArray{1});
    // The text "3" is not converted to a number, whereas a missing or null count gives 0.
    QTest::newRow("announcements: count a text")
        << OfficeCall::announcements << QJsonValue(QJsonObject{{u"unreadCount"_s, u"3"_s}});
    QTest::newRow("notifications: data a text") << OfficeCall::notifications << QJsonValue(u"{}"_s);
    QTest::newRow("notifications: categories a list")
        << OfficeCall::notifications << QJsonValue(QJsonObject{{u"byCategory"_s, QJsonArray{1}}});
    QTest::newRow("notifications: a category count a bool")
        << OfficeCall::notifications << QJsonValue(QJsonObject{{u"byCategory"_s, QJsonObject{{u"system"_s, true}}}});
    // An empty list is refused as well: the type of the data decides, not whether it holds
    // anything.
    QTest::newRow("feed: data a list") << OfficeCall::feed << QJsonValue(QJsonArray{});
    // The first entry is readable by itself, but no partial page is returned: one bad entry costs
    // the whole reply.
    QTest::newRow("feed: an entry with isRead a number fails the page")
        << OfficeCall::feed
        << QJsonValue(QJsonObject{
               {u"announcements"_s, QJsonArray{QJsonObject{{u"objectId"_s, u"a1"_s}}, QJsonObject{{u"isRead"_s, 1}}}}});
    QTest::newRow("feed: an entry that is not an object")
        << OfficeCall::feed << QJsonValue(QJsonObject{{u"announcements"_s, QJsonArray{u"a1"_s}}});
    // Fields beyond the records and the unread count are checked for their type too.
    QTest::newRow("feed: total a text") << OfficeCall::feed << QJsonValue(QJsonObject{{u"total"_s, u"3"_s}});
    // Even a call made for its effect on the server reads the reply's data, and refuses a text
    // there.
    QTest::newRow("mark read: data a text") << OfficeCall::markRead << QJsonValue(u"ok"_s);
}

void TestOfficeApi::unreadableData()
{
    QFETCH(OfficeCall, call);
    QFETCH(QJsonValue, data);
    // The envelope says success, so the error can come only from reading the data, which makes it
    // a ModelParseError.
    m_routes->setReply(officePath(call), FakeResponse::envelope(200, u"success"_s, data));

    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestOfficeApi)
#include "tst_office_api.moc"
