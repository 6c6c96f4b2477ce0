/*
 * Runs dbus-daemon as a child process, reads the address it prints and opens connections to it.
 * start() has to succeed before connect(), which uses the stored address.
 */
#include "private_bus.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start()
{
    // Without forking, the daemon stays the process that stop() kills.
    m_daemon.start(u"dbus-daemon"_s,
                   {u"--config-file=/usr/share/dbus-1/session.conf"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted()) return false;
    const QDeadlineTimer deadline(5000);
    // The address may arrive in pieces, so this waits for a whole line, five seconds at most in
    // all.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

void PrivateBus::stop()
{
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString &prefix)
{
    return QDBusConnection::connectToBus(m_address, prefix + QString::number(++m_connectionCount));
}

void PrivateBus::disconnect(const QDBusConnection &connection)
{
    QDBusConnection::disconnectFromBus(connection.name());
}
