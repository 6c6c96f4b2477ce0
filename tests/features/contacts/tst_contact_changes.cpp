/*
 * Runs a contact store against a fake server and checks a change in up to three places: what the
 * store holds, what the server recorded, and what a second user's socket received. init() builds
 * the server, the second session and a store already synced with two contacts, and cleanup() takes
 * them down in reverse. Table functions supply the rows, and the test bodies start a store call as
 * a coroutine and finish it with runTask. Several tests look at the store between those two steps,
 * so the start and the finish must stay separate there. Assertions about pushes wait for the frame
 * or for a marker sent behind it, since frames arrive through the event loop.
 */
#include "api_error_text.h"
#include "contact_fixture.h"
#include "core/api/contact_api.h"
#include "fake_server_frames.h"
#include "fake_websocket_endpoint.h"
#include "features/contacts/contact_provider.h"
#include "log_capture.h"
#include "pushed_socket.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kChangesUpdatePath = QString::fromLatin1(FakeContactRoutes::kContactUpdatePath);
const QString kChangesListPath = QString::fromLatin1(FakeContactRoutes::kContactListPath);
const QString kChangesApplyPath = QString::fromLatin1(FakeContactRoutes::kFriendApplyPath);
const QString kChangesAnswerPath = QString::fromLatin1(FakeContactRoutes::kFriendApplyAnswerPath);
// The signed-in user. Incoming requests are addressed to this id, and requests sent by the store
// must name it as their sender.
const QString kChangesSelf = SessionFixture::liLei().objectId;
// A contact with every note, and one with none: keys absent, not empty.
const QString kHanUser = u"u-han"_s;
// Differs from the user id on purpose: the store is called with user ids while update requests
// carry contact ids, so mixing them up fails a comparison.
const QString kHanContact = u"c-han"_s;
const QString kLucyUser = u"u-lucy"_s;
const QString kLucyContact = u"c-lucy"_s;
// Shared by two records in handleFriendApply, which puts the same request on the server twice with
// different statuses.
const QString kHanRequest = u"r-han"_s;
const QString kChangesTime = u"2026-02-01T08:00:00.000Z"_s;

// The block flag is left unset, which sameNotes treats as not blocked.
const FakeContactRoutes::ContactNotes kHanNotes{.remarkName = u"梅梅"_s,
                                                .phones = QStringList{u"13900139000"_s},
                                                .tags = QStringList{u"同学"_s},
                                                .memo = u"大学同学"_s};

// The notes of a held contact, in the form the server's records take.
FakeContactRoutes::ContactNotes notesOf(const ContactModel &contact)
{
    // The model's name and block flag are plain values, so they come out set even when empty or
    // false. That is why the expected notes of a contact without a remark name say QString() and
    // not nothing.
    return {.remarkName = contact.remarkName,
            .phones = contact.phones,
            .tags = contact.tags,
            .memo = contact.memo,
            .isBlocked = contact.isBlocked};
}

// The same notes read from a record: a key the record lacks is none, as the model reads it.
FakeContactRoutes::ContactNotes notesOf(const QJsonObject &record)
{
    // Passing the record through the model gives the stored and the held notes the same
    // conversion, so differences in JSON form do not count.
    return notesOf(ContactModel::fromJson(record));
}

// For name, phones, tags and memo an absent value differs from an empty one: no phones at all is
// not equal to []. The block flag is looser, with unset equal to false.
bool sameNotes(const FakeContactRoutes::ContactNotes &a, const FakeContactRoutes::ContactNotes &b)
{
    return a.remarkName == b.remarkName && a.phones == b.phones && a.tags == b.tags && a.memo == b.memo &&
           a.isBlocked.value_or(false) == b.isBlocked.value_or(false);
}

// Failure text that keeps the distinction sameNotes makes: an absent list prints as none, an empty
// one as [], two tags as [同事,朋友]. All values go into a single arg() call, so a percent sign inside
// a note is not taken for a placeholder.
QString describe(const FakeContactRoutes::ContactNotes &notes)
{
    const auto list = [](const std::optional<QStringList> &l) { return l ? u"["_s + l->join(u',') + u']' : u"none"_s; };
    return u"name=%1 phones=%2 tags=%3 memo=%4 blocked=%5"_s.arg(
        notes.remarkName.value_or(u"none"_s), list(notes.phones), list(notes.tags), notes.memo.value_or(u"none"_s),
        notes.isBlocked.value_or(false) ? u"yes"_s : u"no"_s);
}

// The four calls share one shape, a user id in and a success flag out, which lets one test body
// run them all from a table.
enum class ContactChangeCall { block, unblock, remove, remark };

// Not a coroutine itself: it hands back the store's own task. The store call has therefore already
// begun when this returns, and callers can inspect the store before they run the task to its end.
QCoro::Task<bool> changeCall(ContactProvider &provider, ContactChangeCall call, const QString &userId)
{
    switch (call) {
    case ContactChangeCall::block:
        return provider.blockUser(userId);
    case ContactChangeCall::unblock:
        return provider.unblockUser(userId);
    case ContactChangeCall::remove:
        return provider.deleteContact(userId);
    case ContactChangeCall::remark:
        break;
    }
    // A memo alone is enough for a valid remark; the fields left unset are not meant to change.
    ContactRemark remark;
    remark.memo = u"新备注"_s;
    return provider.setRemark(userId, remark);
}
} // namespace

// Lets these types be columns in the test tables. The macro specialises a Qt template, so it has
// to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ContactChangeCall)
Q_DECLARE_METATYPE(ContactRemark)
Q_DECLARE_METATYPE(FakeContactRoutes::ContactNotes)

// What the contact store changes on the server, over the fake server with
// a second user online: block, unblock, delete and remarks, sent under the
// contact's own id and taken into the store; friend requests sent and
// answered, with what the other side hears.
class TestContactChanges : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each table row, not once per function, so a row may
    // block or delete a contact without restoring it.
    void init();
    void cleanup();

    // QtTest finds a table by the test's name plus _data; renaming one of the pair without the
    // other leaves the test without its rows.
    void aNonContactSendsNothing_data();
    void aNonContactSendsNothing();
    void changesReachStoreAndServer_data();
    void changesReachStoreAndServer();
    void refusalKeepsTheHeldContact_data();
    void refusalKeepsTheHeldContact();
    void setRemarkKeepsWhatWasNotGiven_data();
    void setRemarkKeepsWhatWasNotGiven();
    void handleFriendApply_data();
    void handleFriendApply();
    void answerAfterSignOutStartsNoSync();
    void sendFriendApply_data();
    void sendFriendApply();
    void refusedFriendApplyKeepsTheText();

private:
    std::unique_ptr<ContactProvider> makeStore() const;
    // Pushes a marker to the other user and waits for it: everything pushed before it has arrived.
    void settlePushes();

    std::unique_ptr<ContactFixture> m_fixture;
    // Points into m_fixture and owns nothing: valid from init() until cleanup() resets the
    // fixture.
    FakeContactRoutes *m_routes = nullptr;
    std::unique_ptr<FakeWebSocketEndpoint> m_endpoint;
    // The socket of 韩梅梅, the other side of every request here.
    std::unique_ptr<PushedSocket> m_han;
    std::unique_ptr<ContactApi> m_api;
    // Built on *m_api, so it must be destroyed before m_api.
    std::unique_ptr<ContactProvider> m_store;
};

// A failed QVERIFY here returns at once, and QtTest then skips the test body for that row, so the
// tests may rely on all members being set.
void TestContactChanges::init()
{
    m_fixture = std::make_unique<ContactFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_endpoint = std::make_unique<FakeWebSocketEndpoint>(m_fixture->session.server);
    // Connects the HTTP routes to the push side, so that a request answered over HTTP can end as a
    // frame on the other user's socket.
    m_routes->setWebSocket(m_endpoint.get());
    // The session is registered with the server before the socket is opened under it.
    const FakeSession han{.token = u"t-han"_s, .userId = kHanUser, .deviceKey = u"dev-han"_s, .keys = std::nullopt};
    m_fixture->session.server.addSession(han);
    m_han = PushedSocket::open(m_fixture->session.server, *m_endpoint, han);
    QVERIFY(m_han);

    // A user record apart from the contact record: 韩梅梅 is still a known user in the tests that
    // delete the contact.
    m_routes->addUser(QJsonObject{{u"objectId"_s, kHanUser}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, u""_s}});
    m_routes->addContact(FakeContactRoutes::withNotes(
        FakeContactRoutes::contactRecord(kHanContact, kHanUser, u"韩梅梅"_s, kChangesTime), kHanNotes));
    m_routes->addContact(FakeContactRoutes::contactRecord(kLucyContact, kLucyUser, u"Lucy"_s, kChangesTime));
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
    m_store = makeStore();
    // The starting point of every test is a synced store. The check after it matters most to tests
    // that expect nothing to happen, since an empty store would pass some of them for the wrong
    // reason.
    runTask(m_store->loadAllContacts());
    QVERIFY(m_store->isFriend(kHanUser));
}

void TestContactChanges::cleanup()
{
    // Users go before what they use: the store before the API object, the socket before its
    // endpoint, and the endpoint before the fixture that owns the server.
    m_store.reset();
    m_api.reset();
    m_han.reset();
    m_endpoint.reset();
    m_fixture.reset();
}

std::unique_ptr<ContactProvider> TestContactChanges::makeStore() const
{
    // Without a notify delay the tests need not sit out a timer for the changed signal. They still
    // pump events, because the signal need not come from within the call.
    return std::make_unique<ContactProvider>(*m_api, BaseProviderTimings{.notifyDelay = 0ms});
}

void TestContactChanges::settlePushes()
{
    // Counting from the current number lets the helper be called more than once in a test. It
    // works because a WebSocket delivers frames in order, and it makes the absence of a frame
    // testable without a fixed sleep.
    const int before = int(m_han->framesOfType(u"settled"_s).size());
    m_endpoint->sendFrameToUser(kHanUser, FakeServerFrames::frameWithData(u"settled"_s, QJsonObject()));
    QTRY_COMPARE(m_han->framesOfType(u"settled"_s).size(), before + 1);
}

void TestContactChanges::aNonContactSendsNothing_data()
{
    QTest::addColumn<ContactChangeCall>("call");
    QTest::addColumn<QString>("userId");

    const std::pair<const char *, ContactChangeCall> calls[] = {{"block", ContactChangeCall::block},
                                                                {"unblock", ContactChangeCall::unblock},
                                                                {"delete", ContactChangeCall::remove},
                                                                {"remark", ContactChangeCall::remark}};
    // Four calls times three ids give twelve rows. addRow formats like printf, so the call's name
    // becomes part of a unique row name such as "block: no id".
    for (const auto &[name, call] : calls) {
        QTest::addRow("%s: a stranger", name) << call << u"u-stranger"_s;
        // Contacts are held by user id: a contact id names nobody.
        QTest::addRow("%s: the contact id instead of the user id", name) << call << kHanContact;
        QTest::addRow("%s: no id", name) << call << QString();
    }
}

void TestContactChanges::aNonContactSendsNothing()
{
    QFETCH(ContactChangeCall, call);
    QFETCH(QString, userId);
    const QList<ContactModel> before = m_store->contacts();

    // Turned down inside the store: the result is false, yet no request leaves and no error text
    // appears. A refusal by the server, tested further down, does set the text.
    QVERIFY(!runTask(changeCall(*m_store, call, userId)));

    // The fixture is new for this row and init() made no update requests, so the count can be
    // compared with zero directly.
    QCOMPARE(m_routes->requestCount(kChangesUpdatePath), 0);
    QCOMPARE(m_store->contacts(), before);
    QCOMPARE(m_store->errorText(), QString());
}

void TestContactChanges::changesReachStoreAndServer_data()
{
    QTest::addColumn<ContactChangeCall>("call");
    QTest::addColumn<bool>("startBlocked");
    // The whole body expected on the wire: the contact id and the one key that changes. Deletion
    // uses the same route as blocking and is expressed as a status.
    QTest::addColumn<QJsonObject>("sent");
    QTest::addColumn<bool>("held");
    // Read only when held is true; a deleted contact has no flag to look at.
    QTest::addColumn<bool>("blocked");

    QTest::newRow("block: still a contact, blocked")
        << ContactChangeCall::block << false << QJsonObject{{u"objectId"_s, kHanContact}, {u"isBlocked"_s, true}}
        << true << true;
    QTest::newRow("unblock") << ContactChangeCall::unblock << true
                             << QJsonObject{{u"objectId"_s, kHanContact}, {u"isBlocked"_s, false}} << true << false;
    QTest::newRow("delete: gone") << ContactChangeCall::remove << false
                                  << QJsonObject{{u"objectId"_s, kHanContact}, {u"status"_s, u"delete"_s}} << false
                                  << false;
}

void TestContactChanges::changesReachStoreAndServer()
{
    QFETCH(ContactChangeCall, call);
    QFETCH(bool, startBlocked);
    QFETCH(QJsonObject, sent);
    QFETCH(bool, held);
    QFETCH(bool, blocked);
    // The block goes through the API directly, which takes the contact id, and reaches the store
    // by a sync. Checking the flag makes sure that unblocking has something to undo.
    if (startBlocked) {
        runTask(m_api->blockUser(kHanContact));
        runTask(m_store->loadAllContacts());
        QVERIFY(m_store->getContact(kHanUser)->isBlocked);
    }
    // The same user's other device, synced before the change.
    const std::unique_ptr<ContactProvider> other = makeStore();
    // It has to hold the contact before the change. A store synced for the first time afterwards
    // could not show that an existing entry is updated or dropped.
    runTask(other->loadAllContacts());
    QSignalSpy changed(m_store.get(), &BaseProvider::changed);
    // Signals from earlier syncs may still be queued. They are delivered and discarded here so
    // that a later entry in the spy belongs to the change under test.
    QCoreApplication::processEvents();
    changed.clear();

    auto change = changeCall(*m_store, call, kHanUser);
    // One contact's change shows no loading state.
    QVERIFY(!m_store->isLoading());
    QVERIFY(runTask(std::move(change)));

    // The last request is the one under test: in the unblock row the list has two, the block made
    // during setup and then the unblock.
    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(kChangesUpdatePath);
    QCOMPARE(requests.constLast().json(), QJsonValue(sent));
    QCOMPARE(m_store->errorText(), QString());
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(m_store->isFriend(kHanUser), held);
    // A deleted contact yields no value from getContact, so it is dereferenced only while held.
    if (held) {
        QCOMPARE(m_store->getContact(kHanUser)->isBlocked, blocked);
        // Nothing else of the contact changed.
        QCOMPARE(m_store->getContact(kHanUser)->remarkName, *kHanNotes.remarkName);
    }
    QVERIFY(m_store->isFriend(kLucyUser));

    // The server keeps the change and hands it out again: the other device
    // takes it on its next sync (a deletion as a tombstone it drops).
    runTask(other->loadAllContacts());
    // The first store changed its copy from its own call, this one purely from the sync; both must
    // end in the same state.
    QCOMPARE(other->isFriend(kHanUser), held);
    if (held) QCOMPARE(other->getContact(kHanUser)->isBlocked, blocked);
    // The server keeps the record after a deletion and marks it. A live contact has no status key,
    // which reads as an empty string.
    QCOMPARE(m_routes->contact(kHanContact)->value("status"_L1).toString(), held ? QString() : u"delete"_s);
    // And this device's next sync agrees with what it holds.
    runTask(m_store->loadAllContacts());
    // Guards against a sync that brings a deleted contact back or resets the flag.
    QCOMPARE(m_store->isFriend(kHanUser), held);
    QCOMPARE(m_store->contacts(), other->contacts());
}

void TestContactChanges::refusalKeepsTheHeldContact_data()
{
    QTest::addColumn<ContactChangeCall>("call");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("error");

    // Without a message the store falls back on a text of its own, which depends on the call: 操作失败
    // for unblock, 删除失败 for delete, 设置失败 for a remark.
    const QJsonObject noMessage{{u"code"_s, 500}};
    QTest::newRow("block refused: the server's text")
        << ContactChangeCall::block << QJsonObject{{u"code"_s, 403}, {u"message"_s, u"对方已将你拉黑"_s}}
        << u"对方已将你拉黑"_s;
    QTest::newRow("unblock refused without a message: its default")
        << ContactChangeCall::unblock << noMessage << u"操作失败"_s;
    QTest::newRow("delete refused without a message: its default")
        << ContactChangeCall::remove << noMessage << u"删除失败"_s;
    QTest::newRow("remark refused: the server's text")
        << ContactChangeCall::remark << QJsonObject{{u"code"_s, 500}, {u"message"_s, u"服务繁忙"_s}} << u"服务繁忙"_s;
    QTest::newRow("remark refused without a message: its default")
        << ContactChangeCall::remark << noMessage << u"设置失败"_s;
}

void TestContactChanges::refusalKeepsTheHeldContact()
{
    QFETCH(ContactChangeCall, call);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    // In the clear: a sealed body without a code reads as a success.
    FakeResponse refusal = FakeResponse::json(reply);
    refusal.encrypt = false;
    // Replaces the route's normal answer until clearReply, so the server does not apply the change
    // either.
    m_routes->setReply(kChangesUpdatePath, refusal);
    // A copy taken before the call, to compare the whole contact and not just the field the call
    // would touch.
    const ContactModel before = *m_store->getContact(kHanUser);

    QVERIFY(!runTask(changeCall(*m_store, call, kHanUser)));

    // Exactly one request: the call reached the server and was not repeated after the refusal.
    QCOMPARE(m_routes->requestCount(kChangesUpdatePath), 1);
    QCOMPARE(m_store->errorText(), error);
    QCOMPARE(m_store->getContact(kHanUser), std::optional(before));

    // The next change that succeeds clears the error.
    m_routes->clearReply(kChangesUpdatePath);
    // The same call now gets the normal answer. In the delete row the contact is gone afterwards,
    // so only the result and the cleared error are checked.
    QVERIFY(runTask(changeCall(*m_store, call, kHanUser)));
    QCOMPARE(m_store->errorText(), QString());
}

void TestContactChanges::setRemarkKeepsWhatWasNotGiven_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<ContactRemark>("remark");
    QTest::addColumn<FakeContactRoutes::ContactNotes>("notes"); // of the contact afterwards

    // Only the memo moves, from 大学同学 to 新备注; name, phones and tags are expected exactly as init()
    // stored them.
    QTest::newRow("a memo alone") << kHanUser << ContactRemark{.memo = u"新备注"_s}
                                  << FakeContactRoutes::ContactNotes{.remarkName = kHanNotes.remarkName,
                                                                     .phones = kHanNotes.phones,
                                                                     .tags = kHanNotes.tags,
                                                                     .memo = u"新备注"_s};
    // A given list replaces the old one and is not merged with it: 同学 disappears and 同事, 朋友 take
    // its place, while phones and memo stay.
    QTest::newRow("a name and tags") << kHanUser
                                     << ContactRemark{.remarkName = u"小韩"_s,
                                                      .tags = QStringList{u"同事"_s, u"朋友"_s}}
                                     << FakeContactRoutes::ContactNotes{.remarkName = u"小韩"_s,
                                                                        .phones = kHanNotes.phones,
                                                                        .tags = QStringList{u"同事"_s, u"朋友"_s},
                                                                        .memo = kHanNotes.memo};
    // Emptied is a value: the lists become empty, not absent, and the name "".
    QTest::newRow("lists and name emptied")
        << kHanUser << ContactRemark{.remarkName = QString(), .tags = QStringList(), .phones = QStringList()}
        << FakeContactRoutes::ContactNotes{
               .remarkName = QString(), .phones = QStringList(), .tags = QStringList(), .memo = kHanNotes.memo};
    // A contact the server sent no lists for keeps having none.
    QTest::newRow("a contact without lists, a memo alone")
        << kLucyUser << ContactRemark{.memo = u"新同事"_s}
        << FakeContactRoutes::ContactNotes{.remarkName = QString(), .memo = u"新同事"_s};
}

void TestContactChanges::setRemarkKeepsWhatWasNotGiven()
{
    QFETCH(QString, userId);
    QFETCH(ContactRemark, remark);
    QFETCH(FakeContactRoutes::ContactNotes, notes);
    // Server records are looked up by contact id and the store by user id, so both are needed
    // below.
    const QString contactId = m_store->getContact(userId)->objectId;

    QVERIFY(runTask(m_store->setRemark(userId, remark)));

    const ContactModel held = *m_store->getContact(userId);
    // The message prints the notes found, since a bare false would not tell which field differs.
    QVERIFY2(sameNotes(notesOf(held), notes), qPrintable(describe(notesOf(held))));
    // The server's copy is checked as well: a store that updated only itself would pass the check
    // above.
    const QJsonObject stored = *m_routes->contact(contactId);
    QVERIFY2(sameNotes(notesOf(stored), notes), qPrintable(describe(notesOf(stored))));
    // The rest of the record stays as it was.
    QCOMPARE(held.objectId, contactId);
    QCOMPARE(held.user.objectId, userId);
    // What the next sync brings is what the store already holds.
    runTask(m_store->loadAllContacts());
    // The memo is compared by itself first because QCOMPARE prints both values on failure; the
    // check after it covers the remaining notes.
    QCOMPARE(notesOf(*m_store->getContact(userId)).memo, notes.memo);
    QVERIFY(sameNotes(notesOf(*m_store->getContact(userId)), notes));
}

void TestContactChanges::handleFriendApply_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("reason");       // empty: none
    // Can differ from what the store loaded. In the refused row the server says accepted while the
    // store still holds pending, and the held status must stay pending after the refusal.
    QTest::addColumn<QString>("serverStatus"); // of the request on the server before the answer
    // Affects only the contact list route, so the answer itself still succeeds.
    QTest::addColumn<bool>("syncFails");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("heldStatus");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("contactHeld"); // 韩梅梅 is a contact in the store afterwards
    QTest::addColumn<QString>("heard");    // the status the sender hears; empty: nothing
    // The complete log expected during the call; empty means that not a single line may be logged.
    QTest::addColumn<QString>("logged");

    QTest::newRow("accept: the new contact is held when it completes")
        << true << QString() << u"pending"_s << false << true << u"accepted"_s << QString() << true << u"accepted"_s
        << QString();
    QTest::newRow("reject without a reason") << false << QString() << u"pending"_s << false << true << u"rejected"_s
                                             << QString() << false << u"rejected"_s << QString();
    QTest::newRow("reject with a reason") << false << u"不认识"_s << u"pending"_s << false << true << u"rejected"_s
                                          << QString() << false << u"rejected"_s << QString();
    QTest::newRow("refused: answered elsewhere already")
        << true << QString() << u"accepted"_s << false << false << u"pending"_s << u"申请已处理"_s << false << QString()
        << QString();
    // The server took the acceptance: it stands, the contact comes with a later sync.
    QTest::newRow("accepted, then the sync fails")
        << true << QString() << u"pending"_s << true << true << u"accepted"_s << QString() << false << u"accepted"_s
        << u"[ERROR] [ContactProvider] 同步联系人失败: 服务繁忙"_s;
}

void TestContactChanges::handleFriendApply()
{
    QFETCH(bool, accept);
    QFETCH(QString, reason);
    QFETCH(QString, serverStatus);
    QFETCH(bool, syncFails);
    QFETCH(bool, result);
    QFETCH(QString, heldStatus);
    QFETCH(QString, error);
    QFETCH(bool, contactHeld);
    QFETCH(QString, heard);
    QFETCH(QString, logged);
    // 韩梅梅 removed the user and asks to be a contact again.
    runTask(m_store->deleteContact(kHanUser));
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(kHanRequest, kHanUser, kChangesSelf, u"pending"_s, kChangesTime));
    // The store loads the request while it is pending, whatever the row says about the server.
    runTask(m_store->loadFriendApplies());
    // Put under the same id after the load, so the server's status can move on without the store
    // knowing.
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(kHanRequest, kHanUser, kChangesSelf, serverStatus, kChangesTime));
    // Set after the setup has finished, so that the failure hits the sync that follows the answer.
    if (syncFails) m_routes->setReply(kChangesListPath, FakeResponse::envelope(500, u"服务繁忙"_s));
    // init() has already synced, so the test looks at the difference and not at the total.
    const int syncsBefore = m_routes->requestCount(kChangesListPath);
    LogCapture log;

    // The call is started but not yet finished, which is when the loading state must show.
    // Blocking or deleting a contact shows none.
    auto answer = m_store->handleFriendApply(accept, kHanRequest,
                                             reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
    QVERIFY(m_store->isLoading());
    // For an acceptance the task ends after the sync does: the new contact is checked below
    // without any waiting.
    QCOMPARE(runTask(std::move(answer)), result);

    QVERIFY(!m_store->isLoading());
    // The message key is sent in every row, as null when there is no reason, and is not left out.
    const QJsonObject sent = m_fixture->session.server.requestsTo(kChangesAnswerPath).constLast().json().toObject();
    QCOMPARE(sent, (QJsonObject{{u"objectId"_s, kHanRequest},
                                {u"accept"_s, accept},
                                {u"message"_s, reason.isEmpty() ? QJsonValue(QJsonValue::Null) : reason}}));
    QCOMPARE(m_store->friendApplies().constFirst().status, heldStatus);
    QCOMPARE(m_store->errorText(), error);
    QCOMPARE(m_store->isFriend(kHanUser), contactHeld);
    // Only an acceptance the server took syncs.
    QCOMPARE(m_routes->requestCount(kChangesListPath) - syncsBefore, result && accept ? 1 : 0);
    // The capture began after the setup, so only lines from the answer and its sync can appear.
    QCOMPARE(log.linesWithoutStamps(), logged.isEmpty() ? QStringList() : QStringList{logged});
    // The reason is kept on the server as the last message of the request.
    if (!reason.isEmpty()) {
        const QJsonArray messages = m_routes->friendRequest(kHanRequest)->value("messages"_L1).toArray();
        QCOMPARE(messages.last().toObject().value("message"_L1).toString(), reason);
    }

    // Needed for the refused row, which expects no frame: without the marker, a frame still on its
    // way would go unnoticed.
    settlePushes();
    const QList<QJsonObject> handled = m_han->framesOfType(u"contactRequestHandled"_s);
    // At most one frame per answer. The refused row expects none, although its request is already
    // accepted on the server, because that status was set directly and not by an answer.
    QCOMPARE(handled.size(), heard.isEmpty() ? 0 : 1);
    if (!heard.isEmpty())
        QCOMPARE(handled.first().value("data"_L1).toObject(),
                 (QJsonObject{{u"apply_id"_s, kHanRequest}, {u"status"_s, heard}}));
    // Friends on both sides once accepted.
    QCOMPARE(m_routes->contactsMadeFor(kHanUser).size(), heard == "accepted"_L1 ? 1 : 0);
}

void TestContactChanges::answerAfterSignOutStartsNoSync()
{
    m_routes->addFriendRequest(
        FakeContactRoutes::friendRequestRecord(kHanRequest, kHanUser, kChangesSelf, u"pending"_s, kChangesTime));
    runTask(m_store->loadFriendApplies());
    const int syncsBefore = m_routes->requestCount(kChangesListPath);

    // The answer is on its way when the user signs out.
    auto answer = m_store->handleFriendApply(true, kHanRequest);
    // Falls between the start of the call and its end, so the reply arrives at a store that has
    // been emptied meanwhile.
    m_store->clear();
    // Still true: signing out does not turn an answer the server accepted into a failure.
    QVERIFY(runTask(std::move(answer)));

    // The server took it, but nothing of the previous session comes back
    // into the emptied store, and no sync runs on its behalf.
    QCOMPARE(m_routes->requestCount(kChangesListPath), syncsBefore);
    // init() had loaded two contacts and the test one request, so empty lists show both that
    // clear() removed them and that the late reply restored nothing.
    QVERIFY(m_store->contacts().isEmpty());
    QVERIFY(m_store->friendApplies().isEmpty());
    // Proves that the answer really reached the server; otherwise the checks above would also hold
    // for a request that was never sent.
    QCOMPARE(m_routes->friendRequest(kHanRequest)->value("status"_L1).toString(), u"accepted"_s);
}

void TestContactChanges::sendFriendApply_data()
{
    QTest::addColumn<QString>("remarkName"); // each: null when empty
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("tags");
    // An empty list cannot say whether tags were given. The first and last rows differ only in
    // this flag, and expect null and [] respectively.
    QTest::addColumn<bool>("withTags");

    QTest::newRow("a greeting alone: the rest null") << QString() << QString() << QStringList() << false;
    QTest::newRow("with remark name, memo and tags")
        << u"梅梅"_s << u"大学同学"_s << QStringList{u"同学"_s, u"朋友"_s} << true;
    QTest::newRow("tags emptied: [] and not null") << QString() << QString() << QStringList() << true;
}

void TestContactChanges::sendFriendApply()
{
    QFETCH(QString, remarkName);
    QFETCH(QString, memo);
    QFETCH(QStringList, tags);
    QFETCH(bool, withTags);
    // Turns an empty table cell into an argument that is not given at all.
    const auto given = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };

    // 韩梅梅 is still a contact at this point; the store sends the request all the same.
    auto send = m_store->sendFriendApply(u"我是李雷"_s, kHanUser, given(remarkName), given(memo),
                                         withTags ? std::optional(tags) : std::nullopt);
    QVERIFY(m_store->isLoading());
    QVERIFY(runTask(std::move(send)));

    QVERIFY(!m_store->isLoading());
    // The JSON counterpart of given(): all five keys are in the body, with null for what was not
    // given.
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : text; };
    QCOMPARE(m_fixture->session.server.requestsTo(kChangesApplyPath).constLast().json(),
             QJsonValue(QJsonObject{
                 {u"toUserId"_s, kHanUser},
                 {u"message"_s, u"我是李雷"_s},
                 {u"remarkName"_s, orNull(remarkName)},
                 {u"memo"_s, orNull(memo)},
                 {u"tags"_s, withTags ? QJsonValue(QJsonArray::fromStringList(tags)) : QJsonValue(QJsonValue::Null)}}));
    // Held only once the server reports it: nothing is stored here.
    QVERIFY(m_store->friendApplies().isEmpty());
    // The addressee hears of the pending request, greeting and all.
    QTRY_COMPARE(m_han->framesOfType(u"friendApply"_s).size(), 1);
    // The payload is read with the model the client uses, so the check also covers whether a
    // receiving client could parse it.
    const ContactRequestModel pushed =
        ContactRequestModel::fromJson(m_han->framesOfType(u"friendApply"_s).first().value("data"_L1).toObject());
    QCOMPARE(pushed.userId, kChangesSelf);
    QCOMPARE(pushed.toUserId, kHanUser);
    QCOMPARE(pushed.status, u"pending"_s);
    QCOMPARE(pushed.messages.constLast().value("message"_L1).toString(), u"我是李雷"_s);
    // The next load holds it.
    runTask(m_store->loadFriendApplies());
    QCOMPARE(m_store->friendApplies().size(), 1);
    // The test never chose this id. Equal ids show that the pushed and the loaded request are the
    // same one.
    QCOMPARE(m_store->friendApplies().first().objectId, pushed.objectId);
}

void TestContactChanges::refusedFriendApplyKeepsTheText()
{
    // A code without a message, so the text checked below must be the store's own default for
    // sending. It goes out unencrypted for the same reason as the refusals above.
    FakeResponse refusal = codeOnlyReply(500);
    refusal.encrypt = false;
    m_routes->setReply(kChangesApplyPath, refusal);

    QVERIFY(!runTask(m_store->sendFriendApply(u"你好"_s, kHanUser)));

    QCOMPARE(m_store->errorText(), u"发送失败"_s);
    // The loading state has to end on the failing path too, or it would stay on after a refusal.
    QVERIFY(!m_store->isLoading());
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it for
// the slots to be found and the test to link.
BREVANT_TEST_GUILESS_MAIN(TestContactChanges)
#include "tst_contact_changes.moc"
