#pragma once

#include <QObject>
#include <QString>

class QTcpServer;

// A TCP port on one loopback address (127.0.0.x): it accepts connections
// and either answers every HTTP request with an empty 200 or never says
// anything.
class LoopbackPort : public QObject
{
    Q_OBJECT
public:
    enum Behaviour { answersHttp, silent };

    explicit LoopbackPort(Behaviour behaviour, QObject *parent = nullptr);
    ~LoopbackPort() override;

    bool listen(const QString &address, quint16 port);
    // Requests answered so far.
    int requestCount() const { return m_requests; }

private:
    void accept();

    Behaviour m_behaviour;
    QTcpServer *m_server;
    int m_requests = 0;
};
