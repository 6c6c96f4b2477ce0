#include "features/chat/message_list_model.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBenchMessages = 10000;
constexpr int kBenchPageSize = 20; // the server's history page
// Rounds of each change: 200 with BREVANT_BENCH_FULL=1, 20 under ctest.
// Debug and sanitizer builds measure nothing worth reading: they only walk
// the path, briefly.
int benchListRounds()
{
#ifdef QT_NO_DEBUG
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1 ? 200 : 20;
#else
    return 5;
#endif
}
const QDateTime kBenchMessageEpoch = QDateTime::fromString(u"2026-03-04T08:00:00Z"_s, Qt::ISODate);

MessageModel benchListMessage(qint64 second)
{
    MessageModel message;
    message.objectId = u"m_%1"_s.arg(second);
    message.createdAt = IsoDateTime::fromDateTime(kBenchMessageEpoch.addSecs(second));
    message.userId = second % 3 == 0 ? u"me"_s : u"u_%1"_s.arg(second % 7);
    message.conversationId = u"c_1"_s;
    message.status = u"sent"_s;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"message at %1"_s.arg(second)}};
    return message;
}

// kBenchMessages messages a minute apart, newest first, the newest at `newest` minutes.
QList<MessageModel> benchListMessages(qint64 newest, int count)
{
    QList<MessageModel> messages;
    messages.reserve(count);
    for (int n = 0; n < count; ++n)
        messages.append(benchListMessage((newest - n) * 60));
    return messages;
}
} // namespace

// The open conversation's rows with kBenchMessages messages loaded: the cost
// of setMessages (the whole-list diff) for the two changes that come most, a
// new message at the top and an older page appended at the end. Each round
// loads the list afresh (not timed) and times the setMessages of the change.
// Run: BREVANT_BENCH_FULL=1 bench_message_list_model [-iterations N]; read the "newest" and "older page" lines.
class BenchMessageListModel : public QObject
{
    Q_OBJECT

private slots:
    void newMessageAtTheTop();
    void olderPageAtTheEnd();

private:
    void measure(const char *name, const QList<MessageModel> &without, const QList<MessageModel> &with);
};

void BenchMessageListModel::newMessageAtTheTop()
{
    const QList<MessageModel> loaded = benchListMessages(0, kBenchMessages);
    QList<MessageModel> withNew = loaded;
    withNew.prepend(benchListMessage(60));
    measure("newest", loaded, withNew);
}

void BenchMessageListModel::olderPageAtTheEnd()
{
    const QList<MessageModel> loaded = benchListMessages(0, kBenchMessages);
    const QList<MessageModel> withPage = loaded + benchListMessages(-kBenchMessages, kBenchPageSize);
    measure("older page", loaded, withPage);
}

void BenchMessageListModel::measure(const char *name, const QList<MessageModel> &without,
                                    const QList<MessageModel> &with)
{
    MessageListModel model;
    model.setCurrentUserId(u"me"_s);
    const QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    const QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    const QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    const QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    qint64 updates = 0;
    qint64 nanoseconds = 0;
    QElapsedTimer clock;
    const int rounds = benchListRounds();
    QBENCHMARK
    {
        for (int round = 0; round < rounds; ++round) {
            model.resetMessages(without);
            // A list of its own, as the store hands over after every change.
            const QList<MessageModel> next(with.cbegin(), with.cend());
            clock.start();
            model.setMessages(next);
            nanoseconds += clock.nsecsElapsed();
            ++updates;
        }
    }
    QCOMPARE(model.rowCount(), int(with.size()));
    const auto each = [&](const QSignalSpy &spy) { return double(spy.size()) / double(updates); };
    qInfo("%s: %d rows, %lld setMessages: %.1f us each; per call %.2f inserts, %.2f removals, %.2f moves, "
          "%.2f dataChanged",
          name, int(without.size()), qlonglong(updates), double(nanoseconds) / double(updates) / 1000.0, each(inserts),
          each(removals), each(moves), each(changes));
}

BREVANT_TEST_GUILESS_MAIN(BenchMessageListModel)
#include "bench_message_list_model.moc"
