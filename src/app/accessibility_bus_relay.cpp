/*
 * Answers the few D-Bus calls through which a client learns the accessibility bus's address and
 * whether assistive technology is on. The address is first taken from the environment, then handed
 * to a relay, which starts a thread, moves a small D-Bus object there and claims the bus name from
 * that thread. Constructor and destructor both run their D-Bus work in that thread and block until
 * it is done, so the members it writes need no lock.
 */
#include "app/accessibility_bus_relay.h"

#include "core/utils/logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const auto kAccessibilityBusRelayTag = u"AccessibilityBusRelay"_s;
const auto kBusService = u"org.a11y.Bus"_s;
const auto kBusPath = u"/org/a11y/bus"_s;
const auto kStatusInterface = u"org.a11y.Status"_s;
const auto kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// "org.a11y.Bus" as at-spi-bus-launcher offers it, for what Qt asks: the
// address, and the status properties (both true: the address was given to be used).
class AccessibilityBusService : public QDBusVirtualObject
{
public:
    explicit AccessibilityBusService(QString address)
        : m_address(std::move(address))
    {
    }

    QString introspect(const QString &) const override
    {
        return uR"(<interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
<interface name="org.a11y.Status"><property name="IsEnabled" type="b" access="read"/><property name="ScreenReaderEnabled" type="b" access="read"/></interface>)"_s;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves the message unhandled for Qt to deal with; a true result means
        // the reply was sent.
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == kBusService && member == "GetAddress"_L1)
            return connection.send(message.createReply(m_address));
        // value(0) yields an invalid variant when the argument is missing, so a malformed call
        // fails this comparison instead of reading out of range.
        if (message.interface() != kPropertiesInterface || arguments.value(0).toString() != kStatusInterface)
            return false;
        if (member == "Get"_L1) {
            const QString property = arguments.value(1).toString();
            if (property != "IsEnabled"_L1 && property != "ScreenReaderEnabled"_L1) return false;
            // Get must reply with the D-Bus type "v", hence the QDBusVariant; a bare bool would go
            // out as "b". The map for GetAll needs no wrapping, as Qt sends a QVariantMap as
            // "a{sv}".
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        }
        if (member == "GetAll"_L1) {
            const QVariantMap all{{u"IsEnabled"_s, true}, {u"ScreenReaderEnabled"_s, true}};
            return connection.send(message.createReply(all));
        }
        return false;
    }

private:
    QString m_address;
};

// Numbers the connections, since connectToBus() returns the existing connection when a name is
// reused: the first relay gets "brevant-a11y-relay-1", the next "brevant-a11y-relay-2".
int relayConnectionSerial = 0;
} // namespace

QString AccessibilityBusRelay::takeAddressFromEnvironment()
{
    const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    // From here on the returned string is what carries the address; a second call returns an empty
    // one.
    qunsetenv("AT_SPI_BUS_ADDRESS");
    return address;
}

AccessibilityBusRelay::AccessibilityBusRelay(const QString &accessibilityBus, const QString &sessionBus)
{
    // The thread is not started and m_service stays null, which the destructor takes as nothing to
    // undo.
    if (accessibilityBus.isEmpty()) return;
    m_connectionName = u"brevant-a11y-relay-%1"_s.arg(++relayConnectionSerial);
    m_thread.setObjectName(u"AccessibilityBusRelay"_s);
    m_thread.start();
    m_service = new AccessibilityBusService(accessibilityBus);
    m_service->moveToThread(&m_thread);
    // The connection is made and used in the relay's thread, where the service answers.
    QMetaObject::invokeMethod(
        m_service,
        [this, sessionBus] {
            QDBusConnection bus = sessionBus.isEmpty()
                                      ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                                      : QDBusConnection::connectToBus(sessionBus, m_connectionName);
            if (!bus.isConnected()) return;
            // The object goes up before the name is claimed, so a caller that sees the name finds
            // the object behind it.
            if (!bus.registerVirtualObject(kBusPath, static_cast<QDBusVirtualObject *>(m_service))) return;
            // Not queued: an "org.a11y.Bus" of the session's own wins.
            m_serving = bus.interface()
                            ->registerService(kBusService, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement)
                            .value() == QDBusConnectionInterface::ServiceRegistered;
        },
        Qt::BlockingQueuedConnection);
    Logger::info(m_serving ? u"offering the accessibility bus on the session bus"_s
                           : u"the session bus has an accessibility bus of its own"_s,
                 kAccessibilityBusRelayTag);
}

AccessibilityBusRelay::~AccessibilityBusRelay()
{
    if (!m_service) return;
    QMetaObject::invokeMethod(
        m_service,
        [this] {
            // Disconnecting comes first, so no message can reach the service once it is deleted.
            // Both happen in the thread the service lives in.
            QDBusConnection::disconnectFromBus(m_connectionName);
            delete m_service;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    // Destroying a QThread that still runs aborts the process, so the thread must have ended
    // before m_thread goes.
    m_thread.wait();
}
