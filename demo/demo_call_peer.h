#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class CallClient;
class FakeBrevantServer;
class FakeWebSocketEndpoint;
struct FakeWebSocketFrame;
class ScriptedCallPeer;

// 张伟, the contact of the demo's one-to-one chat, answering calls: a
// signed-in client of the demo server itself, in the server's process, that
// rings, accepts after 2 s and sends a moving test picture and a tone. Told
// "呼叫我" in that chat, he calls the demo user back 3 s later, so that the
// incoming call can be tried.
class DemoCallPeer : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kUserId = "u-zhangwei";
    // The demo user, whom the contact calls back.
    static constexpr auto kCalledUserId = "u-demo";
    static constexpr auto kCallMeText = "呼叫我";
    static constexpr std::chrono::milliseconds kCallBackDelay{3000};

    explicit DemoCallPeer(QObject *parent = nullptr);
    ~DemoCallPeer() override;

    // Signs the contact in at `server` (which must listen) and opens its
    // socket in the background, and reads the chat frames `endpoint`
    // receives; false when the session cannot be made.
    bool start(FakeBrevantServer &server, FakeWebSocketEndpoint &endpoint);

private:
    void readChat(FakeWebSocketEndpoint &endpoint, const FakeWebSocketFrame &frame);

    std::unique_ptr<CallClient> m_client;
    std::unique_ptr<ScriptedCallPeer> m_peer;
};
