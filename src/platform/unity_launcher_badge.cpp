/*
 * Announces the badge count by sending a D-Bus signal that names the application and carries the
 * changed properties. setCount() and clear() differ only in the map they hand to update(), which
 * throws PlatformError when the bus is not connected or does not take the message; otherwise both
 * return true.
 */
#include "platform/unity_launcher_badge.h"

#include "platform/platform_error.h"

#include <QDBusError>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

UnityLauncherBadge::UnityLauncherBadge()
    : UnityLauncherBadge(QDBusConnection::sessionBus())
{
}

UnityLauncherBadge::UnityLauncherBadge(const QDBusConnection &bus)
    : m_bus(bus)
{
}

UnityLauncherBadge &UnityLauncherBadge::shared()
{
    static UnityLauncherBadge badge;
    return badge;
}

QString UnityLauncherBadge::appUri()
{
    return u"application://"_s + QLatin1StringView(kDesktopFileId) + u".desktop"_s;
}

bool UnityLauncherBadge::setCount(qint64 count)
{
    update({{u"count"_s, count}, {u"count-visible"_s, true}});
    return true;
}

bool UnityLauncherBadge::clear()
{
    // The explicit qint64 keeps the count a 64-bit D-Bus integer as in setCount(); a plain 0 would
    // travel as a 32-bit one.
    update({{u"count"_s, qint64{0}}, {u"count-visible"_s, false}});
    return true;
}

void UnityLauncherBadge::update(const QVariantMap &properties)
{
    if (!m_bus.isConnected()) throw PlatformError(u"no D-Bus session bus: "_s + m_bus.lastError().message());
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1StringView(kObjectPath), QLatin1StringView(kInterface),
                                                     QLatin1StringView(kSignal));
    signal << appUri() << properties;
    if (!m_bus.send(signal))
        throw PlatformError(u"the launcher entry update was not sent: "_s + m_bus.lastError().message());
}
