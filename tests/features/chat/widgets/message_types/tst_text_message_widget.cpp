/*
 * Drives two text messages in a real window with simulated mouse input and reads the results from
 * QML properties, the clipboard, the hover registry and the accessibility tree. init loads a fresh
 * scene for each test and cleanup drops it together with the shared hover state. The helpers find
 * the open menu as a route among the navigator's children and reach its tiles from there. Most
 * results come an event loop turn or more later, so the tests poll for them and read plain values
 * only once the awaited state is there.
 */
#include "core/navigation/modal_route.h"
#include "features/chat/widgets/message_types/message_menu_bubble.h"
#include "features/chat/widgets/message_types/text_message_hover_registry.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "route_close_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Two text messages in a navigator, one in the upper half of the window and
// one in the lower; the second as inside a chat page (it can copy into the
// input, which `pasted` stands for), with a bubble entry that opens a dialog.
const auto kTextScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window

    width: 480
    height: 640
    visible: true

    property alias root: nav
    property alias upper: upperText
    property alias lower: lowerText
    property var pasted: []
    property var expanded: 0
    // Set by the test: record() is called by the bubble entry's action.
    property QtObject recorder: null

    AppNavigator {
        id: nav

        anchors.fill: parent
        initialRoute: "/empty"
        animated: false

        TextMessageWidget {
            id: upperText

            objectName: "upperText"
            y: 40
            width: 300
            height: implicitHeight
            text: "上面的消息 https://a.cn/x。"
        }

        // The own bubble behind the lower message, so its light text shows.
        Rectangle {
            x: lowerText.x
            y: lowerText.y
            width: lowerText.width
            height: lowerText.height
            radius: 8
            color: ThemeExtensions.primaryColor
        }

        TextMessageWidget {
            id: lowerText

            objectName: "lowerText"
            x: 20
            y: 420
            width: Math.min(implicitWidth, 300)
            height: implicitHeight
            isOwn: true
            text: "下面的消息，带一个链接 www.a.cn"
            onExpand: () => window.expanded++
            onCopyToInput: text => window.pasted = window.pasted.concat([text])
            menuActionsBuilder: () => [
                MessageMenus.action("forward", "转发", () => {}),
                MessageMenus.action("delete", "删除", () => {
                    window.recorder.record();
                    DialogUtils.showConfirm(lowerText, "删除消息", "确定删除这条消息吗？");
                }, true)
            ]
        }
    }
}
)";

// At least 400 units long, so it passes the cut at 300. Both links stand at the start, which keeps
// them in the part that is still shown after the cut.
QString longText()
{
    QString text = u"项目周报见 https://docs.brevant.test/weekly?id=42。会议纪要（www.brevant.test/notes）"_s;
    while (text.size() < 400)
        text += u"这是一段很长的消息，用来看看折叠之后的样子，"_s;
    return text;
}

} // namespace

// The text message view in a window: its menu (secondary click, the
// bubble's press, the entries and their order), the message menu card
// around it, the hovered text, the cut with "查看更多", and what assistive
// technology reads.
class TestTextMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondaryClickOnUnselectedTextSelectsAll_data();
    void secondaryClickOnUnselectedTextSelectsAll();
    void secondaryClickKeepsASelection();
    void entriesInAChatPageAndOutside();
    void copyToInputPassesTheSelectedPart();
    void aTileClosesTheCardBeforeItsAction();
    void theBarrierClosesTheCardAndTheWaitEnds();
    void showBelowSplitsTheWindowAtHalf_data();
    void showBelowSplitsTheWindowAtHalf();
    void longLabelsAreElided();
    void hoverRegistersTheWholeText();
    void anEmptyTextNeverRegisters();
    void cutTextShowsMoreAndLooks();
    void theEditComesWithThePointer();

private:
    // The three getters read the aliases that the scene's window declares, so they are valid only
    // while a scene is loaded.
    QQuickItem *upper() const { return m_scene.window()->property("upper").value<QQuickItem *>(); }
    QQuickItem *lower() const { return m_scene.window()->property("lower").value<QQuickItem *>(); }
    QQuickItem *navigator() const { return m_scene.window()->property("root").value<QQuickItem *>(); }
    // The view's selectable edit, made once the pointer comes over its text.
    QQuickItem *edit(QQuickItem *view) const;
    // The message menu's route on the navigator, if one is open.
    ModalRoute *menuRoute() const;
    // Looked up anew at each call and null once the menu is gone, which lets a test poll it for
    // both opening and closing.
    QQuickItem *bubble() const { return menuRoute() ? menuRoute()->content() : nullptr; }
    QStringList tileLabels() const;
    QQuickItem *tile(const QString &label) const;
    void rightClick(QQuickItem *item, QPointF at);
    void click(QQuickItem *item);
    void saveShot(const QString &name);

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
};

void TestTextMessageWidget::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_text_message_widget"_s);
}

void TestTextMessageWidget::init()
{
    QVERIFY2(m_scene.load(QString::fromUtf8(kTextScene)), qPrintable(m_scene.errorString()));
    // The window must be active before a test begins, so that input and focus behave as they do
    // for a user.
    m_scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_scene.window()));
    // A missing alias would otherwise show up later, as a null pointer inside some test.
    QVERIFY(upper() && lower());
}

void TestTextMessageWidget::cleanup()
{
    m_scene.reset();
    // The registry is a single instance that outlives the scene. exit clears it only for the text
    // it holds at the moment, so that very text is passed in.
    TextMessageHoverRegistry::instance().exit(TextMessageHoverRegistry::instance().hoveredText());
}

// Goes from the last child to the first, so the route added last is found first. A menu is told
// from other modal routes by its content having a showBelow property; for a dialog property()
// gives an invalid variant and the search goes on.
ModalRoute *TestTextMessageWidget::menuRoute() const
{
    const QList<QQuickItem *> children = navigator()->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *route = qobject_cast<ModalRoute *>(*it);
        if (route && route->content() && route->content()->property("showBelow").isValid()) return route;
    }
    return nullptr;
}

// An empty list stands for "no menu open" as well as for a menu without tiles, so tests wait for
// bubble() before they compare.
QStringList TestTextMessageWidget::tileLabels() const
{
    QStringList labels;
    if (!bubble()) return labels;
    for (QQuickItem *item : itemsNamed(bubble(), u"messageMenuItem"_s))
        labels.append(item->property("label").toString());
    return labels;
}

QQuickItem *TestTextMessageWidget::tile(const QString &label) const
{
    if (!bubble()) return nullptr;
    for (QQuickItem *item : itemsNamed(bubble(), u"messageMenuItem"_s)) {
        if (item->property("label").toString() == label) return item;
    }
    return nullptr;
}

// Has a side effect: if there is no edit yet, the pointer is moved over the text to have one made,
// and it stays there. The result is null if no edit appears within the waiting time.
QQuickItem *TestTextMessageWidget::edit(QQuickItem *view) const
{
    if (QQuickItem *made = itemNamed(view, u"textMessageEdit"_s)) return made;
    QQuickItem *text = itemNamed(view, u"textMessageText"_s);
    if (!text) return nullptr;
    QTest::mouseMove(m_scene.window(), text->mapToScene(QPointF(4, 4)).toPoint());
    if (!QTest::qWaitFor([view] { return itemNamed(view, u"textMessageEdit"_s) != nullptr; })) return nullptr;
    return itemNamed(view, u"textMessageEdit"_s);
}

// The point is given in the item's own coordinates, while the mouse event needs the window's.
void TestTextMessageWidget::rightClick(QQuickItem *item, QPointF at)
{
    QTest::mouseClick(m_scene.window(), Qt::RightButton, {}, item->mapToScene(at).toPoint());
}

void TestTextMessageWidget::click(QQuickItem *item)
{
    // Fails on a null or hidden item before it is used. QVERIFY leaves only this helper, so the
    // failure is noted and the calling test goes on.
    QVERIFY(item && item->isVisible());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestTextMessageWidget::saveShot(const QString &name)
{
    // The card has faded in.
    if (menuRoute()) QTRY_COMPARE(menuRoute()->opacity(), 1.0);
    const QString shots = QDir::temp().filePath(u"brevant-message-menus"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(QDir(shots).filePath(name)));
}

void TestTextMessageWidget::secondaryClickOnUnselectedTextSelectsAll_data()
{
    QTest::addColumn<bool>("inUpperHalf");
    QTest::newRow("upper half: the card below the pointer") << true;
    QTest::newRow("lower half: the card above the pointer") << false;
}

void TestTextMessageWidget::secondaryClickOnUnselectedTextSelectsAll()
{
    QFETCH(bool, inUpperHalf);
    QQuickItem *view = inUpperHalf ? upper() : lower();
    QQuickItem *text = edit(view);
    // A selectionEnd of 0 proves that nothing was selected before the click, so the full selection
    // below comes from the click.
    QCOMPARE(text->property("selectionEnd").toInt(), 0);
    // Computed before the click, because the card's anchor is compared with it afterwards.
    const QPointF pointer = text->mapToScene(QPointF(20, 8));
    rightClick(text, QPointF(20, 8));
    QTRY_VERIFY(bubble());
    QCOMPARE(text->property("selectionStart").toInt(), 0);
    // The shown text is the measure and not the full one: for a cut message the selection can
    // reach only as far as what is on the screen.
    QCOMPARE(text->property("selectionEnd").toInt(), view->property("shownText").toString().size());
    QCOMPARE(bubble()->property("showBelow").toBool(), inUpperHalf);
    QCOMPARE(bubble()->property("anchor").toPointF(), pointer);
    // The card stands 8 px below or above the pointer.
    QQuickItem *card = itemNamed(bubble(), u"messageMenuCard"_s);
    // A card above the pointer is placed by its own height, so its position means nothing until
    // the height is known.
    QTRY_VERIFY(card->height() > 0);
    if (inUpperHalf)
        QCOMPARE(card->y(), pointer.y() + 8);
    else
        QCOMPARE(card->y() + card->height(), pointer.y() - 8);
    saveShot(inUpperHalf ? u"menu-upper-half.png"_s : u"menu-lower-half.png"_s);
}

void TestTextMessageWidget::secondaryClickKeepsASelection()
{
    QQuickItem *text = edit(upper());
    // The end is exclusive: 2 to 5 takes three units, which is the same part as mid(2, 3) below.
    QMetaObject::invokeMethod(text, "select", Q_ARG(int, 2), Q_ARG(int, 5));
    rightClick(text, QPointF(20, 8));
    QTRY_VERIFY(bubble());
    QCOMPARE(text->property("selectionStart").toInt(), 2);
    QCOMPARE(text->property("selectionEnd").toInt(), 5);
    // "复制" copies the selected part.
    QGuiApplication::clipboard()->clear();
    click(tile(u"复制"_s));
    QTRY_VERIFY(!bubble());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"上面的消息 https://a.cn/x。"_s.mid(2, 3));
}

void TestTextMessageWidget::entriesInAChatPageAndOutside()
{
    // The upper message has neither an input to copy into nor a bubble menu, so the view's own two
    // entries are all there is.
    rightClick(edit(upper()), QPointF(20, 8));
    QTRY_VERIFY(bubble());
    QCOMPARE(tileLabels(), (QStringList{u"复制"_s, u"全选"_s}));
    menuRoute()->close();
    QTRY_VERIFY(!bubble());

    // Through the bubble's press: the whole text selected, the bubble's entries after a line.
    QMetaObject::invokeMethod(lower(), "showMessageMenuAt", Q_ARG(QVariant, QPointF(100, 430)));
    QTRY_VERIFY(bubble());
    QCOMPARE(tileLabels(), (QStringList{u"复制"_s, u"复制到输入框"_s, u"全选"_s, u"转发"_s, u"删除"_s}));
    // There are two separator items for the two groups, and the first is hidden, so no line stands
    // above the first group.
    QCOMPARE(itemsNamed(bubble(), u"messageMenuSeparator"_s).size(), 2);
    QCOMPARE(itemNamed(bubble(), u"messageMenuSeparator"_s)->isVisible(), false);
    QCOMPARE(edit(lower())->property("selectionEnd").toInt(), lower()->property("shownText").toString().size());
    // A destructive entry is red, the others in the text colour.
    const QList<QQuickItem *> labels = itemsNamed(bubble(), u"messageMenuLabel"_s);
    // The last label is the delete entry, the one built with true as its final argument in the
    // scene.
    QCOMPARE(labels.constLast()->property("color").value<QColor>(), QColor(u"#F56C6C"_s));
    QVERIFY(labels.constFirst()->property("color").value<QColor>() != QColor(u"#F56C6C"_s));

    // Each tile, and the barrier, is named for assistive technology.
    const QStringList entries = accessibleEntries(m_scene.window());
    for (const QString &label : tileLabels())
        QVERIFY2(entries.contains(QString::number(int(QAccessible::Button)) + u':' + label), qPrintable(label));
    QVERIFY(entries.contains(QString::number(int(QAccessible::Button)) + u":关闭菜单"_s));
}

void TestTextMessageWidget::copyToInputPassesTheSelectedPart()
{
    QQuickItem *text = edit(lower());
    QMetaObject::invokeMethod(text, "select", Q_ARG(int, 0), Q_ARG(int, 5));
    rightClick(text, QPointF(10, 8));
    QTRY_VERIFY(tile(u"复制到输入框"_s));
    click(tile(u"复制到输入框"_s));
    // pasted is a JavaScript array in a var property and reaches C++ as a QJSValue, hence the
    // lookup by index.
    QTRY_COMPARE(m_scene.window()->property("pasted").value<QJSValue>().property(0).toString(), u"下面的消息"_s);
    // The same entry also leaves the part on the clipboard, so it can be pasted elsewhere too.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"下面的消息"_s);
}

void TestTextMessageWidget::aTileClosesTheCardBeforeItsAction()
{
    RouteCloseRecorder recorder;
    // The cast gives the variant the type QObject*, which the scene's QtObject property takes.
    m_scene.window()->setProperty("recorder", QVariant::fromValue(static_cast<QObject *>(&recorder)));
    rightClick(edit(lower()), QPointF(10, 8));
    QTRY_VERIFY(tile(u"删除"_s));
    // Set between opening and clicking: earlier there is no route yet, and after the click the
    // action may already have asked the recorder about it.
    recorder.route = menuRoute();
    click(tile(u"删除"_s));
    QTRY_COMPARE(recorder.calls, 1);
    // The action runs after the menu has closed. Otherwise the dialog it opens would be stacked on
    // a menu that is about to go away.
    QVERIFY(recorder.closedBefore);
    // The dialog the action opened is the one route left on top.
    QTRY_VERIFY(!recorder.route);
    const QList<QQuickItem *> children = navigator()->childItems();
    // The child added last lies on top, so once the menu's route is gone this has to be the
    // confirmation dialog.
    auto *dialog = qobject_cast<ModalRoute *>(children.constLast());
    QVERIFY(dialog && dialog->content());
    QCOMPARE(dialog->content()->property("title").toString(), u"删除消息"_s);
}

void TestTextMessageWidget::theBarrierClosesTheCardAndTheWaitEnds()
{
    bool done = false;
    QList<QList<MessageMenuAction>> groups{{{.icon = u"forward"_s, .label = u"转发"_s}}};
    // The call gives back a task that ends when the menu is closed, and the lambda runs at that
    // moment. Passing this as context ties the callback to the test object's lifetime.
    QCoro::connect(showMessageMenuBubble(upper(), QPointF(100, 100), groups), this, [&done] { done = true; });
    QTRY_VERIFY(bubble());
    // The menu is open and the task still waits, so done does not merely report that the card has
    // appeared.
    QVERIFY(!done);
    // Beside the card: on the barrier.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(460, 620));
    QTRY_VERIFY(done);
    QVERIFY(!bubble());

    // Nothing to show: done at once, no layer.
    bool empty = false;
    QCoro::connect(showMessageMenuBubble(upper(), QPointF(100, 100), {{}, {}}), this, [&empty] { empty = true; });
    QTRY_VERIFY(empty);
    QVERIFY(!bubble());
}

void TestTextMessageWidget::showBelowSplitsTheWindowAtHalf_data()
{
    // The scene is 640 high, so half is 320. The comparison is strict: 319.5 is still in the upper
    // half, while 320 already counts as the lower one.
    QTest::addColumn<qreal>("y");
    QTest::addColumn<bool>("showBelow");
    QTest::newRow("just above half") << 319.5 << true;
    QTest::newRow("exactly half: above") << 320.0 << false;
}

void TestTextMessageWidget::showBelowSplitsTheWindowAtHalf()
{
    QFETCH(qreal, y);
    // One entry is enough, as a menu without entries opens no layer whose property could be read.
    QList<QList<MessageMenuAction>> groups{{{.icon = u"forward"_s, .label = u"转发"_s}}};
    QCoro::connect(showMessageMenuBubble(upper(), QPointF(100, y), groups), this, [] {});
    QTRY_VERIFY(bubble());
    QTEST(bubble()->property("showBelow").toBool(), "showBelow");
}

void TestTextMessageWidget::longLabelsAreElided()
{
    QList<QList<MessageMenuAction>> groups{{{.icon = u"forward"_s, .label = u"短"_s},
                                            {.icon = u"delete"_s, .label = u"一个非常非常非常长的菜单项名称"_s}}};
    QCoro::connect(showMessageMenuBubble(upper(), QPointF(240, 100), groups), this, [] {});
    QTRY_VERIFY(bubble());
    const QList<QQuickItem *> tiles = itemsNamed(bubble(), u"messageMenuItem"_s);
    QCOMPARE(tiles.size(), 2);
    // The widest label sets the width for all tiles, and that width stops at 116. The tile with
    // the one-character label is therefore just as wide as the long one.
    for (QQuickItem *item : tiles)
        QCOMPARE(item->width(), 116.0);
    const QList<QQuickItem *> labels = itemsNamed(bubble(), u"messageMenuLabel"_s);
    QVERIFY(!labels.at(0)->property("truncated").toBool());
    QVERIFY(labels.at(1)->property("truncated").toBool());
    // Two tiles, 16 of padding and one gap of 2 make 250, the same sum as in the layout's own
    // arithmetic.
    QCOMPARE(itemNamed(bubble(), u"messageMenuCard"_s)->width(), 2 * 116.0 + 16 + 2);
}

void TestTextMessageWidget::hoverRegistersTheWholeText()
{
    TextMessageHoverRegistry &registry = TextMessageHoverRegistry::instance();
    const QString whole = longText();
    lower()->setProperty("text", whole);
    // Waits for the cut to happen, so the registry's text can differ from what the view shows. The
    // registry has to hold all of it, beyond the 300 units on the screen.
    QTRY_VERIFY(lower()->property("shownText").toString().size() == 300);
    QTest::mouseMove(m_scene.window(), lower()->mapToScene(QPointF(30, 10)).toPoint());
    QTRY_COMPARE(registry.hoveredText(), whole);
    QTest::mouseMove(m_scene.window(), upper()->mapToScene(QPointF(30, 10)).toPoint());
    QTRY_COMPARE(registry.hoveredText(), upper()->property("text").toString());
    // B entered before A's leave arrived: A's leave keeps B.
    registry.enter(u"另一条消息"_s);
    QTest::mouseMove(m_scene.window(), QPoint(470, 300));
    // Nothing is expected to change here, so there is nothing to poll for; the pause gives a wrong
    // clearing the time to happen.
    QTest::qWait(50);
    QCOMPARE(registry.hoveredText(), u"另一条消息"_s);
    registry.exit(u"另一条消息"_s);
    // The pointer has to leave and come back for a new enter to be sent. This last round checks
    // that an ordinary leave does clear the text.
    QTest::mouseMove(m_scene.window(), upper()->mapToScene(QPointF(30, 10)).toPoint());
    QTRY_COMPARE(registry.hoveredText(), upper()->property("text").toString());
    QTest::mouseMove(m_scene.window(), QPoint(470, 300));
    QTRY_COMPARE(registry.hoveredText(), QString());
}

void TestTextMessageWidget::anEmptyTextNeverRegisters()
{
    TextMessageHoverRegistry &registry = TextMessageHoverRegistry::instance();
    upper()->setProperty("text", QString());
    // The size is set by hand because the scene takes the height from the text, and without text
    // the pointer could have no area to cross.
    upper()->setWidth(300);
    upper()->setHeight(40);
    QTest::mouseMove(m_scene.window(), upper()->mapToScene(QPointF(20, 10)).toPoint());
    QTest::qWait(50);
    QCOMPARE(registry.hoveredText(), QString());
    QTest::mouseMove(m_scene.window(), QPoint(470, 300));
    QCOMPARE(registry.hoveredText(), QString());
}

void TestTextMessageWidget::cutTextShowsMoreAndLooks()
{
    QQuickItem *more = itemNamed(lower(), u"showMoreButton"_s);
    QVERIFY(!more->isVisible());
    // Exactly 300 units are still shown whole, so the button stays hidden. The limit itself
    // belongs to the uncut side.
    lower()->setProperty("text", QString(300, u'字'));
    QVERIFY(!more->isVisible());
    lower()->setProperty("text", longText());
    QTRY_VERIFY(more->isVisible());
    // None of the characters around unit 300 is a surrogate pair, so the cut is a plain left(300).
    QCOMPARE(lower()->property("shownText").toString(), longText().left(300));
    // A lower bound and not an exact height: the button must stay large enough to hit.
    QVERIFY(more->height() >= 28);
    // Own message: the button at the end edge.
    QCOMPARE(more->x() + more->width(), more->parentItem()->width());
    QVERIFY(accessibleEntries(m_scene.window()).contains(QString::number(int(QAccessible::Button)) + u":查看更多"_s));
    click(more);
    // The scene counts the calls of onExpand, so a click that fired twice would go past 1.
    QTRY_COMPARE(m_scene.window()->property("expanded").toInt(), 1);

    // Without an expand action nothing is cut.
    upper()->setProperty("text", longText());
    QTRY_COMPARE(upper()->property("shownText").toString(), longText());
    QVERIFY(!itemNamed(upper(), u"showMoreButton"_s)->isVisible());
    // For looking at: the cut own message with its links and "查看更多" alone.
    upper()->setVisible(false);
    lower()->setY(10);
    saveShot(u"long-text-with-links.png"_s);
}

// Rows that scroll past build no edit: the plain item draws the text until
// the pointer comes over it; the edit then lies exactly over it.
void TestTextMessageWidget::theEditComesWithThePointer()
{
    QQuickItem *view = upper();
    view->setProperty("text", longText());
    QQuickItem *text = itemNamed(view, u"textMessageText"_s);
    QVERIFY(text);
    // Several lines at the view's 300 px.
    QTRY_VERIFY(text->height() > 4 * text->property("font").value<QFont>().pixelSize());
    QVERIFY(text->isVisible());
    QVERIFY(!itemNamed(view, u"textMessageEdit"_s));
    // Taken before the edit exists, since the plain item is hidden afterwards and this is the
    // place the edit has to match.
    const QRectF drawn = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));

    QQuickItem *made = edit(view);
    QVERIFY(made);
    QVERIFY(!text->isVisible());
    // The two must cover the same rectangle, or the text would jump under the pointer when the one
    // replaces the other.
    QCOMPARE(made->mapRectToScene(QRectF(0, 0, made->width(), made->height())), drawn);

    // The pointer gone and another message shown (a recycled row): the edit goes.
    QTest::mouseMove(m_scene.window(), QPoint(470, 300));
    view->setProperty("text", u"另一条消息"_s);
    QTRY_VERIFY(!itemNamed(view, u"textMessageEdit"_s));
    QVERIFY(text->isVisible());
}

BREVANT_TEST_MAIN(TestTextMessageWidget)
#include "tst_text_message_widget.moc"
