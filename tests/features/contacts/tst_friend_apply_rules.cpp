/*
 * Checks the pure functions of FriendApplyRules, which turn a ContactRequestModel and the
 * signed-in user's id into the status line, greeting, counterpart and dialog entries of a friend
 * request. Small helpers build the requests in memory, so neither a server nor a contact store
 * takes part. Slots ending in _data fill tables, and QtTest runs the slot of the same name once
 * per row, where QFETCH reads the columns by name and type. Expected texts are literals, so new
 * wording in the rules has to be entered here too.
 */
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "features/contacts/friend_apply_rules.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using FriendApplyRules::StatusKind;

// Table columns carry their values through QMetaType. The macro specialises a template of the
// global namespace, so these declarations must stay outside FriendApplyRulesTest.
Q_DECLARE_METATYPE(FriendApplyRules::StatusKind)
Q_DECLARE_METATYPE(std::optional<ContactModel>)

namespace FriendApplyRulesTest {
// The direction of a request comes from comparing ids: one from kMe is outgoing while kMe is
// signed in, one from kPeer is incoming.
const QString kMe = u"u-me"_s;
const QString kPeer = u"u-peer"_s;

UserModel user(const QString &id, const QString &nickname, const QString &avatar = {})
{
    UserModel u;
    u.objectId = id;
    u.nickname = nickname;
    u.avatar = avatar;
    // Set to true so that this user differs from a default UserModel, whose online flag
    // counterpart() expects to be false.
    u.online = true;
    return u;
}

QJsonObject line(const QString &writer, const QString &text)
{
    // These are the two keys the rules read from a stored message; the edge-case rows leave one
    // out or give it another type.
    return {{u"userId"_s, writer}, {u"message"_s, text}};
}

// A request from `from` to `to`, both users present.
ContactRequestModel request(const QString &from, const QString &to, const QString &status)
{
    ContactRequestModel r;
    r.objectId = u"req-1"_s;
    r.userId = from;
    r.toUserId = to;
    // Name and avatar derive from the id, so "u-peer" becomes "nick-u-peer" with avatar
    // "/a/u-peer"; counterpart_data() expects that nickname as a literal.
    r.user = user(from, u"nick-"_s + from, u"/a/"_s + from);
    r.toUser = user(to, u"nick-"_s + to, u"/a/"_s + to);
    r.status = status;
    // One and two seconds after the epoch: the two times differ, so a mix-up of createdAt and
    // updatedAt fails in counterpart().
    r.createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(1'000'000);
    r.updatedAt = IsoDateTime::fromMicrosecondsSinceEpoch(2'000'000);
    return r;
}
} // namespace FriendApplyRulesTest

using namespace FriendApplyRulesTest;

// What one friend-request row shows and opens, worked out without a window.
class TestFriendApplyRules : public QObject
{
    Q_OBJECT

private slots:
    void statusLine_data();
    void statusLine();
    void greetings_data();
    void greetings();
    void counterpart_data();
    void counterpart();
    void dialogEntriesLabelTheirWriter();
};

void TestFriendApplyRules::statusLine_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QString>("status");
    QTest::addColumn<StatusKind>("kind");
    QTest::addColumn<QString>("text");

    // Of the words tested, "pending" is the one whose result depends on direction: own requests
    // get a text, incoming ones the buttons and an empty text.
    QTest::newRow("outgoing pending: sent") << kMe << kMe << u"pending"_s << StatusKind::text << u"已发送请求"_s;
    QTest::newRow("incoming pending: the buttons") << kPeer << kMe << u"pending"_s << StatusKind::buttons << QString();
    QTest::newRow("signed out: every request incoming")
        << kPeer << QString() << u"pending"_s << StatusKind::buttons << QString();
    // Both ids are empty and therefore equal, so a bare comparison would call this request
    // outgoing; the row demands the buttons all the same.
    QTest::newRow("signed out, sender without id: still incoming")
        << QString() << QString() << u"pending"_s << StatusKind::buttons << QString();
    QTest::newRow("incoming accepted") << kPeer << kMe << u"accepted"_s << StatusKind::text << u"已接受"_s;
    QTest::newRow("outgoing accepted") << kMe << kMe << u"accepted"_s << StatusKind::text << u"已接受"_s;
    QTest::newRow("incoming rejected") << kPeer << kMe << u"rejected"_s << StatusKind::text << u"已拒绝"_s;
    QTest::newRow("outgoing rejected") << kMe << kMe << u"rejected"_s << StatusKind::text << u"已拒绝"_s;
    QTest::newRow("incoming normal") << kPeer << kMe << u"normal"_s << StatusKind::text << u"已添加"_s;
    QTest::newRow("outgoing normal") << kMe << kMe << u"normal"_s << StatusKind::text << u"已添加"_s;
    QTest::newRow("unknown word shown as it is") << kPeer << kMe << u"expired"_s << StatusKind::text << u"expired"_s;
    // Words are matched case-sensitively: "Pending" brings no buttons and is shown like any
    // unknown word.
    QTest::newRow("upper-case is another word") << kPeer << kMe << u"Pending"_s << StatusKind::text << u"Pending"_s;
    QTest::newRow("empty status: empty line") << kPeer << kMe << QString() << StatusKind::text << QString();
}

void TestFriendApplyRules::statusLine()
{
    QFETCH(QString, from);
    QFETCH(QString, signedIn);
    QFETCH(QString, status);
    QFETCH(StatusKind, kind);
    QFETCH(QString, text);

    // The addressee is chosen as the other side, so the two ends differ in each row; an empty
    // sender writes to kMe.
    const ContactRequestModel r = request(from, from == kMe ? kPeer : kMe, status);
    QCOMPARE(FriendApplyRules::statusKind(r, signedIn), kind);
    QCOMPARE(FriendApplyRules::statusText(r, signedIn), text);
}

void TestFriendApplyRules::greetings_data()
{
    QTest::addColumn<QList<QJsonObject>>("messages");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("more");

    // The last column is the link to the whole conversation, expected from two messages on.
    QTest::newRow("none: empty line, no link") << QList<QJsonObject>() << QString() << false;
    QTest::newRow("one: no link") << QList<QJsonObject>{line(kPeer, u"你好"_s)} << u"你好"_s << false;
    QTest::newRow("two: the last one and the link")
        << QList<QJsonObject>{line(kPeer, u"你好"_s), line(kMe, u"你是？"_s)} << u"你是？"_s << true;
    QTest::newRow("three") << QList<QJsonObject>{line(kPeer, u"一"_s), line(kMe, u"二"_s), line(kPeer, u"三"_s)}
                           << u"三"_s << true;
    // The link counts entries, not texts: two entries give true although the second has no text,
    // and the line stays empty instead of falling back to the first greeting.
    QTest::newRow("last without a message key: empty")
        << QList<QJsonObject>{line(kPeer, u"你好"_s), QJsonObject{{u"userId"_s, kMe}}} << QString() << true;
    // The number 5 is not turned into "5"; a value that is no string reads as empty.
    QTest::newRow("last message not a text: empty")
        << QList<QJsonObject>{QJsonObject{{u"userId"_s, kMe}, {u"message"_s, 5}}} << QString() << false;
}

void TestFriendApplyRules::greetings()
{
    QFETCH(QList<QJsonObject>, messages);
    QFETCH(QString, last);
    QFETCH(bool, more);

    ContactRequestModel r = request(kPeer, kMe, u"pending"_s);
    r.messages = messages;
    QCOMPARE(FriendApplyRules::lastMessage(r), last);
    QCOMPARE(FriendApplyRules::hasMoreMessages(r), more);
}

void TestFriendApplyRules::counterpart_data()
{
    QTest::addColumn<ContactRequestModel>("req");
    QTest::addColumn<std::optional<ContactModel>>("stored");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("contactId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isStored");

    // Id, remark name and tags differ from what a request alone yields, so the result shows which
    // source was used.
    ContactModel stored = standAloneContact(user(kPeer, u"nick-u-peer"_s));
    stored.objectId = u"contact-record"_s;
    stored.remarkName = u"老王"_s;
    stored.tags = QStringList{u"同事"_s};

    ContactRequestModel noUser = request(kPeer, kMe, u"pending"_s);
    // Only the user record goes; userId still says kPeer. The placeholder row expects an empty id,
    // so the id is not filled in from there.
    noUser.user.reset();
    ContactRequestModel noToUser = request(kMe, kPeer, u"pending"_s);
    noToUser.toUser.reset();

    QTest::newRow("incoming from a stored contact opens that contact")
        << request(kPeer, kMe, u"pending"_s) << std::optional(stored) << kPeer << u"contact-record"_s << u"老王"_s
        << true;
    QTest::newRow("incoming from a stranger: the request's record")
        << request(kPeer, kMe, u"pending"_s) << std::optional<ContactModel>() << kPeer << u"req-1"_s << u"nick-u-peer"_s
        << false;
    // The stored contact is for the very user addressed, yet the result must carry the request's
    // id "req-1" and the nickname, not the remark name.
    QTest::newRow("outgoing never consults the store") << request(kMe, kPeer, u"pending"_s) << std::optional(stored)
                                                       << kPeer << u"req-1"_s << u"nick-u-peer"_s << false;
    QTest::newRow("incoming without user: the placeholder")
        << noUser << std::optional<ContactModel>() << QString() << u"req-1"_s << QString() << false;
    QTest::newRow("outgoing without toUser: the placeholder")
        << noToUser << std::optional<ContactModel>() << QString() << u"req-1"_s << QString() << false;
}

void TestFriendApplyRules::counterpart()
{
    QFETCH(ContactRequestModel, req);
    QFETCH(std::optional<ContactModel>, stored);
    QFETCH(QString, userId);
    QFETCH(QString, contactId);
    QFETCH(QString, name);
    QFETCH(bool, isStored);

    const ContactModel contact = FriendApplyRules::counterpartContact(req, kMe, stored);
    QCOMPARE(contact.user.objectId, userId);
    QCOMPARE(contact.objectId, contactId);
    QCOMPARE(FriendApplyRules::displayName(contact), name);
    if (isStored) {
        // A stored contact must come back unchanged; the checks after the return hold only for a
        // record built from the request.
        QCOMPARE(contact, *stored);
        return;
    }
    // The record made from the request: its times, the counterpart's avatar, nothing private.
    const UserModel counterpart = FriendApplyRules::counterpartUser(req, kMe);
    // The contact and counterpartUser() have to agree on the other side, since both derive it from
    // the same request.
    QCOMPARE(contact.user, counterpart);
    QCOMPARE(contact.avatar, counterpart.avatar);
    QCOMPARE(contact.createdAt, req.createdAt);
    QCOMPARE(contact.updatedAt, req.updatedAt);
    QCOMPARE(contact.remark, QString());
    QCOMPARE(contact.remarkName, QString());
    QCOMPARE(contact.memo, QString());
    QCOMPARE(contact.status, QString());
    // Phones and tags must hold an empty list; an optional without a value would fail here.
    QCOMPARE(contact.phones, std::optional(QStringList()));
    QCOMPARE(contact.tags, std::optional(QStringList()));
    QCOMPARE(contact.isBlocked, false);
    QCOMPARE(contact.isStar, false);
    if (userId.isEmpty()) {
        QCOMPARE(counterpart, UserModel());
        QCOMPARE(counterpart.online, false);
        QCOMPARE(contact.avatar, QString());
    }
}

// "我: " for the signed-in user's lines, "TA: " for the other side's, in stored order.
void TestFriendApplyRules::dialogEntriesLabelTheirWriter()
{
    ContactRequestModel r = request(kPeer, kMe, u"pending"_s);
    // The third message has no text, yet keeps its place and label with an empty text.
    r.messages = {line(kPeer, u"你好"_s), line(kMe, u"你是？"_s), QJsonObject{{u"userId"_s, kPeer}}};
    using Entry = FriendApplyRules::MessageEntry;
    // An entry is label, whether the line is own, and text. The outer parentheses keep the commas
    // of the braced list from splitting the macro's arguments.
    QCOMPARE(
        FriendApplyRules::messageEntries(r, kMe),
        (QList<Entry>{{u"TA: "_s, false, u"你好"_s}, {u"我: "_s, true, u"你是？"_s}, {u"TA: "_s, false, QString()}}));
    // Signed out: nobody's line is own, not even one without a writer.
    r.messages = {QJsonObject{{u"message"_s, u"x"_s}}};
    // A missing userId reads as empty and so equals the empty signed-in id; the entry must still
    // be labelled "TA: ".
    QCOMPARE(FriendApplyRules::messageEntries(r, QString()), (QList<Entry>{{u"TA: "_s, false, u"x"_s}}));
}

BREVANT_TEST_GUILESS_MAIN(TestFriendApplyRules)
#include "tst_friend_apply_rules.moc"
