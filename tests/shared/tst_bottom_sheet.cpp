/*
 * Shows bottom sheets over a real QML window and checks their layout, their place and the value
 * each one hands back. A test passes a page as context and a component as body to
 * showSimpleBottomSheet, finds the new route among the navigator's child items, then closes it
 * through its body, the route or mouse input. The call returns a pending task, which runTask
 * finishes to give the chosen value, or an invalid QVariant when there was no choice. The sheet
 * has to be found and closed before runTask, because the task waits for the closing. The scene is
 * loaded anew for each test.
 */
#include "core/navigation/navigator_state.h"
#include "qml_scene.h"
#include "run_task.h"
#include "shared/utils/bottom_sheet_utils.h"
#include "test_registry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The aliases are the names by which the C++ side reaches the items. The list and the inner
// navigator are placed inside the root navigator through parent, so they are among its
// childItems() along with its pages and sheets. looseItem stays outside both navigators.
const auto kSheetScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 600
    visible: true

    property alias root: rootNavigator
    property alias inner: innerNavigator
    property alias list: listArea
    property alias loose: looseItem

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        initialRoute: "/splash"
    }

    // Beside the detail panel, as the wide layout's list is.
    MouseArea {
        id: listArea
        property int clicks: 0
        parent: rootNavigator
        width: 240
        height: 600
        onClicked: clicks++
    }

    // A navigator inside the root one, as the home page's detail panel is.
    AppNavigator {
        id: innerNavigator
        parent: rootNavigator
        x: 240
        width: 400
        height: 600
        initialRoute: "/chat"
        animated: false
    }

    Item {
        id: looseItem
    }
}
)"_L1;

// A body of the given height that closes its sheet with the value it is given.
QByteArray body(int height)
{
    // implicitHeight is the height the sheet sizes itself by, and pick() gives tests a way to
    // close the sheet from inside its body.
    return uR"(
import QtQuick
import Brevant
Rectangle {
    implicitHeight: %1
    function pick(value) { ModalRoute.close(value) }
}
)"_s.arg(height)
        .toUtf8();
}

// Looks up by objectName through the whole QObject subtree; null when nothing has that name.
QQuickItem *child(QQuickItem *sheet, const char *name)
{
    return sheet->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

class TestBottomSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void aTallBodyScrollsInsideNinetyPercentOfTheWindow();
    void aSheetFromTheDetailPanelCoversTheWholeWindow();
    void result_data();
    void result();
    void aCallerOutsideAnyNavigatorGetsNone();
    void qmlCallersGetTheChoiceThroughThen();

private:
    QQuickItem *page(const char *navigator) const;
    QQmlComponent *component(const QByteArray &qml);
    // The sheet last shown over `navigator`.
    QQuickItem *shownSheet(const char *navigator) const;

    QmlScene m_scene;
};

// When init() fails, Qt Test does not run the test function, so the tests can use the window
// without checking it.
void TestBottomSheet::init()
{
    QVERIFY2(m_scene.load(kSheetScene), qPrintable(m_scene.errorString()));
}

void TestBottomSheet::cleanup()
{
    m_scene.reset();
}

QQuickItem *TestBottomSheet::page(const char *navigator) const
{
    auto *state = m_scene.window()
                      ->property(navigator)
                      .value<QQuickItem *>()
                      ->property("navigatorState")
                      .value<NavigatorState *>();
    // The topmost page: with a depth of 1 this is index 0. It serves as the context a caller on
    // that page would pass.
    return state->pageAt(state->depth() - 1);
}

QQmlComponent *TestBottomSheet::component(const QByteArray &qml)
{
    // The window is the parent and so deletes the component; the caller must not.
    auto *made = new QQmlComponent(m_scene.engine(), m_scene.window());
    // The URL only gives the component a base address; the QML comes from the byte array and no
    // such file has to exist.
    made->setData(qml, QUrl(u"file:///brevant-test/body.qml"_s));
    return made;
}

QQuickItem *TestBottomSheet::shownSheet(const char *navigator) const
{
    // Relies on the newest entry being the last child. The class name of a QML type begins with
    // the name of its file and ends in a generated suffix, hence the prefix test. With no sheet on
    // top the result is null.
    QQuickItem *entry = m_scene.window()->property(navigator).value<QQuickItem *>()->childItems().last();
    return QByteArray(entry->metaObject()->className()).startsWith("BottomSheet") ? entry : nullptr;
}

void TestBottomSheet::layout_data()
{
    QTest::addColumn<QString>("title");

    QTest::newRow("without a title the handle sits right above the body") << QString();
    QTest::newRow("with a title, the title and an 8 gap come between") << u"选择操作"_s;
}

void TestBottomSheet::layout()
{
    QFETCH(QString, title);

    // The sheet is looked up straight after this call, before the task is waited for, so it must
    // be in the navigator by the time the call returns.
    auto pending = showSimpleBottomSheet(page("root"), component(body(120)), title);
    QQuickItem *route = shownSheet("root");
    QVERIFY(route);
    QQuickItem *sheet = child(route, "sheet");
    QQuickItem *handle = child(route, "dragHandle");
    QQuickItem *titleText = child(route, "sheetTitle");
    QQuickItem *content = route->property("content").value<QQuickItem *>();

    // The handle: 40 × 4 with 16 above and below.
    QCOMPARE(handle->size(), QSizeF(40, 4));
    QCOMPARE(handle->mapRectToItem(sheet, handle->boundingRect()).top(), 16.0);
    // Measured from the sheet's top: 16 above, 4 of handle and 16 below make 36.
    const qreal handleBottom = handle->mapRectToItem(sheet, handle->boundingRect()).bottom() + 16;

    const qreal contentTop = content->mapRectToItem(sheet, content->boundingRect()).top();
    if (title.isEmpty()) {
        QVERIFY(!titleText->isVisible());
        QCOMPARE(contentTop, handleBottom);
    } else {
        QVERIFY(titleText->isVisible());
        QCOMPARE(titleText->property("text").toString(), title);
        // The text height depends on the font in use, so it is read from the item rather than
        // written as a number.
        const qreal textHeight = titleText->property("contentHeight").toReal();
        QCOMPARE(contentTop, handleBottom + textHeight + 8);
    }
    // As high as its content, spanning the navigator, at its bottom.
    QCOMPARE(sheet->height(), contentTop + 120);
    QCOMPARE(sheet->width(), qreal(m_scene.window()->width()));
    QCOMPARE(content->width(), sheet->width());
    QCOMPARE(sheet->mapRectToScene(sheet->boundingRect()).bottom(), qreal(m_scene.window()->height()));

    // Functions written in QML take their untyped arguments as QVariant, so Q_ARG has to name that
    // type or the call finds no match.
    QMetaObject::invokeMethod(content, "pick", Q_ARG(QVariant, 1));
    QCOMPARE(runTask(std::move(pending)), QVariant(1));
}

void TestBottomSheet::aTallBodyScrollsInsideNinetyPercentOfTheWindow()
{
    auto pending = showSimpleBottomSheet(page("root"), component(body(2000)), u"标题"_s);
    QQuickItem *route = shownSheet("root");
    QQuickItem *sheet = child(route, "sheet");
    QQuickItem *scroller = child(route, "sheetScroller");

    // The window is 600 high, so the sheet stops at 540 although its body asks for 2000.
    QCOMPARE(sheet->height(), 0.9 * m_scene.window()->height());
    QVERIFY(scroller->property("interactive").toBool());
    QCOMPARE(scroller->property("contentHeight").toReal(), 2000.0);
    QVERIFY(scroller->height() < 2000);
    QCOMPARE(scroller->mapRectToItem(sheet, scroller->boundingRect()).bottom(), sheet->height());

    // Closing the route itself carries no value, so the task ends with an invalid QVariant.
    QMetaObject::invokeMethod(route, "close");
    QCOMPARE(runTask(std::move(pending)), QVariant());
}

void TestBottomSheet::aSheetFromTheDetailPanelCoversTheWholeWindow()
{
    auto pending = showSimpleBottomSheet(page("inner"), component(body(100)));
    // The route is destroyed some time after it is dismissed. QPointer turns null then, where a
    // plain pointer would dangle.
    QPointer<QQuickItem> route = shownSheet("root");
    QVERIFY(route);
    QVERIFY(!shownSheet("inner"));
    // The full window width, not the 400 of the panel the call came from.
    QCOMPARE(child(route, "sheet")->width(), 640.0);

    // A tap on the list beside the panel lands on the barrier: it dismisses
    // the sheet and never reaches the list.
    auto *list = m_scene.window()->property("list").value<QQuickItem *>();
    // x = 120 is inside the 240 wide list, and y = 100 is well above the sheet, which is 36 + 100
    // = 136 high and begins at 464.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(120, 100));
    QCOMPARE(list->property("clicks").toInt(), 0);
    // Both outcomes are accepted: the route may be gone already, or be closed and still waiting to
    // be removed.
    QVERIFY(!route || route->property("closed").toBool());
    QCOMPARE(runTask(std::move(pending)), QVariant());
    QTRY_VERIFY(!route);
}

void TestBottomSheet::result_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("closed by its body with a value") << u"pick"_s << QVariant(u"delete"_s);
    QTest::newRow("a tap outside dismisses with none") << u"tap outside"_s << QVariant();
    QTest::newRow("a drag down dismisses with none") << u"drag down"_s << QVariant();
}

void TestBottomSheet::result()
{
    QFETCH(QString, how);
    QFETCH(QVariant, expected);

    auto pending = showSimpleBottomSheet(page("root"), component(body(200)), u"操作"_s);
    QPointer<QQuickItem> route = shownSheet("root");
    QQuickItem *sheet = child(route, "sheet");
    // The middle of the drag handle: it starts 16 down and is 4 high, so its centre is at 18.
    const QPoint handle = sheet->mapToScene(QPointF(sheet->width() / 2, 18)).toPoint();

    if (how == u"pick"_s) {
        QMetaObject::invokeMethod(route->property("content").value<QQuickItem *>(), "pick",
                                  Q_ARG(QVariant, u"delete"_s));
    } else if (how == u"tap outside"_s) {
        // A tap on the sheet itself keeps it open.
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, handle);
        QVERIFY(!route->property("closed").toBool());
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(20, 20));
    } else {
        // Twenty moves of 12 with a 10 ms pause before each add up to 240, where the button is
        // released. Small timed steps let the sheet follow a drag, which a single jump would not
        // imitate.
        QTest::mousePress(m_scene.window(), Qt::LeftButton, {}, handle);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(m_scene.window(), handle + QPoint(0, step * 12), 10);
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, {}, handle + QPoint(0, 240), 10);
    }

    QCOMPARE(runTask(std::move(pending)), expected);
    // The sheet must have left the navigator once the task has finished, but the object itself may
    // be deleted later, hence the wait on the next line.
    QVERIFY(!shownSheet("root"));
    QTRY_VERIFY(!route);
}

// With no navigator above the caller, the task must still finish, without a value, and nothing may
// be added to the root navigator. A task left pending would keep the caller waiting for good.
void TestBottomSheet::aCallerOutsideAnyNavigatorGetsNone()
{
    const int entries = int(m_scene.window()->property("root").value<QQuickItem *>()->childItems().size());
    auto pending =
        showSimpleBottomSheet(m_scene.window()->property("loose").value<QQuickItem *>(), component(body(100)));
    QCOMPARE(runTask(std::move(pending)), QVariant());
    QCOMPARE(m_scene.window()->property("root").value<QQuickItem *>()->childItems().size(), entries);
}

void TestBottomSheet::qmlCallersGetTheChoiceThroughThen()
{
    // Declared before the object made from it, so the object is destroyed first. choice starts as
    // "pending", which tells a callback that never ran from one that delivered a value.
    QQmlComponent caller(m_scene.engine());
    caller.setData(R"(
import QtQuick
import Brevant
Item {
    property var choice: "pending"
    property Component menu: Rectangle {
        implicitHeight: 80
        function pick() { ModalRoute.close("pin") }
    }
    function open(context) {
        BottomSheetUtils.showSimpleBottomSheet(context, menu, "更多").then(value => choice = value)
    }
}
)",
                   QUrl(u"file:///brevant-test/caller.qml"_s));
    std::unique_ptr<QObject> object(caller.create());
    QVERIFY2(object, qPrintable(caller.errorString()));

    // The page travels as a QVariant because open() takes an untyped QML argument.
    QMetaObject::invokeMethod(object.get(), "open", Q_ARG(QVariant, QVariant::fromValue(page("root"))));
    QQuickItem *route = shownSheet("root");
    QVERIFY(route);
    QCOMPARE(child(route, "sheetTitle")->property("text").toString(), u"更多"_s);
    QMetaObject::invokeMethod(route->property("content").value<QQuickItem *>(), "pick");
    // The then() callback may run only after control returns to the event loop, so the value is
    // polled for instead of read once.
    QTRY_COMPARE(object->property("choice"), QVariant(u"pin"_s));
}

BREVANT_TEST_MAIN(TestBottomSheet)
#include "tst_bottom_sheet.moc"
