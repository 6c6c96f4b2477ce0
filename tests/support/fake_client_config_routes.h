#pragma once

#include "fake_response.h"

#include <QJsonValue>
#include <QObject>

class FakeBrevantServer;
class QImage;

// The fake server's GET "user/clientConfig": the envelope {code 200, data}
// with the configuration set here (an empty object at first), or any other
// scripted reply. The path needs no session.
class FakeClientConfigRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kPath = "user/clientConfig";

    // Installs the route on `server`, replacing an earlier handler of the path.
    explicit FakeClientConfigRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeClientConfigRoutes() override;

    // Later requests get {code 200, message "success", data: `config`}.
    void setConfig(const QJsonValue &config);
    // Later requests get `reply` as it is (another code, an HTTP error, a dropped connection).
    void setReply(const FakeResponse &reply);
    // Holds every later answer back this long; the event loop keeps running.
    void setDelay(std::chrono::milliseconds delay) { m_reply.delay = delay; }

    // Requests the path received so far.
    int requestCount() const;

    // An image file as the server's file store sends it: PNG bytes with their content type.
    static FakeResponse png(const QImage &image);

private:
    FakeBrevantServer &m_server;
    FakeResponse m_reply;
};
