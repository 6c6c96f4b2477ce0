#include "demo_server.h"

#include "core/models/iso_date_time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

DemoServer::DemoServer(QObject *parent)
    : QObject(parent)
{
    // Nobody reads the record of a long-running demo.
    m_server.setRecordRequests(false);
    m_users.addAccount({.objectId = u"u-demo"_s,
                        .account = QString::fromLatin1(kDemoAccount),
                        .password = QString::fromLatin1(kDemoPassword),
                        .nickname = u"演示用户"_s,
                        .phone = u"13800000000"_s,
                        .email = QString::fromLatin1(kDemoAccount)});
    m_clientConfig.setConfig(QJsonObject{{u"siteName"_s, u"Brevant 演示"_s}, {u"allowRegister"_s, true}});
    m_server.on(u"GET"_s, u"debug/ping"_s, FakeResponse::json(QJsonObject{{u"code"_s, 200}}));
    addDemoData();
}

void DemoServer::addDemoData()
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const auto at = [&](int minutesAgo) {
        return IsoDateTime::fromDateTime(start.addSecs(-60 * minutesAgo)).toString();
    };
    const auto user = [](const QString &id, const QString &nickname) {
        return QJsonObject{{u"objectId"_s, id}, {u"nickname"_s, nickname}, {u"avatar"_s, QString()}};
    };

    struct Colleague
    {
        QString id;
        QString nickname;
    };
    const QList<Colleague> colleagues{{u"u-zhangwei"_s, u"张伟"_s},
                                      {u"u-wangfang"_s, u"王芳"_s},
                                      {u"u-lina"_s, u"李娜"_s},
                                      {u"u-chen"_s, u"Chen Jie"_s}};
    for (qsizetype i = 0; i < colleagues.size(); ++i)
        m_contacts.addContact(FakeContactRoutes::contactRecord(u"c-"_s + colleagues[i].id, colleagues[i].id,
                                                               colleagues[i].nickname, at(600 + int(i))));
    m_contacts.addFriendRequest(
        FakeContactRoutes::friendRequestRecord(u"fr-zhaolei"_s, u"u-zhaolei"_s, u"u-demo"_s, u"pending"_s, at(30)));

    // The demo user's own view of a one-to-one chat and of a group.
    const auto textMessage = [&](const QString &id, const QString &conversationId, const QString &from,
                                 const QString &text, int minutesAgo) {
        return QJsonObject{{u"objectId"_s, id},
                           {u"createdAt"_s, at(minutesAgo)},
                           {u"userId"_s, from},
                           {u"conversationId"_s, conversationId},
                           {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}};
    };
    const auto conversation = [&](const QString &objectId, const QString &infoId, const QString &type,
                                  const QString &name, const QJsonArray &users, const QJsonObject &lastMessage,
                                  int unread) {
        QJsonObject record = FakeChatRoutes::conversationRecord(objectId, infoId, start);
        record.insert(u"updatedAt"_s, lastMessage.value(u"createdAt"_s));
        record.insert(u"type"_s, type);
        record.insert(u"userId"_s, u"u-demo"_s);
        record.insert(u"unreadCount"_s, unread);
        QJsonObject info = record.value(u"info"_s).toObject();
        info.insert(u"type"_s, type);
        info.insert(u"name"_s, name);
        info.insert(u"userId"_s, u"u-demo"_s);
        info.insert(u"users"_s, users);
        // Members by id and the demo user as leader: the group can be managed.
        QJsonArray members;
        for (const QJsonValue &member : users)
            members.append(member[u"objectId"_s]);
        info.insert(u"members"_s, members);
        info.insert(u"leader"_s, u"u-demo"_s);
        info.insert(u"lastMessage"_s, lastMessage);
        record.insert(u"info"_s, info);
        return record;
    };
    const QJsonObject demo = user(u"u-demo"_s, u"演示用户"_s);
    const QJsonObject zhang = user(u"u-zhangwei"_s, u"张伟"_s);
    const QJsonObject wang = user(u"u-wangfang"_s, u"王芳"_s);
    const QJsonObject li = user(u"u-lina"_s, u"李娜"_s);

    QJsonObject single = conversation(
        u"sc_u-demo_u-zhangwei_1"_s, u"sc_u-demo_u-zhangwei"_s, u"single"_s, u"张伟"_s, QJsonArray{demo, zhang},
        textMessage(u"m-demo-1"_s, u"sc_u-demo_u-zhangwei"_s, u"u-zhangwei"_s, u"下午三点的评审会照常进行吗？"_s, 5),
        2);
    single.insert(u"toUser"_s, zhang);
    m_chat.addConversation(single);
    m_chat.addConversation(conversation(
        u"g-demo-project_u-demo"_s, u"g-demo-project"_s, u"group"_s, u"项目组"_s, QJsonArray{demo, zhang, wang, li},
        textMessage(u"m-demo-2"_s, u"g-demo-project"_s, u"u-wangfang"_s, u"新版本的安装包已上传到云盘。"_s, 42), 0));
    m_chat.addConversation(
        conversation(u"file_u-demo"_s, u"file_u-demo"_s, u"file"_s, u"文件传输助手"_s, QJsonArray{demo},
                     textMessage(u"m-demo-3"_s, u"file_u-demo"_s, u"u-demo"_s, u"季度报告.pdf"_s, 180), 0));

    // The demo user is also signed in on a phone.
    m_users.addDevice(u"u-demo"_s, QJsonObject{{u"objectId"_s, u"d-demo-phone"_s},
                                               {u"userId"_s, u"u-demo"_s},
                                               {u"platform"_s, u"android"_s},
                                               {u"name"_s, u"演示用户的手机"_s},
                                               {u"status"_s, u"online"_s},
                                               {u"online"_s, true},
                                               {u"loginAt"_s, at(90)}});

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
    security.insert(u"targetType"_s, u"dept"_s);
    security.insert(u"deptNames"_s, QJsonArray{u"研发部"_s, u"产品部"_s});
    security.insert(u"isRead"_s, true);
    security.insert(u"readAt"_s, QDateTime::currentDateTimeUtc().addSecs(-3600 * 20).toString(Qt::ISODateWithMs));
    m_office.addAnnouncement(security);
    QJsonObject outing = FakeOfficeRoutes::announcementRecord(u"an-demo-3"_s, u"春季团建报名"_s,
                                                              QDateTime::currentDateTimeUtc().addDays(-40));
    outing.insert(u"isRead"_s, true);
    m_office.addAnnouncement(outing);
    m_office.setAnnouncementUnreadCount(1);
    m_office.setNotificationUnread(2, QJsonObject{{u"system"_s, 1}, {u"approval"_s, 1}});
}

bool DemoServer::start(quint16 port)
{
    return m_server.start(port);
}
