#pragma once

#include "platform/qt_network_interface_source.h"

#include <QObject>
#include <QSet>
#include <QStringList>

// The machine's network as a test sets it: the interfaces and the Wi-Fi
// address it lists, over the product's real TCP connects (so the scan runs
// on loopback addresses, 127.0.0.x, which Linux routes all of to this
// machine). It counts the connects in flight, and can hold a connect back:
// until another host has connected (a slower host), or until release() (a
// stalled platform).
class FakeNetworkInterfaces : public QObject, public QtNetworkInterfaceSource
{
    Q_OBJECT
public:
    // An interface with IPv4 addresses that are not loopback, whatever they are.
    static NetworkInterfaceEntry entry(const QString &name, const QStringList &ips);

    QList<NetworkInterfaceEntry> interfaces() const override;
    std::optional<QString> wifiIpv4Address() const override;
    QCoro::Task<TcpConnectResult> connectTcp(QString host, quint16 port, std::chrono::milliseconds timeout) override;

    QList<NetworkInterfaceEntry> list;
    std::optional<QString> wifi;
    // Listing, or the Wi-Fi query, throws.
    bool failListing = false;
    bool failWifi = false;

    // The connect to `host` starts once `first` has connected.
    void connectAfter(const QString &host, const QString &first);
    // The connect to `host` starts once release() is called.
    void hold(const QString &host);
    void release();

    int inFlight() const { return m_inFlight; }
    int peakInFlight() const { return m_peakInFlight; }
    // Every host a connect was asked for, in order.
    const QStringList &attempted() const { return m_attempted; }
    // The hosts whose connects succeeded, in order.
    const QStringList &connected() const { return m_connected; }

signals:
    void hostConnected();
    void released();

private:
    QHash<QString, QString> m_after;
    QSet<QString> m_held;
    int m_inFlight = 0;
    int m_peakInFlight = 0;
    QStringList m_attempted;
    QStringList m_connected;
};
