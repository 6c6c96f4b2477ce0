#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>

#include <optional>

// Keeps the screen awake through the desktop's org.freedesktop.ScreenSaver
// service (Inhibit and UnInhibit with the cookie it returned). Without the
// service the screen saver simply runs; that is logged once per process.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.ScreenSaver";
    static constexpr auto kPath = "/org/freedesktop/ScreenSaver";
    static constexpr auto kInterface = "org.freedesktop.ScreenSaver";

    // Over the session bus.
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    // `reason` is what the desktop may show beside the application's name
    // (a video plays, by default).
    ScreenSaverInhibitor(const QDBusConnection &bus, QString reason, QObject *parent = nullptr);
    // Lets the screen saver run again.
    ~ScreenSaverInhibitor() override;

    // Keeps the screen awake from now on, or lets the screen saver run again.
    // Repeating the current request does nothing; a release asked while the
    // desktop has not yet answered the inhibition takes effect when it does.
    void setInhibited(bool inhibited);
    bool isInhibited() const { return m_wanted; }

private:
    QCoro::Task<> inhibit();
    void release(uint cookie);

    QDBusConnection m_bus;
    QString m_reason;
    bool m_wanted = false;
    bool m_pending = false;
    std::optional<uint> m_cookie;
};
