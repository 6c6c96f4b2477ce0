/*
 * Lists the machine's network interfaces with their IPv4 addresses and tests whether a TCP
 * connection can be made within a time limit. connectTcp() waits for the socket's state changes
 * without blocking the thread, and gives a refusal or a timeout back in its result.
 */
#include "platform/qt_network_interface_source.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

std::shared_ptr<QtNetworkInterfaceSource> QtNetworkInterfaceSource::shared()
{
    // Made on the first call and kept until the program ends; later calls share it.
    static const auto source = std::make_shared<QtNetworkInterfaceSource>();
    return source;
}

QList<NetworkInterfaceEntry> QtNetworkInterfaceSource::interfaces() const
{
    QList<NetworkInterfaceEntry> entries;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : all) {
        NetworkInterfaceEntry entry{.name = networkInterface.humanReadableName(), .addresses = {}};
        const QList<QNetworkAddressEntry> addressEntries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &addressEntry : addressEntries) {
            const QHostAddress ip = addressEntry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol) continue;
            entry.addresses.append({.ip = ip.toString(), .isLoopback = ip.isLoopback()});
        }
        // An interface without an IPv4 address is still listed, with no addresses.
        entries.append(std::move(entry));
    }
    return entries;
}

std::optional<QString> QtNetworkInterfaceSource::wifiIpv4Address() const
{
    return std::nullopt;
}

QCoro::Task<TcpConnectResult> QtNetworkInterfaceSource::connectTcp(QString host, quint16 port,
                                                                   std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    // One deadline covers all the waits together, as an attempt passes through several states.
    // With a timeout of 3000 ms and 1000 ms spent on the host lookup, 2000 ms are left for
    // connecting.
    const QDeadlineTimer deadline(timeout);
    socket.connectToHost(host, port);
    // stateChanged ends every attempt: ConnectedState, or UnconnectedState on
    // a refusal or another error.
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (left.count() <= 0) break;
        // Whether a signal or the timeout ended the wait does not matter: the loop looks at the
        // state and the deadline again.
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    if (socket.state() == QAbstractSocket::ConnectedState) {
        // Only the fact of connecting is wanted, so no data is sent.
        socket.close();
        co_return TcpConnectResult{.connected = true, .error = {}};
    }
    // After a timeout the socket is still in the middle of its attempt and has no error to report,
    // so the text is made here.
    const QString error = socket.state() == QAbstractSocket::UnconnectedState
                              ? socket.errorString()
                              : u"connect timed out after %1 ms"_s.arg(timeout.count());
    // Drops a pending attempt at once.
    socket.abort();
    co_return TcpConnectResult{.connected = false, .error = error};
}
