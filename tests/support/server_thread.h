#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

class FakeBrevantServer;

// The fake server on a thread of its own, so that serving does not share the
// client's event loop (benchmarks). Everything of the server is touched on
// that thread only: in `setUp` and through run().
class ServerThread
{
public:
    // `setUp` runs on the thread once the server listens, to add its routes
    // (made as the server's children, they go with it).
    explicit ServerThread(const std::function<void(FakeBrevantServer &)> &setUp);
    ~ServerThread();
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // Runs `work` on the server's thread and waits for it.
    void run(const std::function<void(FakeBrevantServer &)> &work);
    // "127.0.0.1:<port>"
    const QString &host() const { return m_host; }

private:
    QThread m_thread;
    // Runs calls on the thread; created here, moved there.
    QObject m_context;
    FakeBrevantServer *m_server = nullptr;
    QString m_host;
};
