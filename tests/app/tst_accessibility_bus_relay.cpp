/*
 * Builds an AccessibilityBusRelay on a bus started just for the test and questions it through a
 * second connection, as a separate client would. init() brings up the bus and that client before
 * each test and cleanup() takes both down, so no service name outlives its test. The relay itself
 * is a local of the test, so its lifetime decides how long the name can be held.
 */
#include "app/accessibility_bus_relay.h"
#include "private_bus.h"
#include "test_registry.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const auto kRelayedAddress = u"unix:path=/run/user/1000/at-spi/bus_0,guid=0123456789abcdef"_s;

// The call blocks without running this thread's event loop, so the relay has to answer without its
// help. A refusal comes back as an ErrorMessage rather than an exception, so callers look at
// type() before they use the arguments.
QDBusMessage askBus(const QDBusConnection &bus, const QString &interface, const QString &method,
                    const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, interface, method);
    call.setArguments(arguments);
    return bus.call(call);
}
} // namespace

// What Qt's accessibility bridge asks of the session bus's "org.a11y.Bus",
// answered by the relay from the address it was given, as at-spi-bus-launcher
// answers it; and the relay stands back where the session has its own.
class TestAccessibilityBusRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answersWhatQtAsks();
    void standsBackForTheSessionsOwnBus();
    void offersNothingWithoutAnAddress();
    void takesTheAddressOutOfTheEnvironment();

private:
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
};

void TestAccessibilityBusRelay::init()
{
    QVERIFY(m_bus.start());
    m_client = m_bus.connect(u"bridge"_s);
    QVERIFY(m_client.isConnected());
}

void TestAccessibilityBusRelay::cleanup()
{
    // The client leaves while its bus is still running, so it never sees the connection drop under
    // it.
    PrivateBus::disconnect(m_client);
    m_bus.stop();
}

void TestAccessibilityBusRelay::answersWhatQtAsks()
{
    {
        const AccessibilityBusRelay relay(kRelayedAddress, m_bus.address());
        QVERIFY(relay.isServing());
        QVERIFY(m_client.interface()->isServiceRegistered(u"org.a11y.Bus"_s));

        const QDBusMessage address = askBus(m_client, u"org.a11y.Bus"_s, u"GetAddress"_s);
        QCOMPARE(address.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(address.arguments().value(0).toString(), kRelayedAddress);
        // Qt registers only when the status says assistive technology is on.
        for (const QString &property : {u"IsEnabled"_s, u"ScreenReaderEnabled"_s}) {
            const QDBusMessage status =
                askBus(m_client, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.a11y.Status"_s, property});
            QCOMPARE(status.type(), QDBusMessage::ReplyMessage);
            // Get returns its value wrapped in a D-Bus variant, which has to be unwrapped before
            // the comparison.
            QCOMPARE(status.arguments().value(0).value<QDBusVariant>().variant(), QVariant(true));
        }
        // A property the relay does not know must fail, not come back as some default value.
        const QDBusMessage unknown =
            askBus(m_client, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.a11y.Status"_s, u"Volume"_s});
        QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
    }
    // Gone with the relay.
    QTRY_VERIFY(!m_client.interface()->isServiceRegistered(u"org.a11y.Bus"_s));
}

void TestAccessibilityBusRelay::standsBackForTheSessionsOwnBus()
{
    // The name is taken before the relay is built, so the relay meets a bus that already has an
    // owner for it.
    QDBusConnection launcher = m_bus.connect(u"launcher"_s);
    QVERIFY(launcher.registerService(u"org.a11y.Bus"_s));
    const AccessibilityBusRelay relay(kRelayedAddress, m_bus.address());
    QVERIFY(!relay.isServing());
    // Compares the owner's unique connection name: isServing() alone would not show that the
    // launcher kept the service.
    QCOMPARE(m_client.interface()->serviceOwner(u"org.a11y.Bus"_s).value(), launcher.baseService());
    PrivateBus::disconnect(launcher);
}

void TestAccessibilityBusRelay::offersNothingWithoutAnAddress()
{
    const AccessibilityBusRelay relay(QString(), m_bus.address());
    QVERIFY(!relay.isServing());
    QVERIFY(!m_client.interface()->isServiceRegistered(u"org.a11y.Bus"_s));
}

// Qt 6.4 must not see the variable: it would connect there and never register.
void TestAccessibilityBusRelay::takesTheAddressOutOfTheEnvironment()
{
    qputenv("AT_SPI_BUS_ADDRESS", kRelayedAddress.toUtf8());
    QCOMPARE(AccessibilityBusRelay::takeAddressFromEnvironment(), kRelayedAddress);
    QVERIFY(!qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"));
    // The first take removed the variable, so a second finds nothing and returns an empty string.
    QCOMPARE(AccessibilityBusRelay::takeAddressFromEnvironment(), QString());
}

BREVANT_TEST_GUILESS_MAIN(TestAccessibilityBusRelay)

#include "tst_accessibility_bus_relay.moc"
