#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A desktop session of the test's own, as assistive technology needs it: a
// D-Bus session bus on which the accessibility bus is started the way a
// desktop starts it (the first request for its address launches
// at-spi-bus-launcher), with assistive technology switched on, as when a
// screen reader runs. The launcher never sees the X display, so it marks
// nothing on the display that other tests share.
class AtSpiDesktop
{
public:
    AtSpiDesktop() = default;
    AtSpiDesktop(const AtSpiDesktop &) = delete;
    AtSpiDesktop &operator=(const AtSpiDesktop &) = delete;
    // Ends the session bus; the accessibility bus and its registry end with it.
    ~AtSpiDesktop();

    // False, with the reason in errorString(), when the session or its
    // accessibility bus does not come up.
    bool start();
    QString errorString() const { return m_error; }

    // What a program of this desktop finds in DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR.
    QString sessionBusAddress() const { return m_sessionBus; }
    QString runtimeDirectory() const { return m_runtime.path(); }
    QString accessibilityBusAddress() const { return m_accessibilityBus; }

private:
    QTemporaryDir m_runtime;
    QProcess m_daemon;
    QString m_sessionBus;
    QString m_accessibilityBus;
    QString m_error;
};
