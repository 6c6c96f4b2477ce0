/*
 * Answers light or dark from the desktop portal's colour scheme, and from the application palette
 * when the portal states no preference or gives no answer. The initial read, the portal's change
 * signal and palette changes all end in setScheme(), which works out the answer again and emits
 * brightnessChanged() only when it flips.
 */
#include "platform/portal_platform_brightness.h"

#include "core/utils/logger.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString kPortalPlatformBrightnessTag = u"PlatformBrightness"_s;

const QString kUnknownMethod = u"org.freedesktop.DBus.Error.UnknownMethod"_s;
constexpr uint kPreferDark = 1;
constexpr uint kPreferLight = 2;

// Read answers a variant inside a variant, ReadOne and SettingChanged one
// variant: unwrap as many layers as there are.
std::optional<uint> schemeFrom(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number counts as no scheme, which leaves the decision to the palette.
    if (!ok) return std::nullopt;
    return scheme;
}

QCoro::Task<QDBusMessage> callSettings(QDBusConnection bus, QString method)
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(PortalPlatformBrightness::kService),
                                                  QString::fromLatin1(PortalPlatformBrightness::kPath),
                                                  QString::fromLatin1(PortalPlatformBrightness::kInterface), method);
    message << QString::fromLatin1(PortalPlatformBrightness::kNamespace)
            << QString::fromLatin1(PortalPlatformBrightness::kKey);
    const QDBusPendingCall call = bus.asyncCall(message);
    co_return co_await call;
}
} // namespace

PortalPlatformBrightness::PortalPlatformBrightness(QObject *parent)
    : PortalPlatformBrightness(QDBusConnection::sessionBus(), parent)
{
}

PortalPlatformBrightness::PortalPlatformBrightness(const QDBusConnection &bus, QObject *parent)
    : PlatformBrightness(parent)
    , m_bus(bus)
{
    // The baseline for setScheme(): the portal's first answer is announced only if it differs from
    // this.
    m_lastDark = isDark();
    // Installed before the bus check, so palette changes are followed without a session bus too.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) app->installEventFilter(this);
    if (!m_bus.isConnected()) {
        Logger::info(u"No session bus: brightness follows the palette"_s, kPortalPlatformBrightnessTag);
        return;
    }
    // Subscribed before the first read, so that a change made while the read is under way is not
    // missed.
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                  u"SettingChanged"_s, this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QCoro::connect(refresh(), this, [] {});
}

bool PortalPlatformBrightness::isDark() const
{
    if (m_scheme == kPreferDark) return true;
    if (m_scheme == kPreferLight) return false;
    // Reached with no scheme and with any number other than 1 or 2.
    return paletteIsDark();
}

QCoro::Task<> PortalPlatformBrightness::refresh()
{
    // The object may be destroyed while a reply is awaited. The guard detects that before members
    // are touched, and the local copy of the connection lets the second call go out without them.
    QPointer guard(this);
    const QDBusConnection bus = m_bus;
    QDBusMessage reply = co_await callSettings(bus, u"ReadOne"_s);
    // Portals before version 2 only have the deprecated Read.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kUnknownMethod)
        reply = co_await callSettings(bus, u"Read"_s);
    if (!guard) co_return;
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
        Logger::info(u"No colour scheme from the desktop portal: "_s + reply.errorName(), kPortalPlatformBrightnessTag);
        setScheme(std::nullopt);
        co_return;
    }
    // Replies and signals of the portal arrive in the order it sent them, so
    // this answer is no older than a change signalled before it.
    setScheme(schemeFrom(reply.arguments().constFirst()));
}

void PortalPlatformBrightness::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // The signal covers every setting of the portal; only the colour scheme matters here.
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    setScheme(schemeFrom(QVariant::fromValue(value)));
}

void PortalPlatformBrightness::setScheme(std::optional<uint> scheme)
{
    m_scheme = scheme;
    const bool dark = isDark();
    // A new scheme need not change the answer: going from 1 to none under a dark palette stays
    // dark and emits nothing.
    if (dark == m_lastDark) return;
    m_lastDark = dark;
    emit brightnessChanged();
}

bool PortalPlatformBrightness::eventFilter(QObject *watched, QEvent *event)
{
    // Passing the current scheme again makes setScheme() read the new palette. Under scheme 1 or 2
    // the answer stays the same, so nothing is emitted.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        setScheme(m_scheme);
    return PlatformBrightness::eventFilter(watched, event);
}

bool PortalPlatformBrightness::paletteIsDark()
{
    // The palette belongs to a GUI application; under a plain QCoreApplication, or none, the
    // answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}
