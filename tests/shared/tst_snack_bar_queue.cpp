/*
 * Checks a queue that shows one snack bar at a time above the pages of a navigator. The scene
 * nests one navigator in a page over another and adds an item outside every overlay layer, so that
 * each kind of context can be passed to show(). Every test gets a queue of its own with a short
 * display time, and looks both at current(), which is what the queue regards as shown, and at the
 * items still attached to the root layer. The two differ for a moment after clear(), which removes
 * the item only with the next frame.
 */
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/utils/snack_bar_queue.h"
#include "test_registry.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Short enough to wait out in a test, long enough to show a second snack bar halfway through the
// first one's time.
constexpr auto kDisplayTime = 400ms;

// The root navigator, a page holding a navigator of its own (as the home
// page's detail panel does), and an item outside every overlay layer.
const auto kSnackBarScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 480
    visible: true

    property alias root: rootNavigator
    property alias outer: outerPage
    property alias inner: innerNavigator
    property alias loose: looseItem

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        initialRoute: "/splash"
    }

    Item {
        id: outerPage
        parent: rootNavigator
        anchors.fill: parent

        AppNavigator {
            id: innerNavigator
            x: 200
            width: parent.width - 200
            height: parent.height
            initialRoute: "/chat"
            animated: false
        }
    }

    Item {
        id: looseItem
    }
}
)"_L1;

} // namespace

class TestSnackBarQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayTimeDefaultsToTwoSeconds();
    void showsInTheOutermostLayer_data();
    void showsInTheOutermostLayer();
    void aNewSnackBarReplacesTheCurrentOneAtOnce();
    void eachSnackBarStaysItsFullTimeFromItsOwnStart();
    void aSnackBarOutlivesThePageThatRaisedIt();
    void contextsWithoutALayer_data();
    void contextsWithoutALayer();
    void clearRemovesAfterTheNextFrame();
    void bottomEdge_data();
    void bottomEdge();
    void assistiveTechnologyHearsItAsAnAlert();

private:
    // Reads one of the alias properties of the scene's window, so the name must be one declared
    // there: root, outer, inner or loose.
    QQuickItem *item(const char *name) const { return m_scene.window()->property(name).value<QQuickItem *>(); }
    QQuickItem *rootLayer() const { return item("root"); }
    QQuickItem *innerPage() const;
    int snackBarsShown() const;

    QmlScene m_scene;
    std::unique_ptr<SnackBarQueue> m_queue;
};

void TestSnackBarQueue::init()
{
    QVERIFY2(m_scene.load(kSnackBarScene), qPrintable(m_scene.errorString()));
    m_queue = std::make_unique<SnackBarQueue>(SnackBarTimings{kDisplayTime});
}

// The queue goes before the scene, because its snack bars are attached to the scene's items.
void TestSnackBarQueue::cleanup()
{
    m_queue.reset();
    m_scene.reset();
}

// The top page of the nested navigator: pages are indexed from 0, so it sits at depth() - 1.
QQuickItem *TestSnackBarQueue::innerPage() const
{
    auto *navigator = item("inner")->property("navigatorState").value<NavigatorState *>();
    return navigator->pageAt(navigator->depth() - 1);
}

// Looks through the root layer's entries by class name. QML adds a generated suffix to the names
// of its types, which is why only the beginning is compared.
int TestSnackBarQueue::snackBarsShown() const
{
    int count = 0;
    for (QQuickItem *entry : qobject_cast<OverlayLayer *>(rootLayer())->entries())
        count += QByteArray(entry->metaObject()->className()).startsWith("SnackBarView");
    return count;
}

void TestSnackBarQueue::displayTimeDefaultsToTwoSeconds()
{
    // The tests here use queues with their own display time, so the real default is checked on a
    // plain struct and on the shared instance.
    QCOMPARE(SnackBarTimings{}.displayTime, 2s);
    QCOMPARE(SnackBarQueue::instance().timings().displayTime, 2s);
}

void TestSnackBarQueue::showsInTheOutermostLayer_data()
{
    QTest::addColumn<bool>("fromDetailPanel");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("shown");

    QTest::newRow("page of the root navigator, error colour") << false << QColor(u"#F56C6C"_s) << QColor(u"#F56C6C"_s);
    // An invalid QColor stands for "none given" and must come out as the queue's default
    // background.
    QTest::newRow("page in a nested navigator, no colour")
        << true << QColor() << SnackBarQueue::defaultBackgroundColor();
}

void TestSnackBarQueue::showsInTheOutermostLayer()
{
    QFETCH(bool, fromDetailPanel);
    QFETCH(QColor, color);
    QFETCH(QColor, shown);

    auto *root = rootLayer()->property("navigatorState").value<NavigatorState *>();
    QQuickItem *context = fromDetailPanel ? innerPage() : root->pageAt(1);
    m_queue->show(context, SnackBar{u"已保存"_s, color, std::nullopt});

    QQuickItem *snackBar = m_queue->current();
    QVERIFY(snackBar);
    // Holds for the nested page too: the search does not stop at the inner navigator, so the bar
    // spans the whole window.
    QCOMPARE(snackBar->parentItem(), rootLayer());
    // The last child is painted above its siblings of equal z, so the bar covers the pages.
    QCOMPARE(rootLayer()->childItems().last(), snackBar);
    QCOMPARE(snackBar->property("message").toString(), u"已保存"_s);
    QCOMPARE(snackBar->property("color").value<QColor>(), shown);
}

void TestSnackBarQueue::aNewSnackBarReplacesTheCurrentOneAtOnce()
{
    QQuickItem *page = innerPage();
    m_queue->show(page, u"first"_s);
    QPointer<QQuickItem> first = m_queue->current();
    m_queue->show(page, u"second"_s);

    QVERIFY(m_queue->current() != first);
    QCOMPARE(m_queue->current()->property("message").toString(), u"second"_s);
    // The replaced item may be deleted already or just detached; the QPointer turns null in the
    // first case, and both count as gone.
    QVERIFY(!first || !first->parentItem());
    QCOMPARE(snackBarsShown(), 1);
}

void TestSnackBarQueue::eachSnackBarStaysItsFullTimeFromItsOwnStart()
{
    QQuickItem *page = innerPage();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    m_queue->show(page, u"first"_s);
    // Half of 400 ms, so the first bar's time would be up 200 ms into the second one's.
    QTRY_VERIFY(sinceFirst.elapsed() >= kDisplayTime.count() / 2);

    QElapsedTimer sinceSecond;
    sinceSecond.start();
    m_queue->show(page, u"second"_s);
    // The first one's time runs out meanwhile; the second stays.
    QTRY_VERIFY_WITH_TIMEOUT(!m_queue->current(), 10 * kDisplayTime.count());
    // If the first bar's timer closed the second, this would read about 200 ms and not at least
    // 400.
    QVERIFY(sinceSecond.elapsed() >= kDisplayTime.count());
    QCOMPARE(snackBarsShown(), 0);
}

void TestSnackBarQueue::aSnackBarOutlivesThePageThatRaisedIt()
{
    auto *navigator = rootLayer()->property("navigatorState").value<NavigatorState *>();
    navigator->pushNamed(u"/chat"_s);
    // A QPointer, so that the wait after pop() can see the page being destroyed.
    QPointer<QQuickItem> page = navigator->pageAt(navigator->depth() - 1);

    // Long enough to outlast the page's closing transition on a busy machine.
    m_queue->show(page, SnackBar{u"已发送"_s, {}, 1min});
    navigator->pop();
    QTRY_VERIFY(!page);
    // The bar hangs on the root layer and not on the page, so it stays when the page is deleted.
    QVERIFY(m_queue->current());
    QCOMPARE(snackBarsShown(), 1);
}

void TestSnackBarQueue::contextsWithoutALayer_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<bool>("keepsCurrent");

    // A context that is gone or out of any window changes nothing.
    QTest::newRow("gone") << u"gone"_s << true;
    QTest::newRow("out of any window") << u"windowless"_s << true;
    // A mounted context without an overlay layer above it: the current one goes, nothing new shows.
    QTest::newRow("no overlay layer") << u"loose"_s << false;
}

void TestSnackBarQueue::contextsWithoutALayer()
{
    QFETCH(QString, context);
    QFETCH(bool, keepsCurrent);

    m_queue->show(innerPage(), u"first"_s);
    QPointer<QQuickItem> first = m_queue->current();

    // An item without a parent belongs to no window.
    QQuickItem windowless;
    // "gone" is passed as a null pointer.
    QQuickItem *target = context == u"loose"_s ? item("loose") : context == u"windowless"_s ? &windowless : nullptr;
    m_queue->show(target, u"second"_s);

    // Kept means the very same item and not one with equal text, so pointers are compared.
    QCOMPARE(m_queue->current() == first, keepsCurrent);
    QCOMPARE(snackBarsShown(), keepsCurrent ? 1 : 0);
    if (!keepsCurrent) QVERIFY(!m_queue->current());
}

void TestSnackBarQueue::clearRemovesAfterTheNextFrame()
{
    m_queue->clear(); // nothing shown: nothing happens
    QVERIFY(!m_queue->current());

    m_queue->show(innerPage(), u"first"_s);
    QPointer<QQuickItem> first = m_queue->current();
    m_queue->clear();
    // The queue lets go of the bar at once, while the item stays attached until the frame checked
    // for below.
    QVERIFY(!m_queue->current());
    QVERIFY(first && first->parentItem()); // still there until the frame is out

    // A snack bar shown right after the clear is not the one the clear takes away.
    m_queue->show(innerPage(), SnackBar{u"second"_s, {}, 1min});
    QPointer<QQuickItem> second = m_queue->current();
    QTRY_VERIFY(!first || !first->parentItem());
    QVERIFY(second && second->parentItem());
    QCOMPARE(m_queue->current(), second.data());
}

void TestSnackBarQueue::bottomEdge_data()
{
    QTest::addColumn<qreal>("keyboard");
    QTest::addColumn<qreal>("padding");
    QTest::addColumn<qreal>("expected");

    // The gap is 16 plus the keyboard, or plus the padding when there is no keyboard: 16 + 300 =
    // 316 with or without the padding of 20, and 16 + 20 = 36 with the padding alone.
    QTest::newRow("no keyboard, no padding") << 0.0 << 0.0 << 16.0;
    QTest::newRow("keyboard of 300") << 300.0 << 0.0 << 316.0;
    QTest::newRow("the keyboard wins over the padding") << 300.0 << 20.0 << 316.0;
    QTest::newRow("padding without keyboard") << 0.0 << 20.0 << 36.0;
}

void TestSnackBarQueue::bottomEdge()
{
    QFETCH(qreal, keyboard);
    QFETCH(qreal, padding);
    QFETCH(qreal, expected);

    m_queue->show(innerPage(), u"message"_s);
    QQuickItem *snackBar = m_queue->current();
    // Set directly on the snack bar, so the test needs no on-screen keyboard.
    snackBar->setProperty("keyboardInset", keyboard);
    snackBar->setProperty("bottomPadding", padding);

    const QRectF bar = snackBar->mapRectToScene(snackBar->boundingRect());
    // Measured in scene coordinates, from the window's lower edge up to the bar's.
    QCOMPARE(m_scene.window()->height() - bar.bottom(), expected);
    QCOMPARE(bar.left(), 16.0);
    QCOMPARE(m_scene.window()->width() - bar.right(), 16.0);
}

// A screen reader meets the snack bar on screen as an alert that reads its
// text, once, and nothing once it is gone.
void TestSnackBarQueue::assistiveTechnologyHearsItAsAnAlert()
{
    QAccessible::setActive(true);
    // A failing check returns from the function early; the guard turns accessibility off in that
    // case as well.
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    // Entries are compared as "role:name" with the role as a number.
    const QString alert = u"%1:密码错误"_s.arg(int(QAccessible::AlertMessage));
    m_queue->show(innerPage(), u"密码错误"_s);
    QCOMPARE(accessibleEntries(m_scene.window()).count(alert), 1);
    // The label inside must not appear as static text beside the alert, or the message would be
    // read twice.
    QVERIFY(!accessibleEntries(m_scene.window()).contains(u"%1:密码错误"_s.arg(int(QAccessible::StaticText))));
    QTRY_VERIFY(!m_queue->current());
    // A wait of its own, because the item can outlast current() for a moment.
    QTRY_VERIFY(!accessibleEntries(m_scene.window()).contains(alert));
}

BREVANT_TEST_MAIN(TestSnackBarQueue)
#include "tst_snack_bar_queue.moc"
