/*
 * Drives the chat store, ChatProvider, against a fake HTTP server and checks the state, signals
 * and requests that result. A test first puts conversation records into the fixture's routes, then
 * runs the store's coroutines to completion with runTask, and so sees finished state on the next
 * line. Signal spies count notifications, and recorded request bodies show what was sent. Order
 * matters in the tests: records must be registered before the load that should find them, and
 * spies attached before the step they count.
 */
#include "chat_fixture.h"
#include "core/api/http_error.h"
#include "core/services/read_message_store.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_error.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_model.h"
#include "features/chat/read_counts_notifier.h"
#include "run_task.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Fixed rather than the current time, so record order, the paging cursor and the expected request
// body are the same on every run.
const QDateTime kChatStoreTime(QDate(2026, 5, 6), QTime(9, 0), Qt::UTC);
const QString kChatStoreListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);
const QString kChatStoreReadPath = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);

// The record `id` of the group "i_<id>", updated `secondsAgo` before kChatStoreTime.
QJsonObject chatStoreRecord(const QString &id, int secondsAgo = 0)
{
    // One id gives both identifiers: "b" yields the record "b" and the info id "i_b". A negative
    // `secondsAgo` dates the record after kChatStoreTime, so -60 gives 09:01 and sorts above a
    // record left at 09:00.
    return FakeChatRoutes::conversationRecord(id, u"i_"_s + id, kChatStoreTime.addSecs(-secondsAgo));
}

// A type of its own, so that the batching test catches this exception alone and any other failure
// still escapes the test.
class FailingAction : public std::runtime_error
{
public:
    FailingAction()
        : std::runtime_error("action failed")
    {
    }
};
// The sleep suspends the coroutine between the two notifications, so the batch around it has to
// stay open across a return to the event loop. A throw comes after both, when a notification is
// already pending. As a free function it keeps its parameters in the coroutine frame, whereas a
// lambda coroutine's captures stay in the lambda object.
QCoro::Task<> notifyTwice(ChatProvider &store, bool throws)
{
    store.notifyListeners();
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    store.notifyListeners();
    if (throws) throw FailingAction();
}

// Reads the spy after the nested batch has ended but while the outer one is still open. If
// `nested` throws, the co_await rethrows and `heard` keeps the caller's value.
QCoro::Task<> notifyAroundNested(ChatProvider &store, std::function<QCoro::Task<>()> nested, int &heard,
                                 QSignalSpy &spy)
{
    store.notifyListeners();
    co_await store.batchNotify(std::move(nested));
    heard = int(spy.size());
}
} // namespace

// The chat store's own state over the fake server: older conversation pages,
// lookups by either id, errors and their classification, the notification
// batching, read counts, the list's resets and leaving the open conversation.
class TestChatStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void olderPages_data();
    void olderPages();
    void lookupsByEitherId();
    void errorClassification_data();
    void errorClassification();
    void errorsPerConversation();
    void batchesNotifyOnceAtTheEnd_data();
    void batchesNotifyOnceAtTheEnd();
    void readCountsAreSharedAndForgottenAtSignOut();
    void listResetsOnlyOnFirstLoadAndSignOut();
    void leavingTheConversationReportsItsReads();
    void listModelFollowsTheStore();

private:
    std::unique_ptr<ChatFixture> m_f;
};

// Qt Test calls this before every test function and again for every data row, so no conversation,
// error or recorded request carries over from one row to the next.
void TestChatStore::init()
{
    m_f = std::make_unique<ChatFixture>();
    QVERIFY(m_f->start());
}

void TestChatStore::cleanup()
{
    m_f.reset();
}

void TestChatStore::olderPages_data()
{
    QTest::addColumn<int>("older");
    QTest::addColumn<bool>("hasMore");

    // A page holds 20 conversations. A short page of 19 proves the end was reached, while a full
    // page of 20 cannot tell whether another follows.
    QTest::newRow("19 older: the end") << 19 << false;
    QTest::newRow("20 older: maybe more") << 20 << true;
}

// With the newest record there are 20 or 21 in all, so the first load reports more in both rows.
// The second load then has to settle the question from the size of its own page.
void TestChatStore::olderPages()
{
    QFETCH(int, older);
    QFETCH(bool, hasMore);
    m_f->routes.addConversation(chatStoreRecord(u"newest"_s));
    for (int i = 1; i <= older; ++i)
        m_f->routes.addConversation(chatStoreRecord(u"old%1"_s.arg(i, 2, 10, QChar(u'0')), i * 60));
    runTask(m_f->store->loadConversations());
    QVERIFY(m_f->store->hasMoreConversations());

    // The cursor is the newest record's own time, so this page is expected to hold just the older
    // ones: 19 or 20. Those the first load already brought must be merged, not added again, for
    // the size to end at older + 1.
    runTask(m_f->store->loadMoreConversations(IsoDateTime::fromDateTime(kChatStoreTime)));

    QCOMPARE(m_f->store->hasMoreConversations(), hasMore);
    QCOMPARE(m_f->store->conversations().size(), older + 1);
    // The whole JSON object is compared, so an additional key in the request fails the test as
    // much as a wrong value does.
    const QJsonObject body = m_f->routes.requestBodies(kChatStoreListPath).constLast();
    QCOMPARE(body, (QJsonObject{{u"pageSize"_s, 20},
                                {u"startTime"_s, IsoDateTime::fromDateTime(kChatStoreTime).toString()}}));
}

// The record id and the info id must lead to the same entry. "b" is a minute older than "a", which
// puts it at index 1. An unknown id gives an empty result and -1.
void TestChatStore::lookupsByEitherId()
{
    m_f->routes.addConversation(chatStoreRecord(u"a"_s));
    m_f->routes.addConversation(chatStoreRecord(u"b"_s, 60));
    runTask(m_f->store->loadConversations());

    QCOMPARE(m_f->store->getConversation(u"i_b"_s)->objectId, u"b"_s);
    QCOMPARE(m_f->store->getConversation(u"b"_s)->info.objectId, u"i_b"_s);
    QCOMPARE(m_f->store->findConversationIndex(u"i_b"_s), 1);
    QCOMPARE(m_f->store->findConversationIndex(u"b"_s), 1);
    QVERIFY(!m_f->store->getConversation(u"nobody"_s));
    QCOMPARE(m_f->store->findConversationIndex(u"nobody"_s), -1);
}

void TestChatStore::errorClassification_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ChatErrorType>("type");
    QTest::addColumn<QString>("message");

    const QString network = u"网络连接失败，请检查网络设置"_s;
    QTest::newRow("socket") << u"SocketException: refused"_s << ChatErrorType::network << network;
    // Contains markers of two types, and the network one must win. Testing for "500" first would
    // turn this row into a server error.
    QTest::newRow("timeout before 500") << u"timeout after a 500"_s << ChatErrorType::network << network;
    QTest::newRow("网络") << u"网络不可用"_s << ChatErrorType::network << network;
    QTest::newRow("permission") << u"Permission denied"_s << ChatErrorType::permission
                                << u"权限不足，请检查应用权限设置"_s;
    // "File" and "Server" both occur here, so this row pins file ahead of server.
    QTest::newRow("file before server") << u"File not found on Server"_s << ChatErrorType::file << u"文件操作失败"_s;
    QTest::newRow("500") << u"HTTP 500"_s << ChatErrorType::server << u"服务器错误，请稍后重试"_s;
    QTest::newRow("服务器") << u"服务器繁忙"_s << ChatErrorType::server << u"服务器错误，请稍后重试"_s;
    // The lower-case word matches no marker, so the text falls through to unknown.
    QTest::newRow("case counts") << u"network down"_s << ChatErrorType::unknown << u"发生未知错误，请稍后重试"_s;
    QTest::newRow("nothing known") << u"获取失败"_s << ChatErrorType::unknown << u"发生未知错误，请稍后重试"_s;
}

void TestChatStore::errorClassification()
{
    QFETCH(QString, text);
    QFETCH(ChatErrorType, type);
    QFETCH(QString, message);

    // The message shown depends on the type alone, while the raw text must survive unchanged in
    // `details`.
    const ChatError error = ChatError::fromText(text);

    QCOMPARE(chatErrorTypeName(error.type), chatErrorTypeName(type));
    QCOMPARE(error.message, message);
    QCOMPARE(error.details, text);
    QCOMPARE(error.toString(), u"ChatError(type: "_s + chatErrorTypeName(type) + u", message: "_s + message +
                                   u", details: "_s + text + u")"_s);
}

void TestChatStore::errorsPerConversation()
{
    // A refused connection names none of the markers and is a network failure all the same.
    const ChatError refused = ChatError::from(HttpError(HttpError::Kind::connectionError, u"Connection refused"_s));
    QCOMPARE(chatErrorTypeName(refused.type), u"ChatErrorType.network"_s);
    QCOMPARE(chatErrorTypeName(ChatErrorType::permission), u"ChatErrorType.permission"_s);

    QSignalSpy changed(m_f->store.get(), &ChatProvider::changed);
    m_f->store->setError(u"i_a"_s, refused);
    m_f->store->setGlobalError(ChatError::fromText(u"500"_s));
    QVERIFY(m_f->store->errorOf(u"i_a"_s) == refused);
    // A global error is set at this point, yet a conversation without an error of its own must not
    // report it.
    QVERIFY(!m_f->store->errorOf(u"i_b"_s));
    m_f->store->clearError(u"i_a"_s);
    QVERIFY(!m_f->store->errorOf(u"i_a"_s));
    // One signal each for setError, setGlobalError and clearError.
    QCOMPARE(changed.size(), 3);

    m_f->store->setError(u"i_a"_s, refused);
    m_f->store->clear();
    QVERIFY(!m_f->store->errorOf(u"i_a"_s));
}

void TestChatStore::batchesNotifyOnceAtTheEnd_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("the action succeeds") << false;
    QTest::newRow("the action throws") << true;
}

// The outer action notifies once and the nested batch twice, and the three must merge into a
// single `changed`. In the throwing row the exception passes through both batches, and the pending
// signal must still go out once.
void TestChatStore::batchesNotifyOnceAtTheEnd()
{
    QFETCH(bool, throws);
    ChatProvider &store = *m_f->store;
    QSignalSpy changed(&store, &ChatProvider::changed);
    // Stays -1 when the action throws, since the line that assigns it is never reached. That is
    // why the check on it below is limited to the other row.
    int heardInside = -1;

    // Plain functions: the lambdas below only bind their arguments.
    const auto inner = [&store, throws] { return notifyTwice(store, throws); };
    const auto outer = [&store, &inner, &heardInside, &changed] {
        return notifyAroundNested(store, inner, heardInside, changed);
    };

    bool thrown = false;
    try {
        runTask(store.batchNotify(outer));
    } catch (const FailingAction &) {
        thrown = true;
    }

    QCOMPARE(thrown, throws);
    // Nothing while the outer batch ran, once at its end.
    if (!throws) QCOMPARE(heardInside, 0);
    QCOMPARE(changed.size(), 1);
    // Outside any batch a notification goes out at once. If the exception had left a batch open,
    // this one would be held back and the count would stay at 1.
    store.notifyListeners();
    QCOMPARE(changed.size(), 2);
}

// Holding `counts` across clear() matters twice: it shows that existing holders see the value
// emptied, and it keeps the old object alive, so the new one cannot reuse its address and the
// pointer comparison at the end is meaningful.
void TestChatStore::readCountsAreSharedAndForgottenAtSignOut()
{
    const std::shared_ptr<ReadCountsNotifier> counts = m_f->store->readCountsOf(u"i_a"_s);
    QCOMPARE(m_f->store->readCountsOf(u"i_a"_s).get(), counts.get());
    QVERIFY(counts->value().isEmpty());
    counts->setValue({{u"m1"_s, 2}});
    QSignalSpy changed(counts.get(), &ReadCountsNotifier::valueChanged);

    m_f->store->clear();

    // A label still showing the previous user's count shows none, and the
    // next user starts from nothing.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(counts->readCountOf(u"m1"_s), 0);
    QVERIFY(m_f->store->readCountsOf(u"i_a"_s).get() != counts.get());
}

// The second load brings a new record without a reset, because the list was already loaded.
// clear() resets once, and the load after it counts as a first load again, hence 3.
void TestChatStore::listResetsOnlyOnFirstLoadAndSignOut()
{
    QSignalSpy resets(m_f->store.get(), &ChatProvider::conversationsReset);
    m_f->routes.addConversation(chatStoreRecord(u"a"_s, 60));
    runTask(m_f->store->loadConversations());
    QCOMPARE(resets.size(), 1);

    m_f->routes.addConversation(chatStoreRecord(u"b"_s));
    runTask(m_f->store->loadConversations());
    QCOMPARE(m_f->store->conversations().size(), 2);
    QCOMPARE(resets.size(), 1);

    m_f->store->clear();
    QCOMPARE(resets.size(), 2);
    runTask(m_f->store->loadConversations());
    QCOMPARE(resets.size(), 3);
}

void TestChatStore::leavingTheConversationReportsItsReads()
{
    // The quiet period would hold the reports far longer than the test runs.
    ReadMessageStore reads(m_f->messageApi, m_f->session.api, {.quietPeriod = 1h});
    m_f->store->setReadMessageStore(reads);
    m_f->routes.addConversation(chatStoreRecord(u"a"_s));
    m_f->routes.addConversation(chatStoreRecord(u"b"_s, 60));
    runTask(m_f->store->loadConversations());
    m_f->store->setCurrentConversation(*m_f->store->getConversation(u"i_a"_s));
    const IsoDateTime seen = IsoDateTime::fromDateTime(kChatStoreTime);
    reads.markVisible(u"i_a"_s, seen, 0, u"m_a"_s);
    // Also pending, but this conversation is not the open one, so its report must stay held when
    // i_a is left.
    reads.markVisible(u"i_b"_s, seen, 0, u"m_b"_s);

    m_f->store->resetCurrentConversation();

    QVERIFY(!m_f->store->currentConversationId());
    QVERIFY(!m_f->store->currentConversationInfoId());
    // The request travels through the event loop, so its arrival is polled for.
    QTRY_COMPARE(m_f->routes.requestBodies(kChatStoreReadPath).size(), 1);
    QCOMPARE(m_f->routes.requestBodies(kChatStoreReadPath).constFirst().value("conversationId"_L1), u"i_a"_s);
    // Leaving with nothing open sends nothing.
    m_f->store->resetCurrentConversation();
    // A request that must not come cannot be polled for, so the test gives a stray one 50 ms to
    // show up before counting again.
    QTest::qWait(50);
    QCOMPARE(m_f->routes.requestBodies(kChatStoreReadPath).size(), 1);
}

// The spies keep running totals through the whole test, so each expected size includes the earlier
// steps. The model tester aborts the run if the rows and their signals ever disagree.
void TestChatStore::listModelFollowsTheStore()
{
    for (int i = 0; i < 5; ++i)
        m_f->routes.addConversation(chatStoreRecord(u"c%1"_s.arg(i), i * 60));
    ConversationListModel &rows = *m_f->store->conversationListModel();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    const auto rowIds = [&rows] {
        QStringList ids;
        for (int row = 0; row < rows.rowCount(); ++row)
            ids.append(rows.conversationAt(row)->objectId);
        return ids;
    };

    runTask(m_f->store->loadConversations());
    QCOMPARE(resets.size(), 1);
    QCOMPARE(rowIds(), (QStringList{u"c0"_s, u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s}));

    // Elsewhere c3 was written to: it comes up as one move and one change.
    QJsonObject updated = chatStoreRecord(u"c3"_s, -60);
    updated.insert(u"unreadCount"_s, 2);
    m_f->routes.addConversation(updated);
    runTask(m_f->store->loadConversations());
    QCOMPARE(rowIds(), (QStringList{u"c3"_s, u"c0"_s, u"c1"_s, u"c2"_s, u"c4"_s}));
    QCOMPARE(moves.size(), 1);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(rows.data(rows.index(0), ConversationListModel::UnreadCountRole).toInt(), 2);

    // Opening it only clears its count.
    m_f->store->setCurrentConversation(*m_f->store->getConversation(u"c3"_s));
    // The count went from 2 to 0 in place: still the one earlier move, and one more change.
    QCOMPARE(moves.size(), 1);
    QCOMPARE(changes.size(), 2);
    // The whole conversation and its count; nothing else of the row.
    QCOMPARE(changes.constLast().at(2).value<QList<int>>(),
             (QList<int>{ConversationListModel::ConversationRole, ConversationListModel::UnreadCountRole}));

    // A new group is inserted at its place.
    ConversationModel group = *m_f->store->getConversation(u"c2"_s);
    group.objectId = u"new"_s;
    group.info.objectId = u"i_new"_s;
    m_f->store->addConversation(group);
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(resets.size(), 1);

    m_f->store->clear();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(rows.rowCount(), 0);
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
BREVANT_TEST_GUILESS_MAIN(TestChatStore)
#include "tst_chat_store.moc"
