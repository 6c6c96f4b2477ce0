#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, so that services a test registers meet
// nothing else on the machine and tests running side by side never meet.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus();

    // Starts the daemon and waits for its address; false when it cannot run.
    bool start();
    void stop();
    QString address() const { return m_address; }

    // A fresh connection named `prefix` and a serial number: QtDBus keeps a
    // connection by name, so every test case gets connections of its own.
    QDBusConnection connect(const QString &prefix);
    static void disconnect(const QDBusConnection &connection);

private:
    QProcess m_daemon;
    QString m_address;
    int m_connectionCount = 0;
};
