/*
 * Drives the friend-request page in a real window against a fake server, and checks the
 * controller's model, the visible rows and the calls the server received. openPage() builds a new
 * fixture, hands the server its requests, signs in, pushes the route and waits until the model
 * holds as many rows as were given. Tests then act through clicks, accessibility actions or the
 * controller, and wait for conditions, since calls and drawing finish in the event loop. The clock
 * is fixed, so update times, and with them order and time texts, are repeatable.
 */
#include "app/home_page_manager.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "fake_server_frames.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/friend_apply_list_model.h"
#include "features/contacts/new_friends_controller.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// requestRecord() counts back from this instant, and initTestCase() makes it the app's present, so
// "10分钟前" stays true however long the run takes.
const QDateTime kRequestsNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kRequestsLoadMs = 30'000;
// Decides the direction in these tests: a request from this id is outgoing, one to it incoming.
const QString kRequestsMe = SessionFixture::liLei().objectId;

QJsonObject requestUser(const QString &id, const QString &nickname)
{
    return {{u"objectId"_s, id}, {u"nickname"_s, nickname}, {u"avatar"_s, QString()}};
}

// A request from `from` to `to`, updated `minutesAgo` before kRequestsNow, the
// other side's record carried (none when `withUsers` is false).
QJsonObject requestRecord(const QString &id, const QString &from, const QString &to, const QString &status,
                          int minutesAgo, bool withUsers = true)
{
    // For minutesAgo = 10 this is 09:50 UTC on the fixed day, written as the text form the record
    // carries.
    const QString at = IsoDateTime::fromDateTime(kRequestsNow.addSecs(-60 * minutesAgo)).toString();
    QJsonObject record = FakeContactRoutes::friendRequestRecord(id, from, to, status, at);
    if (withUsers) {
        // Nicknames derive from the ids, "u-a" becoming "nick-u-a", which the title checks expect
        // as literals.
        record.insert(u"user"_s, requestUser(from, u"nick-"_s + from));
        record.insert(u"toUser"_s, requestUser(to, u"nick-"_s + to));
    }
    return record;
}
} // namespace

// The friend-request page on "/new-friends" over the fake server: it loads
// the requests once drawn, lists them newest first with their status lines,
// answers incoming ones (one call per row at a time), and lists a request
// pushed while it is open.
class TestNewFriendsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void rowsInUpdateOrderWithTheirStatus();
    void noRequests();
    void acceptingOnceThroughTheServer();
    void aRefusalKeepsTheButtons();
    void rejectReason_data();
    void rejectReason();
    void aRowGoneDuringItsCallShowsNothing();
    void aPushedRequestIsListedAtOnce();
    void aTapOpensTheCounterpart();
    void signedOutGoesToTheLogin();
    void screensForLookingAt_data();
    void screensForLookingAt();

private:
    // Callers must wrap this in QVERIFY: it returns false when the fixture does not start or a
    // wait runs out.
    bool openPage(const QList<QJsonObject> &requests, bool signedIn = true);
    NewFriendsController *controller() const;
    // The page on top at the time of the call; after a request is opened this is the contact page,
    // so tile() and controller() search there.
    QQuickItem *page() const { return m_f->homePage(); }
    QQuickItem *tile(const QString &id) const { return itemNamed(page(), u"friendApplyTile_"_s + id); }
    QQuickItem *button(const QString &id, const QString &name) const;
    QString statusOf(const QString &id) const;
    void press(QQuickItem *item);

    // Declared before m_f, so the settings directory is removed only after the fixture is
    // destroyed.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
};

void TestNewFriendsPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_new_friends_page"_s);
    Clock::setNowForTesting([] { return kRequestsNow; });
}

void TestNewFriendsPage::cleanupTestCase()
{
    // Replaces the fixed clock of initTestCase() with an empty function, so the fixed time does
    // not outlast this class.
    Clock::setNowForTesting({});
}

void TestNewFriendsPage::cleanup()
{
    // Runs after failed tests too, so each test starts without an earlier window, store or server.
    m_f.reset();
}

bool TestNewFriendsPage::openPage(const QList<QJsonObject> &requests, bool signedIn)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 700);
    // The server gets its records before the page is pushed, so the first load finds them all.
    for (const QJsonObject &record : requests)
        m_f->contactRoutes.addFriendRequest(record);
    if (signedIn)
        m_f->signIn();
    else
        m_f->startSignedOut();
    // The push is not awaited; its result is dropped, and the waits below look for the route
    // itself.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::newFriends()), m_f->scene.window(),
                   [](const QVariant &) {});
    // Signed out, the page is not expected to appear, so there is no controller to wait for.
    if (!signedIn) return true;
    // The first wait includes the controller, because the second dereferences it; && skips the
    // second if the first fails. With no requests the second is met at once, even before the
    // server has answered.
    return QTest::qWaitFor([&] { return m_f->routeNames().endsWith(AppRoutes::newFriends()) && controller(); },
                           kRequestsLoadMs) &&
           QTest::qWaitFor([&] { return controller()->model()->count() == requests.size(); }, kRequestsLoadMs);
}

NewFriendsController *TestNewFriendsPage::controller() const
{
    // Null while there is no page or the page on top has no such controller, so tests use it only
    // after openPage() succeeded or the route came back.
    return page() ? page()->findChild<NewFriendsController *>(u"newFriendsController"_s) : nullptr;
}

QQuickItem *TestNewFriendsPage::button(const QString &id, const QString &name) const
{
    QQuickItem *row = tile(id);
    QQuickItem *found = row ? itemNamed(row, name) : nullptr;
    // A hidden button counts as none, so one null result covers a missing row, a missing button
    // and a button not offered.
    return found && found->isVisible() ? found : nullptr;
}

QString TestNewFriendsPage::statusOf(const QString &id) const
{
    QQuickItem *row = tile(id);
    QQuickItem *status = row ? itemNamed(row, u"friendApplyStatus"_s) : nullptr;
    // A hidden or missing status gives the same empty string as an empty one; a check for a given
    // text therefore also proves that the line is visible.
    return status && status->isVisible() ? status->property("text").toString() : QString();
}

// Through assistive technology: the control is found under its spoken name
// and pressed by its action, which runs the same handler as a click.
void TestNewFriendsPage::press(QQuickItem *item)
{
    // A failed check in this helper returns only from press(); the calling test goes on to its own
    // next check.
    QVERIFY(item);
    QAccessible::setActive(true);
    // Accessibility is switched off again on every way out, including the early returns of the
    // checks below.
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    // Both the node and its action interface are needed for the press; the name check after it
    // demands that a screen reader has something to say.
    QVERIFY(node && node->actionInterface());
    QVERIFY(!node->text(QAccessible::Name).isEmpty());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Newest update first; each direction and status with its line; the placeholder user's empty name.
void TestNewFriendsPage::rowsInUpdateOrderWithTheirStatus()
{
    // The records are handed over out of order, 30 minutes before 10, so the expected order cannot
    // come from the order of insertion.
    QVERIFY(openPage({requestRecord(u"r-out"_s, kRequestsMe, u"u-b"_s, u"pending"_s, 30),
                      requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 10),
                      requestRecord(u"r-ok"_s, u"u-c"_s, kRequestsMe, u"accepted"_s, 50),
                      requestRecord(u"r-no"_s, kRequestsMe, u"u-d"_s, u"rejected"_s, 60),
                      requestRecord(u"r-old"_s, u"u-e"_s, kRequestsMe, u"normal"_s, 70),
                      requestRecord(u"r-odd"_s, u"u-f"_s, kRequestsMe, u"expired"_s, 80),
                      requestRecord(u"r-anon"_s, u"u-g"_s, kRequestsMe, u"accepted"_s, 90, false)}));
    // Watches the model for broken index or signal rules from here to the end of the test and
    // reports them as test failures.
    QAbstractItemModelTester tester(controller()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList order{u"r-in"_s, u"r-out"_s, u"r-ok"_s, u"r-no"_s, u"r-old"_s, u"r-odd"_s, u"r-anon"_s};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(controller()->model()->rowAt(i).request.objectId, order.at(i));
    // The model is filled before its rows are drawn, so the first row's item has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(tile(u"r-in"_s), kRequestsLoadMs);

    QVERIFY(button(u"r-in"_s, u"acceptButton"_s));
    QVERIFY(button(u"r-in"_s, u"rejectButton"_s));
    QCOMPARE(statusOf(u"r-out"_s), u"已发送请求"_s);
    QVERIFY(!button(u"r-out"_s, u"acceptButton"_s));
    QCOMPARE(statusOf(u"r-ok"_s), u"已接受"_s);
    QCOMPARE(statusOf(u"r-no"_s), u"已拒绝"_s);
    // "normal" reads as "已添加", while the unknown word "expired" is shown unchanged.
    QCOMPARE(statusOf(u"r-old"_s), u"已添加"_s);
    QCOMPARE(statusOf(u"r-odd"_s), u"expired"_s);
    // The incoming request's title is its sender, the outgoing one's its addressee.
    QCOMPARE(itemNamed(tile(u"r-in"_s), u"friendApplyTitle"_s)->property("text").toString(), u"nick-u-a"_s);
    QCOMPARE(itemNamed(tile(u"r-out"_s), u"friendApplyTitle"_s)->property("text").toString(), u"nick-u-b"_s);
    QCOMPARE(itemNamed(tile(u"r-in"_s), u"friendApplyTime"_s)->property("text").toString(), u"10分钟前"_s);
    // requestRecord() sets no messages, so this greeting comes with the fake route's own record.
    // It is the only one, hence the hidden link below.
    QCOMPARE(itemNamed(tile(u"r-in"_s), u"friendApplyMessage"_s)->property("text").toString(), u"你好"_s);
    QVERIFY(!itemNamed(tile(u"r-in"_s), u"friendApplyMore"_s)->isVisible());
    // Read from the model, not from a tile. The request still names its sender "u-g", yet without
    // a user record the title must be empty and not show the id.
    const int anon = controller()->model()->rowOf(u"r-anon"_s);
    QCOMPARE(controller()->model()->index(anon).data(FriendApplyListModel::TitleRole).toString(), QString());
}

void TestNewFriendsPage::noRequests()
{
    QVERIFY(openPage({}));
    // An empty model already satisfies openPage(), so the test waits for the list call before it
    // judges the empty state.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kFriendRequestListPath)) >= 1,
        kRequestsLoadMs);
    QQuickItem *empty = itemNamed(page(), u"friendAppliesEmpty"_s);
    QTRY_VERIFY(empty && empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyStateMessage"_s)->property("text").toString(), u"暂无新的好友申请"_s);
}

// "接受" pressed twice sends one answer; the success snack bar, "已接受", and the new contact in the store.
void TestNewFriendsPage::acceptingOnceThroughTheServer()
{
    QVERIFY(openPage({requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 10)}));
    // Makes the sender known to the fake server, for the contact that must be in the store once
    // the request is accepted.
    m_f->contactRoutes.addUser(requestUser(u"u-a"_s, u"nick-u-a"_s));
    QTRY_VERIFY_WITH_TIMEOUT(button(u"r-in"_s, u"acceptButton"_s), kRequestsLoadMs);
    SnackBarRecorder recorder(m_f->scene.window());
    // Looked up once and used for both the click and the press, so both go to the same item.
    QQuickItem *accept = button(u"r-in"_s, u"acceptButton"_s);
    // The click goes to window coordinates, so the row gets time to settle before the button's
    // centre is computed.
    QTest::qWait(300);
    // A click on the button answers; it does not open the row's contact page too.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)).toPoint());
    // Follows the click without a wait, so it falls into the running call; the count of 1 below
    // proves that it sends nothing.
    press(accept);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(u"r-in"_s), u"已接受"_s, kRequestsLoadMs);
    QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath)), 1);
    QTRY_COMPARE(recorder.messages(), QStringList{u"已接受好友申请"_s});
    // Accepting must also put the sender into the contact store, without the test loading the
    // contacts.
    QVERIFY(m_f->contacts->isFriend(u"u-a"_s));
    // The row itself opens a contact page when tapped; an unchanged top route shows that the click
    // did not reach it.
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::newFriends());
    // The row must leave its processing state when the call ends, or it could not take another
    // answer.
    QVERIFY(!controller()->model()->rowAt(0).processing);
}

// A refused answer: the Part's text, the buttons back, the status unchanged.
void TestNewFriendsPage::aRefusalKeepsTheButtons()
{
    QVERIFY(openPage({requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 10)}));
    QTRY_VERIFY_WITH_TIMEOUT(button(u"r-in"_s, u"acceptButton"_s), kRequestsLoadMs);
    // From here on the answer call is refused with code 400 and the server's own text. The snack
    // bar must show the page's "接受好友申请失败，请重试" instead.
    m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath),
                                FakeResponse::envelope(400, u"申请已处理"_s));
    SnackBarRecorder recorder(m_f->scene.window());
    press(button(u"r-in"_s, u"acceptButton"_s));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.messages(), QStringList{u"接受好友申请失败，请重试"_s}, kRequestsLoadMs);
    // The buttons may return a moment after the snack bar, so this waits instead of checking once.
    QTRY_VERIFY(button(u"r-in"_s, u"acceptButton"_s));
    QCOMPARE(controller()->model()->rowAt(0).request.status, u"pending"_s);
}

void TestNewFriendsPage::rejectReason_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    // The number of calls the server must have received; 0 makes rejectReason() take its short
    // path, which never reads sentMessage.
    QTest::addColumn<int>("answers");
    QTest::addColumn<QJsonValue>("sentMessage");

    QTest::newRow("cancelled: nothing sent") << false << QString() << 0 << QJsonValue();
    QTest::newRow("empty reason sent as empty text") << true << QString() << 1 << QJsonValue(QString());
    // Blanks at both ends are typed but not sent: " 不认识 " arrives as "不认识".
    QTest::newRow("a reason, trimmed") << true << u" 不认识 "_s << 1 << QJsonValue(u"不认识"_s);
}

void TestNewFriendsPage::rejectReason()
{
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(int, answers);
    QFETCH(QJsonValue, sentMessage);

    QVERIFY(openPage({requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 10)}));
    QTRY_VERIFY_WITH_TIMEOUT(button(u"r-in"_s, u"rejectButton"_s), kRequestsLoadMs);
    SnackBarRecorder recorder(m_f->scene.window());
    press(button(u"r-in"_s, u"rejectButton"_s));
    QQuickItem *dialog = nullptr;
    // The assignment is repeated until the dialog exists, which leaves the pointer set for the
    // checks after it.
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"拒绝理由"_s);
    QCOMPARE(dialog->property("hintText").toString(), u"请输入拒绝理由（可选）"_s);
    QCOMPARE(dialog->property("maxLines").toInt(), 3);
    auto *field = dialog->findChild<QQuickItem *>(u"inputField"_s);
    QVERIFY(field);
    // Typed keys go to the focused item, so typing before the editor has focus would lose the
    // text.
    QTRY_VERIFY(field->property("editorFocused").toBool());
    if (confirm) {
        QmlScene::typeText(m_f->scene.window(), typed);
        // Several lines: Enter breaks the line, the button confirms.
        QQuickItem *confirmButton = itemNamed(dialog, u"confirmButton"_s);
        QVERIFY(confirmButton);
        QTest::mouseClick(
            m_f->scene.window(), Qt::LeftButton, {},
            confirmButton->mapToScene(QPointF(confirmButton->width() / 2, confirmButton->height() / 2)).toPoint());
    } else {
        // Escape closes the dialog without an answer, which must leave the request as it was.
        QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
    }
    QTRY_VERIFY(!sceneDialog(m_f->scene.window()));
    if (answers == 0) {
        // A call that must not happen cannot be waited for, so the test allows it 200 ms to show
        // up before counting.
        QTest::qWait(200);
        QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath)), 0);
        QVERIFY(button(u"r-in"_s, u"rejectButton"_s));
        QVERIFY(recorder.messages().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(u"r-in"_s), u"已拒绝"_s, kRequestsLoadMs);
    const QList<FakeRequest> sent =
        m_f->server.requestsTo(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath));
    QCOMPARE(sent.size(), answers);
    const QJsonObject body = sent.constFirst().json().toObject();
    // Accepting and rejecting use the same path; this flag in the body tells them apart.
    QCOMPARE(body.value("accept"_L1), QJsonValue(false));
    // For an empty reason this compares with the string "", so a body without the key, which reads
    // as undefined, would fail.
    QCOMPARE(body.value("message"_L1), sentMessage);
    QTRY_COMPARE(recorder.messages(), QStringList{u"已拒绝好友申请"_s});
}

// A sign-out while the answer runs empties the store: the row goes and nothing is told.
void TestNewFriendsPage::aRowGoneDuringItsCallShowsNothing()
{
    QVERIFY(openPage({requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 10)}));
    QTRY_VERIFY_WITH_TIMEOUT(button(u"r-in"_s, u"acceptButton"_s), kRequestsLoadMs);
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, QJsonObject{});
    // The reply is held back for 300 ms, which leaves time to empty the store while the call is
    // still running.
    slow.delay = std::chrono::milliseconds(300);
    m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath), slow);
    SnackBarRecorder recorder(m_f->scene.window());
    press(button(u"r-in"_s, u"acceptButton"_s));
    // Proves that the call has begun; clearing the store earlier would test a row that was never
    // being answered.
    QTRY_VERIFY(controller()->model()->rowAt(0).processing);
    m_f->contacts->clear();
    QTRY_COMPARE(controller()->model()->count(), 0);
    // The answer still reaches the server although its row is gone; only the outcome has nowhere
    // to be shown.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kFriendApplyAnswerPath)), 1,
        kRequestsLoadMs);
    // Twice the 300 ms delay, so the late reply has had time to arrive before the snack bars are
    // checked for silence.
    QTest::qWait(600);
    QVERIFY(recorder.messages().isEmpty());
}

// A "friendApply" over the user's socket shows at once, at the place of its update time.
void TestNewFriendsPage::aPushedRequestIsListedAtOnce()
{
    QVERIFY(openPage({requestRecord(u"r-new"_s, u"u-a"_s, kRequestsMe, u"accepted"_s, 5),
                      requestRecord(u"r-old"_s, u"u-b"_s, kRequestsMe, u"accepted"_s, 60)}));
    // This is the only test here that starts a connection manager, since the pushed request comes
    // over the socket and not from the list call.
    runTask(m_f->makeManager(HomeSessionFixture::timings())->initialize());
    // The frame is sent to the user's socket, so the connection has to stand before it goes out.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->transport->isConnected(), kRequestsLoadMs);
    m_f->endpoint.sendFrameToUser(
        kRequestsMe, FakeServerFrames::frameWithData(
                         u"friendApply"_s, requestRecord(u"r-mid"_s, u"u-c"_s, kRequestsMe, u"pending"_s, 30)));
    QTRY_COMPARE_WITH_TIMEOUT(controller()->model()->count(), 3, kRequestsLoadMs);
    // Thirty minutes old, between the rows of 5 and 60 minutes, so it belongs at index 1 of 0 to 2
    // and not at the top or the end.
    QCOMPARE(controller()->model()->rowOf(u"r-mid"_s), 1);
    QTRY_VERIFY(button(u"r-mid"_s, u"acceptButton"_s));
}

// An incoming request from a stored contact opens that contact; an outgoing one a record of the request.
void TestNewFriendsPage::aTapOpensTheCounterpart()
{
    QVERIFY(openPage({requestRecord(u"r-in"_s, u"u-a"_s, kRequestsMe, u"normal"_s, 10),
                      requestRecord(u"r-out"_s, kRequestsMe, u"u-b"_s, u"pending"_s, 20)}));
    // The contact is added after the page has opened, so the store has to load it explicitly
    // below.
    m_f->contactRoutes.addContact(FakeContactRoutes::withNotes(
        FakeContactRoutes::contactRecord(u"c-a"_s, u"u-a"_s, u"nick-u-a"_s,
                                         IsoDateTime::fromDateTime(kRequestsNow).toString()),
        {.remarkName = u"阿甲"_s}));
    runTask(m_f->contacts->loadAllContacts());
    QTRY_VERIFY_WITH_TIMEOUT(tile(u"r-in"_s), kRequestsLoadMs);
    // The open page must follow the store: the title becomes the contact's remark name "阿甲" in
    // place of the nickname "nick-u-a".
    QTRY_COMPARE(itemNamed(tile(u"r-in"_s), u"friendApplyTitle"_s)->property("text").toString(), u"阿甲"_s);

    controller()->open(u"r-in"_s);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    // page() is the contact page now. The id "c-a" is the stored contact's; a record built from
    // the request would carry "r-in".
    QTRY_COMPARE(page()->property("model").value<ContactModel>().objectId, u"c-a"_s);
    // controller() searches the page on top, so the request page has to be back before the second
    // open().
    CustomNavigator::of().pop();
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::newFriends());

    controller()->open(u"r-out"_s);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    const ContactModel opened = page()->property("model").value<ContactModel>();
    // Here no stored contact is used: the record shown has the request's id and the addressee as
    // its user.
    QCOMPARE(opened.objectId, u"r-out"_s);
    QCOMPARE(opened.user.objectId, u"u-b"_s);
}

void TestNewFriendsPage::signedOutGoesToTheLogin()
{
    QVERIFY(openPage({}, false));
    // The login must be the only route, so the request page may not remain below it.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames(), QStringList{AppRoutes::login()}, kRequestsLoadMs);
}

void TestNewFriendsPage::screensForLookingAt_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestNewFriendsPage::screensForLookingAt()
{
    QFETCH(bool, dark);
    // Three messages from both sides, so that the row has its link and the dialog has lines with
    // either label to show.
    QJsonObject three = requestRecord(u"r-3"_s, u"u-a"_s, kRequestsMe, u"pending"_s, 3);
    three.insert(u"messages"_s, QJsonArray{QJsonObject{{u"userId"_s, u"u-a"_s}, {u"message"_s, u"你好，我是王芳"_s}},
                                           QJsonObject{{u"userId"_s, kRequestsMe}, {u"message"_s, u"哪个王芳？"_s}},
                                           QJsonObject{{u"userId"_s, u"u-a"_s}, {u"message"_s, u"市场部的"_s}}});
    // The ages of 3, 40, 600 and 3000 minutes put minutes, 10 hours and 50 hours in one picture.
    QVERIFY(openPage({three, requestRecord(u"r-out"_s, kRequestsMe, u"u-b"_s, u"pending"_s, 40),
                      requestRecord(u"r-ok"_s, u"u-c"_s, kRequestsMe, u"accepted"_s, 600),
                      requestRecord(u"r-no"_s, kRequestsMe, u"u-d"_s, u"rejected"_s, 3000)}));
    // The pages draw with the process theme.
    ThemeProvider::instance().setThemeMode(dark);
    // The theme belongs to the process, so without this a dark run would colour the tests after
    // it, also when a check fails midway.
    const auto lightAgain = qScopeGuard([] { ThemeProvider::instance().setThemeMode(false); });
    QTRY_VERIFY_WITH_TIMEOUT(tile(u"r-no"_s), kRequestsLoadMs);
    // Gives the drawing time to settle, so that the picture does not catch it halfway.
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    const QString suffix = dark ? u"dark"_s : u"light"_s;
    // The suffix keeps the two runs apart: new-friends-light.png and new-friends-dark.png. The
    // picture is saved for viewing and compared with nothing.
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"new-friends-"_s + suffix + u".png"_s)));
    // The dialog is pictured in the light run only.
    if (dark) return;
    press(itemNamed(tile(u"r-3"_s), u"friendApplyMore"_s));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QTest::qWait(400);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"new-friends-dialog.png"_s)));
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class.
BREVANT_TEST_MAIN(TestNewFriendsPage)
#include "tst_new_friends_page.moc"
