/*
 * Checks what a NotificationProvider holds and signals as its unread summary is loaded from the
 * fake server. A test scripts the reply through m_routes, runs loadUnread() with runTask, then
 * compares unread() and the number of changed signals. A good load replaces the summary and
 * signals once, a failed one does neither, and clear() empties the summary and makes a reply still
 * on its way count for nothing. init() and cleanup() give each test its own server, API and
 * provider.
 */
#include "features/office/notification_api.h"
#include "features/office/notification_provider.h"
#include "office_fixture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kNotificationCountPath = QString::fromLatin1(FakeOfficeRoutes::kNotificationUnreadPath);
} // namespace

// The notification centre's unread summary over the fake server: loads,
// reloads on a remote change, swallows failures and drops what arrives after
// a sign-out.
class TestNotificationProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsTheSummary();
    void failuresAreSwallowed_data();
    void failuresAreSwallowed();
    void remoteUpdateReloadsTheSummary();
    void clearDropsALateSummary();

private:
    std::unique_ptr<OfficeFixture> m_fixture;
    // Points into m_fixture and is set anew by each init().
    FakeOfficeRoutes *m_routes = nullptr;
    std::unique_ptr<NotificationApi> m_api;
    std::unique_ptr<NotificationProvider> m_provider;
};

void TestNotificationProvider::init()
{
    m_fixture = std::make_unique<OfficeFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_api = std::make_unique<NotificationApi>(m_fixture->session.api);
    m_provider = std::make_unique<NotificationProvider>(*m_api);
}

void TestNotificationProvider::cleanup()
{
    // Torn down from the user to the used: provider, API, then the fixture with the session the
    // API was built on.
    m_provider.reset();
    m_api.reset();
    m_fixture.reset();
}

void TestNotificationProvider::loadsTheSummary()
{
    QSignalSpy changed(m_provider.get(), &NotificationProvider::changed);
    m_routes->setNotificationUnread(5, {{u"system"_s, 2}, {u"business"_s, 3}});

    runTask(m_provider->loadUnread());

    QCOMPARE(m_provider->unread().unreadCount, 5);
    QCOMPARE(m_provider->unread().of(u"business"_s), 3);
    // One signal for the whole summary, not one for each category.
    QCOMPARE(changed.size(), 1);
    // No list is loaded by the summary.
    QVERIFY(!m_provider->loaded());
}

void TestNotificationProvider::failuresAreSwallowed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("drop");

    QTest::newRow("server refuses") << 500 << QJsonValue(QJsonValue::Undefined) << false;
    // The envelope reports success, so this row fails later than the first one: when the list is
    // read where an object is expected.
    QTest::newRow("unreadable data") << 200 << QJsonValue(QJsonArray{1}) << false;
    QTest::newRow("connection dropped") << 200 << QJsonValue(QJsonValue::Undefined) << true;
}

void TestNotificationProvider::failuresAreSwallowed()
{
    QFETCH(int, code);
    QFETCH(QJsonValue, data);
    QFETCH(bool, drop);
    m_routes->setNotificationUnread(2, {{u"system"_s, 2}});
    runTask(m_provider->loadUnread());
    // A copy of a summary that is not empty, so that a failure which reset it would be noticed.
    const NotificationUnreadSummary before = m_provider->unread();
    QSignalSpy changed(m_provider.get(), &NotificationProvider::changed);
    FakeResponse reply = FakeResponse::envelope(code, u"通知服务不可用"_s, data);
    reply.dropConnection = drop;
    m_routes->setReply(kNotificationCountPath, reply);

    runTask(m_provider->loadUnread()); // does not throw

    QCOMPARE(m_provider->unread(), before);
    QCOMPARE(changed.size(), 0);
}

void TestNotificationProvider::remoteUpdateReloadsTheSummary()
{
    m_routes->setNotificationUnread(1, {{u"announcement"_s, 1}});
    QSignalSpy changed(m_provider.get(), &NotificationProvider::changed);

    // There is no task to run to its end here: the reload goes on by itself, and the QTRY_COMPARE
    // below keeps the event loop turning until its signal comes.
    m_provider->handleRemoteUpdated();

    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(m_provider->unread().of(u"announcement"_s), 1);
    // The notice is called without a count, so the 1 above must come from this single fetch.
    QCOMPARE(m_routes->requestCount(kNotificationCountPath), 1);
}

void TestNotificationProvider::clearDropsALateSummary()
{
    m_routes->setNotificationUnread(3, {{u"system"_s, 3}});
    runTask(m_provider->loadUnread());
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"unreadCount"_s, 8}});
    slow.delay = std::chrono::milliseconds(300);
    m_routes->setReply(kNotificationCountPath, slow);
    auto previousUser = m_provider->loadUnread();
    // The second request, after the one of the first load. Once it has arrived, clear() is sure to
    // meet a load under way.
    QTRY_COMPARE(m_routes->requestCount(kNotificationCountPath), 2);
    QSignalSpy changed(m_provider.get(), &NotificationProvider::changed);

    m_provider->clear();
    // The signal of clear() itself, sent at once and without waiting for the outstanding reply.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_provider->unread(), NotificationUnreadSummary());

    // Lets the late reply of 8 come in. The summary stays empty and the signal count stays at 1,
    // that of clear().
    runTask(std::move(previousUser));
    QCOMPARE(m_provider->unread(), NotificationUnreadSummary());
    QCOMPARE(changed.size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestNotificationProvider)
#include "tst_notification_provider.moc"
