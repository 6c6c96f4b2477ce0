/*
 * Brings up a private D-Bus session with its accessibility bus, and ends the daemon on
 * destruction. The steps of start() build on each other: the runtime folder, the bus daemon, the
 * address it prints, the accessibility bus asked for over that address, and last the switch for
 * assistive technology. A step that fails leaves its reason in the error text, and a daemon
 * already started keeps running until the destructor.
 */
#include "atspi_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kA11yBusService = u"org.a11y.Bus"_s;
const auto kA11yBusPath = u"/org/a11y/bus"_s;
// The launcher starts a bus daemon of its own before it answers.
constexpr int kLaunchTimeoutMs = 15000;
} // namespace

AtSpiDesktop::~AtSpiDesktop()
{
    if (m_daemon.state() == QProcess::NotRunning) return;
    // The daemon gets five seconds to end in order; after kill() the wait has no such limit, so
    // the process is gone before its QProcess is.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool AtSpiDesktop::start()
{
    if (!m_runtime.isValid()) {
        m_error = u"no temporary folder for the session's runtime files"_s;
        return false;
    }
    // Services the bus starts inherit this: no display, no other session's buses.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto *name : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
    m_daemon.setProcessEnvironment(environment);
    // --nofork keeps the daemon a direct child, so that m_daemon can watch and end it;
    // --print-address=1 writes the address to standard output, where it is read below.
    m_daemon.start(u"dbus-daemon"_s,
                   {u"--config-file=/usr/share/dbus-1/session.conf"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted()) {
        m_error = u"dbus-daemon: "_s + m_daemon.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // Waits for a whole line, since the address could arrive in pieces. After the deadline
    // readLine() returns what there is, and empty text is reported as a failure.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_sessionBus = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_sessionBus.isEmpty()) {
        m_error = u"dbus-daemon printed no address"_s;
        return false;
    }

    const QString connectionName = u"atspi-desktop-"_s + m_runtime.path();
    bool started = false;
    {
        // Lives in a scope of its own, so that this reference is gone before disconnectFromBus()
        // below; a remaining copy would keep the connection open.
        QDBusConnection bus = QDBusConnection::connectToBus(m_sessionBus, connectionName);
        const QDBusMessage address =
            bus.call(QDBusMessage::createMethodCall(kA11yBusService, kA11yBusPath, kA11yBusService, u"GetAddress"_s),
                     QDBus::Block, kLaunchTimeoutMs);
        m_accessibilityBus = address.arguments().value(0).toString();
        if (m_accessibilityBus.isEmpty()) {
            m_error = u"no accessibility bus: "_s + address.errorMessage();
        } else {
            QDBusMessage enable = QDBusMessage::createMethodCall(kA11yBusService, kA11yBusPath,
                                                                 u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            // Set expects its value as a D-Bus variant; a bare bool would give the call a
            // different signature.
            enable.setArguments({u"org.a11y.Status"_s, u"IsEnabled"_s, QVariant::fromValue(QDBusVariant(true))});
            const QDBusMessage reply = bus.call(enable);
            started = reply.type() == QDBusMessage::ReplyMessage;
            if (!started) m_error = u"assistive technology not switched on: "_s + reply.errorMessage();
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return started;
}
