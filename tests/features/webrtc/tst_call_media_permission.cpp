/*
 * Drives one data-driven test of a call asking for its audio or video stream while a call screen
 * fills the overlay layer. Every row gets a fresh scene, pipeline, fake permission service and
 * stream manager. The request is started but not awaited: the test first waits for the purpose
 * dialog to open as the layer's top child, checks its texts and buttons, and answers it. Then it
 * runs the pending task to its end and compares the stream, the error message and the number of
 * system permission requests with the row.
 */
#include "core/navigation/modal_route.h"
#include "fake_audio_session.h"
#include "fake_permission_service.h"
#include "features/webrtc/media_source_factory.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/media_stream_track.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"
#include "webrtc_test_peer.h"

#include <QAccessible>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The root view's call overlay layer with a call screen in it.
const auto kCallOverlayQml = R"(
import QtQuick
import QtQuick.Controls.Basic
import Brevant

OverlayLayer {
    anchors.fill: parent
    overlayKey: CustomNavigator.callOverlayKey

    Rectangle {
        objectName: "callScreen"
        anchors.fill: parent
        color: "#1f2430"

        Label {
            anchors.centerIn: parent
            text: "正在呼叫…"
            color: "white"
            font.pixelSize: 22
        }
    }
}
)"_L1;

// The answers take different paths: next presses the confirm button through its accessible
// interface, escape sends a key to the window.
enum class PurposeAnswer { next, escape };
} // namespace

// Test data columns travel through Qt's meta-type system, so both enums are declared to it before
// addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(Permission)
Q_DECLARE_METATYPE(PurposeAnswer)

// A call asks for the microphone or the camera while the call screens are
// up: the purpose dialog lies above them, reads out its buttons, and its
// answer decides the stream.
class TestCallMediaPermission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void purposeDialogAboveTheCallScreens_data();
    void purposeDialogAboveTheCallScreens();

private:
    ModalRoute *callOverlayDialog() const;

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // Turns null if the item is destroyed elsewhere, so callOverlayDialog() can test it and the
    // delete in cleanup() stays harmless.
    QPointer<QQuickItem> m_callLayer;
    std::unique_ptr<WebRtcTestPipeline> m_pipeline;
    // Shared with the manager: the test keeps its own reference to set the prompt's answer
    // beforehand and count the requests afterwards.
    std::shared_ptr<FakePermissionService> m_permissions;
    std::unique_ptr<MediaStreamManager> m_manager;
};

void TestCallMediaPermission::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_call_media_permission"_s);
}

void TestCallMediaPermission::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    m_scene.window()->requestActivate();
    // Items get active focus only in an active window, and the escape row depends on a key press
    // reaching the dialog.
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    QQmlComponent component(m_scene.engine());
    // The QML comes from memory; the URL is just its base and the name shown in error messages.
    component.setData(kCallOverlayQml.data(), QUrl(u"file:///brevant-test/call_overlay.qml"_s));
    // The parent is set during creation so that "anchors.fill: parent" has the window's content
    // item to bind to. It is a visual parent, not an owner, which is why cleanup() deletes the
    // layer itself.
    m_callLayer = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{u"parent"_s, QVariant::fromValue(m_scene.window()->contentItem())}}));
    QVERIFY2(m_callLayer, qPrintable(component.errorString()));

    m_pipeline = std::make_unique<WebRtcTestPipeline>();
    m_permissions = std::make_shared<FakePermissionService>();
    // The manager runs on fakes and 320 by 240 test capture. With async=false the fakesink changes
    // state without waiting for a first buffer.
    m_manager = std::make_unique<MediaStreamManager>(
        m_pipeline->element(), MediaStreamManager::Platform{.permissions = m_permissions,
                                                            .audioSession = std::make_shared<FakeAudioSession>(),
                                                            .sources = std::make_shared<MediaSourceFactory>(
                                                                MediaSourceFactory::Capture::test, QSize(320, 240)),
                                                            .audioOutput = u"fakesink async=false"_s});
}

void TestCallMediaPermission::cleanup()
{
    // Stopping is asynchronous, so stopped() is run to its end before the manager is destroyed.
    // The manager was built on the pipeline's element and therefore goes before the pipeline; the
    // layer goes before the scene whose engine created it.
    m_manager->stopStreams();
    runTask(m_manager->stopped());
    m_manager.reset();
    m_pipeline.reset();
    delete m_callLayer;
    m_scene.reset();
}

ModalRoute *TestCallMediaPermission::callOverlayDialog() const
{
    // The last child is the newest one on top. Until a dialog opens that is the call screen's
    // Rectangle, so the cast gives null and the caller keeps polling; the Rectangle also keeps the
    // list from being empty, which last() requires.
    return m_callLayer ? qobject_cast<ModalRoute *>(m_callLayer->childItems().last()) : nullptr;
}

void TestCallMediaPermission::purposeDialogAboveTheCallScreens_data()
{
    QTest::addColumn<Permission>("permission");
    QTest::addColumn<PurposeAnswer>("answer");
    QTest::addColumn<PermissionStatus>("promptAnswer");
    QTest::addColumn<QString>("expected");

    const auto next = PurposeAnswer::next;
    const auto granted = PermissionStatus::granted;
    QTest::newRow("microphone: 下一步, granted: the stream") << Permission::microphone << next << granted << QString();
    // The system would answer "granted" here, so the refusal can come from nothing but Escape.
    QTest::newRow("microphone: Escape on the purpose refuses, the system never asked")
        << Permission::microphone << PurposeAnswer::escape << granted
        << u"Unable to getUserMedia: NotAllowedError - 麦克风权限未授予"_s;
    QTest::newRow("camera: 下一步, refused by the system")
        << Permission::camera << next << PermissionStatus::denied
        << u"Unable to getUserMedia: NotAllowedError - 摄像头权限未授予"_s;
}

void TestCallMediaPermission::purposeDialogAboveTheCallScreens()
{
    QFETCH(Permission, permission);
    QFETCH(PurposeAnswer, answer);
    QFETCH(PermissionStatus, promptAnswer);
    QFETCH(QString, expected);
    const bool microphone = permission == Permission::microphone;
    // Set before the stream is requested, so the answer is in place whenever the prompt is
    // reached.
    m_permissions->requestAnswers[permission] = promptAnswer;

    // The task makes progress without being awaited, as the dialog appears before runTask() is
    // called. Awaiting it here would hold up the test before it could give the answer the task
    // needs.
    auto pending = microphone ? m_manager->createAudioStream() : m_manager->createVideoStream();
    ModalRoute *dialog = nullptr;
    // Polls for both the route and its content, since the lines below read the content.
    QTRY_VERIFY((dialog = callOverlayDialog()) && dialog->content());
    QQuickItem *content = dialog->content();
    const QString name = microphone ? u"麦克风权限"_s : u"相机权限"_s;
    const QString purpose = microphone ? u"用于语音通话和视频通话中的语音传输"_s : u"用于视频通话中的视频画面传输"_s;
    QCOMPARE(itemNamed(content, u"dialogTitle"_s)->property("text").toString(), name);
    QCOMPARE(itemNamed(content, u"dialogContent"_s)->property("text").toString(),
             u"为正常使用相关功能，需要您授权"_s + name + u"。"_s + purpose + u"。是否允许？"_s);

    // Read out above the call screen: its one button by its text.
    QQuickItem *next = itemNamed(content, u"confirmButton"_s);
    QVERIFY(next && next->isVisible());
    QVERIFY(!itemNamed(content, u"cancelButton"_s)->isVisible());
    // Entries have the form "role:name", with the role as a number, so the search matches a button
    // and not a label with the same text.
    const QStringList entries = accessibleEntries(m_scene.window());
    QVERIFY2(entries.contains(u"%1:下一步"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u'\n')));
    QTRY_COMPARE(dialog->opacity(), 1.0); // faded in
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(
        QDir(shots).filePath(microphone ? u"microphone-purpose-over-call.png"_s : u"camera-purpose-over-call.png"_s)));

    if (answer == PurposeAnswer::next) {
        QAccessible::setActive(true);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(next);
        QVERIFY(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QAccessible::setActive(false);
    } else {
        QTest::keyClick(m_scene.window(), Qt::Key_Escape);
    }

    QString failure;
    std::shared_ptr<MediaStream> stream;
    try {
        // A refusal comes out of runTask() as a MediaTrackError, whose message is kept for the
        // comparison; on success the message stays empty, like the row's expected text.
        stream = runTask(std::move(pending));
    } catch (const MediaTrackError &error) {
        failure = error.message();
    }
    QCOMPARE(failure, expected);
    // Pressing next leads to exactly one system request even if it is denied; after Escape there
    // is none.
    QCOMPARE(m_permissions->requests.size(), answer == PurposeAnswer::next ? 1 : 0);
    QCOMPARE(stream != nullptr, expected.isEmpty());
    // The manager must hold the same stream object it handed out. In the refused rows both sides
    // are null.
    QCOMPARE((microphone ? m_manager->localAudioStream() : m_manager->localVideoStream()), stream);
}

BREVANT_TEST_MAIN(TestCallMediaPermission)
#include "tst_call_media_permission.moc"
