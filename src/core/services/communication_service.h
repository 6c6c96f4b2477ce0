#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class WebRTCService;
class WebSocketService;
struct CallSession;

// The process-wide communication facade: the session's WebSocket, call
// signalling and push registration behind one object. The transport is in
// place; the call engine and push registration attach here as they arrive,
// each set up by connect() and torn down by disconnect().
class CommunicationService : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/webrtc/call_session.h")

public:
    enum class Status { disconnected, connecting, connected };
    Q_ENUM(Status)

    // Over the given transport; without one (tests of the session alone)
    // there is no socket to open or close.
    explicit CommunicationService(WebSocketService *webSocket = nullptr, QObject *parent = nullptr);
    ~CommunicationService() override;

    // Over the process WebSocketService.
    static CommunicationService &instance();

    // Follows the transport's connection stream: "connected" when a socket
    // comes up, "disconnected" when a connect fails or the socket drops.
    Status status() const { return m_status; }
    bool isInitialized() const { return m_initialized; }
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &avatar() const { return m_avatar; }
    // The transport; only a facade made without one has none.
    WebSocketService *webSocketService() const { return m_webSocket; }
    // The media engine of calls. The first use after the facade knows the
    // user's id and name configures it with them (and the avatar).
    WebRTCService &webRtcService();

    // Sets the facade up for a signed-in user: remembers who it is and
    // starts the push service. Acts once until disconnect().
    QCoro::Task<> initialize(QString token, QString avatar, QString userId, QString userName);
    // Opens the session's socket. Without `userName` the one stored before
    // is kept, and without any the user id stands in. A failure of the
    // transport's connect reaches the caller; a push alias that cannot be set
    // does not. Stops quietly when the facade
    // is destroyed while it waits; so does disconnect().
    QCoro::Task<> connect(QString token, QString userId, std::optional<QString> userName = std::nullopt);
    // Ends the session's communication: status disconnected, the socket
    // closed, the push badge reset and the push registration cleaned up in
    // the background, and the token, user id, user name and initialised flag
    // forgotten and the media engine reset, so that the next sign-in sets the
    // facade up again. Notifies.
    // A failure of a torn-down part reaches the caller, after the session has
    // been forgotten all the same.
    QCoro::Task<> disconnect();
    // The end of the process: disposes the push service and the transport and ends the status stream.
    void dispose();

signals:
    void changed();
    // The facade's status, only when it differs from the previous one.
    void onStatusChanged(CommunicationService::Status status);
    // The current call session, whenever it changes. Nothing publishes here
    // yet; the call layer takes each event as a cue to look at the call state
    // again.
    void onCallSession(const CallSession &session);

private:
    void setStatus(Status status);
    static QCoro::Task<> cleanUpJPushForLogout();

    WebSocketService *m_webSocket = nullptr;
    WebRTCService *m_webRtc;
    Status m_status = Status::disconnected;
    bool m_streamsClosed = false;
    bool m_initialized = false;
    QString m_token;
    QString m_userId;
    QString m_userName;
    QString m_avatar;
};
