/*
 * Checks a chat message model by comparing the exact row signals it sends, and the data its rows
 * then give, with hand-written expectations. Short words such as "b@300+me" are parsed into
 * messages, the resulting list goes to setMessages or resetMessages, and a recorder attached to
 * the model returns the signals as text lines. A mirror that re-reads just what a signal names is
 * compared with a full fresh read, so a change the model failed to announce shows up as a
 * difference. Lists run newest first throughout, so the older neighbour of a row is the row after
 * it. The last test repeats these checks over a long pseudo-random series of changes.
 */
#include "core/utils/clock.h"
#include "features/chat/message_list_model.h"
#include "model_signal_recorder.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The Z fixes the instant in UTC, so the test times do not depend on the zone of the machine that
// runs them.
const QDateTime kMessageListEpoch = QDateTime::fromString(u"2026-03-04T08:00:00Z"_s, Qt::ISODate);
constexpr qint64 kMessageListSecond = 1'000'000; // microseconds

// Takes negative seconds too, which is how older pages get times before the epoch. The epoch is
// scaled from milliseconds to microseconds before the offset is added: second 359 lands
// 359,000,000 µs after it.
IsoDateTime messageListTime(qint64 second)
{
    return IsoDateTime::fromMicrosecondsSinceEpoch(kMessageListEpoch.toMSecsSinceEpoch() * 1000 +
                                                   second * kMessageListSecond);
}

// A message from a word "id@second[+flag...]": sent `second` seconds after
// the epoch by "peer", or by "me" with the flag "me"; the flags "sending",
// "sent", "failed" set its status, "revoked" recalls it; "other" sends it by
// a third user; "system", "callHangup", "callHeartbeat", "image" give it
// that content type, "untyped" a content without one.
MessageModel messageListMessage(const QString &word)
{
    // The first piece is "id@second" and the rest are flags in any order. The '@' part is
    // required, since head.at(1) is read without a check, and an id cannot hold '+', '@' or a
    // space because those split the words.
    const QStringList flags = word.split(u'+');
    const QStringList head = flags.at(0).split(u'@');
    MessageModel message;
    message.objectId = head.at(0);
    // toLongLong gives 0 for text that is not a number, so a mistyped second quietly becomes the
    // epoch itself.
    message.createdAt = messageListTime(head.at(1).toLongLong());
    message.userId = flags.contains(u"me"_s) ? u"me"_s : u"peer"_s;
    message.conversationId = u"c1"_s;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"hello"_s}};
    // Runs after the "me" choice, so "other" wins when a word carries both flags.
    if (flags.contains(u"other"_s)) message.userId = u"other"_s;
    // These types replace the whole content, so such a message has no text. With several type
    // flags the one latest in this list wins.
    for (const QString &type : {u"system"_s, u"callHangup"_s, u"callHeartbeat"_s, u"image"_s})
        if (flags.contains(type)) message.content = QJsonObject{{u"type"_s, type}};
    // Leaves out the "type" key altogether rather than setting it empty; runRule expects such a
    // content to behave as a text.
    if (flags.contains(u"untyped"_s)) message.content = QJsonObject{{u"text"_s, u"hello"_s}};
    // Without one of these flags the status keeps its default, which rowShowsTheMessage reads back
    // as an empty string.
    for (const QString &status : {u"sending"_s, u"sent"_s, u"failed"_s})
        if (flags.contains(status)) message.status = status;
    // Has to come after the content is settled: the text is saved to originalContent before the
    // notice overwrites it. For "b@0+revoked" that saves "hello"; with "image" as well it saves an
    // empty string, as that content has no text.
    if (flags.contains(u"revoked"_s)) {
        message.isRevoked = true;
        message.originalContent = message.content.value(u"text"_s).toString();
        message.content = QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
    }
    return message;
}

// Keeps the order of the words and does not sort, so a caller writes them newest first or
// deliberately out of order. An empty string gives an empty list, because empty parts are skipped.
QList<MessageModel> messageListMessages(const QString &words)
{
    QList<MessageModel> messages;
    for (const QString &word : words.split(u' ', Qt::SkipEmptyParts))
        messages.append(messageListMessage(word));
    return messages;
}

// `count` messages "p<n>", a minute apart, the newest a minute before `second`.
QString messageListOlderPage(int count, qint64 second)
{
    // With count 20 and second 0 this gives p0@-60, p1@-120 and so on to p19@-1200: already newest
    // first, and ready to be put after a list whose oldest message is at 0.
    QStringList words;
    for (int n = 0; n < count; ++n)
        words.append(u"p%1@%2"_s.arg(n).arg(second - 60 * (n + 1)));
    return words.join(u' ');
}

// The chat store's order: newest first, equal times by the larger id first.
void messageListSort(QList<MessageModel> &messages)
{
    // Ids are compared as strings, so at equal times "s9" comes before "s10". With unique ids no
    // two messages tie, and std::sort, which does not keep the order of equal elements, still has
    // one possible result.
    std::sort(messages.begin(), messages.end(), [](const MessageModel &a, const MessageModel &b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.objectId > b.objectId;
    });
}

// Per row, newest first: "f" when it starts a run (first), "l" when it ends one, "-" for neither.
QString messageListRuns(const QList<MessageModel> &messages)
{
    // Works on the static rule alone, without a model. Three messages of one sender a minute apart
    // give "l - f": read from the right, the oldest starts the run and the newest ends it.
    QStringList runs;
    for (qsizetype row = 0; row < messages.size(); ++row) {
        const MessageGroupInfo info = MessageListModel::calculateMessageGroupInfo(messages, row);
        QString flags;
        if (info.isFirstInGroup) flags += u'f';
        if (info.isLastInGroup) flags += u'l';
        runs.append(flags.isEmpty() ? u"-"_s : flags);
    }
    return runs.join(u' ');
}

// Builds one digit per row from what the model answers, newest first, so "001" means that just the
// oldest of three rows shows a separator.
QString messageListSeparators(const MessageListModel &model)
{
    QString flags;
    for (int row = 0; row < model.rowCount(); ++row)
        flags += model.index(row).data(MessageListModel::ShowTimeSeparatorRole).toBool() ? u'1' : u'0';
    return flags;
}

using MessageListRow = QHash<int, QVariant>;

// A view that reads a row when it appears and re-reads only the roles a
// dataChanged names: what it holds after a change is what a real view shows.
class MessageListMirror
{
public:
    // Starts with no rows. If the model is already filled, the caller has to assign fresh() to
    // rows before the first change, or the row numbers in later signals will not fit.
    explicit MessageListMirror(const MessageListModel &model)
        : m_model(model)
    {
        // The connections hang on m_context because the mirror itself is no QObject; they end when
        // it is destroyed.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] {
            rows.clear();
            for (int row = 0; row < m_model.rowCount(); ++row)
                rows.append(read(row));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             // Going upwards puts each new row at its final index, since the rows
                             // before it are already in place.
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, read(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        // Qt names the target as the row to insert before, counted while the moved row is still in
        // its old place; QList::move wants the final index. For "move 0->2" the row ends at index
        // 1, hence the minus one on a downward move. Just the first row of a moved block is used,
        // so moves have to come one row at a time.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int from, int, const QModelIndex &, int before) {
                             rows.move(from, before > from ? before - 1 : before);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                             // Re-reads the named roles and no others, so a changed role the model
                             // left out keeps its old value here and fails the comparison with
                             // fresh(). An empty role list, Qt's way of saying that any role may
                             // have changed, would re-read nothing.
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 for (const int role : roles)
                                     rows[row][role] = m_model.index(row).data(role);
                         });
    }

    // Every row as the model answers now.
    QList<MessageListRow> fresh() const
    {
        // Goes around the signals entirely, which makes it the reference that rows is compared
        // with.
        QList<MessageListRow> all;
        for (int row = 0; row < m_model.rowCount(); ++row)
            all.append(read(row));
        return all;
    }

    // What the signals have led to so far, by row and then by role. Public so that a test can seed
    // it and compare it.
    QList<MessageListRow> rows;

private:
    // Walks the role numbers from MessageRole to IsLastInGroupRole, so the roles need to be
    // contiguous with those two at the ends. A role numbered after IsLastInGroupRole would go
    // unwatched unless this bound is moved.
    MessageListRow read(int row) const
    {
        MessageListRow values;
        for (int role = MessageListModel::MessageRole; role <= MessageListModel::IsLastInGroupRole; ++role)
            values.insert(role, m_model.index(row).data(role));
        return values;
    }

    // A reference, so the model has to outlive the mirror's use of it; the tests declare the model
    // first.
    const MessageListModel &m_model;
    // Declared last and therefore destroyed first: the lambdas are disconnected before the rows
    // they write to go away.
    QObject m_context;
};
} // namespace

// The open conversation's rows follow the chat store's list through the
// fewest row signals, and each row shows its message, its time separator and
// the store's transfer, read and user state.
class TstMessageListModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first, then runs the slot of the same name once for
    // each row of data it added.
    void followsTheStoreList_data();
    void followsTheStoreList();
    void timeSeparatorRule_data();
    void timeSeparatorRule();
    void runRule_data();
    void runRule();
    void newMessageOnARunTellsTheRowBelowOnlyItsEnd_data();
    void newMessageOnARunTellsTheRowBelowOnlyItsEnd();
    void resetsOnlyWhenAsked();
    void idHintLastsForOneList();
    void rowShowsTheMessage();
    void separatorTextFollowsTheDayAndTheZone();
    void progressAndReadCountsSignalOnlyChanges();
    void ownMessagesFollowTheSignedInUser();
    void randomSeriesEndsAsTheStoreList();
};

// Each case goes from one list to another and names the exact signals, in order. Row numbers in a
// line are those valid when that signal is sent, so a later line already counts the rows that
// earlier ones inserted or removed. A "data" line lists the roles whose values changed, and
// "message" appears whenever the message itself differs.
void TstMessageListModel::followsTheStoreList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("hint"); // "old>new" for replaceMessageId
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("separators"); // per row after, newest first

    // The shared starting list: one sender with gaps of 300 s, or 5 whole minutes, too short for a
    // separator. So c, b and a form one run, with c as its end and a as its start, and just a
    // shows a separator.
    const auto cba = u"c@600 b@300 a@0"_s;
    QTest::newRow("identical list: no signal") << cba << cba << QString() << QStringList{} << u"001"_s;
    // d is 600 s after c, which makes 10 minutes: d gets a separator and starts a run of its own.
    // c was the end of its run and still is, so the row below needs no signal.
    QTest::newRow("new message: one insert at row 0")
        << cba << u"d@1200 "_s + cba << QString() << QStringList{u"insert 0-0"_s} << u"1001"_s;
    // e follows d by 10 s and joins its run without a separator; d is 10 minutes after c and shows
    // one. Hence "01" in front of the old "001".
    QTest::newRow("two new messages: one insert block")
        << cba << u"e@1210 d@1200 "_s + cba << QString() << QStringList{u"insert 0-1"_s} << u"01001"_s;
    // The previous oldest row now has an older neighbour a minute before it.
    QTest::newRow("older page of 20: one insert block at the end, the old oldest loses its separator")
        << cba << cba + u' ' + messageListOlderPage(20, 0) << QString()
        << QStringList{u"insert 3-22"_s, u"data 2 showTimeSeparator,showAvatar,isFirstInGroup"_s}
        << u"000"_s + QString(19, u'0') + u'1';
    // b goes from the middle of a run to a run of its own, so both of its ends change, and c now
    // starts one. a is touched from two sides: p0, a minute older, takes away its separator and
    // its start, while the notice above makes it an end. The rows are numbered as before since the
    // page goes in below them.
    QTest::newRow("older page with a recall: the insert block, then the recalled row's change")
        << cba << u"c@600 b@300+revoked a@0 "_s + messageListOlderPage(20, 0) << QString()
        << QStringList{u"insert 3-22"_s, u"data 0 showAvatar,isFirstInGroup"_s,
                       u"data 1 message,contentType,text,isRevoked,kind,preview,showAvatar,isFirstInGroup,isLastInGroup"_s,
                       u"data 2 showTimeSeparator,showAvatar,isFirstInGroup,isLastInGroup"_s}
        << u"000"_s + QString(19, u'0') + u'1';
    // There were no rows before, so no neighbour has to be told anything and no data line follows
    // the insert.
    QTest::newRow("first page into an empty list: inserted, not reset")
        << QString() << cba << QString() << QStringList{u"insert 0-2"_s} << u"001"_s;
    // The hint lets the model treat s1 as the row that was temp_1, so the view keeps its item. The
    // sender and the time are the same, which leaves the separator and the run as they were.
    QTest::newRow("echo acknowledged with the hint: one dataChanged in place")
        << u"temp_1@900+me+sending "_s + cba << u"s1@900+me+sent "_s + cba << u"temp_1>s1"_s
        << QStringList{u"data 0 message,objectId,status"_s} << u"0001"_s;
    // Nothing else ties the two ids together, so the same pair of lists costs two row signals
    // here.
    QTest::newRow("echo acknowledged without the hint: removed and inserted")
        << u"temp_1@900+me+sending "_s + cba << u"s1@900+me+sent "_s + cba << QString()
        << QStringList{u"remove 0-0"_s, u"insert 0-0"_s} << u"0001"_s;
    QTest::newRow("send failed: the status alone")
        << u"temp_1@900+me+sending "_s + cba << u"temp_1@900+me+failed "_s + cba << QString()
        << QStringList{u"data 0 message,status"_s} << u"0001"_s;
    // The notice breaks the run it stood in: c now starts one, a ends one.
    QTest::newRow("recall: content, text and flag, and the run split around it")
        << cba << u"c@600 b@300+revoked a@0"_s << QString()
        << QStringList{u"data 0 showAvatar,isFirstInGroup"_s,
                       u"data 1 message,contentType,text,isRevoked,kind,preview,showAvatar,isFirstInGroup,isLastInGroup"_s,
                       u"data 2 isLastInGroup"_s}
        << u"001"_s;
    // c was 5 minutes after b; now 10 after a.
    QTest::newRow("deleted message: removed, its newer neighbour gains a separator")
        << cba << u"c@600 a@0"_s << QString()
        << QStringList{u"remove 1-1"_s, u"data 0 showTimeSeparator,showAvatar,isFirstInGroup"_s,
                       u"data 1 isLastInGroup"_s}
        << u"11"_s;
    // b is 5 minutes after the deleted a and had no separator. Now it has no older neighbour, so
    // it gains one and starts the run. c still follows b by 5 minutes and stays unchanged.
    QTest::newRow("oldest message deleted: the next one becomes the oldest")
        << cba << u"c@600 b@300"_s << QString()
        << QStringList{u"remove 2-2"_s, u"data 1 showTimeSeparator,showAvatar,isFirstInGroup"_s} << u"01"_s;
    // d was 5 minutes after c and is now 15 minutes after a, so it gains a separator. a was the
    // start of a longer run and is now the end of its own as well.
    QTest::newRow("adjacent deletions in one signal")
        << u"d@900 "_s + cba << u"d@900 a@0"_s << QString()
        << QStringList{u"remove 1-2"_s, u"data 0 showTimeSeparator,showAvatar,isFirstInGroup"_s,
                       u"data 1 isLastInGroup"_s}
        << u"11"_s;
    // 359 s holds 5 whole minutes, so b joins a's run and a stops being its end. One second more,
    // in the next case, makes 6: b starts a new run and a is left alone.
    QTest::newRow("new message 5 min 59 s after the newest: no separator")
        << u"a@0"_s << u"b@359 a@0"_s << QString() << QStringList{u"insert 0-0"_s, u"data 1 isLastInGroup"_s}
        << u"01"_s;
    QTest::newRow("new message 6 min 0 s after the newest: separator")
        << u"a@0"_s << u"b@360 a@0"_s << QString() << QStringList{u"insert 0-0"_s} << u"11"_s;
    // b was 6 min after a; a message between leaves two 3-minute gaps.
    QTest::newRow("message inserted between: the newer one loses its separator")
        << u"b@360 a@0"_s << u"b@360 x@180 a@0"_s << QString()
        << QStringList{u"insert 1-1"_s, u"data 0 showTimeSeparator,showAvatar,isFirstInGroup"_s,
                       u"data 2 isLastInGroup"_s}
        << u"001"_s;
    // The list position decides which message counts as older, not the time stamp. The gap from a
    // to b is then -600 s, far below the limit, so b joins a's run.
    QTest::newRow("older neighbour stamped later (clock skew): no separator")
        << u"a@600"_s << u"b@0 a@600"_s << QString() << QStringList{u"insert 0-0"_s, u"data 1 isLastInGroup"_s}
        << u"01"_s;
    // b's time moves past c: one move (of either), b's own change, c's new neighbour.
    QTest::newRow("restamped message: one move")
        << cba << u"b@700 c@600 a@0"_s << QString()
        << QStringList{u"move 0->2"_s, u"data 0 message,createdAt,timeSeparatorText,isLastInGroup"_s,
                       u"data 1 showTimeSeparator,showAvatar,isFirstInGroup,isLastInGroup"_s, u"data 2 isLastInGroup"_s}
        << u"011"_s;
    // Three removed rows come as a single block, and the empty separator string matches the empty
    // list.
    QTest::newRow("everything gone") << cba << QString() << QString() << QStringList{u"remove 0-2"_s} << QString();
}

// Fills the model first and attaches the recorder and the mirror afterwards, so the setup leaves
// no lines in the expected signals.
void TstMessageListModel::followsTheStoreList()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, hint);
    QFETCH(QStringList, expected);
    QFETCH(QString, separators);

    MessageListModel model;
    // Checks the model's own consistency on each signal; in Fatal mode a broken rule aborts the
    // test run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.resetMessages(messageListMessages(before));
    ModelSignalRecorder recorded(model);
    MessageListMirror mirror(model);
    // The mirror missed the reset above, so it is seeded by hand.
    mirror.rows = mirror.fresh();

    // The hint has to come before the list it belongs to, as it holds for the next list alone.
    if (!hint.isEmpty()) model.replaceMessageId(hint.section(u'>', 0, 0), hint.section(u'>', 1, 1));
    const QList<MessageModel> list = messageListMessages(after);
    model.setMessages(list);

    QCOMPARE(recorded.take(), expected);
    QCOMPARE(model.rowCount(), int(list.size()));
    // The static rule and, after the loop, the model's role are both held against the same string,
    // so the two cannot drift apart unnoticed. The string needs one character per row of the new
    // list.
    for (int row = 0; row < list.size(); ++row) {
        QVERIFY(model.messageAt(row) == list.at(row));
        QCOMPARE(MessageListModel::shouldShowMessageTimestamp(list, row), separators.at(row) == u'1');
    }
    QCOMPARE(messageListSeparators(model), separators);
    // A view that followed the signals shows the same rows.
    QCOMPARE(mirror.rows, mirror.fresh());
}

// The gaps sit around the limit: 5 whole minutes show nothing, 6 show a separator. They are in
// microseconds because a word such as "b@359" cannot express a part of a second.
void TstMessageListModel::timeSeparatorRule_data()
{
    QTest::addColumn<qint64>("gap"); // microseconds from the older message to the newer
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<bool>("shown");

    const qint64 minute = 60 * kMessageListSecond;
    QTest::newRow("same time") << qint64(0) << qint64(0) << false;
    QTest::newRow("5 min 0 s") << 5 * minute << qint64(5) << false;
    // 6 × 60,000,000 - 1 = 359,999,999 µs, which holds 5 whole minutes. Rounding to the nearest
    // minute would give 6 and show a separator too early.
    QTest::newRow("5 min 59.999999 s counts as 5") << 6 * minute - 1 << qint64(5) << false;
    QTest::newRow("6 min 0 s") << 6 * minute << qint64(6) << true;
    QTest::newRow("a day") << 24 * 60 * minute << qint64(24 * 60) << true;
    QTest::newRow("clock skew of 10 min") << -10 * minute << qint64(-10) << false;
    // -390 s is -6.5 minutes and has to give -6; rounding down would give -7.
    QTest::newRow("clock skew of 6 min 30 s: towards zero")
        << -6 * minute - 30 * kMessageListSecond << qint64(-6) << false;
}

void TstMessageListModel::timeSeparatorRule()
{
    QFETCH(qint64, gap);
    QFETCH(qint64, minutes);
    QFETCH(bool, shown);

    // Both messages start at the same second; the newer one is then shifted by the gap, so the gap
    // is the one thing that varies.
    MessageModel older = messageListMessage(u"a@0"_s);
    MessageModel newer = messageListMessage(u"b@0"_s);
    newer.createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(older.createdAt.toMicrosecondsSinceEpoch() + gap);
    QCOMPARE(MessageListModel::wholeMinutesBetween(older.createdAt, newer.createdAt), minutes);
    // The newer message stays at row 0 even for a negative gap, where its time is the earlier one.
    const QList<MessageModel> messages{newer, older};
    QCOMPARE(MessageListModel::shouldShowMessageTimestamp(messages, 0), shown);
    // The oldest loaded message always shows one.
    QVERIFY(MessageListModel::shouldShowMessageTimestamp(messages, 1));
    // The message that may show no separator above an older one does show it when it stands alone.
    QVERIFY(MessageListModel::shouldShowMessageTimestamp({newer}, 0));
}

// Tells apart the two reasons for a new run: time, which also brings a separator, and a change of
// sender or kind of message, which does not. That is why "fl fl fl" goes with "001" in several
// cases.
void TstMessageListModel::runRule_data()
{
    QTest::addColumn<QString>("messages"); // newest first
    QTest::addColumn<QString>("runs");     // see messageListRuns
    QTest::addColumn<QString>("separators");

    QTest::newRow("one message: its own run, with a separator") << u"a@0"_s << u"fl"_s << u"1"_s;
    QTest::newRow("one sender 5 min 59 s apart: one run, no separator") << u"b@359 a@0"_s << u"l f"_s << u"01"_s;
    QTest::newRow("one sender 6 min 0 s apart: two runs, a separator") << u"b@360 a@0"_s << u"fl fl"_s << u"11"_s;
    QTest::newRow("three of one sender a minute apart: last, middle, first")
        << u"c@120 b@60 a@0"_s << u"l - f"_s << u"001"_s;
    QTest::newRow("another sender breaks the run") << u"c@120 b@60+me a@0"_s << u"fl fl fl"_s << u"001"_s;
    QTest::newRow("a system notice between one sender's messages breaks both sides")
        << u"c@120 b@60+system a@0"_s << u"fl fl fl"_s << u"001"_s;
    QTest::newRow("a call signal between one sender's messages breaks both sides")
        << u"c@120 b@60+callHangup a@0"_s << u"fl fl fl"_s << u"001"_s;
    QTest::newRow("callHeartbeat breaks runs like a call record")
        << u"c@120 b@60+callHeartbeat a@0"_s << u"fl fl fl"_s << u"001"_s;
    // Being from one sender a minute apart is not enough here: a system notice joins no run, not
    // even that of another notice.
    QTest::newRow("two system notices of one sender are runs of their own")
        << u"b@60+system a@0+system"_s << u"fl fl"_s << u"01"_s;
    QTest::newRow("an image and an untyped content (a text) keep the run")
        << u"b@60+image a@0+untyped"_s << u"l f"_s << u"01"_s;
    // The older neighbour is stamped 10 minutes after the newer message.
    QTest::newRow("skewed older neighbour: no separator, the gap alone does not break the run")
        << u"b@0 a@600"_s << u"l f"_s << u"01"_s;
    QTest::newRow("skewed older neighbour of another sender still breaks it")
        << u"b@0+other a@600"_s << u"fl fl"_s << u"01"_s;
}

// First checks the static rule against the written runs, then checks that the model's roles agree
// with the static rule for each row.
void TstMessageListModel::runRule()
{
    QFETCH(QString, messages);
    QFETCH(QString, runs);
    QFETCH(QString, separators);

    const QList<MessageModel> list = messageListMessages(messages);
    QCOMPARE(messageListRuns(list), runs);
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setMessages(list);
    QCOMPARE(messageListSeparators(model), separators);
    // The converse of the last check does not hold: a row can start a run without a separator, as
    // in "c@120 b@60+me a@0".
    for (int row = 0; row < list.size(); ++row) {
        const MessageGroupInfo info = MessageListModel::calculateMessageGroupInfo(list, row);
        const QModelIndex index = model.index(row);
        // The avatar and the name go with the start of a run.
        QCOMPARE(index.data(MessageListModel::ShowAvatarRole).toBool(), info.isFirstInGroup);
        QCOMPARE(index.data(MessageListModel::IsFirstInGroupRole).toBool(), info.isFirstInGroup);
        QCOMPARE(index.data(MessageListModel::IsLastInGroupRole).toBool(), info.isLastInGroup);
        // A separator above any row but the oldest goes with a new run.
        if (row + 1 < list.size() && separators.at(row) == u'1') QVERIFY(info.isFirstInGroup);
    }
}

// The starting list is b@600 a@0, 10 minutes apart, so b is both start and end of its run. A
// message at 660 is a minute after b; one at 960 is 360 s after it and reaches the limit of 6
// minutes.
void TstMessageListModel::newMessageOnARunTellsTheRowBelowOnlyItsEnd_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("expected");

    // The row below was the newest, so the end of its run.
    QTest::newRow("same sender a minute later: row 1 no longer ends the run")
        << u"c@660"_s << QStringList{u"insert 0-0"_s, u"data 1 isLastInGroup"_s};
    QTest::newRow("same sender 6 min later: a new run, row 1 unchanged") << u"c@960"_s << QStringList{u"insert 0-0"_s};
    QTest::newRow("another sender: row 1 unchanged") << u"c@660+me"_s << QStringList{u"insert 0-0"_s};
    QTest::newRow("a call record: row 1 unchanged") << u"c@660+callHangup"_s << QStringList{u"insert 0-0"_s};
}

void TstMessageListModel::newMessageOnARunTellsTheRowBelowOnlyItsEnd()
{
    QFETCH(QString, added);
    QFETCH(QStringList, expected);

    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<MessageModel> before = messageListMessages(u"b@600 a@0"_s);
    model.setMessages(before);
    ModelSignalRecorder recorded(model);
    MessageListMirror mirror(model);
    mirror.rows = mirror.fresh();

    // The old messages are passed on unchanged, so a signal for row 1 can come from its new
    // neighbour alone.
    model.setMessages(messageListMessages(added) + before);
    QCOMPARE(recorded.take(), expected);
    QCOMPARE(mirror.rows, mirror.fresh());
}

// resetMessages is the one call that may reset; setMessages has to describe its change in row
// signals, even when the model is empty.
void TstMessageListModel::resetsOnlyWhenAsked()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignalRecorder recorded(model);

    // Another conversation opens, then its first page comes.
    model.resetMessages(messageListMessages(u"c@600 b@300 a@0"_s));
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    // Going to an empty list is announced as a reset as well, which is what a conversation without
    // loaded messages looks like.
    model.resetMessages({});
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    model.setMessages(messageListMessages(u"y@60 x@0"_s));
    QCOMPARE(recorded.take(), QStringList{u"insert 0-1"_s});

    // A hint given before the conversation changed does not reach the next one.
    model.replaceMessageId(u"temp_1"_s, u"s1"_s);
    // The reset drops the hint. Were it still alive, the next list would turn temp_1 into s1 with
    // one dataChanged instead of a remove and an insert.
    model.resetMessages(messageListMessages(u"temp_1@0+me+sending"_s));
    QCOMPARE(recorded.take(), QStringList{u"reset"_s});
    model.setMessages(messageListMessages(u"s1@0+me+sent"_s));
    QCOMPARE(recorded.take(), (QStringList{u"remove 0-0"_s, u"insert 0-0"_s}));

    // A list holding an id twice (the store never makes one) still ends as
    // the list, without a reset.
    const QList<MessageModel> twice = messageListMessages(u"s1@60+me+sent s1@0+me+sent"_s);
    // The existing row s1 is matched with the first of the two, so it takes the time 60 and loses
    // its separator to the new row below, which is a minute older. The second s1 is inserted at
    // row 1.
    model.setMessages(twice);
    QCOMPARE(recorded.take(),
             (QStringList{u"insert 1-1"_s, u"data 0 message,createdAt,showTimeSeparator,timeSeparatorText,"
                                           u"showAvatar,isFirstInGroup"_s}));
    QVERIFY(model.messageAt(0) == twice.at(0) && model.messageAt(1) == twice.at(1));
}

// A hint is used up by the next setMessages, whether or not the new id is in that list.
void TstMessageListModel::idHintLastsForOneList()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setMessages(messageListMessages(u"temp_1@600+me+sending a@0"_s));
    ModelSignalRecorder recorded(model);

    // The hint came, but the list after it still holds the echo's id.
    model.replaceMessageId(u"temp_1"_s, u"s1"_s);
    model.setMessages(messageListMessages(u"c@900 temp_1@600+me+sending b@300 a@0"_s));
    QCOMPARE(recorded.take(),
             (QStringList{u"insert 0-0"_s, u"insert 2-2"_s, u"data 1 showTimeSeparator"_s, u"data 3 isLastInGroup"_s}));
    // Here s1 does arrive, but one list too late for the hint, so the echo's row is removed and a
    // new one inserted.
    model.setMessages(messageListMessages(u"c@900 s1@600+me+sent b@300 a@0"_s));
    QCOMPARE(recorded.take(), (QStringList{u"remove 1-1"_s, u"insert 1-1"_s}));

    // A hint naming a message the list already holds under its new id too:
    // that row is the message, the echo's row goes.
    model.setMessages(messageListMessages(u"temp_2@900+me+sending s1@600+me+sent b@300 a@0"_s));
    // Drops the lines of the setup step so that the next take() returns the signals of the hinted
    // list alone.
    recorded.take();
    model.replaceMessageId(u"temp_2"_s, u"s1"_s);
    model.setMessages(messageListMessages(u"c@950 s1@600+me+sent a@0"_s));
    // Removals go from the bottom up: b at row 2, then temp_2 at row 0, so the first does not
    // shift the second. s1 was 5 minutes after b and is now 10 after a, which gives it a
    // separator; with temp_2 gone it also ends its run.
    QCOMPARE(recorded.take(), (QStringList{u"remove 2-2"_s, u"remove 0-0"_s, u"insert 0-0"_s,
                                           u"data 1 showTimeSeparator,isLastInGroup"_s, u"data 2 isLastInGroup"_s}));
    QCOMPARE(model.rowOf(u"s1"_s), 1);
}

void TstMessageListModel::rowShowsTheMessage()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // 61 s between the two is one whole minute, so the upper row has no separator, while the
    // recalled row has one for being the oldest.
    const QList<MessageModel> list = messageListMessages(u"temp_1@61+me+sending b@0+revoked"_s);
    model.setMessages(list);
    QCOMPARE(model.rowCount(), 2);

    const QModelIndex echo = model.index(0);
    QCOMPARE(echo.data(MessageListModel::MessageRole).value<MessageModel>(), list.at(0));
    QCOMPARE(echo.data(MessageListModel::ObjectIdRole).toString(), u"temp_1"_s);
    QCOMPARE(echo.data(MessageListModel::SenderIdRole).toString(), u"me"_s);
    QCOMPARE(echo.data(MessageListModel::ContentTypeRole).toString(), u"text"_s);
    QCOMPARE(echo.data(MessageListModel::TextRole).toString(), u"hello"_s);
    QCOMPARE(echo.data(Qt::DisplayRole).toString(), u"hello"_s);
    // Compared as an instant, so the zone in which the role returns its time does not matter.
    QCOMPARE(echo.data(MessageListModel::CreatedAtRole).toDateTime(), kMessageListEpoch.addSecs(61));
    QCOMPARE(echo.data(MessageListModel::StatusRole).toString(), u"sending"_s);
    QCOMPARE(echo.data(MessageListModel::IsRevokedRole).toBool(), false);
    QCOMPARE(echo.data(MessageListModel::ShowTimeSeparatorRole).toBool(), false);
    // -1 means that no transfer is known, which keeps it apart from a transfer that stands at 0
    // percent.
    QCOMPARE(echo.data(MessageListModel::UploadPercentRole).toInt(), -1);
    QCOMPARE(echo.data(MessageListModel::DownloadPercentRole).toInt(), -1);
    QCOMPARE(echo.data(MessageListModel::ReadCountRole).toInt(), 0);
    QCOMPARE(echo.data(MessageListModel::IsOwnRole).toBool(), false); // nobody signed in

    // A recalled message shows the notice as its text; the saved original text does not come
    // through TextRole.
    const QModelIndex recalled = model.index(1);
    QCOMPARE(recalled.data(MessageListModel::ContentTypeRole).toString(), u"system"_s);
    QCOMPARE(recalled.data(MessageListModel::TextRole).toString(), u"撤回了一条消息"_s);
    QCOMPARE(recalled.data(MessageListModel::StatusRole).toString(), QString());
    QCOMPARE(recalled.data(MessageListModel::IsRevokedRole).toBool(), true);
    QCOMPARE(recalled.data(MessageListModel::ShowTimeSeparatorRole).toBool(), true);

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(MessageListModel::MessageRole), "message");
    QCOMPARE(names.value(MessageListModel::ShowTimeSeparatorRole), "showTimeSeparator");
    QCOMPARE(names.value(MessageListModel::IsOwnRole), "isOwn");
    QCOMPARE(names.value(MessageListModel::KindRole), "kind");
    QCOMPARE(names.value(MessageListModel::IsLastInGroupRole), "isLastInGroup");
    // The number of names has to equal the span of the role numbers. A role added inside the range
    // without a name fails here, and MessageListMirror relies on the same range.
    QCOMPARE(names.size(), MessageListModel::IsLastInGroupRole - MessageListModel::MessageRole + 1);
    // Past the last row the result is empty, and an unknown id gives row -1.
    QVERIFY(!model.messageAt(2));
    QCOMPARE(model.rowOf(u"nobody"_s), -1);
}

// The separator's text names the day relative to today: a row read after
// the local day or the zone changed shows the new text, though the model
// keeps the texts it made.
void TstMessageListModel::separatorTextFollowsTheDayAndTheZone()
{
    // The epoch is 16:00 in Shanghai; the clock starts two hours later.
    ScopedClock clock(kMessageListEpoch.addSecs(2 * 3600), QTimeZone("Asia/Shanghai"));
    MessageListModel model;
    model.setMessages(messageListMessages(u"b@3600 a@0"_s));
    // Asks the model anew on each call. No signal is awaited: the checks below are about what a
    // later read returns.
    const auto text = [&model](int row) {
        return model.index(row).data(MessageListModel::TimeSeparatorTextRole).toString();
    };
    QCOMPARE(text(1), u"16:00"_s);
    QCOMPARE(text(0), u"17:00"_s);
    QCOMPARE(text(1), u"16:00"_s); // read again: the same

    // Six hours less one second takes the clock from 18:00:00 to 23:59:59, the last second of the
    // messages' day.
    clock.advance(6 * 3600 * 1000 - 1000); // 23:59:59 local
    QCOMPARE(text(1), u"16:00"_s);
    clock.advance(1000); // midnight
    QCOMPARE(text(1), u"昨天 16:00"_s);
    QCOMPARE(text(0), u"昨天 17:00"_s);
    // The day can also go backwards, so a kept text cannot simply be treated as outdated from
    // midnight on: it has to match the current day again.
    clock.set(kMessageListEpoch); // set back to the day of the messages
    QCOMPARE(text(1), u"16:00"_s);

    // 00:00 in Los Angeles, on the day of the clock.
    Clock::setLocalTimeZoneForTesting(QTimeZone("America/Los_Angeles"));
    // 08:00 UTC is midnight in Los Angeles, 8 hours behind in early March. The clock stands at
    // that same instant, so the day matches and the text has no day in front.
    QCOMPARE(text(1), u"00:00"_s);
    QCOMPARE(text(0), u"01:00"_s);
}

void TstMessageListModel::progressAndReadCountsSignalOnlyChanges()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<MessageModel> list = messageListMessages(u"temp_1@600+me+sending b@300+me a@0"_s);
    // Row 1 is b. Its own count of 2 is what the conversation's counts are measured against
    // further down.
    list[1].readCount = 2; // as the server sent it
    model.setMessages(list);
    ModelSignalRecorder recorded(model);
    const auto percent = [&](int row, int role) { return model.index(row).data(role).toInt(); };

    model.setTransferProgress(u"temp_1"_s, 10, std::nullopt);
    QCOMPARE(recorded.take(), QStringList{u"data 0 uploadPercent"_s});
    QCOMPARE(percent(0, MessageListModel::UploadPercentRole), 10);
    // The same value again must stay silent, or a view would repaint on each repeated report.
    model.setTransferProgress(u"temp_1"_s, 10, std::nullopt);
    QCOMPARE(recorded.take(), QStringList{});
    // 0 is a real percentage and differs from no value, so the role goes from -1 to 0 and is
    // signalled.
    model.setTransferProgress(u"temp_1"_s, 10, 0);
    QCOMPARE(recorded.take(), QStringList{u"data 0 downloadPercent"_s});
    QCOMPARE(percent(0, MessageListModel::DownloadPercentRole), 0);
    // Clearing both values goes out as one signal naming both roles.
    model.setTransferProgress(u"temp_1"_s, std::nullopt, std::nullopt);
    QCOMPARE(recorded.take(), QStringList{u"data 0 uploadPercent,downloadPercent"_s});
    QCOMPARE(percent(0, MessageListModel::UploadPercentRole), -1);
    QCOMPARE(percent(0, MessageListModel::DownloadPercentRole), -1);

    // Progress of a message not shown yet: no signal, shown once it comes.
    model.setTransferProgress(u"n"_s, 40, std::nullopt);
    QCOMPARE(recorded.take(), QStringList{});
    // n is 300 s newer than temp_1 and from the same sender, so it joins that run and temp_1 stops
    // being its end. The progress was kept by id and is there when the row appears, without a
    // signal of its own.
    list.prepend(messageListMessage(u"n@900+me+sending"_s));
    model.setMessages(list);
    QCOMPARE(recorded.take(), (QStringList{u"insert 0-0"_s, u"data 1 isLastInGroup"_s}));
    QCOMPARE(percent(0, MessageListModel::UploadPercentRole), 40);

    // The row shows the larger of the message's count and the conversation's.
    model.setReadCounts({{u"b"_s, 1}, {u"a"_s, 0}});
    // b has 2 of its own against 1, and a has 0 against 0, so no shown value moves and nothing is
    // signalled.
    QCOMPARE(recorded.take(), QStringList{});
    QCOMPARE(percent(2, MessageListModel::ReadCountRole), 2);
    // Now b shows max(2, 3) = 3 and a shows max(0, 1) = 1. Each changed row gets its own signal,
    // although the two are adjacent.
    model.setReadCounts({{u"b"_s, 3}, {u"a"_s, 1}});
    QCOMPARE(recorded.take(), (QStringList{u"data 2 readCount"_s, u"data 3 readCount"_s}));
    QCOMPARE(percent(2, MessageListModel::ReadCountRole), 3);
    model.setReadCounts({{u"b"_s, 3}, {u"a"_s, 1}});
    QCOMPARE(recorded.take(), QStringList{});
    // The new set replaces the old one rather than adding to it: b falls back to its own 2 and a
    // to 0.
    model.setReadCounts({});
    QCOMPARE(recorded.take(), (QStringList{u"data 2 readCount"_s, u"data 3 readCount"_s}));
    QCOMPARE(percent(2, MessageListModel::ReadCountRole), 2);
}

void TstMessageListModel::ownMessagesFollowTheSignedInUser()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<MessageModel> list = messageListMessages(u"e@900 c@600+me b@300 a@0+me"_s);
    // Makes row 0 a message without a sender, to be compared with the empty user id at the end.
    list.first().userId.clear();
    model.setMessages(list);
    ModelSignalRecorder recorded(model);
    const auto own = [&](int row) { return model.index(row).data(MessageListModel::IsOwnRole).toBool(); };

    model.setCurrentUserId(u"me"_s);
    QCOMPARE(recorded.take(), (QStringList{u"data 1 isOwn"_s, u"data 3 isOwn"_s}));
    QVERIFY(own(1) && !own(2) && own(3));
    model.setCurrentUserId(u"me"_s);
    QCOMPARE(recorded.take(), QStringList{});
    // The change from "me" to "peer" touches both groups: rows 1 and 3 stop being own and row 2
    // becomes own, while row 0 belongs to neither.
    model.setCurrentUserId(u"peer"_s);
    QCOMPARE(recorded.take(), (QStringList{u"data 1 isOwn"_s, u"data 2 isOwn"_s, u"data 3 isOwn"_s}));
    // Signed out: nothing is own, not even the message without a sender.
    model.setCurrentUserId(QString());
    // Row 0's empty sender equals the empty user id, so a plain comparison would make it own. That
    // it sends no signal shows that an empty user id matches nothing.
    QCOMPARE(recorded.take(), QStringList{u"data 2 isOwn"_s});
    QVERIFY(!own(0) && !own(2));
}

// Applies one random change per round to a copy of the list, hands the sorted copy to the model
// and checks rows, signals and mirror. Each round builds on the last, so the model's kept state is
// tested over a long life.
void TstMessageListModel::randomSeriesEndsAsTheStoreList()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixed seed makes the series the same on each run, so a failure can be repeated. Adding
    // or reordering a draw changes the rest of the series.
    QRandomGenerator random(30);
    model.setCurrentUserId(u"me"_s);
    ModelSignalRecorder recorded(model);
    MessageListMirror mirror(model);
    QList<MessageModel> list;
    // One counter serves echoes and server messages alike, so an id never comes twice. newest and
    // oldest are the outer times, in seconds, from which new messages and older pages continue.
    int nextId = 0;
    qint64 newest = 0;
    qint64 oldest = 0;
    const auto message = [&](qint64 second, const QString &prefix) {
        MessageModel added = messageListMessage(u"%1%2@%3"_s.arg(prefix).arg(nextId++).arg(second));
        if (random.bounded(2)) added.userId = u"me"_s;
        return added;
    };

    for (int round = 0; round < 400; ++round) {
        QList<MessageModel> next = list;
        // qMax keeps the bound at 1 for an empty list; the cases that use row check for emptiness
        // themselves.
        const auto row = qsizetype(random.bounded(qMax(1, int(next.size()))));
        bool hinted = false;
        switch (random.bounded(8)) {
        case 0: // new messages, from the peer or echoed
            for (int n = int(random.bounded(1, 3)); n > 0; --n) {
                // The step can be 0, so messages may share a time and the order then falls to
                // their ids.
                newest += random.bounded(500);
                next.append(message(newest, random.bounded(2) ? u"temp_"_s : u"s"_s));
            }
            break;
        case 1: { // an echo acknowledged
            // Takes the first echo in list order, which is the newest one; with no echo in the
            // list the round changes nothing.
            const auto echo = std::find_if(next.begin(), next.end(),
                                           [](const MessageModel &m) { return m.objectId.startsWith(u"temp_"); });
            if (echo == next.end()) break;
            const QString serverId = u"s%1"_s.arg(nextId++);
            // Three in four acknowledgements come with the hint, the others without. The hint is
            // given while the echo still has its old id, as the next lines overwrite it.
            hinted = random.bounded(4) != 0;
            if (hinted) model.replaceMessageId(echo->objectId, serverId);
            echo->objectId = serverId;
            echo->status = u"sent"_s;
            break;
        }
        case 2: // an older page
            for (int n = int(random.bounded(1, 21)); n > 0; --n) {
                oldest -= random.bounded(500);
                next.append(message(oldest, u"s"_s));
            }
            break;
        case 3:
            if (!next.isEmpty()) next.removeAt(row);
            break;
        case 4:
            if (!next.isEmpty()) next[row].status = u"failed"_s;
            break;
        case 5:
            // Builds the recalled message from the id alone, then puts the old time back in place
            // of the word's second 0, so the row keeps its time. The sender becomes "peer", so an
            // own message also changes its owner.
            if (!next.isEmpty())
                next[row] = messageListMessage(next.at(row).objectId + u"@0+revoked"_s)
                                .copyWith({.createdAt = next.at(row).createdAt});
            break;
        case 6: // restamped
            // Picks a time from oldest up to just below newest, so the row may move anywhere in
            // the list. The bound is at least 1 for when both are equal.
            if (!next.isEmpty())
                next[row].createdAt = messageListTime(oldest + random.bounded(qMax(qint64(1), newest - oldest)));
            break;
        default:
            // Leaves the list as it is; the progress signal is recorded with the round and the
            // mirror has to follow it.
            if (!next.isEmpty())
                model.setTransferProgress(next.at(row).objectId, int(random.bounded(101)), std::nullopt);
            break;
        }
        // The cases append or restamp without regard to order, so sorting restores the order the
        // model is given in use.
        messageListSort(next);

        model.setMessages(next);
        const QStringList lines = recorded.take();
        // Both would throw away what a view holds per row, so neither may appear, however large
        // the change was.
        QVERIFY2(!lines.contains(u"reset"_s) && !lines.contains(u"layout"_s), qPrintable(lines.join(u"; ")));
        // The acknowledged echo stays a row.
        if (hinted)
            QVERIFY2(std::none_of(lines.cbegin(), lines.cend(),
                                  [](const QString &line) {
                                      // Moves and data changes are still allowed: the new id can
                                      // change the order among messages of equal time.
                                      return line.startsWith(u"insert "_s) || line.startsWith(u"remove "_s);
                                  }),
                     qPrintable(lines.join(u"; ")));
        QCOMPARE(model.rowCount(), int(next.size()));
        for (int r = 0; r < next.size(); ++r)
            QVERIFY(model.messageAt(r) == next.at(r));
        QCOMPARE(mirror.rows, mirror.fresh());
        list = next;
    }
    // Makes sure the series built up a list of some length, as a change of seed or of the odds
    // could leave the checks running on a few rows.
    QVERIFY(list.size() > 100);
}

// Q_OBJECT is used in a .cpp here, so the moc output has to be included below, after the class it
// describes.
BREVANT_TEST_GUILESS_MAIN(TstMessageListModel)
#include "tst_message_list_model.moc"
