/*
 * Shows toasts over D-Bus and turns clicks on them back into payloads. initialize comes first: it
 * learns whether bodies are read as markup and subscribes to the service's signals. show sends the
 * toast and files its payload under the number in the reply, onActionInvoked looks that number up
 * and emits activated, and onNotificationClosed drops the entry. Both coroutines work on a copy of
 * the connection and check that the notifier still exists before they touch members after a wait.
 */
#include "platform/freedesktop_desktop_notifier.h"

#include "platform/platform_error.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
// The key of the action a click on the toast itself invokes; it adds no button.
const auto kDefaultActionKey = u"default"_s;
// The service lists this among its capabilities when it parses bodies as markup.
const auto kBodyMarkupCapability = u"body-markup"_s;

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(FreedesktopDesktopNotifier::kService),
                                          QString::fromLatin1(FreedesktopDesktopNotifier::kPath),
                                          QString::fromLatin1(FreedesktopDesktopNotifier::kInterface), method);
}

QString replyError(const QDBusMessage &reply)
{
    return reply.errorName() + u": "_s + reply.errorMessage();
}

void requireBus(const QDBusConnection &bus)
{
    // Checked before any call, so a missing bus is reported with the connection's own error.
    if (!bus.isConnected()) throw PlatformError(u"no D-Bus session bus: "_s + bus.lastError().message());
}
} // namespace

FreedesktopDesktopNotifier::FreedesktopDesktopNotifier(QObject *parent)
    : FreedesktopDesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

FreedesktopDesktopNotifier::FreedesktopDesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : DesktopNotifier(parent)
    , m_bus(bus)
{
}

FreedesktopDesktopNotifier &FreedesktopDesktopNotifier::shared()
{
    static FreedesktopDesktopNotifier notifier;
    return notifier;
}

QCoro::Task<> FreedesktopDesktopNotifier::initialize()
{
    requireBus(m_bus);
    // Becomes null if the notifier is destroyed during the wait below; the members may be used
    // afterwards only once it has been checked.
    const QPointer self(this);
    const QDBusConnection bus = m_bus;
    // Also starts a service that the bus activates on demand.
    const QDBusPendingCall call = bus.asyncCall(notificationsCall(u"GetCapabilities"_s));
    const QDBusMessage reply = co_await call;
    if (!self) throw PlatformError(u"the notifier was destroyed"_s);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformError(u"no desktop notification service: "_s + replyError(reply));
    // A reply without arguments gives an empty list here, and bodies then go out as plain text.
    m_bodyMarkup = reply.arguments().value(0).toStringList().contains(kBodyMarkupCapability);
    // A repeated call only refreshes the capability above; the signals are already connected.
    if (m_subscribed) co_return;
    // Subscribed by the service's name: the bus delivers these signals only
    // from the name's owner, so no other program can report clicks.
    const auto service = QString::fromLatin1(kService);
    const auto path = QString::fromLatin1(kPath);
    const auto iface = QString::fromLatin1(kInterface);
    if (!m_bus.connect(service, path, iface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString))) ||
        !m_bus.connect(service, path, iface, u"NotificationClosed"_s, this, SLOT(onNotificationClosed(uint, uint))))
        throw PlatformError(u"cannot follow the notification service: "_s + m_bus.lastError().message());
    m_subscribed = true;
}

QCoro::Task<> FreedesktopDesktopNotifier::show(DesktopToast toast)
{
    requireBus(m_bus);
    const QPointer self(this);
    const QDBusConnection bus = m_bus;
    QDBusMessage message = notificationsCall(u"Notify"_s);
    // The order and the exact types of the arguments form the Notify signature. With markup on, a
    // body such as "a < b" is escaped so that it still shows as written; otherwise it goes out
    // unchanged.
    message << QString::fromLatin1(kAppName) << uint{0} /* replaces nothing */ << QString() /* no icon */
            << toast.title << (m_bodyMarkup ? toast.body.toHtmlEscaped() : toast.body)
            << QStringList{kDefaultActionKey, QString()} << QVariantMap{{u"suppress-sound"_s, true}}
            << kExpireTimeoutMilliseconds;
    const QDBusPendingCall call = bus.asyncCall(message);
    const QDBusMessage reply = co_await call;
    if (!self) throw PlatformError(u"the notifier was destroyed"_s);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformError(u"the desktop refused toast %1: %2"_s.arg(toast.id).arg(replyError(reply)));
    // Keyed by the number the service returned, since its signals carry that one and not toast.id.
    m_payloads.insert(reply.arguments().value(0).toUInt(), toast.payload);
}

void FreedesktopDesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != kDefaultActionKey) return;
    // Ids of other programs' notifications come past as well.
    const auto found = m_payloads.constFind(id);
    if (found == m_payloads.constEnd()) return;
    emit activated(*found);
}

void FreedesktopDesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Without this the table would grow with each toast; removing an unknown id does nothing.
    m_payloads.remove(id);
}
