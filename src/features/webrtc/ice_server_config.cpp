/*
 * Chooses the ICE servers for calls from the application's settings and turns the choice into
 * JSON.
 */
#include "features/webrtc/ice_server_config.h"

#include <QJsonArray>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {
const auto kStunServerSetting = u"deployment/stunServer"_s;
const auto kIceLoopbackOnlySetting = u"deployment/iceLoopbackOnly"_s;
} // namespace

QJsonObject IceServer::toJson() const
{
    // The type is a literal, as is the policy below; both hold while their enums have one value
    // each, and a second value needs a mapping here.
    return {{u"urls"_s, urls}, {u"type"_s, u"stun"_s}};
}

const QString &IceServerConfig::publicStunServer()
{
    static const QString server = u"stun:stun.l.google.com:19302"_s;
    return server;
}

IceServerConfig IceServerConfig::defaultConfig()
{
    return defaultConfig(QSettings());
}

IceServerConfig IceServerConfig::defaultConfig(const QSettings &settings)
{
    // Tested first, so loopback wins even when a STUN server is configured.
    if (settings.value(kIceLoopbackOnlySetting, false).toBool())
        return {.servers = {}, .transportPolicy = IceTransportPolicy::all, .loopbackOnly = true};
    QString server = settings.value(kStunServerSetting).toString().trimmed();
    // A value of nothing but spaces counts as unset after trimming.
    if (server.isEmpty()) server = publicStunServer();
    return {.servers = {IceServer{.urls = server, .type = IceServerType::stun}},
            .transportPolicy = IceTransportPolicy::all};
}

QJsonObject IceServerConfig::toJson() const
{
    QJsonArray list;
    for (const IceServer &server : servers)
        list.append(server.toJson());
    return {{u"servers"_s, list}, {u"transportPolicy"_s, u"all"_s}};
}
