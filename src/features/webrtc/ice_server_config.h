#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QSettings;

// The kind of an ICE server; STUN is the one in use.
enum class IceServerType { stun };
// Which candidates ICE may use.
enum class IceTransportPolicy { all };

struct IceServer
{
    // One server URL, "stun:" followed by host and port.
    QString urls;
    IceServerType type = IceServerType::stun;

    // {"urls", "type"}
    QJsonObject toJson() const;
    friend bool operator==(const IceServer &, const IceServer &) = default;
};

// The ICE servers every peer connection of a call uses.
struct IceServerConfig
{
    QList<IceServer> servers;
    IceTransportPolicy transportPolicy = IceTransportPolicy::all;
    // ICE gathers on 127.0.0.1 only and asks no STUN server: tests, benchmarks
    // and the demo, whose calls never leave the machine. Not part of the JSON.
    bool loopbackOnly = false;

    // The organisation's STUN server under "deployment/stunServer" in the
    // application's settings, else a public one; policy "all". With
    // "deployment/iceLoopbackOnly" true: no server, and ICE pinned to 127.0.0.1.
    static IceServerConfig defaultConfig();
    static IceServerConfig defaultConfig(const QSettings &settings);
    // The public STUN server used when no setting names one.
    static const QString &publicStunServer();

    // {"servers": [...], "transportPolicy": "all"}
    QJsonObject toJson() const;
    friend bool operator==(const IceServerConfig &, const IceServerConfig &) = default;
};
