/*
 * Checks how CommonAppBar looks and behaves by loading small QML windows and then reading item
 * properties, sending mouse and key events and sampling grabbed pixels. Most tests build a one-bar
 * window from a snippet of property assignments, and callbacks in the snippet leave their trace in
 * the window's list of calls. The back button and accessibility tests load a second scene with
 * real navigators, since what they check depends on the route a page sits on. The theme and the
 * desktop navigator key are process-wide, so cleanup puts both back after each data row. Within a
 * test the theme is applied before the scene is loaded, and the helpers that look up parts need a
 * loaded scene.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "pixel_checks.h"
#include "qml_scene.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A 400 × 300 window on the page background holding one bar, made from the
// fields in `fields`, with `calls` recording what its callbacks are given.
QString appBarScene(const QString &fields)
{
    // The snippet lands inside the CommonAppBar object, so it may set any of its properties and
    // can reach the window by its id, as in window.record("changed", text). A call with a value is
    // stored as "changed:ab", one without as the bare name. The list is replaced through concat
    // because changing a var array in place would not notify the property.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: 400
    height: 300
    visible: true
    color: ThemeExtensions.backgroundColor

    property var calls: []
    function record(name, value) { calls = calls.concat([value === undefined ? name : name + ":" + value]) }
    property alias bar: bar

    CommonAppBar {
        id: bar
        objectName: "bar"
        %1
    }
}
)"_s.arg(fields);
}

// The root view's navigator, a page with a bar, and a wide home page whose
// detail panel has a navigator of its own.
const auto kAppBarNavigatorScene = uR"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

Window {
    width: 400
    height: 300
    visible: true

    property alias root: rootNavigator
    property Component barPage: Component {
        Rectangle {
            property alias bar: pageBar
            color: ThemeExtensions.backgroundColor
            CommonAppBar { id: pageBar; title: "详情" }
        }
    }
    property Component headerPage: Component {
        Page {
            property alias bar: pageBar
            header: CommonAppBar { id: pageBar; title: "详情" }
        }
    }
    property Component leadingPage: Component {
        Rectangle {
            property alias bar: pageBar
            CommonAppBar {
                id: pageBar
                title: "详情"
                leading: Component { Rectangle { objectName: "ownLeading"; width: 24; height: 24 } }
            }
        }
    }
    property Component noLeadingPage: Component {
        Rectangle {
            property alias bar: pageBar
            CommonAppBar { id: pageBar; title: "详情"; automaticallyImplyLeading: false }
        }
    }
    property Component actionsPage: Component {
        Rectangle {
            property alias bar: pageBar
            CommonAppBar {
                id: pageBar
                title: "详情"
                actions: [
                    AppBarAction { icon: "search"; tooltip: "搜索"; showBadge: true; badgeText: "3"; pressedCallback: () => {} },
                    AppBarAction { icon: "clear"; pressedCallback: () => {} }
                ]
            }
        }
    }
    property Component widePage: Component {
        Item {
            property alias detail: detail
            AppNavigator {
                id: detail
                x: 100
                width: parent.width - 100
                height: parent.height
                navigatorKey: NavigatorKey {}
                initialRoute: "/"
                animated: false
            }
        }
    }

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        navigatorKey: CustomNavigator.navigatorKeyMobile
        initialRoute: "/"
    }
}
)"_s;

// The items named `name` in the visual tree under `root` (delegates of a
// Repeater have no object parent to find them by).
QList<QQuickItem *> namedItems(QQuickItem *root, const QString &name)
{
    // The search is depth first and counts the root itself, so a parent comes before its children
    // and siblings keep their childItems order. Tests that index the result, such as the second
    // icon action, depend on that order.
    QList<QQuickItem *> found;
    if (root->objectName() == name) found.append(root);
    for (QQuickItem *child : root->childItems())
        found += namedItems(child, name);
    return found;
}

// Where `item` lies in the window. (A text's bounding rectangle is that of
// its laid-out text, not of the item.)
QRectF sceneRect(const QQuickItem *item)
{
    // Maps only the top-left corner and keeps the item's own size, which is right as long as
    // nothing between the item and the window scales or rotates it.
    return QRectF(item->mapToScene(QPointF(0, 0)), item->size());
}

// The colour an IconButton draws its icon in.
QColor iconColour(QQuickItem *button)
{
    // The colour sits in a grouped property, which QObject::property() cannot reach by a dotted
    // name; QQmlProperty resolves the path.
    return QQmlProperty::read(button, u"icon.color"_s).value<QColor>();
}

// The accessible names under `interface`, each with its role, depth first.
void collectAccessible(QAccessibleInterface *interface, QStringList &names)
{
    // A null interface ends this branch, so the caller may pass on whatever the query or child()
    // returned.
    if (!interface) return;
    const QString name = interface->text(QAccessible::Name);
    // An element without a name adds no entry, but its children are still visited, so named
    // controls inside unnamed containers are found. The role goes in as its number, giving strings
    // of the form "role:name".
    if (!name.isEmpty()) names.append(u"%1:%2"_s.arg(int(interface->role())).arg(name));
    for (int index = 0; index < interface->childCount(); ++index)
        collectAccessible(interface->child(index), names);
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row, with cleanup() after each row. Columns are fetched by name and type, so a change
// to a column must be made in both slots.
class TestCommonAppBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void backButtonFollowsThePagesRoute_data();
    void backButtonFollowsThePagesRoute();
    void coloursOfTheTwoLayouts_data();
    void coloursOfTheTwoLayouts();
    void actionArea_data();
    void actionArea();
    void iconActionBadge_data();
    void iconActionBadge();
    void actionsWithoutACallbackAreDisabled();
    void shadow_data();
    void shadow();
    void preferredHeight_data();
    void preferredHeight();
    void titleStaysCentred_data();
    void titleStaysCentred();
    void aTitleWithNoRoomIsNotDrawn();
    void searchFieldReportsEditsAndClears();
    void callerOwnsTheSearchText();
    void searchFieldShowsOnTheWideLayoutsSurface_data();
    void searchFieldShowsOnTheWideLayoutsSurface();
    void assistiveTechnologySeesTheBar();

private:
    // Switches the process theme and waits until the theme accessors show it.
    bool applyTheme(bool dark, bool wide);
    bool load(const QString &fields);
    // Reads the alias that only the one-bar scene puts on its window. In the navigator scene the
    // bars belong to the pages, and topPageBar() finds them instead.
    QQuickItem *bar() const { return m_scene.window()->property("bar").value<QQuickItem *>(); }
    QQuickItem *part(const char *name) const;
    NavigatorState *root() const;
    QQuickItem *topPageBar(NavigatorState *navigator) const;
    void click(QQuickItem *target);
    QImage grab() const;
    QStringList calls() const { return m_scene.window()->property("calls").toStringList(); }

    // Lives as long as the test object, so the settings directory stays in place for all the
    // tests; the directory is removed with it.
    QTemporaryDir m_settingsDir;
    // Holds one scene at a time. Items obtained from it must not be used after cleanup() resets
    // it.
    QmlScene m_scene;
};

void TestCommonAppBar::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_common_app_bar"_s);
}

void TestCommonAppBar::cleanup()
{
    // The panel rows point this key at a navigator inside the scene, so it is cleared before the
    // scene goes. Left set, it would also steer the next row's pushes away from that row's root
    // navigator.
    CustomNavigator::setNavigatorKeyDesktop(nullptr);
    m_scene.reset();
    // Light and narrow is the state that tests which never call applyTheme() start from. Waiting
    // here keeps a late theme change from reaching the next test.
    QVERIFY(applyTheme(false, false));
}

// Returns false if the accessors do not show the new theme before the wait runs out, so callers
// must check the result before comparing colours or sizes.
bool TestCommonAppBar::applyTheme(bool dark, bool wide)
{
    ThemeProvider::instance().setThemeMode(dark);
    ThemeProvider::instance().setLandscape(wide);
    // The provider tells its listeners a moment later; the wide layout's text is 2 smaller.
    const ThemeExtensions &theme = ThemeExtensions::instance();
    // With a base font size of 14, for instance, the large size is 18.06 in the narrow layout and
    // 16.06 in the wide one.
    const qreal largeSize = ThemeProvider::instance().fontSize() * 1.29 - (wide ? 2 : 0);
    // Two values are watched because each answers for one setting: the surface colour tells dark
    // from light, the font size tells wide from narrow. The tolerance absorbs floating-point error
    // and is far below the difference of 2 between the layouts.
    return QTest::qWaitFor([&] {
        return theme.surfaceColor() == QColor(dark ? 0x2C2C2C : 0xFFFFFF) &&
               qAbs(theme.fontSizeLarge() - largeSize) < 0.01;
    });
}

bool TestCommonAppBar::load(const QString &fields)
{
    // A mistake in the snippet shows up here as a QML error, so the message is logged before the
    // test fails on the returned false.
    if (!m_scene.load(appBarScene(fields))) {
        qWarning().noquote() << m_scene.errorString();
        return false;
    }
    // Key events go to the focus item of the active window, so the search field tests need the
    // activation to have finished before they type.
    m_scene.window()->requestActivate();
    return QTest::qWaitForWindowActive(m_scene.window());
}

QQuickItem *TestCommonAppBar::part(const char *name) const
{
    // Looks below the bar only and takes the first match. The result is null when the part does
    // not exist, which is different from a part that exists but is hidden.
    const QList<QQuickItem *> found = namedItems(bar(), QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.first();
}

NavigatorState *TestCommonAppBar::root() const
{
    // Works only with the navigator scene loaded: the window's root alias gives the AppNavigator
    // item, and that item's navigatorState property gives the state object. Nothing on the way is
    // checked for null.
    return m_scene.window()
        ->property("root")
        .value<QQuickItem *>()
        ->property("navigatorState")
        .value<NavigatorState *>();
}

QQuickItem *TestCommonAppBar::topPageBar(NavigatorState *navigator) const
{
    // The page on top must be one that exposes a bar alias, as the bar, header, leading and action
    // pages of the scene do; the wide page has none.
    return navigator->pageAt(navigator->depth() - 1)->property("bar").value<QQuickItem *>();
}

void TestCommonAppBar::click(QQuickItem *target)
{
    // A failure here returns from this helper only. The test is marked as failed, but the calling
    // function carries on with its next statement.
    QVERIFY(target && target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // The event is delivered to the window at the item's centre, not to the item itself, so
    // whatever lies on top at that point receives it.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

QImage TestCommonAppBar::grab() const
{
    // The image can be null, so callers grab again inside a retry loop and test isNull() before
    // they read a pixel.
    return m_scene.window()->grabWindow();
}

void TestCommonAppBar::backButtonFollowsThePagesRoute_data()
{
    QTest::addColumn<bool>("inDetailPanel");
    QTest::addColumn<QByteArray>("page");
    // True replaces every route of the navigator with the page under test; false pushes the page
    // above the navigator's first one.
    QTest::addColumn<bool>("atTheBottom");
    QTest::addColumn<bool>("backButton");

    QTest::newRow("the first page of the root navigator") << false << QByteArray("barPage") << true << false;
    QTest::newRow("a page pushed above another") << false << QByteArray("barPage") << false << true;
    // The root can pop (the wide page is on it), but the panel's own first page cannot.
    QTest::newRow("the first page of the detail panel") << true << QByteArray("barPage") << true << false;
    QTest::newRow("a page pushed in the detail panel") << true << QByteArray("barPage") << false << true;
    QTest::newRow("the header of a Page, pushed above another") << false << QByteArray("headerPage") << false << true;
    // This page is pushed above another, where a back button would otherwise appear, so its
    // absence comes from the property alone.
    QTest::newRow("automaticallyImplyLeading false") << false << QByteArray("noLeadingPage") << false << false;
    QTest::newRow("a leading view takes the back button's place")
        << false << QByteArray("leadingPage") << false << false;
}

void TestCommonAppBar::backButtonFollowsThePagesRoute()
{
    QFETCH(bool, inDetailPanel);
    QFETCH(QByteArray, page);
    QFETCH(bool, atTheBottom);
    QFETCH(bool, backButton);

    QVERIFY2(m_scene.load(kAppBarNavigatorScene), qPrintable(m_scene.errorString()));
    NavigatorState *navigator = root();
    if (inDetailPanel) {
        auto *widePage = m_scene.window()->property("widePage").value<QQmlComponent *>();
        // No desktop key is set yet, so this push goes to the root navigator and the wide page
        // becomes its second route, which pageAt(1) reads below.
        CustomNavigator::of().push(QVariant::fromValue(widePage));
        QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
        // Establishes what the panel rows are about: the root could go back, so a bar that asked
        // the root instead of its own navigator would wrongly show a button on the panel's first
        // page.
        QVERIFY(root()->canPop());
        navigator = root()
                        ->pageAt(1)
                        ->property("detail")
                        .value<QQuickItem *>()
                        ->property("navigatorState")
                        .value<NavigatorState *>();
        // From here on CustomNavigator::of() pushes into the panel; the depth check after the
        // later push confirms that the page landed there.
        CustomNavigator::setNavigatorKeyDesktop(navigator->navigatorKey());
    }

    auto *component = m_scene.window()->property(page.constData()).value<QQmlComponent *>();
    if (atTheBottom) {
        // In place of every route there is.
        PageRoute route{{u"/bar-page"_s, {}}, false, [component](const RouteSettings &) {
                            return RoutePage{QVariant::fromValue(component), {}};
                        }};
        // With an empty predicate no existing route stops the removal, so the new route ends up
        // alone and the depth is 1. In a panel row this empties the panel's navigator, while the
        // root keeps its wide page.
        navigator->pushAndRemoveUntil(route, {});
        QCOMPARE(navigator->depth(), 1);
    } else {
        CustomNavigator::of().push(QVariant::fromValue(component));
        QCOMPARE(navigator->depth(), 2);
    }
    // The depth changes at once but the transition may still be running, and a click during it
    // could be lost.
    QTRY_VERIFY(!navigator->stackView()->property("busy").toBool());

    QQuickItem *pageBar = topPageBar(navigator);
    QVERIFY(pageBar);
    // value(0) gives null for an empty list, so a missing button is an ordinary result to compare
    // and not an out-of-range access.
    auto *back = namedItems(pageBar, u"appBarBackButton"_s).value(0);
    QCOMPARE(back != nullptr, backButton);
    QCOMPARE(!namedItems(pageBar, u"ownLeading"_s).isEmpty(), page == "leadingPage");
    if (!backButton) return;

    // It goes back on the navigator that holds the page, in the page's foreground colour.
    QCOMPARE(iconColour(back), ThemeExtensions::instance().surfaceColor());
    // Taken before the click so that the panel rows can show that the pop happened in the panel
    // and left the root's routes alone.
    const int rootDepth = root()->depth();
    // The page is destroyed once it has been popped and has slid away. The QPointer then turns
    // null, so the later check fails cleanly and does not read a deleted item.
    const QPointer<QQuickItem> leaving = pageBar;
    click(back);
    QCOMPARE(navigator->depth(), 1);
    if (inDetailPanel) QCOMPARE(root()->depth(), rootDepth);
    // While it slides away the page keeps its back button.
    if (!inDetailPanel) QVERIFY(leaving && !namedItems(leaving, u"appBarBackButton"_s).isEmpty());
}

void TestCommonAppBar::coloursOfTheTwoLayouts_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QColor>("background"); // invalid: the theme colour
    QTest::addColumn<QColor>("foreground");

    // Shared by narrow and wide rows, so the same assignments are seen to win in one layout and to
    // be ignored in the other.
    const QString pageColours = u"backgroundColor: \"#112233\"; foregroundColor: \"#FFEE00\""_s;
    QTest::newRow("narrow: the theme colour with white") << false << false << QString() << QColor() << QColor(0xFFFFFF);
    QTest::newRow("narrow, dark: the theme colour with the dark surface")
        << false << true << QString() << QColor() << QColor(0x2C2C2C);
    QTest::newRow("narrow: the page's own colours")
        << false << false << pageColours << QColor(0x112233) << QColor(0xFFEE00);
    // The two colours are independent: setting the background does not change the title, which
    // stays at the light theme's white.
    QTest::newRow("narrow: a background alone keeps the surface colour for the title")
        << false << false << u"backgroundColor: \"#112233\""_s << QColor(0x112233) << QColor(0xFFFFFF);
    QTest::newRow("wide: surface and primary text")
        << true << false << QString() << QColor(0xFFFFFF) << QColor(0x303133);
    QTest::newRow("wide: the page's colours do not count")
        << true << false << pageColours << QColor(0xFFFFFF) << QColor(0x303133);
    QTest::newRow("wide, dark: the page's colours do not count")
        << true << true << pageColours << QColor(0x2C2C2C) << QColor(0xE5E5E5);
}

void TestCommonAppBar::coloursOfTheTwoLayouts()
{
    QFETCH(bool, wide);
    QFETCH(bool, dark);
    QFETCH(QString, fields);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);

    QVERIFY(applyTheme(dark, wide));
    // Read only after applyTheme() has succeeded, so the expected value belongs to the theme under
    // test.
    if (!background.isValid()) background = ThemeExtensions::instance().primaryColor();
    QVERIFY(load(uR"(title: "消息"; %1
        actions: [
            AppBarAction { icon: "search"; pressedCallback: () => {} },
            AppBarAction { type: AppBarAction.Text; text: "完成"; pressedCallback: () => {} },
            AppBarAction { icon: "clear"; color: "#00FF00"; pressedCallback: () => {} }
        ])"_s.arg(fields)));

    // The text action goes by another name, so three actions give two icons: index 0 follows the
    // bar's foreground and index 1 carries its own green.
    const auto icons = namedItems(bar(), u"appBarIconAction"_s);
    QCOMPARE(icons.size(), 2);
    QQuickItem *title = part("appBarTitle");
    QCOMPARE(title->property("color").value<QColor>(), foreground);
    QCOMPARE(iconColour(icons.at(0)), foreground);
    QCOMPARE(part("appBarTextAction")->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>(),
             foreground);
    // An action's own colour beats the bar's in either layout.
    QCOMPARE(iconColour(icons.at(1)), QColor(0x00FF00));

    // What is drawn: the bar's colour at its top-left corner and the title's inside its text.
    const QRect titleArea = sceneRect(title).toAlignedRect();
    QImage image;
    // The comma expression takes a fresh grab on every retry, because the first frames may come
    // before the bar is fully drawn. Checking pixels as well as properties catches a title that
    // has the right colour but is covered or not painted.
    QTRY_VERIFY((image = grab(),
                 !image.isNull() && image.pixelColor(2, 2) == background && shows(image, titleArea, foreground)));
}

void TestCommonAppBar::actionArea_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("area");
    QTest::addColumn<qreal>("areaWidth"); // the views and the closing gap of 8

    QTest::newRow("none") << QString() << false << 0.0;
    QTest::newRow("an empty list") << u"actions: []"_s << false << 0.0;
    QTest::newRow("one icon action: 48 and the gap")
        << u"actions: [AppBarAction { icon: \"search\" }]"_s << true << 56.0;
    QTest::newRow("a short text action is at least 64 wide")
        << u"actions: [AppBarAction { type: AppBarAction.Text; text: \"完成\" }]"_s << true << 72.0;
    QTest::newRow("a custom action without a view: only the gap")
        << u"actions: [AppBarAction { type: AppBarAction.Custom }]"_s << true << 8.0;
    // The expected width is 30 for the custom view, 48 for the icon and 8 for the gap, 86 in all.
    QTest::newRow("a custom view and an icon, in order")
        << u"actions: [AppBarAction { type: AppBarAction.Custom; customWidget: Component { Rectangle { "
           u"objectName: \"own\"; implicitWidth: 30; implicitHeight: 30 } } }, AppBarAction { icon: \"search\" }]"_s
        << true << 86.0;
}

void TestCommonAppBar::actionArea()
{
    QFETCH(QString, actions);
    QFETCH(bool, area);
    QFETCH(qreal, areaWidth);

    // The search field fills the room the actions leave, past 16 of title spacing.
    QVERIFY(load(u"showSearch: true; %1"_s.arg(actions)));
    QQuickItem *actionArea = part("appBarActions");
    QCOMPARE(actionArea->isVisible(), area);
    // The width is compared only when the area shows; a hidden area need only leave its room to
    // the search field, which the field's width proves.
    if (area) QCOMPARE(actionArea->width(), areaWidth);
    QQuickItem *field = part("appBarSearchField");
    // In a bar 400 wide, no actions leave 368 for the field, and one icon action with its area of
    // 56 leaves 312.
    QCOMPARE(field->width(), 400 - 16 - 16 - areaWidth);
    QCOMPARE(field->mapToItem(bar(), QPointF(0, 0)).x(), 16.0);
    // Only the row with a custom view has this item. There the view must lie left of the icon, and
    // the icon must end at 392, before the closing gap of 8.
    if (QQuickItem *own = namedItems(bar(), u"own"_s).value(0)) {
        const auto icon = part("appBarIconAction");
        QVERIFY(own->mapToScene(QPointF(0, 0)).x() < icon->mapToScene(QPointF(0, 0)).x());
        QCOMPARE(icon->mapToScene(QPointF(icon->width(), 0)).x(), 400.0 - 8);
    }
}

void TestCommonAppBar::iconActionBadge_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("wider"); // than the 16 × 16 least

    QTest::newRow("no badge") << u"showBadge: false"_s << false << false;
    QTest::newRow("an empty badge") << u"showBadge: true"_s << true << false;
    QTest::newRow("a badge with a count") << u"showBadge: true; badgeText: \"99+\""_s << true << true;
}

void TestCommonAppBar::iconActionBadge()
{
    QFETCH(QString, badge);
    QFETCH(bool, shown);
    QFETCH(bool, wider);

    QVERIFY(load(uR"(title: "消息"
        actions: [AppBarAction { icon: "search"; tooltip: "搜索"; %1; pressedCallback: () => window.record("pressed") }])"_s
                     .arg(badge)));
    QQuickItem *button = part("appBarIconAction");
    QQuickItem *mark = part("appBarBadge");
    QCOMPARE(mark->isVisible(), shown);
    if (shown) {
        // Laid over the button's top-right corner, 8 in from its top and its right.
        const QRectF markArea = mark->mapRectToItem(button, mark->boundingRect());
        QCOMPARE(markArea.top(), 8.0);
        QCOMPARE(markArea.right(), button->width() - 8);
        QVERIFY(markArea.width() >= 16 && markArea.height() >= 16);
        // 16 is a minimum and not a fixed size: an empty badge stays at exactly 16, while "99+"
        // has to stretch it.
        QCOMPARE(markArea.width() > 16, wider);
        QCOMPARE(mark->property("radius").toReal(), 10.0);
        const QRect sceneArea = mark->mapRectToScene(mark->boundingRect()).toAlignedRect();
        // Red all over its middle, with white text on it when there is some.
        QImage image;
        QTRY_VERIFY((image = grab(), !image.isNull() && image.pixelColor(sceneArea.center()) != QColor()));
        // A square of 7 by 7 pixels around the centre, reaching 3 to each side, so it stays within
        // even the smallest badge.
        const QRect core(sceneArea.center() - QPoint(3, 3), QSize(7, 7));
        QVERIFY(shows(image, core, QColor(0xF44336)));
        // The area is drawn in by 2 on each side to leave out the edge, where the red blends with
        // what lies behind it. White must then appear only in the row that has a text.
        QCOMPARE(shows(image, sceneArea.adjusted(2, 2, -2, -2), QColor(Qt::white)), wider);
    }
    // Run for every row, so a visible badge is also shown not to keep the press from the button.
    click(button);
    QCOMPARE(calls(), QStringList{u"pressed"_s});
}

void TestCommonAppBar::actionsWithoutACallbackAreDisabled()
{
    QVERIFY(load(uR"(title: "消息"
        actions: [AppBarAction { icon: "search" }, AppBarAction { type: AppBarAction.Text; text: "完成" }])"_s));
    QVERIFY(!part("appBarIconAction")->isEnabled());
    QVERIFY(!part("appBarTextAction")->isEnabled());
    // Clicking them is harmless.
    click(part("appBarIconAction"));
    click(part("appBarTextAction"));
    QVERIFY(calls().isEmpty());
}

void TestCommonAppBar::shadow_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<qreal>("elevation");
    QTest::addColumn<bool>("shadowColour");
    // A shadow needs both an elevation above 0 and a visible shadow colour. The rows cover each
    // combination of the two, and only those with both expect one.
    QTest::addColumn<bool>("drawn");

    QTest::newRow("by default: 4 and a shadow") << QString() << 4.0 << true << true;
    QTest::newRow("showShadow false: flat") << u"showShadow: false"_s << 0.0 << false << false;
    QTest::newRow("elevation 0: flat, shadow colour kept") << u"elevation: 0"_s << 0.0 << true << false;
    QTest::newRow("an elevation without showShadow casts none")
        << u"elevation: 8; showShadow: false"_s << 8.0 << false << false;
    QTest::newRow("an elevation of its own") << u"elevation: 8"_s << 8.0 << true << true;
}

void TestCommonAppBar::shadow()
{
    QFETCH(QString, fields);
    QFETCH(qreal, elevation);
    QFETCH(bool, shadowColour);
    QFETCH(bool, drawn);

    QVERIFY(load(u"title: \"消息\"; %1"_s.arg(fields)));
    QCOMPARE(bar()->property("effectiveElevation").toReal(), elevation);
    QCOMPARE(bar()->property("shadowColor").value<QColor>().alpha() > 0, shadowColour);
    QCOMPARE(part("appBarShadow")->isVisible(), drawn);

    // Right under the bar: darker than the page while a shadow falls there, the page itself when flat.
    const QColor page = ThemeExtensions::instance().backgroundColor();
    QImage image;
    // A point far below the bar shows the page colour once the frame has been drawn, so the two
    // single checks that follow read a finished image.
    QTRY_VERIFY((image = grab(), !image.isNull() && image.pixelColor(200, 100) == page));
    // The bar covers rows 0 to 55, so row 56 is the first below it. By row 64 the page colour must
    // be back, even with an elevation of 8.
    QCOMPARE(image.pixelColor(200, 56) != page, drawn);
    QCOMPARE(image.pixelColor(200, 56 + 8), page);
}

void TestCommonAppBar::preferredHeight_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<qreal>("height");

    QTest::newRow("without a tab strip: the toolbar's 56") << QString() << 56.0;
    // The toolbar's 56 and the strip's 46 make 102.
    QTest::newRow("a tab strip that prefers 46") << u"bottomWidget: Component { Rectangle { objectName: \"tabs\"; "
                                                    u"implicitWidth: 100; implicitHeight: 46; color: \"red\" } }"_s
                                                 << 102.0;
}

void TestCommonAppBar::preferredHeight()
{
    QFETCH(QString, fields);
    QFETCH(qreal, height);

    QVERIFY(load(u"title: \"通讯录\"; %1"_s.arg(fields)));
    QCOMPARE(bar()->property("preferredHeight").toReal(), height);
    // The bar is given no height in the scene, so it must take the preferred one by itself.
    QCOMPARE(bar()->height(), height);
    // The title stays centred in the toolbar; the strip spans the bar under it.
    QQuickItem *title = part("appBarTitle");
    // (Centring anchors round to whole pixels.)
    QVERIFY(qAbs(title->mapToItem(bar(), QPointF(0, title->height() / 2)).y() - 28) <= 0.5);
    // Null in the row without a strip, which then ends with the title check.
    if (QQuickItem *tabs = namedItems(bar(), u"tabs"_s).value(0)) {
        QCOMPARE(tabs->mapToItem(bar(), QPointF(0, 0)), QPointF(0, 56));
        QCOMPARE(tabs->width(), bar()->width());
    }
}

void TestCommonAppBar::titleStaysCentred_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("centred");

    const QString leading = u"leading: Component { Item { width: 24; height: 24 } }"_s;
    QTest::newRow("a leading view and no actions") << u"title: \"消息\"; %1"_s.arg(leading) << true;
    QTest::newRow("actions and no leading view")
        << u"title: \"消息\"; actions: [AppBarAction { icon: \"search\" }, AppBarAction { icon: \"clear\" }]"_s << true;
    // Too long to fit centred, so the title gives up the centre and fills the room between its
    // neighbours.
    QTest::newRow("a title too long for the room")
        << u"title: \"这是一个非常非常非常非常非常非常非常非常非常长的标题\"; %1"_s.arg(leading) << false;
}

void TestCommonAppBar::titleStaysCentred()
{
    QFETCH(QString, fields);
    QFETCH(bool, centred);

    QVERIFY(load(fields));
    QQuickItem *title = part("appBarTitle");
    const QFont font = title->property("font").value<QFont>();
    QCOMPARE(font.weight(), QFont::Bold);
    // The theme size is fractional while a pixel size is whole, so the expected value is rounded:
    // 18.06 becomes 18.
    QCOMPARE(font.pixelSize(), qRound(ThemeExtensions::instance().fontSizeLarge()));
    const QRectF area = sceneRect(title);
    if (centred) {
        // Half of the bar's 400. Things on one side only, a leading view or two actions, must not
        // push the title off this point.
        QCOMPARE(area.center().x(), 200.0);
        QVERIFY(!title->property("truncated").toBool());
    } else {
        // Cut short, 16 clear of the leading view and of the bar's end.
        QVERIFY(title->property("truncated").toBool());
        // The leading area takes 56 although its view is only 24 wide. With 16 of spacing the
        // title runs from 72 to 384.
        QCOMPARE(area.left(), 56.0 + 16);
        QCOMPARE(area.right(), 400.0 - 16);
    }
}

// A bar narrower than its leading view and actions leaves the title no room:
// it is not drawn over the actions (a text item given no width draws whole).
void TestCommonAppBar::aTitleWithNoRoomIsNotDrawn()
{
    // Eight icons of 48 and the gap of 8 take 392, and the leading area takes another 56, so 448
    // is asked of a bar 400 wide.
    const QString actions = QStringList(8, u"AppBarAction { icon: \"search\" }"_s).join(u", "_s);
    QVERIFY(load(u"title: \"网盘\"; actions: [%1]\nleading: Component { Item { width: 24; height: 24 } }"_s.arg(actions)));
    QQuickItem *title = part("appBarTitle");
    QCOMPARE(title->width(), 0.0);
    // Zero width alone is not enough, since the text would still be painted in full; the item has
    // to be hidden too.
    QVERIFY(!title->isVisible());
}

void TestCommonAppBar::searchFieldReportsEditsAndClears()
{
    QVERIFY(load(uR"(showSearch: true
        searchChangedCallback: text => window.record("changed", text)
        searchClearCallback: () => window.record("clear"))"_s));
    QQuickItem *field = part("appBarSearchField");
    QQuickItem *input = part("searchFieldInput");
    QQuickItem *clear = part("searchFieldClear");
    QCOMPARE(field->height(), 40.0);
    QCOMPARE(field->property("radius").toReal(), 20.0);
    QVERIFY(sameColour(field->property("color").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.2f)));
    QCOMPARE(input->property("color").value<QColor>(), QColor(Qt::white));
    QCOMPARE(input->property("placeholderText").toString(), u"搜索"_s);
    QVERIFY(sameColour(input->property("placeholderTextColor").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.7f)));
    QVERIFY(!clear->isVisible());

    // Each character is reported at once; the clear button comes with the first.
    QSignalSpy hasText(field, SIGNAL(hasTextChanged()));
    // The click gives the input the focus, without which the typed characters would not reach it.
    click(input);
    QmlScene::typeText(m_scene.window(), u"a"_s);
    QCOMPARE(calls(), QStringList{u"changed:a"_s});
    QVERIFY(clear->isVisible());
    QmlScene::typeText(m_scene.window(), u"b"_s);
    QCOMPARE(calls(), (QStringList{u"changed:a"_s, u"changed:ab"_s}));
    QCOMPARE(bar()->property("searchText").toString(), u"ab"_s);
    // Only the step from empty to "a" changes whether there is text; going on to "ab" does not, so
    // one signal is expected after two edits. Clearing brings the second.
    QCOMPARE(hasText.count(), 1);

    // Clearing empties the field, hides the button and is reported once, as a clear and not an edit.
    click(clear);
    QCOMPARE(input->property("text").toString(), QString());
    QCOMPARE(bar()->property("searchText").toString(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(calls(), (QStringList{u"changed:a"_s, u"changed:ab"_s, u"clear"_s}));
    QCOMPARE(hasText.count(), 2);
}

void TestCommonAppBar::callerOwnsTheSearchText()
{
    QVERIFY(load(uR"(showSearch: true; searchHint: "搜索客户"; searchText: "张"
        searchChangedCallback: text => window.record("changed", text))"_s));
    QQuickItem *input = part("searchFieldInput");
    QCOMPARE(input->property("placeholderText").toString(), u"搜索客户"_s);
    // The caller's text fills the field, and shows the clear button, without counting as an edit.
    QCOMPARE(input->property("text").toString(), u"张"_s);
    QVERIFY(part("searchFieldClear")->isVisible());
    // Assigned from outside after loading, to show that the field follows later changes and not
    // just its initial value.
    bar()->setProperty("searchText", u"李四"_s);
    QCOMPARE(input->property("text").toString(), u"李四"_s);
    // The user's edits come back to the caller.
    click(input);
    // The click may leave the cursor anywhere in the text, so End moves it behind the last
    // character; otherwise the x could land in the middle.
    QTest::keyClick(m_scene.window(), Qt::Key_End);
    QmlScene::typeText(m_scene.window(), u"x"_s);
    QCOMPARE(bar()->property("searchText").toString(), u"李四x"_s);
    QCOMPARE(calls(), QStringList{u"changed:李四x"_s});
    bar()->setProperty("searchText", QString());
    QVERIFY(!part("searchFieldClear")->isVisible());
    // Still the single entry from typing x: neither the replacement nor the emptying done by the
    // caller is reported as an edit.
    QCOMPARE(calls().size(), 1);
}

void TestCommonAppBar::searchFieldShowsOnTheWideLayoutsSurface_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QColor>("text");

    QTest::newRow("narrow: white on the theme colour") << false << QColor(Qt::white);
    QTest::newRow("wide: the bar's primary text on the surface") << true << QColor(0x303133);
}

void TestCommonAppBar::searchFieldShowsOnTheWideLayoutsSurface()
{
    QFETCH(bool, wide);
    QFETCH(QColor, text);

    // The layout is set before the bar is created, so the field is checked as it first appears in
    // that layout.
    QVERIFY(applyTheme(false, wide));
    QVERIFY(load(u"showSearch: true; searchText: \"WWWW\""_s));
    QQuickItem *input = part("searchFieldInput");
    QCOMPARE(input->property("color").value<QColor>(), text);
    // The typed text can be seen on the bar.
    const QRect textArea = sceneRect(input).toAlignedRect();
    QImage image;
    // The property check above would pass even for text in the background's colour or hidden
    // behind something, so the colour must also be found among the drawn pixels.
    QTRY_VERIFY((image = grab(), !image.isNull() && shows(image, textArea, text)));
}

void TestCommonAppBar::assistiveTechnologySeesTheBar()
{
    QVERIFY2(m_scene.load(kAppBarNavigatorScene), qPrintable(m_scene.errorString()));
    auto *component = m_scene.window()->property("actionsPage").value<QQmlComponent *>();
    CustomNavigator::of().push(QVariant::fromValue(component));
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
    QQuickItem *pageBar = topPageBar(root());

    // Each call walks the window's accessible tree afresh, so the list is a snapshot and must be
    // taken again after the bar changes. Accessibility is switched on just for the walk and off
    // again afterwards.
    const auto accessibleNames = [this] {
        QAccessible::setActive(true);
        QStringList names;
        collectAccessible(QAccessible::queryAccessibleInterface(m_scene.window()), names);
        QAccessible::setActive(false);
        return names;
    };
    // Builds the same "role:name" form as collectAccessible(); the two must stay alike for the
    // lookups to match. With the role included, the toolbar and its title count as separate
    // entries although both are named 详情.
    const auto entry = [](QAccessible::Role role, const QString &name) { return u"%1:%2"_s.arg(int(role)).arg(name); };
    QStringList names = accessibleNames();
    for (const QString &expected : {entry(QAccessible::ToolBar, u"详情"_s), entry(QAccessible::StaticText, u"详情"_s),
                                    entry(QAccessible::Button, u"返回"_s), entry(QAccessible::Button, u"搜索"_s),
                                    // Without a tooltip the kit icon's name stands in.
                                    entry(QAccessible::Button, u"clear"_s)})
        QVERIFY2(names.contains(expected), qPrintable(expected + u" not in "_s + names.join(u", "_s)));

    // The search field says what it is for, its clear button what it does.
    pageBar->setProperty("showSearch", true);
    // The clear button is visible only while there is text, so the field must hold some before the
    // tree is read again.
    pageBar->setProperty("searchText", u"a"_s);
    names = accessibleNames();
    for (const QString &expected : {entry(QAccessible::EditableText, u"搜索"_s), entry(QAccessible::Button, u"清除"_s)})
        QVERIFY2(names.contains(expected), qPrintable(expected + u" not in "_s + names.join(u", "_s)));
}

BREVANT_TEST_MAIN(TestCommonAppBar)
#include "tst_common_app_bar.moc"
