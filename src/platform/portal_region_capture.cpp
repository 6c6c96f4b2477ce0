/*
 * Runs one interactive screenshot through the desktop portal over D-Bus and turns its outcome into
 * a value or a CaptureHostError. captureRegion() first listens on the path where the Response is
 * expected, then makes the Screenshot call, then waits for that Response. The helpers ahead of the
 * class methods build the call messages and sort the failures into error kinds. The bus connection
 * is the only state, and both coroutines work on a copy of it.
 */
#include "platform/portal_region_capture.h"

#include "core/utils/logger.h"
#include "platform/portal_request.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <QVariantMap>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kPortalRegionCaptureTag = u"PortalRegionCapture"_s;
const auto kPortalNotAllowed = u"org.freedesktop.portal.Error.NotAllowed"_s;
constexpr uint kPortalResponseSuccess = 0;
constexpr uint kPortalResponseCancelled = 1;
const auto kPortalUnfollowedText = u"无法接收系统截屏的结果"_s;

QDBusMessage portalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(PortalRequest::kService),
                                          QString::fromLatin1(PortalRegionCapture::kPath), interface, method);
}

CaptureHostError portalFailure(const QString &message)
{
    return CaptureHostError(QString::fromLatin1(CaptureHostError::kPortalFailed), message);
}

// Logs the portal's own error first, because the permission case hands neither its name nor its
// text to the caller.
CaptureHostError callFailure(const QDBusMessage &reply)
{
    Logger::warning(u"The desktop portal refused the screenshot: "_s + reply.errorName() + u": "_s +
                        reply.errorMessage(),
                    kPortalRegionCaptureTag);
    // The user reads the client's own text on a missing permission.
    if (reply.errorName() == kPortalNotAllowed)
        return CaptureHostError(QString::fromLatin1(CaptureHostError::kNoPermission), std::nullopt);
    return portalFailure(u"系统截屏服务出错: "_s + reply.errorMessage());
}

// Throws CaptureHostError.
QVariant replyOfResponse(const std::optional<PortalRequest::Response> &response)
{
    // No response means the portal left the bus while the request was open, so nothing more can
    // come.
    if (!response) throw portalFailure(u"系统截屏服务已退出"_s);
    // Cancelling is not a failure: the caller gets an invalid QVariant, which differs from the map
    // a finished capture gives.
    if (response->code == kPortalResponseCancelled) return {};
    if (response->code != kPortalResponseSuccess) throw portalFailure(u"系统截屏未完成 (%1)"_s.arg(response->code));
    const QUrl uri(response->results.value(u"uri"_s).toString());
    if (!uri.isLocalFile()) throw portalFailure(u"系统截屏没有给出本地文件"_s);
    return QVariantMap{{u"action"_s, u"send"_s}, {u"path"_s, uri.toLocalFile()}};
}
} // namespace

PortalRegionCapture::PortalRegionCapture()
    : PortalRegionCapture(QDBusConnection::sessionBus())
{
}

PortalRegionCapture::PortalRegionCapture(const QDBusConnection &bus)
    : m_bus(bus)
{
}

QCoro::Task<bool> PortalRegionCapture::isAvailable()
{
    const QDBusConnection bus = m_bus;
    if (!bus.isConnected()) co_return false;
    // The portal exports the interface only when one of its back ends takes screenshots.
    QDBusMessage message = portalCall(u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    message << QString::fromLatin1(kInterface) << u"version"_s;
    const QDBusPendingCall call = bus.asyncCall(message);
    const QDBusMessage reply = co_await call;
    // Only the kind of reply counts, not the version number in it. An error reply, whatever its
    // reason, reads as not available.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<QVariant> PortalRegionCapture::captureRegion()
{
    // Nothing of this object is touched after a wait: the user may take long.
    const QDBusConnection bus = m_bus;
    if (!bus.isConnected()) throw portalFailure(u"没有 D-Bus 会话总线"_s);
    const QString token = PortalRequest::newHandleToken();
    // Lives in the coroutine's frame, so the listening ends with its destructor on every way out,
    // thrown errors included.
    const auto request = std::make_unique<PortalRequest>(bus);
    const QString expectedPath = PortalRequest::handlePath(bus, token);
    // Must come before the call is sent: a Response that arrives while nobody listens is lost, and
    // the wait below would not see it.
    if (!request->follow(expectedPath)) throw portalFailure(kPortalUnfollowedText);

    QDBusMessage message = portalCall(QString::fromLatin1(kInterface), u"Screenshot"_s);
    message << QString() /* no parent window */
            << QVariantMap{{u"handle_token"_s, token}, {u"interactive"_s, true}};
    const QDBusPendingCall call = bus.asyncCall(message);
    const QDBusMessage reply = co_await call;
    if (reply.type() != QDBusMessage::ReplyMessage) throw callFailure(reply);
    // Portals older than the handle token make a path of their own.
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // follow() gives up expectedPath for the new handle, since a request listens at one path at a
    // time. An empty handle leaves the expected path in place.
    if (!handle.isEmpty() && handle != expectedPath && !request->follow(handle))
        throw portalFailure(kPortalUnfollowedText);

    auto responded = request->response();
    const std::optional<PortalRequest::Response> response = co_await responded;
    co_return replyOfResponse(response);
}
