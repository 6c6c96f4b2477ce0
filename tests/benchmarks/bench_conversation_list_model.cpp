#include "features/chat/conversation_list_model.h"
#include "features/chat/conversation_service.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBenchConversations = 2000;
// The full run by hand in an optimised build (BREVANT_BENCH_FULL=1). Under
// ctest, and in Debug and sanitizer builds, which measure nothing worth
// reading and sort some ten times slower, a short one that walks the path.
bool conversationListBenchFull()
{
#ifdef QT_NO_DEBUG
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1;
#else
    return false;
#endif
}
const int kBenchUpdates = conversationListBenchFull() ? 1000 : 200;
constexpr int kBenchPinned = 10;
constexpr int kBenchGroupMembers = 50;
const QDateTime kBenchEpoch = QDateTime::fromString(u"2026-03-04T08:00:00Z"_s, Qt::ISODate);

MessageModel benchMessage(int index, qint64 second)
{
    MessageModel message;
    message.objectId = u"m_%1_%2"_s.arg(index).arg(second);
    message.createdAt = IsoDateTime::fromDateTime(kBenchEpoch.addSecs(second));
    message.userId = u"u_%1"_s.arg(index);
    message.nickname = u"user %1"_s.arg(index);
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"message %1 at %2"_s.arg(index).arg(second)}};
    return message;
}

// Half one-to-one conversations, half groups of kBenchGroupMembers, a few pinned.
ConversationModel benchConversation(int index)
{
    ConversationModel conversation;
    conversation.objectId = u"r_%1"_s.arg(index);
    conversation.createdAt = conversation.updatedAt = IsoDateTime::fromDateTime(kBenchEpoch);
    conversation.status = u"normal"_s;
    conversation.isTop = index < kBenchPinned;
    conversation.info = ConversationInfo::empty();
    conversation.info.objectId = u"c_%1"_s.arg(index);
    conversation.info.lastMessage = benchMessage(index, -index);
    if (index % 2 == 0) {
        conversation.type = conversation.info.type = u"single"_s;
        conversation.toUser = UserModel{.objectId = u"u_%1"_s.arg(index), .nickname = u"user %1"_s.arg(index)};
    } else {
        conversation.type = conversation.info.type = u"group"_s;
        conversation.info.name = u"group %1"_s.arg(index);
        for (int member = 0; member < kBenchGroupMembers; ++member)
            conversation.info.members.append(u"u_%1"_s.arg(member));
    }
    return conversation;
}
} // namespace

// The conversation list under a steady stream of messages: kBenchConversations
// rows, then kBenchUpdates updates, each a new message in one conversation
// (later last-message time, one more unread): the chat store changes it in
// its map, rebuilds its sorted list (ConversationService::sortedConversations)
// and hands that to the model. Reported: the time per update (sort + diff)
// and of the diff alone, and the row signals per update.
// Run: BREVANT_BENCH_FULL=1 bench_conversation_list_model; read the "update" line.
class BenchConversationListModel : public QObject
{
    Q_OBJECT

private slots:
    void messageStream();
};

void BenchConversationListModel::messageStream()
{
    // Held as the store holds them: by id, the sorted list rebuilt after each change.
    QHash<QString, ConversationModel> held;
    held.reserve(kBenchConversations);
    for (int index = 0; index < kBenchConversations; ++index) {
        const ConversationModel conversation = benchConversation(index);
        held.insert(conversation.info.objectId, conversation);
    }
    QList<ConversationModel> list = ConversationService::sortedConversations(held);

    ConversationListModel model;
    model.resetConversations(list);
    qint64 rowSignals = 0;
    qint64 dataSignals = 0;
    const auto countRows = [&] { ++rowSignals; };
    connect(&model, &QAbstractItemModel::rowsMoved, this, countRows);
    connect(&model, &QAbstractItemModel::rowsInserted, this, countRows);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, countRows);
    connect(&model, &QAbstractItemModel::modelReset, this, countRows);
    connect(&model, &QAbstractItemModel::layoutChanged, this, countRows);
    connect(&model, &QAbstractItemModel::dataChanged, this, [&] { ++dataSignals; });

    qint64 second = 0;
    qint64 updates = 0;
    qint64 sortNanoseconds = 0;
    qint64 diffNanoseconds = 0;
    QElapsedTimer clock;
    QBENCHMARK_ONCE
    {
        for (int update = 0; update < kBenchUpdates; ++update) {
            // Spread over the list: a conversation anywhere, pinned ones too.
            const auto row = qsizetype((update * 7919) % kBenchConversations);
            clock.start();
            ConversationModel &changed = held[list.at(row).info.objectId];
            const int index = changed.objectId.sliced(2).toInt();
            changed.info.lastMessage = benchMessage(index, ++second);
            ++changed.unreadCount;
            list = ConversationService::sortedConversations(held);
            sortNanoseconds += clock.nsecsElapsed();
            clock.start();
            model.setConversations(list);
            diffNanoseconds += clock.nsecsElapsed();
            ++updates;
        }
    }
    QCOMPARE(model.rowCount(), kBenchConversations);
    QCOMPARE(model.index(0).data(ConversationListModel::ConversationIdRole).toString(),
             list.constFirst().info.objectId);
    qInfo("update: %d rows, %lld updates: %.1f us per update (store change and sort %.1f us + diff %.1f us); "
          "%.2f row signals and %.2f dataChanged per update",
          kBenchConversations, qlonglong(updates), double(sortNanoseconds + diffNanoseconds) / updates / 1000.0,
          double(sortNanoseconds) / updates / 1000.0, double(diffNanoseconds) / updates / 1000.0,
          double(rowSignals) / updates, double(dataSignals) / updates);
}

BREVANT_TEST_GUILESS_MAIN(BenchConversationListModel)
#include "bench_conversation_list_model.moc"
