/*
 * Seeds a fake server with messages, lets the real chat store load pages from it, and compares the
 * list the store ends up with. Times are fixed seconds from one base time and ids are numbered, so
 * a whole list can be stated as a range such as m35 down to m16. Server delays and failures are
 * scripted only after the loads that set a test up, and signal spies are created after the setup
 * they must not count. The expected lists and has-more flags rest on a page holding 20 messages.
 */
#include "chat_fixture.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_error.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "features/chat/read_counts_notifier.h"
#include "log_capture.h"
#include "model_signal_recorder.h"
#include "run_task.h"
#include "sample_chat_message.h"
#include "scoped_clock.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Second zero of the hand-made messages, and the time at which two pending-call tests pin the
// clock, so that a call 61 seconds old lies exactly one second outside the last minute.
const QDateTime kPagesTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kPagesConversation = u"i_pages"_s;
const QString kPagesLoadPath = QString::fromLatin1(FakeChatRoutes::kLoadListPath);
const QString kPagesCallsPath = QString::fromLatin1(FakeChatRoutes::kPendingCallsPath);
// A long group of the signed-in user and a peer, and another conversation to switch to.
const QString kPagesLongGroup = u"g_long"_s;
const QString kPagesOther = u"i_other"_s;

// Message `id` of the test conversation, sent `seconds` after kPagesTime.
MessageModel pageMessage(const QString &id, int seconds, const QJsonObject &content = {})
{
    // Seconds may be negative: pendingCallInvitation uses -100 and 100 to put held messages on
    // either side of the calls.
    return sampleChatMessage(kPagesConversation, id, kPagesTime.addSecs(seconds), content);
}

// m<newest> down to m<oldest>, m<i> sent at second i.
QList<MessageModel> pageRun(int newest, int oldest)
{
    // Newest first, the order in which the store holds its messages, with both ends included:
    // pageRun(35, 16) is 20 messages, one full page. The numbers in the ids are not padded, which
    // is harmless here because each message has its own second and the id never decides the order.
    QList<MessageModel> messages;
    for (int i = newest; i >= oldest; --i)
        messages.append(pageMessage(u"m%1"_s.arg(i), i));
    return messages;
}

QStringList pageIds(const QList<MessageModel> &messages)
{
    // The order is kept, so comparing two such lists checks the sorting and any duplicates as well
    // as which messages are there.
    QStringList ids;
    for (const MessageModel &message : messages)
        ids.append(message.objectId);
    return ids;
}

// The ids of the generated messages `newest` down to `oldest` of `conversation`.
QStringList generatedIds(const QString &conversation, int newest, int oldest)
{
    // Number 1 is the oldest generated message, so 45 down to 26 is the newest page of a
    // conversation of 45.
    QStringList ids;
    for (int i = newest; i >= oldest; --i)
        ids.append(FakeChatModel::generatedMessageId(conversation, i));
    return ids;
}

MessageModel pageRecalled(MessageModel message, std::optional<QString> originalContent)
{
    // The message is this function's own copy, so a caller can still use the one it passed in. The
    // id, time and conversation stay; the content is replaced as a whole, which also drops a local
    // image path. For the original text, no value and an empty string are different inputs, and
    // the tests use both.
    message.isRevoked = true;
    message.content = QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
    message.originalContent = std::move(originalContent);
    return message;
}

// A row for the newest page and one for an older page.
void addEitherPageRows()
{
    // Both tests fetch this column by the name "older", so the name and type here must match their
    // QFETCH.
    QTest::addColumn<bool>("older");
    QTest::newRow("the newest page") << false;
    QTest::newRow("an older page") << true;
}

// Marks the copy this client made: the served copies are built without this path, so finding it
// after a merge proves that the stored message survived.
const QJsonObject kPagesLocalImage{{u"type"_s, u"image"_s}, {u"path"_s, u"/tmp/local.png"_s}};
} // namespace

// The message pages of the chat store over the fake server: the newest page
// replacing or merging into the loaded list, older pages, the merge of single
// messages, the loading and has-more flags, failures, sign-out while a page is
// out, the trim of a conversation the user left, and the check for call
// invitations missed while away.
class TestMessagePages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void latestPage_data();
    void latestPage();
    void mergeAppliesTheServersRecall_data();
    void mergeAppliesTheServersRecall();
    void addLocalMessage_data();
    void addLocalMessage();
    void aLoadNotifiesWhenItStartsAndOnceAtItsEnd();
    void olderPagesFollowTheCursor();
    void equalTimesAcrossAPageBoundary();
    void olderPagesOverlappingTheList();
    void aFailedRequestKeepsTheList_data();
    void aFailedRequestKeepsTheList();
    void signOutDropsAPageThatIsOut_data();
    void signOutDropsAPageThatIsOut();
    void leavingKeepsTheNewestPage_data();
    void leavingKeepsTheNewestPage();
    void anOlderPageAskedForBeforeLeavingIsDropped();
    void pendingCallInvitation_data();
    void pendingCallInvitation();
    void pendingCallsAskForTheLastMinute();
    void pendingCallFailureGivesNone();
    void theOpenConversationsRowsFollowTheStore();

private:
    // The server holds `messages` of the test conversation.
    void serve(const QList<MessageModel> &messages);
    // The long group of `count` messages and another conversation, loaded
    // into the store; the long group open with all its pages loaded.
    void openLongGroup(int count);
    // Returns a snapshot: a list taken before a load does not follow the store, which the before
    // and after comparisons rely on. Callers that take constLast() from it need a list that is not
    // empty.
    QList<MessageModel> held(const QString &id = kPagesConversation) const { return m_f->store->messages(id); }

    std::unique_ptr<ChatFixture> m_f;
};

void TestMessagePages::init()
{
    // Qt Test runs init and cleanup around each data row, not just each test function. Every row
    // therefore starts with a new store and server, and the exact request counts in the tests
    // depend on that.
    m_f = std::make_unique<ChatFixture>();
    QVERIFY(m_f->start());
}

void TestMessagePages::cleanup()
{
    m_f.reset();
}

void TestMessagePages::serve(const QList<MessageModel> &messages)
{
    // Only the server gets these, as JSON. The store's own list stays as it is until a test loads
    // a page.
    for (const MessageModel &message : messages)
        m_f->routes.model().addMessage(message.toJson());
}

void TestMessagePages::latestPage_data()
{
    QTest::addColumn<QList<MessageModel>>("stored");
    QTest::addColumn<QList<MessageModel>>("server");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("hasMore");

    // Appends at the end whatever the time of the extra message. That is fine for stored lists,
    // since addLocalMessage puts each message in its place.
    const auto with = [](QList<MessageModel> messages, const MessageModel &extra) {
        messages.append(extra);
        return messages;
    };
    const auto ids = [](int newest, int oldest) { return pageIds(pageRun(newest, oldest)); };
    // Built like the other messages except for its id, so the id is what makes it an unconfirmed
    // send. Second 12 puts it below m16, the oldest of the page in the replace row, where the
    // confirmed m11 to m15 are dropped.
    const MessageModel unconfirmed = pageMessage(u"temp_1"_s, 12);
    const MessageModel smallerId = pageMessage(u"l35"_s, 35); // "l35" < "m35"
    // Messages are ordered by time, and at equal times the larger id comes first. Next to m35, the
    // newest of the page, n35 therefore counts as newer and l35 as older.
    const MessageModel largerId = pageMessage(u"n35"_s, 35);

    // Before each row the stored list's older pages were all loaded (has-more false).
    QTest::newRow("replace: what is older than the page goes")
        << pageRun(30, 1) << pageRun(35, 16) << false << ids(35, 16) << true;
    QTest::newRow("replace: an unconfirmed send stays, older than the page or not")
        << with(pageRun(30, 11), unconfirmed) << pageRun(35, 16) << false << ids(35, 16) + QStringList{u"temp_1"_s}
        << true;
    // m40 is newer than m35, the newest of the page, so its absence from the page does not mean it
    // was deleted. m11 to m15 are older than the page and go.
    QTest::newRow("replace: what arrived after the page was cut stays")
        << with(pageRun(30, 11), pageMessage(u"m40"_s, 40)) << pageRun(35, 16) << false
        << QStringList{u"m40"_s} + ids(35, 16) << true;
    // l35 sorts below m35 and so lies within the range the page covers. The server would have sent
    // it if it still had it, so its absence removes it.
    QTest::newRow("replace: the page's newest time, a smaller id: goes")
        << with(pageRun(30, 11), smallerId) << pageRun(35, 16) << false << ids(35, 16) << true;
    QTest::newRow("replace: the page's newest time, a larger id: stays")
        << with(pageRun(30, 11), largerId) << pageRun(35, 16) << false << QStringList{u"n35"_s} + ids(35, 16) << true;
    // The page is m35 to m17, 19 messages, plus l35, which makes it a full page of 20 and so
    // leaves has-more true.
    QTest::newRow("replace: the page's newest time, a smaller id on the page: stays")
        << with(pageRun(30, 11), smallerId) << with(pageRun(35, 17), smallerId) << false
        << QStringList{u"m35"_s, u"l35"_s} + ids(34, 17) << true;
    // The page m32 to m13 overlaps the stored m30 to m11, so together they form m32 to m11 without
    // a hole. Has-more stays false although the page is full, because the older end of the list
    // was already reached.
    QTest::newRow("merge: a page that reaches the list adds to it, has-more untouched")
        << pageRun(30, 11) << pageRun(32, 13) << true << ids(32, 11) << false;
    // The page ends at m41 and the list begins at m30. Keeping both would hide a possible hole at
    // m31 to m40, so the list restarts from the page and older messages must be loaded again.
    QTest::newRow("merge: a gap replaces the list, has-more from the page")
        << pageRun(30, 11) << pageRun(60, 41) << true << ids(60, 41) << true;
    // The unconfirmed send has second 100. Taken as the newest of the list, it would make the page
    // from m41 look connected to m30. It has to be left out of that test, yet still be kept in the
    // result.
    QTest::newRow("merge: an unconfirmed send newer than all does not bridge a gap")
        << with(pageRun(30, 11), pageMessage(u"temp_1"_s, 100)) << pageRun(60, 41) << true
        << QStringList{u"temp_1"_s} + ids(60, 41) << true;
    QTest::newRow("merge: nothing stored, the page is the list")
        << QList<MessageModel>() << pageRun(20, 1) << true << ids(20, 1) << true;
    QTest::newRow("first page of 19: the oldest")
        << QList<MessageModel>() << pageRun(19, 1) << false << ids(19, 1) << false;
    // A full page leaves has-more true even when the server holds nothing older, as here. Only a
    // further, shorter page can show that the end was reached.
    QTest::newRow("first page of 20: maybe more")
        << QList<MessageModel>() << pageRun(20, 1) << false << ids(20, 1) << true;
    QTest::newRow("an empty first page keeps the list")
        << pageRun(3, 1) << QList<MessageModel>() << false << ids(3, 1) << false;
}

void TestMessagePages::latestPage()
{
    QFETCH(QList<MessageModel>, stored);
    QFETCH(QList<MessageModel>, server);
    QFETCH(bool, merge);
    QFETCH(QStringList, expected);
    QFETCH(bool, hasMore);
    serve(server);
    for (const MessageModel &message : stored)
        m_f->store->addLocalMessage(kPagesConversation, message);
    if (!stored.isEmpty()) {
        // Asks for what is older than the stored list, which brings nothing and sets has-more to
        // false. Without it the flag would still have its initial true, and the rows that expect
        // it to change or to stay would prove little. In a new row the server must hold nothing
        // older than the oldest stored message, or this load would add it to the list.
        const MessageModel oldest = held().constLast();
        runTask(m_f->store->loadMoreMessages(kPagesConversation, oldest.createdAt, oldest.objectId, {}));
        QVERIFY(!m_f->store->hasMoreMessages(kPagesConversation));
    }

    runTask(m_f->store->loadMessages(kPagesConversation, {}, merge));

    QCOMPARE(pageIds(held()), expected);
    QCOMPARE(m_f->store->hasMoreMessages(kPagesConversation), hasMore);
    QVERIFY(!m_f->store->isLoading(kPagesConversation));
}

void TestMessagePages::mergeAppliesTheServersRecall_data()
{
    QTest::addColumn<MessageModel>("server");
    QTest::addColumn<MessageModel>("kept");

    // Stored: m20 as this client sent it, an image with its local path, and an original text.
    MessageModel local = pageMessage(u"m20"_s, 20, kPagesLocalImage);
    // Gives the local copy a second field the server's copy lacks, so each row shows separately
    // what happens to the content and to the original text.
    local.originalContent = u"本地原文"_s;
    const MessageModel copy = pageMessage(u"m20"_s, 20);
    QTest::newRow("not recalled: the local copy, its path included") << copy << local;
    QTest::newRow("recalled: the server's content and original text")
        << pageRecalled(copy, u"原文"_s) << pageRecalled(local, u"原文"_s);
    // An empty original text from the server counts as none: the content still becomes the recall
    // notice, but the text held locally is not overwritten.
    QTest::newRow("recalled without an original text: the local one stays")
        << pageRecalled(copy, u""_s) << pageRecalled(local, u"本地原文"_s);
}

void TestMessagePages::mergeAppliesTheServersRecall()
{
    QFETCH(MessageModel, server);
    QFETCH(MessageModel, kept);
    // Must stay the same as the local message in the data function, since the kept column is
    // derived from that one and compared field for field.
    MessageModel local = pageMessage(u"m20"_s, 20, kPagesLocalImage);
    local.originalContent = u"本地原文"_s;
    m_f->store->addLocalMessage(kPagesConversation, local);
    // m19 to m11 lie directly below m20. The server's page is only m21 and m20, so these must
    // still be there after the merge, giving m21 to m11 with m20 at index 1.
    for (const MessageModel &message : pageRun(19, 11))
        m_f->store->addLocalMessage(kPagesConversation, message);
    serve({pageMessage(u"m21"_s, 21), server});

    runTask(m_f->store->loadMessages(kPagesConversation, {}, true));

    const QList<MessageModel> messages = held();
    QCOMPARE(pageIds(messages), pageIds(pageRun(21, 11)));
    QCOMPARE(messages.at(1), kept);
}

void TestMessagePages::addLocalMessage_data()
{
    QTest::addColumn<MessageModel>("added");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<MessageModel>("kept");

    // Stored before each row: m3 (t+3), m1 (t+1, an image with its local path).
    const MessageModel m1 = pageMessage(u"m1"_s, 1, kPagesLocalImage);
    QTest::newRow("a new message goes in by its time")
        << pageMessage(u"m2"_s, 2) << QStringList{u"m3"_s, u"m2"_s, u"m1"_s} << pageMessage(u"m2"_s, 2);
    // "m1b" is the larger string because it extends "m1", so it goes above m1 at the same second.
    QTest::newRow("equal times: the larger objectId first")
        << pageMessage(u"m1b"_s, 1) << QStringList{u"m3"_s, u"m1b"_s, u"m1"_s} << pageMessage(u"m1b"_s, 1);
    QTest::newRow("newer than all: first")
        << pageMessage(u"m9"_s, 9) << QStringList{u"m9"_s, u"m3"_s, u"m1"_s} << pageMessage(u"m9"_s, 9);
    // The added copy claims second 7, later than m3. The order m3, m1 shows that the stored time
    // decides and the message does not move.
    QTest::newRow("a known id keeps the stored copy, local path and time included")
        << pageMessage(u"m1"_s, 7) << QStringList{u"m3"_s, u"m1"_s} << m1;
    QTest::newRow("a recall is applied to the stored copy")
        << pageRecalled(pageMessage(u"m1"_s, 7), u"原文"_s) << QStringList{u"m3"_s, u"m1"_s}
        << pageRecalled(m1, u"原文"_s);
    // m3 has no original text, and the empty one that comes with the recall must not turn that
    // missing value into an empty string.
    QTest::newRow("a recall with an empty original text keeps the local one (none)")
        << pageRecalled(pageMessage(u"m3"_s, 8), u""_s) << QStringList{u"m3"_s, u"m1"_s}
        << pageRecalled(pageMessage(u"m3"_s, 3), std::nullopt);
}

void TestMessagePages::addLocalMessage()
{
    QFETCH(MessageModel, added);
    QFETCH(QStringList, order);
    QFETCH(MessageModel, kept);
    // The older message goes in first, so even this setup needs the store to sort. The spy comes
    // after both, so it counts only the addition under test.
    m_f->store->addLocalMessage(kPagesConversation, pageMessage(u"m1"_s, 1, kPagesLocalImage));
    m_f->store->addLocalMessage(kPagesConversation, pageMessage(u"m3"_s, 3));
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->addLocalMessage(kPagesConversation, added);

    const QList<MessageModel> messages = held();
    QCOMPARE(pageIds(messages), order);
    QCOMPARE(messages.at(order.indexOf(kept.objectId)), kept);
    // One notification in each row, also where a known id leaves the stored copy as it was.
    QCOMPARE(changed.size(), 1);
    QVERIFY(held(u"i_elsewhere"_s).isEmpty());
}

void TestMessagePages::aLoadNotifiesWhenItStartsAndOnceAtItsEnd()
{
    // Never loaded: more may exist, nothing is loading.
    QVERIFY(m_f->store->hasMoreMessages(kPagesConversation));
    QVERIFY(!m_f->store->isLoading(kPagesConversation));
    // An unread count of 3 here and an error below give the load more than the list to change. All
    // of it has to arrive in the single notification at the end.
    QJsonObject record = FakeChatRoutes::conversationRecord(u"pages"_s, kPagesConversation, kPagesTime);
    record.insert(u"unreadCount"_s, 3);
    m_f->routes.addConversation(record);
    runTask(m_f->store->loadConversations());
    m_f->store->setError(kPagesConversation, ChatError::fromText(u"timeout"_s));
    serve(pageRun(25, 1));
    // Keeps the first request out long enough for the loading flag to be seen and for the second
    // load to begin while the first is running.
    m_f->routes.setDelay(kPagesLoadPath, 100ms);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    auto first = m_f->store->loadMessages(kPagesConversation);
    // At once, so that a spinner shows while the page is out.
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_f->store->isLoading(kPagesConversation));
    // A second load while the first runs is dropped: one request.
    auto second = m_f->store->loadMessages(kPagesConversation);
    // Both tasks are run to their end before anything is counted, so a request sent by the second
    // one would show up as well.
    runTask(std::move(first));
    runTask(std::move(second));

    QCOMPARE(m_f->session.server.requestsTo(kPagesLoadPath).size(), 1);
    // Everything the load changed reached the listeners as one notification.
    QCOMPARE(changed.size(), 2);
    QVERIFY(!m_f->store->isLoading(kPagesConversation));
    QCOMPARE(pageIds(held()), pageIds(pageRun(25, 6)));
    QCOMPARE(m_f->store->getConversation(kPagesConversation)->unreadCount, 0);
    QVERIFY(!m_f->store->errorOf(kPagesConversation));
}

void TestMessagePages::olderPagesFollowTheCursor()
{
    // 45 messages make two full pages and one of 5: the list grows to 20, 40 and 45, and only the
    // short third page clears has-more.
    m_f->routes.model().addGeneratedConversation(kPagesLongGroup, {SessionFixture::liLei().objectId, u"u_peer"_s}, 45);
    const auto loadOlder = [this] {
        const MessageModel oldest = held(kPagesLongGroup).constLast();
        runTask(m_f->store->loadMoreMessages(kPagesLongGroup, oldest.createdAt, oldest.objectId, u"u_peer"_s));
    };
    // Nothing loaded: nothing to continue.
    runTask(m_f->store->loadMoreMessages(kPagesLongGroup, FakeChatModel::generatedMessageTime(46), {}, {}));
    // An older page continues a list, so without a loaded list the store sends no request at all.
    QVERIFY(m_f->session.server.requestsTo(kPagesLoadPath).isEmpty());

    runTask(m_f->store->loadMessages(kPagesLongGroup));
    QVERIFY(m_f->store->hasMoreMessages(kPagesLongGroup));
    loadOlder();
    QCOMPARE(held(kPagesLongGroup).size(), 40);
    QVERIFY(m_f->store->hasMoreMessages(kPagesLongGroup));
    loadOlder();

    QCOMPARE(pageIds(held(kPagesLongGroup)), generatedIds(kPagesLongGroup, 45, 1));
    QVERIFY(!m_f->store->hasMoreMessages(kPagesLongGroup));
    QVERIFY(!m_f->store->isLoading(kPagesLongGroup));
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kPagesLoadPath);
    QCOMPARE(bodies.size(), 3);
    // The first page has no cursor and sends null for it. The third request continues after 40
    // messages, 45 down to 6, so its cursor is message 6.
    QCOMPARE(bodies.at(0).value("lastCreatedAt"_L1), QJsonValue(QJsonValue::Null));
    QCOMPARE(bodies.at(2).value("loadMore"_L1), QJsonValue(true));
    QCOMPARE(bodies.at(2).value("lastCreatedAt"_L1).toString(), FakeChatModel::generatedMessageTime(6).toString());
    QCOMPARE(bodies.at(2).value("lastObjectId"_L1).toString(), FakeChatModel::generatedMessageId(kPagesLongGroup, 6));
    QCOMPARE(bodies.at(2).value("toUserId"_L1).toString(), u"u_peer"_s);
}

void TestMessagePages::equalTimesAcrossAPageBoundary()
{
    // m02 … m11 share one time; the first page ends amid them, at m06.
    QList<MessageModel> messages;
    QStringList expected;
    for (int i = 25; i >= 1; --i) {
        // Padded to two digits so that the ids sort as their numbers do. At equal times the id
        // decides, and an unpadded "m9" would sort above "m11".
        const QString id = u"m%1"_s.arg(i, 2, 10, QChar(u'0'));
        messages.append(pageMessage(id, i >= 2 && i <= 11 ? 11 : i));
        expected.append(id);
    }
    serve(messages);

    runTask(m_f->store->loadMessages(kPagesConversation));
    QCOMPARE(held().constLast().objectId, u"m06"_s);
    // The cursor is second 11 with id m06. With the time alone, the server would either skip m05
    // to m02, which share that second, or send m11 to m06 again. The page is m05 to m01, short
    // enough to clear has-more.
    runTask(m_f->store->loadMoreMessages(kPagesConversation, held().constLast().createdAt, u"m06"_s, {}));

    // Each message once, none skipped: the cursor's id splits the equal times.
    QCOMPARE(pageIds(held()), expected);
    QVERIFY(!m_f->store->hasMoreMessages(kPagesConversation));
}

void TestMessagePages::olderPagesOverlappingTheList()
{
    serve(pageRun(45, 1));
    runTask(m_f->store->loadMessages(kPagesConversation));
    QCOMPARE(pageIds(held()), pageIds(pageRun(45, 26)));

    // Cursors inside the list: each page repeats held messages at its top,
    // the first page after the newest one and then the next one, which
    // meets the ids the merges before it added.
    for (const auto &[cursorId, oldest] : {std::pair{u"m30"_s, 10}, std::pair{u"m14"_s, 1}}) {
        // The number in the id is also the second it was sent, so the cursor can be rebuilt from
        // the id. After m30 the page is m29 to m10, of which m29 to m26 are held already. After
        // m14 it is m13 to m1, of which m13 to m10 are.
        const MessageModel cursor = pageMessage(cursorId, cursorId.mid(1).toInt());
        runTask(m_f->store->loadMoreMessages(kPagesConversation, cursor.createdAt, cursor.objectId, {}));
        QCOMPARE(pageIds(held()), pageIds(pageRun(45, oldest)));
    }
    // A page of nothing but held messages changes nothing.
    const MessageModel cursor = pageMessage(u"m30"_s, 30);
    runTask(m_f->store->loadMoreMessages(kPagesConversation, cursor.createdAt, cursor.objectId, {}));
    QCOMPARE(pageIds(held()), pageIds(pageRun(45, 1)));
}

void TestMessagePages::aFailedRequestKeepsTheList_data()
{
    addEitherPageRows();
}

void TestMessagePages::aFailedRequestKeepsTheList()
{
    QFETCH(bool, older);
    // More than one page, so that has-more is true before the failure and the test can see that it
    // stays true.
    serve(pageRun(25, 1));
    runTask(m_f->store->loadMessages(kPagesConversation));
    const QList<MessageModel> before = held();
    m_f->routes.failWith(kPagesLoadPath, 500, u"服务器繁忙"_s);

    if (older)
        runTask(m_f->store->loadMoreMessages(kPagesConversation, before.constLast().createdAt,
                                             before.constLast().objectId, {}));
    else
        runTask(m_f->store->loadMessages(kPagesConversation, {}, true));

    // Compares whole messages, not just ids, so a failure that altered a held message would be
    // caught too.
    QCOMPARE(held(), before);
    QVERIFY(m_f->store->hasMoreMessages(kPagesConversation));
    QVERIFY(!m_f->store->isLoading(kPagesConversation));
    const std::optional<ChatError> error = m_f->store->errorOf(kPagesConversation);
    QVERIFY(error);
    QCOMPARE(chatErrorTypeName(error->type), chatErrorTypeName(ChatErrorType::server));

    // The next load that succeeds takes the error away.
    m_f->routes.clearScript(kPagesLoadPath);
    runTask(m_f->store->loadMessages(kPagesConversation));
    QVERIFY(!m_f->store->errorOf(kPagesConversation));
}

void TestMessagePages::signOutDropsAPageThatIsOut_data()
{
    addEitherPageRows();
}

void TestMessagePages::signOutDropsAPageThatIsOut()
{
    QFETCH(bool, older);
    serve(pageRun(45, 1));
    // An older page needs a list to continue, and this first page ends at m26, the cursor used
    // below. It is loaded before the delay is set.
    if (older) runTask(m_f->store->loadMessages(kPagesConversation));
    m_f->routes.setDelay(kPagesLoadPath, 200ms);
    const qsizetype asked = m_f->session.server.requestsTo(kPagesLoadPath).size();
    const IsoDateTime cursorTime = pageMessage(u"m26"_s, 26).createdAt;
    auto load = older ? m_f->store->loadMoreMessages(kPagesConversation, cursorTime, u"m26"_s, {})
                      : m_f->store->loadMessages(kPagesConversation);
    // Waits until the server has the request. Signing out sooner could catch the load before it
    // was sent, and the test would miss the late reply it is about.
    QTRY_COMPARE(m_f->session.server.requestsTo(kPagesLoadPath).size(), asked + 1);

    // Created after the load began, so the notification for its start is not counted.
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    m_f->store->clear();
    runTask(std::move(load));

    // The previous user's page changes nothing of the next user's store; the
    // one notification is the sign-out's.
    QVERIFY(held().isEmpty());
    QCOMPARE(changed.size(), 1);
    QVERIFY(!m_f->store->isLoading(kPagesConversation));
    QVERIFY(m_f->store->hasMoreMessages(kPagesConversation));
    // The next user's first load goes out.
    m_f->routes.clearScript(kPagesLoadPath);
    runTask(m_f->store->loadMessages(kPagesConversation));
    // The second additional request proves that the dropped load left no loading flag behind that
    // would block the next one.
    QCOMPARE(m_f->session.server.requestsTo(kPagesLoadPath).size(), asked + 2);
    QCOMPARE(held().size(), 20);
}

void TestMessagePages::openLongGroup(int count)
{
    m_f->routes.model().addGeneratedConversation(kPagesLongGroup, {SessionFixture::liLei().objectId, u"u_peer"_s},
                                                 count);
    m_f->routes.addConversation(FakeChatRoutes::conversationRecord(u"other"_s, kPagesOther, kPagesTime));
    runTask(m_f->store->loadConversations());
    // The group is made current before its pages load, because what is tested later is the trim
    // when a current conversation is left.
    m_f->store->setCurrentConversation(*m_f->store->getConversation(kPagesLongGroup));
    runTask(m_f->store->loadMessages(kPagesLongGroup));
    while (m_f->store->hasMoreMessages(kPagesLongGroup)) {
        const MessageModel oldest = held(kPagesLongGroup).constLast();
        runTask(m_f->store->loadMoreMessages(kPagesLongGroup, oldest.createdAt, oldest.objectId, {}));
    }
    // A failed check here returns only from this helper. The test is marked as failed, but the
    // calling function goes on.
    QCOMPARE(held(kPagesLongGroup).size(), count);
}

void TestMessagePages::leavingKeepsTheNewestPage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("hasMore");

    const QStringList unconfirmed{u"temp_1"_s};
    // All 45 were loaded and has-more was false. Trimming to 45 down to 26 has to set it to true
    // again, or the dropped 25 could not be loaded back.
    QTest::newRow("closed: the newest page and unconfirmed sends")
        << 45 << u"close"_s << generatedIds(kPagesLongGroup, 45, 26) + unconfirmed << true;
    QTest::newRow("switched to another conversation: the same")
        << 45 << u"switch"_s << generatedIds(kPagesLongGroup, 45, 26) + unconfirmed << true;
    // Setting the conversation that is already current is not leaving it, so nothing is trimmed.
    QTest::newRow("opened again: still open, all stays")
        << 45 << u"reopen"_s << generatedIds(kPagesLongGroup, 45, 4) + unconfirmed + generatedIds(kPagesLongGroup, 3, 1)
        << false;
    QTest::newRow("one page or less: all stays")
        << 15 << u"close"_s << generatedIds(kPagesLongGroup, 15, 4) + unconfirmed + generatedIds(kPagesLongGroup, 3, 1)
        << false;
}

void TestMessagePages::leavingKeepsTheNewestPage()
{
    QFETCH(int, count);
    QFETCH(QString, how);
    QFETCH(QStringList, kept);
    QFETCH(bool, hasMore);
    openLongGroup(count);
    // A send that failed long ago, still waiting to be sent again.
    MessageModel failed = pageMessage(u"temp_1"_s, 0);
    // Half a second after generated message 3, so it sorts between 4 and 3. That is far below the
    // newest page, where a trim that went by position alone would drop it.
    failed.createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(
        FakeChatModel::generatedMessageTime(3).toMicrosecondsSinceEpoch() + 500000);
    // pageMessage fills in the short test conversation, so the message has to be moved to the
    // group.
    failed.conversationId = kPagesLongGroup;
    failed.status = u"failed"_s;
    m_f->store->addLocalMessage(kPagesLongGroup, failed);
    const ConversationModel group = *m_f->store->getConversation(kPagesLongGroup);

    if (how == u"close")
        m_f->store->resetCurrentConversation();
    else if (how == u"switch")
        m_f->store->setCurrentConversation(*m_f->store->getConversation(kPagesOther));
    else
        m_f->store->setCurrentConversation(group);

    QCOMPARE(pageIds(held(kPagesLongGroup)), kept);
    QCOMPARE(m_f->store->hasMoreMessages(kPagesLongGroup), hasMore);

    // Opened again, the conversation pages in as it did the first time.
    m_f->store->setCurrentConversation(group);
    runTask(m_f->store->loadMessages(kPagesLongGroup));
    QStringList reloaded = pageIds(held(kPagesLongGroup));
    // Takes the failed send out and checks that it was there, so the rest can be compared with one
    // unbroken run of generated ids.
    QVERIFY(reloaded.removeOne(failed.objectId));
    // For 45 messages the newest page ends at 45 - 19 = 26. For 15 that would be -4, so the lower
    // bound of 1 applies.
    QCOMPARE(reloaded, generatedIds(kPagesLongGroup, count, std::max(1, count - 19)));
    if (m_f->store->hasMoreMessages(kPagesLongGroup)) {
        // The cursor is named outright because the last message in the list is the failed send.
        // Continuing from its time, near message 3, would pass over 25 to 4.
        const QString oldestId = FakeChatModel::generatedMessageId(kPagesLongGroup, count - 19);
        runTask(m_f->store->loadMoreMessages(kPagesLongGroup, FakeChatModel::generatedMessageTime(count - 19), oldestId,
                                             {}));
        // 20 from the newest page, 20 older ones (25 down to 6) and the failed send.
        QCOMPARE(held(kPagesLongGroup).size(), 41);
    }
}

void TestMessagePages::anOlderPageAskedForBeforeLeavingIsDropped()
{
    m_f->routes.model().addGeneratedConversation(kPagesLongGroup, {SessionFixture::liLei().objectId, u"u_peer"_s}, 45);
    runTask(m_f->store->loadConversations());
    m_f->store->setCurrentConversation(*m_f->store->getConversation(kPagesLongGroup));
    runTask(m_f->store->loadMessages(kPagesLongGroup));
    const MessageModel page1Oldest = held(kPagesLongGroup).constLast();
    runTask(m_f->store->loadMoreMessages(kPagesLongGroup, page1Oldest.createdAt, page1Oldest.objectId, {}));
    // The list now reaches down to message 6, so the request that is left out asks for 5 down to
    // 1. openLongGroup would not do here, since it loads every page and leaves none to ask for.
    const MessageModel page2Oldest = held(kPagesLongGroup).constLast();
    m_f->routes.setDelay(kPagesLoadPath, 200ms);
    auto older = m_f->store->loadMoreMessages(kPagesLongGroup, page2Oldest.createdAt, page2Oldest.objectId, {});
    // The third request has reached the server, so the conversation is left while the reply is
    // under way and not before the request went out.
    QTRY_COMPARE(m_f->session.server.requestsTo(kPagesLoadPath).size(), 3);

    m_f->store->resetCurrentConversation();
    runTask(std::move(older));

    // Merged, m5 … m1 would follow m26 with a hole between them that no later page fills.
    QCOMPARE(pageIds(held(kPagesLongGroup)), generatedIds(kPagesLongGroup, 45, 26));
    QVERIFY(m_f->store->hasMoreMessages(kPagesLongGroup));
    QVERIFY(!m_f->store->isLoading(kPagesLongGroup));
}

void TestMessagePages::pendingCallInvitation_data()
{
    QTest::addColumn<QList<QJsonObject>>("calls");
    QTest::addColumn<QString>("chosen");

    const QDateTime t = kPagesTime; // the pinned clock
    const auto call = [](const char *id, const QString &conversation, const char *type, const QDateTime &at) {
        return FakeChatRoutes::callMessage(QString::fromLatin1(id), conversation, QString::fromLatin1(type), at);
    };
    QTest::newRow("two invitations 10 s apart: the later")
        << QList{call("m_a", kPagesConversation, "callInvite", t.addSecs(-30)),
                 call("m_b", kPagesConversation, "callInvite", t.addSecs(-20))}
        << u"m_b"_s;
    // A later hang-up in the same conversation does not cancel the invitation. The choice looks
    // only at invitations and takes the newest.
    QTest::newRow("the newest is a hang-up: the newest invitation")
        << QList{call("m_a", kPagesConversation, "callInvite", t.addSecs(-30)),
                 call("m_h", kPagesConversation, "callHangup", t.addSecs(-5))}
        << u"m_a"_s;
    QTest::newRow("only hang-ups: none") << QList{call("m_h1", kPagesConversation, "callHangup", t.addSecs(-30)),
                                                  call("m_h2", kPagesConversation, "callHangup", t.addSecs(-5))}
                                         << QString();
    // The ids are in reverse order on purpose: the first in the reply wins, and neither the
    // smaller id nor the last one does.
    QTest::newRow("equal times: the first in the reply")
        << QList{call("m_y", kPagesConversation, "callInvite", t.addSecs(-10)),
                 call("m_x", kPagesConversation, "callInvite", t.addSecs(-10))}
        << u"m_y"_s;
    QTest::newRow("older than a minute: not asked for")
        << QList{call("m_old", kPagesConversation, "callInvite", t.addSecs(-61))} << QString();
    QTest::newRow("no conversation: returned, stored nowhere")
        << QList{call("m_lost", QString(), "callInvite", t.addSecs(-10))} << u"m_lost"_s;
}

void TestMessagePages::pendingCallInvitation()
{
    QFETCH(QList<QJsonObject>, calls);
    QFETCH(QString, chosen);
    // The request asks for calls since the current time less 60 seconds, so the fixed call times
    // need a pinned clock.
    ScopedClock clock(kPagesTime);
    for (const QJsonObject &call : calls)
        m_f->routes.addPendingCall(call);
    // The conversation already holds a message from before the calls and one from after.
    m_f->store->addLocalMessage(kPagesConversation, pageMessage(u"m_before"_s, -100));
    m_f->store->addLocalMessage(kPagesConversation, pageMessage(u"m_after"_s, 100));
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    const std::optional<MessageModel> invitation = runTask(m_f->store->checkPendingCallMessages());

    QCOMPARE(invitation ? invitation->objectId : QString(), chosen);
    // Only the chosen invitation goes into a list, and only when it names a conversation. It then
    // stands between the messages at -100 and 100 seconds, which shows that it is placed by its
    // time.
    const bool stored = invitation && !invitation->qmlConversationId().isEmpty();
    const QStringList expected =
        stored ? QStringList{u"m_after"_s, chosen, u"m_before"_s} : QStringList{u"m_after"_s, u"m_before"_s};
    QCOMPARE(pageIds(held()), expected);
    QVERIFY(held(QString()).isEmpty());
    // The same invitation again is not added twice.
    runTask(m_f->store->checkPendingCallMessages());
    QCOMPARE(pageIds(held()), expected);
    // Storing the invitation sends no change notification, neither the first time nor when the
    // check runs again.
    QCOMPARE(changed.size(), 0);
}

void TestMessagePages::pendingCallsAskForTheLastMinute()
{
    ScopedClock clock(kPagesTime);
    m_f->routes.addPendingCall(
        FakeChatRoutes::callMessage(u"m_a"_s, kPagesConversation, u"callInvite"_s, kPagesTime.addSecs(-30)));

    QVERIFY(runTask(m_f->store->checkPendingCallMessages()));
    // At 45 seconds past the base time the window starts 15 seconds before it, so the call from 30
    // seconds before is no longer asked for.
    clock.advance(45000);
    const std::optional<MessageModel> later = runTask(m_f->store->checkPendingCallMessages());

    QVERIFY(!later);
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kPagesCallsPath);
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0), (QJsonObject{{u"sinceMs"_s, kPagesTime.toMSecsSinceEpoch() - 60000}}));
    QCOMPARE(bodies.at(1), (QJsonObject{{u"sinceMs"_s, kPagesTime.toMSecsSinceEpoch() - 15000}}));
}

void TestMessagePages::pendingCallFailureGivesNone()
{
    m_f->routes.addPendingCall(FakeChatRoutes::callMessage(u"m_a"_s, kPagesConversation, u"callInvite"_s, kPagesTime));
    m_f->routes.setReply(kPagesCallsPath, FakeResponse::envelope(500, u"通话服务不可用"_s));
    // Has to exist before the check runs. The failure does not reach the caller, who just gets no
    // invitation, so the log is the one place where it can be seen.
    LogCapture log;

    const std::optional<MessageModel> invitation = runTask(m_f->store->checkPendingCallMessages());

    QVERIFY(!invitation);
    QVERIFY(held().isEmpty());
    QVERIFY2(log.contains(u"getPendingCalls error: 通话服务不可用"_s), qPrintable(log.joined()));
}

// The message list model over the store: the open conversation's rows follow
// every page, merge and single message without a reset; only opening another
// conversation, leaving it and signing out start the rows over.
void TestMessagePages::theOpenConversationsRowsFollowTheStore()
{
    m_f->routes.model().addGeneratedConversation(kPagesLongGroup, {SessionFixture::liLei().objectId, u"u_peer"_s}, 45);
    m_f->routes.addConversation(FakeChatRoutes::conversationRecord(u"other"_s, kPagesOther, kPagesTime));
    runTask(m_f->store->loadConversations());
    ChatProvider &store = *m_f->store;
    MessageListModel &rows = *store.messageListModel();
    // Checks the model at each signal it sends and aborts at the first inconsistency, such as an
    // insert that does not match the row count.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignalRecorder signalsSeen(rows);
    const auto rowIds = [&rows] {
        QStringList ids;
        for (int row = 0; row < rows.rowCount(); ++row)
            ids.append(rows.messageAt(row)->objectId);
        return ids;
    };
    // Messages later than generated message 45, so each goes in at the top. The number in the id
    // is its distance in seconds, hence z30 stands above z20 and z10.
    const auto newest = [](int seconds) {
        return sampleChatMessage(kPagesLongGroup, u"z%1"_s.arg(seconds),
                                 FakeChatModel::generatedMessageTime(45).toDateTime().addSecs(seconds));
    };

    store.setCurrentConversation(*store.getConversation(kPagesLongGroup));
    QCOMPARE(signalsSeen.take(), QStringList{u"reset"_s});
    runTask(store.loadMessages(kPagesLongGroup));
    QCOMPARE(signalsSeen.take(), QStringList{u"insert 0-19"_s});
    const MessageModel oldest = held(kPagesLongGroup).constLast();
    runTask(store.loadMoreMessages(kPagesLongGroup, oldest.createdAt, oldest.objectId, {}));
    // The page below, and the row that was oldest loses its time separator.
    QCOMPARE(signalsSeen.take(), (QStringList{u"insert 20-39"_s, u"data 19 showTimeSeparator"_s}));
    QCOMPARE(rowIds(), generatedIds(kPagesLongGroup, 45, 6));

    // A message of the open conversation arrives; one of another does not touch the rows.
    store.addLocalMessage(kPagesLongGroup, newest(10));
    store.addLocalMessage(kPagesOther, sampleChatMessage(kPagesOther, u"o1"_s, kPagesTime));
    QCOMPARE(signalsSeen.take(), QStringList{u"insert 0-0"_s});

    // Back in the foreground: the newest page merges in under the rows.
    m_f->routes.model().addMessage(newest(20).toJson());
    // The server now holds z20 and z30 but not z10, which only the store was given. The merge has
    // to keep z10, so the rows begin z30, z20, z10, and the indexes 0 to 2 below refer to these.
    m_f->routes.model().addMessage(newest(30).toJson());
    runTask(store.loadMessages(kPagesLongGroup, {}, true));
    // The one that was newest now has its sender's newer messages above it: it no longer ends the run.
    QCOMPARE(signalsSeen.take(), (QStringList{u"insert 0-1"_s, u"data 2 isLastInGroup"_s}));
    QCOMPARE(rowIds(), pageIds(held(kPagesLongGroup)));

    // Transfer percentages and read counts of a row.
    store.updateUploadProgress(u"z10"_s, 40);
    store.readCountsOf(kPagesLongGroup)->setValue({{u"z20"_s, 2}});
    store.updateUploadProgress(u"o1"_s, 40); // not shown here
    QCOMPARE(signalsSeen.take(), (QStringList{u"data 2 uploadPercent"_s, u"data 1 readCount"_s}));
    QCOMPARE(rows.data(rows.index(2), MessageListModel::UploadPercentRole).toInt(), 40);

    // Leaving starts the rows over, empty; opening again shows what was kept.
    store.resetCurrentConversation();
    QCOMPARE(signalsSeen.take(), QStringList{u"reset"_s});
    QCOMPARE(rows.rowCount(), 0);
    store.setCurrentConversation(*store.getConversation(kPagesLongGroup));
    QCOMPARE(signalsSeen.take(), QStringList{u"reset"_s});
    QCOMPARE(rowIds(), pageIds(held(kPagesLongGroup)));
    // The transfer percentage and read count are kept apart from the rows and outlive leaving the
    // conversation. Only signing out starts them over.
    QCOMPARE(rows.data(rows.index(2), MessageListModel::UploadPercentRole).toInt(), 40);
    QCOMPARE(rows.data(rows.index(1), MessageListModel::ReadCountRole).toInt(), 2);

    // Sign-out: no rows, no percentages, no counts.
    store.clear();
    QCOMPARE(signalsSeen.take(), QStringList{u"reset"_s});
    QCOMPARE(rows.rowCount(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestMessagePages)
#include "tst_message_pages.moc"
