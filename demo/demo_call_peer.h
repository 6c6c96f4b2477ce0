#pragma once

#include <QObject>

#include <memory>

class CallClient;
class FakeBrevantServer;
class ScriptedCallPeer;

// 张伟, the contact of the demo's one-to-one chat, answering calls: a
// signed-in client of the demo server itself, in the server's process, that
// rings, accepts after 2 s and sends a moving test picture and a tone.
class DemoCallPeer : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kUserId = "u-zhangwei";

    explicit DemoCallPeer(QObject *parent = nullptr);
    ~DemoCallPeer() override;

    // Signs the contact in at `server` (which must listen) and opens its
    // socket in the background; false when the session cannot be made.
    bool start(FakeBrevantServer &server);

private:
    std::unique_ptr<CallClient> m_client;
    std::unique_ptr<ScriptedCallPeer> m_peer;
};
