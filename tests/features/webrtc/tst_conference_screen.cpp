/*
 * Drives the QML conference screen in a window against a scripted call state. load() publishes a
 * session and its room, makes up the remote members, opens the scene and gives the screen's
 * ConferenceScreenState a snapshot reader that answers from the fixture's own members and streams.
 * Tests then press items or change those fields, and check the item tree, the call state and the
 * grid. A changed member list reaches the screen at the state's next rebuild, which a change of
 * the call state brings about. The scene has to close before the call state and the media that its
 * reader uses.
 */
#include "call_fixture.h"
#include "conference_screen_scene.h"
#include "features/webrtc/conference_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <memory>

using namespace Qt::StringLiterals;

// The conference screen in a window: its header, controls and panel as a
// screen reader finds and presses them, the voice tiles, and the video grid
// with pictures arriving on every member's track.
class TestConferenceScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void endAndLeave_data();
    void endAndLeave();
    void aVoiceConferenceShowsTilesAndNoCameraButton();
    void aTapShowsOrRemovesTheControlsAndTheHeaderStays();
    void thePanelListsMeFirstAsHost();
    void videoGrid_data();
    void videoGrid();
    void aTileBackgroundIsDrawnOnlyBesideItsPicture_data();
    void aTileBackgroundIsDrawnOnlyBesideItsPicture();

private:
    void load(CallType type, CallRole role, int members);
    QQuickItem *named(const QString &name) const { return itemNamed(m_scene->window()->contentItem(), name); }
    // Finds an item by the text a screen reader would speak. That text follows the state, so a
    // successful lookup is a check in itself: once 静音 has been pressed, the button is looked up as
    // 取消静音.
    QQuickItem *accessible(const QString &name) const
    {
        return findAccessibleItem(m_scene->window()->contentItem(), name);
    }
    static void press(QQuickItem *item);
    void shoot(const QString &file);
    // A 640 × 480 test picture in the member's own colour, moving with `tick`.
    static QVideoFrame picture(int member, int tick);

    std::unique_ptr<QmlScene> m_scene;
    std::unique_ptr<TestCallState> m_callState;
    // Comes from the loaded screen, which the scene holds; the QPointer turns null when the object
    // is destroyed.
    QPointer<ConferenceScreenState> m_state;
    // Points into m_scene and is set by load(), so it is good only while that scene is open.
    QQuickItem *m_screen = nullptr;
    QList<Participant> m_participants;
    // Keyed by participant id, the same id that names the member in m_participants; the state
    // matches a stream to its tile through it.
    QHash<QString, std::shared_ptr<MediaStream>> m_streams;
    QList<std::shared_ptr<MediaStreamTrack>> m_videoTracks;
};

// Leaves m_scene empty: a test opens it through load() or with QML of its own, after it has
// settled what the screen should find.
void TestConferenceScreen::init()
{
    m_callState = std::make_unique<TestCallState>();
    m_participants.clear();
    m_streams.clear();
    m_videoTracks.clear();
}

void TestConferenceScreen::cleanup()
{
    // The scene goes first because the state inside it holds a reader that dereferences
    // m_callState and copies m_streams; a rebuild after those were gone would read freed memory.
    m_scene.reset();
    m_callState.reset();
    m_videoTracks.clear();
    m_streams.clear();
}

// `members` counts the remote ones only; the local user `me-1` is added by the snapshot, so 2
// gives a conference of three. Member 0 is `host-1`, the others are `member-1`, `member-2` and so
// on. With 0 the caller appends the members later and then has to change the call state to have
// them shown.
void TestConferenceScreen::load(CallType type, CallRole role, int members)
{
    CallSession session = makeCallSession(CallState::connected, role, true);
    session.callType = type;
    // The room takes the session's own id, and both are in place before the scene loads, so the
    // screen never starts on half a call.
    m_callState->setCurrentRoom(RoomInfo::conference(session.roomId, u"host-1"_s));
    m_callState->publish(session);
    for (int i = 0; i < members; ++i) {
        Participant participant;
        participant.id = i == 0 ? u"host-1"_s : u"member-%1"_s.arg(i);
        // The second member has no name and goes by its id.
        participant.name = i == 1 ? QString() : u"成员%1"_s.arg(i + 1);
        // Keeps a single host: when the local user has the host role, member 0 is not marked,
        // although the room still names `host-1`.
        participant.isHost = i == 0 && role != CallRole::host;
        // Mutes members 2, 5 and 8, so a list of three or more has both muted and unmuted entries.
        participant.isMuted = i % 3 == 2;
        m_participants.append(participant);
    }

    m_scene = std::make_unique<QmlScene>();
    QVERIFY2(m_scene->load(kConferenceScreenScene), qPrintable(m_scene->errorString()));
    m_screen = m_scene->window()->property("screen").value<QQuickItem *>();
    QVERIFY(m_screen);
    m_screen->setProperty("roomInfo", QVariant::fromValue(*m_callState->currentRoom()));
    m_state = qobject_cast<ConferenceScreenState *>(m_screen->property("conference").value<QObject *>());
    QVERIFY(m_state);
    // The call state's session and room; the members and their media as
    // the group call brings them.
    m_state->setSnapshotReader([this] {
        auto snapshot = ConferenceScreenState::Snapshot::of(*m_callState);
        snapshot.localUserId = u"me-1"_s;
        snapshot.localUserName = u"王小明"_s;
        snapshot.participants = m_participants;
        snapshot.remoteStreams = m_streams;
        return snapshot;
    });
    // Handed over last, after the room and the reader, so that what the state builds from the call
    // state already includes the members.
    m_screen->setProperty("callState", QVariant::fromValue(m_callState.get()));
}

// Presses through the accessibility interface instead of the mouse, so it fails for an item that
// offers a screen reader no action. Accessibility is switched on just for the press and off again
// afterwards.
void TestConferenceScreen::press(QQuickItem *item)
{
    QVERIFY(item);
    QAccessible::setActive(true);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(item);
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QAccessible::setActive(false);
}

void TestConferenceScreen::shoot(const QString &file)
{
    // Waits for a drawn frame first, as the grab would otherwise miss changes made just before. An
    // existing folder is fine for mkpath(), and a picture of the same name is overwritten.
    QVERIFY(QmlScene::waitForFrame(m_scene->window()));
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene->window()->grabWindow().save(QDir(shots).filePath(file)));
}

// Returns an invalid frame if the buffer cannot be mapped. The brightness is a diagonal ramp that
// moves by 8 levels per tick and wraps at 256, so consecutive pictures differ.
QVideoFrame TestConferenceScreen::picture(int member, int tick)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(640, 480), QVideoFrameFormat::Format_YUV420P));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    // `*` and `%` have equal rank and go left to right, so the product is reduced first. Member 1
    // gets u = 64 + 37 = 101 and v = 200 - 29 = 171; member 4 gets 64 + 148 % 128 = 84 for u. Both
    // values stay within a byte for any member number used here.
    const auto u = uchar(64 + 37 * member % 128);
    const auto v = uchar(200 - 29 * member % 128);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar((x + y + tick * 8) % 256);
    // In YUV420P the two colour planes have half the width and height, 320 × 240 here. Rows are
    // addressed by bytesPerLine() because a row in memory may be longer than its pixels.
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < 240; ++y)
            memset(frame.bits(plane) + y * frame.bytesPerLine(plane), plane == 1 ? u : v, 320);
    frame.unmap();
    return frame;
}

void TestConferenceScreen::endAndLeave_data()
{
    QTest::addColumn<CallRole>("role");
    QTest::addColumn<QString>("endText");
    QTest::newRow("host") << CallRole::host << u"结束会议"_s;
    QTest::newRow("member") << CallRole::participant << u"离开会议"_s;
}

void TestConferenceScreen::endAndLeave()
{
    QFETCH(CallRole, role);
    QFETCH(QString, endText);
    load(CallType::video, role, 2);
    // Two remote members and the local user make three.
    QCOMPARE(named(u"participantCount"_s)->property("text").toString(), u"3 人通话中"_s);
    QCOMPARE(named(u"roomName"_s)->property("text").toString(), m_callState->currentRoom()->name);
    QVERIFY(named(u"cameraButton"_s)->isVisible());

    press(accessible(u"静音"_s));
    // The press takes effect at once, with no event loop in between, so the call state can be
    // checked directly.
    QVERIFY(m_callState->currentSession()->isMuted);
    QVERIFY(accessible(u"取消静音"_s));
    press(accessible(u"关闭摄像头"_s));
    QVERIFY(m_callState->currentSession()->isCameraOff);
    QTRY_VERIFY(accessible(u"打开摄像头"_s));
    // The local tile says why it shows no picture.
    QVERIFY(itemNamed(named(u"localTile"_s), u"localVideo"_s) == nullptr);

    // The screen is a QML item, so its signals have no C++ member to point at and are named by
    // string.
    QSignalSpy ended(m_screen, SIGNAL(endCall()));
    QSignalSpy minimized(m_screen, SIGNAL(minimize()));
    press(accessible(endText));
    QCOMPARE(ended.size(), 1);
    press(accessible(u"最小化"_s));
    QCOMPARE(minimized.size(), 1);
}

void TestConferenceScreen::aVoiceConferenceShowsTilesAndNoCameraButton()
{
    load(CallType::voice, CallRole::participant, 3);
    QVERIFY(!named(u"cameraButton"_s)->isVisible());
    QVERIFY(accessible(u"扬声器"_s));
    QVERIFY(accessible(u"离开会议"_s));
    const auto names = itemsNamed(m_scene->window()->contentItem(), u"voiceTileName"_s);
    QStringList texts;
    for (QQuickItem *name : names)
        texts.append(name->property("text").toString());
    // The local user comes first with the (我) suffix, then the members in list order; member 1 has
    // an empty name and shows its id.
    QCOMPARE(texts, (QStringList{u"王小明 (我)"_s, u"成员1"_s, u"member-1"_s, u"成员3"_s}));
    // Only the host's tile says so.
    const auto hostLabels = itemsNamed(m_scene->window()->contentItem(), u"hostLabel"_s);
    // Tiles may carry a hidden label, so the visible ones are counted, not the labels found.
    QCOMPARE(
        std::count_if(hostLabels.cbegin(), hostLabels.cend(), [](QQuickItem *label) { return label->isVisible(); }), 1);
    // An entry is the numeric role, a colon and the spoken text; this one shows that the count is
    // read out as plain text.
    QVERIFY(accessibleEntries(m_scene->window()).contains(u"%1:4 人通话中"_s.arg(int(QAccessible::StaticText))));
    shoot(u"conference-voice.png"_s);
}

void TestConferenceScreen::aTapShowsOrRemovesTheControlsAndTheHeaderStays()
{
    load(CallType::video, CallRole::host, 1);
    QQuickItem *bar = named(u"controlsBar"_s);
    QVERIFY(bar->isVisible());
    // The centre of the 1280 × 720 window, clear of the header and the controls bar.
    const QPoint middle(640, 360);
    QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, middle);
    QVERIFY(!bar->isVisible());
    QVERIFY(named(u"roomName"_s)->isVisible());
    QVERIFY(named(u"participantsButton"_s)->isVisible());
    QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, middle);
    QVERIFY(bar->isVisible());
    // A tap on a button of the bar is a press, not a tap elsewhere.
    QQuickItem *speaker = named(u"speakerButton"_s);
    // A point just inside the bar's corner, mapped to scene coordinates because mouseClick() takes
    // a position in the window. Were the tap to pass through the bar, it would hide it.
    const QPointF inBar = bar->mapToScene(QPointF(4, 4));
    QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, inBar.toPoint());
    QVERIFY(bar->isVisible());
    QVERIFY(speaker->isVisible());
}

void TestConferenceScreen::thePanelListsMeFirstAsHost()
{
    load(CallType::video, CallRole::participant, 3);
    QVERIFY(!named(u"participantsPanel"_s)->isVisible());
    press(named(u"participantsButton"_s));
    QQuickItem *panel = named(u"participantsPanel"_s);
    QTRY_VERIFY(panel->isVisible());
    QQuickItem *me = nullptr;
    // The rows may be created after the panel shows, so the lookup is repeated; the assignment
    // inside the condition leaves the found row in `me`.
    QTRY_VERIFY((me = itemNamed(panel, u"participantRow0"_s)));
    QCOMPARE(itemNamed(me, u"participantName"_s)->property("text").toString(), u"我"_s);
    QVERIFY(itemNamed(me, u"hostStar"_s)->isVisible()); // a member's own row too
    // Row 0 is the local user and row 1 `host-1`, so row 2 is the unnamed `member-1`, which must
    // carry no star.
    QCOMPARE(itemNamed(itemNamed(panel, u"participantRow2"_s), u"participantName"_s)->property("text").toString(),
             u"member-1"_s);
    QVERIFY(!itemNamed(itemNamed(panel, u"participantRow2"_s), u"hostStar"_s)->isVisible());
    shoot(u"conference-panel.png"_s);
    press(named(u"participantsButton"_s));
    QVERIFY(!panel->isVisible());
}

void TestConferenceScreen::videoGrid_data()
{
    QTest::addColumn<int>("members");
    QTest::newRow("4 participants") << 3;
    QTest::newRow("9 participants") << 8;
}

// Streams and running pictures come first and the members after them, so each renderer finds its
// media waiting. The timer fires only while the event loop runs, which the QTRY checks below see
// to.
void TestConferenceScreen::videoGrid()
{
    QFETCH(int, members);
    load(CallType::video, CallRole::host, 0);
    // Pictures at 15 per second on every member's video track.
    for (int i = 0; i < members; ++i) {
        const QString id = i == 0 ? u"host-1"_s : u"member-%1"_s.arg(i);
        auto stream = std::make_shared<MediaStream>(u"stream-"_s + id);
        auto video = MediaStreamTrack::createLocal(MediaStreamTrack::Kind::video, u"videotestsrc is-live=true"_s);
        stream->addTrack(video);
        m_streams.insert(id, stream);
        m_videoTracks.append(video);
    }
    int tick = 0;
    QTimer feed;
    // `tick` is captured by reference and declared before `feed`, so the timer is destroyed first
    // and cannot fire into a dead variable.
    connect(&feed, &QTimer::timeout, this, [&] {
        ++tick;
        for (int i = 0; i < m_videoTracks.size(); ++i)
            m_videoTracks[i]->deliverFrame(picture(i, tick));
    });
    feed.start(66);
    // The members arrive; the one without a camera shows its avatar.
    for (int i = 0; i < members; ++i) {
        Participant participant;
        participant.id = i == 0 ? u"host-1"_s : u"member-%1"_s.arg(i);
        participant.name = i == 1 ? QString() : u"成员%1"_s.arg(i + 1);
        participant.isMuted = i % 3 == 2;
        participant.isCameraOff = i == 2;
        m_participants.append(participant);
    }
    m_callState->toggleSpeaker(); // any change of the call state rebuilds

    for (int i = 0; i < members; ++i) {
        const QString id = m_participants[i].id;
        QTRY_VERIFY(m_state->remoteRenderers().value(id));
        // The member with its camera off gets a renderer like the others, but no pictures are
        // expected to be counted on it.
        if (i == 2) continue;
        QTRY_VERIFY2(m_state->remoteRenderers().value(id)->renderedFrames() > 2, qPrintable(id));
    }
    // tiles() leaves out the local user, so index 2 is `member-2`, the one with its camera off.
    QTRY_VERIFY(!m_state->tiles()[2].toMap().value(u"showVideo"_s).toBool());
    // Each tile where the grid puts it.
    const QVariantList rects = m_state->gridLayout(1280, 720, 0, members + 1).value(u"rects"_s).toList();
    // The layout is asked for one place more than there are members, for the local tile; the last
    // place belongs to the last remote member, `member-2` of 3 or `member-7` of 8.
    QQuickItem *tile = named(u"remoteTile_"_s + m_participants.last().id);
    QVERIFY(tile);
    QCOMPARE(QRectF(tile->position(), tile->size()), rects.last().toRectF());
    QVERIFY(itemNamed(named(u"remoteTile_member-2"_s), u"conferenceAvatarPlaceholder"_s));
    // A 4:3 picture in a wider tile: the background only in the bars at its
    // sides; the avatar's tile has all of it.
    QQuickItem *videoTile = named(u"remoteTile_member-1"_s);
    QQuickItem *first = itemNamed(videoTile, u"tileBackgroundFirst"_s);
    QQuickItem *second = itemNamed(videoTile, u"tileBackgroundSecond"_s);
    QTRY_VERIFY(first->isVisible() && second->isVisible());
    QVERIFY(first->width() + second->width() < videoTile->width() / 2);
    QCOMPARE(first->height(), videoTile->height());
    QQuickItem *avatarTile = named(u"remoteTile_member-2"_s);
    // Without a picture the first piece covers the whole tile and the second is hidden.
    QCOMPARE(itemNamed(avatarTile, u"tileBackgroundFirst"_s)->size(), avatarTile->size());
    QVERIFY(!itemNamed(avatarTile, u"tileBackgroundSecond"_s)->isVisible());
    shoot(u"conference-video-%1.png"_s.arg(members + 1));
}

void TestConferenceScreen::aTileBackgroundIsDrawnOnlyBesideItsPicture_data()
{
    QTest::addColumn<QRectF>("picture");
    QTest::addColumn<int>("barsDrawn");
    // The tile is 300 × 200, as the screen lays them out (rounded 12).
    QTest::newRow("no picture: all of it") << QRectF() << 1;
    // At full height a 4:3 picture is 200 × 4 / 3 = 266.67 wide, which leaves (300 - 266.67) / 2 =
    // 16.67 on each side.
    QTest::newRow("4:3 in a wide tile: bars at the sides") << QRectF(16.67, 0, 266.67, 200) << 2;
    // A 4 pixel gap is less than the corner radius of 12, so the bars have to reach under the
    // picture to draw the whole curve.
    QTest::newRow("bars narrower than the corners") << QRectF(4, 0, 292, 200) << 2;
    // At full width a 16:9 picture is 300 × 9 / 16 = 168.75 high, which leaves about 15.6 above
    // and below.
    QTest::newRow("16:9 in a taller tile: bars above and below") << QRectF(0, 15.6, 300, 168.8) << 2;
    QTest::newRow("the tile's own shape: nothing") << QRectF(0, 0, 300, 200) << 0;
    QTest::newRow("cropped, larger than the tile: nothing") << QRectF(-20, -10, 340, 220) << 0;
}

// Drawn beside an opaque picture, the bars look exactly as the whole
// rounded background under it did: compared pixel for pixel.
void TestConferenceScreen::aTileBackgroundIsDrawnOnlyBesideItsPicture()
{
    QFETCH(QRectF, picture);
    QFETCH(int, barsDrawn);
    m_scene = std::make_unique<QmlScene>();
    QVERIFY2(m_scene->load(uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: root

    property rect picture
    width: 640
    height: 220
    visible: true
    color: "black"

    Item {
        x: 10; y: 10; width: 300; height: 200
        clip: true
        Rectangle { anchors.fill: parent; radius: 12; color: "#1C1C1E" }
        Rectangle {
            visible: root.picture.width > 0
            x: root.picture.x; y: root.picture.y; width: root.picture.width; height: root.picture.height
            color: "#3366CC"
        }
    }

    Item {
        x: 330; y: 10; width: 300; height: 200
        clip: true
        ConferenceTileBackground { objectName: "bars"; anchors.fill: parent; picture: root.picture }
        Rectangle {
            visible: root.picture.width > 0
            x: root.picture.x; y: root.picture.y; width: root.picture.width; height: root.picture.height
            color: "#3366CC"
        }
    }
}
)"_s),
             qPrintable(m_scene->errorString()));
    QQuickWindow *window = m_scene->window();
    window->setProperty("picture", picture);
    QVERIFY(QmlScene::waitForFrame(window));
    const QImage shot = window->grabWindow();
    // The left item is the reference, a full rounded background under the picture; the right one
    // draws the bars. A picture that fills the tile hides the background to the square corners, so
    // drawing no bars matches there too.
    QCOMPARE(shot.copy(330, 10, 300, 200), shot.copy(10, 10, 300, 200));

    QQuickItem *bars = itemNamed(window->contentItem(), u"bars"_s);
    int drawn = 0;
    qreal area = 0;
    for (QQuickItem *bar : bars->childItems()) {
        if (!bar->isVisible()) continue;
        ++drawn;
        area += bar->width() * bar->height();
    }
    QCOMPARE(drawn, barsDrawn);
    // Under a picture only the overlap that keeps the corners round.
    const QRectF covered = picture.intersected(QRectF(0, 0, 300, 200));
    // The slack allows two strips of 24 along the longer side, 14400 in all. For 4:3 the limit is
    // about 60000 - 53334 + 14400 = 21066. The intersection matters for the cropped picture: its
    // full 340 × 220 would make the limit -400, and even an area of 0 would fail.
    QVERIFY(area <= 300 * 200 - covered.width() * covered.height() + 2 * 24 * 300);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source and
// not in a header.
BREVANT_TEST_MAIN(TestConferenceScreen)
#include "tst_conference_screen.moc"
