/*
 * Pushes server frames to a chat store over a real socket and checks how the held conversations,
 * messages, read counts and badge change. Each test starts from a connected store that holds a
 * one-to-one conversation with 2 unread and a group with none. Many tests send their frames
 * through pushAndSettle(), which ends with a marker frame, so that the checks run after the store
 * has handled the rest. The reconnect tests instead drop the socket and record what the client
 * sends next, with arrival times. Tests on overlapping work delay a reply and act, by signing out
 * or leaving, before it comes.
 */
#include "core/models/message_model.h"
#include "core/services/app_badge_service.h"
#include "core/services/read_message_store.h"
#include "fake_chat_routes.h"
#include "fake_launcher_badge.h"
#include "fake_message_exchange.h"
#include "fake_server_frames.h"
#include "features/chat/chat_provider.h"
#include "features/chat/read_counts_notifier.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The store as after a sign-in, its read reports held (an hour's quiet
// period) until it flushes them, its badge recorded.
struct InboundFixture : ChatSendingFixture
{
    // The store goes first: it holds the read reports and the badge.
    ~InboundFixture() { store.reset(); }

    // Adds the read reports and the badge to the store. This has to come after start(), because
    // the store is used here, and before any conversation is loaded, so that the badge sees the
    // first counts.
    bool startWired()
    {
        if (!start()) return false;
        store->setReadMessageStore(reads);
        store->setAppBadgeService(badge);
        return true;
    }

    // Members of this struct are destroyed before those of its base, where the store lives; hence
    // the destructor drops the store first. The hour-long quiet period keeps the timer from
    // sending a report within a test, so a batch report comes from an explicit flush.
    ReadMessageStore reads{messageApi, session.api, {.quietPeriod = std::chrono::hours(1)}};
    FakeLauncherBadge launcher;
    // Takes the launcher declared above it by reference, so the two must stay in this order.
    AppBadgeService badge{launcher};
};

namespace {
const QString kInboundChat = InboundFixture::conversationId();
const QString kInboundGroup = u"g_team"_s;
// Read counts of this conversation show that every frame before them was handled.
const QString kInboundSentinel = u"zz_sentinel"_s;
// The 123 milliseconds matter: the cursor tests place messages one millisecond to either side of
// this instant and one inside it.
const QDateTime kInboundTime(QDate(2026, 3, 4), QTime(5, 6, 7, 123), Qt::UTC);
const QString kInboundNotice = u"撤回了一条消息"_s;
const QString kInboundListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);
const QString kInboundGetPath = QString::fromLatin1(FakeChatRoutes::kConversationGetPath);
const QString kInboundMembersPath = QString::fromLatin1(FakeChatRoutes::kGetMembersPath);
const QString kInboundBatchReadPath = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);
const QString kInboundLoadListPath = QString::fromLatin1(FakeChatRoutes::kLoadListPath);

// The user's record of the one-to-one conversation with the peer (who
// shows as "小王") or of the group of both, with `unreadCount` unread.
QJsonObject inboundRecord(const QString &infoId, int unreadCount = 0)
{
    // The record id is the info id with c_ in front, so the group g_team has the record c_g_team.
    // One row of the unread counts relies on this.
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_"_s + infoId, infoId, kInboundTime.addSecs(-60));
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"members"_s, QJsonArray{InboundFixture::userId(), InboundFixture::peerId()});
    if (infoId == kInboundChat) {
        info.insert(u"type"_s, u"single"_s);
        record.insert(u"type"_s, u"single"_s);
        record.insert(u"toUser"_s, QJsonObject{{u"objectId"_s, InboundFixture::peerId()},
                                               {u"nickname"_s, u"小王"_s},
                                               {u"avatar"_s, u"/files/avatar_peer.png"_s}});
    }
    // The info was taken out as a copy, so the changes to it count only once it is put back.
    record.insert(u"info"_s, info);
    record.insert(u"unreadCount"_s, unreadCount);
    return record;
}

// A message as the server sends it: of the user unless `userId` says otherwise.
QJsonObject inboundMessage(const QString &id, const QString &conversationId, const QJsonObject &content,
                           const QDateTime &createdAt, const QString &userId = InboundFixture::userId())
{
    // The default author is the user, because read counts and recalls concern the user's own
    // messages; tests that need a peer's message pass the id.
    return {{u"objectId"_s, id},
            {u"conversationId"_s, conversationId},
            {u"userId"_s, userId},
            {u"content"_s, content},
            {u"createdAt"_s, IsoDateTime::fromDateTime(createdAt).toString()}};
}

QJsonObject inboundText(const QString &text)
{
    return InboundFixture::textContent(text);
}

QJsonObject inboundImage()
{
    return {{u"type"_s, u"image"_s}, {u"url"_s, u"https://files.test/dog.png"_s}};
}

QJsonObject inboundData(const QString &conversationId, const QJsonObject &rest)
{
    QJsonObject data = rest;
    // Works on a copy, and the conversation id replaces one already present in the rest.
    data.insert(u"conversationId"_s, conversationId);
    return data;
}

// "id=count" of every entry, sorted.
QStringList countsText(const QHash<QString, int> &counts)
{
    QStringList text;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        text.append(u"%1=%2"_s.arg(entry.key()).arg(entry.value()));
    // A hash has no fixed order, so the texts are sorted to make them comparable with the lists in
    // the rows.
    text.sort();
    return text;
}
} // namespace

// The chat store following the server's frames other than new messages,
// pushed by the fake server over a real socket: the connection coming back,
// read receipts, unread counts, conversation, info and member changes,
// deletions and recalls.
class TestInboundEvents : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstConnectionHasNoCatchUp();
    void reconnectCatchesUpInOrder_data();
    void reconnectCatchesUpInOrder();
    void signOutDuringTheCatchUpLeavesTheNextSessionAlone();
    void conversationLeftDuringTheCatchUpIsNotReportedViewed();

    void readItems_data();
    void readItems();
    void readCursor_data();
    void readCursor();

    void serverUnreadCounts_data();
    void serverUnreadCounts();
    void unreadCountsAtTheIntLimit_data();
    void unreadCountsAtTheIntLimit();

    void deletedConversationKeepsItsMessages();
    void updateOfAHeldRecord_data();
    void updateOfAHeldRecord();
    void unknownConversationIsFetched_data();
    void unknownConversationIsFetched();
    void infoUpdateKeepsTheUsersOwnSettings();
    void memberChangeReloadsTheGroupThenItsMembers();
    void signOutDuringAMemberChangeLoadsNoMembers();

    void deletions_data();
    void deletions();

    void recalls_data();
    void recalls();

    void disposedStoreHearsNoMore();

private:
    void startFixture(bool connected);
    // Pushes the frames to the user, then one whose effect shows at once:
    // once it shows, the store has handled every frame before it.
    bool pushAndSettle(const QList<QJsonObject> &frames);
    // Own messages from another device of the user: held, the last one the
    // conversation's last message.
    bool holdOwnMessages(const QList<QJsonObject> &messages);
    // What the server received on the roads of a reconnect, from now on, in
    // order: the paths of those calls and the conversationView reports.
    void recordCatchUp();
    // The conversation must already be held: the optional is dereferenced without a check.
    void openConversation(const QString &id) { m_f->store->setCurrentConversation(*m_f->store->getConversation(id)); }
    // The state used is inactive. The store then no longer treats the open conversation as being
    // viewed, so its unread count stays.
    void goToTheBackground() { m_f->store->didChangeAppLifecycleState(AppLifecycleState::inactive); }
    int requestCount(const QString &path) const { return int(m_f->routes.requestBodies(path).size()); }

    std::unique_ptr<InboundFixture> m_f;
    // Rises with each call of pushAndSettle(), which needs a value higher than the last one used
    // in the same store.
    int m_sentinel = 0;
    // Entries here and in m_catchUpAt are appended in pairs, so the same index gives an event and
    // its time.
    QStringList m_catchUp;
    QList<qint64> m_catchUpAt; // when each arrived, on m_catchUpClock
    QElapsedTimer m_catchUpClock;
};

void TestInboundEvents::init()
{
    startFixture(true);
}

void TestInboundEvents::cleanup()
{
    m_f.reset();
    m_catchUp.clear();
    m_catchUpAt.clear();
}

void TestInboundEvents::startFixture(bool connected)
{
    // Assignment builds the new fixture before it destroys the old one; a test that starts over
    // therefore resets m_f first.
    m_f = std::make_unique<InboundFixture>();
    QVERIFY(m_f->startWired());
    // These 2 unread are the base for the badge numbers in the rows: a group count of 4 gives a
    // badge of 6.
    m_f->routes.addConversation(inboundRecord(kInboundChat, 2));
    m_f->routes.addConversation(inboundRecord(kInboundGroup));
    // Loaded before the socket connects. This is the single list request that the first-connection
    // test expects to find.
    runTask(m_f->store->loadConversations());
    QCOMPARE(m_f->store->conversations().size(), 2);
    if (!connected) return;
    m_f->connect();
    // The store hears of the connection once the facade has taken it in.
    QTRY_COMPARE(int(m_f->facade->status()), int(CommunicationService::Status::connected));
}

bool TestInboundEvents::pushAndSettle(const QList<QJsonObject> &frames)
{
    FakeWebSocketEndpoint &endpoint = m_f->session.endpoint;
    for (const QJsonObject &frame : frames)
        if (endpoint.sendFrameToUser(InboundFixture::userId(), frame) != 1) return false;
    // A fresh, higher number for each call. Read counts do not fall and an equal one changes
    // nothing, so with a fixed value a second call could be satisfied by the first call's marker.
    const int sentinel = ++m_sentinel;
    endpoint.sendFrameToUser(InboundFixture::userId(),
                             FakeServerFrames::messageRead(kInboundSentinel, {{u"m"_s, sentinel}}));
    // Frames are handled in the order sent, so the marker's count showing means the earlier ones
    // are done. Requests they set off may still be running, so tests of fetched data wait for
    // those separately.
    return QTest::qWaitFor([&] { return m_f->store->readCountsOf(kInboundSentinel)->readCountOf(u"m"_s) == sentinel; },
                           5000);
}

bool TestInboundEvents::holdOwnMessages(const QList<QJsonObject> &messages)
{
    QList<QJsonObject> frames;
    // The messages go out in the order given, so the newest has to be the last in the list.
    for (const QJsonObject &message : messages)
        frames.append(FakeServerFrames::newMessage(message));
    if (!pushAndSettle(frames)) return false;
    // All the messages must belong to one conversation, and the list must not be empty, since the
    // last one supplies both ids.
    const QString conversationId = messages.constLast().value("conversationId"_L1).toString();
    const QString last = messages.constLast().value("objectId"_L1).toString();
    const std::optional<ConversationModel> conversation = m_f->store->getConversation(conversationId);
    // The size matches only if the conversation held no messages before, so this is meant to be
    // called once per conversation in a test.
    return m_f->store->messages(conversationId).size() == messages.size() && conversation &&
           conversation->info.lastMessage && conversation->info.lastMessage->objectId == last;
}

void TestInboundEvents::recordCatchUp()
{
    m_catchUpClock.start();
    // The connections end with the server and the exchange they listen to, which cleanup()
    // destroys. A second call in one test would record everything twice.
    connect(&m_f->session.server, &FakeBrevantServer::requestReceived, this, [this](const FakeRequest &request) {
        for (const QString &path : {kInboundListPath, kInboundBatchReadPath, kInboundLoadListPath})
            if (request.path.endsWith(u'/' + path)) {
                m_catchUp.append(path);
                m_catchUpAt.append(m_catchUpClock.elapsed());
            }
    });
    // Reports come over the socket and the calls above over HTTP, so the order between the two
    // kinds is not fixed.
    connect(&m_f->exchange, &FakeMessageExchange::reported, this, [this](const FakeClientReport &report) {
        if (report.type != "conversationView"_L1) return;
        const QJsonObject data = report.data.toObject();
        // An entry reads like "conversationView g_team true", where the last word is the report's
        // active flag.
        m_catchUp.append(u"conversationView %1 %2"_s.arg(data.value("conversationId"_L1).toString(),
                                                         data.value("active"_L1).toBool() ? u"true"_s : u"false"_s));
        m_catchUpAt.append(m_catchUpClock.elapsed());
    });
}

void TestInboundEvents::firstConnectionHasNoCatchUp()
{
    // init() has already connected a fixture, so this test replaces it with one that is loaded but
    // still offline.
    m_f.reset();
    startFixture(false);
    // A failed check inside the helper returns from the helper alone, so the test has to ask
    // whether it may go on.
    if (QTest::currentTestFailed()) return;
    const QDateTime seenAt = kInboundTime.addSecs(-5);
    // Seen while offline: with the long quiet period this report stays queued until the connection
    // flushes it.
    m_f->reads.markVisible(kInboundChat, IsoDateTime::fromDateTime(seenAt), 0, u"m_seen"_s);
    recordCatchUp();

    m_f->connect();

    // What was seen offline goes out; the conversations loaded before stay as they are.
    QTRY_COMPARE(m_catchUp, QStringList{kInboundBatchReadPath});
    // Time for a request that should not come; the comparison is then repeated.
    QTest::qWait(300);
    QCOMPARE(m_catchUp, QStringList{kInboundBatchReadPath});
    // The one list request is the load made in startFixture(), so connecting added none.
    QCOMPARE(requestCount(kInboundListPath), 1);
}

void TestInboundEvents::reconnectCatchesUpInOrder_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QStringList>("whileListed");
    QTest::addColumn<QStringList>("afterwards");

    // The text that recordCatchUp() writes for an active view of the one-to-one conversation.
    const QString viewed = u"conversationView "_s + kInboundChat + u" true"_s;
    // whileListed holds what must arrive before the held list is answered, in any order;
    // afterwards holds what must follow, in this order.
    QTest::newRow("no conversation open")
        << false << false << QStringList{kInboundListPath, kInboundBatchReadPath} << QStringList();
    // At once, and again once its newest page is merged.
    QTest::newRow("a conversation open") << true << false
                                         << QStringList{kInboundListPath, kInboundBatchReadPath, viewed}
                                         << QStringList{kInboundLoadListPath, viewed};
    // A conversation behind a hidden window is not being viewed, nor reloaded.
    QTest::newRow("a conversation open behind a hidden window")
        << true << true << QStringList{kInboundListPath, kInboundBatchReadPath} << QStringList();
}

// Calls on separate sockets reach the server in no fixed order: the server
// holds the catch-up's conversation list, and what arrives meanwhile did
// not wait for it.
void TestInboundEvents::reconnectCatchesUpInOrder()
{
    QFETCH(bool, open);
    QFETCH(bool, background);
    QFETCH(QStringList, whileListed);
    QFETCH(QStringList, afterwards);
    // Placed on the server first, so that a row with an open conversation can load it before the
    // connection is dropped.
    const QJsonObject seen = m_f->routes.model().addMessage(inboundMessage(
        u"m_seen"_s, kInboundChat, inboundText(u"看到了"_s), kInboundTime.addSecs(-5), InboundFixture::peerId()));
    if (open) {
        openConversation(kInboundChat);
        runTask(m_f->store->loadMessages(kInboundChat, InboundFixture::peerId()));
    }
    // Going to the background flushes what was seen before: this is seen after.
    if (background) goToTheBackground();
    // Queues a read report so that the reconnect has something to flush; without it no batch-read
    // call would be due.
    m_f->reads.markVisible(kInboundChat, IsoDateTime::parse(seen.value("createdAt"_L1).toString()).value(), 0,
                           u"m_seen"_s);
    const int listsBefore = requestCount(kInboundListPath);
    constexpr auto listHeld = 500ms;
    // Set after the first load, so it holds back the catch-up's list request alone.
    m_f->routes.setDelay(kInboundListPath, listHeld);
    recordCatchUp();

    // The client is left to reconnect by itself, which is why the wait below allows up to ten
    // seconds.
    m_f->session.endpoint.dropConnections(false);

    QTRY_COMPARE_WITH_TIMEOUT(m_catchUp.size(), whileListed.size() + afterwards.size(), 10000);
    QTest::qWait(300);
    // The wait above ends as soon as enough entries are in. This second look, 300 ms later,
    // catches any beyond the expected number.
    QCOMPARE(m_catchUp.size(), whileListed.size() + afterwards.size());
    const qint64 listedAt = m_catchUpAt.at(m_catchUp.indexOf(kInboundListPath));
    QStringList before;
    QStringList after;
    // Splits the entries by the earliest moment the list could have been answered. If its request
    // came at 40 ms, the border is 540 ms: an entry at 60 ms did not wait for the list, one at 545
    // ms may have.
    for (qsizetype i = 0; i < m_catchUp.size(); ++i)
        (m_catchUpAt.at(i) < listedAt + listHeld.count() ? before : after).append(m_catchUp.at(i));
    before.sort();
    whileListed.sort();
    // Sorted on both sides, because these entries came over separate sockets.
    QCOMPARE(before, whileListed);
    // Not sorted: the newest page must be asked for before the conversation is reported viewed
    // again.
    QCOMPARE(after, afterwards);
    // One list request for the whole reconnect, whatever is open.
    QCOMPARE(requestCount(kInboundListPath), listsBefore + 1);
}

// The catch-up began for the user who signed out while the conversations
// loaded; the next user's open conversation is none of its business.
void TestInboundEvents::signOutDuringTheCatchUpLeavesTheNextSessionAlone()
{
    // Copied before the sign-out, since clear() empties the store.
    const ConversationModel next = *m_f->store->getConversation(kInboundGroup);
    // The list stays out for 300 ms, so the sign-out and the next session's conversation both fall
    // inside that window.
    m_f->routes.setDelay(kInboundListPath, 300ms);
    recordCatchUp();

    m_f->session.endpoint.dropConnections(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_catchUp.contains(kInboundListPath), 10000);
    m_f->store->clear();
    // Adds the conversation and opens it at once, as the following report for g_team shows.
    m_f->store->addConversation(next, true);

    // Twice the delay, so the late list has been answered and anything it set off would have been
    // recorded.
    QTest::qWait(600);
    // The one view report is from opening the group in the new session. A catch-up that carried on
    // would add a page request and a second report.
    QCOMPARE(m_catchUp, (QStringList{kInboundListPath, u"conversationView g_team true"_s}));
    QVERIFY(m_f->store->messages(kInboundGroup).isEmpty());
}

void TestInboundEvents::conversationLeftDuringTheCatchUpIsNotReportedViewed()
{
    openConversation(kInboundChat);
    runTask(m_f->store->loadMessages(kInboundChat, InboundFixture::peerId()));
    // Delayed after the first page was loaded, so it affects the reload made by the catch-up.
    m_f->routes.setDelay(kInboundLoadListPath, 300ms);
    recordCatchUp();

    m_f->session.endpoint.dropConnections(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_catchUp.contains(kInboundLoadListPath), 10000);
    // Leaves the conversation while its page is still out, which sends the report with active
    // false.
    m_f->store->resetCurrentConversation();

    QTest::qWait(600);
    const QString view = u"conversationView "_s + kInboundChat;
    // Looks from the page request onwards, because the entries before it may come in either order.
    // A report with true after the false would tell the server that a closed conversation is being
    // viewed.
    QCOMPARE(m_catchUp.mid(m_catchUp.indexOf(kInboundLoadListPath)),
             (QStringList{kInboundLoadListPath, view + u" false"_s}));
}

void TestInboundEvents::readItems_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<int>("publications");

    using FakeServerFrames::frameWithData;
    using FakeServerFrames::messageRead;
    // The values are passed as raw JSON so that rows can use wrong types; an undefined count
    // leaves the key out altogether.
    const auto item = [](const QJsonValue &id, const QJsonValue &count) {
        QJsonObject entry{{u"messageId"_s, id}};
        if (!count.isUndefined()) entry.insert(u"readCount"_s, count);
        return entry;
    };
    const auto items = [](const QString &conversationId, const QJsonArray &entries) {
        return FakeServerFrames::frameWithData(u"messageRead"_s, inboundData(conversationId, {{u"items"_s, entries}}));
    };

    // Of these entries two survive: 2 stays 2 and 2.9 is cut to 2. The 0.9 is cut to 0 and dropped
    // like the 0 and the -1, and an empty or numeric id, a text, null or missing count and an
    // entry that is no object are passed over.
    QTest::newRow("counts above 0 of named messages, cut to whole numbers")
        << QList{items(kInboundChat, {item(u"m_a"_s, 2), item(u"m_zero"_s, 0), item(u"m_below"_s, -1), item(u""_s, 3),
                                      item(7, 3), item(u"m_text"_s, u"3"_s), item(u"m_absent"_s, QJsonValue::Undefined),
                                      item(u"m_null"_s, QJsonValue::Null), u"m_not_an_object"_s, item(u"m_part"_s, 2.9),
                                      item(u"m_fraction"_s, 0.9)})}
        << QStringList{u"m_a=2"_s, u"m_part=2"_s} << 1;
    // Within one frame the last entry decides, even when it is lower: 3 and then 1 gives 1. The
    // rule that counts do not fall applies between frames.
    QTest::newRow("a later entry of an id replaces an earlier one")
        << QList{messageRead(kInboundChat, {{u"m_a"_s, 3}, {u"m_a"_s, 1}})} << QStringList{u"m_a=1"_s} << 1;
    // The second frame's 2 for m_a loses to the 5 held, but its new m_b still makes it worth
    // publishing, hence two publications.
    QTest::newRow("counts never fall") << QList{messageRead(kInboundChat, {{u"m_a"_s, 5}}),
                                                messageRead(kInboundChat, {{u"m_a"_s, 2}, {u"m_b"_s, 1}})}
                                       << QStringList{u"m_a=5"_s, u"m_b=1"_s} << 2;
    // Only the first frame raises a count. The lower 4 and the empty list pass without a
    // publication.
    QTest::newRow("nothing higher publishes nothing")
        << QList{messageRead(kInboundChat, {{u"m_a"_s, 5}}), messageRead(kInboundChat, {{u"m_a"_s, 4}}),
                 messageRead(kInboundChat, QList<FakeServerFrames::MessageReadItem>())}
        << QStringList{u"m_a=5"_s} << 1;
    // The id is missing in the first frame and a number in the second; both frames are dropped
    // whole.
    QTest::newRow("no conversation id")
        << QList{frameWithData(u"messageRead"_s, {{u"items"_s, QJsonArray{item(u"m_a"_s, 2)}}}),
                 frameWithData(u"messageRead"_s,
                               {{u"conversationId"_s, 7}, {u"items"_s, QJsonArray{item(u"m_a"_s, 2)}}})}
        << QStringList() << 0;
}

void TestInboundEvents::readItems()
{
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(QStringList, counts);
    QFETCH(int, publications);
    // Fetched before the frames are pushed, so the spy sees each publication. The marker frame
    // belongs to another conversation and does not add to it.
    const std::shared_ptr<ReadCountsNotifier> readCounts = m_f->store->readCountsOf(kInboundChat);
    QSignalSpy published(readCounts.get(), &ReadCountsNotifier::valueChanged);

    QVERIFY(pushAndSettle(frames));

    QCOMPARE(countsText(readCounts->value()), counts);
    QCOMPARE(published.size(), publications);
}

void TestInboundEvents::readCursor_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<QStringList>("counts");

    using FakeServerFrames::messageRead;
    using FakeServerFrames::messageReadCursor;
    // The user's messages a millisecond before, within and after the
    // cursor's millisecond (the one within later by its microseconds).
    const QString at = u"2026-03-04T05:06:07.123Z"_s;
    // Without an id the cursor stops short of its own millisecond: m_before at .122 is counted,
    // while m_same at .123456 is not.
    QTest::newRow("before the cursor's millisecond")
        << kInboundChat << QList{messageReadCursor(kInboundChat, at)} << QStringList{u"m_before=1"_s};
    // With an id the shared millisecond is settled by comparing ids, and the cursor's own message
    // is included.
    QTest::newRow("within its millisecond up to its id")
        << kInboundChat << QList{messageReadCursor(kInboundChat, at, u"m_same"_s)}
        << QStringList{u"m_before=1"_s, u"m_same=1"_s};
    // m_same sorts before m_t, so it lies within the cursor although m_t itself is not a held
    // message.
    QTest::newRow("within its millisecond, an id sorting after")
        << kInboundChat << QList{messageReadCursor(kInboundChat, at, u"m_t"_s)}
        << QStringList{u"m_before=1"_s, u"m_same=1"_s};
    // m_same sorts after m_a and so lies beyond the cursor, in spite of the equal millisecond.
    QTest::newRow("within its millisecond, an id sorting before")
        << kInboundChat << QList{messageReadCursor(kInboundChat, at, u"m_a"_s)} << QStringList{u"m_before=1"_s};
    // 13:06:07.123 at +08:00 is 05:06:07.123 UTC, so the outcome equals that of the row with the
    // id m_same.
    QTest::newRow("the same instant in another zone")
        << kInboundChat << QList{messageReadCursor(kInboundChat, u"2026-03-04T13:06:07.123+08:00"_s, u"m_same"_s)}
        << QStringList{u"m_before=1"_s, u"m_same=1"_s};
    // A cursor stands for a count of 1, so it lifts m_same from nothing to 1 and leaves the 3 of
    // m_before alone.
    QTest::newRow("a higher count stays") << kInboundChat
                                          << QList{FakeServerFrames::messageRead(kInboundChat, {{u"m_before"_s, 3}}),
                                                   messageReadCursor(kInboundChat, at, u"m_same"_s)}
                                          << QStringList{u"m_before=3"_s, u"m_same=1"_s};
    // A time that cannot be parsed drops the whole frame rather than counting everything or
    // guessing a position.
    QTest::newRow("an unreadable time") << kInboundChat << QList{messageReadCursor(kInboundChat, u"yesterday"_s)}
                                        << QStringList();
    QTest::newRow("an empty time") << kInboundChat << QList{messageReadCursor(kInboundChat, QString(), u"m_same"_s)}
                                   << QStringList();
    // A list is never a cursor, even an empty one.
    QTest::newRow("items win over a cursor")
        << kInboundChat
        << QList{FakeServerFrames::frameWithData(
               u"messageRead"_s, inboundData(kInboundChat, {{u"items"_s, QJsonArray()}, {u"toCreatedAt"_s, at}}))}
        << QStringList();
    // A cursor names no messages, so it can be applied only to those already held.
    QTest::newRow("a conversation without loaded messages")
        << kInboundGroup << QList{messageReadCursor(kInboundGroup, at, u"m_same"_s)} << QStringList();
}

void TestInboundEvents::readCursor()
{
    QFETCH(QString, conversationId);
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(QStringList, counts);
    const QString peer = InboundFixture::peerId();
    FakeChatModel &server = m_f->routes.model();
    server.addMessage(inboundMessage(u"m_before"_s, kInboundChat, inboundText(u"早"_s), kInboundTime.addMSecs(-1)));
    QJsonObject same = inboundMessage(u"m_same"_s, kInboundChat, inboundText(u"同"_s), kInboundTime);
    // Written as text because QDateTime stops at milliseconds. The extra 456 microseconds would
    // put the message after the cursor if times were compared in full.
    same.insert(u"createdAt"_s, u"2026-03-04T05:06:07.123456Z"_s);
    server.addMessage(same);
    // One millisecond past the cursor, at .124, so no row expects it to be counted.
    server.addMessage(inboundMessage(u"m_after"_s, kInboundChat, inboundText(u"晚"_s), kInboundTime.addMSecs(1)));
    // Messages of others are never the user's to count.
    server.addMessage(
        inboundMessage(u"m_peer"_s, kInboundChat, inboundText(u"对方"_s), kInboundTime.addSecs(-1), peer));
    runTask(m_f->store->loadMessages(kInboundChat, peer));
    // Makes sure all four messages are held, so a missing count below comes from the cursor and
    // not from a failed load.
    QCOMPARE(m_f->store->messages(kInboundChat).size(), 4);
    const std::shared_ptr<ReadCountsNotifier> readCounts = m_f->store->readCountsOf(conversationId);

    QVERIFY(pushAndSettle(frames));

    QCOMPARE(countsText(readCounts->value()), counts);
}

void TestInboundEvents::serverUnreadCounts_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QJsonValue>("unreadCount");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QList<qint64>>("badges");

    // The one-to-one conversation holds 2 unread.
    QTest::newRow("by conversation-info id")
        << kInboundGroup << QJsonValue(4) << false << false << 4 << QList<qint64>{6};
    // The same frame addressed by record id must reach the same conversation and give the same
    // badge.
    QTest::newRow("by the record's id") << u"c_g_team"_s << QJsonValue(4) << false << false << 4 << QList<qint64>{6};
    // The badge is set again, to 2: the group adds nothing while it is being viewed, and the other
    // conversation keeps its 2.
    QTest::newRow("the open conversation in the foreground reads 0")
        << kInboundGroup << QJsonValue(4) << true << false << 0 << QList<qint64>{2};
    QTest::newRow("the open conversation behind a hidden window keeps the count")
        << kInboundGroup << QJsonValue(4) << true << true << 4 << QList<qint64>{6};
    // The frame is ignored as a whole, so neither the count nor the badge moves and no change is
    // announced.
    QTest::newRow("a fraction is no count")
        << kInboundGroup << QJsonValue(2.5) << false << false << 0 << QList<qint64>();
    QTest::newRow("a text is no count") << kInboundGroup << QJsonValue(u"4"_s) << false << false << 0
                                        << QList<qint64>();
    QTest::newRow("an unknown conversation")
        << u"g_unknown"_s << QJsonValue(4) << false << false << 0 << QList<qint64>();
}

void TestInboundEvents::serverUnreadCounts()
{
    QFETCH(QString, conversationId);
    QFETCH(QJsonValue, unreadCount);
    QFETCH(bool, open);
    QFETCH(bool, background);
    QFETCH(int, unread);
    QFETCH(QList<qint64>, badges);
    if (open) openConversation(kInboundGroup);
    if (background) goToTheBackground();
    // Taken after the conversation was opened and the window hidden, so badge updates from those
    // steps are not mistaken for the frame's.
    const QList<qint64> badgesBefore = m_f->launcher.counts;
    const int clearsBefore = m_f->launcher.clears;
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle({FakeServerFrames::conversationUnreadCountUpdated(conversationId, unreadCount)}));

    QCOMPARE(m_f->store->getConversation(kInboundGroup)->unreadCount, unread);
    QCOMPARE(m_f->store->getConversation(kInboundChat)->unreadCount, 2);
    QCOMPARE(m_f->launcher.counts.mid(badgesBefore.size()), badges);
    // The 2 unread of the other conversation keep the total above zero, so the badge is not
    // cleared in any row.
    QCOMPARE(m_f->launcher.clears, clearsBefore);
    // A change is announced exactly in the rows where the badge is set. The marker frame does not
    // count, as read counts have a notifier of their own.
    QCOMPARE(changed.isEmpty(), badges.isEmpty());
}

void TestInboundEvents::unreadCountsAtTheIntLimit_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("chat");
    QTest::addColumn<QList<qint64>>("badges");

    using FakeServerFrames::conversationUnreadCountUpdated;
    // Comes from the peer, since these rows need a message that raises the unread count.
    const auto fromPeer = [](const QString &id, const QString &conversationId) {
        return FakeServerFrames::newMessage(
            inboundMessage(id, conversationId, inboundText(u"又一条"_s), kInboundTime, InboundFixture::peerId()));
    };
    // The one-to-one conversation holds 2 unread, the group none.
    QTest::newRow("2147483647 twice: the badge stays at the top")
        << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 2147483647),
                              conversationUnreadCountUpdated(kInboundChat, 2147483647)}
        << INT_MAX << INT_MAX << QList<qint64>{INT_MAX, INT_MAX};
    // 3e9 does not fit an int, so the value has to be limited before it is narrowed. The badge,
    // with 2 more unread, stops at the same top.
    QTest::newRow("above the int range: held at its top")
        << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 3e9)} << INT_MAX << 2
        << QList<qint64>{INT_MAX};
    // The badge goes to 5 + 2 = 7 and then back to 0 + 2 = 2, so the negative value is stored as 0
    // and not subtracted from the total.
    QTest::newRow("a negative count is 0") << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 5),
                                                                 conversationUnreadCountUpdated(kInboundGroup, -3)}
                                           << 0 << 2 << QList<qint64>{7, 2};
    // As any count that is not a whole number: the frame is no count, the one held stays.
    QTest::newRow("a count as text changes nothing")
        << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 5),
                              conversationUnreadCountUpdated(kInboundGroup, u"9"_s)}
        << 5 << 2 << QList<qint64>{7};
    // One more on INT_MAX would overflow, so the count stays. The badge is still set once for each
    // frame.
    QTest::newRow("a new message at the cap leaves it there")
        << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 2147483647),
                              fromPeer(u"m_capped"_s, kInboundGroup)}
        << INT_MAX << 2 << QList<qint64>{INT_MAX, INT_MAX};
    // 2147483646 + 1 is exactly INT_MAX, the last step that fits. The badge is at the top from the
    // first frame on, because the other conversation's 2 are added to it.
    QTest::newRow("a new message one short of the cap reaches it")
        << QList<QJsonObject>{conversationUnreadCountUpdated(kInboundGroup, 2147483646),
                              fromPeer(u"m_last"_s, kInboundGroup)}
        << INT_MAX << 2 << QList<qint64>{INT_MAX, INT_MAX};
}

void TestInboundEvents::unreadCountsAtTheIntLimit()
{
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(int, group);
    QFETCH(int, chat);
    QFETCH(QList<qint64>, badges);
    const QList<qint64> badgesBefore = m_f->launcher.counts;

    QVERIFY(pushAndSettle(frames));

    QCOMPARE(m_f->store->getConversation(kInboundGroup)->unreadCount, group);
    QCOMPARE(m_f->store->getConversation(kInboundChat)->unreadCount, chat);
    // Added in 64 bits and then limited, as two counts of INT_MAX would overflow an int in the
    // expectation itself.
    QCOMPARE(m_f->store->getTotalUnreadCount(), int(std::min<qint64>(qint64(group) + chat, INT_MAX)));
    QCOMPARE(m_f->launcher.counts.mid(badgesBefore.size()), badges);
    QCOMPARE(m_f->launcher.clears, 0);
}

void TestInboundEvents::deletedConversationKeepsItsMessages()
{
    QVERIFY(holdOwnMessages({inboundMessage(u"m_kept"_s, kInboundGroup, inboundText(u"留着"_s), kInboundTime)}));
    const QList<MessageModel> held = m_f->store->messages(kInboundGroup);
    QJsonObject update = inboundRecord(kInboundGroup);
    // The deletion arrives as an ordinary record update; its status alone makes the store drop the
    // conversation.
    update.insert(u"status"_s, u"delete"_s);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle({FakeServerFrames::conversationUpdated(update)}));

    QVERIFY(!m_f->store->getConversation(kInboundGroup));
    QCOMPARE(m_f->store->conversations().size(), 1);
    QCOMPARE(m_f->store->conversations().constFirst().info.objectId, kInboundChat);
    // The messages stay in the store under the id of a conversation that is no longer in the list.
    QCOMPARE(m_f->store->messages(kInboundGroup), held);
    QVERIFY(!changed.isEmpty());
}

void TestInboundEvents::updateOfAHeldRecord_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("unread");
    QTest::newRow("in the list") << false << false << 3;
    QTest::newRow("open in the foreground") << true << false << 0;
    QTest::newRow("open behind a hidden window") << true << true << 3;
}

void TestInboundEvents::updateOfAHeldRecord()
{
    QFETCH(bool, open);
    QFETCH(bool, background);
    QFETCH(int, unread);
    if (open) openConversation(kInboundChat);
    if (background) goToTheBackground();
    // A copy from before the update, needed for the peer that the store has to carry over.
    const ConversationModel before = *m_f->store->getConversation(kInboundChat);
    QVERIFY(before.toUser);
    // The update raises the unread count from 2 to 3. The rows differ in whether the store takes
    // that over or holds it at 0 for a conversation being viewed.
    QJsonObject update = inboundRecord(kInboundChat, 3);
    update.insert(u"isTop"_s, true);
    update.insert(u"remark"_s, u"老同学"_s);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle({FakeServerFrames::conversationUpdated(update)}));

    const ConversationModel after = *m_f->store->getConversation(kInboundChat);
    QVERIFY(after.isTop);
    QCOMPARE(after.remark, u"老同学"_s);
    QCOMPARE(after.unreadCount, unread);
    // The server's update comes without the peer: the one held stays.
    QCOMPARE(after.toUser, before.toUser);
    QVERIFY(!changed.isEmpty());
    // The frame holds enough to update a known record, so no detail is fetched for it.
    QCOMPARE(requestCount(kInboundGetPath), 0);
}

void TestInboundEvents::unknownConversationIsFetched_data()
{
    QTest::addColumn<bool>("infoUpdate");
    QTest::newRow("a record update") << false;
    QTest::newRow("an info update") << true;
}

void TestInboundEvents::unknownConversationIsFetched()
{
    QFETCH(bool, infoUpdate);
    const QJsonObject record = inboundRecord(u"g_new"_s);
    // Put on the server after the list was loaded, so the store does not know it and has to ask.
    m_f->routes.addConversation(record);
    const QJsonObject info = m_f->routes.model().info(u"g_new"_s).value();

    m_f->session.endpoint.sendFrameToUser(InboundFixture::userId(),
                                          infoUpdate ? FakeServerFrames::conversationInfoUpdated(info)
                                                     : FakeServerFrames::conversationUpdated(record));

    // Waits for the conversation instead of using the marker frame, because the fetch goes on
    // after the frame has been handled.
    QTRY_VERIFY(m_f->store->getConversation(u"g_new"_s));
    // The request uses the info id g_new in both rows, although a record update also carries the
    // record id c_g_new.
    QCOMPARE(m_f->routes.requestBodies(kInboundGetPath), (QList{QJsonObject{{u"conversationId"_s, u"g_new"_s}}}));
    QCOMPARE(m_f->store->getConversation(u"g_new"_s)->objectId, u"c_g_new"_s);
    QCOMPARE(m_f->store->conversations().size(), 3);
}

void TestInboundEvents::infoUpdateKeepsTheUsersOwnSettings()
{
    QJsonObject muted = inboundRecord(kInboundGroup);
    muted.insert(u"isMute"_s, true);
    muted.insert(u"remark"_s, u"工作群"_s);
    // Mute and remark are set through a frame first, so that there are personal settings for the
    // info update to spare.
    QVERIFY(pushAndSettle({FakeServerFrames::conversationUpdated(muted)}));
    ConversationModel expected = *m_f->store->getConversation(kInboundGroup);
    QVERIFY(expected.isMute);
    QJsonObject info = expected.info.toJson();
    info.insert(u"name"_s, u"新名字"_s);
    info.insert(u"notice"_s, QJsonObject{{u"objectId"_s, u"n_1"_s}, {u"text"_s, u"周五团建"_s}});
    // The expected model is the held one with nothing but its info replaced, so the comparison
    // below also covers the mute flag, the remark and the unread count.
    expected.info = ConversationInfo::fromJson(info);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle({FakeServerFrames::conversationInfoUpdated(info)}));

    QCOMPARE(*m_f->store->getConversation(kInboundGroup), expected);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(requestCount(kInboundGetPath), 0);
}

void TestInboundEvents::memberChangeReloadsTheGroupThenItsMembers()
{
    FakeChatModel &server = m_f->routes.model();
    // Changes the server's model directly; a result would mean the invitation was refused. The
    // frame that tells the client is pushed by hand below.
    QVERIFY(!server.invite(InboundFixture::userId(), kInboundGroup, {u"u-third"_s}));
    constexpr auto detailDelay = 150ms;
    // Holds back the group's detail, so that a member request sent too early would arrive visibly
    // before it.
    m_f->routes.setDelay(kInboundGetPath, detailDelay);

    QVERIFY(m_f->session.endpoint.sendFrameToUser(InboundFixture::userId(),
                                                  FakeServerFrames::conversationMemberChange(kInboundGroup)) == 1);

    // The detail's own reload of a group's members, and the forced one after it.
    QTRY_COMPARE(requestCount(kInboundMembersPath), 2);
    // The server already has the third member, so three members here show that the store took in
    // the new list.
    QTRY_COMPARE(m_f->store->membersOf(kInboundGroup).size(), 3);
    QCOMPARE(m_f->store->membersOf(kInboundGroup).constLast().objectId, u"u-third"_s);
    const QList<FakeRequest> details = m_f->session.server.requestsTo(kInboundGetPath);
    QCOMPARE(details.size(), 1);
    QCOMPARE(m_f->routes.requestBodies(kInboundGetPath).constFirst(),
             (QJsonObject{{u"conversationId"_s, kInboundGroup}}));
    // The server cannot have answered the detail sooner than 150 ms after it was asked, so a
    // member request with an earlier time did not wait for it.
    for (const FakeRequest &members : m_f->session.server.requestsTo(kInboundMembersPath))
        QVERIFY2(members.receivedAtMs >= details.constFirst().receivedAtMs + detailDelay.count(),
                 "the members were asked for before the group was reloaded");
}

void TestInboundEvents::signOutDuringAMemberChangeLoadsNoMembers()
{
    m_f->routes.setDelay(kInboundGetPath, 150ms);

    QVERIFY(m_f->session.endpoint.sendFrameToUser(InboundFixture::userId(),
                                                  FakeServerFrames::conversationMemberChange(kInboundGroup)) == 1);
    QTRY_COMPARE(requestCount(kInboundGetPath), 1);
    // The detail was asked for but not yet answered, so the rest of the member change resumes in a
    // signed-out store and has to stop there.
    m_f->store->clear();

    // Well beyond the 150 ms delay, so a member request set off by the late detail would have been
    // counted.
    QTest::qWait(400);
    QCOMPARE(requestCount(kInboundMembersPath), 0);
    QVERIFY(m_f->store->membersOf(kInboundGroup).isEmpty());
}

void TestInboundEvents::deletions_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("heard");

    // Held newest first: m_3 (the conversation's last message), m_2, m_1.
    const QStringList all{u"m_3"_s, u"m_2"_s, u"m_1"_s};
    const auto ids = [](const QJsonArray &list) { return QJsonObject{{u"messageIds"_s, list}}; };
    // The frame can name messages in two places, messageIds and objectId; this one uses both, for
    // different messages.
    QJsonObject idsAndObjectId = inboundData(kInboundChat, ids({u"m_1"_s}));
    idsAndObjectId.insert(u"objectId"_s, u"m_3"_s);
    QJsonObject repeatedObjectId = inboundData(kInboundChat, ids({u"m_1"_s}));
    repeatedObjectId.insert(u"objectId"_s, u"m_1"_s);

    QTest::newRow("the listed ids") << inboundData(kInboundChat, ids({u"m_1"_s, u"m_3"_s})) << QStringList{u"m_2"_s}
                                    << true;
    // The ids from both places are joined: m_1 and m_3 go, and m_2 stays.
    QTest::newRow("the listed ids and objectId") << idsAndObjectId << QStringList{u"m_2"_s} << true;
    QTest::newRow("objectId alone") << inboundData(kInboundChat, {{u"objectId"_s, u"m_2"_s}})
                                    << QStringList{u"m_3"_s, u"m_1"_s} << true;
    QTest::newRow("objectId among the ids counts once") << repeatedObjectId << QStringList{u"m_3"_s, u"m_2"_s} << true;
    // The empty text, the number and the null are skipped one by one; m_2 in the same list is
    // still deleted.
    QTest::newRow("ids that are no text are passed over")
        << inboundData(kInboundChat, ids({u""_s, 5, QJsonValue::Null, u"m_2"_s})) << QStringList{u"m_3"_s, u"m_1"_s}
        << true;
    QTest::newRow("an empty conversation id") << inboundData(QString(), ids({u"m_1"_s})) << all << false;
    QTest::newRow("no conversation id") << ids({u"m_1"_s}) << all << false;
    // A frame that names no message is dropped without announcing a change.
    QTest::newRow("no ids") << inboundData(kInboundChat, ids({})) << all << false;
}

void TestInboundEvents::deletions()
{
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, kept);
    QFETCH(bool, heard);
    // Sent oldest first, which leaves them held newest first, the order in which the rows list
    // what is kept.
    QVERIFY(holdOwnMessages({inboundMessage(u"m_1"_s, kInboundChat, inboundText(u"一"_s), kInboundTime.addSecs(-2)),
                             inboundMessage(u"m_2"_s, kInboundChat, inboundText(u"二"_s), kInboundTime.addSecs(-1)),
                             inboundMessage(u"m_3"_s, kInboundChat, inboundText(u"三"_s), kInboundTime)}));
    const ConversationModel before = *m_f->store->getConversation(kInboundChat);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle({FakeServerFrames::frameWithData(u"messageDeleted"_s, data)}));

    QCOMPARE(m_f->heldIds(kInboundChat), kept);
    // The conversation list keeps showing the last message, deleted or not.
    QCOMPARE(*m_f->store->getConversation(kInboundChat), before);
    // The marker frame announces no change of its own, so silence in the ignored rows is a real
    // check.
    QCOMPARE(!changed.isEmpty(), heard);
}

void TestInboundEvents::recalls_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<QString>("recalledId");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<std::optional<QString>>("originalContent");
    QTest::addColumn<bool>("preview");

    using FakeServerFrames::messageRecalled;
    // The content a recalled message gets by default, a system message with fixed wording; the
    // administrator's variant has to come with the event.
    const QJsonObject notice{{u"type"_s, u"system"_s}, {u"text"_s, kInboundNotice}};
    const QJsonObject adminNotice{{u"type"_s, u"system"_s}, {u"text"_s, u"管理员撤回了一条成员消息"_s}};
    // Held: m_text "说错了", then m_image, then m_last (the conversation's last message).
    QTest::newRow("a text keeps its text") << QList{messageRecalled(u"m_text"_s, kInboundChat)} << u"m_text"_s << notice
                                           << std::optional(u"说错了"_s) << false;
    // The frame's text takes precedence over the held 说错了 as the original to keep.
    QTest::newRow("the text the server kept wins") << QList{messageRecalled(u"m_text"_s, kInboundChat, u"服务器存的"_s)}
                                                   << u"m_text"_s << notice << std::optional(u"服务器存的"_s) << false;
    // The kept original is a text for editing, and an image has none, so it stays unset.
    QTest::newRow("an image keeps nothing") << QList{messageRecalled(u"m_image"_s, kInboundChat)} << u"m_image"_s
                                            << notice << std::optional<QString>() << false;
    // Content of type system is taken as it comes, so the administrator's wording replaces the
    // default notice.
    QTest::newRow("the event's own system content is kept")
        << QList{messageRecalled(inboundMessage(u"m_image"_s, kInboundChat, adminNotice, kInboundTime))} << u"m_image"_s
        << adminNotice << std::optional<QString>() << false;
    // The event brings a plain text, which must not be shown for a recalled message. The original
    // kept is the held 说错了, not the event's 原文.
    QTest::newRow("any other content becomes the notice")
        << QList{messageRecalled(inboundMessage(u"m_text"_s, kInboundChat, inboundText(u"原文"_s), kInboundTime))}
        << u"m_text"_s << notice << std::optional(u"说错了"_s) << false;
    // This device's own recall, and the server's copy of it that follows.
    QTest::newRow("a repeated recall keeps the text for editing")
        << QList{messageRecalled(u"m_text"_s, kInboundChat), messageRecalled(u"m_text"_s, kInboundChat)} << u"m_text"_s
        << notice << std::optional(u"说错了"_s) << false;
    // Recalling the last message has to reach the copy in the conversation's info as well, which
    // the list shows.
    QTest::newRow("the last message changes the preview") << QList{messageRecalled(u"m_last"_s, kInboundChat)}
                                                          << u"m_last"_s << notice << std::optional(u"最后"_s) << true;
    // The empty id matches no held message, so the expected list equals the old one, yet a change
    // is still announced.
    QTest::newRow("an unknown message only notifies")
        << QList{messageRecalled(u"m_unknown"_s, kInboundChat)} << QString() << QJsonObject()
        << std::optional<QString>() << false;
}

void TestInboundEvents::recalls()
{
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(QString, recalledId);
    QFETCH(QJsonObject, content);
    QFETCH(std::optional<QString>, originalContent);
    QFETCH(bool, preview);
    // Fixes the time before the messages arrive, so that the time of the recall can be compared
    // exactly.
    ScopedClock clock(kInboundTime);
    QVERIFY(
        holdOwnMessages({inboundMessage(u"m_text"_s, kInboundChat, inboundText(u"说错了"_s), kInboundTime.addSecs(-2)),
                         inboundMessage(u"m_image"_s, kInboundChat, inboundImage(), kInboundTime.addSecs(-1)),
                         inboundMessage(u"m_last"_s, kInboundChat, inboundText(u"最后"_s), kInboundTime)}));
    const QList<MessageModel> before = m_f->store->messages(kInboundChat);
    const ConversationModel conversationBefore = *m_f->store->getConversation(kInboundChat);
    // Moves the clock on by one minute, so the recall's time, 05:07:07.123, differs from the last
    // message's 05:06:07.123.
    clock.advance(60000);
    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);

    QVERIFY(pushAndSettle(frames));

    // In place, with every other field kept.
    QList<MessageModel> expected = before;
    for (MessageModel &message : expected) {
        if (message.objectId != recalledId) continue;
        // Three fields change on the recalled message; comparing whole messages shows that the
        // rest, and the place in the list, stayed.
        message.content = content;
        message.isRevoked = true;
        message.originalContent = originalContent;
    }
    QCOMPARE(m_f->store->messages(kInboundChat), expected);
    QVERIFY(!changed.isEmpty());
    const ConversationModel after = *m_f->store->getConversation(kInboundChat);
    if (!preview) {
        // With another message recalled, the conversation must not change at all, not even its
        // time, or it would move in a list sorted by it.
        QCOMPARE(after, conversationBefore);
        return;
    }
    QCOMPARE(after.info.lastMessage->objectId, recalledId);
    QCOMPARE(after.info.lastMessage->content, content);
    QVERIFY(after.info.lastMessage->isRevoked);
    const IsoDateTime recalledAt = IsoDateTime::fromDateTime(clock.instant());
    // Both times, the record's and the info's, are set to the moment of the recall, not to the
    // time of the message.
    QCOMPARE(after.updatedAt, recalledAt);
    QCOMPARE(after.info.updatedAt, recalledAt);
}

void TestInboundEvents::disposedStoreHearsNoMore()
{
    QVERIFY(holdOwnMessages({inboundMessage(u"m_1"_s, kInboundChat, inboundText(u"一"_s), kInboundTime)}));
    const QList<MessageModel> held = m_f->store->messages(kInboundChat);
    const ConversationModel conversation = *m_f->store->getConversation(kInboundChat);
    // Connected after the store: once this hears the frames, the store has too.
    int heard = 0;
    // Qt calls slots in the order they were connected, and the store connected first. Once this
    // counter rises, the store has had its chance at the same signal.
    connect(m_f->facade.get(), &CommunicationService::onMessageDeleted, this, [&heard] { ++heard; });
    connect(m_f->facade.get(), &CommunicationService::onMessageRecalled, this, [&heard] { ++heard; });
    connect(m_f->facade.get(), &CommunicationService::onConversationUpdate, this, [&heard] { ++heard; });
    // The store object stays alive, so its contents can still be read; it has just stopped
    // listening.
    m_f->store->dispose();
    QJsonObject deleted = inboundRecord(kInboundChat);
    deleted.insert(u"status"_s, u"delete"_s);

    // Each frame would alter a live store: the first two touch the held message, and the third
    // would remove the conversation.
    for (const QJsonObject &frame :
         {FakeServerFrames::messageRecalled(u"m_1"_s, kInboundChat),
          FakeServerFrames::messageDeleted(kInboundChat, {u"m_1"_s}), FakeServerFrames::conversationUpdated(deleted)})
        m_f->session.endpoint.sendFrameToUser(InboundFixture::userId(), frame);

    // All three signals must have come through the facade, so the unchanged state below is not due
    // to frames that failed to arrive.
    QTRY_COMPARE(heard, 3);
    QCOMPARE(m_f->store->messages(kInboundChat), held);
    QCOMPARE(*m_f->store->getConversation(kInboundChat), conversation);
}

BREVANT_TEST_GUILESS_MAIN(TestInboundEvents)
#include "tst_inbound_events.moc"
