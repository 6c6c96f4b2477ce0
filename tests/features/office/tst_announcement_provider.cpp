/*
 * Drives an AnnouncementProvider against the fake office server and checks its count, its loading
 * flag, its change signal and its log lines. init() builds a new fixture, OrgApi and provider for
 * a test, which then scripts replies through m_routes and runs the provider's coroutines to their
 * end with runTask. Tests that need an overlap start a coroutine, act while its delayed reply is
 * outstanding, and run it to completion last. A QSignalSpy counts from its construction on, so the
 * place where it is created decides which signals a test sees.
 */
#include "features/office/announcement_provider.h"
#include "features/office/org_api.h"
#include "log_capture.h"
#include "office_fixture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kAnnouncementCountPath = QString::fromLatin1(FakeOfficeRoutes::kAnnouncementUnreadPath);
// Keeps a reply outstanding while a test makes its next calls; with no delay the fetch could be
// over before the overlap is tested.
constexpr std::chrono::milliseconds kSlowAnnouncementReply{300};
} // namespace

// The shared count of unread announcements over the fake server: one fetch at
// a time, failures kept to the log, and sign-out forgetting a fetch under way.
class TestAnnouncementProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsAndNotifies();
    void oneFetchAtATime();
    void failureKeepsTheCount();
    void clearForgetsAFetchUnderWay();
    void markReadLowersTheCount_data();
    void markReadLowersTheCount();
    void failedMarkKeepsTheCount();
    void markUnderWayAtSignOutLeavesTheNextCount();
    void syncUnreadCount_data();
    void syncUnreadCount();

private:
    // Declared in the order they are built on one another, so that implicit destruction, which
    // runs backwards, also ends the provider first.
    std::unique_ptr<OfficeFixture> m_fixture;
    // Borrowed from m_fixture: valid from init() until cleanup() resets the fixture.
    FakeOfficeRoutes *m_routes = nullptr;
    std::unique_ptr<OrgApi> m_api;
    std::unique_ptr<AnnouncementProvider> m_provider;
};

void TestAnnouncementProvider::init()
{
    m_fixture = std::make_unique<OfficeFixture>();
    // A failed start returns from init() here, and QtTest then skips the test function, so no test
    // runs on a null m_routes.
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_api = std::make_unique<OrgApi>(m_fixture->session.api);
    m_provider = std::make_unique<AnnouncementProvider>(*m_api);
}

void TestAnnouncementProvider::cleanup()
{
    // The reverse of init(): the provider was built on the API and the API on the fixture's
    // session, so each goes before what it was built on.
    m_provider.reset();
    m_api.reset();
    m_fixture.reset();
}

void TestAnnouncementProvider::loadsAndNotifies()
{
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);
    m_routes->setAnnouncementUnreadCount(4);

    runTask(m_provider->loadUnreadCount());
    QCOMPARE(m_provider->unreadCount(), 4);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!m_provider->isLoading());

    // Sign-out: 0, and listeners hear of it even when the count is 0 already.
    m_provider->clear();
    m_provider->clear();
    QCOMPARE(m_provider->unreadCount(), 0);
    // One signal from the load and one from each clear(): 1 + 2 = 3.
    QCOMPARE(changed.size(), 3);
}

void TestAnnouncementProvider::oneFetchAtATime()
{
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"unreadCount"_s, 2}});
    slow.delay = kSlowAnnouncementReply;
    m_routes->setReply(kAnnouncementCountPath, slow);

    // The fetch starts with the call itself, not with runTask: isLoading() is true on the next
    // line, before anything waits for the task.
    auto first = m_provider->loadUnreadCount();
    QVERIFY(m_provider->isLoading());
    // A second caller returns at once, without a request of its own.
    runTask(m_provider->loadUnreadCount());
    runTask(std::move(first));

    QCOMPARE(m_routes->requestCount(kAnnouncementCountPath), 1);
    QCOMPARE(m_provider->unreadCount(), 2);
    // Over: the next call fetches again.
    runTask(m_provider->loadUnreadCount());
    QCOMPARE(m_routes->requestCount(kAnnouncementCountPath), 2);
}

void TestAnnouncementProvider::failureKeepsTheCount()
{
    // Starts from 3, not the initial 0, so that a count reset by the failure would show.
    m_routes->setAnnouncementUnreadCount(3);
    runTask(m_provider->loadUnreadCount());
    // Created after the good load, whose own signal would otherwise be counted.
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);
    m_routes->setReply(kAnnouncementCountPath, FakeResponse::envelope(500, u"公告服务不可用"_s));
    LogCapture log;

    runTask(m_provider->loadUnreadCount());

    QCOMPARE(m_provider->unreadCount(), 3);
    QCOMPARE(changed.size(), 0);
    QVERIFY(!m_provider->isLoading());
    // Exactly one line: the provider's own text followed by the message from the server's
    // envelope.
    QCOMPARE(log.linesWithoutStamps(),
             QStringList{u"[ERROR] [AnnouncementProvider] 加载未读公告数量失败: 公告服务不可用"_s});
}

void TestAnnouncementProvider::clearForgetsAFetchUnderWay()
{
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"unreadCount"_s, 9}});
    slow.delay = kSlowAnnouncementReply;
    m_routes->setReply(kAnnouncementCountPath, slow);
    auto previousUser = m_provider->loadUnreadCount();
    // Waits until the request has reached the server, so that clear() meets a fetch under way and
    // not one still to be sent.
    QTRY_COMPARE(m_routes->requestCount(kAnnouncementCountPath), 1);

    m_provider->clear();
    // The next user's fetch is not held back by the forgotten one.
    m_routes->setAnnouncementUnreadCount(1);
    runTask(m_provider->loadUnreadCount());
    QCOMPARE(m_provider->unreadCount(), 1);

    // Created after the new user's load, so it would catch only a signal caused by the late reply.
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);
    // Lets the old fetch finish: its 9 must neither replace the 1 nor signal a change.
    runTask(std::move(previousUser));
    QCOMPARE(m_provider->unreadCount(), 1);
    QCOMPARE(changed.size(), 0);
}

void TestAnnouncementProvider::markReadLowersTheCount_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("one less") << 3 << 2;
    // Never below 0, and still a success.
    QTest::newRow("0 stays 0") << 0 << 0;
}

void TestAnnouncementProvider::markReadLowersTheCount()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // The added record gets the id a1, which the mark below names.
    m_routes->addAnnouncements(1, QDateTime::currentDateTimeUtc());
    // Sets the starting count without a request, and before the spy exists, so that its signal is
    // not counted.
    m_provider->syncUnreadCount(before);
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);

    QVERIFY(runTask(m_provider->markRead(u"a1"_s)));
    QCOMPARE(m_provider->unreadCount(), after);
    // Holds for both rows: a mark that leaves 0 at 0 still signals once, unlike syncUnreadCount()
    // given the count already held.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_routes->announcements().first().value("isRead"_L1), QJsonValue(true));
}

void TestAnnouncementProvider::failedMarkKeepsTheCount()
{
    m_routes->addAnnouncements(1, QDateTime::currentDateTimeUtc());
    m_routes->setAnnouncementsFailing(true);
    m_provider->syncUnreadCount(4);
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);
    LogCapture log;

    // markRead() reports a failure through its false result and the log; no exception reaches the
    // caller.
    QVERIFY(!runTask(m_provider->markRead(u"a1"_s)));
    QCOMPARE(m_provider->unreadCount(), 4);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(log.linesWithoutStamps(),
             QStringList{u"[ERROR] [AnnouncementProvider] 标记公告已读失败: "_s +
                         QString::fromUtf8(FakeOfficeRoutes::kFailureMessage)});
}

void TestAnnouncementProvider::markUnderWayAtSignOutLeavesTheNextCount()
{
    m_routes->addAnnouncements(1, QDateTime::currentDateTimeUtc());
    m_routes->setReadDelay(kSlowAnnouncementReply);
    m_provider->syncUnreadCount(5);
    auto mark = m_provider->markRead(u"a1"_s);
    // The mark must have reached the server before the sign-out, or there would be no mark under
    // way to test.
    QTRY_COMPARE(m_routes->requestCount(QString::fromLatin1(FakeOfficeRoutes::kAnnouncementReadPath)), 1);

    m_provider->clear();
    m_provider->syncUnreadCount(2);
    // The mark still counts as a success, since the server carried it out; only the lowering is
    // dropped. Otherwise 2 would become 1.
    QVERIFY(runTask(std::move(mark)));
    // The next user's count is not lowered by the previous user's mark.
    QCOMPARE(m_provider->unreadCount(), 2);
}

void TestAnnouncementProvider::syncUnreadCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("notified");

    QTest::newRow("a new count") << 7 << 7 << 1;
    // The value is raised to 0 before it is compared with the count held: -3 becomes 0, equals the
    // initial 0, and nobody is told.
    QTest::newRow("negative: 0, the count held") << -3 << 0 << 0;
    QTest::newRow("the count held: nobody told") << 0 << 0 << 0;
}

void TestAnnouncementProvider::syncUnreadCount()
{
    QFETCH(int, count);
    QFETCH(int, stored);
    QFETCH(int, notified);
    QSignalSpy changed(m_provider.get(), &AnnouncementProvider::changed);

    m_provider->syncUnreadCount(count);
    QCOMPARE(m_provider->unreadCount(), stored);
    QCOMPARE(changed.size(), notified);
}

// The class with Q_OBJECT is declared in a .cpp, so the code moc generates for it has to be
// included below, after the class.
BREVANT_TEST_GUILESS_MAIN(TestAnnouncementProvider)
#include "tst_announcement_provider.moc"
