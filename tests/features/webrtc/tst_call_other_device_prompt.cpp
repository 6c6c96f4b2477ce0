/*
 * Tests a ringing call against notices about other devices, using a call fixture and a window with
 * the call overlay layer. ring() pushes an invite from the server to the client under test and
 * waits until a session exists. One test then lets a second client of the same user accept the
 * call and follows the prompt from opening to closing; the other sends a busy notice from a user
 * outside the call and expects the session to go on ringing without a prompt.
 */
#include "call_relay_fixture.h"
#include "caller_call_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signaling_service.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "recording_call_engine.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The root view's call overlay layer over a call screen.
const auto kPromptSceneQml = uR"(
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import Brevant

Window {
    width: 480
    height: 640
    visible: true

    OverlayLayer {
        anchors.fill: parent
        overlayKey: CustomNavigator.callOverlayKey

        Rectangle {
            anchors.fill: parent
            color: "#1f2430"

            Label {
                anchors.centerIn: parent
                text: "张伟 来电"
                color: "white"
                font.pixelSize: 22
            }
        }
    }
}
)"_s;
} // namespace

// The user answers on another device while this one rings: the call ends
// here and a prompt above the call layer says where it went; a forged
// notice from another user changes nothing.
class TestCallOtherDevicePrompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void anAnswerElsewhereEndsTheCallWithAPrompt();
    void aForgedNoticeChangesNothing();

private:
    // u2002 calls u1001, whose client rings.
    void ring(const QString &sessionId);

    // The fixture's client and the laptop sign in with this same token, as two devices of one
    // user.
    static inline const QString kToken = u"token-two-devices"_s;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QmlScene> m_scene;
    std::unique_ptr<CallerCallFixture> m_f;
};

void TestCallOtherDevicePrompt::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_call_other_device_prompt"_s);
}

void TestCallOtherDevicePrompt::init()
{
    m_scene = std::make_unique<QmlScene>();
    // The scene is loaded before the client connects, so the call layer is there when a notice
    // asks for a prompt.
    QVERIFY2(m_scene->load(kPromptSceneQml), qPrintable(m_scene->errorString()));
    m_f = std::make_unique<CallerCallFixture>(kToken, std::make_unique<RecordingCallEngine>());
    QVERIFY(m_f->start());
    // Connects after the server has started; frames sent to this user can then reach the client.
    runTask(m_f->client->transport().connect(kToken, CallerCallFixture::kCaller));
}

void TestCallOtherDevicePrompt::cleanup()
{
    // Reverse order of init(): the client side goes first, while the window it shows prompts in
    // still exists.
    m_f.reset();
    m_scene.reset();
}

void TestCallOtherDevicePrompt::ring(const QString &sessionId)
{
    // The fixture's names are reversed here: its kCallee sends the invite and its kCaller is the
    // one who rings. The frame is sent by the server directly, so no client has to run for the
    // other side.
    m_f->server.endpoint.sendFrameToUser(
        CallerCallFixture::kCaller,
        QJsonObject{{u"type"_s, u"callInvite"_s},
                    {u"data"_s, QJsonObject{{u"senderId"_s, CallerCallFixture::kCallee},
                                            {u"targetId"_s, CallerCallFixture::kCaller},
                                            {u"roomId"_s, u"call_"_s + CallerCallFixture::kConversation},
                                            {u"sessionId"_s, sessionId}}}});
    // The invite arrives asynchronously, so the tests go on only once the client has a session.
    QTRY_VERIFY(m_f->calls->currentSession());
}

void TestCallOtherDevicePrompt::anAnswerElsewhereEndsTheCallWithAPrompt()
{
    ring(u"s-elsewhere"_s);
    // The laptop answers.
    CallClient laptop(CallerCallFixture::kCaller, kToken);
    // A separate client with its own device id, signed in to the same server as the same user.
    QVERIFY(laptop.signIn(m_f->server.server, CallClient::Hearing::nothing));
    runTask(laptop.signaling().connect(kToken));
    // Room and session ids match those of the invite, so the accept refers to the very call that
    // rings here.
    runTask(laptop.signaling().sendCallAccept(CallerCallFixture::kConversation, laptop.device().getDeviceId(),
                                              u"call_"_s + CallerCallFixture::kConversation, u"s-elsewhere"_s,
                                              CallerCallFixture::kCallee));
    // Nothing was done on the ringing client itself; its session ends because of what the server
    // passes on.
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);

    QQuickWindow *window = m_scene->window();
    QQuickItem *content = window->contentItem();
    QQuickItem *text = nullptr;
    // The prompt opens some time after the session ends, so the lookup is repeated until it finds
    // the text.
    QTRY_VERIFY((text = itemNamed(content, u"dialogContent"_s)));
    QCOMPARE(text->property("text").toString(), u"通话已在其他设备接听"_s);
    QCOMPARE(itemNamed(content, u"dialogTitle"_s)->property("text").toString(), u"提示"_s);
    QQuickItem *ok = itemNamed(content, u"confirmButton"_s);
    QVERIFY(ok && ok->isVisible());
    QCOMPARE(ok->property("text").toString(), u"确定"_s);
    QVERIFY(!itemNamed(content, u"cancelButton"_s)->isVisible());
    // Faded in: the route that holds the dialog is opaque.
    QQuickItem *route = text;
    // Climbs from the text to the enclosing ModalRoute. Stopping below the window's content item
    // ends the loop even if no route is found.
    while (route->parentItem() && route->parentItem() != content && !route->inherits("ModalRoute"))
        route = route->parentItem();
    // An item's opacity property does not include that of its parents, so the fade has to be read
    // from the route and not from the text.
    QTRY_COMPARE(route->opacity(), 1.0);
    QVERIFY(QmlScene::waitForFrame(window));
    const QString shots = QDir::temp().filePath(u"brevant-call-screens"_s);
    QDir().mkpath(shots);
    // Saved after a complete frame at full opacity, so that the picture does not show a half-faded
    // prompt.
    QVERIFY(window->grabWindow().save(QDir(shots).filePath(u"accepted-on-other-device.png"_s)));

    // "确定" closes it, as a screen reader presses it.
    QAccessible::setActive(true);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(ok);
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QAccessible::setActive(false);
    // Closing is not immediate either, so this polls until the dialog's text can no longer be
    // found.
    QTRY_VERIFY(!itemNamed(content, u"dialogContent"_s));
}

void TestCallOtherDevicePrompt::aForgedNoticeChangesNothing()
{
    ring(u"s-mine"_s);
    // The reason claims that another device answered, but the sender below, u3003, is not the user
    // who is calling.
    const QJsonObject forged{{u"reason"_s, u"acceptedOnOtherDevice"_s}};
    m_f->server.endpoint.sendFrameToUser(
        CallerCallFixture::kCaller,
        QJsonObject{{u"type"_s, u"callBusy"_s},
                    {u"data"_s, QJsonObject{{u"senderId"_s, u"u3003"_s}, {u"payload"_s, forged}}}});
    // No change is expected, so there is nothing to poll for. settle() has to come before the
    // checks, which could otherwise pass simply because the frame had not arrived yet.
    QVERIFY(m_f->settle());
    QVERIFY(m_f->calls->currentSession());
    // It is not enough that a session exists: it must still be ringing, so the user can still
    // answer.
    QCOMPARE(m_f->calls->currentSession()->state, CallState::ringing);
    QVERIFY(!itemNamed(m_scene->window()->contentItem(), u"dialogContent"_s));
}

BREVANT_TEST_MAIN(TestCallOtherDevicePrompt)
#include "tst_call_other_device_prompt.moc"
