#include "call_fixture.h"
#include "qml_scene.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kCallOverlayScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 480
    visible: true

    property alias overlay: overlay
    property alias field: field

    // A page's text field that has the keyboard when the call comes.
    TextInput {
        id: field
        width: 200
        height: 40
        focus: true
    }

    // As the root view has it: the call layer inside the layer that snack
    // bars and dialogs above the call screens join.
    OverlayLayer {
        anchors.fill: parent

        GlobalCallOverlay {
            id: overlay
            anchors.fill: parent
        }
    }
}
)"_L1;

// Clicks the middle of `item` in its window.
void clickItem(QQuickItem *item)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre);
}

// Every QML file the engine is asked for, in order.
class CallOverlayUrlRecorder : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type == QmlFile) files.append(url.toString());
        return url;
    }
    // The files of the call screens asked for so far.
    QStringList callFiles() const { return files.filter(u"/features/webrtc/"_s); }

    QStringList files;
};

QQuickItem *barrierOf(QQuickWindow *window)
{
    QQuickItem *barrier = window->findChild<QQuickItem *>(u"callBarrier"_s);
    if (!barrier) qFatal("the call layer has no barrier");
    return barrier;
}
} // namespace

// The call layer as the root view shows it, driven the way a user (or a
// screen reader) finds its buttons: by their accessible names.
class TestGlobalCallOverlay : public QObject
{
    Q_OBJECT

private slots:
    void ringingCallIsAnsweredMinimisedAndEnded();
    void incomingDialogWorksFromTheKeyboard();
    void aFailedAnswerShowsItsError();
    void callViewsLoadWithTheirFirstCall();
};

void TestGlobalCallOverlay::ringingCallIsAnsweredMinimisedAndEnded()
{
    QmlScene scene;
    QVERIFY2(scene.load(kCallOverlayScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    TestCallState calls;
    window->property("overlay").value<QObject *>()->setProperty("callState", QVariant::fromValue<QObject *>(&calls));
    QQuickItem *content = window->contentItem();
    QVERIFY(!barrierOf(window)->isVisible());

    QVERIFY(
        calls.createSessionFromPendingCall({.callerId = u"alice"_s, .callerName = u"Alice"_s, .sessionId = u"s-1"_s}));
    QQuickItem *accept = nullptr;
    QTRY_VERIFY((accept = findAccessibleItem(content, u"接听"_s)));
    QVERIFY(barrierOf(window)->isVisible());
    QVERIFY(findAccessibleItem(content, u"拒绝"_s));
    QTRY_VERIFY(accept->isVisible() && accept->width() > 0);

    clickItem(accept);
    QTRY_COMPARE(calls.acceptCalls, 1);
    QCOMPARE(calls.currentSession()->state, CallState::connected);
    QTRY_VERIFY(!findAccessibleItem(content, u"接听"_s));

    // The calling screen replaces the dialog; minimising leaves the floating window.
    QQuickItem *minimize = nullptr;
    QTRY_VERIFY((minimize = findAccessibleItem(content, u"最小化"_s)));
    QVERIFY(findAccessibleItem(content, u"挂断"_s));
    QTRY_VERIFY(minimize->width() > 0);
    clickItem(minimize);
    QQuickItem *maximize = nullptr;
    QTRY_VERIFY((maximize = findAccessibleItem(content, u"全屏"_s)));
    QVERIFY(!barrierOf(window)->isVisible());

    QQuickItem *end = findAccessibleItem(content, u"挂断"_s);
    QVERIFY(end);
    QTRY_VERIFY(end->width() > 0);
    clickItem(end);
    QTRY_COMPARE(calls.endCalls, 1);
    QCOMPARE(calls.currentSession(), std::nullopt);
    QTRY_VERIFY(!findAccessibleItem(content, u"全屏"_s));
}

// The dialog takes the keyboard from the page below (typing no longer goes
// into a chat field): Tab reaches its first button, Space presses it.
void TestGlobalCallOverlay::incomingDialogWorksFromTheKeyboard()
{
    QmlScene scene;
    QVERIFY2(scene.load(kCallOverlayScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    TestCallState calls;
    window->property("overlay").value<QObject *>()->setProperty("callState", QVariant::fromValue<QObject *>(&calls));
    auto *field = window->property("field").value<QQuickItem *>();
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(calls.createSessionFromPendingCall({.callerName = u"Alice"_s, .sessionId = u"s-2"_s}));

    QQuickItem *reject = nullptr;
    QTRY_VERIFY((reject = findAccessibleItem(window->contentItem(), u"拒绝"_s)));
    QTRY_VERIFY(!field->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(reject->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_COMPARE(calls.rejectCalls, 1);
    QCOMPARE(calls.currentSession(), std::nullopt);
}

// The answer fails (no microphone, signalling down): its text shows in an
// error snack bar and the call goes on ringing.
void TestGlobalCallOverlay::aFailedAnswerShowsItsError()
{
    QmlScene scene;
    QVERIFY2(scene.load(kCallOverlayScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    SnackBarRecorder snackBars(window);
    TestCallState calls;
    calls.acceptCallError = u"麦克风不可用"_s;
    window->property("overlay").value<QObject *>()->setProperty("callState", QVariant::fromValue<QObject *>(&calls));
    QVERIFY(calls.createSessionFromPendingCall({.callerName = u"Alice"_s, .sessionId = u"s-3"_s}));

    QQuickItem *accept = nullptr;
    QTRY_VERIFY((accept = findAccessibleItem(window->contentItem(), u"接听"_s)));
    QTRY_VERIFY(accept->isVisible() && accept->width() > 0);
    clickItem(accept);
    QTRY_COMPARE(snackBars.messages(), QStringList{u"麦克风不可用"_s});
    QCOMPARE(snackBars.shown().constFirst().color, QColor(u"#F56C6C"_s));
    QCOMPARE(calls.currentSession()->state, CallState::ringing);
}

// The layer is built with the root view before the first frame; the call
// screens are compiled when a call first shows them, and a change of the
// session alone keeps the view shown.
void TestGlobalCallOverlay::callViewsLoadWithTheirFirstCall()
{
    // The scene's engine is made here, so that it records from its first file on.
    CallOverlayUrlRecorder recorder;
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.addUrlInterceptor(&recorder);
    QQmlComponent component(&engine);
    component.setData(QString(kCallOverlayScene).toUtf8(), QUrl(u"qrc:/tst_global_call_overlay/Scene.qml"_s));
    std::unique_ptr<QQuickWindow> created(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(created, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(created.get()));
    QVERIFY2(recorder.files.contains(u"qrc:/Brevant/app/GlobalCallOverlay.qml"_s), qPrintable(recorder.files.join(' ')));
    QCOMPARE(recorder.callFiles(), QStringList());

    QQuickWindow *window = created.get();
    TestCallState calls;
    window->property("overlay").value<QObject *>()->setProperty("callState", QVariant::fromValue<QObject *>(&calls));
    QQuickItem *content = window->contentItem();
    QVERIFY(
        calls.createSessionFromPendingCall({.callerId = u"alice"_s, .callerName = u"Alice"_s, .sessionId = u"s-1"_s}));
    QTRY_VERIFY(findAccessibleItem(content, u"接听"_s));
    QVERIFY2(recorder.callFiles().contains(u"qrc:/Brevant/features/webrtc/IncomingCallDialog.qml"_s),
             qPrintable(recorder.callFiles().join(' ')));
    QVERIFY(!recorder.callFiles().contains(u"qrc:/Brevant/features/webrtc/CallingScreen.qml"_s));

    QVERIFY(clickAccessibleItem(content, u"接听"_s));
    QTRY_COMPARE(calls.acceptCalls, 1);
    auto *callView = window->findChild<QQuickItem *>(u"callViewLoader"_s);
    QVERIFY(callView);
    QTRY_VERIFY(findAccessibleItem(content, u"最小化"_s));
    QObject *screen = callView->property("item").value<QObject *>();
    QVERIFY(screen);
    QCOMPARE(screen->property("session").value<CallSession>().sessionId, u"s-1"_s);

    // The same call, changed: the screen stays and shows the new session.
    CallSession changed = *calls.currentSession();
    changed.isMuted = !changed.isMuted;
    calls.publish(changed);
    QCOMPARE(callView->property("item").value<QObject *>(), screen);
    QCOMPARE(screen->property("session").value<CallSession>().isMuted, changed.isMuted);

    // Minimised: the floating window in place of the screen, its end button ends the call.
    QVERIFY(clickAccessibleItem(content, u"最小化"_s));
    QTRY_VERIFY(findAccessibleItem(content, u"全屏"_s));
    QVERIFY(callView->property("item").value<QObject *>() != screen);
    QVERIFY(clickAccessibleItem(content, u"挂断"_s));
    QTRY_COMPARE(calls.endCalls, 1);
    QTRY_COMPARE(callView->property("item").value<QObject *>(), nullptr);
}

BREVANT_TEST_MAIN(TestGlobalCallOverlay)
#include "tst_global_call_overlay.moc"
