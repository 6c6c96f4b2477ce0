#pragma once

#include "core/services/communication_service.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class WebSocketService;

// One connection status for views, from the transport's connection stream
// and the communication facade's status. Down, from either, shows as
// reconnecting while the transport waits for or runs its next automatic attempt.
class WebSocketProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root view")
    Q_PROPERTY(WebSocketStatus status READ status NOTIFY changed)

public:
    enum class WebSocketStatus { disconnected, connecting, connected, reconnecting };
    Q_ENUM(WebSocketStatus)

    WebSocketProvider(CommunicationService &communication, WebSocketService &webSocket, QObject *parent = nullptr);
    ~WebSocketProvider() override;

    WebSocketStatus status() const { return m_status; }
    // The transport this status follows; views that read its own state use it.
    WebSocketService &transport() const { return m_webSocket; }

    // "WebSocketStatus." and the value's name.
    static QString toString(WebSocketStatus status);
    // The facade's statuses map onto those of the same names; any later value onto reconnecting.
    static WebSocketStatus fromCommunicationStatus(CommunicationService::Status status);

    // The end of the process: disposes the transport, then the facade, and
    // sends no notification afterwards.
    void dispose();

signals:
    void changed();

private:
    WebSocketStatus down() const;
    void updateStatus(WebSocketStatus status);
    void notify();

    CommunicationService &m_communication;
    WebSocketService &m_webSocket;
    WebSocketStatus m_status = WebSocketStatus::disconnected;
    bool m_ended = false;
};
