/*
 * Runs the conference screen on a working WebRTCService instead of made-up streams. init() starts
 * the conference session, the fake unit's media and the engine; the test adds scripted members,
 * opens the scene and links its state to the engine through a ConferenceScreenFeed. It then
 * creates the conference, has the unit announce its members once the offer exchange is over, and
 * waits for frames to be drawn for each of them. Teardown goes the other way, from the screen to
 * the engine and then to the session the engine talks to.
 */
#include "conference_screen_feed.h"
#include "conference_screen_scene.h"
#include "conference_session.h"
#include "fake_sfu_media.h"
#include "features/webrtc/conference_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "features/webrtc/webrtc_service.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The conference screen over the media engine in a video conference with
// the fake forwarding unit's scripted members: their decoded pictures drawn
// in the grid beside the local camera's. Loopback, in a private network
// namespace, under X.
class TestConferenceScreenLive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void liveGrid_data();
    void liveGrid();

private:
    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<FakeSfuMedia> m_media;
    std::unique_ptr<WebRTCService> m_engine;
    std::unique_ptr<QmlScene> m_scene;
};

void TestConferenceScreenLive::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(u"u1"_s, u"token-live"_s));
    m_media = std::make_unique<FakeSfuMedia>(m_conference->endpoint);
    // The engine gets a plain pointer to the session's API, so m_conference has to outlive it.
    m_engine = makeConferenceTestEngine(&m_conference->session.api);
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    m_engine->configure(loopback, {}, u"u1"_s, u"Alice"_s);
}

void TestConferenceScreenLive::cleanup()
{
    // The screen shows the engine's streams, so it closes first. A disposed engine is not reset
    // again, but released() is awaited in either case before the engine, the unit's media and the
    // session go.
    m_scene.reset();
    if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
    runTask(m_engine->released());
    m_engine.reset();
    m_media.reset();
    m_conference.reset();
}

void TestConferenceScreenLive::liveGrid_data()
{
    QTest::addColumn<int>("members");
    QTest::newRow("4 participants") << 3;
    QTest::newRow("9 participants") << 8;
}

void TestConferenceScreenLive::liveGrid()
{
    QFETCH(int, members);
    QStringList ids;
    for (int i = 0; i < members; ++i) {
        // Numbering starts at m2, as the local user u1 is the first participant: 3 members are m2,
        // m3 and m4, each with an audio and a video track.
        const QString id = u"m%1"_s.arg(i + 2);
        ids.append(id);
        m_media->addScriptedMember(id, {{u"a-"_s + id, u"audio"_s}, {u"v-"_s + id, u"video"_s}});
    }

    m_scene = std::make_unique<QmlScene>();
    QVERIFY2(m_scene->load(kConferenceScreenScene), qPrintable(m_scene->errorString()));
    QQuickItem *screen = m_scene->window()->property("screen").value<QQuickItem *>();
    auto *state = qobject_cast<ConferenceScreenState *>(screen->property("conference").value<QObject *>());
    QVERIFY(state);
    // Holds references to the state and the engine. As a local it is gone before cleanup()
    // destroys either, also when a check ends the test early.
    const ConferenceScreenFeed feed(*state, *m_engine, u"u1"_s, u"Alice"_s);

    const RoomInfo room = runTask(m_engine->createConference(CallType::video, u"g1"_s, u"token-live"_s));
    screen->setProperty("roomInfo", QVariant::fromValue(room));
    // The members are announced only after the running offer and answer are done, so that
    // subscribing to their tracks starts from a settled connection.
    QTRY_VERIFY(!m_engine->sdpBusy());
    m_media->announceMembers(m_conference->connectionOf(u"u1"_s));
    state->rebuild();

    for (const QString &id : std::as_const(ids)) {
        QTRY_VERIFY_WITH_TIMEOUT(state->remoteRenderers().value(id), 20000);
        // More than 10 frames show that pictures keep coming, not just a first one. The id is
        // printed to tell which member's video stalled.
        QTRY_VERIFY2_WITH_TIMEOUT(state->remoteRenderers().value(id)->renderedFrames() > 10, qPrintable(id), 30000);
    }
    QTRY_VERIFY(state->localVideoShown());
    // The tiles are the remote members only, while the count text includes the local user: 3 tiles
    // go with 4 人通话中.
    QCOMPARE(state->tiles().size(), members);
    QCOMPARE(state->countText(), u"%1 人通话中"_s.arg(members + 1));
    QVERIFY(itemNamed(screen, u"localVideo"_s)->isVisible());

    QVERIFY(QmlScene::waitForFrame(m_scene->window()));
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene->window()->grabWindow().save(QDir(shots).filePath(u"conference-live-%1.png"_s.arg(members + 1))));
    runTask(m_engine->leaveConference());
}

BREVANT_TEST_MAIN(TestConferenceScreenLive)
#include "tst_conference_screen_live.moc"
