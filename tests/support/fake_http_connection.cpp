/*
 * Turns the bytes of one socket into requests and the chosen replies back into bytes, as a state
 * machine. Arriving bytes enter readAvailable, which runs the reader for the current m_state until
 * one cannot go on; a complete request is then emitted and the machine rests in AwaitingReply.
 * beginReply moves it to Replying and endReply back to Head, or to Closed, so beginReply,
 * writeBody and endReply must come in that order. Input that cannot be parsed goes through the
 * same reply path and ends the connection.
 */
#include "fake_http_connection.h"

#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Generous for any test request; a head larger than this is malformed input, not a slow one.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// Bounds a chunk-size line whose newline has not arrived: more buffered bytes than this without
// one are answered 400.
constexpr qint64 kMaxChunkLineBytes = 1024;

// An unlisted status still gets a phrase, so the status line keeps its three parts: 418 gives
// "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// True when the comma-separated header value lists `token`.
bool listsToken(const QString &value, QStringView token)
{
    // Whole entries are compared, so "keep-alive, Close" lists close while "closed" does not.
    for (const auto &part : QStringView(value).split(u','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Checks methods and header names. Bytes from 128 up fail whether char is signed (negative, so
// below the space) or unsigned (above 127). A space before a header's colon ends up in the name
// and fails too.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty()) return false;
    for (const char c : text)
        if (c <= ' ' || c >= 127 || c == ':') return false;
    return true;
}
} // namespace

FakeHttpConnection::FakeHttpConnection(QTcpSocket *socket, int id, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_paceTimer(new QTimer(this))
{
    // Single-shot, because readBody starts each wait itself once a step's bytes are used up.
    m_paceTimer->setSingleShot(true);
    connect(m_paceTimer, &QTimer::timeout, this, &FakeHttpConnection::refillPace);
    // The socket is owned from here on and goes with this object unless takeSocket gives it away
    // first.
    m_socket->setParent(this);
    // A reply's head and body leave as separate writes: with Nagle's rule the
    // body would wait for the client's delayed acknowledgement (about 40 ms).
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeHttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeHttpConnection::markClosed);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FakeHttpConnection::bodyWritten);
    // Bytes may have arrived before the signals were connected.
    QMetaObject::invokeMethod(this, &FakeHttpConnection::readAvailable, Qt::QueuedConnection);
}

FakeHttpConnection::~FakeHttpConnection()
{
    // The socket dies with this object and announces its disconnection on the way out.
    if (m_socket) m_socket->disconnect(this);
}

void FakeHttpConnection::readAvailable()
{
    // A reader returns true when it consumed something and the buffer may hold more, false when it
    // lacks bytes or the request was finished or rejected. m_socket is null after takeSocket,
    // which a queued call can still follow.
    bool progressed = true;
    while (progressed && m_socket) {
        switch (m_state) {
        case State::Head:
            progressed = readHead();
            break;
        // Both kinds of body count down m_remaining, so one reader serves them.
        case State::Body:
        case State::ChunkData:
            progressed = readBody();
            break;
        case State::ChunkSize:
            progressed = readChunkSize();
            break;
        case State::ChunkEnd:
            progressed = readChunkEnd();
            break;
        case State::Trailer:
            progressed = readTrailer();
            break;
        case State::AwaitingReply:
        case State::Replying:
        case State::Closed:
            return;
        }
    }
}

bool FakeHttpConnection::readHead()
{
    // Empty lines before a request line are allowed between keep-alive requests.
    while (m_socket->bytesAvailable() >= 2 && m_socket->peek(2) == "\r\n")
        m_socket->skip(2);
    // Peeking leaves an incomplete head whole in the socket, to be parsed from its start when more
    // bytes arrive.
    const QByteArray peeked = m_socket->peek(qMin(m_socket->bytesAvailable(), kMaxHeadBytes));
    const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (peeked.size() >= kMaxHeadBytes) rejectMalformed(431);
        return false;
    }

    // Splitting at '\n' leaves a '\r' on every line but the last. The request line loses it here
    // if it has one (a head without fields has none), and header lines lose it when trimmed.
    const QList<QByteArray> lines = peeked.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    // split keeps empty parts, so a doubled space gives more than three and is refused.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1.")) {
        rejectMalformed(400);
        return false;
    }

    m_request = {};
    m_request.method = QString::fromLatin1(requestLine[0]);
    const QByteArray &target = requestLine[1];
    const qsizetype queryStart = target.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?x=1" gives the path "/a?b" and the query "x=1".
    m_request.path = QUrl::fromPercentEncoding(queryStart < 0 ? target : target.left(queryStart));
    if (queryStart >= 0) m_request.query = QUrlQuery(QString::fromUtf8(target.mid(queryStart + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) {
            rejectMalformed(400);
            return false;
        }
        m_request.rawHeaders.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const QString connection = m_request.header("Connection");
    // HTTP/1.0 closes unless keep-alive is asked for; other versions stay open unless close is.
    m_closeAfterReply =
        requestLine[2] == "HTTP/1.0" ? !listsToken(connection, u"keep-alive") : listsToken(connection, u"close");

    const qint64 headBytes = headEnd + 4;
    if (m_request.isWebSocketUpgrade()) {
        // The handshake stays readable for whoever takes the socket over.
        m_unreadHeadBytes = headBytes;
        // The listener may already have replied or taken the socket when this returns, so the read
        // loop has to stop here.
        finishRequest();
        return false;
    }
    m_socket->skip(headBytes);

    if (m_spool && m_spool(m_request)) {
        auto spooled = std::make_shared<QTemporaryFile>();
        if (!spooled->open()) {
            rejectMalformed(500);
            return false;
        }
        m_request.bodyFile = std::move(spooled);
    }

    m_bodyPace = m_pace ? m_pace(m_request) : std::nullopt;
    if (m_bodyPace) {
        // The first step starts with a full allowance, so reading begins without a wait.
        m_paceAllowance = m_bodyPace->bytesPerStep;
        // Unread bytes wait in the kernel, whose receive window (kept small:
        // a loopback's grows to megabytes) holds the client back.
        m_socket->setReadBufferSize(m_bodyPace->bytesPerStep);
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(m_bodyPace->bytesPerStep));
    }

    // Chunked framing is looked at first, so a Content-Length sent beside it is ignored.
    if (listsToken(m_request.header("Transfer-Encoding"), u"chunked")) {
        m_state = State::ChunkSize;
        return true;
    }
    const QString contentLength = m_request.header("Content-Length");
    bool ok = true;
    // Without a length the body is empty, and readBody finishes the request at once.
    m_remaining = contentLength.isEmpty() ? 0 : contentLength.toLongLong(&ok);
    if (!ok || m_remaining < 0) {
        rejectMalformed(400);
        return false;
    }
    m_state = State::Body;
    return true;
}

bool FakeHttpConnection::readBody()
{
    if (m_remaining > 0) {
        qint64 wanted = qMin(m_remaining, m_socket->bytesAvailable());
        if (m_bodyPace) {
            // The step's bytes are read; the rest waits for the pace timer.
            if (m_paceAllowance == 0) return false;
            wanted = qMin(wanted, m_paceAllowance);
            m_paceAllowance -= wanted;
            // The wait starts only when a step is used up, so a client slower than the pace is not
            // delayed further. With 1000 bytes per step, a ready body of 2500 is read as 1000,
            // wait, 1000, wait, 500. The allowance carries over from chunk to chunk.
            if (m_paceAllowance == 0 && !m_paceTimer->isActive()) m_paceTimer->start(m_bodyPace->step);
        }
        const QByteArray part = m_socket->read(wanted);
        if (m_request.bodyFile)
            m_request.bodyFile->write(part);
        else
            m_request.body += part;
        m_remaining -= part.size();
        if (m_remaining > 0) return false;
    }
    // A chunk is followed by its own line end and perhaps more chunks; a plain body is complete
    // here.
    if (m_state == State::ChunkData) {
        m_state = State::ChunkEnd;
        return true;
    }
    finishRequest();
    return false;
}

bool FakeHttpConnection::readChunkSize()
{
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > kMaxChunkLineBytes) rejectMalformed(400);
        return false;
    }
    QByteArray line = m_socket->readLine(kMaxChunkLineBytes).trimmed();
    // An extension after the size is dropped: "1a;x=1" becomes "1a", read as hexadecimal 26. An
    // empty line fails the conversion and is answered 400.
    const qsizetype extension = line.indexOf(';');
    if (extension >= 0) line.truncate(extension);
    bool ok = false;
    m_remaining = line.trimmed().toLongLong(&ok, 16);
    if (!ok || m_remaining < 0) {
        rejectMalformed(400);
        return false;
    }
    m_state = m_remaining == 0 ? State::Trailer : State::ChunkData;
    return true;
}

bool FakeHttpConnection::readChunkEnd()
{
    if (m_socket->bytesAvailable() < 2) return false;
    // Anything but a line end here means the chunk's size and its data disagree.
    if (m_socket->read(2) != "\r\n") {
        rejectMalformed(400);
        return false;
    }
    m_state = State::ChunkSize;
    return true;
}

// Each field line returns true so that the loop reads the next one. After the chunk "0", a body
// without trailer fields has just the empty line left.
bool FakeHttpConnection::readTrailer()
{
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > kMaxHeadBytes) rejectMalformed(431);
        return false;
    }
    // Trailer fields carry nothing the tests look at; the empty line ends the request.
    if (m_socket->readLine(kMaxHeadBytes).trimmed().isEmpty()) {
        finishRequest();
        return false;
    }
    return true;
}

void FakeHttpConnection::finishRequest()
{
    // The pace belongs to this body alone: a size of 0 lifts the read buffer's limit, so the next
    // request is read freely.
    if (m_bodyPace) {
        m_bodyPace.reset();
        m_paceTimer->stop();
        if (m_socket) m_socket->setReadBufferSize(0);
    }
    if (m_request.bodyFile) {
        // Written data is pushed out and the file rewound, so the listener reads the body from its
        // start.
        m_request.bodyFile->flush();
        m_request.bodyFile->seek(0);
    }
    // Set before the signal, because a listener may reply inside it and beginReply accepts no
    // other state.
    m_state = State::AwaitingReply;
    emit requestReady(m_request);
}

// Bytes already buffered cause no new readyRead, so the timer has to resume the reading itself.
void FakeHttpConnection::refillPace()
{
    if (!m_bodyPace) return;
    m_paceAllowance = m_bodyPace->bytesPerStep;
    readAvailable();
}

void FakeHttpConnection::reply(int status, const Headers &headers, const QByteArray &body)
{
    // For a HEAD request the length is still announced, though writeBody then sends nothing.
    beginReply(status, headers, body.size());
    writeBody(body);
    endReply();
}

void FakeHttpConnection::beginReply(int status, const Headers &headers, std::optional<qint64> contentLength)
{
    // When the peer has gone the state stays AwaitingReply, so the writeBody and endReply that
    // follow do nothing either.
    if (m_state != State::AwaitingReply || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return;
    // A handshake answered here instead of being handed over still has its head in the socket,
    // where it would be read as the next request.
    if (m_unreadHeadBytes > 0) m_socket->skip(std::exchange(m_unreadHeadBytes, 0));

    bool close = m_closeAfterReply || !contentLength;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers) {
        // Framing is the connection's business: one length, and one verdict on keep-alive.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            // A caller's header can add a close but cannot undo one already decided.
            close = close || listsToken(QString::fromLatin1(value), u"close");
            continue;
        }
        head += name + ": " + value + "\r\n";
    }
    if (contentLength) head += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    m_socket->write(head);
    m_closeAfterBody = close;
    m_state = State::Replying;
}

void FakeHttpConnection::writeBody(const QByteArray &piece)
{
    // The pieces are not checked against the announced length.
    if (m_state != State::Replying || !m_socket || m_request.method == u"HEAD"_s) return;
    m_socket->write(piece);
}

void FakeHttpConnection::endReply()
{
    if (m_state != State::Replying || !m_socket) return;
    // Out now, as a server's write is, rather than on the socket's next turn of the event loop.
    m_socket->flush();
    if (m_closeAfterBody) {
        m_state = State::Closed;
        // Pending bytes still go out first; closed() follows from the socket's disconnected
        // signal.
        m_socket->disconnectFromHost();
        return;
    }
    // The read below is queued, so a listener replying inside requestReady does not start a read
    // within a read.
    m_state = State::Head;
    // The next pipelined request may already sit in the buffer; no readyRead will announce it.
    QMetaObject::invokeMethod(this, &FakeHttpConnection::readAvailable, Qt::QueuedConnection);
}

qint64 FakeHttpConnection::unsentBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void FakeHttpConnection::drop()
{
    if (!m_socket) return;
    m_state = State::Closed;
    // abort discards unsent bytes. It may already announce the closing through disconnected, and
    // markClosed keeps that to one signal.
    m_socket->abort();
    markClosed();
}

void FakeHttpConnection::hangUp()
{
    if (!m_socket) return;
    m_state = State::Closed;
    m_socket->disconnectFromHost();
}

QTcpSocket *FakeHttpConnection::takeSocket()
{
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket) return nullptr;
    // Cut off first, so that what the new owner does with the socket no longer reaches this
    // object. A second call returns null.
    socket->disconnect(this);
    socket->setParent(nullptr);
    markClosed();
    return socket;
}

void FakeHttpConnection::rejectMalformed(int status)
{
    // beginReply answers only in this state, and the error may come from any of the readers. The
    // connection must close because the rest of the input has no known boundary and would be taken
    // for a new request.
    m_state = State::AwaitingReply;
    m_closeAfterReply = true;
    reply(status, {}, {});
}

void FakeHttpConnection::markClosed()
{
    m_state = State::Closed;
    // Several paths lead here, such as drop and the socket's own signal, yet closed() is emitted
    // once.
    if (std::exchange(m_closedAnnounced, true)) return;
    emit closed();
}
