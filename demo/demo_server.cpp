#include "demo_server.h"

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
}

bool DemoServer::start(quint16 port)
{
    return m_server.start(port);
}
