/*
 * Runs ConversationService against a fake server and checks both the conversations it returns and
 * the list requests it sends. Each test gets a new signed-in session, on which init builds the
 * fake routes, the API and then the service; cleanup takes them down in reverse. The loading tests
 * fill the server with numbered records, most of them one second apart, so expected ids and cursor
 * times follow from the index. Two tests also listen to incoming requests and swap the list reply
 * partway through a load. The ordering rows need no request and pass hand-built conversations
 * straight to the static sort functions.
 */
#include "core/api/conversation_api.h"
#include "core/models/conversation_model.h"
#include "fake_chat_routes.h"
#include "features/chat/conversation_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A fixed UTC instant, so the times expected in request bodies depend neither on the clock nor on
// the machine's time zone.
const QDateTime kServiceBaseTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const QString kServiceListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);

// Goes through the same IsoDateTime conversion as the sync time given to the service, so the
// expected text and the sent text have one format.
QString isoText(const QDateTime &time)
{
    return IsoDateTime::fromDateTime(time).toString();
}

// Keeps list order and duplicates, so comparing the result checks order, missing entries and
// repeated ones at once.
QStringList conversationIds(const QList<ConversationModel> &conversations)
{
    QStringList ids;
    for (const ConversationModel &conversation : conversations)
        ids.append(conversation.objectId);
    return ids;
}

// A conversation for the ordering rows: `lastMessageAt` null means no last message.
ConversationModel orderedConversation(const QString &id, bool pinned, const QDateTime &updatedAt,
                                      const QDateTime &lastMessageAt = {})
{
    ConversationModel conversation;
    conversation.objectId = id;
    conversation.isTop = pinned;
    conversation.updatedAt = IsoDateTime::fromDateTime(updatedAt);
    // Derived from the id so that it differs between the conversations of a row: order() keys a
    // hash by it, and two equal info ids would overwrite each other.
    conversation.info.objectId = u"i_"_s + id;
    // The default argument is an invalid QDateTime, so lastMessage stays unset rather than holding
    // a message without a time.
    if (lastMessageAt.isValid()) {
        MessageModel last;
        last.objectId = u"m_"_s + id;
        last.createdAt = IsoDateTime::fromDateTime(lastMessageAt);
        conversation.info.lastMessage = last;
    }
    return conversation;
}
} // namespace

// The conversation calls the chat store makes: the incremental load's paging
// against the fake server, its failures, and the list's order.
class TestConversationService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutTimeOnePageOnly();
    void incrementalLoadPagesUntilAShortPage();
    void incrementalLoadStopsWhenTheCursorStands();
    void failuresGiveAnEmptyList_data();
    void failuresGiveAnEmptyList();
    void order_data();
    void order();

private:
    // Declared in the order they are built. Members are destroyed in reverse, so the service goes
    // before the API and the session goes last, even where cleanup did not run.
    std::unique_ptr<SessionFixture> m_session;
    std::unique_ptr<FakeChatRoutes> m_routes;
    std::unique_ptr<ConversationApi> m_api;
    std::unique_ptr<ConversationService> m_service;
};

void TestConversationService::init()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
    m_routes = std::make_unique<FakeChatRoutes>(m_session->server);
    m_session->signInDirectly();
    m_api = std::make_unique<ConversationApi>(m_session->api);
    m_service = std::make_unique<ConversationService>(*m_api);
}

// Resetting an empty pointer does nothing, so this also works when init stopped at its QVERIFY.
void TestConversationService::cleanup()
{
    m_service.reset();
    m_api.reset();
    m_routes.reset();
    m_session.reset();
}

void TestConversationService::withoutTimeOnePageOnly()
{
    // Ids are padded to two digits, c00 to c24, and the times rise with the index, which makes c24
    // the newest and the first one returned.
    for (int i = 0; i < 25; ++i)
        m_routes->addConversation(FakeChatRoutes::conversationRecord(u"c%1"_s.arg(i, 2, 10, QChar(u'0')),
                                                                     u"i%1"_s.arg(i), kServiceBaseTime.addSecs(i)));

    const QList<ConversationModel> page = runTask(m_service->loadConversations(std::nullopt));

    QCOMPARE(page.size(), 20);
    QCOMPARE(page.constFirst().objectId, u"c24"_s);
    // Without a sync time the body holds the page size and no time bound, and the five
    // conversations left over from 25 are not asked for.
    QCOMPARE(m_routes->requestBodies(kServiceListPath), (QList<QJsonObject>{QJsonObject{{u"pageSize"_s, 20}}}));
}

void TestConversationService::incrementalLoadPagesUntilAShortPage()
{
    // 45 conversations changed since the sync time, one older that did not.
    m_routes->addConversation(FakeChatRoutes::conversationRecord(u"old"_s, u"i_old"_s, kServiceBaseTime.addSecs(-1)));
    // With pages of 20 this gives c45 to c26, c25 to c06, and c05 to c01. The third page has five
    // entries, fewer than 20, and that ends the loop without a fourth request.
    for (int i = 1; i <= 45; ++i)
        m_routes->addConversation(FakeChatRoutes::conversationRecord(u"c%1"_s.arg(i, 2, 10, QChar(u'0')),
                                                                     u"i%1"_s.arg(i), kServiceBaseTime.addSecs(i)));
    const IsoDateTime since = IsoDateTime::fromDateTime(kServiceBaseTime);

    const QList<ConversationModel> changed = runTask(m_service->loadConversations(since));

    // Newest first across the page borders. "old" is one second before the sync time and must be
    // missing, and a conversation repeated at a border would show as a duplicate.
    QStringList expected;
    for (int i = 45; i >= 1; --i)
        expected.append(u"c%1"_s.arg(i, 2, 10, QChar(u'0')));
    QCOMPARE(conversationIds(changed), expected);
    // Each next page starts below the last conversation of the page before.
    const QString endTime = isoText(kServiceBaseTime);
    const QList<QJsonObject> bodies = m_routes->requestBodies(kServiceListPath);
    // Paging runs from new to old, so the names read backwards: endTime is the fixed lower bound,
    // the sync time, while startTime is the upper bound that moves down. The first request has no
    // startTime; the next ones carry the times of c26 and c06, the last entries of the pages
    // before.
    QCOMPARE(
        bodies,
        (QList<QJsonObject>{
            QJsonObject{{u"pageSize"_s, 20}, {u"endTime"_s, endTime}},
            QJsonObject{
                {u"pageSize"_s, 20}, {u"endTime"_s, endTime}, {u"startTime"_s, isoText(kServiceBaseTime.addSecs(26))}},
            QJsonObject{
                {u"pageSize"_s, 20}, {u"endTime"_s, endTime}, {u"startTime"_s, isoText(kServiceBaseTime.addSecs(6))}},
        }));
}

void TestConversationService::incrementalLoadStopsWhenTheCursorStands()
{
    // A server that takes the bounds as inclusive, with more than a page of
    // conversations of one time, answers the same page whatever the cursor.
    m_routes->setInclusiveTimeBounds(true);
    // All 25 share one time, so the last entry of a full page gives a cursor that excludes none of
    // them.
    for (int i = 0; i < 25; ++i)
        m_routes->addConversation(
            FakeChatRoutes::conversationRecord(u"c%1"_s.arg(i, 2, 10, QChar(u'0')), u"i%1"_s.arg(i), kServiceBaseTime));
    // Should the loop not stop, a fifth request ends it (and the test fails
    // on the count) rather than hanging.
    QObject scope;
    // The connection lives as long as `scope`, so the lambda is gone when the test function
    // returns.
    connect(&m_session->server, &FakeBrevantServer::requestReceived, &scope, [this](const FakeRequest &) {
        if (m_session->server.requestsTo(kServiceListPath).size() == 5)
            m_routes->setReply(kServiceListPath, FakeResponse::envelope(200, u"success"_s, QJsonObject()));
    });

    // The sync time lies a day earlier, so the lower bound keeps all the conversations in range.
    const QList<ConversationModel> changed =
        runTask(m_service->loadConversations(IsoDateTime::fromDateTime(kServiceBaseTime.addDays(-1))));

    const QList<QJsonObject> bodies = m_routes->requestBodies(kServiceListPath);
    // The first request has no cursor and the second sends the base time. The second page ends at
    // that same time, so the cursor would not move and no third request follows.
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(1).value("startTime"_L1).toString(), IsoDateTime::fromDateTime(kServiceBaseTime).toString());
    // Two full pages of 20. The repeated conversations are still in the list, as the service
    // returns the pages joined without removing duplicates.
    QCOMPARE(changed.size(), 40);
}

void TestConversationService::failuresGiveAnEmptyList_data()
{
    QTest::addColumn<bool>("incremental");
    // The number, counted from 1, of the list request that gets the error reply.
    QTest::addColumn<int>("failingRequest");

    QTest::newRow("the only page") << false << 1;
    QTest::newRow("the first page of an incremental load") << true << 1;
    // The pages before are dropped too: the caller keeps its sync time and asks again.
    QTest::newRow("a later page of an incremental load") << true << 2;
}

void TestConversationService::failuresGiveAnEmptyList()
{
    QFETCH(bool, incremental);
    QFETCH(int, failingRequest);
    // More than one page of 20, so an incremental load has to make the second request on which the
    // last row fails.
    for (int i = 1; i <= 30; ++i)
        m_routes->addConversation(
            FakeChatRoutes::conversationRecord(u"c%1"_s.arg(i), u"i%1"_s.arg(i), kServiceBaseTime.addSecs(i)));
    int requests = 0;
    FakeChatRoutes *routes = m_routes.get();
    // Declared after `requests` and so destroyed before it, which disconnects the lambda while the
    // counter it refers to still exists.
    QObject scope;
    connect(&m_session->server, &FakeBrevantServer::requestReceived, &scope, [&](const FakeRequest &request) {
        // The path is tested first, so requests to other paths are not counted. The test relies on
        // the signal arriving before the reply is chosen: the request that reaches the number is
        // itself answered with the 500.
        if (request.apiPath() == kServiceListPath && ++requests == failingRequest)
            routes->setReply(kServiceListPath, FakeResponse::envelope(500, u"服务器繁忙"_s));
    });
    LogCapture log;

    const QList<ConversationModel> result = runTask(m_service->loadConversations(
        incremental ? std::optional(IsoDateTime::fromDateTime(kServiceBaseTime)) : std::nullopt));

    QVERIFY(result.isEmpty());
    // Neither a retry nor a further page follows the failed request.
    QCOMPARE(requests, failingRequest);
    // An empty list is also what a load without changes gives, so the log is what shows that the
    // failure was noticed, with the server's own message in it.
    QVERIFY2(log.contains(u"[ERROR] [ConversationService]"_s) && log.contains(u"服务器繁忙"_s),
             qPrintable(log.joined()));
}

void TestConversationService::order_data()
{
    QTest::addColumn<QList<ConversationModel>>("conversations");
    QTest::addColumn<QStringList>("order");

    const QDateTime t = kServiceBaseTime;
    QTest::newRow("latest activity first")
        << QList{orderedConversation(u"a"_s, false, t), orderedConversation(u"b"_s, false, t.addSecs(5))}
        << QStringList{u"b"_s, u"a"_s};
    QTest::newRow("a pinned conversation with an old message precedes an unpinned new one")
        << QList{orderedConversation(u"new"_s, false, t, t), orderedConversation(u"pinned"_s, true, t, t.addDays(-30))}
        << QStringList{u"pinned"_s, u"new"_s};
    // "touched" has the later updatedAt, t+100, but its last message is from t-100. "talked" has
    // one from t+10 and so comes first.
    QTest::newRow("activity is the last message's time, not the record's")
        << QList{orderedConversation(u"touched"_s, false, t.addSecs(100), t.addSecs(-100)),
                 orderedConversation(u"talked"_s, false, t, t.addSecs(10))}
        << QStringList{u"talked"_s, u"touched"_s};
    QTest::newRow("no last message: the record's updatedAt")
        << QList{orderedConversation(u"quiet"_s, false, t.addSecs(20)),
                 orderedConversation(u"talked"_s, false, t, t.addSecs(10))}
        << QStringList{u"quiet"_s, u"talked"_s};
    // Ids compare as text, not as numbers, so c10 stands between c1 and c2.
    QTest::newRow("equal times: objectId ascending")
        << QList{orderedConversation(u"c2"_s, false, t), orderedConversation(u"c10"_s, false, t),
                 orderedConversation(u"c1"_s, false, t)}
        << QStringList{u"c1"_s, u"c10"_s, u"c2"_s};
    // x is the newest at t+9 and still comes last, since pinning is compared before activity.
    QTest::newRow("pinned ones among themselves by activity")
        << QList{orderedConversation(u"p1"_s, true, t), orderedConversation(u"x"_s, false, t.addSecs(9)),
                 orderedConversation(u"p2"_s, true, t.addSecs(1))}
        << QStringList{u"p2"_s, u"p1"_s, u"x"_s};
}

void TestConversationService::order()
{
    QFETCH(QList<ConversationModel>, conversations);
    QFETCH(QStringList, order);

    // A copy shares its items with the list until one of them changes.
    const QList<ConversationModel> unsorted = conversations;
    // A QHash iterates in no defined order, so the result of sortedConversations must come from
    // the sort rules alone, equal times included.
    QHash<QString, ConversationModel> byInfoId;
    for (const ConversationModel &conversation : unsorted)
        byInfoId.insert(conversation.info.objectId, conversation);

    QList<ConversationModel> &sorted = ConversationService::sortConversations(conversations);

    // Compares addresses: the function sorts the list it is given and returns a reference to that
    // list, not to a copy.
    QCOMPARE(&sorted, &conversations);
    QCOMPARE(conversationIds(conversations), order);
    QCOMPARE(conversationIds(ConversationService::sortedConversations(byInfoId)), order);
    // The copy is left as it was.
    QCOMPARE(conversations.size(), unsorted.size());
    // Compares whole conversations rather than ids, so an item changed or lost by sorting would
    // show here.
    for (const ConversationModel &conversation : unsorted)
        QVERIFY(conversations.contains(conversation));
}

BREVANT_TEST_GUILESS_MAIN(TestConversationService)
#include "tst_conversation_service.moc"
