#pragma once

#include <QString>
#include <QThread>

class QObject;

// Puts the client on the accessibility bus that AT_SPI_BUS_ADDRESS names.
//
// Qt 6.4 connects to that bus but never registers the application there (it
// waits for an "enabled" state that only the session bus's "org.a11y.Bus"
// service reports), so screen readers never find the client. It does
// register on the bus that service hands out. A client started on a D-Bus
// session of its own (the demo keeps its keyring on a private one) is given
// the desktop's accessibility bus in AT_SPI_BUS_ADDRESS; the relay takes the
// variable away before Qt reads it and offers "org.a11y.Bus" on the client's
// session bus, reporting that address and assistive technology as enabled.
//
// It answers from a thread of its own, since Qt asks with blocking calls from
// the main thread. Where the session bus has an "org.a11y.Bus" already, that
// one stays and the relay offers nothing.
class AccessibilityBusRelay
{
public:
    // The accessibility bus address the environment names, taken out of it.
    // Call before the application object exists.
    static QString takeAddressFromEnvironment();

    // Offers `accessibilityBus` (nothing when empty) on the session bus, or on
    // the bus at `sessionBus` when given. Needs the application object.
    explicit AccessibilityBusRelay(const QString &accessibilityBus, const QString &sessionBus = {});
    ~AccessibilityBusRelay();
    AccessibilityBusRelay(const AccessibilityBusRelay &) = delete;
    AccessibilityBusRelay &operator=(const AccessibilityBusRelay &) = delete;

    // Whether the relay owns "org.a11y.Bus" (known once the constructor returns).
    bool isServing() const { return m_serving; }

private:
    QThread m_thread;
    QObject *m_service = nullptr;
    QString m_connectionName;
    bool m_serving = false;
};
