/*
 * Drives the chat store through window events, silent changes of window state and lifecycle
 * changes, then compares the frames recorded by the fake server, in order, with the expected list.
 * init() builds a fresh log, window and fixture, but leaves the wiring to the test, which calls
 * initMessageListeners() once its conversations are prepared. perform() plays a named step and
 * returns after the reload and a few window checks. Tests that must act while a reload is running
 * fire the window's events directly instead, because perform() would wait the reload out.
 */
#include "fake_window_manager.h"
#include "platform_call_log.h"
#include "test_registry.h"
#include "window_state_fixture.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The return to the foreground waits for this route: tests delay it to keep the reload running, or
// make it fail to see what is left unsent.
const QString kWindowStateListPath = QString::fromLatin1(FakeChatRoutes::kConversationListPath);
const QString kWindowStateReadPath = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);
} // namespace

// The background state the chat store keeps from the window's events, the
// window checks and the app lifecycle, and the "clientStatus" and
// "conversationView" frames the fake server receives for it.
class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultTimings();
    void transitions_data();
    void transitions();
    void framesAreStampedAndSealed();
    void leavingForTheBackgroundFlushesReadReports();
    void openingAndLeavingAConversationReportTheView();
    void backInTheBackgroundBeforeTheReloadEnds();
    void failedReloadSendsNoForegroundFrame();
    void signOutDuringTheReloadSendsNoForegroundFrame();
    void foregroundReloadMergesTheOpenConversation();
    void rewiringHearsEachEventOnce();
    void disposeStopsTheWindowChecks();
    void windowThatCannotAnswerChangesNothing();

private:
    // Does `step` and waits until what it started has settled: the reload
    // on return has ended and a few window checks have run.
    void perform(const QString &step);

    // Declared in order of dependence: the window refers to the log, and the fixture is started
    // with a raw pointer to the window. Destruction in reverse order relies on this too.
    std::unique_ptr<PlatformCallLog> m_log;
    std::unique_ptr<FakeWindowManager> m_window;
    std::unique_ptr<WindowStateFixture> m_f;
};

void TestWindowState::init()
{
    m_log = std::make_unique<PlatformCallLog>();
    m_window = std::make_unique<FakeWindowManager>(*m_log);
    m_f = std::make_unique<WindowStateFixture>();
    // A failure here makes Qt Test skip the test function, so the tests can use m_f->store without
    // checking it.
    QVERIFY(m_f->start(m_window.get()));
}

void TestWindowState::cleanup()
{
    // The fixture goes first because it was given the raw window pointer; the log goes last
    // because the window holds a reference to it.
    m_f.reset();
    m_window.reset();
    m_log.reset();
}

void TestWindowState::perform(const QString &step)
{
    ChatProvider &store = *m_f->store;
    FakeWindowManager &window = *m_window;
    if (step == u"minimize") {
        // The state changes before the event fires, so a query made in answer to the event already
        // sees the new state. The other steps that do both keep the same order.
        window.setMinimized(true);
        window.fireMinimize();
    } else if (step == u"restore") {
        window.setMinimized(false);
        window.fireRestore();
    } else if (step == u"unminimize unheard") {
        // No event is fired for an "unheard" step, which leaves the periodic window check as the
        // way to notice the change.
        window.setMinimized(false);
    } else if (step == u"blur") {
        // The window stays shown and unminimised, so the checks that follow see a visible window
        // while the app is in the background.
        window.fireBlur();
    } else if (step == u"focus") {
        window.fireFocus();
    } else if (step == u"close") {
        window.setVisible(false);
        window.requestClose();
    } else if (step == u"hide unheard") {
        window.setVisible(false);
    } else if (step == u"show unheard") {
        window.setVisible(true);
    } else if (step == u"inactive") {
        store.didChangeAppLifecycleState(AppLifecycleState::inactive);
    } else if (step == u"resumed") {
        store.didChangeAppLifecycleState(AppLifecycleState::resumed);
    } else if (step == u"restore, then inactive at once") {
        // Restoring a window makes the desktop pass the focus around: the
        // app can hear "inactive" right after the restore.
        window.setMinimized(false);
        window.fireRestore();
        store.didChangeAppLifecycleState(AppLifecycleState::inactive);
    } else {
        // QFAIL leaves perform() but not its caller: the test is marked as failed and its
        // remaining lines still run.
        QFAIL(qPrintable(u"unknown step "_s + step));
    }
    QTRY_VERIFY(!store.isRefreshingOnForeground());
    // Several window checks (every 30 ms): one that undoes a state shows here.
    QTest::qWait(120);
    // Waited for a second time because a window check during the pause can itself start a reload,
    // as it does after "unminimize unheard".
    QTRY_VERIFY(!store.isRefreshingOnForeground());
}

void TestWindowState::defaultTimings()
{
    // The other tests run on shortened timings, so the defaults are pinned here.
    const ChatProviderTimings timings;
    QCOMPARE(timings.windowCheckInterval, 2000ms);
    QCOMPARE(timings.windowVerifyDelay, 100ms);
}

void TestWindowState::transitions_data()
{
    // "open" tells whether i_a is open before the steps, "frames" lists what the steps add after
    // the opening frame, and "background" is the state at the end.
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<bool>("background");

    // The order within a pair counts: the status frame comes first, then the view of the open
    // conversation.
    const QStringList away{u"clientStatus background"_s, u"conversationView i_a false"_s};
    const QStringList back{u"clientStatus foreground"_s, u"conversationView i_a true"_s};

    QTest::newRow("minimise, restore: out and back with the open conversation")
        << true << QStringList{u"minimize"_s, u"restore"_s} << away + back << false;
    QTest::newRow("restore event missed: the window check brings the foreground")
        << true << QStringList{u"minimize"_s, u"unminimize unheard"_s} << away + back << false;
    QTest::newRow("blur is not undone by the window check; focus is") << true << QStringList{u"blur"_s} << away << true;
    QTest::newRow("blur, then focus") << true << QStringList{u"blur"_s, u"focus"_s} << away + back << false;
    QTest::newRow("two blurs: one frame") << true << QStringList{u"blur"_s, u"blur"_s} << away << true;
    QTest::newRow("blur, then minimise: no second frame; unminimised, the check brings the foreground")
        << true << QStringList{u"blur"_s, u"minimize"_s, u"unminimize unheard"_s} << away + back << false;
    QTest::newRow("close hides to the tray; shown again, the window check brings the foreground")
        << true << QStringList{u"close"_s, u"show unheard"_s} << away + back << false;
    QTest::newRow("hidden without an event: the window check sends the app to the background")
        << true << QStringList{u"hide unheard"_s} << away << true;
    QTest::newRow("lifecycle inactive, resumed with the window shown: background until focus")
        << true << QStringList{u"inactive"_s, u"resumed"_s} << away << true;
    QTest::newRow("lifecycle inactive, resumed, focus")
        << true << QStringList{u"inactive"_s, u"resumed"_s, u"focus"_s} << away + back << false;
    // Six frames: the minimise sends the first pair, "inactive" cuts off the return before its
    // foreground frames and sends the background pair again, then the verification finds the
    // window shown and sends the foreground pair.
    QTest::newRow("inactive right after restore: the verification brings the foreground back")
        << true << QStringList{u"minimize"_s, u"restore, then inactive at once"_s} << away + away + back << false;
    QTest::newRow("no open conversation: status frames only")
        << false << QStringList{u"minimize"_s, u"restore"_s}
        << QStringList{u"clientStatus background"_s, u"clientStatus foreground"_s} << false;
    // There are no steps because transitions() fires both events itself before the steps of every
    // row.
    QTest::newRow("maximise and unmaximise change nothing") << true << QStringList{} << QStringList{} << false;
}

void TestWindowState::transitions()
{
    QFETCH(bool, open);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);
    QFETCH(bool, background);
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    store.initMessageListeners();
    // Adding "a" gives the conversation the id i_a, and it must exist before this dereference.
    if (open) store.setCurrentConversation(*store.getConversation(u"i_a"_s));
    m_window->fireMaximize();
    m_window->fireUnmaximize();
    perform(u"focus"_s); // the app starts in the foreground: nothing to send
    const QStringList opened = open ? QStringList{u"conversationView i_a true"_s} : QStringList{};
    // Checked before the steps, so a frame caused by maximise, unmaximise or the extra focus fails
    // here and isn't mistaken for the work of a step.
    QCOMPARE(m_f->frames(), opened);

    for (const QString &step : steps)
        perform(step);

    // frames() keeps everything since the start of the test, so the opening frame has to be part
    // of the expected list.
    QCOMPARE(m_f->frames(), opened + frames);
    QCOMPARE(store.isAppInBackground(), background);
}

void TestWindowState::framesAreStampedAndSealed()
{
    ChatProvider &store = *m_f->store;
    store.initMessageListeners();
    // The two clock readings bracket the whole step, its waits included, so the range is wider
    // than the moment of sending.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    perform(u"minimize"_s);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QList<FakeClientReport> reports = m_f->exchange.reports(u"clientStatus"_s);
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.constFirst().encrypted);
    const QJsonObject data = reports.constFirst().data.toObject();
    QCOMPARE(data.value("status"_L1).toString(), u"background"_s);
    QVERIFY(data.value("timestamp"_L1).isDouble());
    // JSON numbers are doubles; a count of milliseconds since the epoch is far below 2^53, so the
    // conversion back loses nothing.
    const auto timestamp = qint64(data.value("timestamp"_L1).toDouble());
    QVERIFY2(timestamp >= before && timestamp <= after, qPrintable(QString::number(timestamp)));
}

void TestWindowState::leavingForTheBackgroundFlushesReadReports()
{
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    m_f->addConversation(u"b"_s);
    store.initMessageListeners();
    const IsoDateTime seen = IsoDateTime::fromDateTime(QDateTime::currentDateTimeUtc());
    // A report is left waiting for each of two conversations, and neither conversation is opened.
    m_f->reads.markVisible(u"i_a"_s, seen, 0, u"m_a"_s);
    m_f->reads.markVisible(u"i_b"_s, seen, 0, u"m_b"_s);

    perform(u"blur"_s);

    // Every conversation's reports, not only the open one's.
    QTRY_COMPARE(m_f->routes.requestBodies(kWindowStateReadPath).size(), 2);
}

void TestWindowState::openingAndLeavingAConversationReportTheView()
{
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    m_f->addConversation(u"b"_s);
    store.initMessageListeners();

    store.setCurrentConversation(*store.getConversation(u"i_a"_s));
    store.resetCurrentConversation();
    store.resetCurrentConversation(); // nothing open: nothing to report
    perform(u"minimize"_s);
    // Opened behind a minimised window: not viewed yet.
    store.setCurrentConversation(*store.getConversation(u"i_b"_s));
    // The return reports whichever conversation is open by then, so i_b gets its first "true"
    // here.
    perform(u"restore"_s);

    QCOMPARE(m_f->frames(),
             (QStringList{u"conversationView i_a true"_s, u"conversationView i_a false"_s, u"clientStatus background"_s,
                          u"clientStatus foreground"_s, u"conversationView i_b true"_s}));
}

void TestWindowState::backInTheBackgroundBeforeTheReloadEnds()
{
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    store.initMessageListeners();
    store.setCurrentConversation(*store.getConversation(u"i_a"_s));
    perform(u"minimize"_s);
    // Set after the first minimise has settled, so that the delay holds up the reload on return
    // long enough for the second minimise to land inside it.
    m_f->routes.setDelay(kWindowStateListPath, 150ms);

    m_window->setMinimized(false);
    m_window->fireRestore();
    // The reload must be under way as soon as the event returns; otherwise the minimise below
    // wouldn't interrupt anything.
    QVERIFY(store.isRefreshingOnForeground());
    m_window->setMinimized(true);
    m_window->fireMinimize();
    QTRY_VERIFY(!store.isRefreshingOnForeground());
    // Leaves time for a late foreground frame to arrive and for several window checks to run
    // before the frames are compared.
    QTest::qWait(120);

    // The server's last word is the background: no foreground frame after it.
    QCOMPARE(m_f->frames(),
             (QStringList{u"conversationView i_a true"_s, u"clientStatus background"_s, u"conversationView i_a false"_s,
                          u"clientStatus background"_s, u"conversationView i_a false"_s}));
    QVERIFY(store.isAppInBackground());
}

void TestWindowState::failedReloadSendsNoForegroundFrame()
{
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    store.initMessageListeners();
    store.setCurrentConversation(*store.getConversation(u"i_a"_s));
    m_f->routes.failWith(kWindowStateListPath, 500, u"服务器错误"_s);

    perform(u"minimize"_s);
    perform(u"restore"_s);

    QCOMPARE(m_f->frames(), (QStringList{u"conversationView i_a true"_s, u"clientStatus background"_s,
                                         u"conversationView i_a false"_s}));
    // The store counts itself as in the foreground although the server was not told: the failed
    // reload holds back the frames, not the local state.
    QVERIFY(!store.isAppInBackground());
    QVERIFY(!store.isRefreshingOnForeground());

    // The next change of state tries again.
    m_f->routes.clearScript(kWindowStateListPath);
    // A focus alone would change nothing, since the store is already in the foreground; the blur
    // makes the next focus a real return.
    perform(u"blur"_s);
    perform(u"focus"_s);
    // Skips the three frames compared above.
    QCOMPARE(m_f->frames().mid(3), (QStringList{u"clientStatus background"_s, u"conversationView i_a false"_s,
                                                u"clientStatus foreground"_s, u"conversationView i_a true"_s}));
}

void TestWindowState::signOutDuringTheReloadSendsNoForegroundFrame()
{
    ChatProvider &store = *m_f->store;
    store.initMessageListeners();
    perform(u"minimize"_s);
    m_f->routes.setDelay(kWindowStateListPath, 150ms);
    m_window->setMinimized(false);
    // Fired directly so that clear() below falls within the delayed reload.
    m_window->fireRestore();

    store.clear(); // the reload belongs to the user who signed out
    QTRY_VERIFY(!store.isRefreshingOnForeground());
    QTest::qWait(60);

    QCOMPARE(m_f->frames(), QStringList{u"clientStatus background"_s});
}

void TestWindowState::foregroundReloadMergesTheOpenConversation()
{
    ChatProvider &store = *m_f->store;
    m_f->addConversation(u"a"_s);
    // The first message is 30 seconds old and the second, sent 10 seconds later, 20 seconds old:
    // both lie in the past and their order is fixed.
    const QDateTime sent = QDateTime::currentDateTimeUtc().addSecs(-30);
    m_f->routes.model().addTextMessage(u"i_a"_s, u"u_peer"_s, u"before"_s, IsoDateTime::fromDateTime(sent));
    store.initMessageListeners();
    store.setCurrentConversation(*store.getConversation(u"i_a"_s));
    runTask(store.loadMessages(u"i_a"_s));
    // One message is held before leaving, so two after the return show that the reload added to
    // the list and did not replace it.
    QCOMPARE(store.messages(u"i_a"_s).size(), 1);
    perform(u"minimize"_s);
    m_f->routes.model().addTextMessage(u"i_a"_s, u"u_peer"_s, u"while away"_s,
                                       IsoDateTime::fromDateTime(sent.addSecs(10)));

    perform(u"restore"_s);

    const QList<MessageModel> held = store.messages(u"i_a"_s);
    QCOMPARE(held.size(), 2);
    // The newer message comes first in the held list.
    QCOMPARE(held.constFirst().content.value("text"_L1).toString(), u"while away"_s);
}

void TestWindowState::rewiringHearsEachEventOnce()
{
    // No periodic checks: every query comes from a wiring or an event.
    ChatProviderTimings timings = WindowStateFixture::quickTimings();
    timings.windowCheckInterval = 1h;
    // Replaces the fixture from init(), which was never wired and so has asked the window nothing;
    // the query count still starts at zero.
    m_f = std::make_unique<WindowStateFixture>();
    QVERIFY(m_f->start(m_window.get(), timings));
    ChatProvider &store = *m_f->store;
    store.initMessageListeners();
    store.initMessageListeners();            // a new sign-in in the same process
    // A check asks two questions, so two wirings make 2 × 2 = 4.
    QTRY_COMPARE(m_window->queryCount(), 4); // each wiring checks the window once

    m_window->fireFocus(); // one verification, two questions
    QTest::qWait(60);

    // 4 + 2 = 6. If the first wiring still listened as well, the focus would be verified twice and
    // the count would reach 8.
    QCOMPARE(m_window->queryCount(), 6);
}

void TestWindowState::disposeStopsTheWindowChecks()
{
    ChatProvider &store = *m_f->store;
    store.initMessageListeners();
    // Four queries are two checks of two questions: the one made by the wiring and at least one
    // from the timer.
    QTRY_VERIFY(m_window->queryCount() >= 4); // checks run on their own
    store.dispose();
    QTest::qWait(40); // a check under way ends
    const int asked = m_window->queryCount();

    m_window->setMinimized(true);
    // State and event both change after dispose(), so a listener or a timer still running would
    // show up as a new query or a frame.
    m_window->fireMinimize();
    QTest::qWait(120);

    QCOMPARE(m_window->queryCount(), asked);
    QVERIFY(m_f->frames().isEmpty());
}

void TestWindowState::windowThatCannotAnswerChangesNothing()
{
    ChatProvider &store = *m_f->store;
    // Set before the wiring, so that its first check fails as well.
    m_window->setQueryFailure(u"no main window"_s);
    store.initMessageListeners();
    // Would send the app to the background if the window could answer.
    m_window->setVisible(false);
    QTest::qWait(120);
    QVERIFY(!store.isAppInBackground());

    m_window->setQueryFailure(std::nullopt); // the next check asks again
    // The window is still hidden, so the first check that gets an answer moves the store to the
    // background; this also shows that the failed checks did not end the periodic ones.
    QTRY_VERIFY(store.isAppInBackground());
    QTRY_COMPARE(m_f->frames(), QStringList{u"clientStatus background"_s});
}

BREVANT_TEST_MAIN(TestWindowState)
#include "tst_window_state.moc"
