/*
 * Drives CustomNavigator against a real window with a root navigator, a call overlay and a wide
 * page whose detail panel has its own navigator. CustomNavigator::of() acts on the navigator
 * behind the desktop key while that one is mounted, and on the root otherwise, so many tests run
 * in both layouts. They push and pop through CustomNavigator, then read route names and pages from
 * NavigatorState and compare them with the QML StackView. Pushes and dialogs return a task that
 * settles when the page or dialog goes; a test keeps the task, acts, and then collects the value
 * with runTask(). init() loads a new scene, and cleanup() removes the desktop key along with it.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/overlay_layer.h"
#include "core/routes/app_routes.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The root view's layers as the application mounts them, and a wide home
// page whose detail panel has a navigator of its own.
const auto kNavigatorScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 800
    height: 600
    visible: true

    property alias root: rootNavigator
    property alias callLayer: callLayer
    property Component widePage: Component {
        Item {
            property alias detail: detail

            AppNavigator {
                id: detail
                x: 250
                width: parent.width - 250
                height: parent.height
                navigatorKey: NavigatorKey {}
                initialRoute: "/empty"
                animated: false
            }
        }
    }

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        navigatorKey: CustomNavigator.navigatorKeyMobile
        initialRoute: "/splash"
    }

    OverlayLayer {
        id: callLayer
        anchors.fill: parent
        overlayKey: CustomNavigator.callOverlayKey

        Item {
            objectName: "callView"
        }
    }
}
)"_L1;

// Content for the overlay tests. Its fixed size decides which clicks hit it, and accept() gives
// C++ a way to close the dialog from inside with a value.
const auto kDialogContent = R"(
import QtQuick
import Brevant

Rectangle {
    width: 200
    height: 100
    function accept() { ModalRoute.close("accepted") }
}
)"_L1;

// Tests the QML type of a page by the start of its class name, because the engine can add a suffix
// such as _QMLTYPE_3 to it. A null page gives false. A type whose longer name starts the same way
// would match too.
bool isA(const QQuickItem *page, const char *type)
{
    return page && QByteArray(page->metaObject()->className()).startsWith(type);
}

} // namespace

// Qt Test calls init() and cleanup() around each test and also around each data row, so a row
// never sees the routes that another one pushed.
class TestCustomNavigator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialRouteNames_data();
    void initialRouteNames();
    void navigatorsStartWithTheirInitialRoutes();
    void pushesGoToTheDetailPanelOnlyWhileItIsMounted();
    void popNeverRemovesTheFirstRoute();
    void popAllEmptiesOnlyTheCurrentNavigator();
    void pushNamedAndRemoveUntil_data();
    void pushNamedAndRemoveUntil();
    void unknownNamesShowEmptyView_data();
    void unknownNamesShowEmptyView();
    void theResultReachesTheAwaitingCaller_data();
    void theResultReachesTheAwaitingCaller();
    void qmlCallersGetTheResultThroughThen();
    void aQmlCallerWhoseEngineIsGoneIsNotCalled();
    void withoutANavigatorNothingHappens();
    void callOverlayDialog_data();
    void callOverlayDialog();
    void callOverlayDialogWithoutTheLayer();

private:
    // Pushes the wide home page on the root and installs its detail panel's key.
    NavigatorState *enterWideLayout();
    // The root's state whatever the layout, unlike CustomNavigator::of(), which may lead to the
    // detail panel.
    NavigatorState *root() const;
    // The component belongs to the window, so callers do not delete it.
    QQmlComponent *component(QLatin1StringView qml);

    // Owns the engine and window of the running test. One test resets it and another closes its
    // window before cleanup() runs, so resetting again has to be harmless.
    QmlScene m_scene;
};

// If the scene does not load, Qt Test skips the test itself, so the tests can count on having a
// window.
void TestCustomNavigator::init()
{
    QVERIFY2(m_scene.load(kNavigatorScene), qPrintable(m_scene.errorString()));
}

void TestCustomNavigator::cleanup()
{
    // The key is static and outlives the scene. It is cleared before the scene goes, so that the
    // next test does not start with the key of a destroyed panel.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    m_scene.reset();
}

// Goes from the window's `root` alias to the QML item and on to its C++ state, anew on each call.
// It needs the window to be open.
NavigatorState *TestCustomNavigator::root() const
{
    return m_scene.window()
        ->property("root")
        .value<QQuickItem *>()
        ->property("navigatorState")
        .value<NavigatorState *>();
}

QQmlComponent *TestCustomNavigator::component(QLatin1StringView qml)
{
    auto *made = new QQmlComponent(m_scene.engine(), m_scene.window());
    // The URL is only the base for relative paths and the name in error messages. The text comes
    // from `qml`, and no such file is read.
    made->setData(QByteArray(qml.data(), qml.size()), QUrl(u"file:///brevant-test/component.qml"_s));
    return made;
}

NavigatorState *TestCustomNavigator::enterWideLayout()
{
    auto *widePage = m_scene.window()->property("widePage").value<QQmlComponent *>();
    // The page is pushed before its key is installed, so it lands on the root. It is a component
    // and not a name, and so does not go through the route table.
    CustomNavigator::of().push(QVariant::fromValue(widePage));
    // Pages are indexed from the bottom, so the new one is at depth - 1.
    QQuickItem *page = root()->pageAt(root()->depth() - 1);
    auto *detail = page->property("detail").value<QQuickItem *>()->property("navigatorState").value<NavigatorState *>();
    // From here on CustomNavigator::of() means the panel, while root() still gives the navigator
    // underneath.
    CustomNavigator::setNavigatorKeyDesktop(detail->navigatorKey());
    return detail;
}

// The list is the stack a navigator starts with, bottom first, for a given initialRoute.
void TestCustomNavigator::initialRouteNames_data()
{
    QTest::addColumn<QString>("initialRoute");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a slash and one word gives a blank route below it")
        << u"/splash"_s << QStringList{u"/"_s, u"/splash"_s};
    // Each prefix becomes a route of its own: "/", then "/a", then "/a/b".
    QTest::newRow("deeper names add every prefix") << u"/a/b"_s << QStringList{u"/"_s, u"/a"_s, u"/a/b"_s};
    QTest::newRow("the slash alone") << u"/"_s << QStringList{u"/"_s};
    QTest::newRow("no name means the slash") << QString() << QStringList{u"/"_s};
}

void TestCustomNavigator::initialRouteNames()
{
    QFETCH(QString, initialRoute);
    QFETCH(QStringList, expected);
    QCOMPARE(NavigatorState::initialRouteNames(initialRoute), expected);
}

void TestCustomNavigator::navigatorsStartWithTheirInitialRoutes()
{
    // The scene asks only for "/splash"; the "/" below it comes from initialRouteNames().
    QCOMPARE(routeNames(root()), (QStringList{u"/"_s, u"/splash"_s}));
    // The route list is kept in C++ and the pages in a QML StackView. Checking both depths shows
    // that they agree.
    QCOMPARE(root()->stackView()->property("depth").toInt(), 2);
    QVERIFY(isA(root()->pageAt(0), "EmptyView"));
    // The splash page is recognized by a child object that it contains, so renaming that object
    // breaks this line.
    QVERIFY(root()->pageAt(1)->findChild<QObject *>(u"splashController"_s));
    QCOMPARE(CustomNavigator::rootTopRouteName(), u"/splash"_s);

    // The detail panel starts with two blank pages.
    NavigatorState *detail = enterWideLayout();
    // "/" is a name without a table entry and "/empty" is a route of its own, yet both show the
    // same blank view.
    QCOMPARE(routeNames(detail), (QStringList{u"/"_s, u"/empty"_s}));
    QVERIFY(isA(detail->pageAt(0), "EmptyView"));
    QVERIFY(isA(detail->pageAt(1), "EmptyView"));
}

void TestCustomNavigator::pushesGoToTheDetailPanelOnlyWhileItIsMounted()
{
    // Narrow layout: over the whole window, with the standard transition.
    CustomNavigator::of().pushNamed(AppRoutes::chat());
    QCOMPARE(root()->topRouteName(), AppRoutes::chat());
    // `busy` is true while a StackView transition runs. It is read straight after the push, with
    // no event processing in between, so the transition cannot have ended.
    QVERIFY(root()->stackView()->property("busy").toBool());

    // Wide layout: into the detail panel, without any transition; the root stays.
    NavigatorState *detail = enterWideLayout();
    // Taken after enterWideLayout(), which itself adds a page to the root.
    const int rootDepth = root()->depth();
    QCOMPARE(CustomNavigator::of().navigatorState(), detail);
    CustomNavigator::of().pushNamed(AppRoutes::chat());
    QCOMPARE(routeNames(detail), (QStringList{u"/"_s, u"/empty"_s, u"/chat"_s}));
    QVERIFY(!detail->stackView()->property("busy").toBool());
    QCOMPARE(root()->depth(), rootDepth);

    // A key whose navigator is not mounted (yet) leads back to the root.
    NavigatorKey unmounted;
    CustomNavigator::setNavigatorKeyDesktop(&unmounted);
    CustomNavigator::of().pushNamed(AppRoutes::contacts());
    QCOMPARE(root()->topRouteName(), AppRoutes::contacts());
    // Still "/", "/empty" and "/chat": the push went past the panel.
    QCOMPARE(detail->depth(), 3);

    // Cleared key: the root again.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    CustomNavigator::of().pushNamed(AppRoutes::profile());
    QCOMPARE(root()->topRouteName(), AppRoutes::profile());
}

void TestCustomNavigator::popNeverRemovesTheFirstRoute()
{
    // Takes "/splash" off and leaves the first route alone.
    CustomNavigator::of().pop();
    QCOMPARE(routeNames(root()), QStringList{u"/"_s});
    QQuickItem *first = root()->pageAt(0);

    // Nothing is left to pop, so the call has no effect and its value goes nowhere.
    CustomNavigator::of().pop(u"ignored"_s);
    QCOMPARE(routeNames(root()), QStringList{u"/"_s});
    // The same item as before, so the first page was not removed and built again.
    QCOMPARE(root()->pageAt(0), first);
    QCOMPARE(root()->stackView()->property("depth").toInt(), 1);
    QCOMPARE(root()->stackView()->property("currentItem").value<QQuickItem *>(), first);
}

void TestCustomNavigator::popAllEmptiesOnlyTheCurrentNavigator()
{
    NavigatorState *detail = enterWideLayout();
    const QStringList rootRoutes = routeNames(root());
    CustomNavigator::of().pushNamed(AppRoutes::chat());
    CustomNavigator::of().pushNamed(AppRoutes::chatSingleDetail());

    // The panel held "/", "/empty" and two pushed pages. Everything above the first route goes,
    // and the root keeps its wide page.
    CustomNavigator::of().popAll();
    QCOMPARE(routeNames(detail), QStringList{u"/"_s});
    QCOMPARE(detail->stackView()->property("depth").toInt(), 1);
    QCOMPARE(routeNames(root()), rootRoutes);

    // Leaving the wide layout: the key is cleared first, so popAll empties the root.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    // This also removes the wide page and the panel inside it, so `detail` must not be used from
    // here on.
    CustomNavigator::of().popAll();
    QCOMPARE(routeNames(root()), QStringList{u"/"_s});
    QCOMPARE(root()->stackView()->property("depth").toInt(), 1);
}

// `keep` names the route at which removing stops. An empty text matches none of the routes in
// these rows, so even the first one goes.
void TestCustomNavigator::pushNamedAndRemoveUntil_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("narrow, keep none: the login page alone") << false << QString() << QStringList{u"/login"_s};
    QTest::newRow("wide, keep none: the login page alone in the panel")
        << true << QString() << QStringList{u"/login"_s};
    // The stack is "/", "/splash", "/chat" before the call. "/chat" is removed, "/splash" stops
    // the removal, and "/login" goes on top.
    QTest::newRow("narrow, keep the splash page: login above it")
        << false << u"/splash"_s << QStringList{u"/"_s, u"/splash"_s, u"/login"_s};
}

void TestCustomNavigator::pushNamedAndRemoveUntil()
{
    QFETCH(bool, wide);
    QFETCH(QString, keep);
    QFETCH(QStringList, expected);

    NavigatorState *navigator = wide ? enterWideLayout() : root();
    const QStringList rootBefore = routeNames(root());
    // Only compared in the row that keeps pages. In the other rows this item is removed, and the
    // pointer is not touched again.
    QQuickItem *bottom = navigator->pageAt(0);
    // The task is kept so that the end of the test can see what its caller is told when the page
    // is removed and not popped.
    auto removed = CustomNavigator::of().pushNamed(AppRoutes::chat());

    // No target name is passed: the page that goes on top is "/login".
    CustomNavigator::of().pushNamedAndRemoveUntil([keep](const RouteSettings &route) { return route.name == keep; });

    QCOMPARE(routeNames(navigator), expected);
    QCOMPARE(navigator->stackView()->property("depth").toInt(), expected.size());
    // The page on top is the one "/login" builds.
    const QQmlContext *topContext = qmlContext(navigator->pageAt(navigator->depth() - 1));
    QVERIFY(topContext);
    // The base URL of an item's context is the file it was made from, so this identifies the page
    // without relying on its type name.
    QCOMPARE(topContext->baseUrl(), AppRoutes::buildPage(RouteSettings{AppRoutes::login(), {}}).source.toUrl());
    if (expected.size() > 1) QCOMPARE(navigator->pageAt(0), bottom); // kept pages are not rebuilt
    if (wide) QCOMPARE(routeNames(root()), rootBefore);
    // Whoever awaited a removed page learns it is gone.
    QCOMPARE(runTask(std::move(removed)), QVariant());
}

void TestCustomNavigator::unknownNamesShowEmptyView_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("name");

    QTest::newRow("root, unknown name") << false << u"/no-such-page"_s;
    QTest::newRow("root, the slash") << false << u"/"_s;
    QTest::newRow("detail panel, unknown name") << true << u"/no-such-page"_s;
}

void TestCustomNavigator::unknownNamesShowEmptyView()
{
    QFETCH(bool, wide);
    QFETCH(QString, name);

    NavigatorState *navigator = wide ? enterWideLayout() : root();
    // Pages count from 0, so the depth before the push is the index of the page about to be
    // pushed.
    const int depth = navigator->depth();
    CustomNavigator::of().pushNamed(name, QVariantMap{{u"ignored"_s, 1}});
    // The route keeps the name that was asked for, although the page shown is the empty view.
    QCOMPARE(navigator->topRouteName(), name);
    QVERIFY(isA(navigator->pageAt(depth), "EmptyView"));

    // It pops like any page.
    CustomNavigator::of().pop();
    QCOMPARE(navigator->depth(), depth);
}

void TestCustomNavigator::theResultReachesTheAwaitingCaller_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QVariant>("result");

    QTest::newRow("root, a value") << false << QVariant(42);
    // Popping without a value gives an invalid QVariant, the same as a caller gets whose page was
    // removed.
    QTest::newRow("root, popped without a value") << false << QVariant();
    QTest::newRow("detail panel, a map") << true << QVariant(QVariantMap{{u"picked"_s, u"u1"_s}});
}

void TestCustomNavigator::theResultReachesTheAwaitingCaller()
{
    QFETCH(bool, wide);
    QFETCH(QVariant, result);

    if (wide) enterWideLayout();
    // The push takes effect at once and the task stays open. It settles only with the pop below,
    // so runTask() must not come before that.
    auto pending = CustomNavigator::of().pushNamed(AppRoutes::userSelection(), QVariantMap{{u"users"_s, {}}});
    QCOMPARE(CustomNavigator::of().navigatorState()->topRouteName(), AppRoutes::userSelection());
    CustomNavigator::of().pop(result);
    QCOMPARE(runTask(std::move(pending)), result);
}

// Does from QML what the tests above do from C++: push with a JavaScript object, take the result
// in then(), and pass a JavaScript function as the route test.
void TestCustomNavigator::qmlCallersGetTheResultThroughThen()
{
    QQmlComponent caller(m_scene.engine());
    caller.setData(R"(
import QtQuick
import Brevant
QtObject {
    property var result: "pending"
    function open() { CustomNavigator.of().pushNamed(AppRoutes.editText, {title: "x"}).then(r => result = r) }
    function close() { CustomNavigator.of().pop("saved") }
    function signIn() { CustomNavigator.of().pushNamedAndRemoveUntil(route => route.name === AppRoutes.splash) }
}
)",
                   QUrl(u"file:///brevant-test/caller.qml"_s));
    std::unique_ptr<QObject> object(caller.create());
    QVERIFY2(object, qPrintable(caller.errorString()));

    QMetaObject::invokeMethod(object.get(), "open");
    QCOMPARE(root()->topRouteName(), AppRoutes::editText());
    // The JavaScript object has become a value that converts to a map, so C++ code can read its
    // keys.
    QCOMPARE(root()->routes().last().arguments.toMap().value(u"title"_s), u"x"_s);
    QMetaObject::invokeMethod(object.get(), "close");
    // The callback may run later than the pop, so this waits for it. `result` starts as "pending",
    // which tells a callback that has not run from one that brought a value.
    QTRY_COMPARE(object->property("result"), QVariant(u"saved"_s));

    // A QML route test sees each route's name.
    CustomNavigator::of().pushNamed(AppRoutes::chat());
    // "/chat" is above "/splash" at this point. The JavaScript function rejects the first and
    // accepts the second, which therefore stays under "/login".
    QMetaObject::invokeMethod(object.get(), "signIn");
    QCOMPARE(routeNames(root()), (QStringList{u"/"_s, u"/splash"_s, u"/login"_s}));
}

namespace {
// A Qt message handler is a plain function without a context pointer, so what it records has to be
// kept in a global.
QStringList g_jsLines;
// The handler that was active before. recordJsLines() passes messages on to it, and the test puts
// it back at the end.
QtMessageHandler g_previousHandler = nullptr;

// Records the text of messages in the "js" category and forwards every message, so the normal test
// output is not lost.
void recordJsLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category) == "js") g_jsLines.append(message);
    g_previousHandler(type, context, message);
}
} // namespace

void TestCustomNavigator::aQmlCallerWhoseEngineIsGoneIsNotCalled()
{
    g_jsLines.clear();
    g_previousHandler = qInstallMessageHandler(recordJsLines);
    // A failed check returns from the function at once. The guard restores the handler on that
    // path too, so later tests do not run with this one.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

    QQmlComponent caller(m_scene.engine());
    caller.setData(R"(
import QtQuick
import Brevant
QtObject {
    function open() { CustomNavigator.of().pushNamed(AppRoutes.chat).then(r => console.log("called")) }
}
)",
                   QUrl(u"file:///brevant-test/caller.qml"_s));
    std::unique_ptr<QObject> object(caller.create());
    QVERIFY2(object, qPrintable(caller.errorString()));
    QMetaObject::invokeMethod(object.get(), "open");
    // A C++ caller on the same navigator, to see the routes settle.
    auto cppCaller = CustomNavigator::of().pushNamed(AppRoutes::chat());
    QCOMPARE(root()->topRouteName(), AppRoutes::chat());

    // The navigators go with the engine: both routes settle with none afterwards,
    // and the QML caller's callback, whose engine is gone, is never called.
    object.reset();
    m_scene.reset();
    // The task settles as a result of the teardown and not of a pop, possibly a little later, so
    // the test waits for it.
    QTRY_VERIFY(cppCaller.isReady());
    QCOMPARE(runTask(std::move(cppCaller)), QVariant());
    // That something is not called can only be watched for a while. The wait lets a late callback
    // run before the lines are checked.
    QTest::qWait(50);
    QVERIFY2(!g_jsLines.contains(u"called"_s), qPrintable(g_jsLines.join(u'\n')));
}

void TestCustomNavigator::withoutANavigatorNothingHappens()
{
    // With the window gone no navigator is mounted. of() can still be called, but it has no state
    // behind it.
    m_scene.closeWindow();
    QVERIFY(!CustomNavigator::of().navigatorState());
    QCOMPARE(CustomNavigator::rootTopRouteName(), QString());
    CustomNavigator::of().pop();
    CustomNavigator::of().popAll();
    // Without a navigator a push settles with none. If its task stayed open, a caller awaiting it
    // would never go on.
    QCOMPARE(runTask(CustomNavigator::of().pushNamed(AppRoutes::chat())), QVariant());
    QCOMPARE(runTask(CustomNavigator::of().pushNamedAndRemoveUntil({})), QVariant());
}

// `tapBarrier` says whether the test clicks beside the dialog. `expected` is what the caller gets,
// which is "accepted" unless the tap itself closed the dialog.
void TestCustomNavigator::callOverlayDialog_data()
{
    QTest::addColumn<bool>("barrierDismissible");
    QTest::addColumn<bool>("tapBarrier");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("barrier tap dismisses with none") << true << true << QVariant();
    QTest::newRow("the content closes with its value") << true << false << QVariant(u"accepted"_s);
    QTest::newRow("a barrier that may not dismiss ignores the tap") << false << true << QVariant(u"accepted"_s);
}

void TestCustomNavigator::callOverlayDialog()
{
    QFETCH(bool, barrierDismissible);
    QFETCH(bool, tapBarrier);
    QFETCH(QVariant, expected);

    auto *layer = m_scene.window()->property("callLayer").value<OverlayLayer *>();
    QVERIFY(CustomNavigator::isCallOverlayMounted());
    // The layer already holds the call view from the scene, so the dialog is counted on top of it,
    // and at the end exactly these entries have to be left.
    const QList<QQuickItem *> initial = layer->entries();

    auto pending = CustomNavigator::showCallOverlayDialog(component(kDialogContent), barrierDismissible);
    QCOMPARE(layer->entries().size(), initial.size() + 1);
    QQuickItem *dialog = layer->entries().last();
    // A QPointer becomes null when its item is destroyed, which the last check waits for. A plain
    // pointer could not show that.
    QPointer<QQuickItem> content = dialog->property("content").value<QQuickItem *>();
    QVERIFY(content);

    if (tapBarrier) {
        // The window is 800 by 600 and the content 200 by 100. In the middle it covers x from 300
        // to 500 and y from 250 to 350, so (10, 10) hits the barrier and (400, 300) hits the
        // content.
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
        // A tap on the dialog itself never reaches the barrier.
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(400, 300));
    }
    // False only when the tap was allowed to dismiss. In the other two rows the dialog must still
    // be open, and the content closes it.
    if (!barrierDismissible || !tapBarrier) {
        QCOMPARE(layer->entries().size(), initial.size() + 1);
        QMetaObject::invokeMethod(content, "accept");
    }

    QCOMPARE(runTask(std::move(pending)), expected);
    QCOMPARE(layer->entries(), initial);
    // The content may be destroyed a little after the result has arrived, so this waits instead of
    // checking once.
    QTRY_VERIFY(!content);
}

void TestCustomNavigator::callOverlayDialogWithoutTheLayer()
{
    // Deleting the layer unmounts it from its key while the rest of the scene stays, which sets
    // this case apart from a closed window.
    delete m_scene.window()->property("callLayer").value<OverlayLayer *>();
    QVERIFY(!CustomNavigator::isCallOverlayMounted());

    // There is no layer to show the dialog in, so the task settles with none and does not wait for
    // an answer that nobody can give.
    auto pending = CustomNavigator::showCallOverlayDialog(component(kDialogContent));
    QCOMPARE(runTask(std::move(pending)), QVariant());
}

BREVANT_TEST_MAIN(TestCustomNavigator)
#include "tst_custom_navigator.moc"
