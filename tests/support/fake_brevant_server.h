#pragma once

#include "fake_request.h"
#include "fake_response.h"
#include "fake_session.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class FakeHttpConnection;
class QTcpServer;
class QTcpSocket;

// An in-process Brevant server for integration tests: HTTP/1.1 on 127.0.0.1 with an
// ephemeral port, scripted handlers per method and path, a record of every request (with
// encrypted bodies opened) and replies sealed with the session's keys.
//
// Paths: one that begins with "/" is absolute ("/files/a.png"); any other is relative to
// "/im/v1/" ("user/login").
class FakeBrevantServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;
    // Receives the socket of a WebSocket handshake with the handshake still unread in it,
    // and owns the socket from then on (QWebSocketServer::handleConnection takes it as is).
    using UpgradeHandler = std::function<void(QTcpSocket *socket, const FakeRequest &request)>;

    explicit FakeBrevantServer(QObject *parent = nullptr);
    ~FakeBrevantServer() override;

    // Listens on 127.0.0.1:`port`; 0 picks a free port.
    bool start(quint16 port = 0);
    quint16 port() const;
    // "127.0.0.1:<port>", the form the client's server address takes.
    QString host() const;
    // "http://127.0.0.1:<port>/im/v1/"
    QUrl baseUrl() const;
    QUrl url(const QString &path) const;

    // Scripts the reply to `method` on `path`, replacing an earlier handler of the pair.
    // Requests nobody handles get 404 with a JSON body.
    void on(const QString &method, const QString &path, Handler handler);
    void on(const QString &method, const QString &path, const FakeResponse &response);
    // Answers requests below `pathPrefix` that no handler of on() takes, on the connection
    // itself, so that a body can go out in pieces (see FakeHttpConnection::beginReply).
    using StreamHandler = std::function<void(FakeHttpConnection *connection, const FakeRequest &request)>;
    void onPrefix(const QString &pathPrefix, StreamHandler handler);
    // Requests to `path` keep their bodies in a temporary file (FakeRequest::bodyFile),
    // so that a large upload does not sit in memory.
    void spoolBodiesOf(const QString &path);
    // Reads the bodies of requests to `path` at the given pace; none: as fast as they come.
    void paceBodiesOf(const QString &path, std::optional<FakeBodyPace> pace);
    // Answers `request` on `connection` as a handler's reply goes out (sealed
    // with the request's keys when asked to be or when the request was), at
    // once: for stream handlers that hold a reply back.
    void send(FakeHttpConnection *connection, const FakeRequest &request, FakeResponse response) const;
    // Takes over WebSocket handshakes; without one they are routed like any request.
    void setUpgradeHandler(UpgradeHandler handler);
    // Takes over the WebSocket handshakes to `path` ahead of the handler above;
    // an empty handler gives the path back.
    void setUpgradeHandler(const QString &path, UpgradeHandler handler);

    // Keys for requests that name no known session.
    void setKeys(const ServerCrypto::Keys &keys);
    void clearKeys();
    void addSession(const FakeSession &session);
    void removeSession(const QString &token);
    std::optional<FakeSession> session(const QString &token) const;
    // The keys of the session the request's "token" (or bearer) header names, else the
    // keys given to setKeys.
    std::optional<ServerCrypto::Keys> keysFor(const FakeRequest &request) const;

    // Every request in arrival order, WebSocket handshakes included.
    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // Whether requests() keeps what arrives (it does unless told otherwise).
    void setRecordRequests(bool record) { m_recordRequests = record; }
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }

    // A port on 127.0.0.1 that nothing listens on: connecting to it is refused.
    static quint16 refusedPort();

signals:
    // Emitted once the request is recorded, before its handler runs.
    void requestReceived(const FakeRequest &request);
    // Emitted once a handler's reply (one of on()) has gone out on its connection.
    void replied(const FakeRequest &request);

private:
    void acceptConnections();
    void handleRequest(FakeHttpConnection *connection, FakeRequest request);
    // Sends `response` after its delay; a connection gone meanwhile gets nothing.
    void answerLater(FakeHttpConnection *connection, const FakeRequest &request, FakeResponse response);
    void openEncryptedBody(FakeRequest &request) const;

    static QString absolutePath(const QString &path);
    static QString routeKey(const QString &method, const QString &path);

    QTcpServer *m_server;
    QHash<QString, Handler> m_handlers;
    UpgradeHandler m_upgradeHandler;
    QHash<QString, UpgradeHandler> m_pathUpgradeHandlers; // by absolute path
    QList<std::pair<QString, StreamHandler>> m_streamHandlers;
    QSet<QString> m_spooledPaths;
    QHash<QString, FakeBodyPace> m_pacedPaths;
    std::optional<ServerCrypto::Keys> m_keys;
    QHash<QString, FakeSession> m_sessions;
    QList<FakeRequest> m_requests;
    bool m_recordRequests = true;
    QElapsedTimer m_uptime;
    int m_connectionCount = 0;
};
