/*
 * Drives an in-process conference endpoint with real signalling clients and checks the exact order
 * of what each client is told. A test enters clients through one helper, which records their
 * callbacks as strings in a per-client list, and then waits for that list to reach an expected
 * length or content. Frames travel asynchronously, so a step that depends on an earlier one first
 * waits for the earlier one's calls to show up. The endpoint's own view, such as its members,
 * received frames and open connections, is checked beside the clients' lists.
 */
#include "conference_session.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kHostUser = u"u1001"_s;
const QString kHostToken = u"token-conference-host"_s;
const QString kGuestUser = u"u2002"_s;
const QString kGuestToken = u"token-conference-guest"_s;
const QString kEndpointRoom = u"conf_g1"_s;
} // namespace

// The fake server's conference endpoint playing the forwarding unit for two
// real clients: who hears what when members create, join, negotiate, sync
// and leave, and the knobs that make it misbehave.
class TestConferenceEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handshakesGoToTheEndpointOfTheirPath();
    void createAndJoinIntroduceTheMembers();
    void offerIsAnsweredAndPeerSyncListsThePeers();
    void leaverIsAnnouncedToTheOthers_data();
    void leaverIsAnnouncedToTheOthers();
    void confirmationWithheldOrRefused_data();
    void confirmationWithheldOrRefused();

private:
    // Connects a client of the user and lets it create (host) or join the room.
    std::unique_ptr<SfuSignalingService> enter(const QString &userId, const QString &name, const QString &token,
                                               QStringList &calls, bool asHost);

    std::unique_ptr<ConferenceSession> m_conference;
    // Filled through the reference handed to enter(). The clients are locals of the test
    // functions, so these lists outlive them.
    QStringList m_hostCalls;
    QStringList m_guestCalls;
};

void TestConferenceEndpoint::init()
{
    // Runs before each data row too, so members, tracks and misbehaviour set by one row don't
    // reach the next.
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(kHostUser, kHostToken));
    m_conference->addUser(kGuestUser, kGuestToken);
    m_hostCalls.clear();
    m_guestCalls.clear();
}

void TestConferenceEndpoint::cleanup()
{
    m_conference.reset();
}

// The recorder is attached before connecting, so no early callback is missed. The create or join
// is only sent here, not confirmed: on return `calls` may still be empty, and the caller has to
// wait for the entries it needs.
std::unique_ptr<SfuSignalingService> TestConferenceEndpoint::enter(const QString &userId, const QString &name,
                                                                   const QString &token, QStringList &calls,
                                                                   bool asHost)
{
    auto service = m_conference->makeService(userId, name);
    recordSfuCallbacks(*service, calls);
    runTask(service->connect(u"g1"_s, kEndpointRoom, token));
    if (asHost)
        service->sendConferenceCreate(u"session-1"_s);
    else
        service->sendConferenceJoin(u"session-1"_s);
    return service;
}

// The main socket's handshakes still reach the main endpoint; only
// "/im/v1/webrtc" comes here.
void TestConferenceEndpoint::handshakesGoToTheEndpointOfTheirPath()
{
    const auto transport = m_conference->session.makeTransport();
    runTask(transport->connect(kHostToken, kHostUser));
    QVERIFY(transport->isConnected());
    const auto service = m_conference->makeService(kHostUser);
    runTask(service->connect(u"g1"_s, kEndpointRoom, kHostToken));

    // One handshake on each endpoint: a handshake routed to the wrong one would make one count 2
    // and the other 0.
    QCOMPARE(m_conference->session.endpoint.handshakes().size(), 1);
    QCOMPARE(m_conference->endpoint.handshakes().size(), 1);
    QCOMPARE(m_conference->endpoint.handshakes().first().value(u"roomId"_s), kEndpointRoom);
}

void TestConferenceEndpoint::createAndJoinIntroduceTheMembers()
{
    m_conference->endpoint.setTracks(kHostUser, {{u"a1"_s, u"audio"_s}});
    m_conference->endpoint.setTracks(kGuestUser, {{u"a2"_s, u"audio"_s}, {u"v2"_s, u"video"_s}});

    const auto host = enter(kHostUser, u"Alice"_s, kHostToken, m_hostCalls, true);
    // Waiting here puts the host in the room before the guest enters, which is why the host's peer
    // list is empty and the guest's holds u1001.
    QTRY_COMPARE(m_hostCalls, (QStringList{u"created conf_g1"_s, u"peers []"_s}));
    const auto guest = enter(kGuestUser, u"Bob Li"_s, kGuestToken, m_guestCalls, false);

    QTRY_COMPARE(m_guestCalls.size(), 3);
    QCOMPARE(m_guestCalls,
             (QStringList{u"joined conf_g1"_s, u"peers [u1001:Alice::host:a1]"_s, u"trackAvailable a1 audio u1001"_s}));
    QTRY_COMPARE(m_hostCalls.size(), 5);
    // The first two entries are the host's own "created" and "peers []"; the guest's arrival adds
    // one participant and one call for each of its two tracks, 2 + 3 = 5.
    QCOMPARE(m_hostCalls.mid(2), (QStringList{u"participant u2002:Bob Li::member:a2,v2"_s,
                                              u"trackAvailable a2 audio u2002"_s, u"trackAvailable v2 video u2002"_s}));
    QCOMPARE(m_conference->endpoint.members(kEndpointRoom), (QStringList{kHostUser, kGuestUser}));
}

void TestConferenceEndpoint::offerIsAnsweredAndPeerSyncListsThePeers()
{
    m_conference->endpoint.setAnswerSdp(u"v=0 sfu-answer"_s);
    const auto host = enter(kHostUser, u"Alice"_s, kHostToken, m_hostCalls, true);
    const auto guest = enter(kGuestUser, u"Bob"_s, kGuestToken, m_guestCalls, false);
    // No tracks are set in this test, so the guest's arrival adds a single call to the host's two,
    // and the guest has just "joined" and "peers".
    QTRY_COMPARE(m_hostCalls.size(), 3);
    QTRY_COMPARE(m_guestCalls.size(), 2);

    guest->sendOffer(u"v=0 guest-offer"_s);
    QTRY_COMPARE(m_guestCalls.size(), 3);
    QCOMPARE(m_guestCalls.last(), u"answer v=0 sfu-answer"_s);
    QCOMPARE(
        m_conference->endpoint.framesOfType(u"offer"_s).first().json().value(u"payload"_s).toObject().value(u"sdp"_s),
        u"v=0 guest-offer"_s);

    // The list leaves out the client that asks: the host gets the guest alone, with nothing after
    // the last colon because the guest has no tracks.
    host->sendPeerSync();
    QTRY_COMPARE(m_hostCalls.size(), 4);
    QCOMPARE(m_hostCalls.last(), u"peers [u2002:Bob::member:]"_s);
}

void TestConferenceEndpoint::leaverIsAnnouncedToTheOthers_data()
{
    QTest::addColumn<int>("how"); // 0: conferenceLeave, 1: the client disposes, 2: the client is destroyed
    QTest::newRow("conferenceLeave") << 0;
    QTest::newRow("socket closed by the client") << 1;
    QTest::newRow("the client goes without disposing") << 2;
}

void TestConferenceEndpoint::leaverIsAnnouncedToTheOthers()
{
    QFETCH(int, how);
    m_conference->endpoint.setTracks(kGuestUser, {{u"a2"_s, u"audio"_s}, {u"v2"_s, u"video"_s}});
    const auto host = enter(kHostUser, u"Alice"_s, kHostToken, m_hostCalls, true);
    QTRY_COMPARE(m_hostCalls.size(), 2);
    auto guest = enter(kGuestUser, u"Bob"_s, kGuestToken, m_guestCalls, false);
    // Created, peers, participant and two tracks make five. Clearing before all five have arrived
    // would let late ones mix with the leaving calls counted below.
    QTRY_COMPARE(m_hostCalls.size(), 5);
    m_hostCalls.clear();

    if (how == 0) {
        guest->sendConferenceLeave();
    } else if (how == 1) {
        guest->dispose();
    } else {
        // The connection is looked up while the client still exists, since its number is needed
        // after the reset to see that the endpoint dropped it.
        const int guestConnection = m_conference->connectionOf(kGuestUser);
        guest.reset();
        QTRY_VERIFY(!m_conference->endpoint.openConnections().contains(guestConnection));
    }
    QTRY_COMPARE(m_hostCalls.size(), 3);
    // However the guest goes, the host hears the same three calls in the same order: the member
    // first, then each of its tracks.
    QCOMPARE(m_hostCalls, (QStringList{u"left u2002"_s, u"trackRemoved a2 u2002"_s, u"trackRemoved v2 u2002"_s}));
    QCOMPARE(m_conference->endpoint.members(kEndpointRoom), QStringList{kHostUser});
}

void TestConferenceEndpoint::confirmationWithheldOrRefused_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("no confirmation") << false;
    QTest::newRow("an error in its place") << true;
}

void TestConferenceEndpoint::confirmationWithheldOrRefused()
{
    QFETCH(bool, refuse);
    if (refuse)
        m_conference->endpoint.refuseConfirmation(u"房间不存在"_s);
    else
        m_conference->endpoint.withholdConfirmation(true);
    const auto host = enter(kHostUser, u"Alice"_s, kHostToken, m_hostCalls, true);
    host->sendPeerSync(); // answered, so everything before it was handled
    QTRY_VERIFY(!m_hostCalls.isEmpty() && m_hostCalls.last().startsWith(u"peers"_s));
    // Without a confirmation the list holds the sync's reply alone, so the missing "created" is
    // proven by a later answer and not by a timeout.
    QCOMPARE(m_hostCalls, (refuse ? QStringList{u"error 房间不存在"_s, u"peers []"_s} : QStringList{u"peers []"_s}));
    // The create frame did arrive, once, yet it left no member behind: an unconfirmed host isn't
    // in the room, and the client didn't send the request again.
    QCOMPARE(m_conference->endpoint.members(kEndpointRoom), QStringList());
    QCOMPARE(m_conference->endpoint.framesOfType(u"conferenceCreate"_s).size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestConferenceEndpoint)
#include "tst_conference_endpoint.moc"
