/*
 * Opens, replaces and closes the client's one WebSocket. connect() has three stages: setUp() opens
 * a channel under the lock, the handshake is awaited without it, and finishConnected() or
 * finishFailed() takes the lock again to record the outcome. The channel may be replaced during
 * the wait, so both finishing steps compare it with the one they waited for. cleanupInternal() is
 * the shared teardown and needs the lock held by its caller; cleanup() and disconnect() take it
 * first. Callers may destroy the object during a suspension, hence the QPointer checks before
 * members are used again.
 */
#include "core/utils/websocket/websocket_connection.h"

#include "core/api/api_service.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/task_timeout.h"
#include "core/utils/websocket/qt_websocket_channel.h"
#include "core/utils/websocket/websocket_error.h"
#include "core/utils/websocket/websocket_url.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketConnectionTag = u"WebSocket"_s;

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Not QCoro::sleepFor: its coarse timer may end the pause a few percent early.
QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    // The timer lives in the coroutine frame, so it survives the suspension and is destroyed when
    // the pause ends.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

// Texts of a handshake refusal that mean the credentials or the device are no
// longer accepted: retrying cannot help, the user must sign in again.
bool isAuthenticationRefusal(const QString &error)
{
    // Matching is case-sensitive and finds the text anywhere in the error. The Chinese entry
    // relies on the channel having decoded the reason phrase from UTF-8 first.
    static const QStringList texts{u"认证失败"_s, u"authentication failed"_s, u"Invalid device"_s, u"User not found"_s,
                                   u"Device disabled"_s};
    return std::any_of(texts.cbegin(), texts.cend(), [&error](const QString &text) { return error.contains(text); });
}
} // namespace

// What one connect call carries from its set-up to its end.
struct WebSocketConnection::Attempt
{
    // Set when another attempt or a teardown is already running; connect() then returns without
    // calling onError.
    bool skip = false;
    // What onError will receive: a plain text, or a map when the server refused the credentials.
    std::optional<QVariant> error;
};

WebSocketConnection::WebSocketConnection(ApiService &api, DeviceService &device, WebSocketTimings timings,
                                         ChannelFactory channelFactory, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_device(device)
    , m_timings(timings)
    , m_channelFactory(std::move(channelFactory))
{
    if (!m_channelFactory) {
        // The limit is captured by value because a channel's deleter may run after this connection
        // is gone.
        m_channelFactory = [closeLimit = m_timings.closeTimeout] {
            return WebSocketChannel::makeShared(new QtWebSocketChannel(), closeLimit);
        };
    }
}

WebSocketConnection::~WebSocketConnection()
{
    // A destructor cannot await the end of the socket. It only starts the close; with the default
    // factory the channel's deleter then gives the handshake up to closeTimeout.
    if (m_channel) m_channel->close(kNormalClosureCode, QString::fromLatin1(kNormalClosureReason));
}

QCoro::Task<> WebSocketConnection::connect(WebSocketConnectionConfig config)
{
    const QPointer<WebSocketConnection> self(this);
    Logger::info(u"connect() called, waiting for lock. "_s + lockState(), kWebSocketConnectionTag);

    Attempt attempt;
    try {
        // Named first: GCC 12 destroys a temporary passed by value inside a coroutine twice.
        std::function<QCoro::Task<>()> step = [&] { return setUp(config, attempt); };
        // The step refers to config and attempt in this coroutine's frame, which stays suspended
        // here until the step has ended. No timeout or stop token is passed, so a LockError can
        // only mean that the lock was destroyed.
        co_await m_lock.synchronized(std::move(step));
    } catch (const LockError &) {
        co_return; // the connection is going away
    }
    if (!self) co_return;
    if (attempt.skip) {
        Logger::info(u"connect() skipped (already connecting or closing), return early"_s, kWebSocketConnectionTag);
        co_return;
    }

    // After an empty address or a failed open there is no channel to wait for, and control goes
    // straight to the report at the end.
    if (m_channel && !m_isClosing) {
        // The wait runs outside the lock, so a cleanup can replace the channel meanwhile.
        const std::shared_ptr<WebSocketChannel> waited = m_channel;
        std::optional<QString> failure;
        try {
            // A timeout comes back as false and a refused handshake as an exception; both become a
            // failure text, so one branch below handles them.
            if (!co_await withTimeout(waited->ready(), m_timings.readyTimeout)) failure = u"Connection timeout"_s;
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!self) co_return;

        try {
            if (!failure) {
                std::function<QCoro::Task<>()> step = [&] { return finishConnected(config, waited); };
                co_await m_lock.synchronized(std::move(step));
            } else {
                Logger::info(u"connection error: "_s + *failure, kWebSocketConnectionTag);
                std::function<QCoro::Task<>()> step = [&] { return finishFailed(config, waited, *failure, attempt); };
                co_await m_lock.synchronized(std::move(step));
            }
        } catch (const LockError &) {
            co_return;
        }
        if (!self) co_return;
    }

    Logger::info(u"connect() done, shouldReportError="_s + boolText(attempt.error.has_value()),
                 kWebSocketConnectionTag);
    // Called after the lock has been released, so a handler that calls connect() or disconnect()
    // does not wait for a lock held by its own caller.
    if (attempt.error && config.onError) config.onError(*attempt.error);
}

QCoro::Task<> WebSocketConnection::setUp(const WebSocketConnectionConfig &config, Attempt &attempt)
{
    const QPointer<WebSocketConnection> self(this);
    // m_isConnecting stays true while the first call awaits its handshake without the lock. A
    // second connect() in that time gets the lock, sees the flag and gives up instead of opening
    // another socket.
    if (m_isConnecting || m_isClosing) {
        Logger::info(u"connect() already connecting or closing, skip"_s, kWebSocketConnectionTag);
        attempt.skip = true;
        co_return;
    }
    // Both the full close and the pause run with the lock held, so no other call can open a
    // channel between the old one and the new one.
    if (m_isConnected) {
        co_await cleanupInternal(false);
        if (!self) co_return;
        co_await pause(m_timings.reconnectPause);
        if (!self) co_return;
    }

    m_isConnecting = true;
    m_isConnected = false;
    // Each attempt gets a fresh result, since a settled one could not report a new outcome.
    m_ready.emplace();
    if (config.onNotify) config.onNotify();
    if (config.onStatus) config.onStatus(false);

    if (m_api.wsUrl().isEmpty()) {
        // No server address yet: nothing to report and nothing to retry.
        Logger::error(u"ws URL is empty"_s, kWebSocketConnectionTag);
        // Left set, this flag would make each later connect() skip.
        m_isConnecting = false;
        m_ready->setError(std::make_exception_ptr(WebSocketError(u"WebSocket URL is empty"_s)));
        co_return;
    }

    // A co_await is not allowed inside a catch block, so the text is carried out and the cleanup
    // runs after it.
    std::optional<QString> failure;
    try {
        openChannel(config);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure) {
        Logger::info(u"connect() error: "_s + *failure, kWebSocketConnectionTag);
        // Also clears m_isConnecting and fails those waiting on m_ready, so the next connect()
        // starts from a clean state.
        co_await cleanupInternal(true);
        if (!self) co_return;
        if (config.onStatus) config.onStatus(false);
        attempt.error = QVariant(*failure);
    }
}

void WebSocketConnection::openChannel(const WebSocketConnectionConfig &config)
{
    const QJsonObject device = m_device.getDeviceInfo();
    WebSocketUrl address;
    address.base = m_api.wsUrl();
    address.userId = config.userId;
    address.token = config.token;
    address.platform = device.value(u"platform"_s).toString();
    // The description's key, which is what the sign-in sent: the server
    // accepts the socket only for the device the session was opened on.
    address.key = device.value(u"key"_s).toString();
    Logger::warning(u"connecting to "_s + address.toLogString(), kWebSocketConnectionTag);

    const QUrl url(address.toString(), QUrl::StrictMode);
    // The parser's own message would quote the address, token included.
    if (!url.isValid()) throw WebSocketError(u"Invalid WebSocket URL"_s);
    std::shared_ptr<WebSocketChannel> channel = m_channelFactory();
    channel->open(url);
    // Stored only after open() has returned: if the factory or open() throws, m_channel is
    // unchanged and the local pointer lets go of the new channel.
    m_channel = std::move(channel);
}

QCoro::Task<> WebSocketConnection::finishConnected(const WebSocketConnectionConfig &config,
                                                   std::shared_ptr<WebSocketChannel> waited)
{
    // Comparing pointers is reliable because waited keeps the old channel alive, so a new one
    // cannot have the same address. After a disconnect m_channel is null and differs as well.
    if (m_channel != waited || m_isClosing) {
        Logger::info(u"connect() channel replaced or closing while waiting ready, skip finalization"_s,
                     kWebSocketConnectionTag);
        co_return;
    }
    Logger::info(u"connected"_s, kWebSocketConnectionTag);
    // The flags change before the callbacks, so a callback that asks for the state already finds
    // it connected; m_ready is settled last.
    m_isConnected = true;
    m_isConnecting = false;
    if (config.onConnected) config.onConnected();
    if (config.onNotify) config.onNotify();
    if (config.onStatus) config.onStatus(true);
    if (m_ready) m_ready->finish();
}

QCoro::Task<> WebSocketConnection::finishFailed(const WebSocketConnectionConfig &config,
                                                std::shared_ptr<WebSocketChannel> waited, QString failure,
                                                Attempt &attempt)
{
    const QPointer<WebSocketConnection> self(this);
    if (m_channel != waited || m_isClosing) {
        // A cleanup took this attempt's channel while it was opening (a
        // disconnect, or a forced reconnect that already opened the next one).
        // Closing the socket is what failed the wait: that is no connection
        // error, and reporting it would tear down whatever replaced it.
        Logger::info(u"connect() channel replaced or closing while waiting ready, skip error report"_s,
                     kWebSocketConnectionTag);
        co_return;
    }
    // Fast, because a failed handshake leaves no orderly close worth waiting for. It also resets
    // the flags, so a retry started from onError is not skipped.
    co_await cleanupInternal(true);
    if (!self) co_return;
    if (config.onStatus) config.onStatus(false);

    // A refusal travels as a map with a type entry, so the receiver can tell it from an ordinary
    // failure, which is a plain string.
    if (isAuthenticationRefusal(failure)) {
        Logger::error(u"authentication failed, stopping reconnection"_s, kWebSocketConnectionTag);
        QVariantMap refusal;
        refusal.insert(u"type"_s, u"auth_failed"_s);
        refusal.insert(u"message"_s, u"Authentication failed, please login again"_s);
        attempt.error = QVariant(refusal);
    } else {
        attempt.error = QVariant(failure);
    }
    if (m_ready && !m_ready->isSettled()) m_ready->setError(std::make_exception_ptr(WebSocketError(failure)));
}

QCoro::Task<> WebSocketConnection::cleanupInternal(bool fastClose)
{
    const QPointer<WebSocketConnection> self(this);
    // connect() reads this flag without the lock as well, and does not start waiting on a channel
    // that is being taken down.
    m_isClosing = true;
    // The local copy keeps the channel alive through the wait below, even if the connection is
    // destroyed meanwhile.
    if (const std::shared_ptr<WebSocketChannel> channel = m_channel) {
        // Emitted while m_channel is still set and before the close starts.
        emit closingChannel();
        std::optional<QString> closeError;
        try {
            channel->close(kNormalClosureCode, QString::fromLatin1(kNormalClosureReason));
        } catch (const std::exception &error) {
            closeError = errorText(error);
        }
        // With fastClose the wait is skipped by short-circuit. A timeout is only logged: the
        // teardown goes on, and a socket still closing is left to whatever its deleter does once
        // the last reference is dropped.
        if (!closeError && !fastClose && !co_await withTimeout(channel->closed(), m_timings.closeTimeout))
            Logger::warning(u"channel close timeout, forcing cleanup"_s, kWebSocketConnectionTag);
        if (closeError) {
            Logger::info((fastClose ? u"error closing channel (fast): "_s : u"error closing channel: "_s) + *closeError,
                         kWebSocketConnectionTag);
        }
        if (!self) co_return;
        m_channel.reset();
    }
    m_isConnected = false;
    m_isConnecting = false;
    m_isClosing = false;
    // Waiters of an unfinished attempt must get an error before the result is dropped; one already
    // settled is simply discarded.
    if (m_ready && !m_ready->isSettled())
        m_ready->setError(std::make_exception_ptr(WebSocketError(u"Connection cleaned up"_s)));
    m_ready.reset();
}

// lockTimeout limits the wait for the lock, not the teardown. When it runs out, LockError reaches
// the caller, whereas connect() catches it and ends quietly.
QCoro::Task<> WebSocketConnection::cleanup(bool fastClose)
{
    Logger::info(u"cleanup(fastClose="_s + boolText(fastClose) + u"), waiting for lock. "_s + lockState(),
                 kWebSocketConnectionTag);
    std::function<QCoro::Task<>()> step = [this, fastClose] { return cleanupInternal(fastClose); };
    co_await m_lock.synchronized(std::move(step), m_timings.lockTimeout);
}

// Can get the lock while connect() awaits a handshake. Closing the channel fails that wait, and
// finishFailed() then finds m_channel changed and reports nothing. A LockError is passed on to the
// caller here too.
QCoro::Task<> WebSocketConnection::disconnect()
{
    Logger::info(u"disconnect()"_s, kWebSocketConnectionTag);
    std::function<QCoro::Task<>()> step = [this] { return cleanupInternal(false); };
    co_await m_lock.synchronized(std::move(step), m_timings.lockTimeout);
}

QString WebSocketConnection::lockState() const
{
    // A snapshot for the log. The count leaves out the holder: one action running with two queued
    // gives "isLocked=true, waitingCount=2".
    return u"isLocked="_s + boolText(m_lock.isLocked()) + u", waitingCount="_s + QString::number(m_lock.waitingCount());
}
