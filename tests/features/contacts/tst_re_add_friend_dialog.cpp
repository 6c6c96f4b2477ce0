/*
 * Runs the provider's dialog task against a fake server and a real window. Each test starts the
 * task, holds it while the dialog is open, answers with real key presses, then runs the task to
 * its end and looks at what reached the server. Since the task is finished by then, requests and
 * snack bars are checked without waiting. Scene, fixture, API and provider are built anew for
 * every row, so request counts start from zero.
 */
#include "contact_fixture.h"
#include "core/api/contact_api.h"
#include "core/navigation/navigator_state.h"
#include "features/contacts/contact_provider.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kApplyPath = QString::fromLatin1(FakeContactRoutes::kFriendApplyPath);
const QString kRemovedPeer = u"u-hanmeimei"_s;

// Both greetings are confirmed with Enter and differ only in the text typed; `cancel` presses
// Escape.
enum class Answer { greeting, emptyGreeting, cancel };
} // namespace

// Lets QTest carry the enum in a data column and fetch it back. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

// The re-add-friend dialog of a peer who removed the user, over the fake
// server: its texts, the friend request it sends, the snack bar that tells
// the outcome, one dialog at a time, and a view closed or a sign-out while
// it asks.
class TestReAddFriendDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void oneDialogAtATime();
    void closedViewOrSignOutSendsNothing_data();
    void closedViewOrSignOutSendsNothing();

private:
    QQuickItem *navigator() const { return m_scene.window()->property("root").value<QQuickItem *>(); }
    QQuickItem *page() const
    {
        // The page on top: with a depth of 1 it is the one at index 0.
        NavigatorState *root = sceneRootNavigator(m_scene.window());
        return root->pageAt(root->depth() - 1);
    }
    QQuickItem *shownDialog() const { return sceneDialog(m_scene.window()); }
    // Waits for the dialog's field, types `text` and confirms with Enter.
    void confirm(const QString &text);

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    std::unique_ptr<ContactFixture> m_fixture;
    std::unique_ptr<ContactApi> m_api;
    std::unique_ptr<ContactProvider> m_provider;
    // The calling view, made by the scene's engine as a page's items are.
    QPointer<QQuickItem> m_view;
};

void TestReAddFriendDialog::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_re_add_friend_dialog"_s);
}

void TestReAddFriendDialog::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    // Key presses and the field's focus need an active window, so every test waits for it here.
    m_scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    m_view = addPageItem(m_scene.engine(), m_scene.window());
    QVERIFY(m_view);

    m_fixture = std::make_unique<ContactFixture>();
    QVERIFY(m_fixture->start());
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
    m_provider = std::make_unique<ContactProvider>(*m_api, BaseProviderTimings{.notifyDelay = 0ms});
}

void TestReAddFriendDialog::cleanup()
{
    // Takes down in reverse what init() built: the provider uses the API, and the API uses the
    // fixture's session. The view was made by the scene's engine, so it goes before the scene; if
    // it is already gone, the QPointer is null and the delete does nothing.
    m_provider.reset();
    m_api.reset();
    m_fixture.reset();
    delete m_view.data();
    m_scene.reset();
}

void TestReAddFriendDialog::confirm(const QString &text)
{
    QQuickItem *dialog = shownDialog();
    QVERIFY(dialog);
    auto *field = dialog->findChild<QQuickItem *>(u"inputField"_s);
    QVERIFY(field);
    // Keys go to whatever has focus, so text typed before the editor has it would be lost.
    QTRY_VERIFY(field->property("editorFocused").toBool());
    QmlScene::typeText(m_scene.window(), text);
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
}

void TestReAddFriendDialog::answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QJsonValue>("message"); // undefined: no request
    QTest::addColumn<QStringList>("snackBars");

    // The test types two spaces before the text and one after it; the expected message has
    // neither.
    QTest::newRow("a greeting, trimmed") << Answer::greeting << false << QJsonValue(u"我是李雷"_s)
                                         << QStringList{u"好友申请已发送"_s};
    // A null QString becomes an empty JSON string, not undefined, so this row still expects one
    // request.
    QTest::newRow("an empty greeting is sent as it is")
        << Answer::emptyGreeting << false << QJsonValue(QString()) << QStringList{u"好友申请已发送"_s};
    // The server refuses only after receiving the request, so the message is expected here as
    // well.
    QTest::newRow("refused by the server")
        << Answer::greeting << true << QJsonValue(u"我是李雷"_s) << QStringList{u"好友申请发送失败"_s};
    QTest::newRow("cancelled: nothing sent")
        << Answer::cancel << false << QJsonValue(QJsonValue::Undefined) << QStringList();
}

void TestReAddFriendDialog::answers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, refused);
    QFETCH(QJsonValue, message);
    QFETCH(QStringList, snackBars);

    // Set before the dialog opens so the reply is ready when the request arrives. Its text must
    // end up in errorText(), while the snack bar shows its own fixed wording.
    if (refused) m_fixture->routes.setReply(kApplyPath, FakeResponse::envelope(403, u"对方拒绝添加"_s));
    SnackBarRecorder recorder(m_scene.window());
    // The call shows the dialog before it returns, which is why the lookup below needs no retry.
    // The task is kept and finished only after the answer.
    auto pending = m_provider->showReAddFriendDialog(m_view, kRemovedPeer);

    QQuickItem *dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), u"添加好友"_s);
    QCOMPARE(dialog->property("hintText").toString(), u"请输入招呼信息"_s);
    QCOMPARE(dialog->property("confirmText").toString(), u"添加"_s);
    QCOMPARE(dialog->property("cancelText").toString(), u"取消"_s);
    if (answer == Answer::cancel) {
        QTRY_VERIFY(dialog->findChild<QQuickItem *>(u"inputField"_s)->property("editorFocused").toBool());
        QTest::keyClick(m_scene.window(), Qt::Key_Escape);
    } else {
        confirm(answer == Answer::greeting ? u"  我是李雷 "_s : QString());
    }
    runTask(std::move(pending));

    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(kApplyPath);
    // An undefined message means no request: 0 for the cancelled row, 1 for the other three.
    QCOMPARE(requests.size(), message.isUndefined() ? 0 : 1);
    if (!requests.isEmpty()) {
        // Compares the whole body: the three unused fields must be present as explicit nulls, and
        // leaving one out would fail.
        QCOMPARE(requests.first().json(), QJsonValue(QJsonObject{{u"toUserId"_s, kRemovedPeer},
                                                                 {u"message"_s, message},
                                                                 {u"remarkName"_s, QJsonValue::Null},
                                                                 {u"memo"_s, QJsonValue::Null},
                                                                 {u"tags"_s, QJsonValue::Null}}));
    }
    QCOMPARE(recorder.messages(), snackBars);
    QCOMPARE(m_provider->errorText(), refused ? u"对方拒绝添加"_s : QString());
}

// Refused sends in a row ask once; once answered, the next one asks again.
void TestReAddFriendDialog::oneDialogAtATime()
{
    auto first = m_provider->showReAddFriendDialog(m_view, kRemovedPeer);
    QQuickItem *dialog = shownDialog();
    QVERIFY(dialog);
    auto second = m_provider->showReAddFriendDialog(m_view, kRemovedPeer);
    QVERIFY(second.isReady()); // done at once
    // The same item as before, so the second call neither replaced the open dialog nor stacked
    // another on it.
    QCOMPARE(shownDialog(), dialog);
    QCOMPARE(navigator()->childItems().size(), 2); // the page's route and one dialog

    confirm(u"你好"_s);
    runTask(std::move(first));
    QCOMPARE(m_fixture->session.server.requestsTo(kApplyPath).size(), 1);

    // Shows that finishing the first task lifts the block on new dialogs.
    auto again = m_provider->showReAddFriendDialog(m_view, kRemovedPeer);
    QVERIFY(shownDialog());
    confirm(u"再次你好"_s);
    runTask(std::move(again));
    // The server's list is cumulative: one request from the first answer and one from this.
    QCOMPARE(m_fixture->session.server.requestsTo(kApplyPath).size(), 2);
}

void TestReAddFriendDialog::closedViewOrSignOutSendsNothing_data()
{
    QTest::addColumn<bool>("signOut");

    QTest::newRow("the view closed") << false;
    // A request sent now would go out under the next user's session.
    QTest::newRow("signed out") << true;
}

void TestReAddFriendDialog::closedViewOrSignOutSendsNothing()
{
    QFETCH(bool, signOut);

    SnackBarRecorder recorder(m_scene.window());
    auto pending = m_provider->showReAddFriendDialog(m_view, kRemovedPeer);
    QVERIFY(shownDialog());
    // Both cases strike while the dialog is open. Removing the parent takes the view out of the
    // window but keeps the object alive, so `m_view` is not null.
    if (signOut)
        m_provider->clear();
    else
        m_view->setParentItem(nullptr);
    // The dialog is still confirmed with a text, so the missing request cannot be put down to a
    // cancelled answer.
    confirm(u"你好"_s);
    runTask(std::move(pending));

    QVERIFY(m_fixture->session.server.requestsTo(kApplyPath).isEmpty());
    QVERIFY(recorder.messages().isEmpty());
    // The next refusal asks again.
    auto next = m_provider->showReAddFriendDialog(page(), kRemovedPeer);
    // Asked from the page on top, as `m_view` has left the window in one of the rows.
    QVERIFY(shownDialog());
    // Closes the dialog so that the last task can finish before cleanup() destroys the provider.
    QTest::keyClick(m_scene.window(), Qt::Key_Escape);
    runTask(std::move(next));
}

BREVANT_TEST_MAIN(TestReAddFriendDialog)
#include "tst_re_add_friend_dialog.moc"
