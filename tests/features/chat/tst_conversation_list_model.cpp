/*
 * Feeds hand-built conversation lists straight into ConversationListModel, with no store or
 * server, and checks both the row signals and the row contents. Short strings such as "a:30
 * b:20:1" are turned into sorted lists, the model is moved from one list to the next, and
 * ModelSignalRecorder returns the signals as lines of text. The rows are then read back through
 * the model's roles into the same kind of string and compared with the list. One test repeats this
 * with random edits and compares the number of moves with a computed minimum; others check title,
 * avatar, preview and time of single rows.
 */
#include "features/chat/conversation_list_model.h"
#include "features/chat/conversation_service.h"
#include "model_signal_recorder.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Minute 0 of every time in these tests. Times are written as whole minutes after it, so 30 means
// 08:30 UTC.
const QDateTime kListModelEpoch = QDateTime::fromString(u"2026-03-04T08:00:00Z"_s, Qt::ISODate);

IsoDateTime listModelTime(int minute)
{
    // Widened to qint64 before multiplying, so a large minute cannot overflow int.
    return IsoDateTime::fromDateTime(kListModelEpoch.addSecs(qint64(minute) * 60));
}

// The id is built from text and minute, so the same text at a later minute counts as another
// message. The nickname equals the sender id, which is why a group preview from "bob" reads "bob:
// ...".
MessageModel listModelMessage(const QString &senderId, const QString &text, int minute)
{
    MessageModel message;
    message.objectId = u"m_"_s + text + QString::number(minute);
    message.createdAt = listModelTime(minute);
    message.userId = senderId;
    message.nickname = senderId;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}};
    return message;
}

// A one-to-one conversation with user `id` whose last message came at `minute`.
ConversationModel listModelConversation(const QString &id, int minute, int unread = 0, bool top = false)
{
    // Three different ids come from `id`: "r_a" for the record, "a" for the info and "u_a" for the
    // other user. Rows are identified by the info id and remark names by the user id, so a mix-up
    // between them shows in the tests.
    ConversationModel conversation;
    conversation.objectId = u"r_"_s + id;
    conversation.type = u"single"_s;
    conversation.status = u"normal"_s;
    // Every conversation begins at minute 0 and just the last message differs in time, so a row's
    // activity time can be traced to that message.
    conversation.createdAt = conversation.updatedAt = listModelTime(0);
    conversation.info = ConversationInfo::empty();
    conversation.info.objectId = id;
    conversation.info.createdAt = conversation.info.updatedAt = listModelTime(0);
    conversation.info.type = u"single"_s;
    conversation.info.lastMessage = listModelMessage(id, u"text"_s, minute);
    conversation.toUser = UserModel{.objectId = u"u_"_s + id, .nickname = id, .avatar = u"avatar/"_s + id};
    conversation.unreadCount = unread;
    conversation.isTop = top;
    return conversation;
}

// A list as the chat store holds it, from "id:minute[:unread[:top]]" words,
// in the store's order.
QList<ConversationModel> listModelConversations(const QString &words)
{
    // "c:10:0:top" means last message at minute 10, none unread, pinned. Unread must be spelled
    // out to reach the fourth part; left out, it is 0 and the row is not pinned.
    QList<ConversationModel> conversations;
    for (const QString &word : words.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(u':');
        conversations.append(listModelConversation(parts.at(0), parts.at(1).toInt(),
                                                   parts.size() > 2 ? parts.at(2).toInt() : 0,
                                                   parts.size() > 3 && parts.at(3) == u"top"));
    }
    // Sorting here lets the words stand in any order: "a:30 b:20 c:40:1" comes out as c, a, b.
    return ConversationService::sortConversations(conversations);
}

// The model's rows as the words listModelConversations reads.
QString listModelRows(const ConversationListModel &model)
{
    QStringList words;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const auto conversation = model.conversationAt(row);
        const int minute =
            int(kListModelEpoch.secsTo(index.data(ConversationListModel::ActivityTimeRole).toDateTime()) / 60);
        QString word = index.data(ConversationListModel::ConversationIdRole).toString() + u':' +
                       QString::number(minute) + u':' + index.data(ConversationListModel::UnreadCountRole).toString();
        if (index.data(ConversationListModel::IsTopRole).toBool()) word += u":top"_s;
        // The whole value travels along with the roles.
        if (!conversation ||
            conversation->info.objectId != index.data(ConversationListModel::ConversationIdRole).toString())
            word += u"!mismatch"_s;
        words.append(word);
    }
    return words.join(u' ');
}

// Writes the expected list in the format of listModelRows. Each conversation must have a last
// message, as it is dereferenced without a check.
QString listModelWords(const QList<ConversationModel> &conversations)
{
    QStringList words;
    for (const ConversationModel &conversation : conversations) {
        QString word =
            conversation.info.objectId + u':' +
            QString::number(kListModelEpoch.secsTo(conversation.info.lastMessage->createdAt.toDateTime()) / 60) + u':' +
            QString::number(conversation.unreadCount);
        if (conversation.isTop) word += u":top"_s;
        words.append(word);
    }
    return words.join(u' ');
}

// The fewest single-row moves that sort the held rows: those outside a
// longest ascending run of their new positions (quadratic, for small lists).
int listModelFewestMoves(const QList<int> &targets)
{
    // `longest[i]` is the length of the longest ascending run ending at i. For targets 1, 2, 0
    // that gives 1, 2, 1: the run 1, 2 can stay where it is, so 3 - 2 = 1 move is enough. An empty
    // list gives 0.
    QList<int> longest(targets.size(), 1);
    int best = 0;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j)
            if (targets.at(j) < targets.at(i)) longest[i] = std::max(longest.at(i), longest.at(j) + 1);
        best = std::max(best, longest.at(i));
    }
    return int(targets.size()) - best;
}
} // namespace

// The conversation list's rows follow the chat store's list through the
// fewest row signals, never a reset unless asked for.
class TstConversationListModel : public QObject
{
    Q_OBJECT

private slots:
    void followsTheStoreList_data();
    void followsTheStoreList();
    void resetsOnlyWhenAsked();
    void randomChangesMoveAsLittleAsPossible();
    void rowShowsNameAndAvatar_data();
    void rowShowsNameAndAvatar();
    void rowShowsPreviewAndTime_data();
    void rowShowsPreviewAndTime();
    void remarkAndUserChangesTouchOnlyTheirRows();
};

// The expected lines are compared in order: removals come first, then moves and inserts from the
// top row down, then data changes with their final row numbers. A move's target is counted before
// the row is taken out, as in Qt's rowsMoved, so "move 0->4" in a list of four puts the row last,
// at row 3.
void TstConversationListModel::followsTheStoreList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");

    const auto abc = u"a:30 b:20 c:10"_s;
    QTest::newRow("identical list: no signal") << abc << abc << QStringList{};
    QTest::newRow("unread count changes in place: that role alone")
        << abc << u"a:30 b:20:1 c:10"_s << QStringList{u"data 1 conversation,unreadCount"_s};
    // The preview shows a count from two unread messages on. Going from 1 to 2 therefore changes
    // the text, while going from 0 to 1 in the row above does not.
    QTest::newRow("second unread message: the preview gains its count")
        << u"a:30 b:20:1 c:10"_s << u"a:30 b:20:2 c:10"_s
        << QStringList{u"data 1 conversation,lastMessagePreview,unreadCount"_s};
    // The preview role is missing on purpose: the new message has the same text as the old one,
    // and a single unread message adds no count.
    QTest::newRow("new message: one move to the top and one dataChanged")
        << abc << u"a:30 b:20 c:40:1"_s
        << QStringList{u"move 2->0"_s, u"data 0 conversation,activityTime,unreadCount"_s};
    QTest::newRow("new conversation inserted at its place")
        << abc << u"a:30 b:20 d:15 c:10"_s << QStringList{u"insert 2-2"_s};
    QTest::newRow("removal") << abc << u"a:30 c:10"_s << QStringList{u"remove 1-1"_s};
    QTest::newRow("adjacent removals in one signal")
        << u"a:30 b:20 c:10 d:5"_s << u"a:30 d:5"_s << QStringList{u"remove 1-2"_s};
    QTest::newRow("pin: up to the top") << abc << u"a:30 b:20 c:10:0:top"_s
                                        << QStringList{u"move 2->0"_s, u"data 0 conversation,isTop"_s};
    // Down, once: not every row below hopping over it.
    QTest::newRow("unpin: one move down to its place") << u"a:5:0:top b:30 c:20 d:10"_s << u"a:5 b:30 c:20 d:10"_s
                                                       << QStringList{u"move 0->4"_s, u"data 3 conversation,isTop"_s};
    QTest::newRow("a page appended in one signal")
        << abc << u"a:30 b:20 c:10 d:9 e:8 f:7"_s << QStringList{u"insert 3-5"_s};
    QTest::newRow("first rows into an empty list: inserted, not reset")
        << QString() << abc << QStringList{u"insert 0-2"_s};
    QTest::newRow("everything gone") << abc << QString() << QStringList{u"remove 0-2"_s};
    // Step by step: removing a leaves b c d e, moving 3->0 gives e b c d, inserting f at 1 gives e
    // f b c d, and moving c from 3 to 5 gives e f b d c. The three data lines then cover e, b and
    // c; d changed nothing and f arrived with its values.
    QTest::newRow("several changes at once") << u"a:50 b:40 c:30 d:20 e:10"_s << u"f:45 e:60:1 b:40:2 d:20 c:5"_s
                                             << QStringList{u"remove 0-0"_s,
                                                            u"move 3->0"_s,
                                                            u"insert 1-1"_s,
                                                            u"move 3->5"_s,
                                                            u"data 0 conversation,activityTime,unreadCount"_s,
                                                            u"data 2 conversation,lastMessagePreview,unreadCount"_s,
                                                            u"data 4 conversation,activityTime"_s};
}

void TstConversationListModel::followsTheStoreList()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);

    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.resetConversations(listModelConversations(before));
    // Attached after the starting list is in place, so the reset that loads it is not recorded.
    ModelSignalRecorder recorded(model);

    const QList<ConversationModel> list = listModelConversations(after);
    model.setConversations(list);

    QCOMPARE(recorded.take(), expected);
    QCOMPARE(listModelRows(model), listModelWords(list));
    // The rows carry the store's values, not only its ids.
    for (int row = 0; row < list.size(); ++row)
        QVERIFY(model.conversationAt(row) == list.at(row));
    // rowOf looks up by info id. The last row is the one to check, since it is shifted by every
    // insert and removal above it. An empty list has no last element to ask for.
    if (!list.isEmpty()) QCOMPARE(model.rowOf(list.constLast().info.objectId), int(list.size()) - 1);
    QCOMPARE(model.rowOf(u"nobody"_s), -1);
    QVERIFY(!model.conversationAt(int(list.size())));
}

// resetConversations must emit a reset each time, even when the new list is empty.
// setConversations must not, even for a list that breaks the rule of unique ids.
void TstConversationListModel::resetsOnlyWhenAsked()
{
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignalRecorder recorded(model);

    // Sign-out, then the next user's first load.
    model.resetConversations(listModelConversations(u"a:30 b:20 c:10"_s));
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    model.resetConversations({});
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    QCOMPARE(model.rowCount(), 0);
    const QList<ConversationModel> next = listModelConversations(u"x:3 y:2"_s);
    model.resetConversations(next);
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    QCOMPARE(listModelRows(model), listModelWords(next));

    // A list holding an id twice (the store never makes one) still ends as
    // the list, without a reset.
    QList<ConversationModel> twice = next;
    // Minute 1 keeps the list in time order after x:3 and y:2. The first x must stay matched to
    // row 0, so the duplicate is a plain insert at row 2 and later a plain removal there.
    twice.append(listModelConversation(u"x"_s, 1));
    model.setConversations(twice);
    QCOMPARE(recorded.take(), QStringList{u"insert 2-2"_s});
    QCOMPARE(listModelRows(model), listModelWords(twice));
    model.setConversations(next);
    QCOMPARE(recorded.take(), QStringList{u"remove 2-2"_s});
}

// Applies 300 rounds of random edits, each starting from the list the previous round left, and
// checks that the model uses no more moves than listModelFewestMoves finds necessary.
void TstConversationListModel::randomChangesMoveAsLittleAsPossible()
{
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
    QRandomGenerator random(29);
    QList<ConversationModel> list;
    for (int i = 0; i < 30; ++i)
        list.append(listModelConversation(u"c%1"_s.arg(i), int(random.bounded(100))));
    ConversationService::sortConversations(list);
    model.resetConversations(list);
    ModelSignalRecorder recorded(model);
    // Continues after c0 to c29 and never goes back, so a removed id does not return and ids stay
    // unique, which the position lookup below depends on.
    int nextId = 30;
    // The starting times lie between 0 and 99, and added conversations get a time below `minute`.
    // A message at ++minute is therefore newer than all others in the list.
    int minute = 100;

    for (int round = 0; round < 300; ++round) {
        QList<ConversationModel> next = list;
        // The upper bound is exclusive, so a round makes one to five edits.
        const int changes = int(random.bounded(1, 6));
        for (int change = 0; change < changes; ++change) {
            // The list can become empty during the edits. qMax keeps the bound at 1 or more, and
            // the cases that use `row` check for an empty list first.
            const auto row = qsizetype(random.bounded(qMax(1, int(next.size()))));
            switch (random.bounded(5)) {
            case 0:
                next.append(listModelConversation(u"c%1"_s.arg(nextId++), int(random.bounded(minute))));
                break;
            case 1:
                if (!next.isEmpty()) next.removeAt(row);
                break;
            case 2:
                if (!next.isEmpty()) next[row].isTop = !next.at(row).isTop;
                break;
            case 3: // a new message
                if (!next.isEmpty()) {
                    next[row].info.lastMessage = listModelMessage(next.at(row).info.objectId, u"new"_s, ++minute);
                    ++next[row].unreadCount;
                }
                break;
            default: // read
                if (!next.isEmpty()) next[row].unreadCount = 0;
                break;
            }
        }
        ConversationService::sortConversations(next);

        // For each row held before, in its old order, the position it must reach. Removed
        // conversations add nothing and new ones are left out, since neither needs a move. Gaps
        // left by inserts do no harm, because the count depends on the order of the values alone.
        QList<int> heldTargets;
        for (const ConversationModel &held : std::as_const(list))
            for (qsizetype target = 0; target < next.size(); ++target)
                if (next.at(target).info.objectId == held.info.objectId) heldTargets.append(int(target));

        model.setConversations(next);
        const QStringList lines = recorded.take();
        // A layout change is ruled out along with a reset, as it could reorder rows without any
        // move being counted.
        QVERIFY2(!lines.contains(u"reset"_s) && !lines.contains(u"layout"_s), qPrintable(lines.join(u"; ")));
        const auto moves = std::count_if(lines.cbegin(), lines.cend(),
                                         [](const QString &line) { return line.startsWith(u"move "_s); });
        QCOMPARE(int(moves), listModelFewestMoves(heldTargets));
        QCOMPARE(listModelRows(model), listModelWords(next));
        list = next;
    }
}

// The cases step down the fallbacks for title and avatar. `group` has a name of the user's own and
// one from the group, `unnamedGroup` loses the first, and `nameless` loses both names and the
// avatar.
void TstConversationListModel::rowShowsNameAndAvatar_data()
{
    QTest::addColumn<ConversationModel>("conversation");
    QTest::addColumn<QString>("remarkName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("avatar");

    const ConversationModel single = listModelConversation(u"s"_s, 1);
    ConversationModel noUser = single;
    noUser.toUser.reset();
    ConversationModel group = listModelConversation(u"g"_s, 1);
    group.type = group.info.type = u"group"_s;
    group.toUser.reset();
    group.name = u"My name for it"_s;
    group.info.name = u"Team"_s;
    group.info.avatar = u"avatar/team"_s;
    ConversationModel unnamedGroup = group;
    unnamedGroup.name = u""_s;
    ConversationModel nameless = unnamedGroup;
    nameless.info.name = u""_s;
    nameless.info.avatar.reset();
    // Changes the type in `info` and leaves the record's own type at "single", so these rows also
    // show that the title follows the type in `info`.
    const auto ofType = [&](const QString &type) {
        ConversationModel conversation = single;
        conversation.info.type = type;
        return conversation;
    };

    QTest::newRow("one-to-one: the contact's remark name first") << single << u"Boss"_s << u"Boss"_s << u"avatar/s"_s;
    QTest::newRow("one-to-one: else the other user's nickname") << single << u""_s << u"s"_s << u"avatar/s"_s;
    QTest::newRow("one-to-one without the other user") << noUser << u""_s << u""_s << u""_s;
    QTest::newRow("group: the user's own name first, no remark")
        << group << u"Boss"_s << u"My name for it"_s << u"avatar/team"_s;
    QTest::newRow("group: else the group's name") << unnamedGroup << u""_s << u"Team"_s << u"avatar/team"_s;
    QTest::newRow("group: else 群聊") << nameless << u""_s << u"群聊"_s << u""_s;
    QTest::newRow("file transfer") << ofType(u"file"_s) << u""_s << u"文件传输助手"_s << u""_s;
    QTest::newRow("temporary") << ofType(u"temp"_s) << u""_s << u"临时会话"_s << u""_s;
    QTest::newRow("system") << ofType(u"system"_s) << u""_s << u"系统会话"_s << u""_s;
    // The other user, an avatar and a remark name are all present here, yet none of them may
    // appear for a type the model does not know.
    QTest::newRow("unknown type") << ofType(u"channel"_s) << u"Boss"_s << u"未知会话"_s << u""_s;
}

void TstConversationListModel::rowShowsNameAndAvatar()
{
    QFETCH(ConversationModel, conversation);
    QFETCH(QString, remarkName);
    QFETCH(QString, title);
    QFETCH(QString, avatar);

    // The remark names are set before the list arrives, so the row has to pick them up when it is
    // added, with no later update to help.
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Remarks are keyed by the contact's user id.
    model.setRemarkNames({{u"u_s"_s, remarkName}, {u"u_g"_s, remarkName}});
    model.setConversations({conversation});
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(ConversationListModel::TitleRole).toString(), title);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), title);
    QCOMPARE(row.data(ConversationListModel::AvatarRole).toString(), avatar);
    QCOMPARE(row.data(ConversationListModel::TypeRole).toString(), conversation.info.type);
}

// Each case changes a copy of one plain conversation whose last message came at minute 7, so
// whatever differs from "text" and 7 comes from that change.
void TstConversationListModel::rowShowsPreviewAndTime_data()
{
    QTest::addColumn<ConversationModel>("conversation");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("minute");

    const ConversationModel plain = listModelConversation(u"s"_s, 7);
    const auto with = [&](auto change) {
        ConversationModel conversation = plain;
        change(conversation);
        return conversation;
    };
    const auto group = [&](const QString &senderId, int unread) {
        return with([&](ConversationModel &c) {
            c.type = c.info.type = u"group"_s;
            c.info.lastMessage = listModelMessage(senderId, u"hello"_s, 7);
            c.unreadCount = unread;
        });
    };

    QTest::newRow("one unread: no count") << with([](ConversationModel &c) { c.unreadCount = 1; }) << u"text"_s << 7;
    QTest::newRow("two unread: the count in front")
        << with([](ConversationModel &c) { c.unreadCount = 2; }) << u"[2条] text"_s << 7;
    QTest::newRow("group: own message") << group(u"me"_s, 0) << u"我: hello"_s << 7;
    QTest::newRow("group: another's, with the count") << group(u"bob"_s, 3) << u"[3条] bob: hello"_s << 7;
    // The fixed notice replaces the whole preview, so the three unread messages add no count in
    // front of it.
    QTest::newRow("dismissed group, whatever its last message") << with([](ConversationModel &c) {
        c.info.status = u"dismissed"_s;
        c.unreadCount = 3;
    }) << u"群聊已解散"_s << 7;
    // Status is held both in the user's record and in `info`, and one of the two is enough. The
    // next two rows do the same for a group the user is no longer in.
    QTest::newRow("own record dismissed")
        << with([](ConversationModel &c) { c.status = u"dismissed"_s; }) << u"群聊已解散"_s << 7;
    QTest::newRow("removed from the group")
        << with([](ConversationModel &c) { c.info.status = u"removed"_s; }) << u"群聊已退出"_s << 7;
    QTest::newRow("left the group") << with([](ConversationModel &c) { c.status = u"leave"_s; }) << u"群聊已退出"_s
                                    << 7;
    // Without a last message the row shows when the conversation began.
    QTest::newRow("no last message") << with([](ConversationModel &c) {
        c.info.lastMessage.reset();
        c.unreadCount = 2;
        c.createdAt = listModelTime(3);
        c.updatedAt = listModelTime(5);
    }) << u""_s << 3;
    // A message is hidden when the history was cleared after it, not at the same instant. The next
    // row adds 1000 microseconds, one millisecond, and the preview empties while the row keeps the
    // message's time, and so its place.
    QTest::newRow("history cleared at the last message's time: still shown")
        << with([](ConversationModel &c) { c.deleteAt = listModelTime(7); }) << u"text"_s << 7;
    QTest::newRow("history cleared a millisecond later: hidden") << with([](ConversationModel &c) {
        c.deleteAt = IsoDateTime::fromMicrosecondsSinceEpoch(listModelTime(7).toMicrosecondsSinceEpoch() + 1000);
    }) << u""_s << 7;
}

void TstConversationListModel::rowShowsPreviewAndTime()
{
    QFETCH(ConversationModel, conversation);
    QFETCH(QString, preview);
    QFETCH(int, minute);

    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Needed for the group rows: a last message sent by this user gets "我" in front, another
    // sender's gets the nickname.
    model.setCurrentUserId(u"me"_s);
    model.setConversations({conversation});
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(ConversationListModel::LastMessagePreviewRole).toString(), preview);
    QCOMPARE(row.data(ConversationListModel::ActivityTimeRole).toDateTime(), listModelTime(minute).toDateTime());
}

// Changes that come from outside the list must reach just the rows that show them, with just the
// role affected. Rows 0 and 1 are one-to-one conversations, and row 2 is a group whose last
// message was sent by "me".
void TstConversationListModel::remarkAndUserChangesTouchOnlyTheirRows()
{
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<ConversationModel> list = listModelConversations(u"a:30 b:20"_s);
    ConversationModel group = listModelConversation(u"g"_s, 10);
    group.type = group.info.type = u"group"_s;
    group.info.lastMessage = listModelMessage(u"me"_s, u"hi"_s, 10);
    list.append(group);
    model.resetConversations(list);
    ModelSignalRecorder recorded(model);

    model.setRemarkNames({{u"u_b"_s, u"Boss"_s}});
    QCOMPARE(recorded.take(), QStringList{u"data 1 title"_s});
    QCOMPARE(model.index(1).data(ConversationListModel::TitleRole).toString(), u"Boss"_s);
    // Setting the same names again changes no title, so no signal may follow.
    model.setRemarkNames({{u"u_b"_s, u"Boss"_s}});
    QCOMPARE(recorded.take(), QStringList{});

    // Just the group's preview depends on who is signed in. The one-to-one rows show no sender, so
    // they must stay silent.
    model.setCurrentUserId(u"me"_s);
    QCOMPARE(recorded.take(), QStringList{u"data 2 lastMessagePreview"_s});
    QCOMPARE(model.index(2).data(ConversationListModel::LastMessagePreviewRole).toString(), u"我: hi"_s);
}

BREVANT_TEST_GUILESS_MAIN(TstConversationListModel)
#include "tst_conversation_list_model.moc"
