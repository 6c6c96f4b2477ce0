/*
 * Serves connections from a QTcpServer's newConnection signal: accept() either leaves a socket
 * unanswered or replies once the request's headers are complete, then closes it.
 */
#include "loopback_port.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

LoopbackPort::LoopbackPort(Behaviour behaviour, QObject *parent)
    : QObject(parent)
    , m_behaviour(behaviour)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackPort::accept);
}

LoopbackPort::~LoopbackPort() = default;

bool LoopbackPort::listen(const QString &address, quint16 port)
{
    return m_server->listen(QHostAddress(address), port);
}

void LoopbackPort::accept()
{
    // Empties the queue, so that connections which arrived together are all taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Silent: the connection stays open and unanswered until the client gives up.
        if (m_behaviour == silent) continue;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // The headers may arrive in pieces. Peeking leaves them in the buffer, so the next
            // readyRead sees them from the start.
            if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n")) return;
            socket->readAll();
            ++m_requests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
