/*
 * Tests a ChatProvider by running its loads against a scripted server and comparing three things:
 * what the store holds, which signals it sent and which request bodies reached the server. Tests
 * put records or a ready-made reply on the fixture's routes first, then drive the store's
 * coroutines to their end with runTask, so the checks that follow see a settled store. The state
 * that links one load to the next is the store's cursor, which shows as "endTime" in the request
 * body. Signal spies are set up just before the step they measure, so their counts leave out the
 * preparation.
 */
#include "chat_fixture.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_model.h"
#include "features/chat/message_transfer_progress.h"
#include "run_task.h"
#include "sample_chat_message.h"
#include "scoped_clock.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// A fixed UTC instant that the records are dated from, in offsets of seconds, so order and cursor
// values come out the same on any day and in any time zone.
const QDateTime kStoreTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kStoreListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);
const QString kStoreCallsPath = QString::fromLatin1(FakeChatRoutes::kPendingCallsPath);
// Has the "i_" form of an info id, the key messages are stored under. No test adds a conversation
// with this id, so its messages stand in the store without one.
const QString kStoreConversation = u"i_team"_s;

// The record "a" gets the info id "i_a". Entries of `extra` replace top-level keys whole: passing
// an "info" drops the default one, so a caller who wants to change one field in it must start from
// a complete info object.
QJsonObject storedRecord(const QString &id, const QDateTime &updatedAt, const QJsonObject &extra = {})
{
    QJsonObject record = FakeChatRoutes::conversationRecord(id, u"i_"_s + id, updatedAt);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QStringList storeIds(const QList<ConversationModel> &conversations)
{
    QStringList ids;
    for (const ConversationModel &conversation : conversations)
        ids.append(conversation.objectId);
    return ids;
}

} // namespace

// Lets a FakeResponse travel in a test data column, which stores its values by meta type. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeResponse)

// The chat store over the fake server: the incremental conversation load and
// its merge, the unread total, the periodic refresh and sign-out.
class TestChatProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsThenMergesWhatChanged();
    void aLoadThatBringsNothingChangesNothing_data();
    void aLoadThatBringsNothingChangesNothing();
    void totalUnreadCountSkipsMuted();
    void unreadCountsAtTheIntLimit_data();
    void unreadCountsAtTheIntLimit();
    void refreshTimer();
    void clearEmptiesTheStore();
    void clearDropsLateReplies_data();
    void clearDropsLateReplies();

private:
    // Built anew for each test and each data row, so no cursor, recorded request or queued message
    // carries over.
    std::unique_ptr<ChatFixture> m_f;
};

void TestChatProvider::init()
{
    m_f = std::make_unique<ChatFixture>();
    // With 20 ms between ticks, refreshTimer sees several of them within the default wait of a
    // QTRY check.
    QVERIFY(m_f->start(ChatProviderTimings{.refreshInterval = 20ms}));
}

void TestChatProvider::cleanup()
{
    m_f.reset();
}

// Three loads in a row: the first fills the store, the second merges changes into it, and the
// third is made only to show the cursor that the second left behind.
void TestChatProvider::loadsThenMergesWhatChanged()
{
    const QDateTime t = kStoreTime;
    m_f->routes.addConversation(storedRecord(
        u"a"_s, t, {{u"isTop"_s, true}, {u"isMute"_s, true}, {u"remark"_s, u"备注"_s}, {u"unreadCount"_s, 1}}));
    m_f->routes.addConversation(storedRecord(u"b"_s, t.addSecs(-60), {{u"unreadCount"_s, 2}}));
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    // The first load after sign-in has no cursor.
    runTask(m_f->store->loadConversations());
    QCOMPARE(storeIds(m_f->store->conversations()), (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(changed.size(), 1);

    // Elsewhere "a" was unpinned and unmuted and got messages; "c" is new.
    QJsonObject info = storedRecord(u"a"_s, t).value("info"_L1).toObject();
    // Only the name differs from the default info; the rest has to be there because the record's
    // whole "info" is replaced.
    info.insert(u"name"_s, u"新群名"_s);
    m_f->routes.addConversation(storedRecord(u"a"_s, t.addSecs(30),
                                             {{u"isTop"_s, false},
                                              {u"isMute"_s, false},
                                              {u"status"_s, u"leave"_s},
                                              {u"unreadCount"_s, 5},
                                              {u"info"_s, info}}));
    m_f->routes.addConversation(storedRecord(u"c"_s, t.addSecs(40)));
    runTask(m_f->store->loadConversations());

    // One signal for the whole merge, though it changed one conversation and added another.
    QCOMPARE(changed.size(), 2);
    // "a" (t+30) is older than "c" (t+40) and still comes first, because it is still pinned in the
    // store. The unpinned ones follow, newest first: "c", then "b" at t-60.
    QCOMPARE(storeIds(m_f->store->conversations()), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    const ConversationModel a = m_f->store->conversations().constFirst();
    // The user's own settings stay...
    QVERIFY(a.isTop);
    QVERIFY(a.isMute);
    QCOMPARE(a.remark, u"备注"_s);
    // ...the update time, status, shared info and unread count come from the server.
    QCOMPARE(a.updatedAt, IsoDateTime::fromDateTime(t.addSecs(30)));
    QCOMPARE(a.status, u"leave"_s);
    QCOMPARE(a.info.name, u"新群名"_s);
    QCOMPARE(a.unreadCount, 5);

    // The second load asked for what changed since the newest of the first;
    // the third for what changed since the newest of the second.
    runTask(m_f->store->loadConversations());
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kStoreListPath);
    QCOMPARE(bodies.size(), 3);
    // Compares the whole body, so a cursor sent under any name would fail here.
    QCOMPARE(bodies.at(0), (QJsonObject{{u"pageSize"_s, 20}}));
    QCOMPARE(bodies.at(1).value("endTime"_L1).toString(), IsoDateTime::fromDateTime(t).toString());
    QCOMPARE(bodies.at(2).value("endTime"_L1).toString(), IsoDateTime::fromDateTime(t.addSecs(40)).toString());
    QVERIFY(!bodies.at(1).contains("startTime"_L1));
}

void TestChatProvider::aLoadThatBringsNothingChangesNothing_data()
{
    QTest::addColumn<FakeResponse>("reply");

    QTest::newRow("nothing changed") << FakeResponse::envelope(200, u"success"_s,
                                                               QJsonObject{{u"results"_s, QJsonArray()}});
    QTest::newRow("server refuses") << FakeResponse::envelope(500, u"服务器繁忙"_s);
    // The envelope reports success, but its one record is an empty object: the failure shows only
    // when the record is read.
    QTest::newRow("unreadable reply") << FakeResponse::envelope(200, u"success"_s,
                                                                QJsonObject{{u"results"_s, QJsonArray{QJsonObject()}}});
    // The code of 200 does not matter here: the failure comes from the connection, not from an
    // answer of the server.
    FakeResponse dropped = FakeResponse::envelope(200, u"success"_s);
    dropped.dropConnection = true;
    QTest::newRow("connection dropped") << dropped;
}

// The good first load matters: it gives the store a conversation and a cursor to lose. With an
// empty store, a failed load that wiped everything would pass unnoticed.
void TestChatProvider::aLoadThatBringsNothingChangesNothing()
{
    QFETCH(FakeResponse, reply);
    m_f->routes.addConversation(storedRecord(u"a"_s, kStoreTime, {{u"unreadCount"_s, 1}}));
    runTask(m_f->store->loadConversations());
    const QList<ConversationModel> before = m_f->store->conversations();
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    m_f->routes.setReply(kStoreListPath, reply);

    runTask(m_f->store->loadConversations()); // does not throw

    QCOMPARE(m_f->store->conversations(), before);
    QCOMPARE(changed.size(), 0);
    // The cursor stayed: the next load asks for the same changes again.
    runTask(m_f->store->loadConversations());
    const QList<QJsonObject> bodies = m_f->routes.requestBodies(kStoreListPath);
    // The request body is checked, not the result, so the cursor is visible whatever this last
    // load gets back.
    QCOMPARE(bodies.constLast().value("endTime"_L1).toString(), IsoDateTime::fromDateTime(kStoreTime).toString());
}

void TestChatProvider::totalUnreadCountSkipsMuted()
{
    QCOMPARE(m_f->store->getTotalUnreadCount(), 0);
    m_f->routes.addConversation(storedRecord(u"muted"_s, kStoreTime, {{u"unreadCount"_s, 2}, {u"isMute"_s, true}}));
    m_f->routes.addConversation(storedRecord(u"loud"_s, kStoreTime, {{u"unreadCount"_s, 3}}));
    m_f->routes.addConversation(storedRecord(u"pinned"_s, kStoreTime, {{u"unreadCount"_s, 4}, {u"isTop"_s, true}}));

    runTask(m_f->store->loadConversations());

    // 3 + 4: the pinned conversation counts like any other, and the 2 of the muted one are left
    // out.
    QCOMPARE(m_f->store->getTotalUnreadCount(), 7);
}

void TestChatProvider::unreadCountsAtTheIntLimit_data()
{
    // Raw JSON values instead of ints, so that a row can send a number too large for an int, or a
    // string.
    QTest::addColumn<QJsonValue>("first");
    QTest::addColumn<QJsonValue>("second");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("total");

    // Two such conversations once summed to -2: the badge vanished.
    QTest::newRow("2147483647 twice: the total stops at the top")
        << QJsonValue(2147483647) << QJsonValue(2147483647) << QList<int>{INT_MAX, INT_MAX} << INT_MAX;
    QTest::newRow("above the int range: held at its top")
        << QJsonValue(3e9) << QJsonValue(1) << QList<int>{INT_MAX, 1} << INT_MAX;
    // Each count fits an int, but 2147483646 + 2 is one above INT_MAX: here the sum has to be
    // capped, not a count.
    QTest::newRow("one short of the top, and two more")
        << QJsonValue(2147483646) << QJsonValue(2) << QList<int>{INT_MAX - 1, 2} << INT_MAX;
    // Taken as it is, -4 would pull the total down to -1 and hide the 3 unread messages of the
    // other conversation.
    QTest::newRow("a negative count is 0") << QJsonValue(-4) << QJsonValue(3) << QList<int>{0, 3} << 3;
    // It once made the whole page unreadable: no conversation at all.
    QTest::newRow("a count as text is 0") << QJsonValue(u"5"_s) << QJsonValue(3) << QList<int>{0, 3} << 3;
}

void TestChatProvider::unreadCountsAtTheIntLimit()
{
    QFETCH(QJsonValue, first);
    QFETCH(QJsonValue, second);
    QFETCH(QList<int>, counts);
    QFETCH(int, total);
    m_f->routes.addConversation(storedRecord(u"first"_s, kStoreTime, {{u"unreadCount"_s, first}}));
    m_f->routes.addConversation(storedRecord(u"second"_s, kStoreTime.addSecs(-60), {{u"unreadCount"_s, second}}));
    // Muted: never in the total, whatever it holds.
    m_f->routes.addConversation(
        storedRecord(u"muted"_s, kStoreTime.addSecs(-120), {{u"unreadCount"_s, 2147483647}, {u"isMute"_s, true}}));

    runTask(m_f->store->loadConversations());

    // An odd count must not cost the conversation itself. This check also ends the test before the
    // lookups below dereference a missing one.
    QCOMPARE(m_f->store->conversations().size(), 3);
    QCOMPARE((QList<int>{m_f->store->getConversation(u"first"_s)->unreadCount,
                         m_f->store->getConversation(u"second"_s)->unreadCount}),
             counts);
    // The rows with a total of 3 are the ones that prove the muted count is skipped: adding its
    // 2147483647 would give INT_MAX, which the other rows expect anyway.
    QCOMPARE(m_f->store->getTotalUnreadCount(), total);
}

void TestChatProvider::refreshTimer()
{
    // Checks the default of a fresh ChatProviderTimings; the store under test runs with the 20 ms
    // from init().
    QCOMPARE(ChatProviderTimings{}.refreshInterval, 30s);
    auto *timer = m_f->store->findChild<QTimer *>(u"minuteTick"_s);
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    QSignalSpy ticked(m_f->store.get(), &ChatProvider::minuteTickChanged);
    QSignalSpy reset(m_f->store->conversationListModel(), &QAbstractItemModel::modelReset);

    m_f->store->initMessageListeners();
    QTRY_VERIFY(ticked.size() >= 2);
    // The counter moves by one for each signal. No event loop runs between the wait and this line,
    // so no tick can slip in between the two readings.
    QCOMPARE(m_f->store->minuteTick(), int(ticked.size()));
    // Only relative times redraw: the store is not told, no list starts over.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(reset.size(), 0);
    // Wiring again restarts the one timer.
    const QList<QTimer *> timers = m_f->store->findChildren<QTimer *>();
    m_f->store->initMessageListeners();
    // Compares the timer pointers, not their number, so a timer deleted and made again would
    // normally be noticed too.
    QCOMPARE(m_f->store->findChildren<QTimer *>(), timers);

    // Sign-out empties the store, not its redraws.
    m_f->store->clear();
    QVERIFY(timer->isActive());
}

// Gives the store one of each kind of state it keeps for a user: a conversation, a message, a
// download, an upload and an unsent message. Then it checks that clear() drops them all.
void TestChatProvider::clearEmptiesTheStore()
{
    m_f->routes.addConversation(storedRecord(u"a"_s, kStoreTime, {{u"unreadCount"_s, 3}}));
    runTask(m_f->store->loadConversations());
    m_f->store->addLocalMessage(kStoreConversation,
                                sampleChatMessage(kStoreConversation, u"m1"_s, kStoreTime.addSecs(1)));
    m_f->store->updateDownloadProgress(u"m1"_s, 40);
    m_f->store->updateUploadProgress(u"temp_1"_s, 30);
    // Without a connection the message waits for the next one.
    QVERIFY(!runTask(m_f->store->messageService().sendMessageWithTempId(
        {{u"type"_s, u"text"_s}, {u"text"_s, u"hi"_s}}, kStoreConversation, u"temp_1"_s, {}, u"u_me"_s)));
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 1);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    QSignalSpy progress(m_f->store.get(), &ChatProvider::downloadProgressChanged);

    m_f->store->clear();

    QCOMPARE(changed.size(), 1);
    // A download of the previous user's message shows no progress any more.
    QCOMPARE(m_f->store->downloadProgress(u"m1"_s), std::nullopt);
    // One signal, for "m1", the only download under way. The upload of "temp_1" is checked through
    // its own progress object below.
    QCOMPARE(progress.size(), 1);
    QCOMPARE(m_f->store->transferProgressOf(u"temp_1"_s)->value(), MessageTransferProgress{});
    // Nothing of the previous user goes out on the next connection.
    QCOMPARE(m_f->store->messageService().failedMessageCount(), 0);
    QVERIFY(m_f->store->conversations().isEmpty());
    QVERIFY(m_f->store->messages(kStoreConversation).isEmpty());
    QCOMPARE(m_f->store->getTotalUnreadCount(), 0);
    // The next user's first load starts without a cursor.
    runTask(m_f->store->loadConversations());
    // Equality with the bare page size shows that "endTime" is gone. A cursor kept from the
    // previous user would ask only for later changes, and older conversations would be left out.
    QCOMPARE(m_f->routes.requestBodies(kStoreListPath).constLast(), (QJsonObject{{u"pageSize"_s, 20}}));
    QCOMPARE(storeIds(m_f->store->conversations()), QStringList{u"a"_s});
}

void TestChatProvider::clearDropsLateReplies_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("conversation list") << kStoreListPath;
    QTest::newRow("pending calls") << kStoreCallsPath;
}

void TestChatProvider::clearDropsLateReplies()
{
    QFETCH(QString, path);
    // Against this clock the call below is five seconds old on every run, so its age cannot be the
    // reason it is dropped.
    ScopedClock clock(kStoreTime);
    const QJsonObject record = storedRecord(u"a"_s, kStoreTime);
    const QJsonObject call =
        FakeChatRoutes::callMessage(u"m_a"_s, kStoreConversation, u"callInvite"_s, kStoreTime.addSecs(-5));
    // The two endpoints wrap their lists under different keys, "results" and "items", so the reply
    // has to match the path under test.
    FakeResponse slow = path == kStoreListPath
                            ? FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"results"_s, QJsonArray{record}}})
                            : FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"items"_s, QJsonArray{call}}});
    slow.delay = 200ms;
    m_f->routes.setReply(path, slow);
    auto conversations = m_f->store->loadConversations();
    auto invitation = m_f->store->checkPendingCallMessages();
    // Waits until the request has reached the server, so that clear() meets a reply still on its
    // way. The 200 ms delay keeps that reply back meanwhile.
    QTRY_COMPARE(m_f->session.server.requestsTo(path).size(), 1);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    m_f->store->clear();
    // Both tasks are run to their end after clear(), which gives the late reply its chance to
    // write into the store before the checks.
    runTask(std::move(conversations));
    const std::optional<MessageModel> late = runTask(std::move(invitation));

    // The one signal is that of clear() itself; a late reply that was merged would add another.
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_f->store->conversations().isEmpty());
    QVERIFY(m_f->store->messages(kStoreConversation).isEmpty());
    // The caller must get no invitation either, or a call meant for the previous user would still
    // ring after sign-out.
    QVERIFY(!late);
}

BREVANT_TEST_GUILESS_MAIN(TestChatProvider)
#include "tst_chat_provider.moc"
