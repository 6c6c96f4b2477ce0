/*
 * Waits for the outcome of one portal request, which is either its Response signal or the portal's
 * departure from the bus. Whichever comes first sets m_ended, stops the listening and emits
 * ended(), which wakes response(); the later one is ignored. An object serves a single request,
 * because m_ended is not reset.
 */
#include "platform/portal_request.h"

#include <QCoroSignal>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {
const auto kPortalResponseSignal = u"Response"_s;
} // namespace

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_portalWatcher(QString::fromLatin1(kService), bus, QDBusServiceWatcher::WatchForUnregistration)
{
    // Without this watch, a portal that quits in mid-request would leave response() waiting
    // forever.
    connect(&m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &PortalRequest::onPortalLeft);
}

PortalRequest::~PortalRequest()
{
    unfollow();
}

QString PortalRequest::newHandleToken()
{
    // Letters, digits and underscores only: the token becomes an object path element.
    return u"brevant_"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
}

QString PortalRequest::handlePath(const QDBusConnection &bus, const QString &token)
{
    // With the bus name ":1.42" and the token "brevant_ab" the path ends in "/1_42/brevant_ab".
    QString sender = bus.baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/' + token;
}

bool PortalRequest::follow(const QString &path)
{
    // m_path remembers one path only, so the old connection has to go before it is overwritten.
    unfollow();
    if (!m_bus.connect(QString::fromLatin1(kService), path, QString::fromLatin1(kInterface), kPortalResponseSignal,
                       this, SLOT(onResponse(uint, QVariantMap))))
        return false;
    m_path = path;
    return true;
}

QCoro::Task<std::optional<PortalRequest::Response>> PortalRequest::response()
{
    // The signal may have come already, together with the call's reply.
    if (!m_ended) co_await qCoro(this, &PortalRequest::ended);
    std::optional<Response> response = m_response;
    co_return response;
}

void PortalRequest::onResponse(uint code, const QVariantMap &results)
{
    if (m_ended) return;
    // Stored before ended() is emitted, because response() reads it as soon as it resumes.
    m_response = Response{code, results};
    m_ended = true;
    unfollow();
    emit ended();
}

void PortalRequest::onPortalLeft()
{
    if (m_ended) return;
    m_ended = true;
    unfollow();
    emit ended();
}

void PortalRequest::unfollow()
{
    // An empty m_path means nothing is followed, so further calls do nothing.
    if (m_path.isEmpty()) return;
    m_bus.disconnect(QString::fromLatin1(kService), m_path, QString::fromLatin1(kInterface), kPortalResponseSignal,
                     this, SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}
