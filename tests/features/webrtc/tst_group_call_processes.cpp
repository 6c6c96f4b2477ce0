#include "conference_session.h"
#include "fake_call_relay.h"
#include "fake_chat_model.h"
#include "fake_sfu_media.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// Whole group calls between clients in processes of their own (the call
// state with its real media engine on test sources, each one signed in at
// the fake server): the server's relay on the main socket, its conference
// endpoint and the forwarding unit's media, which sends each member's media
// on to the others. Loopback, in a private network namespace.
class TestGroupCallProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostAndTwoMembersSeeEachOtherAndTheHostsEndReachesBoth();
    void aRefusedJoinSaysWhy();

private:
    // Starts a client of `userId` with `script` (see group_call_client_process.cpp).
    ScriptedPeerProcess *startClient(const QString &userId, const QString &name, QMap<QString, QString> script);
    // The client's last report of the video of `ownerId`: more than five
    // pictures decoded, the last one the sender's test camera.
    static bool seesCamera(const ScriptedPeerProcess &client, const QString &ownerId);
    static bool saidAfter(const ScriptedPeerProcess &client, qsizetype from, const QString &line)
    {
        return client.lines().mid(from).contains(line);
    }

    static constexpr int kMediaTimeoutMs = 90000;

    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<FakeChatModel> m_chat;
    std::unique_ptr<FakeCallRelay> m_relay;
    std::unique_ptr<FakeSfuMedia> m_media;
    std::vector<std::unique_ptr<ScriptedPeerProcess>> m_clients;
};

void TestGroupCallProcesses::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(u"u9009"_s, u"token-group-processes"_s));
    m_chat = std::make_unique<FakeChatModel>();
    m_relay = std::make_unique<FakeCallRelay>(m_conference->session.endpoint, *m_chat);
    m_relay->followConferences(m_conference->endpoint);
    m_media = std::make_unique<FakeSfuMedia>(m_conference->endpoint);
}

void TestGroupCallProcesses::cleanup()
{
    m_clients.clear();
    m_media.reset();
    m_relay.reset();
    m_chat.reset();
    m_conference.reset();
}

ScriptedPeerProcess *TestGroupCallProcesses::startClient(const QString &userId, const QString &name,
                                                         QMap<QString, QString> script)
{
    script.insert(u"NAME"_s, name);
    auto client = std::make_unique<ScriptedPeerProcess>(u"group_call_client_process"_s);
    if (!client->start(m_conference->session.server, userId, script)) return nullptr;
    m_clients.push_back(std::move(client));
    return m_clients.back().get();
}

bool TestGroupCallProcesses::seesCamera(const ScriptedPeerProcess &client, const QString &ownerId)
{
    const QRegularExpression report(u"^decoded "_s + QRegularExpression::escape(ownerId) +
                                    u" video=(\\d+) bars=(\\d)$"_s);
    for (qsizetype i = client.lines().size() - 1; i >= 0; --i)
        if (const auto match = report.match(client.lines().at(i)); match.hasMatch())
            return match.captured(1).toLongLong() > 5 && match.captured(2) == u"1"_s;
    return false;
}

// The host invites two members, who accept: each of the three decodes the
// other two's cameras, sent on by the unit. The host's end hangs up on
// both members, whose calls end, and all three leave the room.
void TestGroupCallProcesses::hostAndTwoMembersSeeEachOtherAndTheHostsEndReachesBoth()
{
    ScriptedPeerProcess *bob = startClient(u"u2002"_s, u"Bob"_s, {{u"ROLE"_s, u"member"_s}});
    QVERIFY(bob);
    ScriptedPeerProcess *carol = startClient(u"u3003"_s, u"Carol"_s, {{u"ROLE"_s, u"member"_s}});
    QVERIFY(carol);
    ScriptedPeerProcess *alice =
        startClient(u"u1001"_s, u"Alice"_s,
                    {{u"ROLE"_s, u"host"_s}, {u"CONVERSATION"_s, u"g1"_s}, {u"MEMBERS"_s, u"u2002:Bob,u3003:Carol"_s}});
    QVERIFY(alice);

    QTRY_VERIFY_WITH_TIMEOUT(seesCamera(*alice, u"u2002"_s) && seesCamera(*alice, u"u3003"_s), kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(seesCamera(*bob, u"u1001"_s) && seesCamera(*bob, u"u3003"_s), kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(seesCamera(*carol, u"u1001"_s) && seesCamera(*carol, u"u2002"_s), kMediaTimeoutMs);
    QCOMPARE(m_conference->endpoint.members(u"conf_g1"_s).size(), 3);

    const qsizetype bobBefore = bob->lines().size();
    const qsizetype carolBefore = carol->lines().size();
    alice->tell(u"end"_s);
    QTRY_VERIFY_WITH_TIMEOUT(saidAfter(*alice, 0, u"state none"_s), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(saidAfter(*bob, bobBefore, u"state none"_s), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(saidAfter(*carol, carolBefore, u"state none"_s), 10'000);
    QStringList hungUp;
    for (const FakeCallRelayRecord &record : m_relay->records(u"callHangup"_s)) {
        QCOMPARE(record.senderId, u"u1001"_s);
        hungUp.append(record.targetId);
    }
    hungUp.sort();
    QCOMPARE(hungUp, (QStringList{u"u2002"_s, u"u3003"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(m_conference->endpoint.members(u"conf_g1"_s).isEmpty(), 10'000);
}

// The unit refuses a member's join: the join fails with the unit's reason
// (which the chat page shows after "加入会议失败：") and leaves no call.
void TestGroupCallProcesses::aRefusedJoinSaysWhy()
{
    m_conference->endpoint.refuseConfirmation(u"房间已满"_s);
    ScriptedPeerProcess *bob = startClient(
        u"u2002"_s, u"Bob"_s,
        {{u"ROLE"_s, u"join"_s}, {u"ROOM"_s, u"conf_g3"_s}, {u"CONVERSATION"_s, u"g3"_s}, {u"SESSION"_s, u"s-full"_s}});
    QVERIFY(bob);
    const auto failed = [bob] {
        for (const QString &line : bob->lines())
            if (line.startsWith(u"join failed "_s)) return line.mid(12);
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!failed().isEmpty(), 20'000);
    QVERIFY2(failed().contains(u"房间已满"_s), qPrintable(failed()));
    QTRY_VERIFY(bob->lines().contains(u"state none"_s));
    QVERIFY(m_conference->endpoint.members(u"conf_g3"_s).isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestGroupCallProcesses)
#include "tst_group_call_processes.moc"
