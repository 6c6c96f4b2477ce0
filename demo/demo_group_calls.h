#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class FakeCallRelay;
class FakeChatModel;
class FakeConferenceEndpoint;
class FakeSfuMedia;
class FakeWebSocketEndpoint;
struct FakeCallRelayRecord;
struct FakeConferenceMember;

// The demo's group calls, played by the server itself. In the project group
// 王芳 and 李娜 answer a group call the demo user starts and join it 2 s
// later with a test picture and tone each; 张伟 declines. The sample group
// has a video call of those two under way, so that its chat shows the join
// banner and the demo user can join it.
class DemoGroupCalls : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kRunningCallConversation = "g-demo-mixed";
    static constexpr std::chrono::milliseconds kAnswerDelay{2000};

    DemoGroupCalls(FakeWebSocketEndpoint &webSocket, FakeCallRelay &relay, FakeChatModel &chat,
                   FakeConferenceEndpoint &conference, FakeSfuMedia &media, QObject *parent = nullptr);

    // Puts the sample group's call under way.
    void start();

private:
    // An invitation of the demo user to a member who answers by script.
    void answer(const FakeCallRelayRecord &record);
    // Tells `member` (the demo user, now in a room) who else is there.
    void joined(const FakeConferenceMember &member);
    // A signal of `type` from `senderId` to the demo user, about the invitation `invite`.
    void reply(const QString &type, const QString &senderId, const QJsonObject &invite);

    FakeWebSocketEndpoint &m_webSocket;
    FakeChatModel &m_chat;
    FakeConferenceEndpoint &m_conference;
    FakeSfuMedia &m_media;
    // The demo user's conference socket in each room it entered.
    QHash<QString, int> m_demoConnections;
};
