/*
 * Runs the real floating call widget in an 800 × 600 window and works it as a user would. A test
 * publishes a session on a fake call state and attaches that to the scene, whose binding hands the
 * current session to the widget. Input then goes in through accessible actions, the mouse or the
 * keyboard, and results are read from the labels shown, the widget's state object and its signals.
 * Panels are swapped and laid out over later frames, so most steps after a switch wait for their
 * result. The scene has to go before the call state it refers to.
 */
#include "call_fixture.h"
#include "features/webrtc/floating_call_state.h"
#include "qml_scene.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The session is bound to the call state's current one, so once that is attached, publishing is
// enough to change the widget. Until then the session is undefined. The layer has no insets, and
// at 800 wide the right edge puts x at 504 expanded and 704 collapsed.
const auto kFloatingWindowScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 800
    height: 600
    visible: true

    property alias widget: widget
    property alias calls: widget.callState

    // A page under the call layer.
    Rectangle {
        anchors.fill: parent
        color: "#F5F5F5"
    }

    Item {
        anchors.fill: parent

        FloatingCallWidget {
            id: widget
            session: callState ? callState.currentSession : undefined
        }
    }
}
)"_L1;

// A fixed moment, so a call connected then and a clock 65 seconds later give 01:05 on each run.
const QDateTime kFloatingEpoch(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

CallSession floatingSession(CallState state, CallRole role, CallType type = CallType::voice, bool conference = false)
{
    CallSession session = makeCallSession(state, role, conference);
    session.callType = type;
    return session;
}
} // namespace

// The floating call window as a user and a screen reader see it: its texts,
// its body for voice and video, its buttons by accessible name, the keyboard,
// and dragging it with the mouse.
class TestFloatingCallWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusLine_data();
    void statusLine();
    void voiceAndVideoBodies();
    void aConferenceShowsTheCaller();
    void buttonsByNameAndTheKeyboard();
    void dragWithTheMouse();
    void tapOnTheCardExpandsItsHangUpEnds();
    void screensForLookingAt();

private:
    void show(const CallSession &session);
    // Looked up on each call, since every test loads a scene of its own and a kept pointer would
    // outlive it.
    QQuickItem *widget() const { return m_scene.window()->property("widget").value<QQuickItem *>(); }
    FloatingCallState *state() const { return widget()->findChild<FloatingCallState *>(u"floatingCallState"_s); }
    // The named item of the panel shown (the card or the expanded panel).
    QQuickItem *shown(const QString &objectName) const;
    QQuickItem *byName(const QString &name) const { return findAccessibleItem(widget(), name); }
    void press(QQuickItem *item) const;
    void saveShot(const QString &name) const;

    QmlScene m_scene;
    std::unique_ptr<TestCallState> m_calls;
};

void TestFloatingCallWidget::init()
{
    QVERIFY2(m_scene.load(kFloatingWindowScene), qPrintable(m_scene.errorString()));
    m_calls = std::make_unique<TestCallState>();
}

void TestFloatingCallWidget::cleanup()
{
    // The scene holds a pointer to the call state, so it has to be gone before that object is
    // deleted.
    m_scene.reset();
    m_calls.reset();
}

void TestFloatingCallWidget::show(const CallSession &session)
{
    // Published before it is attached, so the widget's first session from it is the one under
    // test. A second call in the same test attaches the same object again and just changes the
    // session.
    m_calls->publish(session);
    m_scene.window()->setProperty("calls", QVariant::fromValue<QObject *>(m_calls.get()));
    // The x stays negative until the window is placed, and clicks or position checks before that
    // would miss it.
    QTRY_VERIFY(state()->offset().x() > 0);
}

QQuickItem *TestFloatingCallWidget::shown(const QString &objectName) const
{
    auto *loader = widget()->findChild<QQuickItem *>(u"floatingPanelLoader"_s);
    auto *panel = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    // Null while no panel is loaded, so callers can retry during a switch between the panels.
    if (!panel) return nullptr;
    // The name may be the panel's own, as with the collapsed card; findChildren looks at
    // descendants only.
    if (panel->objectName() == objectName) return panel;
    // The panel's own items; one a Loader inside it let go may wait for deletion.
    const auto items = panel->findChildren<QQuickItem *>(objectName);
    for (QQuickItem *item : items)
        if (item->parentItem()) return item;
    return nullptr;
}

void TestFloatingCallWidget::press(QQuickItem *item) const
{
    // Pressing through the accessibility interface shows that the item offers a press action, as a
    // screen reader needs. An item that was not found gives no interface and fails here, but the
    // failure leaves just this helper, not the calling test.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void TestFloatingCallWidget::saveShot(const QString &name) const
{
    // A frame must have been drawn first, or the grab could show the panel as it was before the
    // change.
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(QDir(shots).filePath(name)));
}

void TestFloatingCallWidget::statusLine_data()
{
    QTest::addColumn<CallState>("state");
    QTest::addColumn<bool>("connected65sAgo");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QString>("status"); // empty: hidden
    QTest::addColumn<QString>("duration");

    QTest::newRow("calling") << CallState::calling << false << false << u"等待接听..."_s << QString();
    QTest::newRow("calling, collapsed") << CallState::calling << false << true << u"等待接听..."_s << QString();
    QTest::newRow("the caller's call rings") << CallState::ringing << false << true << u"响铃中..."_s << QString();
    QTest::newRow("connected: state and time") << CallState::connected << true << false << u"通话中"_s << u"01:05"_s;
    QTest::newRow("connected, collapsed: the time only")
        << CallState::connected << true << true << QString() << u"01:05"_s;
    QTest::newRow("reconnecting: state and time")
        << CallState::reconnecting << true << false << u"重新连接中..."_s << u"01:05"_s;
    // The collapsed card has room for one of the two: the time while connected, the state while
    // reconnecting.
    QTest::newRow("reconnecting, collapsed: the state alone")
        << CallState::reconnecting << true << true << u"重新连接中..."_s << QString();
}

void TestFloatingCallWidget::statusLine()
{
    QFETCH(CallState, state);
    QFETCH(bool, connected65sAgo);
    QFETCH(bool, collapsed);
    QFETCH(QString, status);
    QFETCH(QString, duration);

    // Set before the session is shown, so the first text is already computed from the fixed time.
    ScopedClock clock(kFloatingEpoch.addSecs(65));
    CallSession session = floatingSession(state, CallRole::caller);
    if (connected65sAgo) session.connectedAt = kFloatingEpoch;
    show(session);
    if (collapsed) press(byName(u"收起"_s));
    // The fetched column is a local named state and hides the method, hence this->.
    QTRY_COMPARE(this->state()->isExpanded(), !collapsed);

    QQuickItem *statusLabel = nullptr;
    QTRY_VERIFY((statusLabel = shown(u"callStatus"_s)));
    QQuickItem *durationLabel = shown(u"callDuration"_s);
    QVERIFY(durationLabel);
    // A hidden label reads as empty whatever text it still holds, which is how the table marks it.
    QCOMPARE(statusLabel->isVisible() ? statusLabel->property("text").toString() : QString(), status);
    QCOMPARE(durationLabel->isVisible() ? durationLabel->property("text").toString() : QString(), duration);
    QCOMPARE(shown(u"peerName"_s)->property("text").toString(), u"Bob"_s);

    // Only the time moves with the clock.
    if (duration.isEmpty()) return;
    // Two seconds on, 65 becomes 67. The reconnecting row gets here too, so the time keeps running
    // during a reconnect.
    clock.advance(2000);
    QTRY_COMPARE(durationLabel->property("text").toString(), u"01:07"_s);
}

void TestFloatingCallWidget::voiceAndVideoBodies()
{
    show(floatingSession(CallState::connected, CallRole::caller));
    QTRY_VERIFY(shown(u"avatarBand"_s));
    // The two bodies are built on demand: the other one does not exist at all, while the camera
    // button exists and is merely hidden.
    QVERIFY(!shown(u"videoPreview"_s));
    QVERIFY(!shown(u"cameraButton"_s)->isVisible());
    QVERIFY(!state()->renderersInitialized()); // no views, no renderers in use

    // The same scene goes on with a video session, so this also covers the body being swapped
    // while the window is open.
    m_calls->publish(floatingSession(CallState::connected, CallRole::caller, CallType::video));
    QTRY_VERIFY(shown(u"videoPreview"_s));
    QVERIFY(!shown(u"avatarBand"_s));
    QVERIFY(shown(u"cameraButton"_s)->isVisible());
    // No remote stream yet: the person icon; no camera: the crossed-out camera.
    QVERIFY(shown(u"noRemoteVideo"_s)->isVisible());
    QVERIFY(!shown(u"remoteVideo"_s)->isVisible());
    QVERIFY(shown(u"noLocalVideo"_s)->isVisible());
    QTRY_VERIFY(state()->renderersInitialized());
}

void TestFloatingCallWidget::aConferenceShowsTheCaller()
{
    // The roles share one scene. Each expects Alice, the caller, unlike a one-to-one call where
    // the caller sees Bob.
    for (const CallRole role : {CallRole::host, CallRole::participant, CallRole::callee}) {
        show(floatingSession(CallState::connected, role, CallType::video, true));
        QTRY_COMPARE(shown(u"peerName"_s)->property("text").toString(), u"Alice"_s);
    }
}

void TestFloatingCallWidget::buttonsByNameAndTheKeyboard()
{
    m_scene.window()->requestActivate();
    // Key presses and active focus further down need an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    show(floatingSession(CallState::connected, CallRole::caller, CallType::video));
    // A precondition: the speaker button is looked up by the name it has while the speaker is on.
    QVERIFY(m_calls->currentSession()->isSpeakerOn);
    for (const auto &name : {u"收起"_s, u"全屏"_s, u"静音"_s, u"关闭摄像头"_s, u"扬声器"_s, u"挂断"_s})
        QVERIFY2(byName(name), qPrintable(name));

    // The media switches go to the call state and their names follow it.
    press(byName(u"静音"_s));
    QVERIFY(m_calls->currentSession()->isMuted);
    QTRY_VERIFY(byName(u"取消静音"_s));
    press(byName(u"关闭摄像头"_s));
    QVERIFY(m_calls->currentSession()->isCameraOff);
    QTRY_VERIFY(byName(u"打开摄像头"_s));
    // The speaker is the engine's to switch; the button follows the session.
    press(byName(u"扬声器"_s));
    m_calls->publish(m_calls->currentSession()->copyWith({.isSpeakerOn = false}));
    QTRY_VERIFY(byName(u"听筒"_s));

    // The test knows the widget as a plain QQuickItem, so the signal is named by text instead of a
    // member pointer.
    QSignalSpy maximize(widget(), SIGNAL(maximize()));
    press(byName(u"全屏"_s));
    QCOMPARE(maximize.size(), 1);

    // Collapsed, the card is a button: Tab reaches it, Space expands it.
    press(byName(u"收起"_s));
    QTRY_VERIFY(!state()->isExpanded());
    QQuickItem *card = byName(u"展开"_s);
    QVERIFY(card);
    QTRY_VERIFY(card->isVisible());
    // Up to four presses, stopping once the card has the focus, so the test does not depend on how
    // many stops come before it.
    for (int i = 0; i < 4 && !card->hasActiveFocus(); ++i)
        QTest::keyClick(m_scene.window(), Qt::Key_Tab);
    QVERIFY(card->hasActiveFocus());
    QTest::keyClick(m_scene.window(), Qt::Key_Space);
    QTRY_VERIFY(state()->isExpanded());
    // And a screen reader's press does the same.
    press(byName(u"收起"_s));
    QTRY_VERIFY(byName(u"展开"_s));
    press(byName(u"展开"_s));
    QTRY_VERIFY(state()->isExpanded());
}

void TestFloatingCallWidget::dragWithTheMouse()
{
    show(floatingSession(CallState::connected, CallRole::caller));
    QQuickWindow *window = m_scene.window();
    const QPointF start = state()->offset();
    QCOMPARE(start.x(), 800.0 - 280 - 16);
    QCOMPARE(widget()->x(), start.x());
    // On the header's name, not on a button.
    QPoint at = shown(u"peerName"_s)->mapToScene(QPointF(4, 4)).toPoint();

    // Many slow moves: the window stays, and is not snapped on release.
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // Each event moves 2 across and 1 down, under the threshold of 3, though they add up to 60 and
    // 30.
    for (int i = 0; i < 30; ++i) {
        at += QPoint(-2, 1);
        QTest::mouseMove(window, at);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QCOMPARE(state()->offset(), start);
    QVERIFY(!state()->isDragging());

    // A real drag to the left third: it follows, then snaps to the left edge.
    at = shown(u"peerName"_s)->mapToScene(QPointF(4, 4)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // The pointer ends 400 to the left and 80 down, which puts x at 104. The left gap of 104 is
    // smaller than 800 - 104 - 280 = 416, so the release goes left.
    for (int i = 0; i < 40; ++i) {
        at += QPoint(-10, 2);
        QTest::mouseMove(window, at);
    }
    QTRY_VERIFY(state()->isDragging());
    // The whole distance is followed, with nothing lost to the threshold.
    QCOMPARE(widget()->x(), start.x() - 400);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QTRY_COMPARE(widget()->x(), 16.0);
    QCOMPARE(widget()->y(), start.y() + 80);
    QVERIFY(state()->isExpanded()); // a drag is no tap
}

void TestFloatingCallWidget::tapOnTheCardExpandsItsHangUpEnds()
{
    show(floatingSession(CallState::calling, CallRole::caller));
    press(byName(u"收起"_s));
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = shown(u"floatingCollapsedCard"_s)));
    // Waits until the card has settled at the right edge; the click points below are computed from
    // where it stands.
    QTRY_COMPARE(widget()->x(), 800.0 - 96);

    QSignalSpy endCall(widget(), SIGNAL(endCall()));
    QQuickItem *hangUp = shown(u"endCallButton"_s);
    // Before its layout the button has no width, and the computed centre would be its corner.
    QTRY_VERIFY(hangUp->width() > 0);
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {},
                      hangUp->mapToScene(QPointF(hangUp->width() / 2, hangUp->height() / 2)).toPoint());
    QCOMPARE(endCall.size(), 1);
    // The button lies on the card, so its click must not reach the card as well and expand it.
    QVERIFY(!state()->isExpanded());

    // Near the top middle of the 80 wide card, a point off the hang-up button, as the unchanged
    // count below confirms.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, card->mapToScene(QPointF(40, 10)).toPoint());
    QTRY_VERIFY(state()->isExpanded());
    QCOMPARE(endCall.size(), 1);
    QTRY_COMPARE(widget()->x(), 800.0 - 296);
}

// The window as it looks, saved for looking at.
void TestFloatingCallWidget::screensForLookingAt()
{
    // With the time fixed, the saved pictures show the same 01:05 on each run. Nothing compares
    // them; the test fails only if the window cannot be shown or saved.
    ScopedClock clock(kFloatingEpoch.addSecs(65));
    CallSession session = floatingSession(CallState::connected, CallRole::caller);
    session.connectedAt = kFloatingEpoch;
    show(session);
    saveShot(u"floating-expanded-voice.png"_s);
    press(byName(u"收起"_s));
    // The card snaps to the edge after the switch, so the picture waits for its final place.
    QTRY_COMPARE(widget()->x(), 800.0 - 96);
    saveShot(u"floating-collapsed.png"_s);
}

BREVANT_TEST_MAIN(TestFloatingCallWidget)
#include "tst_floating_call_widget.moc"
