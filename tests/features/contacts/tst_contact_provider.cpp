/*
 * Drives a ContactProvider through a ContactApi against a fake server and checks both sides: what
 * each contact list request asked for, and what the provider holds and announces afterwards.
 * init() builds a new server, API and provider for each data row, so no cursor or contact passes
 * from one test to the next. Test contacts are numbered, and a contact's number fixes its ids and
 * its time, so an expected cursor can be written as contactTime(n). Loads a test awaits go through
 * runTask(), while work started by an event handler is waited for with QTRY macros. Notifications
 * come out of the event loop, so tests that count them first let older ones pass with settle().
 */
#include "api_error_text.h"
#include "contact_fixture.h"
#include "core/api/contact_api.h"
#include "features/contacts/contact_provider.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kContactsPath = QString::fromLatin1(FakeContactRoutes::kContactListPath);
const QString kFriendRequestsPath = QString::fromLatin1(FakeContactRoutes::kFriendRequestListPath);
// Friend requests below are incoming when addressed to this id and the user's own when sent from
// it.
const QString kSignedInUserId = u"u-lilei"_s;

// Contact n changed n seconds into 2026: later numbers are newer.
QString contactTime(int n)
{
    // contactTime(100) is 00:01:40 UTC on 1 January 2026. Expected cursors are compared as strings
    // with what a request carried, so this has to use the same IsoDateTime format as the code
    // under test.
    return IsoDateTime::fromDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n)).toString();
}

QString userOf(int n)
{
    return u"u"_s + QString::number(n);
}

// contactNumber(3) is record "c3" of user "u3", nicknamed "user 3" and changed at contactTime(3).
// Passing "delete" as the status gives a removal record under the same ids.
QJsonObject contactNumber(int n, const QString &status = {})
{
    return FakeContactRoutes::contactRecord(u"c"_s + QString::number(n), userOf(n), u"user "_s + QString::number(n),
                                            contactTime(n), status);
}

// Built by way of the JSON record, so the model is parsed just as one from a server reply.
// Requests made without a time all share contactTime(0), so their times cannot decide their order.
ContactRequestModel friendRequest(const QString &id, const QString &from, const QString &to, const QString &status,
                                  int time = 0)
{
    return ContactRequestModel::fromJson(
        FakeContactRoutes::friendRequestRecord(id, from, to, status, contactTime(time)));
}

// What a contact list request asked from: its "endTime", or "none".
QString endTimeOf(const FakeRequest &request)
{
    // Only a missing field reads as "none". A null "endTime" would give an empty string and fail
    // the comparison, so the first request must leave the field out altogether.
    const QJsonValue endTime = request.json().toObject().value("endTime"_L1);
    return endTime.isUndefined() ? u"none"_s : endTime.toString();
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which
// contacts are held.
QStringList userIdsOf(const QList<ContactModel> &contacts)
{
    QStringList ids;
    for (const ContactModel &contact : contacts)
        ids.append(contact.user.objectId);
    return ids;
}

// Joins id and status, as in "r1:accepted", so that one comparison covers order, membership and
// status.
QStringList idsOf(const QList<ContactRequestModel> &requests)
{
    QStringList ids;
    for (const ContactRequestModel &request : requests)
        ids.append(request.objectId + u':' + request.status);
    return ids;
}
} // namespace

// The contact store over the fake server: the incremental sync and its
// paging, friend requests, the server's events, the reads and sign-out.
class TestContactProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void syncPages_data();
    void syncPages();
    void inclusiveTimeBound_data();
    void inclusiveTimeBound();
    void deleteRecords();
    void failedPageKeepsWhatWasApplied();
    void friendRequestLoad();
    void staleLoadStopsQuietly_data();
    void staleLoadStopsQuietly();
    void contactUpdateEvent_data();
    void contactUpdateEvent();
    void backgroundSyncFailureIsLogged();
    void friendApplyHandledEvent_data();
    void friendApplyHandledEvent();
    void newFriendApplyEvent();
    void unreadFriendRequestCount_data();
    void unreadFriendRequestCount();
    void contactReads();
    void refreshContact_data();
    void refreshContact();
    void clearStartsOver();

private:
    // Adds contacts first..last to the server.
    void serveContacts(int first, int last);
    QStringList contactEndTimes() const;
    // Lets pending notifications out and forgets them.
    void settle(QSignalSpy &changed);

    std::unique_ptr<ContactFixture> m_fixture;
    // Points into m_fixture and owns nothing; init() sets it anew with each fixture.
    FakeContactRoutes *m_routes = nullptr;
    std::unique_ptr<ContactApi> m_api;
    std::unique_ptr<ContactProvider> m_provider;
};

// The order follows the dependencies: the API needs the session of the started fixture, and the
// provider needs the API. With a notify delay of zero a pending notification needs just a turn of
// the event loop, which settle() and the counts of `changed` rely on.
void TestContactProvider::init()
{
    m_fixture = std::make_unique<ContactFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
    m_provider = std::make_unique<ContactProvider>(*m_api, BaseProviderTimings{.notifyDelay = 0ms});
}

// Takes things down in reverse: the provider was built on the API, and the API on the fixture's
// session. A test may have reset the provider already, which makes the first reset do nothing.
void TestContactProvider::cleanup()
{
    m_provider.reset();
    m_api.reset();
    m_fixture.reset();
}

void TestContactProvider::serveContacts(int first, int last)
{
    // With last below first nothing is added; the row without contacts calls this as (1, 0).
    for (int n = first; n <= last; ++n)
        m_routes->addContact(contactNumber(n));
}

// Covers all contact list requests since init(), not just those of the latest sync. Tests that
// sync twice therefore look at the last entry or list both syncs.
QStringList TestContactProvider::contactEndTimes() const
{
    QStringList endTimes;
    for (const FakeRequest &request : m_fixture->session.server.requestsTo(kContactsPath))
        endTimes.append(endTimeOf(request));
    return endTimes;
}

void TestContactProvider::settle(QSignalSpy &changed)
{
    // A load leaves its notification queued. Without this turn it would arrive later and be taken
    // for the effect of the step under test.
    QCoreApplication::processEvents();
    changed.clear();
}

void TestContactProvider::syncPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("endTimes");

    // Each next page starts from the updatedAt of the last contact of the full page before it.
    QTest::newRow("100 + 100 + 50: three requests")
        << 250 << QStringList{u"none"_s, contactTime(100), contactTime(200)};
    QTest::newRow("a full last page asks once more")
        << 200 << QStringList{u"none"_s, contactTime(100), contactTime(200)};
    // A page of 100 counts as full and always leads to another request, even if nothing is left,
    // while 99 is short and ends the sync at once.
    QTest::newRow("100: a second, empty page") << 100 << QStringList{u"none"_s, contactTime(100)};
    QTest::newRow("99: one page") << 99 << QStringList{u"none"_s};
    QTest::newRow("no contacts: one empty page") << 0 << QStringList{u"none"_s};
}

void TestContactProvider::syncPages()
{
    QFETCH(int, count);
    QFETCH(QStringList, endTimes);
    serveContacts(1, count);
    QSignalSpy changed(m_provider.get(), &BaseProvider::changed);

    // The task is kept in a variable because the next check needs the moment between start and
    // finish: loading must already be reported when the call returns, before the event loop has
    // turned.
    auto sync = m_provider->loadAllContacts();
    QVERIFY(m_provider->isLoading());
    runTask(std::move(sync));

    QVERIFY(!m_provider->isLoading());
    QCOMPARE(contactEndTimes(), endTimes);
    QCOMPARE(m_provider->contacts().size(), count);
    // Holds for the row without contacts too: a sync that stores nothing still announces itself.
    QTRY_VERIFY(!changed.isEmpty());

    // The next sync starts from the newest contact held.
    runTask(m_provider->loadAllContacts());
    // After 250 contacts the fourth request asks from contactTime(250). With nothing held there is
    // no time to start from, so the request again carries none.
    QCOMPARE(contactEndTimes().constLast(), count > 0 ? contactTime(count) : u"none"_s);
    QCOMPARE(m_provider->contacts().size(), count);
}

// Here the server also returns contacts changed exactly at "endTime". In the second row the pages
// are contacts 1 to 100, 100 to 199 and 199 to 250. The last holds 52, which is short and ends the
// sync.
void TestContactProvider::inclusiveTimeBound_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("oneTime"); // every contact changed at the same time
    QTest::addColumn<QStringList>("endTimes");
    // In the first row contacts 101 to 150 never arrive, as both pages carry the first 100, so 100
    // are held out of 150.
    QTest::addColumn<int>("held");

    // The second answer is the first again, whose last time does not move
    // the cursor: the sync stops there instead of asking forever.
    QTest::newRow("150 of one time: one repeated page ends it")
        << 150 << true << QStringList{u"none"_s, contactTime(1)} << 100;
    // Each page repeats the contact it started from, but the cursor moves on.
    QTest::newRow("250 of their own times: paged to the end")
        << 250 << false << QStringList{u"none"_s, contactTime(100), contactTime(199)} << 250;
}

void TestContactProvider::inclusiveTimeBound()
{
    QFETCH(int, count);
    QFETCH(bool, oneTime);
    QFETCH(QStringList, endTimes);
    QFETCH(int, held);
    // Must be set before the sync, since it changes which contacts answer a given "endTime".
    m_routes->setInclusiveTimeBounds(true);
    for (int n = 1; n <= count; ++n)
        m_routes->addContact(FakeContactRoutes::contactRecord(
            u"c"_s + QString::number(n), userOf(n), u"user "_s + QString::number(n), contactTime(oneTime ? 1 : n)));
    // Should the loop not stop, a tenth request ends it (and the test fails
    // on the count) rather than hanging.
    QObject scope;
    // The connection is tied to `scope` and ends with this function. The empty list it scripts is
    // a short page, which is what makes the sync stop.
    connect(&m_fixture->session.server, &FakeBrevantServer::requestReceived, &scope, [this](const FakeRequest &) {
        if (m_routes->requestCount(kContactsPath) == 10)
            m_routes->setReply(kContactsPath,
                               FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"results"_s, QJsonArray()}}));
    });

    runTask(m_provider->loadAllContacts());

    QCOMPARE(contactEndTimes(), endTimes);
    // In the second row contacts 100 and 199 are each served twice, yet 250 are held: a repeated
    // contact replaces the held one instead of being added again.
    QCOMPARE(m_provider->contacts().size(), held);
}

// Deletions arrive as ordinary records with the status "delete". They have to remove a contact,
// ignore a user not held, and stay out of the cursor.
void TestContactProvider::deleteRecords()
{
    serveContacts(1, 3);
    runTask(m_provider->loadAllContacts());

    // The server drops contact 3, the newest, and reports the removal of a
    // user never held: the deletions are the newest changes.
    m_routes->addContact(
        FakeContactRoutes::contactRecord(u"c3"_s, userOf(3), u"user 3"_s, contactTime(5), u"delete"_s));
    m_routes->addContact(
        FakeContactRoutes::contactRecord(u"c9"_s, userOf(9), u"user 9"_s, contactTime(6), u"delete"_s));
    runTask(m_provider->loadAllContacts());
    // The sync asked from contact 3's time, and the deletions at 5 and 6 lie after it, so both are
    // in this answer.
    QCOMPARE(contactEndTimes().constLast(), contactTime(3));
    QCOMPARE(userIdsOf(m_provider->contacts()), (QStringList{userOf(1), userOf(2)}));
    // A removal of someone unknown must not be stored as if it were a contact.
    QVERIFY(!m_provider->isFriend(userOf(9)));

    // The cursor is the newest contact still held, not a deletion's time: the
    // next sync asks from contact 2 and hears of both deletions again, to no effect.
    runTask(m_provider->loadAllContacts());
    QCOMPARE(contactEndTimes().constLast(), contactTime(2));
    QCOMPARE(userIdsOf(m_provider->contacts()), (QStringList{userOf(1), userOf(2)}));
}

void TestContactProvider::failedPageKeepsWhatWasApplied()
{
    // Makes one full page of 100 and a second of 50, so the failure falls between two pages of the
    // same sync.
    serveContacts(1, 150);
    // The second page fails.
    connect(&m_fixture->session.server, &FakeBrevantServer::requestReceived, this, [this](const FakeRequest &request) {
        // The count already includes the request being announced, and the reply set here still
        // applies to it. The next sync brings the count to 3 and 4, so the failure is not set
        // again.
        if (request.apiPath() == kContactsPath && m_routes->requestCount(kContactsPath) == 2)
            m_routes->setReply(kContactsPath, FakeResponse::envelope(500, u"服务繁忙"_s));
    });

    // apiErrorText() stands in for runTask() here: it takes the task and gives back the text of
    // the error it ended with.
    QCOMPARE(apiErrorText(m_provider->loadAllContacts()), u"服务繁忙"_s);
    QVERIFY(!m_provider->isLoading());
    // The first page was stored as it arrived and is not rolled back by the failure of the second.
    QCOMPARE(m_provider->contacts().size(), 100);

    // The failed sync set no cursor: the next one starts from scratch again.
    m_routes->clearReply(kContactsPath);
    runTask(m_provider->loadAllContacts());
    // Were the time of the applied page kept as a cursor, the third entry would be
    // contactTime(100). Starting over serves contacts 1 to 100 again, and they replace the held
    // ones, so the total is 150 and not 250.
    QCOMPARE(contactEndTimes(), (QStringList{u"none"_s, contactTime(100), u"none"_s, contactTime(100)}));
    QCOMPARE(m_provider->contacts().size(), 150);
}

// Loading merges into the held requests. r1 is in both places and takes the server's status and
// time, while r0, which the reply lacks, stays. The times 5, 4, 3 and 1 then give the order r1,
// r3, r2, r0.
void TestContactProvider::friendRequestLoad()
{
    // Held before the load: one the reply does not list, one it updates.
    m_provider->addFriendApply(friendRequest(u"r0"_s, userOf(7), kSignedInUserId, u"pending"_s, 1));
    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(8), kSignedInUserId, u"pending"_s, 2));
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(u"r1"_s, userOf(8), kSignedInUserId, u"accepted"_s, contactTime(5)));
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(u"r2"_s, kSignedInUserId, userOf(9), u"pending"_s, contactTime(3)));
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(u"r3"_s, userOf(6), kSignedInUserId, u"rejected"_s, contactTime(4)));

    // As with contacts, loading must be reported before the task is run to its end.
    auto load = m_provider->loadFriendApplies();
    QVERIFY(m_provider->isLoading());
    runTask(std::move(load));
    QVERIFY(!m_provider->isLoading());

    // Newest first.
    QCOMPARE(idsOf(m_provider->friendApplies()),
             (QStringList{u"r1:accepted"_s, u"r3:rejected"_s, u"r2:pending"_s, u"r0:pending"_s}));

    // A failure reaches the caller and leaves the requests as they were.
    m_routes->setReply(kFriendRequestsPath, FakeResponse::envelope(500, u"服务繁忙"_s));
    // Four requests remain after the failure, so a failed load neither empties the list nor leaves
    // the provider loading.
    QCOMPARE(apiErrorText(m_provider->loadFriendApplies()), u"服务繁忙"_s);
    QVERIFY(!m_provider->isLoading());
    QCOMPARE(m_provider->friendApplies().size(), 4);
}

void TestContactProvider::staleLoadStopsQuietly_data()
{
    QTest::addColumn<bool>("providerGone");

    QTest::newRow("signed out meanwhile: nothing of the previous user is stored") << false;
    QTest::newRow("provider gone meanwhile") << true;
}

// Both loads are under way when the provider is cleared or destroyed, and their answers come only
// afterwards. They must then end without an error and without touching the provider's state.
void TestContactProvider::staleLoadStopsQuietly()
{
    QFETCH(bool, providerGone);
    serveContacts(1, 3);
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(u"r1"_s, userOf(8), kSignedInUserId, u"pending"_s, contactTime(1)));

    // Started but not yet run to the end, so the sign-out or the destruction below falls in the
    // middle of both.
    auto contacts = m_provider->loadAllContacts();
    auto requests = m_provider->loadFriendApplies();
    if (providerGone)
        m_provider.reset();
    else
        m_provider->clear();
    // A late answer is no error to the caller: both tasks still have to complete, even with the
    // provider destroyed.
    runTask(std::move(contacts));
    runTask(std::move(requests));

    // The provider no longer exists here, so there is no state to read; that both tasks finished
    // is the whole check of this row.
    if (providerGone) return;
    QVERIFY(m_provider->contacts().isEmpty());
    QVERIFY(m_provider->friendApplies().isEmpty());
    QVERIFY(!m_provider->isLoading());
    // No cursor was set by the stale sync either.
    runTask(m_provider->loadAllContacts());
    // The first entry is the stale sync's own request. Had that sync set a cursor, the second
    // would be contactTime(3).
    QCOMPARE(contactEndTimes(), (QStringList{u"none"_s, u"none"_s}));
}

// The test adds contact 4 to the server after the first load, so u4 among the held contacts shows
// that the event led to a sync. A row that drops a contact locally must leave u4 out.
void TestContactProvider::contactUpdateEvent_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("syncs");

    const QStringList allThree{userOf(1), userOf(2), userOf(3)};
    const QStringList afterSync{userOf(1), userOf(2), userOf(3), userOf(4)};
    QTest::newRow("delete with a user id drops that contact")
        << QJsonObject{{u"status"_s, u"delete"_s}, {u"toUserId"_s, userOf(2)}} << QStringList{userOf(1), userOf(3)}
        << false;
    QTest::newRow("delete for a non-contact changes nothing")
        << QJsonObject{{u"status"_s, u"delete"_s}, {u"toUserId"_s, userOf(9)}} << allThree << false;
    // An empty user id gives nothing to drop, so the provider falls back to asking the server.
    QTest::newRow("delete without a user id syncs instead")
        << QJsonObject{{u"status"_s, u"delete"_s}, {u"toUserId"_s, QString()}} << afterSync << true;
    QTest::newRow("another status syncs")
        << QJsonObject{{u"status"_s, u"accepted"_s}, {u"toUserId"_s, userOf(2)}} << afterSync << true;
    QTest::newRow("no status syncs") << QJsonObject{{u"toUserId"_s, userOf(2)}} << afterSync << true;
}

void TestContactProvider::contactUpdateEvent()
{
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, held);
    QFETCH(bool, syncs);
    serveContacts(1, 3);
    runTask(m_provider->loadAllContacts());
    m_routes->addContact(contactNumber(4));
    QSignalSpy changed(m_provider.get(), &BaseProvider::changed);
    // The first load's notification has to be gone, or the final check on `changed` would pass
    // without the event doing anything.
    settle(changed);

    m_provider->handleContactUpdate(data);

    if (syncs) {
        // Started, not awaited: it runs once the event loop turns.
        QVERIFY(m_provider->isLoading());
        QTRY_VERIFY(!m_provider->isLoading());
        // An event-driven sync is incremental like any other: it asks from contact 3, the newest
        // one held, and receives contact 4.
        QCOMPARE(contactEndTimes(), (QStringList{u"none"_s, contactTime(3)}));
    } else {
        // The one request is the load at the top of the test; a local drop sends nothing.
        QCOMPARE(m_routes->requestCount(kContactsPath), 1);
    }
    QCOMPARE(userIdsOf(m_provider->contacts()), held);
    // Expected in all rows, including the deletion of a user who is no contact.
    QTRY_VERIFY(!changed.isEmpty());
}

// Nobody awaits a sync started by an event, so its failure cannot reach a caller. It has to end in
// the log, with the loading state reset and the held contacts kept.
void TestContactProvider::backgroundSyncFailureIsLogged()
{
    serveContacts(1, 2);
    runTask(m_provider->loadAllContacts());
    m_routes->setReply(kContactsPath, FakeResponse::envelope(500, u"服务繁忙"_s));
    // Created after the successful load, so that the captured lines come from the event alone.
    LogCapture log;

    m_provider->handleContactUpdate(QJsonObject{{u"status"_s, u"accepted"_s}});

    QTRY_VERIFY(!m_provider->isLoading());
    // Compares the whole capture, so a second line or another level fails the test too.
    QTRY_COMPARE(log.linesWithoutStamps(), QStringList{u"[ERROR] [ContactProvider] 同步联系人失败: 服务繁忙"_s});
    QCOMPARE(m_provider->contacts().size(), 2);
}

void TestContactProvider::friendApplyHandledEvent_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("notifies");

    QTest::newRow("a held request takes the new status")
        << QJsonObject{{u"apply_id"_s, u"r1"_s}, {u"status"_s, u"accepted"_s}} << u"accepted"_s << true;
    QTest::newRow("without a status it keeps its own and still notifies")
        << QJsonObject{{u"apply_id"_s, u"r1"_s}} << u"pending"_s << true;
    // The expected status is that of r1, which has to stay "pending" when the event names another
    // request or none.
    QTest::newRow("an unknown request changes nothing")
        << QJsonObject{{u"apply_id"_s, u"r9"_s}, {u"status"_s, u"accepted"_s}} << u"pending"_s << false;
    QTest::newRow("no request id changes nothing")
        << QJsonObject{{u"status"_s, u"rejected"_s}} << u"pending"_s << false;
}

void TestContactProvider::friendApplyHandledEvent()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, status);
    QFETCH(bool, notifies);
    // Both requests carry the same time, and the test expects r1 to stay ahead of r2 after its
    // status changes.
    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(8), kSignedInUserId, u"pending"_s));
    m_provider->addFriendApply(friendRequest(u"r2"_s, userOf(7), kSignedInUserId, u"pending"_s));
    QSignalSpy changed(m_provider.get(), &BaseProvider::changed);
    settle(changed);

    m_provider->handleFriendApplyHandled(data);

    QCOMPARE(idsOf(m_provider->friendApplies()), (QStringList{u"r1:"_s + status, u"r2:pending"_s}));
    // Gives a notification the chance to arrive before it is counted; without this turn a count of
    // zero would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), notifies ? 1 : 0);
}

// Covers adding and replacing by id, and how the changes are announced.
void TestContactProvider::newFriendApplyEvent()
{
    QSignalSpy changed(m_provider.get(), &BaseProvider::changed);

    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(8), kSignedInUserId, u"pending"_s, 1));
    m_provider->addFriendApply(friendRequest(u"r2"_s, userOf(7), kSignedInUserId, u"pending"_s, 2));
    // Two additions within one turn of the event loop are merged into a single notification.
    QTRY_COMPARE(changed.size(), 1);
    // The same id again replaces the held request.
    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(8), kSignedInUserId, u"accepted"_s, 3));

    // The replacement is dated 3 and r2 is dated 2, so r1 now comes first; with its old time of 1
    // it stood behind r2.
    QCOMPARE(idsOf(m_provider->friendApplies()), (QStringList{u"r1:accepted"_s, u"r2:pending"_s}));
    QTRY_COMPARE(changed.size(), 2);
}

// A request counts when it is pending and addressed to the given user. That gives r1 and r2 for
// the signed-in user and r3 for u9.
void TestContactProvider::unreadFriendRequestCount_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("count");

    QTest::newRow("pending requests to the user") << kSignedInUserId << 2;
    QTest::newRow("the addressee of the user's own request") << userOf(9) << 1;
    QTest::newRow("nobody signed in") << QString() << 0;
    QTest::newRow("a stranger") << userOf(5) << 0;
}

void TestContactProvider::unreadFriendRequestCount()
{
    QFETCH(QString, userId);
    QFETCH(int, count);
    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(1), kSignedInUserId, u"pending"_s));
    m_provider->addFriendApply(friendRequest(u"r2"_s, userOf(2), kSignedInUserId, u"pending"_s));
    // Sent by the user: never counted for the user.
    m_provider->addFriendApply(friendRequest(u"r3"_s, kSignedInUserId, userOf(9), u"pending"_s));
    // Answered.
    m_provider->addFriendApply(friendRequest(u"r4"_s, userOf(3), kSignedInUserId, u"accepted"_s));
    m_provider->addFriendApply(friendRequest(u"r5"_s, userOf(4), kSignedInUserId, u"rejected"_s));
    // Only "pending" counts, so a status that is neither accepted nor rejected is left out as
    // well.
    m_provider->addFriendApply(friendRequest(u"r6"_s, userOf(6), kSignedInUserId, u"normal"_s));

    QCOMPARE(m_provider->unreadFriendRequestCount(userId), count);
}

// The provider sorts by nickname, with case and script ordered by raw code units and not by the
// rules of a language. Equal nicknames keep their stored order.
void TestContactProvider::contactReads()
{
    // Stored oldest first; the two "Bob"s keep that order whatever their remark names.
    const struct
    {
        // Also sets the contact's time and with it the place in the server's list.
        int n;
        QString nickname;
        QString remarkName;
    } served[] = {
        {1, u"😀"_s, {}},         {2, u"！"_s, {}},        {3, u"张三"_s, {}},  {4, u"bob"_s, {}},
        {5, u"Bob"_s, u"zzz"_s}, {6, u"Bob"_s, u"aaa"_s}, {7, u"Émile"_s, {}}, {8, u"Zoe"_s, {}},
    };
    for (const auto &contact : served) {
        QJsonObject record = FakeContactRoutes::contactRecord(u"c"_s + QString::number(contact.n), userOf(contact.n),
                                                              contact.nickname, contactTime(contact.n));
        // The remark names "zzz" and "aaa" of the two "Bob"s would swap them if remark names took
        // part in the sorting.
        record.insert(u"remarkName"_s, contact.remarkName);
        m_routes->addContact(record);
    }
    runTask(m_provider->loadAllContacts());

    // UTF-16 code units: "Z" < "b" < "É" < "张" < a surrogate pair < U+FF01.
    QCOMPARE(userIdsOf(m_provider->contacts()),
             (QStringList{userOf(5), userOf(6), userOf(8), userOf(4), userOf(7), userOf(3), userOf(1), userOf(2)}));

    // The lookup goes by user id and not by record id: "u3" finds record "c3". A missing contact
    // would make value() throw.
    QCOMPARE(m_provider->getContact(userOf(3)).value().objectId, u"c3"_s);
    QCOMPARE(m_provider->getContact(userOf(9)), std::nullopt);
    QCOMPARE(m_provider->getContact(QString()), std::nullopt);
    QVERIFY(m_provider->isFriend(userOf(3)));
    QVERIFY(!m_provider->isFriend(userOf(9)));
}

// What clear() must drop is the contacts, the friend requests and the sync cursor.
void TestContactProvider::clearStartsOver()
{
    serveContacts(1, 3);
    runTask(m_provider->loadAllContacts());
    m_provider->addFriendApply(friendRequest(u"r1"_s, userOf(8), kSignedInUserId, u"pending"_s));
    QSignalSpy changed(m_provider.get(), &BaseProvider::changed);
    settle(changed);

    m_provider->clear();

    QVERIFY(m_provider->contacts().isEmpty());
    QVERIFY(m_provider->friendApplies().isEmpty());
    QVERIFY(!m_provider->isFriend(userOf(1)));
    // The lists are empty as soon as clear() returns, but the notification follows from the event
    // loop, once for all that was dropped.
    QTRY_COMPARE(changed.size(), 1);
    // The first sync of the next session asks without a time.
    runTask(m_provider->loadAllContacts());
    // With the old cursor the request would ask from contactTime(3), and the three contacts would
    // not come back into the emptied store.
    QCOMPARE(contactEndTimes(), (QStringList{u"none"_s, u"none"_s}));
    QCOMPARE(m_provider->contacts().size(), 3);
}

void TestContactProvider::refreshContact_data()
{
    QTest::addColumn<QString>("served");   // what the server knows of user 2: "contact", "user" or nothing
    QTest::addColumn<QString>("returned"); // the nickname given back; empty: none
    QTest::addColumn<QStringList>("held"); // the contacts held afterwards

    QTest::newRow("a contact: stored with its remark")
        << u"contact"_s << u"user 2"_s << QStringList{userOf(1), userOf(2)};
    QTest::newRow("a user who is no contact any more: dropped") << u"user"_s << u"路人乙"_s << QStringList{userOf(1)};
    QTest::newRow("nobody: none, nothing changes") << QString() << QString() << QStringList{userOf(1), userOf(2)};
}

// Asks the server about one user and brings the store in line with the answer: a contact is
// stored, a mere user is dropped from the contacts, and no answer leaves the store alone.
void TestContactProvider::refreshContact()
{
    QFETCH(QString, served);
    QFETCH(QString, returned);
    QFETCH(QStringList, held);
    serveContacts(1, 2);
    runTask(m_provider->loadAllContacts());
    // From now on the server tells of user 2 only as `served` says.
    m_routes->addContact(contactNumber(2, u"delete"_s));
    if (served == "contact"_L1) {
        QJsonObject contact = contactNumber(2);
        contact.insert(u"remarkName"_s, u"老二"_s);
        m_routes->addContact(contact);
    } else if (served == "user"_L1) {
        m_routes->addUser(
            QJsonObject{{u"objectId"_s, userOf(2)}, {u"nickname"_s, u"路人乙"_s}, {u"avatar"_s, QString()}});
    }
    // Lets the load's notification pass before the spy exists, so that nothing has to be cleared
    // from it.
    QTest::qWait(10);
    QSignalSpy changed(m_provider.get(), &ContactProvider::changed);

    const std::optional<UserModel> user = runTask(m_provider->refreshContact(userOf(2)));

    // No user is mapped to an empty nickname, which is how the last row states that it expects
    // none.
    QCOMPARE(user ? user->nickname : QString(), returned);
    QCOMPARE(userIdsOf(m_provider->contacts()), held);
    // The remark belongs to the contact and not to the user, so it has to be read from the store
    // and not from the returned model.
    if (served == "contact"_L1) QCOMPARE(m_provider->getContact(userOf(2))->remarkName, u"老二"_s);
    const QJsonObject asked = m_fixture->session.server.requestsTo(u"contact/get"_s).constLast().json().toObject();
    // Compares the whole body, so an additional field would fail as well.
    QCOMPARE(asked, (QJsonObject{{u"toUserId"_s, userOf(2)}}));
    QTest::qWait(10);
    // `served` is empty only in the row where nobody is found, and that is the one case that must
    // stay silent.
    QCOMPARE(changed.isEmpty(), served.isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestContactProvider)
#include "tst_contact_provider.moc"
