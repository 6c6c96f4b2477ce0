/*
 * Fills a fake server with a demo account, its colleagues, chats, devices and announcements, and
 * then starts it. The constructor does all the filling, in an order that matters, and start()
 * opens the port and brings up the call parts afterwards. Scripted chats are lists of lines with
 * ages in minutes; addConversations() turns them into stored messages, read marks and conversation
 * records, and addQuoteReplies() then searches the stored messages for some to answer. Chat,
 * contact and device times count back from m_start, announcement times from the current time.
 */
#include "demo_server.h"

#include "core/models/iso_date_time.h"
#include "demo_avatar.h"
#include "demo_directory.h"
#include "demo_files.h"
#include "demo_media.h"
#include "demo_strangers.h"
#include "demo_tags.h"
#include "fake_mixed_conversation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The ids below contain this one as plain text, and the header hands the same literal to m_drive,
// so a change here has to be made in those places too.
const auto kDemoUserId = u"u-demo"_s;
const auto kSingleInfoId = u"sc_u-demo_u-zhangwei"_s;
const auto kGroupInfoId = u"g-demo-project"_s;
const auto kFileInfoId = u"file_u-demo"_s;
const auto kMixedInfoId = u"g-demo-mixed"_s;
constexpr int kMixedMessageCount = 300;

// The demo account and its colleagues; each picture shows `glyph` on `color`.
struct DemoPerson
{
    // Also the colleague's account name, and the part of the picture's path that tells people
    // apart.
    QString id;
    QString nickname;
    QString glyph;
    QColor color;
};

// The demo user has to stay first: addPeople() makes contacts of everyone from the second entry
// on.
const QList<DemoPerson> &demoPeople()
{
    static const QList<DemoPerson> people{
        {kDemoUserId, u"演示用户"_s, u"演"_s, QColor(0x5B, 0x8F, 0xF9)},
        {u"u-zhangwei"_s, u"张伟"_s, u"伟"_s, QColor(0xF6, 0xA7, 0x16)},
        {u"u-wangfang"_s, u"王芳"_s, u"芳"_s, QColor(0xE8, 0x68, 0x4A)},
        {u"u-lina"_s, u"李娜"_s, u"娜"_s, QColor(0x3B, 0xB2, 0x7E)},
        {u"u-chen"_s, u"Chen Jie"_s, u"CJ"_s, QColor(0x92, 0x70, 0xCA)},
    };
    return people;
}

// The server path of a demo picture, as records carry it.
QString avatarPath(const QString &id)
{
    // Records hold this path without the `file/` that the routes put before it: `u-lina` gives
    // avatar/u-lina.png, which is served at file/avatar/u-lina.png.
    return u"avatar/"_s + id + u".png"_s;
}

// One line of a demo conversation: who wrote it, how long before the server
// started, and the earlier line (by its place in the list) it replies to.
struct DemoLine
{
    QString from;
    // Falls from line to line, as the lists run from oldest to newest; addLines() takes the last
    // line as the newest message without comparing times.
    int minutesAgo;
    QString text;
    // Counts from zero and has to point to an earlier line, because addLines() looks it up among
    // the lines already stored. In the group chat the fifth line has 3 and so quotes the fourth,
    // the one about the login fix.
    std::optional<int> replyTo;
};

// The one-to-one chat with 张伟: the last two lines are his and unread.
const QList<DemoLine> &singleChat()
{
    static const QList<DemoLine> lines{
        {u"u-zhangwei"_s, 182, u"早上好，评审材料我放到共享目录了。"_s, {}},
        {kDemoUserId, 176, u"收到，我中午前看完。"_s, {}},
        {u"u-zhangwei"_s, 175, u"好的，有问题随时找我。"_s, {}},
        {kDemoUserId, 64, u"第三页的排期我标了两处疑问。"_s, {}},
        {u"u-zhangwei"_s, 7, u"看到了，会上一起过一下。"_s, {}},
        {u"u-zhangwei"_s, 5, u"下午三点的评审会照常进行吗？"_s, {}},
    };
    return lines;
}
// Goes to both addLines() and conversation(), so that the read mark and the count shown on the
// record agree. It has to match the run of 张伟's lines at the end of the list.
constexpr int kSingleChatUnread = 2;

// The project group: a morning's work among four people, with a few replies.
const QList<DemoLine> &groupChat()
{
    // Places in this list are used twice: by the `replyTo` numbers, and by addConversations(),
    // which gives extra readers to message 37, the long recap at place 36. A line inserted above a
    // quoted line or above the recap shifts them, and those numbers have to follow.
    static const QList<DemoLine> lines{
        {u"u-lina"_s, 300, u"大家早，今天的站会改到十点。"_s, {}},
        {u"u-zhangwei"_s, 298, u"收到。"_s, {}},
        {u"u-wangfang"_s, 297, u"好的，我十点前把构建跑完。"_s, {}},
        {kDemoUserId, 295, u"我这边昨天的登录问题已经修好了，麻烦帮忙验证一下。"_s, {}},
        {u"u-lina"_s, 290, u"我来验证，稍后反馈。"_s, 3},
        {u"u-zhangwei"_s, 285, u"接口文档更新了，主要是消息分页那部分。"_s, {}},
        {u"u-wangfang"_s, 282, u"分页的游标改成时间加编号了吗？"_s, 5},
        {u"u-zhangwei"_s, 281, u"对，和服务端约定好了。"_s, {}},
        {kDemoUserId, 270, u"客户端这边已经按新游标实现，今天可以联调。"_s, {}},
        {u"u-lina"_s, 262, u"登录问题验证通过，三台机器都没再出现。"_s, {}},
        {kDemoUserId, 261, u"太好了，谢谢！"_s, {}},
        {u"u-wangfang"_s, 250, u"构建好了，安装包在测试服务器上。"_s, {}},
        {u"u-zhangwei"_s, 245, u"我先装一下看看。"_s, {}},
        {u"u-lina"_s, 240, u"今天要把设置页的走查做完。"_s, {}},
        {kDemoUserId, 236, u"设置页还差深色模式的图标，我下午补上。"_s, {}},
        {u"u-wangfang"_s, 230, u"深色模式的对比度我帮你看一下。"_s, {}},
        {u"u-zhangwei"_s, 222, u"群公告里的发布时间记得提醒大家。"_s, {}},
        {u"u-lina"_s, 220, u"已经写进群公告了。"_s, 16},
        {kDemoUserId, 210, u"联调发现一个问题：未读数在重连后没有刷新。"_s, {}},
        {u"u-zhangwei"_s, 207, u"服务端重连时会推送未读数，我查一下日志。"_s, {}},
        {u"u-zhangwei"_s, 190, u"找到了，推送漏了一个字段，已修复。"_s, {}},
        {kDemoUserId, 188, u"好的，我再测一遍。"_s, {}},
        {u"u-wangfang"_s, 170, u"午饭后一起过一下发布清单？"_s, {}},
        {u"u-lina"_s, 168, u"可以，一点半会议室见。"_s, {}},
        {u"u-zhangwei"_s, 167, u"我一点半有个电话，晚十分钟到。"_s, {}},
        {kDemoUserId, 150, u"未读数的问题确认修复了。"_s, 19},
        {u"u-lina"_s, 140, u"发布清单我先列了一版，大家补充。"_s, {}},
        {u"u-wangfang"_s, 138, u"我补了安装包签名那一项。"_s, {}},
        {u"u-zhangwei"_s, 135, u"数据库迁移脚本也要加上。"_s, {}},
        {kDemoUserId, 130, u"客户端升级提示的文案需要产品确认。"_s, {}},
        {u"u-lina"_s, 128, u"我去问产品，今天给答复。"_s, {}},
        {u"u-wangfang"_s, 110, u"测试报告初稿发在云盘了。"_s, {}},
        {u"u-zhangwei"_s, 100, u"报告里的性能数据很好看 👍"_s, {}},
        {u"u-lina"_s, 95, u"产品确认了升级文案，用第二版。"_s, 29},
        {u"u-wangfang"_s, 94, u"发布说明草稿（https://docs.brevant.test/release-notes?v=2）请大家过目。"_s, {}},
        {u"u-zhangwei"_s, 93, u"测试环境的地址是 www.brevant.test/staging。"_s, {}},
        {kDemoUserId,
         92,
         u"发布前的回顾整理如下：第一，登录问题的根因是令牌刷新与重连同时发生，已经在客户端加了顺序保护，并补了回归测试；第二，未读数在重连后不刷新，是服务端推送漏了字段，已修复并在三台机器上验证；第三，消息分页改用时间加编号的游标，客户端和服务端都已上线，联调没有发现新的问题；第四，设置页的深色模式图标已经补齐，对比度也请王芳看过；第五，安装包签名和数据库迁移脚本已经加入发布清单，明天上午由李娜统一执行。发布当天请大家保持在线，遇到问题先在群里说明现象、复现步骤和影响范围，再决定是否回滚。发布之后一周内，每天下午五点在群里同步一次线上反馈，重要问题随时单独沟通。另外，下个版本的需求评审安排在下周二上午，请各位提前阅读需求文档并把疑问写在文档评论里，评审时集中讨论，尽量一次确定范围和排期，避免反复修改。谢谢大家这段时间的辛苦付出，发布顺利之后我们找时间一起聚餐，地点大家在群里投票决定，也欢迎大家推荐。"_s,
         {}},
        {u"u-wangfang"_s, 91, u"评审里看到有人把 <b>加粗</b> 和 &amp; 原样写进了文案，客户端照原样显示就对了。"_s, {}},
        {kDemoUserId, 90, u"好的，我改一下。"_s, {}},
        {u"u-wangfang"_s, 80, u"下午四点前请把各自的改动合进主干。"_s, {}},
        {u"u-zhangwei"_s, 70, u"服务端的已经合了。"_s, {}},
        {kDemoUserId, 60, u"客户端的也合了。"_s, {}},
        {u"u-lina"_s, 50, u"辛苦大家，明天上午发布。"_s, {}},
        {u"u-wangfang"_s, 42, u"新版本的安装包已上传到云盘。"_s, {}},
    };
    return lines;
}

// The file transfer: notes to oneself.
const QList<DemoLine> &fileChat()
{
    static const QList<DemoLine> lines{
        {kDemoUserId, 240, u"周五前交季度报告"_s, {}},
        {kDemoUserId, 180, u"季度报告.pdf"_s, {}},
    };
    return lines;
}

QJsonObject textContent(const QString &text)
{
    return QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}};
}
} // namespace

DemoServer::DemoServer(QObject *parent)
    : QObject(parent)
{
    // Nobody reads the record of a long-running demo.
    m_server.setRecordRequests(false);
    m_users.addAccount({.objectId = kDemoUserId,
                        .account = QString::fromLatin1(kDemoAccount),
                        .password = QString::fromLatin1(kDemoPassword),
                        .nickname = u"演示用户"_s,
                        .avatar = avatarPath(kDemoUserId),
                        .phone = u"13800000000"_s,
                        .email = QString::fromLatin1(kDemoAccount)});
    m_clientConfig.setConfig(QJsonObject{{u"siteName"_s, u"Brevant 演示"_s}, {u"allowRegister"_s, true}});
    m_server.on(u"GET"_s, u"debug/ping"_s, FakeResponse::json(QJsonObject{{u"code"_s, 200}}));
    // People come before conversations: members and quoted senders are looked up with
    // m_users.account() and the result is dereferenced at once, so their accounts have to exist by
    // then.
    addPeople();
    addConversations();
    addDemoDirectory(m_users, m_contacts, m_chat, m_start);
    addDemoTags(m_users, m_contacts);
    addDemoStrangers(m_contacts);
    addDevicesAndOffice();
}

// Adds negative seconds to m_start: 182 minutes become -10920 seconds. As m_start is set once,
// when the object is made, equal arguments give equal times however long the filling takes.
QString DemoServer::minutesAgo(int minutes) const
{
    return IsoDateTime::fromDateTime(m_start.addSecs(-60 * minutes)).toString();
}

// Goes over the people in passes: first the picture routes and accounts, then the users known to
// the contact routes, then the contacts. The later passes dereference m_users.account(), so the
// first one has to be complete before they begin.
void DemoServer::addPeople()
{
    for (const DemoPerson &person : demoPeople()) {
        // Pictures are fetched without a session, like any file of the server.
        m_server.on(u"GET"_s, u"file/"_s + avatarPath(person.id),
                    FakeResponse{.headers = {{"Content-Type", "image/png"}},
                                 .body = demoAvatarPng(person.glyph, person.color),
                                 .encrypt = false});
        // The constructor has already added this account, with the password users sign in with;
        // only its picture route was still needed.
        if (person.id == kDemoUserId) continue;
        // Colleagues have accounts for their names and pictures; nobody signs in as them.
        m_users.addAccount({.objectId = person.id,
                            .account = person.id,
                            .password = QUuid::createUuid().toString(QUuid::WithoutBraces),
                            .nickname = person.nickname,
                            .avatar = avatarPath(person.id)});
    }
    // The group has no entry in demoPeople(), so its picture gets a route of its own.
    // addConversations() writes the same path into the group's info.
    m_server.on(u"GET"_s, u"file/"_s + avatarPath(kGroupInfoId),
                FakeResponse{.headers = {{"Content-Type", "image/png"}},
                             .body = demoAvatarPng(u"项"_s, QColor(0x26, 0x9A, 0x99)),
                             .encrypt = false});

    // Requests and answers reach the other side at once, when it is online.
    m_contacts.setWebSocket(&m_webSocket);
    // Everyone is made known as a user here, the demo user included; only the colleagues become
    // contacts in the next loop.
    for (const DemoPerson &person : demoPeople())
        m_contacts.addUser(m_users.userJson(*m_users.account(person.id)));
    // Starts at 1 to leave out the demo user. The index also spreads the contact times, from 601
    // minutes ago for the first colleague to 604 for the fourth.
    for (qsizetype i = 1; i < demoPeople().size(); ++i) {
        const DemoPerson &person = demoPeople()[i];
        QJsonObject contact =
            FakeContactRoutes::contactRecord(u"c-"_s + person.id, person.id, person.nickname, minutesAgo(600 + int(i)));
        // contactRecord() is given only an id and a nickname; this puts the account's full user
        // record under `user`, replacing the value if there is one.
        contact.insert(u"user"_s, m_users.userJson(*m_users.account(person.id)));
        m_contacts.addContact(contact);
    }
    // Someone who is not a contact yet asks to be one; accepting makes them one.
    const QJsonObject stranger{{u"objectId"_s, u"u-zhaolei"_s}, {u"nickname"_s, u"赵磊"_s}, {u"avatar"_s, QString()}};
    // This person has no account in m_users, so the hand-written object serves both as the known
    // user and as the sender inside the request.
    m_contacts.addUser(stranger);
    QJsonObject request = FakeContactRoutes::friendRequestRecord(u"fr-zhaolei"_s, u"u-zhaolei"_s, kDemoUserId,
                                                                 u"pending"_s, minutesAgo(30));
    request.insert(u"user"_s, stranger);
    request.insert(u"toUser"_s, m_users.userJson(*m_users.account(kDemoUserId)));
    m_contacts.addFriendRequest(request);
}

// Each scripted chat takes the same path: addLines() stores its messages and read marks and
// returns the newest, conversation() builds the demo user's record around that one, and
// addConversation() hands the record to the chat routes. Messages from the file, media and reply
// helpers go straight into the model and do not touch the record, whose `lastMessage` stays the
// last scripted line.
void DemoServer::addConversations()
{
    FakeChatModel &model = m_chat.model();
    // Stores the lines of `infoId` and, for each member, marks the others'
    // lines read up to those the demo user has not seen; the newest line.
    const auto addLines = [&](const QString &infoId, const QList<DemoLine> &lines, const QStringList &members,
                              int unreadForDemo) {
        // One entry for each line handled so far, in list order, so that a line's `replyTo` can be
        // used as an index.
        QList<QJsonObject> stored;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const DemoLine &line = lines[i];
            QJsonObject content = textContent(line.text);
            QJsonObject message{{u"objectId"_s, u"m-%1-%2"_s.arg(infoId).arg(i + 1)},
                                {u"createdAt"_s, minutesAgo(line.minutesAgo)},
                                {u"userId"_s, line.from},
                                {u"conversationId"_s, infoId}};
            if (line.replyTo) {
                // A reference into `stored`; it is last used before the append() below, which may
                // move the list's items.
                const QJsonObject &quoted = stored.at(*line.replyTo);
                const QString quotedFrom = quoted.value(u"userId"_s).toString();
                // The quote is a copy of the earlier message, and `replyToMessageId` below names
                // the same message by id; the two have to agree. The nickname comes from the
                // sender's account, so a quoted sender needs one.
                content.insert(u"quote"_s, QJsonObject{{u"objectId"_s, quoted.value(u"objectId"_s)},
                                                       {u"userId"_s, quotedFrom},
                                                       {u"nickname"_s, m_users.account(quotedFrom)->nickname},
                                                       {u"content"_s, quoted.value(u"content"_s)},
                                                       {u"createdAt"_s, quoted.value(u"createdAt"_s)}});
                message.insert(u"replyToMessageId"_s, quoted.value(u"objectId"_s));
            }
            message.insert(u"content"_s, content);
            // Keeps the object the model returns rather than `message`, so quotes, read marks and
            // the record's `lastMessage` are taken from the model's answer.
            stored.append(model.addMessage(message));
        }
        // Taking the first and last entry needs at least one line, so an empty list must not be
        // passed in.
        const QJsonObject &first = stored.constFirst();
        const QJsonObject &newest = stored.constLast();
        // A message's position as its time and its id; the id tells apart messages of the same
        // time. The parsed time is dereferenced unchecked, which relies on `createdAt` being a
        // valid time as minutesAgo() writes it.
        const auto key = [](const QJsonObject &message) {
            return std::pair(*IsoDateTime::parse(message.value(u"createdAt"_s).toString()),
                             message.value(u"objectId"_s).toString());
        };
        for (const QString &member : members) {
            // The demo user has read all but the unread; everybody else all of it.
            const QJsonObject &lastRead = member == kDemoUserId ? stored.at(stored.size() - 1 - unreadForDemo) : newest;
            model.markRead(member, infoId, key(first).first, key(first).second, key(lastRead).first,
                           key(lastRead).second);
        }
        return newest;
    };
    const auto userOf = [&](const QString &id) { return m_users.userJson(*m_users.account(id)); };
    // The demo user's own view of a conversation, updated with its newest message.
    const auto conversation = [&](const QString &objectId, const QString &infoId, const QString &type,
                                  const QString &name, const QStringList &members, const QJsonObject &newest,
                                  int unread) {
        QJsonObject record = FakeChatRoutes::conversationRecord(objectId, infoId, m_start);
        record.insert(u"updatedAt"_s, newest.value(u"createdAt"_s));
        record.insert(u"type"_s, type);
        record.insert(u"userId"_s, kDemoUserId);
        record.insert(u"unreadCount"_s, unread);
        // toObject() gives a copy, so the edits below do not reach the record until `info` is
        // inserted into it again at the end.
        QJsonObject info = record.value(u"info"_s).toObject();
        info.insert(u"type"_s, type);
        info.insert(u"name"_s, name);
        info.insert(u"userId"_s, kDemoUserId);
        QJsonArray users;
        for (const QString &member : members)
            users.append(userOf(member));
        info.insert(u"users"_s, users);
        // The same people as in `users` and in the same order, but as bare ids.
        info.insert(u"members"_s, QJsonArray::fromStringList(members));
        // The demo user leads the group: it can be managed.
        info.insert(u"leader"_s, kDemoUserId);
        info.insert(u"lastMessage"_s, newest);
        record.insert(u"info"_s, info);
        return record;
    };

    const QStringList singleMembers{kDemoUserId, u"u-zhangwei"_s};
    // addLines() runs as an argument here, so the messages are stored and the newest one is known
    // before conversation() builds the record.
    QJsonObject single =
        conversation(u"sc_u-demo_u-zhangwei_1"_s, kSingleInfoId, u"single"_s, u"张伟"_s, singleMembers,
                     addLines(kSingleInfoId, singleChat(), singleMembers, kSingleChatUnread), kSingleChatUnread);
    // Only the one-to-one record names the other side this way; the group and the file transfer
    // have no `toUser`.
    single.insert(u"toUser"_s, userOf(u"u-zhangwei"_s));
    addDemoFileMessages(m_files, model, kSingleInfoId, kDemoUserId, u"u-zhangwei"_s,
                        [this](int m) { return minutesAgo(m); });
    // With a video each of the two chats gets 17 messages, 90 to 58 minutes old. The last scripted
    // lines, 5 minutes old here and 42 in the group, are younger, so the `lastMessage` of each
    // record still fits. The group's media messages are stored before its scripted lines, which
    // follow further down.
    for (const auto &[id, peer] : {std::pair(kSingleInfoId, u"u-zhangwei"_s), std::pair(kGroupInfoId, u"u-wangfang"_s)})
        addDemoMediaMessages(m_files, model, id, kDemoUserId, peer, [this](int m) { return minutesAgo(m); });
    // Has to follow the file and media messages: it searches what is already stored and passes
    // over a kind it does not find, so an earlier call would leave replies out without any error.
    addQuoteReplies(kSingleInfoId, u"u-zhangwei"_s);
    m_chat.addConversation(single);

    const QStringList groupMembers{kDemoUserId, u"u-zhangwei"_s, u"u-wangfang"_s, u"u-lina"_s};
    QJsonObject group = conversation(u"g-demo-project_u-demo"_s, kGroupInfoId, u"group"_s, u"项目组"_s, groupMembers,
                                     addLines(kGroupInfoId, groupChat(), groupMembers, 0), 0);
    // The long recap is read by 117 more than the group's three others: its readers come in pages.
    model.addReaders(kGroupInfoId, u"m-%1-%2"_s.arg(kGroupInfoId).arg(37),
                     FakeChatRoutes::sampleReaders(117, m_start.addSecs(-60 * 90)));
    // conversation() takes no picture, so the avatar is added afterwards, again by changing a copy
    // of `info` and putting it back before the record is handed over.
    QJsonObject groupInfo = group.value(u"info"_s).toObject();
    groupInfo.insert(u"avatar"_s, avatarPath(kGroupInfoId));
    group.insert(u"info"_s, groupInfo);
    m_chat.addConversation(group);

    // Every kind of message from four people, for looking at how rows draw them.
    FakeMixedConversation::add(model, m_files, kMixedInfoId, groupMembers, kMixedMessageCount);
    // This conversation does not go through conversation(), which sets the name of the others, so
    // its name is set on the model once the messages are in.
    model.setInfoName(kMixedInfoId, u"消息样例"_s);

    const QStringList fileMembers{kDemoUserId};
    // The demo user is the only member, and one id serves for both the record and its info. With 0
    // unread the read mark ends at the last note.
    m_chat.addConversation(conversation(kFileInfoId, kFileInfoId, u"file"_s, u"文件传输助手"_s, fileMembers,
                                        addLines(kFileInfoId, fileChat(), fileMembers, 0), 0));
}

// Adds at most one reply for each kind in the list. All of them carry the same time, 65 minutes
// ago, so their ids alone tell them apart. A quoted sender needs an account, since the nickname is
// read through m_users.account() without a check.
void DemoServer::addQuoteReplies(const QString &conversationId, const QString &peerId)
{
    FakeChatModel &model = m_chat.model();
    // A copy taken once, before the loop adds anything, so a reply stored in one round cannot be
    // picked as the quoted message of a later one.
    const QList<QJsonObject> shown = model.messagesOf(kDemoUserId, conversationId);
    // A kind may appear only once, because the reply's id is built from it: `image` in the chat
    // with 张伟 gives m-sc_u-demo_u-zhangwei-reply-image.
    const QList<std::pair<QString, QString>> replies{
        {u"image"_s, u"这张图清楚多了。"_s}, {u"video"_s, u"视频我看完了。"_s}, {u"audio"_s, u"语音收到。"_s},
        {u"file"_s, u"报告我下午看。"_s},    {u"text"_s, u"就按这个来。"_s},
    };
    // Just before the demo user's question about the schedule (64 minutes
    // ago), so that the chat's last lines still fill its first screen.
    constexpr int kRepliesMinutesAgo = 65;
    for (const auto &[kind, text] : replies) {
        // The oldest message of the kind (the list is newest first).
        const auto quoted = std::find_if(shown.crbegin(), shown.crend(), [&kind](const QJsonObject &message) {
            const QJsonObject content = message.value(u"content"_s).toObject();
            // Content without a `type` counts as text. Recalled messages are passed over;
            // addDemoMediaMessages() leaves two of them in the conversation.
            return content.value(u"type"_s).toString(u"text"_s) == kind && !message.value(u"isRevoked"_s).toBool();
        });
        // Happens for `video`, for example, when the clip could not be made and no video message
        // was sent.
        if (quoted == shown.crend()) continue;
        const QString quotedFrom = quoted->value(u"userId"_s).toString();
        QJsonObject content = textContent(text);
        content.insert(u"quote"_s, QJsonObject{{u"objectId"_s, quoted->value(u"objectId"_s)},
                                               {u"userId"_s, quotedFrom},
                                               {u"nickname"_s, m_users.account(quotedFrom)->nickname},
                                               {u"content"_s, quoted->value(u"content"_s)},
                                               {u"createdAt"_s, quoted->value(u"createdAt"_s)}});
        // Each side answers the other's message.
        model.addMessage({{u"objectId"_s, u"m-%1-reply-%2"_s.arg(conversationId, kind)},
                          {u"createdAt"_s, minutesAgo(kRepliesMinutesAgo)},
                          {u"userId"_s, quotedFrom == kDemoUserId ? peerId : kDemoUserId},
                          {u"conversationId"_s, conversationId},
                          {u"replyToMessageId"_s, quoted->value(u"objectId"_s)},
                          {u"content"_s, content}});
    }
}

// Needs only the demo account: a second device for it, then the announcements and the unread
// totals. The announcements are dated from the moment this runs and not from m_start, which does
// not matter for ages of half an hour and more.
void DemoServer::addDevicesAndOffice()
{
    // The demo user is also signed in on a phone.
    m_users.addDevice(kDemoUserId, QJsonObject{{u"objectId"_s, u"d-demo-phone"_s},
                                               {u"userId"_s, kDemoUserId},
                                               {u"platform"_s, u"android"_s},
                                               {u"name"_s, u"演示用户的手机"_s},
                                               {u"status"_s, u"online"_s},
                                               {u"online"_s, true},
                                               {u"loginAt"_s, minutesAgo(90)}});

    // Three announcements, one of them unread.
    QJsonObject holiday = FakeOfficeRoutes::announcementRecord(u"an-demo-1"_s, u"元旦放假安排"_s,
                                                               QDateTime::currentDateTimeUtc().addSecs(-60 * 30));
    holiday.insert(u"content"_s, u"<p>1月1日至1月3日放假，共3天。<br>请各部门提前安排好值班。</p>"_s);
    holiday.insert(u"attachments"_s, QJsonArray{QJsonObject{{u"type"_s, u"file"_s},
                                                            {u"name"_s, u"值班表.xlsx"_s},
                                                            {u"url"_s, u"/files/duty.xlsx"_s},
                                                            {u"size"_s, 20480}}});
    m_office.addAnnouncement(holiday);
    QJsonObject security = FakeOfficeRoutes::announcementRecord(u"an-demo-2"_s, u"关于加强信息安全的通知"_s,
                                                                QDateTime::currentDateTimeUtc().addDays(-1));
    // The department names belong to the target type `dept`; the other two announcements keep the
    // target that announcementRecord() gives them.
    security.insert(u"targetType"_s, u"dept"_s);
    security.insert(u"deptNames"_s, QJsonArray{u"研发部"_s, u"产品部"_s});
    security.insert(u"isRead"_s, true);
    // The announcement is dated 24 hours back and read 20 hours back, so the reading falls four
    // hours after it. If one offset changes, the reading still has to come later.
    security.insert(u"readAt"_s, QDateTime::currentDateTimeUtc().addSecs(-3600 * 20).toString(Qt::ISODateWithMs));
    m_office.addAnnouncement(security);
    QJsonObject outing = FakeOfficeRoutes::announcementRecord(u"an-demo-3"_s, u"春季团建报名"_s,
                                                              QDateTime::currentDateTimeUtc().addDays(-40));
    outing.insert(u"isRead"_s, true);
    m_office.addAnnouncement(outing);
    // Set by hand and not counted from the records here: it stands for `holiday`, the one
    // announcement not marked read above. Adding an announcement or changing an `isRead` means
    // adjusting it.
    m_office.setAnnouncementUnreadCount(1);
    // The total stands beside its parts and has to equal their sum: 1 for `system` and 1 for
    // `approval` make 2.
    m_office.setNotificationUnread(2, QJsonObject{{u"system"_s, 1}, {u"approval"_s, 1}});
}

// The result tells only whether the port could be opened. On failure it returns before any call
// part is started. A call peer that fails to start is reported on stderr and the result is still
// true, as the rest of the demo works without it.
bool DemoServer::start(quint16 port)
{
    if (!m_server.start(port)) return false;
    m_callRelay.followConferences(m_conference);
    m_groupCalls.start();
    // Calls to the contact still ring without it; they go unanswered.
    if (!m_callPeer.start(m_server, m_webSocket))
        std::fprintf(stderr, "brevant-demo-server: the call peer cannot sign in\n");
    return true;
}
