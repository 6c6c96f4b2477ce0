/*
 * Opens the text editor page in a real window and drives it with mouse and keyboard, then compares
 * what reached the save function with what happened to the route. init() builds a signed-in
 * session and a SaveRecorder; open() pushes the page and stores the earlier depth in m_baseDepth,
 * which page() and the lookups built on it depend on, so open() comes before any of them. Script
 * savers see the recorder as `r`. The task from open() stays pending while the page is up, and
 * runTask() on it yields the value the page was popped with.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/route_completion.h"
#include "core/routes/app_routes.h"
#include "features/profile/value_saved_callback.h"
#include "home_session_fixture.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QCoro/QCoroQmlTask>
#include <QCoroTimer>
#include <QDir>
#include <QJSEngine>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kEditProfilePath = u"user/updateProfile"_s;

// Creates the directory on each call; mkpath also succeeds when it already exists, so the tests
// that save pictures need no set order.
QString shotsDir()
{
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    return shots;
}
} // namespace

// What a caller's script sees: it records each text it is asked to save and
// can hold a promise's resolve function for the test to call later.
class SaveRecorder : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void record(const QString &text) { texts.append(text); }
    // Keeps the resolve function after the promise's executor has returned, so the test decides
    // when the save is answered and with what.
    Q_INVOKABLE void hold(const QJSValue &resolve) { held = resolve; }
    // A C++ service's answer as QML gets it: a task that yields `saved` a little later.
    Q_INVOKABLE QCoro::QmlTask saveLater(const QString &text, bool saved)
    {
        // Recorded before the task starts, so the text can be checked while the answer is still
        // pending.
        record(text);
        return answerLater(saved);
    }

    QStringList texts;
    // Undefined until a script calls hold(), so isCallable() tells a test that the saver has run
    // and its promise is waiting.
    QJSValue held;

private:
    // Static, so the coroutine uses nothing of the recorder once it is suspended; `saved` is
    // copied into its frame.
    static QCoro::Task<QVariant> answerLater(bool saved)
    {
        // The timer lives in the coroutine frame and survives the suspension. It repeats, but the
        // coroutine resumes at the first timeout and destroys it on finishing.
        QTimer timer;
        timer.start(5ms);
        co_await timer;
        co_return QVariant(saved);
    }
};

// The text editor on its route: the caller's title, hint and limits, and
// "完成", which trims the text, waits for the caller's save function (a
// script function answering a boolean, a promise or a task, or a C++
// function) and closes the page with true only when that saved it.
class TestEditTextPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageShowsTheCallersTexts();
    void scriptAnswerDecidesWhetherThePageCloses_data();
    void scriptAnswerDecidesWhetherThePageCloses();
    void savingAProfileFieldOnTheServer_data();
    void savingAProfileFieldOnTheServer();
    void fieldKeepsItsLimits_data();
    void fieldKeepsItsLimits();
    void pressesWhileSavingAreIgnored();
    void answerAfterBackPopsNothing();

private:
    // Pushes "/edit-text" with `arguments` on the root navigator.
    QCoro::Task<QVariant> open(const QVariantMap &arguments);
    // The script function `source` evaluates to, given the recorder as `r`.
    QJSValue scriptSaver(const QString &source);
    QVariantMap nicknameArguments(const QVariant &onValueSaved) const;
    QQuickItem *page() const;
    QQuickItem *doneButton() const { return itemNamed(page(), u"appBarTextAction"_s); }
    QQuickItem *editor() const { return itemNamed(page(), u"fieldEditor"_s); }
    QString fieldText() const { return itemNamed(page(), u"editTextField"_s)->property("text").toString(); }
    void click(QQuickItem *target);
    void pressDone() { click(doneButton()); }
    int depth() const { return m_fixture->rootNavigator()->depth(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_fixture;
    std::unique_ptr<SaveRecorder> m_recorder;
    // The depth before the push, which is also the zero-based index of the pushed page: over a
    // single page it is 1, so pageAt(1) is the editor and depth() is 2 while the editor is open.
    int m_baseDepth = 0;
};

void TestEditTextPage::initTestCase()
{
    // Done once, before init() creates the first session fixture.
    useTestSettings(m_settingsDir.path(), u"tst_edit_text_page"_s);
    RouteCompletion::ensureQmlTaskTypes();
}

void TestEditTextPage::init()
{
    // Qt Test runs init() before each data row too, so a row starts without the texts, server
    // replies or open pages of the row before it.
    m_fixture = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signIn();
    QTRY_VERIFY(m_fixture->auth->isLoggedIn());
    m_recorder = std::make_unique<SaveRecorder>();
    // The recorder has no parent, so wrapping it with newQObject() would otherwise let the script
    // engine's garbage collector delete an object that m_recorder also deletes.
    QQmlEngine::setObjectOwnership(m_recorder.get(), QQmlEngine::CppOwnership);
}

void TestEditTextPage::cleanup()
{
    // The fixture holds the scene with the script engine, so it goes first: functions that
    // captured the recorder are gone before the recorder is.
    m_fixture.reset();
    m_recorder.reset();
}

QCoro::Task<QVariant> TestEditTextPage::open(const QVariantMap &arguments)
{
    NavigatorState *root = m_fixture->rootNavigator();
    // Read before the push; taken afterwards, it would already count the new page and page() would
    // look one index too high.
    m_baseDepth = root->depth();
    auto result = CustomNavigator::of().pushNamed(AppRoutes::editText(), arguments);
    // Waits for the new depth and for the StackView to stop being busy, since a click aimed during
    // the transition could miss a moving item. QVERIFY can't be used in a function that returns a
    // value, so a timeout is recorded with qFail and the task is still returned.
    if (!QTest::qWaitFor(
            [this, root] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }))
        QTest::qFail("the page did not open", __FILE__, __LINE__);
    return result;
}

QJSValue TestEditTextPage::scriptSaver(const QString &source)
{
    QQmlEngine *engine = m_fixture->scene.engine();
    // For the source `text => true` this evaluates `(function (r) { return text => true; })`. The
    // outer parentheses make it an expression, and calling it binds `r` in a closure instead of a
    // global.
    const QJSValue factory = engine->evaluate(u"(function (r) { return "_s + source + u"; })"_s);
    return factory.call({engine->newQObject(m_recorder.get())});
}

QVariantMap TestEditTextPage::nicknameArguments(const QVariant &onValueSaved) const
{
    // The initial value has two spaces on either side of two characters, 6 in total, so tests can
    // tell the raw text from the trimmed one. Callers replace single entries with insert() when
    // they need other limits.
    return {{u"title"_s, u"设置昵称"_s},
            {u"initialValue"_s, u"  李雷  "_s},
            {u"hintText"_s, u"请输入昵称"_s},
            {u"maxLength"_s, 20},
            {u"onValueSaved"_s, onValueSaved}};
}

QQuickItem *TestEditTextPage::page() const
{
    NavigatorState *root = m_fixture->rootNavigator();
    return root->pageAt(m_baseDepth);
}

void TestEditTextPage::click(QQuickItem *target)
{
    // A failure here returns from click() alone; the calling test carries on with its next
    // statement.
    QVERIFY(target && target->isVisible());
    // The click goes to the window at the item's centre in scene coordinates, so the scene's own
    // hit testing delivers it. An unscaled 80×40 item at (300, 10) is clicked at (340, 30).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_fixture->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestEditTextPage::pageShowsTheCallersTexts()
{
    auto result = open(nicknameArguments(QVariant::fromValue(scriptSaver(u"text => true"_s))));
    QCOMPARE(itemNamed(page(), u"appBarTitle"_s)->property("text").toString(), u"设置昵称"_s);
    QCOMPARE(doneButton()->property("text").toString(), u"完成"_s);
    QVERIFY(doneButton()->isEnabled());
    QCOMPARE(fieldText(), u"  李雷  "_s);
    // The counter includes the outer spaces: 2 + 2 + 2 characters give 6 of 20.
    QCOMPARE(itemNamed(page(), u"fieldCounter"_s)->property("text").toString(), u"6/20"_s);
    // The field has the keyboard as soon as the page is open.
    QTRY_VERIFY(m_fixture->scene.window()->activeFocusItem() == editor());

    // Emptied, it shows the hint; assistive technology reads the field by it.
    QMetaObject::invokeMethod(editor(), "selectAll");
    QTest::keyClick(m_fixture->scene.window(), Qt::Key_Delete);
    QCOMPARE(fieldText(), QString());
    QQuickItem *hint = itemNamed(page(), u"fieldHint"_s);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->property("text").toString(), u"请输入昵称"_s);
    const QStringList entries = accessibleEntries(m_fixture->scene.window());
    // An entry is the numeric accessible role, a colon and the text. The whole list is printed on
    // failure, which shows what the field was announced as instead.
    QVERIFY2(entries.contains(u"%1:请输入昵称"_s.arg(int(QAccessible::EditableText))), qPrintable(entries.join(u'\n')));

    QmlScene::typeText(m_fixture->scene.window(), u"韩梅梅"_s);
    QVERIFY(m_fixture->scene.window()->grabWindow().save(QDir(shotsDir()).filePath(u"edit-text41.png"_s)));
    CustomNavigator::of().pop();
    // pop() without a value ends the route with an invalid QVariant, which a caller can tell apart
    // from the true of a finished save.
    QVERIFY(!runTask(std::move(result)).isValid());
    QVERIFY(m_recorder->texts.isEmpty());
}

void TestEditTextPage::scriptAnswerDecidesWhetherThePageCloses_data()
{
    // Each saver records its text before it answers, throws or rejects, so the test can wait for
    // the call in the same way whatever the outcome.
    QTest::addColumn<QString>("saver");
    QTest::addColumn<bool>("closes");

    QTest::newRow("true closes") << u"text => { r.record(text); return true; }"_s << true;
    QTest::newRow("false stays") << u"text => { r.record(text); return false; }"_s << false;
    QTest::newRow("no answer stays") << u"text => { r.record(text); }"_s << false;
    // 1 is truthy in script but is not the boolean true, so it must not count as saved; the "yes"
    // row checks the same rule for a promise's value.
    QTest::newRow("a truthy non-boolean stays") << u"text => { r.record(text); return 1; }"_s << false;
    QTest::newRow("a throw stays") << u"text => { r.record(text); throw new Error(\"网络错误\"); }"_s << false;
    QTest::newRow("promise of true closes")
        << u"text => new Promise(resolve => { r.record(text); resolve(true); })"_s << true;
    QTest::newRow("promise of false stays")
        << u"text => new Promise(resolve => { r.record(text); resolve(false); })"_s << false;
    QTest::newRow("promise of a truthy non-boolean stays")
        << u"text => new Promise(resolve => { r.record(text); resolve(\"yes\"); })"_s << false;
    QTest::newRow("rejected promise stays")
        << u"text => { r.record(text); return Promise.reject(new Error(\"网络错误\")); }"_s << false;
    QTest::newRow("a C++ task of true closes") << u"text => r.saveLater(text, true)"_s << true;
    QTest::newRow("a C++ task of false stays") << u"text => r.saveLater(text, false)"_s << false;
}

void TestEditTextPage::scriptAnswerDecidesWhetherThePageCloses()
{
    QFETCH(QString, saver);
    QFETCH(bool, closes);

    auto result = open(nicknameArguments(QVariant::fromValue(scriptSaver(saver))));
    pressDone();
    // The saver got the trimmed text, once.
    QTRY_COMPARE(m_recorder->texts, QStringList{u"李雷"_s});
    if (closes) {
        // runTask() waits for the route's task, which ends when the page is popped, so the depth
        // can be compared right after it.
        QCOMPARE(runTask(std::move(result)), QVariant(true));
        QCOMPARE(depth(), m_baseDepth);
        return;
    }
    // Open as it was, "完成" usable again.
    QTRY_VERIFY(page() && doneButton()->isEnabled());
    QCOMPARE(depth(), m_baseDepth + 1);
    // A pending task shows that the route has not been given a result, beyond the page merely
    // still being there.
    QVERIFY(!result.isReady());
    // Trimming applies to the text handed to the saver; the field keeps the spaces the user sees.
    QCOMPARE(fieldText(), u"  李雷  "_s);
    // A second press proves that the button works again after the failed save, not just that it
    // looks enabled; the saver is then called a second time.
    pressDone();
    QTRY_COMPARE(m_recorder->texts.size(), 2);
    // Nothing outlives the test's engine.
    QTRY_VERIFY(doneButton()->isEnabled());
}

void TestEditTextPage::savingAProfileFieldOnTheServer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("replyCode");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("closes");

    QTest::newRow("the trimmed nickname is saved") << u"  韩梅梅 "_s << 200 << u"韩梅梅"_s << true;
    // Three spaces trim to nothing, and that empty text is sent and stored as the nickname instead
    // of being refused.
    QTest::newRow("only spaces save an empty text") << u"   "_s << 200 << QString() << true;
    QTest::newRow("a refusal keeps the editor open") << u"韩梅梅"_s << 500 << u"韩梅梅"_s << false;
}

// The profile editor's save function: the session's profile update with the one field.
void TestEditTextPage::savingAProfileFieldOnTheServer()
{
    QFETCH(QString, typed);
    QFETCH(int, replyCode);
    QFETCH(QString, sent);
    QFETCH(bool, closes);

    // A reply is set up for the refused row alone; the 200 rows use the answer the fixture's
    // server already gives.
    if (replyCode != 200)
        m_fixture->server.on(u"POST"_s, kEditProfilePath, FakeResponse::envelope(replyCode, u"昵称不可用"_s));
    AuthProvider *auth = m_fixture->auth.get();
    // The callback captures a plain pointer to the provider, which m_fixture keeps until
    // cleanup(). It passes updateProfile()'s task on without being a coroutine itself, so its
    // capture is not needed once the call has returned.
    const ValueSavedCallback saveNickname([auth](QVariant value) -> QCoro::Task<bool> {
        return auth->updateProfile(ProfileUpdate{.nickname = value.toString()});
    });
    auto result = open(nicknameArguments(QVariant::fromValue(saveNickname)));
    // Selects the initial nickname so that typing replaces it instead of adding to it.
    QMetaObject::invokeMethod(editor(), "selectAll");
    QmlScene::typeText(m_fixture->scene.window(), typed);
    pressDone();

    // One press must give exactly one request; the wait is needed because the request goes out
    // asynchronously.
    QTRY_COMPARE(m_fixture->server.requestsTo(kEditProfilePath).size(), 1);
    const QJsonObject body = m_fixture->server.requestsTo(kEditProfilePath).constFirst().json().toObject();
    QCOMPARE(body.value(u"nickname"_s).toString(), sent);
    // An absent or null signature passes and an empty string does not: the update names the
    // nickname alone.
    QVERIFY(!body.contains(u"signature"_s) || body.value(u"signature"_s).isNull());
    if (closes) {
        QCOMPARE(runTask(std::move(result)), QVariant(true));
        QCOMPARE(m_fixture->auth->currentUser()->nickname, sent);
        return;
    }
    QTRY_VERIFY(page() && doneButton()->isEnabled());
    QCOMPARE(depth(), m_baseDepth + 1);
    QCOMPARE(fieldText(), typed);
    // The message from the refusing envelope has to arrive in the provider's error state, while
    // the typed text stays in the field.
    QCOMPARE(m_fixture->auth->errorMessage(), std::optional<QString>(u"昵称不可用"_s));
}

void TestEditTextPage::fieldKeepsItsLimits_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // The typed text is ten characters twice plus one more, 21 in total, and the last one is
    // dropped.
    QTest::newRow("20 characters fit, the 21st is refused")
        << 20 << 1 << u"一二三四五六七八九十一二三四五六七八九十多"_s << u"一二三四五六七八九十一二三四五六七八九十"_s;
    QTest::newRow("one line takes no line break") << 50 << 1 << u"上\n下"_s << u"上下"_s;
    QTest::newRow("three lines take line breaks") << 50 << 3 << u"上\n下"_s << u"上\n下"_s;
    // The line break counts as a character: "ab", the break and "cd" make 5, so "e" and "f" are
    // refused.
    QTest::newRow("several lines keep the limit too") << 5 << 3 << u"ab\ncdef"_s << u"ab\ncd"_s;
}

void TestEditTextPage::fieldKeepsItsLimits()
{
    QFETCH(int, maxLength);
    QFETCH(int, maxLines);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    // This saver returns undefined, which doesn't count as saved, so the page stays open after
    // "完成" for the picture at the end.
    QVariantMap arguments = nicknameArguments(QVariant::fromValue(scriptSaver(u"text => { r.record(text); }"_s)));
    arguments.insert(u"initialValue"_s, QString());
    arguments.insert(u"maxLength"_s, maxLength);
    arguments.insert(u"maxLines"_s, maxLines);
    auto result = open(arguments);
    QTRY_VERIFY(m_fixture->scene.window()->activeFocusItem());
    const QStringList lines = typed.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Breaks are sent as Return presses between the pieces, as a user would enter them: "上\n下"
        // becomes 上, Return, 下.
        if (i > 0) QTest::keyClick(m_fixture->scene.window(), Qt::Key_Return);
        QmlScene::typeText(m_fixture->scene.window(), lines.at(i));
    }
    QCOMPARE(fieldText(), kept);
    QCOMPARE(itemNamed(page(), u"fieldCounter"_s)->property("text").toString(),
             u"%1/%2"_s.arg(kept.size()).arg(maxLength));
    // Enter in one line does not save: only "完成" does.
    QVERIFY(m_recorder->texts.isEmpty());
    pressDone();
    // No row's kept text begins or ends with white space, so trimming leaves it unchanged and it
    // can be compared directly.
    QTRY_COMPARE(m_recorder->texts, QStringList{kept});
    if (maxLines == 1) return;
    QVERIFY(m_fixture->scene.window()->grabWindow().save(QDir(shotsDir()).filePath(u"edit-text41-lines.png"_s)));
}

void TestEditTextPage::pressesWhileSavingAreIgnored()
{
    auto result = open(nicknameArguments(
        QVariant::fromValue(scriptSaver(u"text => new Promise(resolve => { r.record(text); r.hold(resolve); })"_s))));
    pressDone();
    // Once the resolve function is held, the save has started and can't finish until the test
    // calls it.
    QTRY_VERIFY(m_recorder->held.isCallable());
    QVERIFY(!doneButton()->isEnabled());
    pressDone();
    // Calls the controller directly, past the disabled button, so the check also covers a save
    // that doesn't come from a click.
    QMetaObject::invokeMethod(itemNamed(page(), u"editTextController"_s), "save", Q_ARG(QString, u"again"_s));
    QCOMPARE(m_recorder->texts.size(), 1);

    m_recorder->held.call({false});
    QTRY_VERIFY(doneButton()->isEnabled());
    // Drops the first resolve function. Otherwise the next wait would pass at once with the old
    // one, and calling it would do nothing because its promise is already settled.
    m_recorder->held = QJSValue();
    pressDone();
    QTRY_VERIFY(m_recorder->held.isCallable());
    m_recorder->held.call({true});
    QCOMPARE(runTask(std::move(result)), QVariant(true));
    // Two texts: the first press and the one after the false answer. The press and the direct call
    // made during the first save added none.
    QCOMPARE(m_recorder->texts.size(), 2);
    QCOMPARE(depth(), m_baseDepth);
}

// A save that answers after the user went back closes nothing else.
void TestEditTextPage::answerAfterBackPopsNothing()
{
    auto result = open(nicknameArguments(
        QVariant::fromValue(scriptSaver(u"text => new Promise(resolve => { r.record(text); r.hold(resolve); })"_s))));
    pressDone();
    QTRY_VERIFY(m_recorder->held.isCallable());
    // Leaves while the save is still waiting, so the route ends with no value before the answer
    // exists.
    click(itemNamed(page(), u"appBarBackButton"_s));
    QVERIFY(!runTask(std::move(result)).isValid());
    QCOMPARE(depth(), m_baseDepth);

    m_recorder->held.call({true});
    // Promise reactions run in order: once this one has, the save's answer has arrived.
    m_fixture->scene.engine()
        ->evaluate(u"(r => Promise.resolve().then(() => r.record(\"after\")))"_s)
        .call({m_fixture->scene.engine()->newQObject(m_recorder.get())});
    // The saver's own text and "after" make two; at that point the late true has had its chance to
    // act.
    QTRY_COMPARE(m_recorder->texts.size(), 2);
    QCOMPARE(depth(), m_baseDepth);
    // Checks the page beneath by name as well, which a late pop would have taken away.
    QCOMPARE(m_fixture->rootNavigator()->topRouteName(), AppRoutes::empty());
}

BREVANT_TEST_MAIN(TestEditTextPage)
#include "tst_edit_text_page.moc"
