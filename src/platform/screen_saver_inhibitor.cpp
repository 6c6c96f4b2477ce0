/*
 * Holds at most one screen saver inhibition and reconciles it with the latest request, although
 * the desktop answers later. setInhibited() records the wish in m_wanted; inhibit() sends the call
 * and, on the answer, either keeps the cookie in m_cookie or gives it straight back. m_pending
 * marks the time between call and answer. Everything that ends an inhibition needs its cookie.
 */
#include "platform/screen_saver_inhibitor.h"

#include "core/utils/logger.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QPointer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
const QString kScreenSaverTag = u"ScreenSaverInhibitor"_s;
// What the desktop may show beside the application's name.
const QString kInhibitReason = u"Playing a video"_s;

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(ScreenSaverInhibitor::kService),
                                          QString::fromLatin1(ScreenSaverInhibitor::kPath),
                                          QString::fromLatin1(ScreenSaverInhibitor::kInterface), method);
}

QDBusMessage unInhibitCall(uint cookie)
{
    QDBusMessage message = screenSaverCall(u"UnInhibit"_s);
    message << cookie;
    return message;
}
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent)
    : ScreenSaverInhibitor(QDBusConnection::sessionBus(), parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent)
    : ScreenSaverInhibitor(bus, kInhibitReason, parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, QString reason, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_reason(std::move(reason))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (m_cookie) release(*m_cookie);
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_wanted) return;
    m_wanted = inhibited;
    if (inhibited) {
        // A release may still wait for the answer to an earlier inhibition,
        // which then simply stays.
        if (!m_pending && !m_cookie) QCoro::connect(inhibit(), this, [] {});
    } else if (m_cookie) {
        // The member is emptied as the cookie is taken, so the destructor cannot release it a
        // second time.
        release(*std::exchange(m_cookie, std::nullopt));
    }
}

QCoro::Task<> ScreenSaverInhibitor::inhibit()
{
    const QPointer self(this);
    // A copy: the answer may come after this object is gone.
    QDBusConnection bus = m_bus;
    // Set before the coroutine first suspends: on, off and on again before the answer sends one
    // Inhibit call, and its cookie is kept.
    m_pending = true;
    QDBusMessage message = screenSaverCall(u"Inhibit"_s);
    message << QCoreApplication::applicationName() << m_reason;
    const QDBusPendingCall call = bus.asyncCall(message);
    const QDBusMessage reply = co_await call;
    const bool granted = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    const uint cookie = granted ? reply.arguments().constFirst().toUInt() : 0;
    // With the object gone, no member may be touched; the local bus copy returns the cookie, which
    // nobody else knows.
    if (!self) {
        if (granted) bus.send(unInhibitCall(cookie));
        co_return;
    }
    m_pending = false;
    // m_wanted stays true after a refusal, so a new attempt takes a release followed by another
    // request.
    if (!granted) {
        static std::atomic_bool logged = false;
        if (!logged.exchange(true))
            Logger::warning(u"The screen saver cannot be held off: "_s + reply.errorName() + u" "_s +
                                reply.errorMessage(),
                            kScreenSaverTag);
        co_return;
    }
    if (m_wanted)
        m_cookie = cookie;
    else
        release(cookie);
}

void ScreenSaverInhibitor::release(uint cookie)
{
    m_bus.send(unInhibitCall(cookie));
}
