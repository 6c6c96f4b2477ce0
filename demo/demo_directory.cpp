/*
 * Fills the fake server's user, contact and chat stores with demo data, dated backwards from one
 * start time. The tables hold the data and addDemoDirectory() turns them into JSON records. People
 * come first, because the group, the contact cards and some friend requests rely on the accounts
 * and contacts made from them. The cards then replace some of those contacts with fuller ones, and
 * the friend requests come last.
 */
#include "demo_directory.h"

#include "core/models/iso_date_time.h"
#include "fake_chat_routes.h"
#include "fake_contact_routes.h"
#include "fake_user_routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const auto kDirectoryOwnerId = u"u-demo"_s;
const auto kLunchInfoId = u"g-demo-lunch"_s;

// One row becomes an account, a user record and a contact. The id doubles as the account name and,
// after "c-", as the contact's id, so it has to be unique in the table.
struct DirectoryPerson
{
    QString id;
    QString nickname;
    QString remarkName;
    QString signature;
};

const QList<DirectoryPerson> &directoryPeople()
{
    // Built on the first call and shared afterwards. The last row has neither nickname nor remark,
    // which gives the demo a contact without any name to show.
    static const QList<DirectoryPerson> people{
        {u"u-anqi"_s, u"安琪"_s, {}, u"今天也要元气满满"_s},
        {u"u-baixue"_s, u"白雪"_s, {}, {}},
        {u"u-caiming"_s, u"蔡明"_s, {}, u"出差中，消息晚回"_s},
        {u"u-dengchao"_s, u"邓超"_s, {}, {}},
        {u"u-fangyuan"_s, u"方圆"_s, {}, {}},
        {u"u-gaoxiang"_s, u"高翔"_s, {}, u"专注前端十年"_s},
        {u"u-guojing"_s, u"郭靖"_s, {}, {}},
        {u"u-hejing"_s, u"何静"_s, u"人事何姐"_s, {}},
        {u"u-huanglei"_s, u"黄磊"_s, {}, {}},
        {u"u-jiangtao"_s, u"江涛"_s, {}, {}},
        {u"u-kongliang"_s, u"孔亮"_s, {}, u"测试一切"_s},
        {u"u-liuyang"_s, u"刘洋"_s, {}, {}},
        {u"u-luolan"_s, u"罗兰"_s, {}, {}},
        {u"u-majun"_s, u"马骏"_s, {}, {}},
        {u"u-ningjing"_s, u"宁静"_s, {}, u"宁静致远"_s},
        {u"u-ouyangxue"_s, u"欧阳雪"_s, u"设计部欧阳"_s, {}},
        {u"u-panyue"_s, u"潘越"_s, {}, {}},
        {u"u-qiancheng"_s, u"钱程"_s, {}, {}},
        {u"u-renying"_s, u"任盈"_s, {}, {}},
        {u"u-sunyue"_s, u"孙悦"_s, u"财务孙姐"_s, u"报销请走审批"_s},
        {u"u-songjia"_s, u"宋佳"_s, {}, {}},
        {u"u-tangning"_s, u"唐宁"_s, {}, {}},
        {u"u-wudi"_s, u"吴迪"_s, {}, {}},
        {u"u-xieting"_s, u"谢霆"_s, {}, {}},
        {u"u-xujing"_s, u"徐静"_s, {}, u"在开会"_s},
        {u"u-yangfan"_s, u"杨帆"_s, {}, {}},
        {u"u-yeqing"_s, u"叶青"_s, {}, {}},
        {u"u-zhoujie"_s, u"周杰"_s, {}, {}},
        {u"u-zhulin"_s, u"朱琳"_s, {}, {}},
        {u"u-alice"_s, u"Alice Wong"_s, {}, u"Product @ Brevant"_s},
        {u"u-bob"_s, u"bob"_s, {}, {}},
        {u"u-emma"_s, u"Emma"_s, {}, {}},
        {u"u-kevin"_s, u"Kevin Li"_s, u"李工"_s, {}},
        {u"u-tom"_s, u"Tom"_s, {}, {}},
        {u"u-support8"_s, u"8号技术支持"_s, {}, u"工作日 9:00-18:00 在线"_s},
        {u"u-nameless"_s, QString(), {}, {}},
    };
    return people;
}

// Rows run from oldest to newest, so minutesAgo has to fall from row to row: the loop that adds
// them takes the first row as the start of the talk and the last as its latest message.
struct LunchLine
{
    QString from;
    int minutesAgo;
    QString text;
};

// Yesterday's lunch plans; all read.
const QList<LunchLine> &lunchTalk()
{
    static const QList<LunchLine> lines{
        {u"u-anqi"_s, 1500, u"明天中午去新开的面馆吗？"_s},
        {u"u-baixue"_s, 1495, u"好呀，十二点楼下见。"_s},
        {kDirectoryOwnerId, 1490, u"算我一个。"_s},
        {u"u-caiming"_s, 1480, u"我出差，下次再约！"_s},
    };
    return lines;
}

// Notes the demo user keeps on a few contacts, and their public profiles, for the contact card.
struct DirectoryCard
{
    // Must be the id of a row in directoryPeople(): the account and the contact made from that row
    // are dereferenced without a check.
    QString id;
    FakeContactRoutes::ContactNotes notes;
    int gender;
    // Left out of the profile when empty, as for u-gaoxiang; the region is written in any case.
    QString phone;
    QString region;
};

const QList<DirectoryCard> &directoryCards()
{
    static const QList<DirectoryCard> cards{
        {u"u-hejing"_s,
         {.phones = QStringList{u"13911112222"_s, u"021-5566 7788"_s},
          .tags = QStringList{u"同事"_s, u"人事"_s},
          .memo = u"入职手续找她"_s},
         1,
         u"13911112222"_s,
         u"上海"_s},
        {u"u-kevin"_s, {.tags = QStringList{u"同事"_s}}, 0, u"13700001111"_s, u"深圳"_s},
        {u"u-gaoxiang"_s, {}, 2, QString(), u"北京"_s},
        {u"u-sunyue"_s,
         {.phones = QStringList{u"13566667777"_s, u"010-8899 0011"_s, u"8001"_s},
          .tags = QStringList{u"同事"_s, u"财务"_s},
          .memo = u"每月 25 日前交报销单\n发票抬头找她确认"_s},
         1,
         u"13566667777"_s,
         u"北京"_s},
        // Blocked: the settings page shows the switch on.
        {u"u-ouyangxue"_s,
         {.phones = QStringList{u"18600001234"_s},
          .tags = QStringList{u"设计"_s},
          .memo = u"只在工作日联系"_s,
          .isBlocked = true},
         1,
         u"18600001234"_s,
         u"杭州"_s},
    };
    return cards;
}

// Friend requests of every status, both ways, all older than the demo's
// pending request from a stranger (赵磊), which stays the one to answer.
// `fromDemo` requests go out from the demo user; `withUser` false leaves the
// sender's record out.
struct DirectoryRequest
{
    QString id;
    QString peerId;
    // The name as the request shows it. An empty one also keeps the peer out of the user records.
    QString peerNickname;
    bool fromDemo;
    QString status;
    int minutesAgo;
    QStringList greetings; // alternating, the sender's first
    bool withUser = true;
};

const QList<DirectoryRequest> &directoryRequests()
{
    static const QList<DirectoryRequest> requests{
        {u"fr-demo-chenchen"_s,
         u"u-chenchen"_s,
         u"陈晨"_s,
         false,
         u"accepted"_s,
         35,
         {u"你好，我是市场部的陈晨"_s, u"你好，有什么事吗？"_s, u"想请教一下报销流程，加个好友方便联系"_s}},
        {u"fr-demo-liu"_s, u"u-liuxiaobei"_s, u"小刘（旧名）"_s, true, u"pending"_s, 45, {u"我是演示用户"_s}},
        {u"fr-demo-anqi"_s, u"u-anqi"_s, u"安琪"_s, false, u"accepted"_s, 2000, {u"我是安琪"_s}},
        {u"fr-demo-zhangfei"_s, u"u-zhangfei"_s, u"张飞"_s, true, u"rejected"_s, 3000, {u"你好"_s}},
        {u"fr-demo-gaoxiang"_s, u"u-gaoxiang"_s, u"高翔"_s, false, u"normal"_s, 4000, {}},
        {u"fr-demo-old"_s, u"u-lvbu"_s, u"吕布"_s, false, u"expired"_s, 5000, {u"很久以前的请求"_s}},
        {u"fr-demo-ghost"_s, u"u-ghost"_s, QString(), false, u"rejected"_s, 90, {u"（发件人资料缺失）"_s}, false},
    };
    return requests;
}
} // namespace

// The demo user's account must already be in `users`, since its record is read unchecked for the
// group and for the requests.
void addDemoDirectory(FakeUserRoutes &users, FakeContactRoutes &contacts, FakeChatRoutes &chat, const QDateTime &start)
{
    // An age of 45 gives the start time less 2700 seconds. `start` is held by reference, which is
    // enough because the lambda never leaves this function.
    const auto minutesAgo = [&start](int minutes) {
        return IsoDateTime::fromDateTime(start.addSecs(-60 * minutes)).toString();
    };
    // Each contact is dated one minute before the previous one: u-anqi 700 minutes ago, u-baixue
    // 701, and so on. The creation times are thus distinct and follow the table's order.
    int age = 700;
    for (const DirectoryPerson &person : directoryPeople()) {
        // An account for the name in chats; nobody signs in as them.
        users.addAccount({.objectId = person.id,
                          .account = person.id,
                          .password = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .nickname = person.nickname});
        // The account has to be added first, as the lookup is dereferenced at once. The signature
        // is not among the account's fields above, so it is put into the JSON here.
        QJsonObject user = users.userJson(*users.account(person.id));
        if (!person.signature.isEmpty()) user.insert(u"signature"_s, person.signature);
        contacts.addUser(user);
        FakeContactRoutes::ContactNotes notes;
        // The note stays unset, rather than set to an empty string, when the table has no remark.
        if (!person.remarkName.isEmpty()) notes.remarkName = person.remarkName;
        QJsonObject contact = FakeContactRoutes::withNotes(
            FakeContactRoutes::contactRecord(u"c-"_s + person.id, person.id, person.nickname, minutesAgo(age++)),
            notes);
        contact.insert(u"user"_s, user);
        contacts.addContact(contact);
    }

    // The second group: the demo user and three of the new contacts.
    const QStringList members{kDirectoryOwnerId, u"u-anqi"_s, u"u-baixue"_s, u"u-caiming"_s};
    FakeChatModel &model = chat.model();
    QJsonObject first;
    QJsonObject newest;
    for (qsizetype i = 0; i < lunchTalk().size(); ++i) {
        const LunchLine &line = lunchTalk()[i];
        // Message ids count from 1, "m-g-demo-lunch-1" to "m-g-demo-lunch-4". The object that
        // addMessage() returns is kept, so after the loop `newest` is the last row's message and
        // `first` the first row's.
        newest =
            model.addMessage(QJsonObject{{u"objectId"_s, u"m-%1-%2"_s.arg(kLunchInfoId).arg(i + 1)},
                                         {u"createdAt"_s, minutesAgo(line.minutesAgo)},
                                         {u"userId"_s, line.from},
                                         {u"conversationId"_s, kLunchInfoId},
                                         {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, line.text}}}});
        if (i == 0) first = newest;
    }
    // The parsed time is dereferenced unchecked. That relies on createdAt coming from minutesAgo()
    // and on lunchTalk() having at least one row; with none, both messages would be empty objects.
    const auto timeOf = [](const QJsonObject &message) {
        return *IsoDateTime::parse(message.value(u"createdAt"_s).toString());
    };
    // The range given for each member, senders included, spans the whole talk from the first
    // message to the newest.
    for (const QString &member : members)
        model.markRead(member, kLunchInfoId, timeOf(first), first.value(u"objectId"_s).toString(), timeOf(newest),
                       newest.value(u"objectId"_s).toString());

    // The record's id joins the group and its owner: "g-demo-lunch_u-demo". The record is created
    // with the start time, so updatedAt is then moved back to the last message, 1480 minutes
    // earlier, here and in the nested info.
    QJsonObject record =
        FakeChatRoutes::conversationRecord(kLunchInfoId + u"_"_s + kDirectoryOwnerId, kLunchInfoId, start);
    record.insert(u"updatedAt"_s, newest.value(u"createdAt"_s));
    record.insert(u"userId"_s, kDirectoryOwnerId);
    // This is a copy, as QJsonObject has value semantics: the changes below count only once it is
    // inserted into the record again.
    QJsonObject info = record.value(u"info"_s).toObject();
    info.insert(u"name"_s, u"午餐小分队"_s);
    info.insert(u"userId"_s, u"u-anqi"_s);
    info.insert(u"leader"_s, u"u-anqi"_s);
    info.insert(u"updatedAt"_s, newest.value(u"createdAt"_s));
    info.insert(u"members"_s, QJsonArray::fromStringList(members));
    QJsonArray memberRecords;
    for (const QString &member : members)
        memberRecords.append(users.userJson(*users.account(member)));
    info.insert(u"users"_s, memberRecords);
    info.insert(u"lastMessage"_s, newest);
    record.insert(u"info"_s, info);
    chat.addConversation(record);

    for (const DirectoryCard &card : directoryCards()) {
        // A new record taken from the account, with the profile fields laid over it. The same
        // object goes into the user records and into the contact, so both show one profile.
        QJsonObject user = users.userJson(*users.account(card.id));
        user.insert(u"gender"_s, card.gender);
        if (!card.phone.isEmpty()) user.insert(u"phone"_s, card.phone);
        user.insert(u"region"_s, card.region);
        contacts.addUser(user);
        // The same contact id: the record is replaced in place.
        QJsonObject contact = FakeContactRoutes::withNotes(*contacts.contact(u"c-"_s + card.id), card.notes);
        contact.insert(u"user"_s, user);
        contacts.addContact(contact);
    }

    const QJsonObject me = users.userJson(*users.account(kDirectoryOwnerId));
    for (const DirectoryRequest &request : directoryRequests()) {
        // Built for every request, though not always added as a user: u-anqi and u-gaoxiang have
        // accounts from the first loop, and u-ghost has no nickname. For u-liuxiaobei the request
        // keeps the old name from this object, while a lookup finds the new one.
        const QJsonObject peer{
            {u"objectId"_s, request.peerId}, {u"nickname"_s, request.peerNickname}, {u"avatar"_s, QString()}};
        // Strangers are found by "contact/get"; 小刘 has renamed himself since his request.
        if (!users.account(request.peerId) && !request.peerNickname.isEmpty())
            contacts.addUser(request.peerId == u"u-liuxiaobei"_s ? QJsonObject{{u"objectId"_s, request.peerId},
                                                                               {u"nickname"_s, u"刘小北"_s},
                                                                               {u"avatar"_s, QString()},
                                                                               {u"region"_s, u"杭州"_s},
                                                                               {u"signature"_s, u"新名字，新开始"_s}}
                                                                 : peer);
        const QString from = request.fromDemo ? kDirectoryOwnerId : request.peerId;
        QJsonObject record = FakeContactRoutes::friendRequestRecord(
            request.id, from, request.fromDemo ? request.peerId : kDirectoryOwnerId, request.status,
            minutesAgo(request.minutesAgo));
        // Even positions belong to the request's sender and odd ones to its receiver. For
        // fr-demo-chenchen, messages 0 and 2 are from u-chenchen and message 1 is from u-demo.
        QJsonArray greetings;
        for (qsizetype i = 0; i < request.greetings.size(); ++i)
            greetings.append(
                QJsonObject{{u"userId"_s, i % 2 == 0 ? from : (request.fromDemo ? request.peerId : kDirectoryOwnerId)},
                            {u"message"_s, request.greetings.at(i)}});
        record.insert(u"messages"_s, greetings);
        // "user" holds the sender and "toUser" the receiver, whichever side the demo user is on.
        // Only fr-demo-ghost goes without "user", and it still names its receiver.
        const QJsonObject sender = request.fromDemo ? me : peer;
        const QJsonObject receiver = request.fromDemo ? peer : me;
        if (request.withUser) record.insert(u"user"_s, sender);
        record.insert(u"toUser"_s, receiver);
        contacts.addFriendRequest(record);
    }
}
