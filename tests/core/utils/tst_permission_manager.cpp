/*
 * Drives permission requests through their dialogs and checks three outcomes: the answer the
 * caller gets, what reached the system, and how often the settings page was opened. init() loads a
 * new window and builds a manager over a new fake service; a test then scripts the fake, starts a
 * request and keeps the pending task. answer() sends a key or click to the window, shownDialog()
 * finds the dialog on top, and runTask() fetches the result. One request can show two dialogs in
 * turn: the purpose before the system prompt, and the settings offer after a refusal, which is
 * still open when the task has finished.
 */
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "core/utils/permission_manager.h"
#include "fake_permission_service.h"
#include "log_capture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Passed with the camera and microphone requests. requests() expects this text inside the purpose
// dialog, between the fixed opening sentence and the closing question, so a change here must be
// made there too.
const auto kPermissionPurpose = u"用于扫描二维码，添加好友或加入群聊"_s;

// The root view's call overlay layer, with the call screen as its first entry.
const auto kCallLayerQml = R"(
import QtQuick
import Brevant

OverlayLayer {
    anchors.fill: parent
    overlayKey: CustomNavigator.callOverlayKey

    Item {
        objectName: "callView"
    }
}
)"_L1;

// How the test answers a dialog; None: no dialog is expected.
enum class Answer { None, Enter, ConfirmButton, CancelButton, Escape, Barrier };

// The dialogs' title, also used as a word inside their texts. Any value other than camera gets the
// microphone title.
QString permissionTitle(Permission permission)
{
    return permission == Permission::camera ? u"相机权限"_s : u"麦克风权限"_s;
}

// The text of the settings dialog, with the title put in twice. For the camera it reads
// 需要相机权限才能使用此功能。请在设置中开启相机权限。
QString settingsMessage(Permission permission)
{
    const QString name = permissionTitle(permission);
    return u"需要"_s + name + u"才能使用此功能。请在设置中开启"_s + name + u"。"_s;
}
} // namespace

// Qt's meta-type system must know these enums before addColumn and QFETCH can carry them in data
// rows. The macro has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Permission)
Q_DECLARE_METATYPE(PermissionStatus)
Q_DECLARE_METATYPE(Answer)

// Camera and microphone requests against a scripted system, answered through
// the real dialogs in a window with the root navigator (and, where a row says
// so, the call overlay layer above it).
class TestPermissionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row, not just around each function, so
    // rows share no window, manager or scripted state.
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void settingsDialog_data();
    void settingsDialog();
    void aSettingsPageThatFailsIsLoggedAndSwallowed();
    void dialogsLieAboveTheCallOverlayOnlyWhileItIsMounted_data();
    void dialogsLieAboveTheCallOverlayOnlyWhileItIsMounted();
    void eachDialogLooksForTheCallOverlayAgain();
    void aContextGoneWhileThePurposeDialogIsOpenGetsFalse();
    void locationIsGrantedAtOnce();
    void theDesktopGrantsWithoutAsking();

private:
    // Read from the window on each call and not kept, since init() loads a new scene for every
    // row.
    QQuickItem *rootNavigator() const { return m_scene.window()->property("root").value<QQuickItem *>(); }
    QQuickItem *page() const;
    QCoro::Task<bool> request(Permission permission, QQuickItem *context, bool aboveCallOverlay = false);
    // The dialog on top of the call overlay layer or, without one there, of
    // the root navigator; none when neither shows one.
    ModalRoute *shownDialog() const;
    // Null when the layer is not mounted, and also when it is mounted but its last child is not a
    // dialog.
    ModalRoute *callOverlayDialog() const;
    QQuickItem *dialogChild(const char *name) const;
    void mountCallLayer();
    void click(QQuickItem *item);
    void answer(Answer way);
    // Checks the dialog on top: its title, text and buttons.
    void verifyDialog(const QString &title, const QString &content, const QString &cancel, const QString &confirm);

    // A member, so that the settings directory lasts as long as the test object and is removed
    // with it.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // Turns null by itself when the item is destroyed, which makes the null test in
    // callOverlayDialog() and the delete in cleanup() valid in either state.
    QPointer<QQuickItem> m_callLayer;
    // Shared with the manager: the test scripts this object and later reads from it what the
    // manager asked for.
    std::shared_ptr<FakePermissionService> m_system;
    std::unique_ptr<PermissionManager> m_manager;
};

void TestPermissionManager::initTestCase()
{
    // The dialogs' theme reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_permission_manager"_s);
}

void TestPermissionManager::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    m_scene.window()->requestActivate();
    // Enter and Escape go to the window's focused item, so the window has to be active before a
    // test sends keys.
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    m_system = std::make_shared<FakePermissionService>();
    m_manager = std::make_unique<PermissionManager>(m_system);
}

// Runs after failed rows too. The call layer goes first because the scene did not create it, but
// its engine did; deleting a null pointer does nothing when no layer was mounted. The scene with
// its dialogs then goes before the manager, and the manager before the test's own reference to the
// fake.
void TestPermissionManager::cleanup()
{
    delete m_callLayer;
    m_scene.reset();
    m_manager.reset();
    m_system.reset();
}

// The top page of the root navigator, used as the asking context. Indices start at 0, so with one
// page the depth is 1 and the index 0.
QQuickItem *TestPermissionManager::page() const
{
    NavigatorState *root = sceneRootNavigator(m_scene.window());
    return root->pageAt(root->depth() - 1);
}

// Lets data rows choose the permission by value. The task comes back unfinished if a dialog is
// waiting, so the caller decides when to answer and when to collect the result.
QCoro::Task<bool> TestPermissionManager::request(Permission permission, QQuickItem *context, bool aboveCallOverlay)
{
    if (permission == Permission::camera)
        return m_manager->requestCameraPermission(context, kPermissionPurpose, aboveCallOverlay);
    return m_manager->requestMicrophonePermission(context, kPermissionPurpose, aboveCallOverlay);
}

ModalRoute *TestPermissionManager::callOverlayDialog() const
{
    if (!m_callLayer) return nullptr;
    // last() needs a non-empty list; the "callView" item in kCallLayerQml provides that. When that
    // item is the last child, the cast fails and gives null, meaning that no dialog lies in the
    // layer.
    return qobject_cast<ModalRoute *>(m_callLayer->childItems().last());
}

// The call layer is asked first because it lies above the navigator. In the navigator a dialog is
// the last child while it is on top; with a page there the cast gives null, which the tests read
// as "no dialog".
ModalRoute *TestPermissionManager::shownDialog() const
{
    if (ModalRoute *route = callOverlayDialog()) return route;
    return qobject_cast<ModalRoute *>(rootNavigator()->childItems().last());
}

// Searches the content of the top dialog, so with a dialog in both places the one in the call
// layer is meant. The result is null without a dialog, and callers must check it. Hidden items are
// found as well, which verifyDialog() needs for the cancel button.
QQuickItem *TestPermissionManager::dialogChild(const char *name) const
{
    ModalRoute *route = shownDialog();
    return route && route->content() ? route->content()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

void TestPermissionManager::mountCallLayer()
{
    QQmlComponent component(m_scene.engine());
    component.setData(kCallLayerQml.data(), QUrl(u"file:///brevant-test/call_layer.qml"_s));
    // The parent is given as an initial property so that "anchors.fill: parent" has an item to
    // refer to while the layer is being created. The created object belongs to the caller;
    // cleanup() deletes it.
    const QVariantMap properties{{u"parent"_s, QVariant::fromValue(m_scene.window()->contentItem())}};
    m_callLayer = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
    QVERIFY2(m_callLayer, qPrintable(component.errorString()));
}

// Clicks the middle of the item, converted to window coordinates: for an item 80 by 40 that is its
// own point (40, 20). A null or hidden item fails the test here, but the failure leaves only this
// helper and the caller goes on.
void TestPermissionManager::click(QQuickItem *item)
{
    QVERIFY(item && item->isVisible());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestPermissionManager::answer(Answer way)
{
    switch (way) {
    case Answer::None:
        break;
    case Answer::Enter:
        QTest::keyClick(m_scene.window(), Qt::Key_Return);
        break;
    case Answer::ConfirmButton:
        click(dialogChild("confirmButton"));
        break;
    case Answer::CancelButton:
        click(dialogChild("cancelButton"));
        break;
    case Answer::Escape:
        QTest::keyClick(m_scene.window(), Qt::Key_Escape);
        break;
    case Answer::Barrier:
        // A point near the window's top left corner, beside the dialog's box, so the press lands
        // on the area around it.
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
        break;
    }
}

// An empty `cancel` means that the button exists but must be hidden. A failed check returns from
// this helper only, so callers look at QTest::currentTestFailed() before they go on.
void TestPermissionManager::verifyDialog(const QString &title, const QString &content, const QString &cancel,
                                         const QString &confirm)
{
    QQuickItem *titleText = dialogChild("dialogTitle");
    QQuickItem *contentText = dialogChild("dialogContent");
    QQuickItem *cancelButton = dialogChild("cancelButton");
    QQuickItem *confirmButton = dialogChild("confirmButton");
    // Has to come before the comparisons, which use all four pointers.
    QVERIFY2(titleText && contentText && cancelButton && confirmButton, "no dialog is shown");
    QCOMPARE(titleText->property("text").toString(), title);
    QCOMPARE(contentText->property("text").toString(), content);
    QCOMPARE(cancelButton->isVisible(), !cancel.isEmpty());
    if (!cancel.isEmpty()) QCOMPARE(cancelButton->property("text").toString(), cancel);
    QCOMPARE(confirmButton->property("text").toString(), confirm);
}

// `status` is what the system reports before the request, `promptAnswer` what its prompt would
// reply. Rows that must not reach the prompt still script it as granted: a prompt shown by mistake
// would then turn the expected "no" into a "yes".
void TestPermissionManager::requests_data()
{
    QTest::addColumn<Permission>("permission");
    QTest::addColumn<PermissionStatus>("status");
    QTest::addColumn<Answer>("purposeAnswer");
    QTest::addColumn<PermissionStatus>("promptAnswer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<bool>("settingsOffered");

    const auto camera = Permission::camera;
    const auto microphone = Permission::microphone;
    const auto granted = PermissionStatus::granted;
    const auto denied = PermissionStatus::denied;
    const auto forGood = PermissionStatus::permanentlyDenied;

    QTest::newRow("granted: yes, and no dialog")
        << camera << granted << Answer::None << granted << true << false << false;
    QTest::newRow("undecided, Enter on the purpose, granted in the prompt")
        << camera << denied << Answer::Enter << granted << true << true << false;
    QTest::newRow("microphone undecided, 下一步, granted in the prompt")
        << microphone << denied << Answer::ConfirmButton << granted << true << true << false;
    // Only granted and permanentlyDenied take a path of their own in this table; restricted goes
    // the same way as denied, through the purpose dialog and the prompt.
    QTest::newRow("another state of the system counts as undecided")
        << camera << PermissionStatus::restricted << Answer::ConfirmButton << granted << true << true << false;
    QTest::newRow("denied in the prompt: no, and the settings offered")
        << camera << denied << Answer::ConfirmButton << denied << false << true << true;
    QTest::newRow("microphone denied for good in the prompt")
        << microphone << denied << Answer::Enter << forGood << false << true << true;
    QTest::newRow("Escape on the purpose: no, and the system never asked")
        << camera << denied << Answer::Escape << granted << false << false << false;
    QTest::newRow("a tap outside the purpose does nothing; Escape then refuses")
        << microphone << denied << Answer::Barrier << granted << false << false << false;
    // No purpose dialog and no prompt: the request ends with "no", and the settings dialog is the
    // first thing shown.
    QTest::newRow("denied for good: only the settings offered")
        << camera << forGood << Answer::None << granted << false << false << true;
    QTest::newRow("microphone denied for good")
        << microphone << forGood << Answer::None << granted << false << false << true;
}

void TestPermissionManager::requests()
{
    QFETCH(Permission, permission);
    QFETCH(PermissionStatus, status);
    QFETCH(Answer, purposeAnswer);
    QFETCH(PermissionStatus, promptAnswer);
    QFETCH(bool, expected);
    QFETCH(bool, prompted);
    QFETCH(bool, settingsOffered);

    m_system->statuses[permission] = status;
    m_system->requestAnswers[permission] = promptAnswer;
    // The task runs up to its first wait during this call, so the purpose dialog can be checked
    // right afterwards without running the event loop.
    auto pending = request(permission, page());
    const QString title = permissionTitle(permission);

    if (purposeAnswer != Answer::None) {
        QVERIFY(!pending.isReady());
        verifyDialog(
            title, u"为正常使用相关功能，需要您授权"_s + title + u"。用于扫描二维码，添加好友或加入群聊。是否允许？"_s,
            QString(), u"下一步"_s);
        // verifyDialog() can only leave itself on a failure; without this return the row would go
        // on answering a dialog that may not be there.
        if (QTest::currentTestFailed()) return;
        // The system must not hear of the request before the user has agreed to the purpose.
        QVERIFY(m_system->requests.isEmpty());
        answer(purposeAnswer);
        // The tap must leave the dialog neither removed nor closing, hence both checks. The Escape
        // that follows gives the request an answer, without which it would stay pending.
        if (purposeAnswer == Answer::Barrier) {
            QVERIFY(shownDialog() && !shownDialog()->isClosed());
            answer(Answer::Escape);
        }
    }

    // The answer never waits for the settings dialog.
    QTRY_VERIFY(pending.isReady());
    QCOMPARE(runTask(std::move(pending)), expected);
    // Compares the whole list, so a second prompt or one for the other permission fails as well.
    QCOMPARE(m_system->requests, prompted ? QList<Permission>{permission} : QList<Permission>{});
    if (settingsOffered) {
        verifyDialog(title, settingsMessage(permission), u"取消"_s, u"去设置"_s);
        if (QTest::currentTestFailed()) return;
        answer(Answer::Escape);
    }
    QVERIFY(!shownDialog());
    // Delivers the queued answer of the settings dialog first. Otherwise a count of 0 could just
    // mean that the answer had not arrived yet.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_system->settingsOpenings, 0);
}

void TestPermissionManager::settingsDialog_data()
{
    QTest::addColumn<Answer>("way");
    QTest::addColumn<int>("openings");

    QTest::newRow("去设置 opens the settings page") << Answer::ConfirmButton << 1;
    QTest::newRow("Enter goes there too") << Answer::Enter << 1;
    QTest::newRow("取消 only closes") << Answer::CancelButton << 0;
    QTest::newRow("a tap outside only closes") << Answer::Barrier << 0;
    QTest::newRow("Escape only closes") << Answer::Escape << 0;
}

// A permission denied for good leads straight to the settings dialog. The result is collected
// before the dialog is answered, which shows that the task and the dialog end independently; the
// way of answering then decides only whether the page opens.
void TestPermissionManager::settingsDialog()
{
    QFETCH(Answer, way);
    QFETCH(int, openings);

    m_system->statuses[Permission::microphone] = PermissionStatus::permanentlyDenied;
    auto pending = request(Permission::microphone, page());
    QVERIFY(pending.isReady());
    QVERIFY(!runTask(std::move(pending)));
    QVERIFY(shownDialog());
    answer(way);
    QVERIFY(!shownDialog());
    // A dialog's answer reaches its caller by a queued call.
    QCoreApplication::sendPostedEvents();
    // The page may open a little after the answer is delivered, so the count is polled. In the
    // rows expecting 0 the first look already passes, which is why the posted events are sent
    // before it.
    QTRY_COMPARE(m_system->settingsOpenings, openings);
}

// Goes the whole way: purpose, prompt, refusal, settings dialog, and then a page that does not
// open. The failure must end as one logged line, with the dialog closed and the request's own
// answer already given.
void TestPermissionManager::aSettingsPageThatFailsIsLoggedAndSwallowed()
{
    LogCapture log;
    m_system->settingsFailure = u"没有可打开的设置页面"_s;
    m_system->statuses[Permission::camera] = PermissionStatus::denied;
    m_system->requestAnswers[Permission::camera] = PermissionStatus::denied;
    auto pending = request(Permission::camera, page());
    answer(Answer::Enter);
    QCOMPARE(runTask(std::move(pending)), false);

    answer(Answer::ConfirmButton);
    // The attempt counts as an opening even though it fails, so waiting for 1 also waits until the
    // failing call has been made.
    QTRY_COMPARE(m_system->settingsOpenings, 1);
    QVERIFY(!shownDialog());
    QVERIFY2(
        log.linesWithoutStamps().contains(u"[ERROR] [PermissionManager] 打开应用设置页面失败: 没有可打开的设置页面"_s),
        qPrintable(log.joined()));
}

void TestPermissionManager::dialogsLieAboveTheCallOverlayOnlyWhileItIsMounted_data()
{
    // Two conditions decide the place, the caller's wish and a mounted layer. The rows cover both
    // together and each one alone.
    QTest::addColumn<bool>("aboveCallOverlay");
    QTest::addColumn<bool>("mounted");

    QTest::newRow("asked for during a call: above the call screens") << true << true;
    QTest::newRow("asked for with no call: ordinary dialogs") << true << false;
    QTest::newRow("not asked for: ordinary dialogs during a call too") << false << true;
}

void TestPermissionManager::dialogsLieAboveTheCallOverlayOnlyWhileItIsMounted()
{
    QFETCH(bool, aboveCallOverlay);
    QFETCH(bool, mounted);

    if (mounted) mountCallLayer();
    const bool inCallLayer = aboveCallOverlay && mounted;
    // No status is scripted: the fake's initial state leads to the purpose dialog, as the check
    // after the request confirms.
    m_system->requestAnswers[Permission::camera] = PermissionStatus::denied;
    auto pending = request(Permission::camera, page(), aboveCallOverlay);

    // The purpose dialog, wherever it lies, ignores a tap outside.
    QVERIFY(shownDialog());
    // Compares the place and not just the presence of a dialog: it must be in the call layer
    // exactly when both conditions hold.
    QCOMPARE(callOverlayDialog() != nullptr, inCallLayer);
    answer(Answer::Barrier);
    QVERIFY(shownDialog() && !shownDialog()->isClosed());
    answer(Answer::ConfirmButton);
    QCOMPARE(runTask(std::move(pending)), false);
    QCOMPARE(m_system->requests.size(), 1);

    // The settings dialog goes the same way and closes on a tap outside.
    verifyDialog(u"相机权限"_s, settingsMessage(Permission::camera), u"取消"_s, u"去设置"_s);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(callOverlayDialog() != nullptr, inCallLayer);
    answer(Answer::Barrier);
    QVERIFY(!shownDialog());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_system->settingsOpenings, 0);
}

void TestPermissionManager::eachDialogLooksForTheCallOverlayAgain()
{
    // The call screens come up while the system prompt is shown.
    m_system->requestAnswers[Permission::microphone] = PermissionStatus::permanentlyDenied;
    // Mounts the layer from within the system's prompt, between the two dialogs. The purpose
    // dialog therefore lies in the navigator and the settings dialog in the call layer, although
    // one request with one flag made both.
    m_system->onRequest = [this](Permission) { mountCallLayer(); };
    auto pending = request(Permission::microphone, page(), true);
    QVERIFY(shownDialog() && !callOverlayDialog());
    answer(Answer::Enter);
    QCOMPARE(runTask(std::move(pending)), false);

    QVERIFY(callOverlayDialog());
    verifyDialog(u"麦克风权限"_s, settingsMessage(Permission::microphone), u"取消"_s, u"去设置"_s);
    if (QTest::currentTestFailed()) return;
    answer(Answer::ConfirmButton);
    QVERIFY(!shownDialog());
    QTRY_COMPARE(m_system->settingsOpenings, 1);
}

void TestPermissionManager::aContextGoneWhileThePurposeDialogIsOpenGetsFalse()
{
    // An item of the asking page that goes away while the user reads the dialog.
    QQmlComponent component(m_scene.engine());
    component.setData("import QtQuick\nItem {}", QUrl(u"file:///brevant-test/asker.qml"_s));
    QPointer<QQuickItem> context = qobject_cast<QQuickItem *>(component.create());
    QVERIFY(context);
    // Sets the visual parent only; the QPointer lets the test delete the item itself and notices
    // if it is already gone.
    context->setParentItem(page());

    m_system->requestAnswers[Permission::camera] = PermissionStatus::denied;
    auto pending = request(Permission::camera, context);
    QVERIFY(shownDialog());
    // The dialog is not a child of this item, so it stays open and can still be confirmed.
    delete context;
    answer(Answer::ConfirmButton);

    QTRY_VERIFY(pending.isReady());
    QCOMPARE(runTask(std::move(pending)), false);
    // The result alone would prove little, since the scripted denial gives false too. The empty
    // list shows that the request stopped before the prompt.
    QVERIFY(m_system->requests.isEmpty());
    QVERIFY(!shownDialog());
}

void TestPermissionManager::locationIsGrantedAtOnce()
{
    // Asks twice to show that a repeated request is answered at once as well, with no dialog and
    // no call to the system.
    for (int i = 0; i < 2; ++i) {
        auto pending = m_manager->requestLocationPermission();
        QVERIFY(pending.isReady());
        QVERIFY(runTask(std::move(pending)));
    }
    QVERIFY(!shownDialog());
    QVERIFY(m_system->requests.isEmpty());
}

// Uses PermissionManager::instance() in place of m_manager, so the fake service plays no part.
// Both tasks must be finished on return, which leaves no room for a dialog.
void TestPermissionManager::theDesktopGrantsWithoutAsking()
{
    // The process instance over the desktop's own service: no per-application prompts.
    for (const Permission permission : {Permission::camera, Permission::microphone}) {
        auto pending = permission == Permission::camera
                           ? PermissionManager::instance().requestCameraPermission(page(), kPermissionPurpose)
                           : PermissionManager::instance().requestMicrophonePermission(page(), kPermissionPurpose);
        QVERIFY(pending.isReady());
        QVERIFY(runTask(std::move(pending)));
        QVERIFY(!shownDialog());
    }
}

BREVANT_TEST_MAIN(TestPermissionManager)
#include "tst_permission_manager.moc"
