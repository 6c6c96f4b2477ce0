#include "call_fixture.h"
#include "caller_call_fixture.h"
#include "features/webrtc/floating_call_state.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "features/webrtc/webrtc_service.h"
#include "qml_scene.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A page of the app with the call layer above it, as the root view stacks them.
const auto kLiveFloatingScene = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

Window {
    width: 900
    height: 640
    visible: true

    property alias overlay: overlay

    Rectangle {
        anchors.fill: parent
        color: ThemeExtensions.backgroundColor

        CommonAppBar {
            id: bar
            width: parent.width
            title: "张伟"
        }

        Column {
            anchors.top: bar.bottom
            anchors.topMargin: 16
            x: 16
            spacing: 12

            Repeater {
                model: ["下午的评审改到三点", "好的，我带上设计稿", "视频里说吧"]

                Rectangle {
                    required property string modelData
                    required property int index
                    x: index % 2 ? 300 : 0
                    width: text.implicitWidth + 24
                    height: text.implicitHeight + 16
                    radius: 8
                    color: index % 2 ? "#95EC69" : "white"

                    Label {
                        id: text
                        anchors.centerIn: parent
                        text: parent.modelData
                    }
                }
            }
        }
    }

    OverlayLayer {
        anchors.fill: parent

        GlobalCallOverlay {
            id: overlay
            anchors.fill: parent
        }
    }
}
)";
} // namespace

// The floating window over a live video call: the caller's real media
// engine on test sources and a scripted peer in a process of its own, over
// loopback in a private network namespace.
class TestFloatingCallLive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void switchingLeavesNoRendererBehind();

private:
    QQuickItem *content() const { return m_scene.window()->contentItem(); }
    FloatingCallState *floatingState() const;

    static constexpr int kMediaTimeoutMs = 60'000;
    static constexpr int kSwitches = 20;

    std::unique_ptr<CallerCallFixture> m_f;
    std::unique_ptr<ScriptedPeerProcess> m_peer;
    QmlScene m_scene;
};

void TestFloatingCallLive::init()
{
    m_f = std::make_unique<CallerCallFixture>(u"token-floating-live"_s, CallerCallFixture::loopbackEngine());
    QVERIFY(m_f->start());
    m_peer = std::make_unique<ScriptedPeerProcess>();
    QVERIFY2(m_scene.load(kLiveFloatingScene), qPrintable(m_scene.errorString()));
    m_scene.window()->property("overlay").value<QObject *>()->setProperty(
        "callState", QVariant::fromValue<QObject *>(m_f->calls.get()));
}

void TestFloatingCallLive::cleanup()
{
    m_scene.reset();
    m_peer.reset();
    m_f.reset();
}

FloatingCallState *TestFloatingCallLive::floatingState() const
{
    const auto states = m_scene.window()->findChildren<FloatingCallState *>(u"floatingCallState"_s);
    for (FloatingCallState *state : states)
        if (qobject_cast<QQuickItem *>(state->parent()) && qobject_cast<QQuickItem *>(state->parent())->parentItem())
            return state;
    return nullptr;
}

// Back and forth between the full view and the window: each window's
// renderers go with it, and none is left once the call ends.
void TestFloatingCallLive::switchingLeavesNoRendererBehind()
{
    const int before = FloatingCallState::liveRenderers();
    QVERIFY(m_peer->start(m_f->server.server, CallerCallFixture::kCallee, {{u"ANSWER_AFTER"_s, u"300"_s}}));
    m_f->placeCall(CallType::video);
    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->isInCall(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(m_f->decodedFromPeer(MediaStreamTrack::Kind::video) > 5, kMediaTimeoutMs);
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));

    QVERIFY(clickAccessibleItem(content(), u"最小化"_s));
    QTRY_VERIFY(floatingState());
    QTRY_VERIFY(floatingState()->renderersInitialized());
    QVERIFY(floatingState()->hasRemoteStream());
    QVERIFY(floatingState()->hasLocalStream());
    QPointer<VideoRenderer> remote = floatingState()->remoteRenderer();
    QPointer<VideoRenderer> local = floatingState()->localRenderer();
    QTRY_VERIFY_WITH_TIMEOUT(remote->renderedFrames() > 5 && local->renderedFrames() > 5, kMediaTimeoutMs);
    // The front camera's preview is mirrored.
    QCOMPARE(floatingState()->mirrorLocal(), m_f->calls->isFrontCamera());
    // The peer's picture (a white ball on black) drawn in the window, left
    // of the local inset.
    // The pointer leaves the window's buttons, so that no tooltip covers the picture.
    QTest::mouseMove(m_scene.window(), QPoint(20, 600));
    QTRY_VERIFY(!findAccessibleItem(content(), u"静音"_s)->property("hovered").toBool());
    auto *preview = m_scene.window()->findChild<QQuickItem *>(u"videoPreview"_s);
    QVERIFY(preview);
    const QRect remoteArea = preview->mapRectToScene(QRectF(0, 0, preview->width() - 76, preview->height())).toRect();
    QImage shot;
    const auto showsTheBall = [&] {
        shot = m_scene.window()->grabWindow();
        const QImage area = shot.copy(remoteArea);
        int bright = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (qGray(area.pixel(x, y)) > 200) ++bright;
        return bright > 150; // most of the ball
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsTheBall(), 10'000);
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(shot.save(QDir(shots).filePath(u"floating-expanded-video.png"_s)));

    for (int i = 0; i < kSwitches; ++i) {
        QVERIFY(clickAccessibleItem(content(), u"全屏"_s));
        QTRY_VERIFY(!floatingState());
        QVERIFY(clickAccessibleItem(content(), u"最小化"_s));
        QTRY_VERIFY(floatingState() && floatingState()->renderersInitialized());
    }
    // The last window's two, and no other; the first window's went long ago.
    QTRY_COMPARE(FloatingCallState::liveRenderers(), before + 2);
    QVERIFY(!remote && !local);
    remote = floatingState()->remoteRenderer();
    const qint64 shown = remote->renderedFrames();
    QTRY_VERIFY_WITH_TIMEOUT(remote->renderedFrames() > shown + 3, kMediaTimeoutMs);

    QVERIFY(clickAccessibleItem(content(), u"挂断"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 10'000);
    QTRY_COMPARE(FloatingCallState::liveRenderers(), before);
    QTRY_COMPARE(m_scene.window()->findChildren<QVideoSink *>().size(), 0);
}

BREVANT_TEST_MAIN(TestFloatingCallLive)
#include "tst_floating_call_live.moc"
