// Writes the seeds of the chat store's fuzz target (its scripts are described
// in tests/fuzz/fuzz_chat_store.cpp) from the fake server's frames and
// records, so that the fuzzer starts from what a server really sends:
//     build/tests/brevant_chat_store_seeds tests/fuzz/chat_store/corpus
#include "fake_chat_routes.h"
#include "fake_server_frames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// The user the frames are addressed to, and the peer who writes.
const QString kSeedSelf = u"u1001"_s;
const QString kSeedPeer = u"u2002"_s;
const QString kSeedGroup = u"g1"_s;
const QString kSeedOther = u"g2"_s;
const QString kSeedSingle = u"sc_u1001_u2002"_s;
// Times in the scripts are offsets from this fixed UTC instant, so they do not change from run to
// run.
const QDateTime kSeedTime(QDate(2026, 3, 4), QTime(5, 6, 7, 123), QTimeZone::utc());

QString compactText(const QJsonObject &object)
{
    // The compact form has no line breaks, which matters because a script holds one command per
    // line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString frameLine(const QJsonObject &frame)
{
    return u"frame "_s + compactText(frame);
}

// The user's record of group `infoId` with `unread` messages unread, `minutes` after the seed time.
QJsonObject record(const QString &infoId, int unread, int minutes)
{
    // The record has an id of its own besides the group's: g1 gets c_g1, and the scripts use both
    // forms. Minutes may be negative; -10 gives 04:56:07.123.
    QJsonObject conversation =
        FakeChatRoutes::conversationRecord(u"c_"_s + infoId, infoId, kSeedTime.addSecs(60 * minutes));
    conversation.insert(u"unreadCount"_s, unread);
    return conversation;
}

// The one-to-one conversation with the peer, as a "conversationUpdated" frame carries it.
QJsonObject singleRecord()
{
    // Only the data object is taken out of the frame, because the caller wraps it in a frame
    // again.
    QJsonObject conversation =
        FakeServerFrames::conversationUpdated(u"c_single"_s, kSeedSingle, kSeedPeer).value("data"_L1).toObject();
    conversation.insert(u"unreadCount"_s, 1);
    return conversation;
}

QString listLine(const QString &verb, const QList<QJsonObject> &conversations)
{
    QJsonArray results;
    for (const QJsonObject &conversation : conversations)
        results.append(conversation);
    // The line is the verb, a space and one object with the conversations under results, in the
    // order given.
    return verb + u' ' + compactText({{u"results"_s, results}});
}

// A text message as a "newMessage" frame carries it, `seconds` after the seed time, of `userId`.
QJsonObject message(const QString &id, const QString &conversationId, int seconds, const QString &userId = kSeedPeer)
{
    QJsonObject json = FakeServerFrames::newMessage(id, conversationId, id).value("data"_L1).toObject();
    // The time is replaced so that the offset alone decides a message's age: 10 seconds give
    // 05:06:17.123.
    json.insert(u"createdAt"_s, IsoDateTime::fromDateTime(kSeedTime.addSecs(seconds)).toString());
    json.insert(u"userId"_s, userId);
    return json;
}

QString pageLine(const QString &verb, const QString &conversationId, const QList<QJsonObject> &messages)
{
    QJsonArray array;
    for (const QJsonObject &json : messages)
        array.append(json);
    // Unlike a list line, this one names the conversation between the verb and the object. The
    // messages keep the order given; the seeds pass them newest first.
    return verb + u' ' + conversationId + u' ' + compactText({{u"array"_s, array}});
}

// Each key becomes a file name and each string one line of that file, so the order within a list
// is the order in which things happen to the store.
QMap<QString, QStringList> seeds()
{
    using namespace FakeServerFrames;
    QMap<QString, QStringList> scripts;
    // The common start of most scripts: g1 with 2 unread messages and g2 with 3, 5 in total, g2
    // being the more recent by a minute.
    const QString list = listLine(u"list"_s, {record(kSeedGroup, 2, 1), record(kSeedOther, 3, 2)});

    // Messages reach g1 while it is open (m2) and after it was closed (m3), and g2 while it is not
    // open (m1). One count names its group as g1, the other as c_g2, so both kinds of id are
    // covered.
    scripts[u"unread_counts"_s] = {
        list,
        frameLine(conversationUnreadCountUpdated(kSeedGroup, 4)),
        frameLine(newMessage(message(u"m1"_s, kSeedOther, 10))),
        u"open g1"_s,
        frameLine(newMessage(message(u"m2"_s, kSeedGroup, 11))),
        frameLine(conversationUnreadCountUpdated(u"c_"_s + kSeedOther, 7)),
        u"close"_s,
        frameLine(newMessage(message(u"m3"_s, kSeedGroup, 12))),
    };
    // A broadcast group of a large organisation: counts far from 0.
    scripts[u"busy_group"_s] = {
        listLine(u"list"_s, {record(kSeedGroup, 120000, 1), record(kSeedOther, 3, 2)}),
        frameLine(conversationUnreadCountUpdated(kSeedGroup, 120001)),
        frameLine(newMessage(message(u"m1"_s, kSeedGroup, 10))),
        frameLine(conversationUnreadCountUpdated(u"c_"_s + kSeedOther, 99)),
    };
    // Counts at the top of the int range: the total and the badge must stop there.
    scripts[u"counts_at_the_limit"_s] = {
        listLine(u"list"_s, {record(kSeedGroup, 2147483647, 1), record(kSeedOther, 3, 2)}),
        frameLine(newMessage(message(u"m1"_s, kSeedGroup, 10))),
        frameLine(conversationUnreadCountUpdated(u"c_"_s + kSeedOther, 2147483647)),
        frameLine(newMessage(message(u"m2"_s, kSeedOther, 11))),
    };
    // The first page and the older one join up as m5 to m1. The merge brings m6 together with m5,
    // which is already known, so it overlaps. The later page holds m9 and m8 and leaves a gap
    // after m6; the local call message, at second 7, falls into that gap.
    scripts[u"pages_and_merges"_s] = {
        list,
        pageLine(u"page"_s, kSeedGroup,
                 {message(u"m5"_s, kSeedGroup, 5), message(u"m4"_s, kSeedGroup, 4),
                  message(u"m3"_s, kSeedGroup, 3, kSeedSelf)}),
        pageLine(u"older"_s, kSeedGroup, {message(u"m2"_s, kSeedGroup, 2), message(u"m1"_s, kSeedGroup, 1)}),
        u"open g1"_s,
        pageLine(u"merge"_s, kSeedGroup, {message(u"m6"_s, kSeedGroup, 6), message(u"m5"_s, kSeedGroup, 5)}),
        frameLine(messageRecalled(u"m4"_s, kSeedGroup, u"m4"_s)),
        frameLine(messageDeleted(kSeedGroup, {u"m2"_s}, u"m1"_s)),
        pageLine(u"page"_s, kSeedGroup, {message(u"m9"_s, kSeedGroup, 9), message(u"m8"_s, kSeedGroup, 8)}),
        u"local g1 "_s +
            compactText(FakeChatRoutes::callMessage(u"call1"_s, kSeedGroup, u"callHangup"_s, kSeedTime.addSecs(7))),
    };
    // Three sends with three outcomes: the first is acknowledged as m10, the second is followed by
    // a new message from the user's own id without an acknowledgement, and the third meets an
    // error and a warning. $TEMP goes into the file literally; nothing here replaces it.
    scripts[u"send_and_acknowledge"_s] = {
        list,
        u"open g1"_s,
        u"send g1 你好"_s,
        frameLine(messageSent(u"$TEMP"_s, u"m10"_s, kSeedGroup)),
        u"send g1 again"_s,
        frameLine(newMessage(message(u"m11"_s, kSeedGroup, 20, kSeedSelf))),
        u"send g1 refused"_s,
        frameLine(messageError(u"$TEMP"_s, u"含有敏感词"_s)),
        frameLine(sensitiveWarning(u"$TEMP"_s)),
    };
    // Both messages are the user's own, as receipts tell who read what one sent. The first frame
    // gives counts per message, 2 for m1 and 1 for m2; the second gives a cursor at second 2,
    // exactly the time of m2 and later than m1.
    scripts[u"read_receipts"_s] = {
        list,
        pageLine(u"page"_s, kSeedGroup,
                 {message(u"m2"_s, kSeedGroup, 2, kSeedSelf), message(u"m1"_s, kSeedGroup, 1, kSeedSelf)}),
        frameLine(messageRead(kSeedGroup, {{u"m1"_s, 2}, {u"m2"_s, 1}})),
        frameLine(messageReadCursor(kSeedGroup, IsoDateTime::fromDateTime(kSeedTime.addSecs(2)).toString(), u"m2"_s)),
    };
    // The two records differ from a normal one by their status, spelled "dismissed" and "delete";
    // both have no unread messages.
    QJsonObject dismissed = record(kSeedOther, 0, 5);
    dismissed.insert(u"status"_s, u"dismissed"_s);
    QJsonObject deleted = record(kSeedGroup, 0, 6);
    deleted.insert(u"status"_s, u"delete"_s);
    // An info update carries just the inner info object, so it is taken out of a full record and
    // renamed.
    QJsonObject info = record(kSeedGroup, 0, 4).value("info"_L1).toObject();
    info.insert(u"name"_s, u"新名字"_s);
    // A message follows the dismissal of g2 and another the deletion of g1, so the store meets
    // messages for conversations it was just told to drop. The last line adds g3, dated 10 minutes
    // before the seed time and thus older than both groups.
    scripts[u"conversation_changes"_s] = {
        list,
        frameLine(conversationUpdated(singleRecord())),
        frameLine(conversationInfoUpdated(info)),
        frameLine(conversationMemberChange(kSeedGroup)),
        frameLine(conversationUpdated(dismissed)),
        frameLine(newMessage(message(u"m1"_s, kSeedOther, 3))),
        frameLine(conversationUpdated(deleted)),
        frameLine(newMessage(message(u"m2"_s, kSeedGroup, 4))),
        listLine(u"more"_s, {record(u"g3"_s, 1, -10)}),
    };
    // m1 arrives in the open group while the window is out of focus, and m2 in the other group
    // while it is minimized. After the clear the same list is loaded again, so anything left over
    // from before would meet known ids.
    scripts[u"window_and_sign_out"_s] = {
        list,
        u"open g2"_s,
        u"blur"_s,
        frameLine(newMessage(message(u"m1"_s, kSeedOther, 3))),
        u"focus"_s,
        u"minimize"_s,
        frameLine(newMessage(message(u"m2"_s, kSeedGroup, 4))),
        u"restore"_s,
        u"clear"_s,
        list,
    };
    // One line carries four frames glued together: the same m1 twice, a count of 0 for g2, and a
    // call signal, which is no chat frame at all.
    scripts[u"glued_frames"_s] = {
        list,
        u"frame "_s +
            glued({newMessage(message(u"m1"_s, kSeedGroup, 1)), newMessage(message(u"m1"_s, kSeedGroup, 1)),
                   conversationUnreadCountUpdated(kSeedOther, 0), callSignal(u"callInvite"_s, kSeedPeer, u"s1"_s)}),
    };
    return scripts;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        // Wrong usage exits with 2, a folder or file that cannot be made with 1.
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Making "." creates the folder itself with its missing parents, and succeeds when it already
    // exists.
    if (!folder.mkpath(u"."_s)) return 1;
    const QMap<QString, QStringList> scripts = seeds();
    for (auto script = scripts.cbegin(); script != scripts.cend(); ++script) {
        QFile file(folder.filePath(script.key()));
        // A second run replaces the seeds of the same name; other files in the folder stay.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        // The last line gets a line break too. The file is closed when it goes out of scope at the
        // end of each round.
        file.write((script.value().join(u'\n') + u'\n').toUtf8());
    }
    // The cast matches %lld, since the type of size() differs between platforms.
    std::printf("%lld seeds written to %s\n", qlonglong(scripts.size()), argv[1]);
    return 0;
}
