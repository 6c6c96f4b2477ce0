#pragma once

#include "fake_request.h"

#include <QObject>

#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

// HTTP/1.1 framing of one accepted socket for the fake server: reads requests one at a
// time (partial reads, pipelining, Content-Length and chunked bodies, keep-alive) and
// writes the replies the server chooses. While a request waits for its reply, later
// pipelined bytes stay in the socket, so replies always go out in request order.
class FakeHttpConnection : public QObject
{
    Q_OBJECT
public:
    FakeHttpConnection(QTcpSocket *socket, int id, QObject *parent = nullptr);
    ~FakeHttpConnection() override;

    int id() const { return m_id; }

    // Decides, once a request's head is read, whether its body goes to a
    // temporary file (FakeRequest::bodyFile) instead of memory.
    void setBodySpool(std::function<bool(const FakeRequest &head)> spool) { m_spool = std::move(spool); }

    // Decides, once a request's head is read, how fast its body is read;
    // none: as fast as it comes.
    void setBodyPace(std::function<std::optional<FakeBodyPace>(const FakeRequest &head)> pace)
    {
        m_pace = std::move(pace);
    }

    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    // Answers the request last announced by requestReady, then reads the next one. Ignored
    // when no request waits or the peer has gone.
    void reply(int status, const Headers &headers, const QByteArray &body);
    // A reply whose body follows in pieces: beginReply, writeBody as often as
    // needed, endReply. Without a length the body ends where the connection
    // closes, which endReply then does. A HEAD request's body is never sent.
    void beginReply(int status, const Headers &headers, std::optional<qint64> contentLength);
    void writeBody(const QByteArray &piece);
    void endReply();
    // Reply bytes handed to the socket and not yet sent.
    qint64 unsentBytes() const;
    bool isReplying() const { return m_state == State::Replying; }
    // Closes the connection without a reply.
    void drop();
    // Closes the connection once what was written has gone out, mid-reply or not.
    void hangUp();
    // Gives up the socket (to a WebSocket server, say) with the bytes of a WebSocket
    // handshake request still unread in it; the caller owns the socket from then on.
    QTcpSocket *takeSocket();

signals:
    // A whole request arrived; nothing more is read until reply(), drop() or takeSocket().
    void requestReady(const FakeRequest &request);
    // The socket closed or was handed over; the connection has nothing left to do.
    void closed();
    // Some of a reply went out: room for more of a streamed body.
    void bodyWritten();

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, AwaitingReply, Replying, Closed };

    void readAvailable();
    bool readHead();
    bool readBody();
    bool readChunkSize();
    bool readChunkEnd();
    bool readTrailer();
    void finishRequest();
    void refillPace();
    void rejectMalformed(int status);
    void markClosed();

    QTcpSocket *m_socket;
    const int m_id;
    State m_state = State::Head;
    FakeRequest m_request;
    qint64 m_remaining = 0;       // bytes left of the body or of the current chunk
    qint64 m_unreadHeadBytes = 0; // a handshake's head, left in the socket for takeSocket()
    bool m_closeAfterReply = false;
    bool m_closeAfterBody = false; // the reply under way ends with the connection
    bool m_closedAnnounced = false;
    std::function<bool(const FakeRequest &)> m_spool;
    std::function<std::optional<FakeBodyPace>(const FakeRequest &)> m_pace;
    std::optional<FakeBodyPace> m_bodyPace; // of the body being read
    qint64 m_paceAllowance = 0;             // bytes left to read in this step
    QTimer *m_paceTimer;
};
