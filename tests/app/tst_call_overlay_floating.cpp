#include "call_fixture.h"
#include "features/webrtc/floating_call_state.h"
#include "qml_scene.h"
#include "test_registry.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The call layer alone in a window, as the root view stacks it.
const auto kFloatingOverlayScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 900
    height: 640
    visible: true

    property alias overlay: overlay

    OverlayLayer {
        anchors.fill: parent

        GlobalCallOverlay {
            id: overlay
            anchors.fill: parent
        }
    }
}
)"_L1;

const RoomInfo kFloatingRoom{.roomId = u"conf_conversation-1"_s, .name = u"Weekly"_s};
} // namespace

// Switching between the full call views and the floating window through
// the call layer, the way a user does it: by the buttons' accessible names.
class TestCallOverlayFloating : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void minimiseAndMaximise_data();
    void minimiseAndMaximise();
    void endFromTheWindowClearsItsFlag_data();
    void endFromTheWindowClearsItsFlag();
    void aNewCallOpensFullSize();

private:
    QQuickItem *content() const { return m_scene.window()->contentItem(); }
    FloatingCallState *floatingState() const;
    // The floating window's item named `objectName` (of the panel shown).
    QQuickItem *floatingItem(const QString &objectName) const;
    void minimise(bool conference);

    QmlScene m_scene;
    std::unique_ptr<TestCallState> m_calls;
};

void TestCallOverlayFloating::init()
{
    QVERIFY2(m_scene.load(kFloatingOverlayScene), qPrintable(m_scene.errorString()));
    m_calls = std::make_unique<TestCallState>();
    m_scene.window()->property("overlay").value<QObject *>()->setProperty(
        "callState", QVariant::fromValue<QObject *>(m_calls.get()));
}

void TestCallOverlayFloating::cleanup()
{
    m_scene.reset();
    m_calls.reset();
}

FloatingCallState *TestCallOverlayFloating::floatingState() const
{
    return m_scene.window()->findChild<FloatingCallState *>(u"floatingCallState"_s);
}

QQuickItem *TestCallOverlayFloating::floatingItem(const QString &objectName) const
{
    QObject *widget = floatingState() ? floatingState()->parent() : nullptr;
    const auto items = widget ? widget->findChildren<QQuickItem *>(objectName) : QList<QQuickItem *>();
    for (QQuickItem *item : items)
        if (item->parentItem() && item->isVisible()) return item;
    qFatal("the floating window has no visible %s", qPrintable(objectName));
}

void TestCallOverlayFloating::minimise(bool conference)
{
    CallSession session =
        makeCallSession(CallState::connected, conference ? CallRole::host : CallRole::caller, conference);
    session.callType = CallType::video;
    m_calls->publish(session);
    if (conference) m_calls->setCurrentRoom(kFloatingRoom);
    // The frame that first shows a new call clears the flags; the user
    // minimises after it.
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    QCoreApplication::processEvents();
    QVERIFY(clickAccessibleItem(content(), u"最小化"_s));
    QTRY_VERIFY(floatingState());
    QTRY_VERIFY(floatingState()->offset().x() > 0);
}

void TestCallOverlayFloating::minimiseAndMaximise_data()
{
    QTest::addColumn<bool>("conference");
    QTest::addColumn<QString>("shownName");

    QTest::newRow("from the calling screen") << false << u"Bob"_s;
    QTest::newRow("from the conference screen") << true << u"Alice"_s;
}

// The window shows the call; full screen brings the full view back, and the
// next minimise starts a fresh window (expanded, placed anew).
void TestCallOverlayFloating::minimiseAndMaximise()
{
    QFETCH(bool, conference);
    QFETCH(QString, shownName);

    minimise(conference);
    QPointer<FloatingCallState> first = floatingState();
    QVERIFY(findAccessibleItem(content(), u"全屏"_s));
    QVERIFY(!findAccessibleItem(content(), u"最小化"_s));
    QCOMPARE(floatingItem(u"peerName"_s)->property("text").toString(), shownName);
    QVERIFY(!m_scene.window()->findChild<QQuickItem *>(u"callBarrier"_s)->isVisible());

    QVERIFY(clickAccessibleItem(content(), u"收起"_s));
    QTRY_VERIFY(!first->isExpanded());
    QVERIFY(clickAccessibleItem(content(), u"展开"_s));
    QTRY_VERIFY(first->isExpanded());
    // Dragged to the left edge before going back to the full view.
    QPoint at = floatingItem(u"peerName"_s)->mapToScene(QPointF(4, 4)).toPoint();
    QTest::mousePress(m_scene.window(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 30; ++i)
        QTest::mouseMove(m_scene.window(), at -= QPoint(20, 0));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(first->offset().x(), 16.0);
    QVERIFY(clickAccessibleItem(content(), u"全屏"_s));
    QTRY_VERIFY(findAccessibleItem(content(), u"最小化"_s));
    QTRY_VERIFY(!first);
    QVERIFY(m_scene.window()->findChild<QQuickItem *>(u"callBarrier"_s)->isVisible());

    QVERIFY(clickAccessibleItem(content(), u"最小化"_s));
    QTRY_VERIFY(floatingState());
    QVERIFY(floatingState()->isExpanded());
    QTRY_COMPARE(floatingState()->offset().x(), 900.0 - 296);
}

void TestCallOverlayFloating::endFromTheWindowClearsItsFlag_data()
{
    QTest::addColumn<bool>("conference");
    QTest::addColumn<bool>("fails");

    QTest::newRow("one-to-one, ends") << false << false;
    QTest::newRow("one-to-one, the end fails: full size again") << false << true;
    QTest::newRow("conference, the end fails: full size again") << true << true;
}

void TestCallOverlayFloating::endFromTheWindowClearsItsFlag()
{
    QFETCH(bool, conference);
    QFETCH(bool, fails);

    minimise(conference);
    if (fails) {
        m_calls->endCallError = u"signalling is down"_s;
        QTest::ignoreMessage(QtDebugMsg, "Error ending call: signalling is down");
    }
    QVERIFY(clickAccessibleItem(content(), u"挂断"_s));
    QTRY_COMPARE(m_calls->endCalls, 1);
    QTRY_VERIFY(!floatingState());
    if (fails) {
        // The call goes on, shown full size: the window's flag is gone.
        QTRY_VERIFY(findAccessibleItem(content(), u"最小化"_s));
        QVERIFY(m_calls->currentSession());
    } else {
        QCOMPARE(m_calls->currentSession(), std::nullopt);
        QVERIFY(!findAccessibleItem(content(), u"最小化"_s));
    }
}

// A call that comes while the last one was minimised opens full size.
void TestCallOverlayFloating::aNewCallOpensFullSize()
{
    minimise(false);
    m_calls->publish(makeCallSession(CallState::calling, CallRole::caller, false, u"session-2"_s));
    QTRY_VERIFY(findAccessibleItem(content(), u"最小化"_s));
    QTRY_VERIFY(!floatingState());
}

BREVANT_TEST_MAIN(TestCallOverlayFloating)
#include "tst_call_overlay_floating.moc"
