/*
 * Exercises a fake chat server's group paths end to end: a test sends a POST as one of seven fixed
 * users, then checks the reply and what the users read back. A fresh server with one team group is
 * built before every test function and data row, under a controlled clock that the tests move by
 * hand in one-second steps. Two tables drive the rights checks and the visible effect of changes,
 * two plain tests cover settings of a single record and a record shared by all, and a last table
 * covers recall pushes over sockets. Preparation goes straight to the model, while the calls under
 * test go through the client's service. Incremental lists work by time, so a test notes the clock,
 * advances it, and then makes the change.
 */
#include "core/models/iso_date_time.h"
#include "core/utils/conversation_ids.h"
#include "fake_server_frames.h"
#include "group_chat_fixture.h"
#include "pushed_socket.h"
#include "scoped_clock.h"
#include "test_registry.h"
#include "test_wait.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kGroupLead = u"u-lead"_s;
const QString kGroupAdmin = u"u-admin"_s;
const QString kGroupMember = u"u-member"_s;
const QString kGroupPeer = u"u-peer"_s;
const QString kGroupFormer = u"u-former"_s; // was a member, left
const QString kGroupStranger = u"u-stranger"_s;
const QString kGroupNewcomer = u"u-newcomer"_s;
const QStringList kGroupUsers{kGroupLead,   kGroupAdmin,    kGroupMember,  kGroupPeer,
                              kGroupFormer, kGroupStranger, kGroupNewcomer};
// Tests that want a full list rather than an incremental one ask for changes since a year before
// this instant.
const QDateTime kGroupsStart(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
// One step separates events that must have different times, since an incremental list is asked for
// what changed after a given instant.
constexpr qint64 kGroupsStepMs = 1000;

// The route constants are plain char strings, while the data tables and the POST helper take
// QString.
QString groupsPath(const char *path)
{
    return QString::fromLatin1(path);
}

// The order of the ids is kept, and JSON arrays compare element by element, so expected member
// lists must be written in the server's order.
QJsonArray groupsIds(const QStringList &ids)
{
    return QJsonArray::fromStringList(ids);
}

// What the group paths keep of a group, as "conversation/get" shows it.
QJsonObject groupsState(const QJsonObject &info)
{
    // An entry the info lacks stays absent here too, so a comparison tells a missing entry from an
    // empty one. Entries outside the list below do not take part in the comparison.
    QJsonObject state;
    for (const auto key : {"members"_L1, "admins"_L1, "leader"_L1, "userId"_L1, "status"_L1, "name"_L1, "notice"_L1,
                           "allowQrCodeJoin"_L1, "onlyAdminCanRename"_L1})
        if (info.contains(key)) state.insert(key, info.value(key));
    return state;
}

// Works for conversation records and for members alike, as both carry "objectId". An object
// without one gives an empty string instead of being skipped, so it shows up in a comparison.
QStringList groupsObjectIds(const QJsonArray &objects)
{
    QStringList ids;
    for (const QJsonValue &object : objects)
        ids.append(object[u"objectId"_s].toString());
    return ids;
}
} // namespace

// The fake server's conversation and group paths as clients of several users
// reach them: who may do what to a group, what each change leaves behind as
// the users read it back, which incremental lists hand a change out, and who
// hears of a recalled message.
class TestFakeChatGroups : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every data row, not just every function, so a row that
    // dismisses the group or removes a member does not affect the next one.
    void init();
    void cleanup();

    // Qt Test finds the table of a test by the "_data" suffix, so the two names must change
    // together.
    void permissions_data();
    void permissions();
    void groupChangesReadBack_data();
    void groupChangesReadBack();
    void ownRecordChanges();
    void sharedRecordStandsForEveryone();
    void recallReachesMembers_data();
    void recallReachesMembers();

private:
    // The reply {code, message, data} to `userId`'s POST of `body`, through the client's REST service.
    QJsonObject post(const QString &userId, const QString &path, const QJsonObject &body)
    {
        return m_f->post(userId, path, body);
    }
    // The user's record of the group by "conversation/get"; empty when refused.
    QJsonObject recordOf(const QString &userId, const QString &conversationId)
    {
        return m_f->recordOf(userId, conversationId);
    }
    // The ids of the records an incremental "conversation/list" hands `userId`
    // for changes after `since`.
    QStringList listedSince(const QString &userId, const QDateTime &since);
    // The state of the model's group and of every user's records, to show a refusal changed nothing.
    QJsonObject snapshot() const;

    // Members are destroyed in reverse order of declaration, which would end the clock before the
    // fixture. The explicit resets in cleanup() give the opposite order.
    std::unique_ptr<GroupChatFixture> m_f;
    std::unique_ptr<ScopedClock> m_clock;
    // The id of the group itself, the same for all its members. Each holder's record of it has an
    // "objectId" of its own, which is what the lists return.
    QString m_team;
};

void TestFakeChatGroups::init()
{
    // The clock is set before the fixture starts, so the server and the team it creates already
    // live in test time.
    m_clock = std::make_unique<ScopedClock>(kGroupsStart);
    m_f = std::make_unique<GroupChatFixture>();
    QVERIFY(m_f->start(kGroupLead, kGroupUsers));
    // The leader, an administrator, two members, and one who has left.
    m_team = m_f->createTeam(kGroupLead, kGroupAdmin, {kGroupMember, kGroupPeer}, kGroupFormer);
    QVERIFY(!m_team.isEmpty());
    // Puts the tests at 08:00:01, one step after the team's creation at 08:00:00.
    m_clock->advance(kGroupsStepMs);
}

// The fixture goes first, so that the server is taken down while the test clock is still in place.
void TestFakeChatGroups::cleanup()
{
    m_f.reset();
    m_clock.reset();
}

QStringList TestFakeChatGroups::listedSince(const QString &userId, const QDateTime &since)
{
    // The lower bound travels as "endTime", in the ISO form the other times on the wire have.
    const QJsonObject body{{u"endTime"_s, IsoDateTime::fromDateTime(since).toString()}};
    const QJsonObject reply = post(userId, groupsPath(FakeChatRoutes::kConversationListPath), body);
    // Missing keys read as an empty array, so a refused call also gives an empty list. Tests that
    // expect an empty list therefore cannot tell a refusal from no changes.
    return groupsObjectIds(reply[u"data"_s][u"results"_s].toArray());
}

QJsonObject TestFakeChatGroups::snapshot() const
{
    // Read from the model instead of through the paths, so taking a snapshot sends no request. The
    // group's info must exist here, and it still does after a dismissal, as rows with "dismissed"
    // pass through this line.
    QJsonObject state{{u"info"_s, *m_f->routes.model().info(m_team)}};
    for (const QString &user : kGroupUsers) {
        // The records of all the user's conversations go in, not just the team's, in the order the
        // model gives them. A refused call that added, dropped or reordered a record would make
        // the comparison fail.
        QJsonArray records;
        for (const QJsonObject &record : m_f->routes.model().conversationsOf(user))
            records.append(record);
        state.insert(user, records);
    }
    return state;
}

// A row is one POST by one user against the fresh team, with the exact code and text expected. The
// pattern across the rows: 400 for a malformed request or an unfit target, 404 for a user without
// a record of the group, 403 for one who has a record but not the right.
void TestFakeChatGroups::permissions_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");       // the group's id goes in as "conversationId" unless given; null: none
    QTest::addColumn<QStringList>("beforehand"); // "dismissed", "onlyAdminCanRename", "noQrJoin", "peerIsAdmin"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString join = groupsPath(FakeChatRoutes::kJoinPath);
    const QString leave = groupsPath(FakeChatRoutes::kLeavePath);
    const QString members = groupsPath(FakeChatRoutes::kGetMembersPath);
    const QString update = groupsPath(FakeChatRoutes::kUpdateConversationPath);
    const QString updateInfo = groupsPath(FakeChatRoutes::kUpdateInfoPath);
    const QString addAdmin = groupsPath(FakeChatRoutes::kAddAdminPath);
    const QString removeAdmin = groupsPath(FakeChatRoutes::kRemoveAdminPath);
    const QString transfer = groupsPath(FakeChatRoutes::kTransferOwnerPath);
    const QString dismiss = groupsPath(FakeChatRoutes::kDismissPath);
    const QString remove = groupsPath(FakeChatRoutes::kDeleteConversationPath);
    const QString clear = groupsPath(FakeChatRoutes::kClearConversationPath);
    const QString qrJoin = groupsPath(FakeChatRoutes::kJoinByQrCodePath);
    const QString ok = u"success"_s;
    const QString badRequest = u"参数错误"_s;
    // Used for a group that does not exist and for one the user has no record of, so a stranger
    // cannot tell the two apart on these paths.
    const QString unknown = u"会话不存在"_s;
    const QString notMember = u"不是群成员"_s;
    const QString dismissedText = u"群聊已解散"_s;
    const QString noRight = u"无权限"_s;
    const QStringList none;
    const QStringList dismissed{u"dismissed"_s};
    const QJsonObject newcomer{{u"members"_s, groupsIds({kGroupNewcomer})}};
    const QJsonObject notice{{u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}, {u"text"_s, u"周五聚餐"_s}}}};
    const QJsonObject rename{{u"name"_s, u"新名字"_s}};
    const QJsonObject shared{{u"sharedUserId"_s, kGroupMember}};

    QTest::newRow("join: any member invites") << kGroupMember << join << newcomer << none << 200 << ok;
    QTest::newRow("join: no record of the group") << kGroupStranger << join << newcomer << none << 404 << unknown;
    QTest::newRow("join: an unknown group")
        << kGroupMember << join
        << QJsonObject{{u"conversationId"_s, u"g_none"_s}, {u"members"_s, groupsIds({kGroupNewcomer})}} << none << 404
        << unknown;
    // The record left behind after leaving is what makes this 403 and not the 404 a stranger gets.
    QTest::newRow("join: one who left keeps a record, not the membership")
        << kGroupFormer << join << newcomer << none << 403 << notMember;
    QTest::newRow("join: a dismissed group") << kGroupMember << join << newcomer << dismissed << 403 << dismissedText;
    QTest::newRow("join: nobody to invite")
        << kGroupMember << join << QJsonObject{{u"members"_s, QJsonArray()}} << none << 400 << badRequest;
    // The null is a mark for permissions(), which removes the key before sending; the server gets
    // a body without "conversationId", not one with a null.
    QTest::newRow("join: without conversationId")
        << kGroupMember << join
        << QJsonObject{{u"conversationId"_s, QJsonValue::Null}, {u"members"_s, groupsIds({kGroupNewcomer})}} << none
        << 400 << badRequest;

    // Leaving and removing share one path: "members" names who goes, and the right depends on
    // whether that is the caller or someone else.
    QTest::newRow("leave: a member leaves")
        << kGroupMember << leave << QJsonObject{{u"members"_s, groupsIds({kGroupMember})}} << none << 200 << ok;
    // This refusal has a text of its own, unlike the general one for lacking rights.
    QTest::newRow("leave: the leader may not")
        << kGroupLead << leave << QJsonObject{{u"members"_s, groupsIds({kGroupLead})}} << none << 403
        << u"群主不能退出群聊"_s;
    QTest::newRow("leave: a member removes another")
        << kGroupMember << leave << QJsonObject{{u"members"_s, groupsIds({kGroupPeer})}} << none << 403 << noRight;
    QTest::newRow("leave: an admin removes a member")
        << kGroupAdmin << leave << QJsonObject{{u"members"_s, groupsIds({kGroupMember})}} << none << 200 << ok;
    QTest::newRow("leave: an admin removes the leader")
        << kGroupAdmin << leave << QJsonObject{{u"members"_s, groupsIds({kGroupLead})}} << none << 403 << noRight;
    // The peer is made an administrator first, so that the actor and the target have equal rank.
    QTest::newRow("leave: an admin removes an admin")
        << kGroupAdmin << leave << QJsonObject{{u"members"_s, groupsIds({kGroupPeer})}} << QStringList{u"peerIsAdmin"_s}
        << 403 << noRight;
    // The member alone could be removed, as a row above shows, but the leader in the same list
    // refuses the whole call. The snapshot comparison then proves that the member was not taken
    // out on the way.
    QTest::newRow("leave: all or nothing")
        << kGroupAdmin << leave << QJsonObject{{u"members"_s, groupsIds({kGroupMember, kGroupLead})}} << none << 403
        << noRight;
    QTest::newRow("leave: the leader removes an admin")
        << kGroupLead << leave << QJsonObject{{u"members"_s, groupsIds({kGroupAdmin})}} << none << 200 << ok;
    // The stranger and the former member are not in the group, so naming them does not count as
    // removing others; otherwise a plain member would get 403 here.
    QTest::newRow("leave: ids of non-members passed over")
        << kGroupMember << leave << QJsonObject{{u"members"_s, groupsIds({kGroupStranger, kGroupFormer, kGroupMember})}}
        << none << 200 << ok;
    QTest::newRow("leave: a dismissed group")
        << kGroupMember << leave << QJsonObject{{u"members"_s, groupsIds({kGroupMember})}} << dismissed << 403
        << dismissedText;

    QTest::newRow("getMembers: no record") << kGroupStranger << members << QJsonObject() << none << 404 << unknown;
    QTest::newRow("getMembers: one who left") << kGroupFormer << members << QJsonObject() << none << 403 << notMember;
    // Dismissal stops changes to the group but not reading its members.
    QTest::newRow("getMembers: a dismissed group still answers")
        << kGroupMember << members << QJsonObject() << dismissed << 200 << ok;

    // These settings belong to the user's record and not to the group, so having a record is
    // enough and membership is not asked for.
    QTest::newRow("update: one who left, their own record")
        << kGroupFormer << update << QJsonObject{{u"isTop"_s, true}} << none << 200 << ok;
    QTest::newRow("update: no record") << kGroupStranger << update << QJsonObject{{u"isTop"_s, true}} << none << 404
                                       << unknown;
    QTest::newRow("update: a dismissed group")
        << kGroupMember << update << QJsonObject{{u"isMute"_s, true}} << dismissed << 403 << dismissedText;
    // Records do carry a "status", but the server sets it on joining and leaving; a request that
    // tries to write it is malformed.
    QTest::newRow("update: status is no setting")
        << kGroupMember << update << QJsonObject{{u"status"_s, u"normal"_s}} << none << 400 << badRequest;
    QTest::newRow("update: nothing to write") << kGroupMember << update << QJsonObject() << none << 400 << badRequest;

    QTest::newRow("updateInfo: a member renames") << kGroupMember << updateInfo << rename << none << 200 << ok;
    // Same request as in the row before; the switch set beforehand is what turns 200 into 403.
    QTest::newRow("updateInfo: a member renames where only admins may")
        << kGroupMember << updateInfo << rename << QStringList{u"onlyAdminCanRename"_s} << 403 << noRight;
    QTest::newRow("updateInfo: an admin renames where only admins may")
        << kGroupAdmin << updateInfo << rename << QStringList{u"onlyAdminCanRename"_s} << 200 << ok;
    QTest::newRow("updateInfo: a member's notice") << kGroupMember << updateInfo << notice << none << 403 << noRight;
    QTest::newRow("updateInfo: a member's switch")
        << kGroupMember << updateInfo << QJsonObject{{u"allowQrCodeJoin"_s, false}} << none << 403 << noRight;
    // The name alone would pass for a member. The switch beside it needs more rights, and the
    // request is refused as a whole, so the name must stay unchanged too.
    QTest::newRow("updateInfo: a member renames along with a switch")
        << kGroupMember << updateInfo << QJsonObject{{u"name"_s, u"新名字"_s}, {u"onlyAdminCanRename"_s, false}} << none
        << 403 << noRight;
    QTest::newRow("updateInfo: an admin's notice") << kGroupAdmin << updateInfo << notice << none << 200 << ok;
    QTest::newRow("updateInfo: the leader's switch")
        << kGroupLead << updateInfo << QJsonObject{{u"onlyAdminCanRename"_s, true}} << none << 200 << ok;
    // A notice must be an object with a text; this row and the next take away one and then the
    // other.
    QTest::newRow("updateInfo: a notice without text")
        << kGroupLead << updateInfo << QJsonObject{{u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}}}} << none << 400
        << badRequest;
    QTest::newRow("updateInfo: a notice as plain text")
        << kGroupLead << updateInfo << QJsonObject{{u"notice"_s, u"周五聚餐"_s}} << none << 400 << badRequest;
    // Answers 400 although the actor is a plain member, who gets 403 for a real switch: what the
    // request contains is judged before the rights to it.
    QTest::newRow("updateInfo: the leader is no setting")
        << kGroupMember << updateInfo << QJsonObject{{u"leader"_s, kGroupMember}} << none << 400 << badRequest;
    QTest::newRow("updateInfo: one who left") << kGroupFormer << updateInfo << rename << none << 403 << notMember;
    QTest::newRow("updateInfo: a dismissed group")
        << kGroupLead << updateInfo << rename << dismissed << 403 << dismissedText;

    QTest::newRow("addAdmin: by the leader")
        << kGroupLead << addAdmin << QJsonObject{{u"adminId"_s, kGroupMember}} << none << 200 << ok;
    QTest::newRow("addAdmin: by an admin")
        << kGroupAdmin << addAdmin << QJsonObject{{u"adminId"_s, kGroupMember}} << none << 403 << noRight;
    // The caller has the right in this row and the next, so the 400 comes from the target, who
    // must be a member other than the leader.
    QTest::newRow("addAdmin: the leader himself")
        << kGroupLead << addAdmin << QJsonObject{{u"adminId"_s, kGroupLead}} << none << 400 << badRequest;
    QTest::newRow("addAdmin: one who left")
        << kGroupLead << addAdmin << QJsonObject{{u"adminId"_s, kGroupFormer}} << none << 400 << badRequest;
    QTest::newRow("addAdmin: without adminId") << kGroupLead << addAdmin << QJsonObject() << none << 400 << badRequest;
    QTest::newRow("removeAdmin: by the leader")
        << kGroupLead << removeAdmin << QJsonObject{{u"adminId"_s, kGroupAdmin}} << none << 200 << ok;
    QTest::newRow("removeAdmin: by a member")
        << kGroupMember << removeAdmin << QJsonObject{{u"adminId"_s, kGroupAdmin}} << none << 403 << noRight;
    // A stranger has no record, so the answer is 404 before any question of rank.
    QTest::newRow("removeAdmin: by a stranger")
        << kGroupStranger << removeAdmin << QJsonObject{{u"adminId"_s, kGroupAdmin}} << none << 404 << unknown;

    QTest::newRow("transferOwner: by the leader")
        << kGroupLead << transfer << QJsonObject{{u"leader"_s, kGroupMember}} << none << 200 << ok;
    QTest::newRow("transferOwner: by an admin")
        << kGroupAdmin << transfer << QJsonObject{{u"leader"_s, kGroupAdmin}} << none << 403 << noRight;
    // As with administrators, the new leader must be a current member other than the present
    // leader.
    QTest::newRow("transferOwner: to a stranger")
        << kGroupLead << transfer << QJsonObject{{u"leader"_s, kGroupStranger}} << none << 400 << badRequest;
    QTest::newRow("transferOwner: to the leader himself")
        << kGroupLead << transfer << QJsonObject{{u"leader"_s, kGroupLead}} << none << 400 << badRequest;
    QTest::newRow("transferOwner: a dismissed group")
        << kGroupLead << transfer << QJsonObject{{u"leader"_s, kGroupMember}} << dismissed << 403 << dismissedText;

    QTest::newRow("dismiss: by the leader") << kGroupLead << dismiss << QJsonObject() << none << 200 << ok;
    QTest::newRow("dismiss: by an admin") << kGroupAdmin << dismiss << QJsonObject() << none << 403 << noRight;
    // The first dismissal comes from the preparation in permissions(), so the POST is the second
    // one.
    QTest::newRow("dismiss: twice") << kGroupLead << dismiss << QJsonObject() << dismissed << 403 << dismissedText;

    // Deleting and clearing act on the caller's own record, so one who left may still do so, and a
    // dismissed group does not stand in the way.
    QTest::newRow("delete: no record") << kGroupStranger << remove << QJsonObject() << none << 404 << unknown;
    QTest::newRow("delete: one who left") << kGroupFormer << remove << QJsonObject() << none << 200 << ok;
    QTest::newRow("delete: a dismissed group") << kGroupMember << remove << QJsonObject() << dismissed << 200 << ok;
    QTest::newRow("clear: no record") << kGroupStranger << clear << QJsonObject() << none << 404 << unknown;
    QTest::newRow("clear: a dismissed group") << kGroupMember << clear << QJsonObject() << dismissed << 200 << ok;

    // This path works without a record of the group; the body names the user who shared the code.
    QTest::newRow("joinByQrCode: a stranger") << kGroupStranger << qrJoin << shared << none << 200 << ok;
    QTest::newRow("joinByQrCode: a group closed to QR codes")
        << kGroupStranger << qrJoin << shared << QStringList{u"noQrJoin"_s} << 403 << u"该群不允许扫码进群"_s;
    // Having once been a member gives no way around the switch: one who left is treated like a
    // stranger here.
    QTest::newRow("joinByQrCode: one who left, closed to QR codes")
        << kGroupFormer << qrJoin << shared << QStringList{u"noQrJoin"_s} << 403 << u"该群不允许扫码进群"_s;
    // Someone already in the group is not joining it, so the switch does not matter and the call
    // succeeds.
    QTest::newRow("joinByQrCode: a member, closed to QR codes")
        << kGroupMember << qrJoin << shared << QStringList{u"noQrJoin"_s} << 200 << ok;
    QTest::newRow("joinByQrCode: a dismissed group")
        << kGroupStranger << qrJoin << shared << dismissed << 403 << dismissedText;
    // This path has its own text for a group that does not exist, different from the one the join
    // path gives.
    QTest::newRow("joinByQrCode: an unknown group")
        << kGroupStranger << qrJoin
        << QJsonObject{{u"conversationId"_s, u"g_none"_s}, {u"sharedUserId"_s, kGroupMember}} << none << 404
        << u"群聊不存在"_s;
}

// The reply's code and text; a refusal leaves the group and every record as they were.
void TestFakeChatGroups::permissions()
{
    QFETCH(QString, actor);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QStringList, beforehand);
    QFETCH(int, code);
    QFETCH(QString, message);
    FakeChatModel &model = m_f->routes.model();
    // The preparation calls the model directly as the leader. A default Change stands for an
    // accepted change, so a failed preparation stops the row instead of giving a misleading reply
    // later.
    if (beforehand.contains(u"peerIsAdmin"_s))
        QCOMPARE(model.setAdmin(kGroupLead, m_team, kGroupPeer, true), FakeChatModel::Change());
    if (beforehand.contains(u"onlyAdminCanRename"_s))
        QCOMPARE(model.updateInfo(kGroupLead, m_team, {{u"onlyAdminCanRename"_s, true}}), FakeChatModel::Change());
    if (beforehand.contains(u"noQrJoin"_s))
        QCOMPARE(model.updateInfo(kGroupLead, m_team, {{u"allowQrCodeJoin"_s, false}}), FakeChatModel::Change());
    // Comes last because a dismissed group refuses further changes to its info.
    if (beforehand.contains(u"dismissed"_s)) QCOMPARE(model.dismiss(kGroupLead, m_team), FakeChatModel::Change());
    // Three cases: a body with an id such as "g_none" goes out untouched, one without the key gets
    // the team's id, and one with a null loses the key altogether.
    if (!body.contains("conversationId"_L1))
        body.insert(u"conversationId"_s, m_team);
    else if (body.value("conversationId"_L1).isNull())
        body.remove(u"conversationId"_s);
    // After the step, a time stamped by a refused call would differ from those the preparation
    // left, and so show in the snapshot.
    m_clock->advance(kGroupsStepMs);
    // Taken after the preparation, whose own changes must not count as traces of the call.
    const QJsonObject before = snapshot();

    const QJsonObject reply = post(actor, path, body);

    QCOMPARE(reply[u"code"_s].toInt(), code);
    QCOMPARE(reply[u"message"_s].toString(), message);
    // Accepted calls are checked here for their reply alone; groupChangesReadBack() looks at what
    // they change.
    if (code != 200) QCOMPARE(snapshot(), before);
}

// "changed" and "statuses" hold just the differences from the fresh team. What a row leaves out
// must read back as it was before, so an unwanted side effect fails the row as well.
void TestFakeChatGroups::groupChangesReadBack_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");     // with the group's id as "conversationId"
    QTest::addColumn<QJsonObject>("changed");  // entries of the group's state that the change sets
    QTest::addColumn<QJsonObject>("statuses"); // record statuses that the change sets

    // The member already in the group is not added twice, and the others are appended in the order
    // of the request: lead, admin, member, peer, then newcomer, former. The former member's
    // existing record goes from "leave" back to "normal".
    QTest::newRow("invite a newcomer, one who left and a member")
        << kGroupAdmin << groupsPath(FakeChatRoutes::kJoinPath)
        << QJsonObject{{u"members"_s, groupsIds({kGroupNewcomer, kGroupFormer, kGroupMember})}}
        << QJsonObject{{u"members"_s,
                        groupsIds({kGroupLead, kGroupAdmin, kGroupMember, kGroupPeer, kGroupNewcomer, kGroupFormer})}}
        << QJsonObject{{kGroupNewcomer, u"normal"_s}, {kGroupFormer, u"normal"_s}};
    QTest::newRow("an admin removes a member")
        << kGroupAdmin << groupsPath(FakeChatRoutes::kLeavePath)
        << QJsonObject{{u"members"_s, groupsIds({kGroupMember})}}
        << QJsonObject{{u"members"_s, groupsIds({kGroupLead, kGroupAdmin, kGroupPeer})}}
        << QJsonObject{{kGroupMember, u"leave"_s}};
    // An administrator who leaves must vanish from "admins" as well as from "members".
    QTest::newRow("an admin leaves") << kGroupAdmin << groupsPath(FakeChatRoutes::kLeavePath)
                                     << QJsonObject{{u"members"_s, groupsIds({kGroupAdmin})}}
                                     << QJsonObject{{u"members"_s, groupsIds({kGroupLead, kGroupMember, kGroupPeer})},
                                                    {u"admins"_s, QJsonArray()}}
                                     << QJsonObject{{kGroupAdmin, u"leave"_s}};
    QTest::newRow("a second admin") << kGroupLead << groupsPath(FakeChatRoutes::kAddAdminPath)
                                    << QJsonObject{{u"adminId"_s, kGroupPeer}}
                                    << QJsonObject{{u"admins"_s, groupsIds({kGroupAdmin, kGroupPeer})}}
                                    << QJsonObject();
    QTest::newRow("no admin left") << kGroupLead << groupsPath(FakeChatRoutes::kRemoveAdminPath)
                                   << QJsonObject{{u"adminId"_s, kGroupAdmin}}
                                   << QJsonObject{{u"admins"_s, QJsonArray()}} << QJsonObject();
    // "leader" and "userId" move together, and the new leader is no longer listed among the
    // administrators. "members" is left out of the row, so the old leader must still be in the
    // group.
    QTest::newRow("the admin becomes leader")
        << kGroupLead << groupsPath(FakeChatRoutes::kTransferOwnerPath) << QJsonObject{{u"leader"_s, kGroupAdmin}}
        << QJsonObject{{u"leader"_s, kGroupAdmin}, {u"userId"_s, kGroupAdmin}, {u"admins"_s, QJsonArray()}}
        << QJsonObject();
    // The status that changes is the one in the group's info. The users' records keep their own,
    // hence no entries in the last column.
    QTest::newRow("dismissed") << kGroupLead << groupsPath(FakeChatRoutes::kDismissPath) << QJsonObject()
                               << QJsonObject{{u"status"_s, u"dismissed"_s}} << QJsonObject();
    const QJsonObject notice{{u"objectId"_s, u"n-1"_s}, {u"text"_s, u"周五聚餐"_s}};
    QTest::newRow("notice, name and switch by an admin")
        << kGroupAdmin << groupsPath(FakeChatRoutes::kUpdateInfoPath)
        << QJsonObject{{u"notice"_s, notice}, {u"name"_s, u"周末组"_s}, {u"allowQrCodeJoin"_s, false}}
        << QJsonObject{{u"notice"_s, notice}, {u"name"_s, u"周末组"_s}, {u"allowQrCodeJoin"_s, false}} << QJsonObject();
}

// Each user reads the change through "conversation/get" and "conversation/getMembers",
// and every record of the group comes again in an incremental list.
void TestFakeChatGroups::groupChangesReadBack()
{
    QFETCH(QString, actor);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QJsonObject, changed);
    QFETCH(QJsonObject, statuses);
    // Read before the POST, then overlaid with the row's changes to give the full state that every
    // holder of a record must see.
    QJsonObject expected = groupsState(recordOf(kGroupLead, m_team)[u"info"_s].toObject());
    for (auto entry = changed.begin(); entry != changed.end(); ++entry)
        expected.insert(entry.key(), entry.value());
    // The state init() leaves behind. Null stands for a user who has no record at all, as opposed
    // to one whose record says "leave".
    QJsonObject expectedStatuses{{kGroupLead, u"normal"_s},         {kGroupAdmin, u"normal"_s},
                                 {kGroupMember, u"normal"_s},       {kGroupPeer, u"normal"_s},
                                 {kGroupFormer, u"leave"_s},        {kGroupStranger, QJsonValue::Null},
                                 {kGroupNewcomer, QJsonValue::Null}};
    for (auto entry = statuses.begin(); entry != statuses.end(); ++entry)
        expectedStatuses.insert(entry.key(), entry.value());
    // Noted before the step: with the clock at 08:00:01 here, the change happens at 08:00:02 and
    // so falls after the instant the lists are asked from.
    const QDateTime before = m_clock->instant();
    m_clock->advance(kGroupsStepMs);
    body.insert(u"conversationId"_s, m_team);

    const QJsonObject reply = post(actor, path, body);
    QCOMPARE(reply[u"code"_s].toInt(), 200);

    for (const QString &user : kGroupUsers) {
        const QJsonObject record = recordOf(user, m_team);
        // An empty record is turned into an explicit null. A record that exists but lacks "status"
        // gives an undefined value instead, which does not match the null and fails the check.
        const QJsonValue status = record.isEmpty() ? QJsonValue(QJsonValue::Null) : record[u"status"_s];
        QVERIFY2(status == expectedStatuses.value(user), qPrintable(user));
        if (record.isEmpty()) continue;
        // Also holds for a user who has just been removed: their record shows the group's new
        // state, with themselves no longer among the members.
        QCOMPARE(groupsState(record[u"info"_s].toObject()), expected);
        // Whoever holds a record hears of the change, also one who left.
        QVERIFY2(listedSince(user, before).contains(record[u"objectId"_s].toString()), qPrintable(user));
    }
    // The leader at the start can ask in every row, since no row takes them out of the group and a
    // dismissed group still answers.
    const QJsonObject members =
        post(kGroupLead, groupsPath(FakeChatRoutes::kGetMembersPath), {{u"conversationId"_s, m_team}});
    QCOMPARE(QJsonArray::fromStringList(groupsObjectIds(members[u"data"_s].toArray())),
             expected[u"members"_s].toArray());
}

// A user's own settings, clearing and deletion touch their record alone.
void TestFakeChatGroups::ownRecordChanges()
{
    FakeChatModel &model = m_f->routes.model();
    // The two messages are one step apart so that their order in the history is settled by time.
    model.addTextMessage(m_team, kGroupLead, u"早"_s);
    m_clock->advance(kGroupsStepMs);
    model.addTextMessage(m_team, kGroupPeer, u"早上好"_s);
    // The record's id is used for the member's own calls below; the check makes sure it is not
    // simply the group's id, or those calls would prove nothing.
    const QString own = recordOf(kGroupMember, m_team)[u"objectId"_s].toString();
    QVERIFY(!own.isEmpty() && own != m_team);
    // Gives the texts newest first, as the comparison with the leader's history further down
    // shows. A null "lastCreatedAt" means there is no earlier page to go on from.
    const auto history = [&](const QString &user) {
        const QJsonObject reply = post(user, groupsPath(FakeChatRoutes::kLoadListPath),
                                       {{u"conversationId"_s, m_team}, {u"lastCreatedAt"_s, QJsonValue::Null}});
        QStringList texts;
        for (const QJsonValue &message : reply[u"data"_s][u"array"_s].toArray())
            texts.append(message[u"content"_s][u"text"_s].toString());
        return texts;
    };
    // Sends the record's id as "conversationId", where recordOf() and history() use the group's,
    // so both forms are exercised. Returns the code alone.
    const auto ownCall = [&](const char *path, QJsonObject body = {}) {
        body.insert(u"conversationId"_s, own);
        return post(kGroupMember, groupsPath(path), body)[u"code"_s].toInt();
    };

    // Settings: by the record's own id, seen by its owner only.
    QDateTime before = m_clock->instant();
    m_clock->advance(kGroupsStepMs);
    QCOMPARE(ownCall(FakeChatRoutes::kUpdateConversationPath, {{u"isTop"_s, true}, {u"remark"_s, u"老同学"_s}}), 200);
    const QJsonObject updated = recordOf(kGroupMember, m_team);
    QCOMPARE(updated[u"isTop"_s], QJsonValue(true));
    QCOMPARE(updated[u"remark"_s], QJsonValue(u"老同学"_s));
    // The remark is kept beside the group's name and does not replace it.
    QCOMPARE(updated[u"info"_s][u"name"_s], QJsonValue(u"team"_s));
    QVERIFY(!recordOf(kGroupLead, m_team).contains("remark"_L1));
    // Compared as a whole list, so no other record may come along.
    QCOMPARE(listedSince(kGroupMember, before), QStringList{own});
    // The leader's record of the same group must not count as changed by someone else's settings.
    QCOMPARE(listedSince(kGroupLead, before), QStringList());

    // Clearing: the history so far is gone for the member alone; later messages show.
    before = m_clock->instant();
    m_clock->advance(kGroupsStepMs);
    QCOMPARE(ownCall(FakeChatRoutes::kClearConversationPath), 200);
    // Clearing deletes no messages; it stamps the record with the current time. The messages from
    // 08:00:01 and 08:00:02 lie before the stamp at 08:00:04 and are hidden from this member.
    QCOMPARE(recordOf(kGroupMember, m_team)[u"deleteAt"_s],
             QJsonValue(IsoDateTime::fromDateTime(m_clock->instant()).toString()));
    QCOMPARE(history(kGroupMember), QStringList());
    QCOMPARE(history(kGroupLead), (QStringList{u"早上好"_s, u"早"_s}));
    QCOMPARE(listedSince(kGroupMember, before), QStringList{own});
    // Without this step the next message would carry the same time as the clearing, and whether it
    // shows would hang on that tie.
    m_clock->advance(kGroupsStepMs);
    model.addTextMessage(m_team, kGroupPeer, u"有人吗"_s);
    QCOMPARE(history(kGroupMember), QStringList{u"有人吗"_s});

    // Deletion: the member's record is gone, the others' stay.
    QCOMPARE(ownCall(FakeChatRoutes::kDeleteConversationPath), 200);
    QCOMPARE(recordOf(kGroupMember, m_team), QJsonObject());
    // Even a list from a year before the start leaves the record out, so deletion does not come
    // back as a change.
    QCOMPARE(listedSince(kGroupMember, kGroupsStart.addYears(-1)), QStringList());
    QVERIFY(!recordOf(kGroupLead, m_team).isEmpty());
    QVERIFY(!recordOf(kGroupPeer, m_team).isEmpty());
    // The record's id leads nowhere once the record is deleted, so a second attempt is answered
    // like an unknown conversation.
    QCOMPARE(ownCall(FakeChatRoutes::kDeleteConversationPath), 404);
}

// A record every user reads as their own (older tests' single user): the
// info's "members" decide who is in, "userId" names the leader of an info
// without "leader", and changes by one member leave the others' view alone.
void TestFakeChatGroups::sharedRecordStandsForEveryone()
{
    // "c_shared" is the id of the record and "g_shared" that of the group. The first is what lists
    // return, the second is what the calls below send.
    QJsonObject shared = FakeChatRoutes::conversationRecord(u"c_shared"_s, u"g_shared"_s, kGroupsStart);
    QJsonObject info = shared[u"info"_s].toObject();
    info.insert(u"userId"_s, kGroupLead);
    info.insert(u"members"_s, groupsIds({kGroupLead, kGroupMember}));
    shared.insert(u"info"_s, info);
    m_f->routes.addConversation(shared);
    // Returns code and text together, so that one comparison tells the two kinds of 403 apart: not
    // a member, and a member without the right.
    const auto call = [&](const QString &user, const char *path, QJsonObject body) {
        body.insert(u"conversationId"_s, u"g_shared"_s);
        const QJsonObject reply = post(user, groupsPath(path), body);
        return std::pair{reply[u"code"_s].toInt(), reply[u"message"_s].toString()};
    };
    // Lists everything since a year before the start and drops the user's team record, so that
    // what remains comes from the shared group.
    const auto recordIds = [&](const QString &user) {
        QStringList ids = listedSince(user, kGroupsStart.addYears(-1));
        ids.removeAll(recordOf(user, m_team)[u"objectId"_s].toString());
        return ids;
    };

    // Read as everyone's, but only the listed are members.
    QCOMPARE(call(kGroupPeer, FakeChatRoutes::kGetMembersPath, {}), std::pair(403, u"不是群成员"_s));
    // The member is in "members" but is not the user "userId" names, so the refusal is about rank
    // and not about membership.
    QCOMPARE(call(kGroupMember, FakeChatRoutes::kDismissPath, {}), std::pair(403, u"无权限"_s));

    // The leader removes the member: the record everyone reads stays "normal".
    QCOMPARE(call(kGroupLead, FakeChatRoutes::kLeavePath, {{u"members"_s, groupsIds({kGroupMember})}}),
             std::pair(200, u"success"_s));
    // With one record standing for all users, a "leave" written for the removed member would show
    // the leader as gone too.
    QCOMPARE(recordOf(kGroupLead, u"g_shared"_s)[u"status"_s], QJsonValue(u"normal"_s));
    QCOMPARE(recordOf(kGroupLead, u"g_shared"_s)[u"info"_s][u"members"_s], QJsonValue(groupsIds({kGroupLead})));
    // The record still says "normal", so this refusal can come just from the info's member list.
    QCOMPARE(call(kGroupMember, FakeChatRoutes::kGetMembersPath, {}), std::pair(403, u"不是群成员"_s));

    // Invited back, the member reads the shared record again, no second one.
    QCOMPARE(call(kGroupLead, FakeChatRoutes::kJoinPath, {{u"members"_s, groupsIds({kGroupMember})}}),
             std::pair(200, u"success"_s));
    // An exact comparison: a private record created by the invitation would appear here as a
    // second id.
    QCOMPARE(recordIds(kGroupMember), QStringList{u"c_shared"_s});
    QCOMPARE(call(kGroupMember, FakeChatRoutes::kGetMembersPath, {}), std::pair(200, u"success"_s));
}

// "told" lists everyone who must hear of the recall; the test requires silence from all the other
// users, so each row checks both sides.
void TestFakeChatGroups::recallReachesMembers_data()
{
    QTest::addColumn<QString>("conversation"); // "team", or an id as it stands
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("revoker");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("told"); // the users whose sockets get the recall

    // The session that recalled changed its own copy: its socket hears nothing.
    const QStringList teamNow{kGroupLead, kGroupAdmin, kGroupPeer};
    QTest::newRow("group: its other members, not one who left nor a stranger")
        << u"team"_s << kGroupMember << kGroupMember << 200 << teamNow;
    // The id is worked out from the two users, so the row needs no conversation set up for it
    // beforehand.
    QTest::newRow("one-to-one: the peer") << getSingleConversationInfoId(kGroupPeer, kGroupMember) << kGroupMember
                                          << kGroupMember << 200 << QStringList{kGroupPeer};
    // The test opens one socket for each user, and the owner's belongs to the session that
    // recalls, so here nobody is left to tell.
    QTest::newRow("file transfer: only the owner's other devices")
        << getFileConversationId(kGroupMember) << kGroupMember << kGroupMember << 200 << QStringList();
    // Leading the group gives no right to recall another's message.
    QTest::newRow("someone else's message: nobody") << u"team"_s << kGroupMember << kGroupLead << 403 << QStringList();
}

// The recalled message as stored reaches the members' sockets, but for the
// session that recalled it, and nobody else's.
void TestFakeChatGroups::recallReachesMembers()
{
    QFETCH(QString, conversation);
    QFETCH(QString, sender);
    QFETCH(QString, revoker);
    QFETCH(int, code);
    QFETCH(QStringList, told);
    if (conversation == u"team"_s) conversation = m_team;
    PushedSockets sockets;
    // All seven users connect, also those who should hear nothing, because silence can be checked
    // just on an open socket. They connect before the recall, so none can miss it.
    for (const QString &user : kGroupUsers) {
        auto socket = PushedSocket::open(m_f->session.server, m_f->session.endpoint,
                                         *m_f->session.server.session(GroupChatFixture::tokenOf(user)));
        QVERIFY2(socket, qPrintable(user));
        sockets.emplace(user, std::move(socket));
    }
    // The message is put into the model directly; the recall is the one chat call under test.
    const QString messageId =
        m_f->routes.model().addTextMessage(conversation, sender, u"说错了"_s)[u"objectId"_s].toString();

    const QJsonObject reply = post(revoker, groupsPath(FakeChatRoutes::kRevokePath),
                                   {{u"conversationId"_s, conversation}, {u"messageId"_s, messageId}});
    QCOMPARE(reply[u"code"_s].toInt(), code);

    // A marker after the recall: once every socket has it, whatever came before has arrived.
    const QJsonObject marker = FakeServerFrames::error(1, u"settled"_s);
    m_f->session.endpoint.sendFrame(marker);
    QVERIFY(waitUntil(
        [&] {
            // The check for an empty list must come first, as last() needs at least one element.
            // Frames are read with the session of the socket they arrived on, and the marker has
            // to be the latest one.
            return std::all_of(sockets.cbegin(), sockets.cend(), [&](const auto &entry) {
                const auto &pushed = entry.second;
                return !pushed->texts.isEmpty() && pushedFrame(pushed->texts.last(), pushed->session) == marker;
            });
        },
        5000));
    // The message stays in the store whether or not the recall was accepted, so it can be read
    // back for the refused row too.
    const QJsonObject stored = *m_f->routes.model().message(conversation, messageId);
    if (code == 200) {
        QCOMPARE(stored[u"content"_s][u"type"_s], QJsonValue(u"system"_s));
        QCOMPARE(stored[u"isRevoked"_s], QJsonValue(true));
        // The visible content becomes a system message, while the text as sent is kept here.
        QCOMPARE(stored[u"originalContent"_s], QJsonValue(u"说错了"_s));
    }
    for (const auto &[user, pushed] : sockets) {
        const QList<QJsonObject> recalls = pushed->framesOfType(u"messageRecalled"_s);
        if (!told.contains(user)) {
            QVERIFY2(recalls.isEmpty(), qPrintable(user));
            continue;
        }
        // Exactly one: a recall pushed twice to the same user is as wrong as none.
        QVERIFY2(recalls.size() == 1, qPrintable(user));
        // The push carries the message as stored after the recall, so clients get the new content
        // and need not fetch it again.
        QCOMPARE(recalls.first()[u"data"_s].toObject(), stored);
    }
}

// The test class is declared in a source file and not in a header, so its generated meta-object
// code is brought in by the .moc include below.
BREVANT_TEST_GUILESS_MAIN(TestFakeChatGroups)
#include "tst_fake_chat_groups.moc"
