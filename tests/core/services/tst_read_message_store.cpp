#include "chat_fixture.h"
#include "core/services/read_message_store.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kReadPath = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);
const QString kReadGroup = u"i_team"_s;
const QString kReadOtherGroup = u"i_other"_s;
const QString kReadSecondUser = u"u_hanmeimei"_s;
constexpr auto kReadQuietPeriod = 100ms;
constexpr qint64 kReadBaseMicroseconds = 1'772'625'600'000'000; // 2026-03-04T12:00:00Z

// One visible row: a message created `seconds` after a fixed instant, drawn at `position`.
struct ReadMark
{
    QString id;
    int seconds = 0;
    int position = 0;
    QString conversationId = kReadGroup;

    IsoDateTime createdAt() const
    {
        return IsoDateTime::fromMicrosecondsSinceEpoch(kReadBaseMicroseconds + qint64(seconds) * 1'000'000);
    }
};
using ReadMarks = QList<ReadMark>;

QJsonObject readEnd(const ReadMark &mark)
{
    return {{u"createdAt"_s, mark.createdAt().toString()}, {u"objectId"_s, mark.id}};
}

// The body that marks `from` to `to` of their conversation read.
QJsonObject readBody(const ReadMark &from, const ReadMark &to)
{
    return {{u"conversationId"_s, from.conversationId},
            {u"mode"_s, u"range"_s},
            {u"from"_s, readEnd(from)},
            {u"to"_s, readEnd(to)}};
}

QJsonObject readBody(const ReadMark &only)
{
    return readBody(only, only);
}

// Every `interval`, `count` times (forever when negative), until the timer dies.
void repeatEvery(QTimer &timer, std::chrono::milliseconds interval, int count, std::function<void(int)> step)
{
    timer.setInterval(interval);
    QObject::connect(&timer, &QTimer::timeout, [&timer, count, step, done = 0]() mutable {
        step(done);
        if (++done == count) timer.stop();
    });
    timer.start();
}
} // namespace

Q_DECLARE_METATYPE(ReadMark)

// The read reporter over the fake server's "message/batchRead": which request
// bodies the collected rows become, the quiet period, failures, the order of
// flushes, the reported ids, and the change of signed-in user.
class TestReadMessageStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void rowsBecomeRanges_data();
    void rowsBecomeRanges();
    void onlyAChangedRowRestartsTheQuietPeriod_data();
    void onlyAChangedRowRestartsTheQuietPeriod();
    void aFailureKeepsTheWholeConversation();
    void namedFlushLeavesTheOthersWaiting();
    void flushesRunOneAfterAnother();
    void reportedRowsAreIgnoredUntilTheSetOverflows_data();
    void reportedRowsAreIgnoredUntilTheSetOverflows();
    void rowsSeenDuringAFlushWaitForTheNext();
    void anotherUserGetsNothingOfTheFirst_data();
    void anotherUserGetsNothingOfTheFirst();
    void aFlushUnderWayStopsAtTheSwitch();
    void aFlushUnderWayStopsWhenTheNextUserMarksFirst();

private:
    void mark(const ReadMark &row) { m_store->markVisible(row.conversationId, row.createdAt(), row.position, row.id); }
    void mark(const ReadMarks &rows);
    // Queues a flush and waits for it, and so for every flush before it.
    void flushAndWait(std::optional<QString> conversationId = std::nullopt);
    QList<QJsonObject> bodies() const { return m_f->routes.requestBodies(kReadPath); }
    // The signed-in user of each request, in order.
    QStringList requesters() const;

    std::unique_ptr<ChatFixture> m_f;
    std::unique_ptr<ReadMessageStore> m_store;
};

void TestReadMessageStore::init()
{
    m_f = std::make_unique<ChatFixture>();
    QVERIFY(m_f->start());
    m_store = std::make_unique<ReadMessageStore>(m_f->messageApi, m_f->session.api,
                                                 ReadMessageStoreTimings{.quietPeriod = kReadQuietPeriod});
}

void TestReadMessageStore::cleanup()
{
    m_store.reset();
    m_f.reset();
}

void TestReadMessageStore::mark(const ReadMarks &rows)
{
    for (const ReadMark &row : rows)
        mark(row);
}

void TestReadMessageStore::flushAndWait(std::optional<QString> conversationId)
{
    runTask([](SharedResult<> done) -> QCoro::Task<> { co_await done; }(m_store->flush(std::move(conversationId))));
}

QStringList TestReadMessageStore::requesters() const
{
    QStringList users;
    for (const FakeRequest &request : m_f->session.server.requestsTo(kReadPath)) {
        const auto session = m_f->session.server.session(request.header("token"));
        users.append(session ? session->userId : QString());
    }
    return users;
}

void TestReadMessageStore::defaults()
{
    QCOMPARE(ReadMessageStoreTimings{}.quietPeriod, 3000ms);
    QCOMPARE(ReadMessageStore::kMaxReportedIds, 3000);
}

void TestReadMessageStore::rowsBecomeRanges_data()
{
    QTest::addColumn<ReadMarks>("rows");
    QTest::addColumn<QList<QJsonObject>>("expected");

    const ReadMark a3{u"a"_s, 1, 3}, b4{u"b"_s, 2, 4}, c5{u"c"_s, 3, 5}, d9{u"d"_s, 4, 9};
    QTest::newRow("a gap cuts 3..5 from 9")
        << ReadMarks{a3, b4, c5, d9} << QList<QJsonObject>{readBody(a3, c5), readBody(d9)};
    QTest::newRow("rows given out of order")
        << ReadMarks{d9, b4, c5, a3} << QList<QJsonObject>{readBody(a3, c5), readBody(d9)};
    QTest::newRow("a single row") << ReadMarks{d9} << QList<QJsonObject>{readBody(d9)};

    // The list is drawn newest first, so the earliest message sits lowest.
    const ReadMark late{u"m1"_s, 30, 0}, middle{u"m2"_s, 20, 1}, early{u"m3"_s, 10, 2};
    QTest::newRow("ends by time, not by position")
        << ReadMarks{late, middle, early} << QList<QJsonObject>{readBody(early, late)};

    const ReadMark y{u"y"_s, 5, 1}, x{u"x"_s, 5, 2}, z{u"z"_s, 5, 3};
    QTest::newRow("equal times: smallest id first, largest last")
        << ReadMarks{y, x, z} << QList<QJsonObject>{readBody(x, z)};

    const ReadMark moved{u"b"_s, 2, 6};
    QTest::newRow("a row seen again elsewhere counts where last seen")
        << ReadMarks{a3, b4, c5, moved} << QList<QJsonObject>{readBody(a3), readBody(moved, c5)};

    const ReadMark other{u"o"_s, 1, 3, kReadOtherGroup};
    QTest::newRow("conversations in the order first seen")
        << ReadMarks{other, a3, b4} << QList<QJsonObject>{readBody(other), readBody(a3, b4)};

    QTest::newRow("rows without an id or a conversation are ignored")
        << ReadMarks{{QString(), 1, 1}, {u"e"_s, 1, 2, QString()}} << QList<QJsonObject>{};
}

void TestReadMessageStore::rowsBecomeRanges()
{
    QFETCH(const ReadMarks, rows);
    QFETCH(const QList<QJsonObject>, expected);

    mark(rows);
    flushAndWait();
    QCOMPARE(bodies(), expected);
}

void TestReadMessageStore::onlyAChangedRowRestartsTheQuietPeriod_data()
{
    QTest::addColumn<bool>("moves");

    QTest::newRow("the same row again does not postpone the report") << false;
    QTest::newRow("the row at a new position postpones it") << true;
}

void TestReadMessageStore::onlyAChangedRowRestartsTheQuietPeriod()
{
    QFETCH(const bool, moves);
    // Reports come far more often than the quiet period lasts, for three times its length.
    constexpr auto kQuietPeriod = 200ms;
    constexpr auto kInterval = kQuietPeriod / 4;
    constexpr int kRepeats = 12;
    m_store = std::make_unique<ReadMessageStore>(m_f->messageApi, m_f->session.api,
                                                 ReadMessageStoreTimings{.quietPeriod = kQuietPeriod});

    const ReadMark row{u"a"_s, 1, 3};
    mark(row);
    int seenEarly = 0;
    QTimer repeater;
    repeatEvery(repeater, kInterval, kRepeats, [&](int step) {
        if (!bodies().isEmpty()) seenEarly = step + 1;
        mark(ReadMark{row.id, row.seconds, moves ? row.position + 1 + step % 2 : row.position});
    });
    QTRY_VERIFY(!repeater.isActive());

    if (moves) {
        // Still nothing while the row kept moving; it goes once the quiet period passes.
        QCOMPARE(seenEarly, 0);
    } else {
        QVERIFY2(seenEarly > 0, "the report waited for the repeats to end");
    }
    QTRY_COMPARE(bodies().size(), 1);
}

void TestReadMessageStore::aFailureKeepsTheWholeConversation()
{
    const ReadMark a1{u"a"_s, 1, 1}, b3{u"b"_s, 2, 3}, c5{u"c"_s, 3, 5};
    const ReadMark other{u"o"_s, 1, 1, kReadOtherGroup};
    mark(ReadMarks{a1, b3, c5, other});

    // The second request of the group fails; the next ones succeed again.
    int arrived = 0;
    connect(&m_f->session.server, &FakeBrevantServer::requestReceived, this, [&](const FakeRequest &request) {
        if (request.apiPath() != kReadPath) return;
        if (++arrived == 2)
            m_f->routes.failWith(kReadPath, 500, u"服务器繁忙"_s);
        else
            m_f->routes.clearScript(kReadPath);
    });
    LogCapture log;
    flushAndWait();
    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(a1), readBody(b3), readBody(other)}));
    QVERIFY2(log.contains(u"[ReadMessageStore] 上报已读失败: 服务器繁忙"_s), qPrintable(log.joined()));

    // Nothing of the group counts as reported: all of it goes again, the other conversation not.
    flushAndWait();
    QCOMPARE(bodies().mid(3), (QList<QJsonObject>{readBody(a1), readBody(b3), readBody(c5)}));
    flushAndWait();
    QCOMPARE(bodies().size(), 6);
}

void TestReadMessageStore::namedFlushLeavesTheOthersWaiting()
{
    const ReadMark left{u"a"_s, 1, 1}, other{u"o"_s, 1, 1, kReadOtherGroup};
    mark(ReadMarks{left, other});

    flushAndWait(kReadGroup);
    QCOMPARE(bodies(), QList<QJsonObject>{readBody(left)});
    // The quiet period was cancelled with it: the other conversation waits for the next trigger.
    QTest::qWait(3 * kReadQuietPeriod.count());
    QCOMPARE(bodies().size(), 1);

    flushAndWait();
    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(left), readBody(other)}));
}

void TestReadMessageStore::flushesRunOneAfterAnother()
{
    constexpr auto kReplyDelay = 200ms;
    m_f->routes.setDelay(kReadPath, kReplyDelay);
    const ReadMark a1{u"a"_s, 1, 1}, b3{u"b"_s, 2, 3}, other{u"o"_s, 1, 1, kReadOtherGroup};

    mark(ReadMarks{a1, b3});
    m_store->flush();
    mark(other);
    flushAndWait(kReadOtherGroup);

    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(a1), readBody(b3), readBody(other)}));
    const QList<FakeRequest> requests = m_f->session.server.requestsTo(kReadPath);
    // Each request left only once the one before had its (delayed) answer.
    for (qsizetype i = 1; i < requests.size(); ++i)
        QVERIFY2(requests[i].receivedAtMs - requests[i - 1].receivedAtMs >= kReplyDelay.count(),
                 qPrintable(u"request %1 came %2 ms after the one before"_s.arg(i).arg(requests[i].receivedAtMs -
                                                                                       requests[i - 1].receivedAtMs)));
}

void TestReadMessageStore::reportedRowsAreIgnoredUntilTheSetOverflows_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("reportedAgain");

    QTest::newRow("one reported id") << 1 << false;
    QTest::newRow("at the limit the set is kept") << int(ReadMessageStore::kMaxReportedIds) << false;
    QTest::newRow("past the limit it is emptied") << int(ReadMessageStore::kMaxReportedIds) + 1 << true;
}

void TestReadMessageStore::reportedRowsAreIgnoredUntilTheSetOverflows()
{
    QFETCH(const int, reported);
    QFETCH(const bool, reportedAgain);

    const ReadMark first{u"m0"_s, 0, 0};
    mark(first);
    flushAndWait();
    // The rest in one run after it, reported by one request.
    for (int i = 1; i < reported; ++i)
        mark(ReadMark{u"m%1"_s.arg(i), i, i});
    flushAndWait();
    const qsizetype sent = bodies().size();

    // Seen again, even elsewhere in the list.
    mark(ReadMark{first.id, first.seconds, 7});
    flushAndWait();
    QCOMPARE(bodies().size(), sent + (reportedAgain ? 1 : 0));
}

void TestReadMessageStore::rowsSeenDuringAFlushWaitForTheNext()
{
    m_f->routes.setDelay(kReadPath, 300ms);
    const ReadMark a1{u"a"_s, 1, 1}, b2{u"b"_s, 2, 2};
    mark(ReadMarks{a1, b2});
    const SharedResult<> first = m_store->flush();
    QTRY_COMPARE(bodies().size(), 1);

    // While the server holds the answer: a new row, and a row of the request seen elsewhere.
    const ReadMark c4{u"c"_s, 3, 4}, movedA{u"a"_s, 1, 6};
    mark(ReadMarks{c4, movedA});
    QVERIFY(!first.isSettled());
    m_f->routes.clearScript(kReadPath);
    flushAndWait();

    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(a1, b2), readBody(c4), readBody(movedA)}));
}

void TestReadMessageStore::anotherUserGetsNothingOfTheFirst_data()
{
    QTest::addColumn<bool>("marksAfterTheSwitch");

    QTest::newRow("switch, then a flush") << false;
    QTest::newRow("switch, then a row of the new user") << true;
}

void TestReadMessageStore::anotherUserGetsNothingOfTheFirst()
{
    QFETCH(const bool, marksAfterTheSwitch);
    const QString firstUser = m_f->session.api.userId();
    const ReadMark reported{u"a"_s, 1, 1}, pending{u"b"_s, 2, 5};
    mark(reported);
    flushAndWait();
    mark(pending);

    m_f->session.signInDirectly(kReadSecondUser);
    const ReadMark own{u"n"_s, 3, 1, kReadOtherGroup};
    if (marksAfterTheSwitch) mark(own);
    flushAndWait();
    // The first user's reported ids went too: the same row seen by the new user goes out.
    mark(reported);
    flushAndWait();

    QList<QJsonObject> expected{readBody(reported)};
    QStringList users{firstUser};
    if (marksAfterTheSwitch) {
        expected.append(readBody(own));
        users.append(kReadSecondUser);
    }
    expected.append(readBody(reported));
    users.append(kReadSecondUser);
    QCOMPARE(bodies(), expected);
    QCOMPARE(requesters(), users);
}

void TestReadMessageStore::aFlushUnderWayStopsAtTheSwitch()
{
    const QString firstUser = m_f->session.api.userId();
    m_f->routes.setDelay(kReadPath, 300ms);
    const ReadMark a1{u"a"_s, 1, 1}, b3{u"b"_s, 2, 3}, other{u"o"_s, 1, 1, kReadOtherGroup};
    mark(ReadMarks{a1, b3, other});
    const SharedResult<> underWay = m_store->flush();
    QTRY_COMPARE(bodies().size(), 1);

    m_f->session.signInDirectly(kReadSecondUser);
    QVERIFY(!underWay.isSettled());
    m_f->routes.clearScript(kReadPath);
    flushAndWait();
    QCOMPARE(bodies(), QList<QJsonObject>{readBody(a1)});

    // The request that went out counts for nobody: the new user's row of it is reported.
    mark(a1);
    flushAndWait();
    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(a1), readBody(a1)}));
    QCOMPARE(requesters(), (QStringList{firstUser, kReadSecondUser}));
}

void TestReadMessageStore::aFlushUnderWayStopsWhenTheNextUserMarksFirst()
{
    m_f->routes.setDelay(kReadPath, 300ms);
    const ReadMark a1{u"a"_s, 1, 1}, b3{u"b"_s, 2, 3}, other{u"o"_s, 1, 1, kReadOtherGroup};
    mark(ReadMarks{a1, b3, other});
    const SharedResult<> underWay = m_store->flush();
    QTRY_COMPARE(bodies().size(), 1);

    // The next user's list reports a row while the first user's request is out.
    m_f->session.signInDirectly(kReadSecondUser);
    const ReadMark next{u"n"_s, 5, 7};
    mark(next);
    runTask([](SharedResult<> done) -> QCoro::Task<> { co_await done; }(underWay));

    // Nothing more of the first user went out, under either session.
    QCOMPARE(bodies(), QList<QJsonObject>{readBody(a1)});
    m_f->routes.clearScript(kReadPath);
    flushAndWait();
    QCOMPARE(bodies(), (QList<QJsonObject>{readBody(a1), readBody(next)}));
    QCOMPARE(requesters().constLast(), kReadSecondUser);
}

BREVANT_TEST_GUILESS_MAIN(TestReadMessageStore)

#include "tst_read_message_store.moc"
