#pragma once

#include "core/providers/websocket_provider.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class DeviceProvider;
class WebSocketService;

// The state behind the messages tab's header: the connection status shown
// as its title (with a retry), and the hint that more than one device of
// the account is signed in.
class ConversationListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebSocketProvider::WebSocketStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool showMultiDeviceHint READ showMultiDeviceHint NOTIFY devicesChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY devicesChanged)

public:
    explicit ConversationListController(QQuickItem *parent = nullptr);

    // What the transport is doing now: reconnecting while its reconnect
    // manager is at work, else connecting, connected or disconnected.
    static WebSocketProvider::WebSocketStatus connectionStatusOf(const WebSocketService &transport);

    WebSocketProvider::WebSocketStatus connectionStatus() const;
    bool showMultiDeviceHint() const;
    int deviceCount() const;

    // The title was tapped while not connected: a fresh reconnect.
    Q_INVOKABLE void retryConnection();

signals:
    void connectionStatusChanged();
    void devicesChanged();

protected:
    void componentComplete() override;

private:
    QPointer<WebSocketService> m_transport;
    QPointer<DeviceProvider> m_devices;
};
