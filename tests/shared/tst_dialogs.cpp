/*
 * Opens the app's dialogs in a real window, works them with synthetic keys and clicks, and checks
 * the answers together with the state of the root navigator. A typical test starts a DialogUtils
 * call and keeps the task it returns, finds the dialog as the navigator's last child item, closes
 * it through act(), and only then hands the task to runTask() for the result. That order matters,
 * because the task of an open dialog has no result until something closes it. A fresh scene is
 * loaded before every row, and the detail panel test swaps in a second one where navigators are
 * nested. The last test goes through QML instead and reads answers from a then() callback.
 */
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "qml_scene.h"
#include "route_close_recorder.h"
#include "run_task.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A root navigator two routes deep (so a stray pop would show), and an item
// outside any navigator.
const auto kDialogScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 600
    visible: true

    property alias root: rootNavigator
    property alias loose: looseItem

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        initialRoute: "/splash"
    }

    Item {
        id: looseItem
    }
}
)"_L1;

// The wide layout in small: a list beside a detail panel whose navigator sits
// inside the root one.
const auto kWideScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 600
    visible: true

    property alias root: rootNavigator
    property alias detail: detailNavigator
    property alias list: listArea

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        initialRoute: "/splash"

        MouseArea {
            id: listArea
            property int clicks: 0
            width: 240
            height: 600
            onClicked: clicks++
        }

        AppNavigator {
            id: detailNavigator
            x: 240
            width: 400
            height: 600
            initialRoute: "/empty"
            animated: false
        }
    }
}
)"_L1;

// How a test closes a dialog.
enum class Way { Enter, KeypadEnter, Escape, ConfirmButton, CancelButton, Barrier, RepeatedEnter, Letter };

// Types `text` into the window's focus item, one key press per character
// (QTest's keyClicks takes widgets only).
// Already answered with none, for the dialog a row does not show.
QCoro::Task<std::optional<QString>> noText()
{
    // A QCoro task starts running as soon as it is called, so this one is already finished when
    // returned and can be awaited without any dialog.
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> noAnswer()
{
    co_return std::nullopt;
}

} // namespace

// Lets Way be used as a test data column, which stores its values by meta type. It stands outside
// the unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Way)

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest calls init() and cleanup() around each data row, not just around each test function,
    // so rows share no window, dialog or navigator.
    void init();
    void cleanup();

    void confirmAnswers_data();
    void confirmAnswers();
    void confirmDialogLooks_data();
    void confirmDialogLooks();
    void inputAnswers_data();
    void inputAnswers();
    void oneEnterClosesTheInputDialogOnce();
    void inputRefusesTextPastFiftyCharacters_data();
    void inputRefusesTextPastFiftyCharacters();
    void successDialog_data();
    void successDialog();
    void aCallerOutsideAnyNavigatorGetsNone();
    void aDialogFromTheDetailPanelBlocksTheWholeWindow_data();
    void aDialogFromTheDetailPanelBlocksTheWholeWindow();
    void qmlCallersGetTheAnswerThroughThen();

private:
    // Looked up anew on each call, so it follows the window when a test loads another scene. A
    // scene used here must therefore expose its root navigator as `root`.
    QQuickItem *navigator() const { return m_scene.window()->property("root").value<QQuickItem *>(); }
    NavigatorState *state() const { return navigator()->property("navigatorState").value<NavigatorState *>(); }
    // The topmost page, which is the context most tests open their dialogs from: at depth 2 this
    // is pageAt(1).
    QQuickItem *page() const { return state()->pageAt(state()->depth() - 1); }
    // The dialog route on top of the root navigator, if any.
    ModalRoute *shownRoute() const { return qobject_cast<ModalRoute *>(navigator()->childItems().last()); }
    // Null when the navigator's last child item is not a modal route, which is how tests notice
    // that no dialog is up.
    QQuickItem *dialog() const { return shownRoute() ? shownRoute()->content() : nullptr; }
    // Searches by objectName inside the open dialog, so call it only while one is shown. The
    // result is null if no item has that name.
    QQuickItem *child(const char *name) const { return dialog()->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    void click(QQuickItem *item);
    void act(Way way);

    // Lives as long as the test object, because the directory is deleted with it and the settings
    // must stay usable for all tests.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
};

// Runs once, ahead of the first init(), so the settings are redirected before a scene can create
// the theme.
void TestDialogs::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_dialogs"_s);
}

void TestDialogs::init()
{
    QVERIFY2(m_scene.load(kDialogScene), qPrintable(m_scene.errorString()));
    // Activation is granted by the window system some time after the request, and keyboard focus
    // inside the scene depends on it, so wait before any key is sent.
    m_scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    // The baseline that later checks compare with: still 2 after a dialog closes means that no
    // page was popped along with it.
    QCOMPARE(state()->depth(), 2);
}

void TestDialogs::cleanup()
{
    // Also runs after a failed row, so a dialog left open there cannot disturb the next one.
    m_scene.reset();
}

// Clicks the middle of an item with a real mouse event, so whatever lies on top of it gets the
// click, as it would for a user. An 80 by 40 item at scene position (300, 340) is clicked at (340,
// 360).
void TestDialogs::click(QQuickItem *item)
{
    // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test carries on. The same holds for the checks in act().
    QVERIFY(item && item->isVisible());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

// Expects an open dialog and leaves it closed, or closing, in every case. The two cases about
// ignored keys therefore finish with Escape, and their rows expect the answer that Escape gives.
void TestDialogs::act(Way way)
{
    QQuickWindow *window = m_scene.window();
    switch (way) {
    case Way::Enter:
        QTest::keyClick(window, Qt::Key_Return);
        break;
    case Way::KeypadEnter:
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case Way::ConfirmButton:
        click(child("confirmButton"));
        break;
    case Way::CancelButton:
        click(child("cancelButton"));
        break;
    case Way::Barrier:
        // A point near the window's corner, clear of the centred dialog, so the click meets the
        // barrier.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
        break;
    case Way::RepeatedEnter: {
        // Only a fresh key-down counts; the dialog stays, and Escape then closes it.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true);
        // The QTest key helpers take no auto-repeat flag, so the event is built by hand with the
        // flag as its last argument. sendEvent() delivers it before returning, so the next check
        // already sees any effect.
        QCoreApplication::sendEvent(window, &repeat);
        QVERIFY(shownRoute() && !shownRoute()->isClosed());
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    }
    case Way::Letter:
        // Space is tried as well as a letter because it normally presses a focused button in Qt.
        QTest::keyClick(window, Qt::Key_Y);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(shownRoute() && !shownRoute()->isClosed());
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    }
}

void TestDialogs::confirmAnswers_data()
{
    QTest::addColumn<Way>("way");
    // Holds three outcomes in one column: a valid true or false for an answer, and an invalid
    // QVariant for none.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("Enter confirms") << Way::Enter << QVariant(true);
    QTest::newRow("keypad Enter confirms") << Way::KeypadEnter << QVariant(true);
    QTest::newRow("the confirm button confirms") << Way::ConfirmButton << QVariant(true);
    QTest::newRow("Escape cancels") << Way::Escape << QVariant(false);
    QTest::newRow("the cancel button cancels") << Way::CancelButton << QVariant(false);
    QTest::newRow("a tap outside dismisses with none") << Way::Barrier << QVariant();
    // The false here comes from the Escape that act() sends afterwards. Had the repeated Enter
    // been accepted, the answer would be true.
    QTest::newRow("an auto-repeated Enter is left alone") << Way::RepeatedEnter << QVariant(false);
    QTest::newRow("other keys are left alone") << Way::Letter << QVariant(false);
}

void TestDialogs::confirmAnswers()
{
    QFETCH(Way, way);
    QFETCH(QVariant, expected);

    // The dialog is up as soon as this returns, so it can be worked straight away. The task is
    // only stored, since waiting for it before act() would leave nobody to close the dialog.
    auto pending = DialogUtils::showConfirm(page(), u"删除会话"_s, u"删除后聊天记录将无法恢复"_s);
    QPointer<ModalRoute> route = shownRoute();
    QVERIFY(route);
    act(way);

    const std::optional<bool> answer = runTask(std::move(pending));
    // Compares presence before value, so that a dismissed dialog (none) is not mistaken for a
    // cancelled one (false).
    QCOMPARE(answer.has_value(), expected.isValid());
    if (answer) QCOMPARE(*answer, expected.toBool());
    QVERIFY(!shownRoute());
    QCOMPARE(state()->depth(), 2);
    // The QPointer turns null once the route is deleted. Deletion may come later than the answer,
    // so it is polled for; a route that is never freed fails here.
    QTRY_VERIFY(!route);
}

void TestDialogs::confirmDialogLooks_data()
{
    QTest::addColumn<bool>("withCancel");
    // An invalid colour stands for "none given", and the label is then expected in the theme's
    // text button colour.
    QTest::addColumn<QColor>("confirmColour");

    QTest::newRow("both buttons, the confirm label in the button colour") << true << QColor();
    QTest::newRow("no cancel text: only the confirm button, in the given colour") << false << QColor(QRgb(0xFFF56C6C));
}

void TestDialogs::confirmDialogLooks()
{
    QFETCH(bool, withCancel);
    QFETCH(QColor, confirmColour);

    ConfirmDialogOptions options;
    // The option has a default label, so the button has to be removed explicitly with nullopt;
    // leaving the field alone would show it.
    if (!withCancel) options.cancelText = std::nullopt;
    options.confirmText = u"删除"_s;
    options.confirmTextColor = confirmColour;
    auto pending = DialogUtils::showConfirm(page(), u"删除标签"_s, u"确定删除该标签？"_s, options);

    const ThemeExtensions &theme = ThemeExtensions::instance();
    QQuickItem *title = child("dialogTitle");
    QCOMPARE(title->property("text").toString(), u"删除标签"_s);
    // The theme's size is rounded because a font's pixel size is a whole number.
    QCOMPARE(title->property("font").value<QFont>().pixelSize(), qRound(theme.fontSizeXL()));
    QVERIFY(title->property("font").value<QFont>().bold());
    QCOMPARE(child("dialogContent")->property("font").value<QFont>().pixelSize(), qRound(theme.fontSizeMedium()));

    QQuickItem *cancel = child("cancelButton");
    QQuickItem *confirm = child("confirmButton");
    // The cancel button is looked up in both rows: without a cancel text it still exists in the
    // dialog but is hidden.
    QCOMPARE(cancel->isVisible(), withCancel);
    if (withCancel) {
        QCOMPARE(cancel->property("text").toString(), u"取消"_s);
        QCOMPARE(cancel->property("labelColor").value<QColor>(), theme.textPrimary());
    }
    QCOMPARE(confirm->property("text").toString(), u"删除"_s);
    QCOMPARE(confirm->property("labelColor").value<QColor>(),
             confirmColour.isValid() ? confirmColour : theme.theme().textButtonForeground);
    // The dialog sits inside the window, over the barrier, centred.
    const QRectF box = dialog()->mapRectToScene(dialog()->boundingRect());
    QVERIFY(box.width() >= 280);
    // Half of the 640 by 600 window is (320, 300). One pixel of slack allows for rounding when the
    // box has an odd size.
    QVERIFY(qAbs(box.center().x() - 320) <= 1 && qAbs(box.center().y() - 300) <= 1);

    // Escape answers false also without a cancel button.
    QTest::keyClick(m_scene.window(), Qt::Key_Escape);
    QCOMPARE(runTask(std::move(pending)), std::optional<bool>(false));
}

void TestDialogs::inputAnswers_data()
{
    QTest::addColumn<QString>("initialValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Way>("way");
    // A valid QVariant means the dialog gave a text, even an empty one; an invalid one means it
    // gave none.
    QTest::addColumn<QVariant>("expected");

    // A null string tells inputAnswers() to leave the initial value unset. It also compares equal
    // to an empty string, so the check of the field's first text works for these rows too.
    const QString none;
    QTest::newRow("Enter answers the text trimmed") << none << u"  市场部  "_s << Way::Enter << QVariant(u"市场部"_s);
    QTest::newRow("keypad Enter confirms too") << none << u"abc"_s << Way::KeypadEnter << QVariant(u"abc"_s);
    QTest::newRow("only spaces give the empty text, not none")
        << none << u"   "_s << Way::ConfirmButton << QVariant(QString(u""_s));
    QTest::newRow("the initial value is shown and kept")
        << u"老客户"_s << QString() << Way::Enter << QVariant(u"老客户"_s);
    // Shows that the cursor starts behind the initial text, and that trimming takes only the outer
    // spaces: the one before the A stays.
    QTest::newRow("typing goes on after the initial value")
        << u"老客户"_s << u" A"_s << Way::ConfirmButton << QVariant(u"老客户 A"_s);
    QTest::newRow("Escape gives none") << none << u"abc"_s << Way::Escape << QVariant();
    QTest::newRow("the cancel button gives none") << none << u"abc"_s << Way::CancelButton << QVariant();
    QTest::newRow("a tap outside gives none") << none << u"abc"_s << Way::Barrier << QVariant();
}

void TestDialogs::inputAnswers()
{
    QFETCH(QString, initialValue);
    QFETCH(QString, typed);
    QFETCH(Way, way);
    QFETCH(QVariant, expected);

    InputDialogOptions options;
    if (!initialValue.isNull()) options.initialValue = initialValue;
    auto pending = DialogUtils::showInput(page(), u"修改备注"_s, u"请输入备注"_s, options);
    QQuickItem *field = child("inputField");
    QCOMPARE(field->property("text").toString(), initialValue);
    // The editor gets its focus some time after the dialog opens, and keys typed before that would
    // miss it.
    QTRY_VERIFY(field->property("editorFocused").toBool());
    QCOMPARE(child("cancelButton")->property("text").toString(), u"取消"_s);
    QCOMPARE(child("confirmButton")->property("text").toString(), u"确定"_s);

    QmlScene::typeText(m_scene.window(), typed);
    act(way);

    const std::optional<QString> answer = runTask(std::move(pending));
    QCOMPARE(answer.has_value(), expected.isValid());
    if (answer) QCOMPARE(*answer, expected.toString());
    QVERIFY(!shownRoute());
    QCOMPARE(state()->depth(), 2);
}

// Guards against one Enter being handled twice, where the second handling could finish the route
// again or act on the page below.
void TestDialogs::oneEnterClosesTheInputDialogOnce()
{
    auto pending = DialogUtils::showInput(page(), u"新建标签"_s, u"标签名称"_s);
    ModalRoute *route = shownRoute();
    // Attached before any key is sent, so every emission is counted. The spy keeps its records
    // even when the route is deleted, so the later checks do not touch the route.
    QSignalSpy closed(route, &ModalRoute::finished);
    QTRY_VERIFY(child("inputField")->property("editorFocused").toBool());
    QmlScene::typeText(m_scene.window(), u"VIP"_s);

    // The press reaches the dialog as the field's submit and as the key.
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    QCOMPARE(closed.size(), 1);
    // The route carries its answer as a QVariant, which the task below delivers as an optional
    // string.
    QCOMPARE(closed.first().first(), QVariant(u"VIP"_s));
    // A second press finds nothing of the dialog and leaves the page alone.
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    QCOMPARE(closed.size(), 1);

    QCOMPARE(runTask(std::move(pending)), std::optional<QString>(u"VIP"_s));
    QCOMPARE(state()->depth(), 2);
    QVERIFY(!shownRoute());
}

void TestDialogs::inputRefusesTextPastFiftyCharacters_data()
{
    // The two rows differ in what Enter means: with one line it submits, with several it belongs
    // to the text.
    QTest::addColumn<int>("maxLines");

    QTest::newRow("one line") << 1;
    QTest::newRow("three lines") << 3;
}

void TestDialogs::inputRefusesTextPastFiftyCharacters()
{
    QFETCH(int, maxLines);

    InputDialogOptions options;
    options.maxLines = maxLines;
    auto pending = DialogUtils::showInput(page(), u"打招呼"_s, u"请输入"_s, options);
    QQuickItem *field = child("inputField");
    QTRY_VERIFY(field->property("editorFocused").toBool());
    QCOMPARE(child("fieldCounter")->property("text").toString(), u"0/50"_s);

    const QString fifty = QString(u"0123456789"_s).repeated(5);
    // Types 53 characters, of which the last three must be dropped: the text stays at the 50
    // digits and the counter stops at 50/50.
    QmlScene::typeText(m_scene.window(), fifty + u"XYZ"_s);
    QCOMPARE(field->property("text").toString(), fifty);
    QCOMPARE(child("fieldCounter")->property("text").toString(), u"50/50"_s);

    if (maxLines > 1) {
        // Several lines: Enter is the field's own (a line break, refused here at the limit).
        QTest::keyClick(m_scene.window(), Qt::Key_Return);
        QVERIFY(shownRoute() && !shownRoute()->isClosed());
        QCOMPARE(field->property("text").toString(), fifty);
        // Going down to 49 characters makes room for one more, so the next Enter adds a line break
        // as the 50th. This shows that the first Enter was refused because of the limit, not
        // because line breaks are barred.
        QTest::keyClick(m_scene.window(), Qt::Key_Backspace);
        QTest::keyClick(m_scene.window(), Qt::Key_Return);
        QVERIFY(shownRoute() && !shownRoute()->isClosed());
        QCOMPARE(field->property("text").toString(), fifty.left(49) + u"\n"_s);
        // Enter cannot confirm here, so the button does. The answer is trimmed, which drops the
        // trailing line break and leaves the 49 digits.
        click(child("confirmButton"));
        QCOMPARE(runTask(std::move(pending)), std::optional<QString>(fifty.left(49)));
    } else {
        QTest::keyClick(m_scene.window(), Qt::Key_Return);
        QCOMPARE(runTask(std::move(pending)), std::optional<QString>(fifty));
    }
}

void TestDialogs::successDialog_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("runsConfirm");

    QTest::newRow("Enter closes, then confirms") << Way::Enter << true;
    QTest::newRow("keypad Enter closes, then confirms") << Way::KeypadEnter << true;
    QTest::newRow("the button closes, then confirms") << Way::ConfirmButton << true;
    QTest::newRow("Escape only closes") << Way::Escape << false;
}

// Checks the order of events when the dialog is confirmed: the route has to be closed already when
// the callback runs. The recorder is called from the QML callback and notes the number of calls
// and whether the route was closed by then.
void TestDialogs::successDialog()
{
    QFETCH(Way, way);
    QFETCH(bool, runsConfirm);

    QQmlComponent builder(m_scene.engine());
    // The component is built from this text. The URL only serves as its base address and as the
    // name shown in error messages, so no such file is needed.
    builder.setData(R"(
import QtQuick
import Brevant
SuccessDialog {
    property QtObject recorder
    title: "修改成功"
    message: "密码已修改，请使用新密码登录"
    confirmCallback: () => recorder.record()
}
)",
                    QUrl(u"file:///brevant-test/success.qml"_s));
    RouteCloseRecorder recorder;
    // The map fills the `recorder` property declared in the QML above, which the callback uses.
    // The false is what keeps the barrier from dismissing the dialog.
    auto pending =
        DialogUtils::showDialog(page(), &builder, false, {{u"recorder"_s, QVariant::fromValue<QObject *>(&recorder)}});
    // The route exists only after the call above, and it must be set before act(), because the
    // callback looks at it while the dialog closes.
    recorder.route = shownRoute();
    QVERIFY2(dialog(), qPrintable(builder.errorString()));
    QCOMPARE(child("confirmButton")->property("text").toString(), u"确定"_s);
    QVERIFY(child("dialogTitleIcon")->isVisible());

    // Its callers show it with a barrier that does not dismiss it.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!recorder.route->isClosed());

    act(way);
    // The dialog itself answers nothing whichever way it closes; confirming shows only in the
    // callback.
    QCOMPARE(runTask(std::move(pending)), QVariant());
    QCOMPARE(recorder.calls, runsConfirm ? 1 : 0);
    // Checked only where the callback is expected, since the flag says nothing if it never ran.
    if (runsConfirm) QVERIFY(recorder.closedBefore);
    QVERIFY(!shownRoute());
}

void TestDialogs::aCallerOutsideAnyNavigatorGetsNone()
{
    // The dialog would be added as a child item of the navigator, so an unchanged count shows that
    // neither call opened one.
    const auto entries = navigator()->childItems().size();
    auto loose = m_scene.window()->property("loose").value<QQuickItem *>();
    // Waited for directly, with no act() in between, because there is no dialog to close. The
    // first caller is an item with no navigator above it, the second no item at all.
    QCOMPARE(runTask(DialogUtils::showConfirm(loose, u"标题"_s, u"内容"_s)), std::nullopt);
    QCOMPARE(runTask(DialogUtils::showInput(nullptr, u"标题"_s, u"提示"_s)), std::nullopt);
    QCOMPARE(navigator()->childItems().size(), entries);
}

void TestDialogs::aDialogFromTheDetailPanelBlocksTheWholeWindow_data()
{
    QTest::addColumn<bool>("input");

    QTest::newRow("confirm") << false;
    QTest::newRow("input") << true;
}

void TestDialogs::aDialogFromTheDetailPanelBlocksTheWholeWindow()
{
    QFETCH(bool, input);

    // Replaces the scene from init(), so navigator() and shownRoute() now refer to the root
    // navigator of the wide layout.
    QVERIFY2(m_scene.load(kWideScene), qPrintable(m_scene.errorString()));
    auto *detail = m_scene.window()->property("detail").value<QQuickItem *>();
    QVERIFY(detail);
    auto *detailState = detail->property("navigatorState").value<NavigatorState *>();
    QVERIFY(detailState);
    QQuickItem *detailPage = detailState->pageAt(0);
    QVERIFY(detailPage);

    // One of the two tasks belongs to the dialog and the other is already finished with none. Both
    // rows can then wait for both tasks and expect nullopt from each.
    auto pendingInput = input ? DialogUtils::showInput(detailPage, u"备注"_s, u"请输入"_s) : noText();
    auto pendingConfirm = input ? noAnswer() : DialogUtils::showConfirm(detailPage, u"删除会话"_s, u"确定删除？"_s);
    QPointer<ModalRoute> route = shownRoute();
    QVERIFY(route);
    // The full window size, not the panel's 400 by 600: the dialog belongs to the root navigator
    // although its caller's page sits in the inner one.
    QCOMPARE(route->size(), QSizeF(640, 600));

    // A click on the list beside the panel lands on the barrier: the dialog
    // is dismissed and the list never sees the click.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(120, 300));
    // The point (120, 300) lies inside the list, which spans x from 0 to 240, so without the
    // barrier this count would be 1.
    QCOMPARE(m_scene.window()->property("list").value<QQuickItem *>()->property("clicks").toInt(), 0);
    // The route may be gone already or closed and still waiting for deletion; both count as
    // dismissed.
    QVERIFY(!route || route->isClosed());
    QCOMPARE(runTask(std::move(pendingInput)), std::nullopt);
    QCOMPARE(runTask(std::move(pendingConfirm)), std::nullopt);
    QTRY_VERIFY(!route);
}

void TestDialogs::qmlCallersGetTheAnswerThroughThen()
{
    QQmlComponent caller(m_scene.engine());
    // Both properties start as "pending", which matches none of the answers expected later, so a
    // callback that never runs cannot pass for one that did.
    caller.setData(R"(
import QtQuick
import Brevant
Item {
    property var confirmed: "pending"
    property var entered: "pending"
    function ask(context) {
        DialogUtils.showConfirm(context, "退出登录", "确定退出？", {cancelText: null, confirmText: "退出", confirmTextColor: "#F56C6C"})
            .then(answer => confirmed = answer)
    }
    function rename(context) {
        DialogUtils.showInput(context, "修改群名称", "群名称", {initialValue: "  项目组 "})
            .then(text => entered = text)
    }
}
)",
                   QUrl(u"file:///brevant-test/caller.qml"_s));
    std::unique_ptr<QObject> object(caller.create());
    QVERIFY2(object, qPrintable(caller.errorString()));

    // Functions written in QML take their untyped arguments as QVariant, hence the wrapping of the
    // page.
    QMetaObject::invokeMethod(object.get(), "ask", Q_ARG(QVariant, QVariant::fromValue(page())));
    QVERIFY(dialog());
    QVERIFY(!child("cancelButton")->isVisible());
    QCOMPARE(child("confirmButton")->property("text").toString(), u"退出"_s);
    QCOMPARE(child("confirmButton")->property("labelColor").value<QColor>(), QColor(QRgb(0xFFF56C6C)));
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    // The then() callback may run after the key press has returned, so the property is polled.
    QTRY_COMPARE(object->property("confirmed"), QVariant(true));

    QMetaObject::invokeMethod(object.get(), "rename", Q_ARG(QVariant, QVariant::fromValue(page())));
    // dialog() is tested first because child() needs an open dialog, and this condition is
    // evaluated repeatedly until it holds.
    QTRY_VERIFY(dialog() && child("inputField")->property("editorFocused").toBool());
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    // The initial value had spaces on both sides, so the trimming applies to text that was never
    // edited as well.
    QTRY_COMPARE(object->property("entered"), QVariant(u"项目组"_s));

    QMetaObject::invokeMethod(object.get(), "rename", Q_ARG(QVariant, QVariant::fromValue(page())));
    QTRY_VERIFY(dialog());
    QTest::keyClick(m_scene.window(), Qt::Key_Escape);
    // None arrives in QML as undefined, which reads back as an invalid QVariant. The property
    // still held the text from the previous round, so the change proves that the callback ran
    // again.
    QTRY_VERIFY(!object->property("entered").isValid());
}

BREVANT_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
