/*
 * Turns each parsed HTTP request into one scripted outcome. A request is stamped, decrypted if
 * marked encrypted, recorded and announced, then goes to a WebSocket upgrade handler, an exact
 * route, a prefix handler or a 404, in that order. Replies from exact routes and the 404 may
 * stall, wait at a gate or be delayed before send() seals and writes them. Paths are made absolute
 * both when registered and when queried, so they compare directly with the request's path.
 */
#include "fake_brevant_server.h"

#include "core/utils/clock.h"
#include "core/utils/json_text.h"
#include "fake_http_connection.h"

#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
bool isContentType(const QByteArray &name)
{
    return name.compare("Content-Type", Qt::CaseInsensitive) == 0;
}
} // namespace

FakeBrevantServer::FakeBrevantServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_uptime.start();
    connect(m_server, &QTcpServer::newConnection, this, &FakeBrevantServer::acceptConnections);
}

FakeBrevantServer::~FakeBrevantServer() = default;

bool FakeBrevantServer::start(quint16 port)
{
    // When already listening this returns true and ignores `port`, so repeated calls keep the
    // first port.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeBrevantServer::port() const
{
    return m_server->serverPort();
}

QString FakeBrevantServer::host() const
{
    return u"127.0.0.1:%1"_s.arg(port());
}

QUrl FakeBrevantServer::baseUrl() const
{
    return url(QString::fromLatin1(kApiPathPrefix));
}

QUrl FakeBrevantServer::url(const QString &path) const
{
    QUrl result;
    result.setScheme(u"http"_s);
    result.setHost(u"127.0.0.1"_s);
    result.setPort(port());
    result.setPath(absolutePath(path));
    return result;
}

void FakeBrevantServer::on(const QString &method, const QString &path, Handler handler)
{
    m_handlers.insert(routeKey(method, path), std::move(handler));
}

void FakeBrevantServer::on(const QString &method, const QString &path, const FakeResponse &response)
{
    on(method, path, [response](const FakeRequest &) { return response; });
}

void FakeBrevantServer::onPrefix(const QString &pathPrefix, StreamHandler handler)
{
    // Prefixes are tried in the order they were added and the first match wins, so a narrower
    // prefix has to be registered before a wider one that covers it.
    m_streamHandlers.append({absolutePath(pathPrefix), std::move(handler)});
}

void FakeBrevantServer::spoolBodiesOf(const QString &path)
{
    m_spooledPaths.insert(absolutePath(path));
}

void FakeBrevantServer::paceBodiesOf(const QString &path, std::optional<FakeBodyPace> pace)
{
    if (pace)
        m_pacedPaths.insert(absolutePath(path), *pace);
    else
        m_pacedPaths.remove(absolutePath(path));
}

void FakeBrevantServer::setUpgradeHandler(UpgradeHandler handler)
{
    m_upgradeHandler = std::move(handler);
}

void FakeBrevantServer::setUpgradeHandler(const QString &path, UpgradeHandler handler)
{
    if (handler)
        m_pathUpgradeHandlers.insert(absolutePath(path), std::move(handler));
    else
        m_pathUpgradeHandlers.remove(absolutePath(path));
}

void FakeBrevantServer::setKeys(const ServerCrypto::Keys &keys)
{
    m_keys = keys;
}

void FakeBrevantServer::clearKeys()
{
    m_keys.reset();
}

void FakeBrevantServer::addSession(const FakeSession &session)
{
    m_sessions.insert(session.token, session);
}

void FakeBrevantServer::removeSession(const QString &token)
{
    m_sessions.remove(token);
}

std::optional<FakeSession> FakeBrevantServer::session(const QString &token) const
{
    const auto found = m_sessions.constFind(token);
    if (found == m_sessions.cend()) return std::nullopt;
    return *found;
}

std::optional<ServerCrypto::Keys> FakeBrevantServer::keysFor(const FakeRequest &request) const
{
    QString token = request.header("token");
    const QString authorization = request.header("Authorization");
    // The "token" header wins over the bearer form; 7 is the length of "Bearer " with its space.
    if (token.isEmpty() && authorization.startsWith(u"Bearer "_s)) token = authorization.mid(7);
    // A known session's answer is final: its own keys are returned even if the server-wide ones
    // differ. The empty-token test keeps a request without credentials from matching a session
    // stored under an empty token.
    if (const auto known = session(token); known && !token.isEmpty()) return known->keys;
    return m_keys;
}

QList<FakeRequest> FakeBrevantServer::requestsTo(const QString &path) const
{
    const QString wanted = absolutePath(path);
    QList<FakeRequest> matching;
    for (const auto &request : m_requests)
        if (request.path == wanted) matching.append(request);
    return matching;
}

quint16 FakeBrevantServer::refusedPort()
{
    // Take a free port from the system, then let it go: nothing listens there afterwards.
    QTcpServer probe;
    // Here 0 means that no port could be obtained.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeBrevantServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new FakeHttpConnection(socket, ++m_connectionCount, this);
        // Both lookups run per request head against the live tables, so spooling or pacing set up
        // later also affects connections that are already open.
        connection->setBodySpool([this](const FakeRequest &head) { return m_spooledPaths.contains(head.path); });
        connection->setBodyPace([this](const FakeRequest &head) -> std::optional<FakeBodyPace> {
            const auto paced = m_pacedPaths.constFind(head.path);
            if (paced == m_pacedPaths.cend()) return std::nullopt;
            return *paced;
        });
        connect(connection, &FakeHttpConnection::requestReady, this,
                [this, connection](const FakeRequest &request) { handleRequest(connection, request); });
        connect(connection, &FakeHttpConnection::closed, connection, &QObject::deleteLater);
    }
}

void FakeBrevantServer::handleRequest(FakeHttpConnection *connection, FakeRequest request)
{
    request.connectionId = connection->id();
    request.receivedAtMs = m_uptime.elapsed();
    // Decryption comes before recording and the signal, so the stored copy and every listener see
    // the opened body or its error.
    if (request.header("X-Encrypted").compare(u"true"_s, Qt::CaseInsensitive) == 0) openEncryptedBody(request);
    if (m_recordRequests) m_requests.append(request);
    emit requestReceived(request);

    if (request.isWebSocketUpgrade() && (m_upgradeHandler || m_pathUpgradeHandlers.contains(request.path))) {
        // A copy: the handler may replace itself.
        const UpgradeHandler upgrade = m_pathUpgradeHandlers.value(request.path, m_upgradeHandler);
        upgrade(connection->takeSocket(), request);
        return;
    }

    // Exact routes come first; prefix handlers are consulted only when none matches, and they
    // write to the connection themselves, so the gate, delay and replied() below do not apply to
    // them.
    const auto found = m_handlers.constFind(routeKey(request.method, request.path));
    if (found == m_handlers.cend()) {
        for (const auto &[prefix, stream] : m_streamHandlers) {
            if (!request.path.startsWith(prefix)) continue;
            const StreamHandler handler = stream; // a handler may add others
            handler(connection, request);
            return;
        }
    }

    FakeResponse response;
    if (found != m_handlers.cend()) {
        const Handler handler = *found; // a handler may replace itself through on()
        response = handler(request);
    } else {
        response = FakeResponse::json(
            QJsonObject{{u"code"_s, 404}, {u"message"_s, u"No handler for %1 %2"_s.arg(request.method, request.path)}},
            404);
        // Explicitly false, so the 404 stays readable even when the request was encrypted.
        response.encrypt = false;
    }

    // A stalled reply sends nothing and leaves the connection as it is.
    if (response.stall) return;
    // The gate is moved out of the response before that response is queued inside the gate;
    // otherwise the two would hold each other alive. A gate already released is passed straight
    // through.
    if (const std::shared_ptr<FakeReplyGate> gate = std::exchange(response.gate, {}); gate && !gate->released) {
        gate->waiting.append([self = QPointer(this), connection = QPointer(connection), request,
                              response = std::move(response)]() mutable {
            // The server or the connection may be gone by the time the gate opens. The delay
            // starts only here, so a 200 ms delay counts from the release, not from the request's
            // arrival.
            if (self && connection) self->answerLater(connection, request, std::move(response));
        });
        return;
    }
    answerLater(connection, request, std::move(response));
}

void FakeBrevantServer::answerLater(FakeHttpConnection *connection, const FakeRequest &request, FakeResponse response)
{
    // Without a delay the reply goes out within this call, with no turn of the event loop in
    // between.
    if (response.delay <= std::chrono::milliseconds::zero()) {
        send(connection, request, std::move(response));
        emit replied(request);
        return;
    }
    // The connection is the timer's context: a connection gone meanwhile gets nothing.
    const auto delay = response.delay;
    QTimer::singleShot(delay, connection, [this, connection, request, response = std::move(response)]() mutable {
        send(connection, request, std::move(response));
        emit replied(request);
    });
}

void FakeBrevantServer::openEncryptedBody(FakeRequest &request) const
{
    // Set before anything can fail, so a request that could not be opened still gets a sealed
    // reply by default.
    request.encrypted = true;
    const auto keys = keysFor(request);
    if (!keys) {
        request.decryptError = u"No keys for this request"_s;
        return;
    }
    // Malformed JSON becomes Undefined and so ends in the same error as valid JSON that is not an
    // object.
    const QJsonValue envelope = JsonText::parse(request.body).value_or(QJsonValue::Undefined);
    if (!envelope.isObject()) {
        request.decryptError = u"Body is not a JSON object"_s;
        return;
    }
    auto opened = ServerCrypto::open(envelope.toObject(), *keys, now().toMSecsSinceEpoch());
    request.decryptedBody = std::move(opened.plaintext);
    request.decryptError = opened.error;
}

void FakeBrevantServer::send(FakeHttpConnection *connection, const FakeRequest &request, FakeResponse response) const
{
    if (response.dropConnection) {
        connection->drop();
        return;
    }
    // An explicit choice in the response decides; when unset, the reply follows the request,
    // encrypted for encrypted.
    if (response.encrypt.value_or(request.encrypted)) {
        const auto keys = keysFor(request);
        if (!keys) {
            qWarning("FakeBrevantServer: no keys to seal the reply to %s %s", qPrintable(request.method),
                     qPrintable(request.path));
            // Without keys the client gets a plain 500 rather than the unsealed body.
            connection->reply(500, {{"Content-Type", "application/json"}},
                              R"({"code":500,"message":"fake server: no keys to seal the reply"})");
            return;
        }
        const qint64 nowMs = now().toMSecsSinceEpoch();
        // A reply made by FakeResponse::json is sealed from its value, not from its text read back.
        const std::optional<QJsonValue> written = response.writtenValue();
        const QJsonValue parsed = written ? *written : JsonText::parse(response.body).value_or(QJsonValue::Undefined);
        // An object with "code" and "data" has only its data sealed, and the sealed fields are
        // merged in beside code and message. With "code" but no "data" there is nothing to seal,
        // and the body goes out unchanged. Anything else, such as an array or plain text, is
        // sealed whole as one frame.
        if (parsed.isObject() && parsed.toObject().contains(u"code"_s)) {
            // The server's {code, message, data}: code and message stay readable, data is sealed.
            QJsonObject reply = parsed.toObject();
            if (reply.contains(u"data"_s)) {
                const QJsonObject sealed = ServerCrypto::seal(JsonText::compact(reply[u"data"_s]), *keys, nowMs);
                for (auto field = sealed.begin(); field != sealed.end(); ++field)
                    reply.insert(field.key(), field.value());
                response.body = JsonText::compact(reply);
            }
        } else {
            response.body = ServerCrypto::sealFrame(response.body, *keys, nowMs);
        }
        // The old type is removed whatever its letter case, so that the reply does not carry two
        // Content-Type headers.
        response.headers.removeIf([](const auto &header) { return isContentType(header.first); });
        response.headers.emplaceBack("Content-Type", "application/json");
    }
    connection->reply(response.status, response.headers, response.body);
}

QString FakeBrevantServer::absolutePath(const QString &path)
{
    // "user/login" becomes "/im/v1/user/login", while "/files/a.png" stays as it is.
    return path.startsWith(u'/') ? path : QString::fromLatin1(kApiPathPrefix) + path;
}

QString FakeBrevantServer::routeKey(const QString &method, const QString &path)
{
    // Upper-casing lets "post" and "POST" name the same route, for example "POST
    // /im/v1/user/login".
    return method.toUpper() + u' ' + absolutePath(path);
}
