/*
 * Drives the QML controls in a real window and checks what a user would meet: callbacks, colours,
 * sizes, text and the accessible tree. Apart from the light and dark page, the tests hand load() a
 * QML snippet, which scene() wraps in a window; they then find parts by object name, click or
 * type, and read the callbacks back through taps() and calls(). A slot with a _data partner runs
 * once per row, and cleanup() drops the shared scene in between, so item pointers hold no longer
 * than one scene. The assistive tests switch accessibility on for their own duration.
 */
#include "core/providers/theme_provider.h"
#include "pixel_checks.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A 400-wide window holding `body` in a column; `taps` counts calls of the
// callbacks the bodies are given, `calls` records their arguments.
QString scene(const QString &body)
{
    // The %1 in the column takes `body`. record() tests for undefined rather than falseness, so a
    // false value is kept: record("switch", false) adds "switch:false", while record("clear") adds
    // plain "clear". The array is replaced through concat instead of being changed in place.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: 400
    height: 400
    visible: true

    property int taps: 0
    property var calls: []
    property bool loading: true
    function record(name, value) { calls = calls.concat([value === undefined ? name : name + ":" + value]) }

    Column {
        width: parent.width
        %1
    }
}
)"_s.arg(body);
}

// The node assistive technology meets for `item`, found from `window` down
// its accessible children (as a screen reader walks the tree); none when
// the item is hidden from it.
QAccessibleInterface *accessibleNodeOf(QWindow *window, QQuickItem *item)
{
    // A lambda held in `auto` cannot name itself, so the recursion goes through a std::function
    // captured by reference. The search is depth first, with a parent tested before its children.
    const std::function<QAccessibleInterface *(QAccessibleInterface *)> walk =
        [&](QAccessibleInterface *node) -> QAccessibleInterface * {
        // Ends the branch on a null child, and also covers a window that has no accessible
        // interface at all.
        if (!node) return nullptr;
        if (node->object() == item) return node;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *found = walk(node->child(i))) return found;
        return nullptr;
    };
    return walk(QAccessible::queryAccessibleInterface(window));
}

// Types `text` into the window's focus item, one key press per character.
QColor halfAlpha(QColor colour)
{
    // Scales the alpha the colour already has instead of setting a fixed one: opaque 1.0 becomes
    // 0.5, and 0.5 would become 0.25. The colour comes in by value, so the caller's copy keeps its
    // alpha.
    colour.setAlphaF(colour.alphaF() * 0.5f);
    return colour;
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared; initTestCase() and
// cleanup() are its hooks, and a slot ending in _data fills the table for the slot of the same
// name. Helpers belong in the plain private section below, or they would be run as tests too.
class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void loadingWithholdsTheTap_data();
    void loadingWithholdsTheTap();
    void appButtonForms_data();
    void appButtonForms();
    void anAppButtonWithoutAnActionLooksDisabled();
    void searchField();
    void searchFieldWithoutSearchAction();
    void passwordToggle_data();
    void passwordToggle();
    void formFieldValidation();
    void profileListTileModes_data();
    void profileListTileModes();
    void valueRowsElideWithinTheWindow_data();
    void valueRowsElideWithinTheWindow();
    void pageUnderLightAndDark();
    void assistiveActionDoesWhatAClickDoes_data();
    void assistiveActionDoesWhatAClickDoes();
    void assistiveTextIsAnEdit_data();
    void assistiveTextIsAnEdit();
    void aFieldsComplaintIsAnAlert();

private:
    // False means that the QML failed to build or that the window did not become active; a test
    // should stop there, because the other helpers use the window without a null check.
    bool load(const QString &body);
    // Answers null when nothing in the window has that object name, which passwordToggle() uses to
    // tell that a toggle was not created.
    QQuickItem *item(const char *name) const;
    void click(QQuickItem *target);
    // Both readers ask the window afresh, so the result reflects the scene loaded now; a copy is
    // needed to compare across a reset, as assistiveActionDoesWhatAClickDoes() does.
    QStringList calls() const { return m_scene.window()->property("calls").toStringList(); }
    int taps() const { return m_scene.window()->property("taps").toInt(); }

    // Declared before m_scene and therefore destroyed after it, so the settings directory outlives
    // the scene.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
};

// Qt Test calls this once, ahead of the first test, so the settings are redirected before a scene
// is loaded.
void TestControls::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_controls"_s);
}

void TestControls::cleanup()
{
    // Qt Test calls cleanup() after each data row as well as after each plain test, so a row does
    // not inherit the window, the taps or the recorded calls of the row before.
    m_scene.reset();
}

bool TestControls::load(const QString &body)
{
    if (!m_scene.load(scene(body))) {
        // Without noquote() the debug stream would quote the text and escape its line breaks,
        // making a QML error of several lines hard to read.
        qWarning().noquote() << m_scene.errorString();
        return false;
    }
    m_scene.window()->requestActivate();
    // Keyboard focus takes effect in an active window, so tests that type depend on this wait. It
    // gives up after Qt's timeout and answers false.
    return QTest::qWaitForWindowActive(m_scene.window());
}

QQuickItem *TestControls::item(const char *name) const
{
    return m_scene.window()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Clicks the middle of `target` with the left button. A failed check here marks the test as failed
// but returns from this helper alone; the caller carries on with its next line.
void TestControls::click(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    // The click is given in window coordinates, so the item's own centre is mapped to the scene
    // first. A button 400 wide and 48 high at the top left of the window is clicked at (200, 24).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestControls::loadingWithholdsTheTap_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("button"); // the filled button inside
    QTest::addColumn<bool>("showsLoading");

    // Builds one button of the given type, with `extra` for further properties, closed by a
    // semicolon. isLoading is bound to window.loading, which starts true, so the test can end the
    // loading state of a live button by changing one window property.
    const auto with = [](const QString &type, const QString &extra = {}) {
        return uR"(%1 { objectName: "subject"; text: "提交"; %2
                    isLoading: window.loading; pressedCallback: () => window.taps++ })"_s.arg(type, extra);
    };
    QTest::newRow("AppButton") << with(u"AppButton"_s) << QByteArray("subject") << true;
    QTest::newRow("AppButton.Primary") << with(u"AppButton"_s, u"variant: AppButton.Primary;"_s)
                                       << QByteArray("subject") << true;
    QTest::newRow("AppButton.Small") << with(u"AppButton"_s, u"variant: AppButton.Small;"_s) << QByteArray("subject")
                                     << true;
    // This variant takes no notice of isLoading: the row expects the label to stay and the tap to
    // go through while the flag is still true.
    QTest::newRow("AppButton.Destructive never loads")
        << with(u"AppButton"_s, u"variant: AppButton.Destructive;"_s) << QByteArray("subject") << false;
    // In this row and the next two "subject" is the name given to the control itself, while the
    // test works on the filled button, which carries a name of its own.
    QTest::newRow("LoadingButton") << with(u"LoadingButton"_s) << QByteArray("loadingButton") << true;
    QTest::newRow("BottomActionButton") << with(u"BottomActionButton"_s) << QByteArray("bottomActionButton") << true;
    QTest::newRow("FormSubmitButton") << with(u"FormSubmitButton"_s) << QByteArray("formSubmitButton") << true;
}

void TestControls::loadingWithholdsTheTap()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, button);
    QFETCH(bool, showsLoading);

    QVERIFY(load(body));
    QQuickItem *filled = item(button.constData());
    QVERIFY(filled);
    QQuickItem *background = filled->findChild<QQuickItem *>(u"buttonBackground"_s);
    QQuickItem *label = filled->findChild<QQuickItem *>(u"buttonLabel"_s);
    QQuickItem *spinner = filled->findChild<QQuickItem *>(u"buttonSpinner"_s);
    // The button's nominal fill, read once while loading is on. It serves as the reference for
    // both states: the painted background has half its alpha during loading and equals it
    // afterwards.
    const QColor fill = filled->property("fillColor").value<QColor>();

    // The same click is made in both cases, before the branch, so the tap count alone tells
    // whether loading withheld it.
    click(filled);
    if (showsLoading) {
        QCOMPARE(taps(), 0);
        QVERIFY(spinner->isVisible() && !label->isVisible());
        QCOMPARE(spinner->size(), QSizeF(20, 20));
        QCOMPARE(spinner->property("strokeWidth").toReal(), 2.0);
        QCOMPARE(spinner->property("color").value<QColor>(), QColor(Qt::white));
        QVERIFY(sameColour(background->property("color").value<QColor>(), halfAlpha(fill)));
    } else {
        QCOMPARE(taps(), 1);
        QVERIFY(!spinner->isVisible() && label->isVisible());
    }

    // Clearing the flag brings back the label and the action.
    m_scene.window()->setProperty("loading", false);
    // Bindings on window.loading are evaluated again inside the setProperty call above, so the new
    // state can be checked at once without waiting.
    QVERIFY(label->isVisible() && !spinner->isVisible());
    QCOMPARE(label->property("text").toString(), u"提交"_s);
    QVERIFY(sameColour(background->property("color").value<QColor>(), fill));
    click(filled);
    // A button that showed loading swallowed the first click, so its count goes from 0 to 1. The
    // destructive one let both through and goes from 1 to 2.
    QCOMPARE(taps(), showsLoading ? 1 : 2);
}

void TestControls::appButtonForms_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("fullWidth");
    QTest::addColumn<qreal>("height");
    // Checked just for rows that are not full width, where the button's width comes from its
    // label; in the other rows the value is not looked at.
    QTest::addColumn<qreal>("sidePadding");
    QTest::addColumn<bool>("red");

    QTest::newRow("AppButton keeps its defaults") << QString() << true << 48.0 << 24.0 << false;
    QTest::newRow("Primary") << u"variant: AppButton.Primary"_s << true << 48.0 << 24.0 << false;
    QTest::newRow("Destructive") << u"variant: AppButton.Destructive"_s << true << 48.0 << 24.0 << true;
    QTest::newRow("Small: label plus 16 a side, 36 high")
        << u"variant: AppButton.Small"_s << false << 36.0 << 16.0 << false;
    // Small decides its own width and colour: both flags are set to true here, yet the expected
    // result is the same as in the plain Small row.
    QTest::newRow("Small ignores isFullWidth and isDestructive")
        << u"variant: AppButton.Small; isFullWidth: true; isDestructive: true"_s << false << 36.0 << 16.0 << false;
    // A height set from outside replaces the 48 of the default form, while the side padding stays
    // at 24.
    QTest::newRow("AppButton with the caller's choices")
        << u"isFullWidth: false; height: 40; isDestructive: true"_s << false << 40.0 << 24.0 << true;
}

void TestControls::appButtonForms()
{
    QFETCH(QString, fields);
    QFETCH(bool, fullWidth);
    QFETCH(qreal, height);
    QFETCH(qreal, sidePadding);
    QFETCH(bool, red);

    // The empty pressedCallback matters: a button without one is disabled and painted at half
    // alpha, and the fill comparison below would fail.
    QVERIFY(
        load(uR"(AppButton { objectName: "subject"; text: "添加成员"; pressedCallback: () => {}; %1 })"_s.arg(fields)));
    QQuickItem *button = item("subject");
    QQuickItem *label = button->findChild<QQuickItem *>(u"buttonLabel"_s);
    // The implicit width is what the text needs by itself, whatever width the button has given the
    // label, so it can be used to work out the button's width.
    const qreal labelWidth = label->implicitWidth();

    QCOMPARE(button->height(), height);
    // 400 is the width of the window. Otherwise the button wraps its label: with a label of 60,
    // Small would come to 60 + 2 * 16 = 92, and the row with the caller's choices to 60 + 2 * 24 =
    // 108.
    QCOMPARE(button->width(), fullWidth ? 400.0 : labelWidth + 2 * sidePadding);
    const QColor fill = button->findChild<QQuickItem *>(u"buttonBackground"_s)->property("color").value<QColor>();
    QCOMPARE(fill, red ? QColor(QRgb(0xFFF56C6C)) : ThemeExtensions::instance().primaryColor());
    QCOMPARE(label->property("color").value<QColor>(), ThemeExtensions::instance().surfaceColor());
    QVERIFY(label->property("font").value<QFont>().bold());
    QCOMPARE(button->findChild<QQuickItem *>(u"buttonBackground"_s)->property("radius").toReal(), 8.0);
}

// With no pressedCallback the button is disabled and faded like a loading one, but it keeps its
// label where loading would show the spinner.
void TestControls::anAppButtonWithoutAnActionLooksDisabled()
{
    QVERIFY(load(uR"(AppButton { objectName: "subject"; text: "保存" })"_s));
    QQuickItem *button = item("subject");
    QVERIFY(!button->isEnabled());
    QVERIFY(button->findChild<QQuickItem *>(u"buttonLabel"_s)->isVisible());
    const QColor fill = button->findChild<QQuickItem *>(u"buttonBackground"_s)->property("color").value<QColor>();
    QVERIFY(sameColour(fill, halfAlpha(ThemeExtensions::instance().primaryColor())));
}

void TestControls::searchField()
{
    // Each callback records under its own name, so the order and the number of calls can be
    // compared as one list.
    QVERIFY(load(uR"(SearchTextField {
        objectName: "subject"; width: parent.width; text: "张三"; hintText: "搜索联系人"
        changedCallback: text => window.record("changed", text)
        clearCallback: () => window.record("clear")
        searchCallback: () => window.record("search")
    })"_s));
    QQuickItem *field = item("subject");
    QQuickItem *clear = item("clearButton");
    QQuickItem *search = item("searchButton");
    // Created with text, both buttons show at once.
    QVERIFY(clear->isVisible() && search->isVisible());
    QCOMPARE(clear->property("tooltip").toString(), u"清除"_s);
    QCOMPARE(search->property("tooltip").toString(), u"搜索"_s);

    // Clearing empties the field and hides the buttons; only the clear callback hears of it.
    click(clear);
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(!clear->isVisible() && !search->isVisible());
    // The whole list is compared, so an extra "changed:" entry caused by emptying the field would
    // fail here.
    QCOMPARE(calls(), QStringList{u"clear"_s});

    // Every edit is reported at once; Enter and the search button search.
    field->forceActiveFocus();
    QmlScene::typeText(m_scene.window(), u"li"_s);
    QVERIFY(clear->isVisible() && search->isVisible());
    // Return is sent to the window and reaches the field because the field has taken the focus; it
    // has to come before the click on the search button, which is a second and separate way to
    // search.
    QTest::keyClick(m_scene.window(), Qt::Key_Return);
    click(search);
    // One clear, then one change per typed character, each with the full text so far, then one
    // search from Return and one from the button: five entries.
    QCOMPARE(calls(), (QStringList{u"clear"_s, u"changed:l"_s, u"changed:li"_s, u"search"_s, u"search"_s}));

    // Text set by the caller is no edit.
    field->setProperty("text", u"王五"_s);
    // Still the five entries from above, so setting the property did not run changedCallback.
    QCOMPARE(calls().size(), 5);
}

// With none of the callbacks given, searching has nothing to run and its button is disabled, while
// clearing works on the field itself and still empties it.
void TestControls::searchFieldWithoutSearchAction()
{
    QVERIFY(load(uR"(SearchTextField { objectName: "subject"; width: parent.width; text: "abc" })"_s));
    QVERIFY(!item("searchButton")->isEnabled());
    QVERIFY(item("clearButton")->isEnabled());
    click(item("clearButton"));
    QCOMPARE(item("subject")->property("text").toString(), QString());
}

void TestControls::passwordToggle_data()
{
    QTest::addColumn<bool>("isPassword");
    QTest::addColumn<bool>("showToggle");

    // Row by row, the toggle is expected just where both flags are true; showPasswordToggle alone
    // has no effect on a field that is no password.
    QTest::newRow("a password with its toggle") << true << true;
    QTest::newRow("a password without a toggle stays hidden") << true << false;
    QTest::newRow("no password: never a toggle") << false << true;
}

void TestControls::passwordToggle()
{
    QFETCH(bool, isPassword);
    QFETCH(bool, showToggle);

    // The flags are pasted in as the QML words true and false. In a multi-argument arg() call the
    // values are strings, hence the conditionals instead of plain bools.
    QVERIFY(load(uR"(AppTextField {
        objectName: "subject"; width: parent.width; label: "密码"; hintText: "请输入密码"
        isPassword: %1; showPasswordToggle: %2
        changedCallback: text => window.record("changed", text)
    })"_s.arg(isPassword ? u"true"_s : u"false"_s, showToggle ? u"true"_s : u"false"_s)));
    QQuickItem *field = item("subject");
    QQuickItem *editor = field->findChild<QQuickItem *>(u"fieldEditor"_s);
    QQuickItem *toggle = item("passwordToggle");
    // Reads the echo mode anew on each call, so the same lambda serves before and after the toggle
    // is clicked.
    const auto hidden = [&] { return editor->property("echoMode").toInt() == 2; }; // TextInput.Password

    QCOMPARE(hidden(), isPassword);
    // The toggle must be absent, not merely invisible: item() finds hidden items too and would
    // answer a pointer for one.
    QCOMPARE(toggle != nullptr, isPassword && showToggle);
    if (toggle) {
        // The tooltip names what a click will do, not the present state: it offers to show the
        // password while it is hidden, and to hide it once shown.
        QCOMPARE(toggle->property("tooltip").toString(), u"显示密码"_s);
        click(toggle);
        QVERIFY(!hidden());
        QCOMPARE(toggle->property("tooltip").toString(), u"隐藏密码"_s);
        click(toggle);
        QVERIFY(hidden());
    }
    field->forceActiveFocus();
    QmlScene::typeText(m_scene.window(), u"a1"_s);
    // Typing is reported in plain characters for a hidden password as well, so the list is the
    // same in all three rows.
    QCOMPARE(calls(), (QStringList{u"changed:a"_s, u"changed:a1"_s}));
    QCOMPARE(field->property("text").toString(), u"a1"_s);
}

void TestControls::formFieldValidation()
{
    // The validator answers the message to show, or null when the text is fine. The field starts
    // empty, so the first validate() below is bound to fail.
    QVERIFY(load(uR"(FormTextField {
        objectName: "subject"; width: parent.width; label: "客户名称"; maxLength: 10
        validator: text => text.trim().length === 0 ? "请输入客户名称" : null
    })"_s));
    QQuickItem *field = item("subject");
    QQuickItem *box = item("fieldBox");
    QQuickItem *error = item("fieldError");
    // `border` is a grouped property, an object of its own, so its colour is reached in two steps.
    // The lambda reads it anew each time because the colour follows the field's state.
    const auto borderColour = [&] {
        return box->property("border").value<QObject *>()->property("color").value<QColor>();
    };
    QCOMPARE(borderColour(), ThemeExtensions::instance().dividerColor());

    // A failing check shows its text under the field and turns the outline red, focused or not.
    // A QML function answers a variant.
    QVariant valid;
    QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, valid));
    // Compares with a variant holding false, so validate() has to answer a real bool; a conversion
    // with toBool() would also take an empty answer for false.
    QCOMPARE(valid, QVariant(false));
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), u"请输入客户名称"_s);
    QCOMPARE(borderColour(), QColor(QRgb(0xFFF56C6C)));
    field->forceActiveFocus();
    QCOMPARE(borderColour(), QColor(QRgb(0xFFF56C6C)));

    // Past the limit nothing more goes in; the count shows it.
    QmlScene::typeText(m_scene.window(), u"brevant-crm-01"_s);
    // The typed text has 14 characters and maxLength is 10, so the first ten stay and the last
    // four, "m-01", are dropped.
    QCOMPARE(field->property("text").toString(), u"brevant-cr"_s);
    QCOMPARE(item("fieldCounter")->property("text").toString(), u"10/10"_s);
    QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, valid));
    QCOMPARE(valid, QVariant(true));
    QVERIFY(!error->isVisible());
    // The field has had the focus since the forceActiveFocus() above, so once the error is gone
    // the outline takes the focused colour and not the divider colour it had at the start.
    QCOMPARE(borderColour(), ThemeExtensions::instance().theme().inputFocusedBorderColor);
}

void TestControls::profileListTileModes_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("switchRow");
    QTest::addColumn<QStringList>("afterTap");

    const QString tap = u"tapCallback: () => window.record(\"tap\")"_s;
    const QString onSwitch = u"switchChangedCallback: value => window.record(\"switch\", value)"_s;
    // tapCallback is given as well but must stay silent: in a switch row a tap on the row works
    // the switch. The value is true, so the tap asks for false.
    QTest::newRow("a switch value and its callback make a switch row")
        << u"switchValue: true; %1; %2"_s.arg(tap, onSwitch) << true << QStringList{u"switch:false"_s};
    QTest::newRow("a switch value without a callback falls back to the chevron row")
        << u"switchValue: true; %1"_s.arg(tap) << false << QStringList{u"tap"_s};
    QTest::newRow("a callback without a switch value is a chevron row")
        << u"%1; %2"_s.arg(tap, onSwitch) << false << QStringList{u"tap"_s};
}

void TestControls::profileListTileModes()
{
    QFETCH(QString, fields);
    QFETCH(bool, switchRow);
    QFETCH(QStringList, afterTap);

    QVERIFY(load(uR"(ProfileListTile { objectName: "subject"; title: "消息通知"; %1 })"_s.arg(fields)));
    QQuickItem *tile = item("subject");
    QCOMPARE(item("tileSwitch")->isVisible(), switchRow);
    QQuickItem *chevron = item("chevron");
    // A switch row may either have no chevron item or have a hidden one; both count as no chevron.
    QCOMPARE(chevron != nullptr && chevron->isVisible(), !switchRow);
    QCOMPARE(tile->findChild<QQuickItem *>(u"tileTitle"_s)->property("color").value<QColor>(),
             ThemeExtensions::instance().textPrimary());

    // A tap on the title: the row's own action.
    click(tile->findChild<QQuickItem *>(u"tileTitle"_s));
    QCOMPARE(calls(), afterTap);
    if (switchRow) {
        // The switch itself reports the new value and keeps showing the caller's.
        click(item("tileSwitch"));
        // Again false, not true: the caller has not changed switchValue after the first tap, so
        // the row still stands at true and a second click asks for the same change.
        QCOMPARE(calls().last(), u"switch:false"_s);
        QVERIFY(item("tileSwitch")->property("checked").toBool());
    }
}

void TestControls::valueRowsElideWithinTheWindow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qreal>("tileWidth");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("chevron");

    // Long enough to be cut at the widest value allowed here, 400 - 120 = 280.
    const QString longValue = u"这是一段很长很长的个性签名，用来检查单行显示时是否会在窗口宽度减去一百二十点处截断"_s;
    QTest::newRow("editable, long value") << u"EditableProfileListTile"_s << longValue << 400.0 << true << true;
    QTest::newRow("editable, short value") << u"EditableProfileListTile"_s << u"张三"_s << 400.0 << false << true;
    QTest::newRow("info, long value, no chevron") << u"ProfileInfoListTile"_s << longValue << 400.0 << true << false;
    // Here the window's limit of 280 is wider than the row itself, so the value has to be held
    // back by the row's 200.
    QTest::newRow("a row narrower than the window keeps room for the title")
        << u"EditableProfileListTile"_s << longValue << 200.0 << true << true;
}

void TestControls::valueRowsElideWithinTheWindow()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(qreal, tileWidth);
    QFETCH(bool, cut);
    QFETCH(bool, chevron);

    // Filled in two steps: the first arg() puts the type and the value, both strings, into %1 and
    // %2, and the second puts the number into the remaining %3.
    QVERIFY(load(
        uR"(%1 { objectName: "subject"; width: %3; title: "签名"; value: "%2"; tapCallback: () => window.taps++ })"_s
            .arg(type, value)
            .arg(tileWidth)));
    QQuickItem *tile = item("subject");
    QQuickItem *text = item("tileValue");
    QQuickItem *title = item("tileTitle");
    // The limit comes from the window's width and not the row's, so it is 280 in the 200-wide row
    // too.
    QVERIFY(text->width() <= 400 - 120);
    QCOMPARE(text->property("truncated").toBool(), cut);
    QCOMPARE(text->property("lineCount").toInt(), 1);
    QCOMPARE(item("chevron")->isVisible(), chevron);
    // The title is never pushed out, and the value stays inside the row.
    QVERIFY(!title->property("truncated").toBool());
    // The text's box is mapped into the row's coordinates, and its right edge must leave 16 free:
    // at most 384 in a row of 400, at most 184 in a row of 200.
    QVERIFY(text->mapRectToItem(tile, text->boundingRect()).right() <= tileWidth - 16);
    // The window narrows: the value narrows with it.
    m_scene.window()->setWidth(300);
    // The resize may take effect only after events have been processed, hence the retrying check.
    // The row keeps its fixed width, so for a long value in the 400 row the drop from 280 to 180
    // can come from the window alone.
    QTRY_VERIFY(text->width() <= 300 - 120);
    // Even the 400-wide row can be clicked in the narrowed window: its centre is at x = 200,
    // inside the 300 that are left.
    click(tile);
    QCOMPARE(taps(), 1);
}

// The page brings its own Window, so it goes to m_scene directly instead of through load() and
// scene(). That window has neither `taps` nor `calls`, and it is not waited on to become active,
// as nothing is typed or clicked.
void TestControls::pageUnderLightAndDark()
{
    // Every control of the kit and the three dialogs laid out on one page
    // (the dialogs as plain items here, without their modal route).
    QVERIFY2(m_scene.load(uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 1040
    height: 700
    visible: true
    color: ThemeExtensions.backgroundColor

    Column {
        x: 16; y: 16; width: 360; spacing: 12
        CommonSearchBar { tapCallback: () => {} }
        SearchTextField { width: parent.width; text: "张三"; hintText: "搜索" }
        AppTextField { width: parent.width; label: "账号"; hintText: "请输入账号"; text: "brevant" }
        AppTextField { width: parent.width; label: "密码"; hintText: "请输入密码"; isPassword: true; text: "secret" }
        FormFieldLabel { text: "客户名称"; isRequired: true }
        FormTextField { width: parent.width; label: "备注"; hintText: "选填"; maxLength: 200; maxLines: 2 }
        Row {
            spacing: 8
            AppButton { variant: AppButton.Small; text: "添加"; pressedCallback: () => {} }
            AppButton { variant: AppButton.Small; text: "加载"; isLoading: true; pressedCallback: () => {} }
            AppButton { variant: AppButton.Small; text: "禁用" }
        }
        AppButton { variant: AppButton.Primary; text: "登录"; pressedCallback: () => {} }
        AppButton { variant: AppButton.Destructive; text: "退出登录"; pressedCallback: () => {} }
    }
    Column {
        x: 392; y: 16; width: 300; spacing: 1
        ProfileListTile { objectName: "avatarRow"; title: "头像"; tapCallback: () => {} }
        EditableProfileListTile { title: "昵称"; value: "一个相当长的昵称用来展示截断效果"; tapCallback: () => {} }
        ProfileInfoListTile { title: "账号"; value: "brevant_001" }
        ProfileListTile { title: "消息通知"; switchValue: true; switchChangedCallback: v => {} }
        SettingsMenuItem { icon.name: "search"; title: "聊天记录搜索"; tapCallback: () => {} }
        SettingsSwitchTile { title: "深色模式"; subtitle: "跟随系统设置"; value: false; changedCallback: v => {} }
        LoadingButton { text: "提交"; pressedCallback: () => {} }
        FormSubmitButton { text: "保存"; isLoading: true; pressedCallback: () => {} }
    }
    Column {
        x: 708; y: 16; spacing: 16
        ConfirmDialog { title: "删除会话"; content: "删除后聊天记录将无法恢复"; cancelText: "取消"; confirmText: "删除"; confirmTextColor: "#F56C6C" }
        InputDialog { title: "修改备注"; hintText: "请输入备注"; initialValue: "老客户" }
        SuccessDialog { title: "修改成功"; message: "密码已修改，请重新登录" }
    }
    BottomActionButton { anchors.bottom: parent.bottom; text: "发送消息"; pressedCallback: () => {} }
}
)"_s),
             qPrintable(m_scene.errorString()));

    // The theme belongs to the whole process and not to the scene, so cleanup() does not undo a
    // change to it; the last line of this test sets the light mode again.
    ThemeProvider &provider = ThemeProvider::instance();
    const QString outDir = QDir::temp().filePath(u"brevant-widgets"_s);
    // The pictures go into the system's temporary directory, outside m_settingsDir, so they remain
    // after the run for someone to look at. A directory left by an earlier run is no error, and
    // its pictures are written over.
    QDir().mkpath(outDir);
    for (const bool dark : {false, true}) {
        provider.setThemeMode(dark);
        const QRgb background = dark ? 0xFF1A1A1A : 0xFFF5F7FA;
        // Waits until the theme has followed the provider, since the colours read further down
        // must belong to the new palette.
        QTRY_COMPARE(ThemeExtensions::instance().backgroundColor().rgba(), background);
        // The first row's chevron, in the tertiary text colour of this palette.
        QQuickItem *chevron = item("avatarRow")->findChild<QQuickItem *>(u"chevron"_s);
        // The rectangle is widened outward to whole pixels, so a chevron at a fractional position
        // is covered completely.
        const QRect chevronArea = chevron->mapRectToScene(chevron->boundingRect()).toAlignedRect();
        const QColor tertiary = ThemeExtensions::instance().textTertiary();
        QImage image;
        // The comma expression takes a new picture on every retry, because an early frame may not
        // show the new theme yet. Pixel (2, 2) lies outside the columns, which start at 16, so it
        // shows the window's background; the chevron's colour shows that the content has followed
        // as well.
        QTRY_VERIFY((image = m_scene.window()->grabWindow(),
                     !image.isNull() && image.pixel(2, 2) == background && shows(image, chevronArea, tertiary)));
        QVERIFY(image.save(QDir(outDir).filePath(dark ? u"widgets-dark.png"_s : u"widgets-light.png"_s)));
    }
    provider.setThemeMode(false);
}

// Each control of the kit answers assistive technology's action through the
// handler of its click: the same callbacks run with the same values, and a
// disabled control refuses both. The node is found the way a screen reader
// finds it, with its role and its name.
void TestControls::assistiveActionDoesWhatAClickDoes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("target"); // the item the node stands for, clicked by the pointer
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    // The roles are turned into int because the column is declared as int, and Qt Test wants the
    // type of each value to match its column.
    const auto button = int(QAccessible::Button);
    const auto checkBox = int(QAccessible::CheckBox);
    QTest::newRow("button")
        << uR"(AppButton { objectName: "subject"; text: "登录"; pressedCallback: () => window.record("pressed") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"登录"_s << QStringList{u"pressed"_s};
    // An empty list is expected twice over: the action must record nothing, and neither may the
    // click in the second half of the test.
    QTest::newRow("a loading button refuses")
        << uR"(AppButton { objectName: "subject"; text: "登录"; isLoading: true
                           pressedCallback: () => window.record("pressed") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"登录"_s << QStringList{};
    QTest::newRow("icon button, named by its tooltip")
        << uR"(IconButton { objectName: "subject"; icon.name: "search"; tooltip: "搜索"
                            onClicked: window.record("clicked") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"搜索"_s << QStringList{u"clicked"_s};
    // The caller does not name the action's button, so the target is the object name that the app
    // bar gives it.
    QTest::newRow("app bar icon action")
        << uR"(CommonAppBar { actions: [ AppBarAction { icon: "notificationsOutlined"; tooltip: "通知"
                                                         pressedCallback: () => window.record("action") } ] })"_s
        << QByteArray("appBarIconAction") << u"Press"_s << button << u"通知"_s << QStringList{u"action"_s};
    QTest::newRow("app bar text action")
        << uR"(CommonAppBar { actions: [ AppBarAction { type: AppBarAction.Text; text: "保存"
                                                         pressedCallback: () => window.record("action") } ] })"_s
        << QByteArray("appBarTextAction") << u"Press"_s << button << u"保存"_s << QStringList{u"action"_s};
    QTest::newRow("dialog text button")
        << uR"(DialogTextButton { objectName: "subject"; text: "扫描"; onClicked: window.record("clicked") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"扫描"_s << QStringList{u"clicked"_s};
    // The check box offers both actions, and they do the same: it starts unchecked, so either one
    // reports "toggled:true".
    for (const QString &action : {u"Toggle"_s, u"Press"_s})
        QTest::addRow("check box, %s", qPrintable(action))
            << uR"(AppCheckBox { objectName: "subject"; Accessible.name: "同意"
                                 onToggled: window.record("toggled", checked) })"_s
            << QByteArray("subject") << action << checkBox << u"同意"_s << QStringList{u"toggled:true"_s};
    // The callback records the requested value and the switch's own state at that moment: v is
    // true, while `checked` is still false because `value` has not changed, giving "true/false".
    QTest::newRow("switch: the caller's value changes, not the switch")
        << uR"(AppSwitch { objectName: "subject"; Accessible.name: "使用HTTPS"; value: false
                           changedCallback: v => window.record("changed", v + "/" + checked) })"_s
        << QByteArray("subject") << u"Toggle"_s << checkBox << u"使用HTTPS"_s << QStringList{u"changed:true/false"_s};
    // The target is the switch inside the row, and its accessible name is the row's title. The
    // value starts at true, so the action asks for false.
    QTest::newRow("switch row, met as its switch")
        << uR"(ProfileListTile { title: "消息免打扰"; switchValue: true
                                 switchChangedCallback: v => window.record("changed", v) })"_s
        << QByteArray("tileSwitch") << u"Toggle"_s << checkBox << u"消息免打扰"_s << QStringList{u"changed:false"_s};
    QTest::newRow("settings switch row")
        << uR"(SettingsSwitchTile { title: "深色模式"; value: false; changedCallback: v => window.record("changed", v) })"_s
        << QByteArray("tileSwitch") << u"Toggle"_s << checkBox << u"深色模式"_s << QStringList{u"changed:true"_s};
    QTest::newRow("plain row")
        << uR"(ProfileListTile { objectName: "subject"; title: "群二维码"; tapCallback: () => window.record("tapped") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"群二维码"_s << QStringList{u"tapped"_s};
    QTest::newRow("link")
        << uR"(TextLink { objectName: "subject"; text: "《用户协议》"; pressedCallback: () => window.record("opened") })"_s
        << QByteArray("subject") << u"Press"_s << int(QAccessible::Link) << u"《用户协议》"_s
        << QStringList{u"opened"_s};
    // The same type as in the row above, but the caller overrides its role, and the node must
    // report Button instead of Link.
    QTest::newRow("text button")
        << uR"(TextLink { objectName: "subject"; text: "找回密码"; Accessible.role: Accessible.Button
                          pressedCallback: () => window.record("opened") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"找回密码"_s << QStringList{u"opened"_s};
    // No text is passed in here, so the expected name is one the control supplies itself.
    QTest::newRow("search placeholder")
        << uR"(CommonSearchBar { objectName: "subject"; tapCallback: () => window.record("search") })"_s
        << QByteArray("subject") << u"Press"_s << button << u"搜索"_s << QStringList{u"search"_s};
}

void TestControls::assistiveActionDoesWhatAClickDoes()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, target);
    QFETCH(QString, action);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);

    // Switched on before the scene is built. The guard below switches it off on every way out,
    // including the early return of a failed check, so later tests run without it.
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QVERIFY(load(body));
    // Also inside a repeater's delegates, which findChild does not reach.
    const auto subject = [&] { return itemNamed(m_scene.window()->contentItem(), QString::fromLatin1(target)); };
    // The node belongs to this first scene and must not be used after the reset further down; the
    // same goes for the item it was found by.
    QAccessibleInterface *node = accessibleNodeOf(m_scene.window(), subject());
    QVERIFY2(node, "assistive technology does not meet the control");
    QCOMPARE(int(node->role()), role);
    QCOMPARE(node->text(QAccessible::Name), name);
    QAccessibleActionInterface *actions = node->actionInterface();
    QVERIFY(actions);
    // On failure the message lists the actions the node does offer, which shows whether the name
    // is wrong or the action is missing.
    QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(u", "_s)));
    actions->doAction(action);
    // Copied now, because the window that holds the list goes away with the reset.
    const QStringList byAction = calls();
    QCOMPARE(byAction, expected);

    // The click gets a new scene so that it starts from the same state. In the old one the check
    // box would already be checked, and the click would report "toggled:false".
    m_scene.reset();
    QVERIFY(load(body));
    // subject() is called again instead of keeping the first pointer, since the item now comes
    // from the second window.
    click(subject());
    // Compared with what the action recorded and not just with the table, which states the rule
    // directly: both ways give the same calls.
    QCOMPARE(calls(), byAction);
}

// Text an assistive tool puts into a field is the user's edit, as typing is;
// the field reads its label (else its hint) as its name, a hidden password included.
void TestControls::assistiveTextIsAnEdit_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("name");

    QTest::newRow("text field") << uR"(AppTextField { objectName: "subject"; width: parent.width; label: "账号"
                                        changedCallback: text => window.record("changed", text) })"_s
                                << u"账号"_s;
    // The expected name is the label, so hiding the text must not hide what the field is called.
    QTest::newRow("password field") << uR"(AppTextField { objectName: "subject"; width: parent.width; label: "密码"
                                            isPassword: true
                                            changedCallback: text => window.record("changed", text) })"_s
                                    << u"密码"_s;
    // With no label given, the hint becomes the name. This control reports edits through a signal
    // handler, onEdited, instead of a callback property, and records them in the same form.
    QTest::newRow("several lines, named by the hint")
        << uR"(OutlinedTextField { objectName: "subject"; width: parent.width; hintText: "请输入群公告"; maxLines: 3
                                   onEdited: text => window.record("changed", text) })"_s
        << u"请输入群公告"_s;
}

void TestControls::assistiveTextIsAnEdit()
{
    QFETCH(QString, body);
    QFETCH(QString, name);

    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QVERIFY(load(body));
    QQuickItem *field = item("subject");
    // The field's editable node, wherever inside the field it sits.
    QAccessibleInterface *node = nullptr;
    // Tries the items inside the field in turn and keeps the first whose accessible node has the
    // editable text role. Items hidden from assistive technology give no node and are passed over.
    for (QQuickItem *candidate : field->findChildren<QQuickItem *>()) {
        QAccessibleInterface *found = accessibleNodeOf(m_scene.window(), candidate);
        if (found && found->role() == QAccessible::EditableText) {
            node = found;
            break;
        }
    }
    QVERIFY2(node, "assistive technology does not meet the field");
    QCOMPARE(node->text(QAccessible::Name), name);

    // A node may offer an interface for editing text; if it does, the text is inserted at position
    // 0 of the empty field, and otherwise the node's value is set as a whole.
    if (QAccessibleEditableTextInterface *editable = node->editableTextInterface())
        editable->insertText(0, u"ab"_s);
    else
        node->setText(QAccessible::Value, u"ab"_s);
    // The text arrives in one piece, so there is one entry, "changed:ab"; typing the same two
    // characters would have given "changed:a" first.
    QCOMPARE(calls(), QStringList{u"changed:ab"_s});
    QCOMPARE(field->property("text").toString(), u"ab"_s);
    // Text the caller sets is no edit.
    field->setProperty("text", u"cd"_s);
    // Unchanged from the check before, so "cd" set through the property did not run the callback.
    QCOMPARE(calls(), QStringList{u"changed:ab"_s});
}

// A field's complaint reaches a screen reader as an alert reading its text,
// for as long as the field shows it.
void TestControls::aFieldsComplaintIsAnAlert()
{
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QVERIFY(load(uR"(AppTextField { objectName: "subject"; width: parent.width; label: "账号"
                                    validator: text => text.length === 0 ? "请输入账号" : null })"_s));
    // The form in which an entry is looked up: the number of the alert role, a colon, then the
    // message.
    const QString alert = u"%1:请输入账号"_s.arg(int(QAccessible::AlertMessage));
    QQuickItem *field = item("subject");
    // The field is empty and would already fail its validator, but there is no alert before
    // validate() has been called.
    QVERIFY(!accessibleEntries(m_scene.window()).contains(alert));
    QVariant valid;
    QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, valid));
    QVERIFY(!valid.toBool());
    // Exactly one entry, so the complaint is not read out twice. The check retries, as the
    // accessible tree may follow the field with some delay.
    QTRY_COMPARE(accessibleEntries(m_scene.window()).count(alert), 1);
    field->setProperty("text", u"demo"_s);
    QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, valid));
    QVERIFY(valid.toBool());
    // The alert is not withdrawn by the new text alone in this test: validate() is run again,
    // passes, and the entry then has to disappear.
    QTRY_VERIFY(!accessibleEntries(m_scene.window()).contains(alert));
}

// The class is declared in a .cpp file with Q_OBJECT, so the output of moc for it is included
// below, after the full declaration.
BREVANT_TEST_MAIN(TestControls)
#include "tst_controls.moc"
