#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;
class WindowManager;

// The channels of one top-level window of this program, for the other
// processes of the same user: a local socket (readable and writable by the
// user alone) named after the process id, over which they call the window's
// methods and its method channels' methods, one JSON line per call (see
// WindowChannelFrame). Calls are answered in the order they came, each once
// its handler has finished. A method nobody handles is answered with null.
//
// The host side of a method channel is this layer itself: a call from the
// window to the host ("installCloseInterceptor") is answered here, by turning
// on the window layer's prevent-close.
class LocalWindowChannel : public QObject
{
    Q_OBJECT

public:
    // Handles one call; what it returns is the answer. Throwing answers with the error.
    using Handler = std::function<QCoro::Task<QJsonValue>(QString method, QJsonValue arguments)>;

    explicit LocalWindowChannel(WindowManager &windowManager, QObject *parent = nullptr);
    ~LocalWindowChannel() override;

    // "brevant-window-<pid>"
    static QString serverNameFor(qint64 processId);

    // Starts listening under serverNameFor(this process). Throws PlatformError
    // when the name cannot be taken.
    void listen();
    // The socket's path while listening.
    QString fullServerName() const;

    // Calls on the method channel `channel` go to `handler`.
    void setMethodCallHandler(const QString &channel, Handler handler);
    // Window methods (calls without a channel) go to `handler`.
    void setWindowMethodHandler(Handler handler);
    // A call from the window to the host's side of `channel`. Throws
    // PlatformError for a method the host does not know.
    QCoro::Task<QJsonValue> invokeMethod(QString channel, QString method, QJsonValue arguments = {});

private:
    void onNewConnection();
    QCoro::Task<> serve(QPointer<QLocalSocket> socket);
    QCoro::Task<QByteArray> answer(QByteArray line);

    WindowManager &m_windowManager;
    QLocalServer *m_server;
    QHash<QString, Handler> m_channelHandlers;
    Handler m_windowMethodHandler;
};
