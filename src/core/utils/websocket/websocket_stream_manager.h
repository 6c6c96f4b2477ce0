#pragma once

#include <QList>

#include <memory>

class WebSocketStreamController;

// Owns the transport's broadcast streams and closes them all once at the end.
class WebSocketStreamManager
{
public:
    WebSocketStreamManager();
    ~WebSocketStreamManager();
    WebSocketStreamManager(const WebSocketStreamManager &) = delete;
    WebSocketStreamManager &operator=(const WebSocketStreamManager &) = delete;

    // Throws std::logic_error("StreamManager has been disposed") after closeAll().
    std::shared_ptr<WebSocketStreamController> createController();
    // Adds the event unless the manager is disposed or the stream closed.
    void safeAdd(WebSocketStreamController &controller, const QVariant &event) const;
    // Closes every open stream; a second call does nothing.
    void closeAll();

    bool isDisposed() const { return m_disposed; }

private:
    QList<std::shared_ptr<WebSocketStreamController>> m_controllers;
    bool m_disposed = false;
};
