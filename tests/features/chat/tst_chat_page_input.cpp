/*
 * Drives the input bar inside a small QML page with synthetic mouse, touch and key events, then
 * checks three places: the items the bar shows, the page's log of requests, and the frames that
 * reached the fake server. Before a test, init() starts the session, registers the two other
 * accounts and makes the media kit. Tests that need the bar then call openConversation(), which
 * loads a conversation through the chat controller, builds the page and hands the bar its
 * controller and conversation. State changes are followed by relayout(), so geometry is read after
 * the scene has settled. cleanup() takes it all down again and resets the theme and clipboard,
 * which outlive a single test.
 */
#include "app/tap_unfocus_filter.h"
#include "chat_page_fixture.h"
#include "chat_page_media.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "fake_chat_routes.h"
#include "features/chat/input_mode.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The conversation is registered under this id on the fake server and fetched again by it, so
// openConversation() and banners() must use the same one.
const auto kInputChatId = u"g_input"_s;
const QDateTime kInputTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

// The id serves as both object id and account name. openConversation() lists members by these same
// ids, so an id changed in init() has to change there too.
FakeUserRoutes::Account inputAccount(const QString &id, const QString &nickname)
{
    return {.objectId = id, .account = id, .password = u"Pass-2024"_s, .nickname = nickname};
}

// The chat screen as far as the bar sees it: the message list above the
// bar, the mode it holds, and a log of what the bar asked of it. Its send
// does what the screen's does: the controller sends, the field gets the focus.
constexpr auto kInputScene = R"(
import QtQuick
import QtQuick.Controls
import Brevant
Item {
    id: page
    width: 400; height: 600
    required property QtObject rows
    property alias list: list
    property alias field: input.field
    property alias input: input
    property string mode: "keyboard"
    property var requests: []

    function record(request) {
        page.requests = page.requests.concat([request]);
    }

    Rectangle { anchors.fill: parent; color: "white" }
    ListView {
        id: list
        objectName: "messageList"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: input.top }
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: rows
        delegate: Text {
            width: ListView.view.width; height: 40
            text: model.text
        }
    }
    ChatPageInput {
        id: input
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        inputMode: page.mode
        inputModeRequested: mode => page.record("mode " + mode)
        sendRequested: () => {
            page.record("send");
            if (input.controller)
                input.controller.send();
            input.field.forceActiveFocus();
        }
        moreRequested: () => page.record("more")
        emojiRequested: () => page.record("emoji")
        screenshotRequested: () => page.record("screenshot")
    }
}
)";

// One touch screen for the whole run: Qt keeps the devices it was told of.
QPointingDevice *inputTouchscreen()
{
    // The static makes the device on the first call and returns the same one later, so a press and
    // its release in tapsOutsideTheField() belong to one touch screen.
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

// The toolbar's buttons as a user meets them, left to right: objectName.
const QStringList kSingleToolbar{u"voiceButton"_s, u"emojiButton"_s, u"screenshotButton"_s, u"moreButton"_s,
                                 u"sendButton"_s};
const QStringList kGroupToolbar{u"voiceButton"_s,   u"emojiButton"_s, u"screenshotButton"_s,
                                u"mentionButton"_s, u"moreButton"_s,  u"sendButton"_s};
} // namespace

// The chat screen's input bar over a signed-in session against the fake
// server: its banners, toolbar, field heights and keys, the mention chips,
// the record button, files pasted from the clipboard and taps outside it.
class TestChatPageInput : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modeNames();
    void banners_data();
    void banners();
    void toolbar_data();
    void toolbar();
    void fieldHeights();
    void enterSendsShiftEnterBreaksTheLine_data();
    void enterSendsShiftEnterBreaksTheLine();
    void chipsFollowTheMentionsAndHideInVoiceMode();
    void aChipsCloseRemovesItsMention();
    void recordButton();
    void aRefusedMicrophoneLeavesTheRecordButton();
    void clipboardFiles_data();
    void clipboardFiles();
    void tapsOutsideTheField_data();
    void tapsOutsideTheField();

private:
    // A conversation of `type` with the user, 韩梅梅 and 张伟, shown on the page.
    void openConversation(const QString &type = u"group"_s);
    // Reads the page's "input" alias, so it needs the page that openConversation() builds.
    QQuickItem *bar() const { return qvariant_cast<QQuickItem *>(m_page->property("input")); }
    QQuickItem *barItem(const QString &name) const { return itemNamed(bar(), name); }
    QQuickWindow *window() const { return m_f->scene.window(); }
    void setMode(const QString &mode);
    // Entries appear in the order the bar asked, for example "mode voice" and then "emoji".
    QStringList requests() const { return m_page->property("requests").toStringList(); }
    // The default point has a negative x, which stands for the centre of the item.
    void click(QQuickItem *item, QPointF at = QPointF(-1, -1));
    // The names of the shown toolbar buttons, left to right.
    QStringList shownToolbar() const;
    // The texts of the visible mention chips; a chip inside a hidden row counts as hidden.
    QStringList chipTexts() const;
    QString recordText() const { return barItem(u"recordLabel"_s)->property("text").toString(); }
    qreal fieldHeightWith(int lines);
    void longPressField();
    void answerDialog(bool send);
    void saveShot(const QString &name);
    // Until a frame laid out after now has been drawn: under a threaded
    // render loop the next swap may still be of a frame synced before.
    void relayout()
    {
        settle();
        settle();
    }

    // Remade for each test by init(), so permissions, uploads and recorder state set in one test
    // don't reach the next.
    std::unique_ptr<ChatPageMedia> m_kit;
    // Lives as long as the test object, so a pasted file still exists while the bar and the
    // controller work with it.
    QTemporaryDir m_sources;
};

// The system clipboard may hold something from before the run, and a long press on the field reads
// it.
void TestChatPageInput::initTestCase()
{
    QGuiApplication::clipboard()->clear();
}

// The accounts are added before any conversation names them as members. The theme is a
// process-wide singleton, so its narrow layout is set explicitly rather than assumed.
void TestChatPageInput::init()
{
    QVERIFY(startChatSession());
    for (const auto &[id, nickname] : {std::pair{u"u-han"_s, u"韩梅梅"_s}, std::pair{u"u-zhang"_s, u"张伟"_s}})
        m_f->session.session.routes.addAccount(inputAccount(id, nickname));
    m_kit = std::make_unique<ChatPageMedia>(*m_f);
    ThemeProvider::instance().setLandscape(false);
}

// The order follows what was built on what: the controller and page were made with the kit's
// services, and the kit was made over the session fixture, so the session stops last. Landscape is
// reset here as well, because fieldHeights() can end early while it is switched on.
void TestChatPageInput::cleanup()
{
    m_controller.reset();
    m_page.reset();
    m_snacks.reset();
    m_kit.reset();
    stopChatSession();
    ThemeProvider::instance().setLandscape(false);
    QGuiApplication::clipboard()->clear();
}

// Puts the conversation on the fake server first and lets the chat controller load it, so the bar
// gets a model that went through the app's own parsing instead of one assembled by hand.
void TestChatPageInput::openConversation(const QString &type)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_input"_s, kInputChatId, kInputTime);
    // This is a copy of the nested object. The changes below take effect only once it is inserted
    // back into the record.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, type);
    info.insert(u"name"_s, u"周末"_s);
    // The type is written in the record and in its info, so the two agree whichever one is read.
    record.insert(u"type"_s, type);
    const QString self = SessionFixture::liLei().objectId;
    // A group has three members, which gives the mention tests two people besides the user; a
    // one-to-one chat has the user and 韩梅梅.
    info.insert(u"members"_s,
                type == "group"_L1 ? QJsonArray{self, u"u-han"_s, u"u-zhang"_s} : QJsonArray{self, u"u-han"_s});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(kInputChatId);
    QVERIFY(conversation);

    buildChatPage(*conversation, PageKind::plainList, m_kit->services(m_users.get()), kInputScene);
    // The scene declares neither property on the bar, so both are set here once the page exists.
    // Without the controller, the scene's send handler would log the request and send nothing.
    bar()->setProperty("controller", QVariant::fromValue(m_controller.get()));
    bar()->setProperty("conversation", QVariant::fromValue(*conversation));
    relayout();
}

// The bar's inputMode is bound to the page's mode, while the page merely logs the bar's own mode
// requests. A test therefore has to change the mode through here.
void TestChatPageInput::setMode(const QString &mode)
{
    m_page->setProperty("mode", mode);
    relayout();
}

// Sends a real mouse click through the window, so whatever lies on top at that point receives it.
// The item must be visible, and its local point is mapped to the scene first.
void TestChatPageInput::click(QQuickItem *item, QPointF at)
{
    QVERIFY(item && item->isVisible());
    // For a 44 by 44 button this gives the point (22, 22).
    if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
}

// Looks at direct children of the toolbar whose names end in "Button", which leaves out the free
// space named toolbarGap.
QStringList TestChatPageInput::shownToolbar() const
{
    QList<QQuickItem *> buttons;
    for (QQuickItem *item : barItem(u"inputToolbar"_s)->childItems())
        if (item->isVisible() && item->objectName().endsWith("Button"_L1)) buttons.append(item);
    // Sorted by position, because the order of child items need not be the order on screen. This
    // is what lets toolbar() check that "@" sits between screenshot and more.
    std::ranges::sort(buttons, {}, [](const QQuickItem *item) { return item->x(); });
    QStringList names;
    for (const QQuickItem *item : buttons)
        names.append(item->objectName());
    return names;
}

QStringList TestChatPageInput::chipTexts() const
{
    QStringList texts;
    for (QQuickItem *chip : itemsNamed(bar(), u"mentionChipText"_s))
        if (chip->isVisible()) texts.append(chip->property("text").toString());
    return texts;
}

qreal TestChatPageInput::fieldHeightWith(int lines)
{
    QStringList text;
    for (int line = 1; line <= lines; ++line)
        text.append(u"line %1"_s.arg(line));
    field()->setProperty("text", text.join(u'\n'));
    relayout();
    return barItem(u"inputFieldView"_s)->height();
}

// Holds the left button near the left edge of the field, halfway down. clipboardFiles() relies on
// this gesture to make the bar look at the clipboard.
void TestChatPageInput::longPressField()
{
    const QPoint at = field()->mapToScene(QPointF(20, field()->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
    // Past the press-and-hold time.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 300);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
}

// Checks the question as well as answering it, so it fits a clipboard with exactly one file.
void TestChatPageInput::answerDialog(bool send)
{
    QQuickItem *dialog = nullptr;
    // The assignment sits inside the retried condition, so the lookup runs again until a dialog is
    // there, and the pointer is then ready for use below.
    QTRY_VERIFY((dialog = sceneDialog(window())));
    QCOMPARE(dialog->property("content").toString(), u"将 1 个文件发送到 当前聊天？"_s);
    QQuickItem *button = dialog->findChild<QQuickItem *>(send ? u"confirmButton"_s : u"cancelButton"_s);
    QTest::qWait(200); // the dialog's entrance
    click(button);
}

// Saves a picture of the bar for people to look at; no test depends on it. The name "narrow"
// becomes input39-narrow.png in the folder given by the environment variable.
void TestChatPageInput::saveShot(const QString &name)
{
    const QString folder = qEnvironmentVariable("BREVANT_INPUT_SHOTS");
    // Leaving before the waits keeps ordinary runs from paying for them.
    if (folder.isEmpty()) return;
    QTest::qWait(400); // the spinner fades in
    relayout();
    const QRectF box = bar()->mapRectToScene(QRectF(0, 0, bar()->width(), bar()->height()));
    // Moving the top edge by -40 adds a strip of the message list above the bar to the picture.
    const QImage shot = window()->grabWindow().copy(box.toAlignedRect().adjusted(0, -40, 0, 0));
    QVERIFY(shot.save(folder + u"/input39-"_s + name + u".png"_s));
}

// The screen holds the mode and hands the bar its name.
void TestChatPageInput::modeNames()
{
    QCOMPARE(inputModeName(InputMode::keyboard), u"keyboard"_s);
    QCOMPARE(inputModeName(InputMode::emoji), u"emoji"_s);
    QCOMPARE(inputModeName(InputMode::voice), u"voice"_s);
    QCOMPARE(inputModeFromName(u"voice"_s), std::optional(InputMode::voice));
    // Names are matched by exact case, and an unknown name gives no mode instead of falling back
    // to the keyboard.
    QCOMPARE(inputModeFromName(u"Voice"_s), std::nullopt);
    // The numbers are pinned too, so reordering the enum fails here even though the names would
    // still match.
    QCOMPARE(int(InputMode::keyboard), 0);
    QCOMPARE(int(InputMode::voice), 2);
}

// Two statuses decide the banner: the conversation's own and the one in its info. Having left or
// been removed wins over a dismissed group, so own status "dismissed" with info "removed" still
// shows 群聊已退出.
void TestChatPageInput::banners_data()
{
    QTest::addColumn<QVariant>("status"); // the conversation's own; null: no conversation at all
    QTest::addColumn<QString>("infoStatus");
    QTest::addColumn<QString>("banner"); // empty: the normal bar

    QTest::newRow("left and dismissed: leaving is checked first")
        << QVariant(u"leave"_s) << u"dismissed"_s << u"群聊已退出"_s;
    QTest::newRow("removed, own status normal") << QVariant(u"normal"_s) << u"removed"_s << u"群聊已退出"_s;
    QTest::newRow("removed, own status dismissed") << QVariant(u"dismissed"_s) << u"removed"_s << u"群聊已退出"_s;
    QTest::newRow("own status dismissed") << QVariant(u"dismissed"_s) << u"normal"_s << u"群聊已解散"_s;
    QTest::newRow("info dismissed") << QVariant(u"normal"_s) << u"dismissed"_s << u"群聊已解散"_s;
    QTest::newRow("open") << QVariant(u"normal"_s) << u"normal"_s << QString();
    QTest::newRow("no conversation") << QVariant() << QString() << QString();
}

void TestChatPageInput::banners()
{
    QFETCH(QVariant, status);
    QFETCH(QString, infoStatus);
    QFETCH(QString, banner);
    openConversation();
    // Stays an invalid variant for the row without a conversation. Setting it on the bar then
    // clears the conversation that openConversation() had put there.
    QVariant conversation;
    if (status.isValid()) {
        // The statuses are changed on a copy that goes straight to the bar, so the chat
        // controller's conversation stays as it was loaded.
        ConversationModel model = *m_f->chat->getConversation(kInputChatId);
        model.status = status.toString();
        model.info.status = infoStatus;
        conversation = QVariant::fromValue(model);
    }
    bar()->setProperty("conversation", conversation);
    relayout();

    // The banner replaces the field and the toolbar: exactly one side is visible in each row.
    QCOMPARE(barItem(u"inputBanner"_s)->isVisible(), !banner.isEmpty());
    QCOMPARE(barItem(u"inputField"_s)->isVisible(), banner.isEmpty());
    QCOMPARE(barItem(u"inputToolbar"_s)->isVisible(), banner.isEmpty());
    if (!banner.isEmpty()) {
        QQuickItem *text = barItem(u"inputBannerText"_s);
        QCOMPARE(text->property("text").toString(), banner);
        // Full width, the text centred.
        QCOMPARE(barItem(u"inputBanner"_s)->width(), m_page->width());
        // On the 400 wide page the middle of the text must lie at 200. The text's x can be
        // compared with the page because the banner spans its full width.
        QCOMPARE(text->x() + text->width() / 2, m_page->width() / 2);
    }
}

void TestChatPageInput::toolbar_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("names"); // what assistive technology reads: the tooltips
    // What the page logs for a click on the voice button: it asks for voice, or for the keyboard
    // when voice is already on.
    QTest::addColumn<QString>("voiceAsks");

    QTest::newRow("one-to-one: no @") << u"single"_s << u"keyboard"_s << kSingleToolbar
                                      << QStringList{u"语音"_s, u"表情"_s, u"截屏"_s, u"更多"_s, u"发送"_s}
                                      << u"mode voice"_s;
    QTest::newRow("group: @ between screenshot and more")
        << u"group"_s << u"keyboard"_s << kGroupToolbar
        << QStringList{u"语音"_s, u"表情"_s, u"截屏"_s, u"@提及"_s, u"更多"_s, u"发送"_s} << u"mode voice"_s;
    QTest::newRow("voice mode: back to the keyboard")
        << u"group"_s << u"voice"_s << kGroupToolbar
        << QStringList{u"键盘"_s, u"表情"_s, u"截屏"_s, u"@提及"_s, u"更多"_s, u"发送"_s} << u"mode keyboard"_s;
    // The accessible name changes with the mode, but the button still raises the same "emoji"
    // request, so choosing the next mode is left to the screen.
    QTest::newRow("emoji mode: the emoji button offers the keyboard")
        << u"single"_s << u"emoji"_s << kSingleToolbar
        << QStringList{u"语音"_s, u"键盘"_s, u"截屏"_s, u"更多"_s, u"发送"_s} << u"mode voice"_s;
}

void TestChatPageInput::toolbar()
{
    QFETCH(QString, type);
    QFETCH(QString, mode);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, names);
    QFETCH(QString, voiceAsks);
    openConversation(type);
    setMode(mode);

    // Comparing the whole list catches a button that is missing, extra or out of place, so the
    // loop below can look each one up by name.
    QCOMPARE(shownToolbar(), buttons);
    QStringList spoken;
    for (const QString &name : buttons) {
        QQuickItem *button = barItem(name);
        QCOMPARE(button->size(), QSizeF(44, 44));
        QVERIFY(button->isEnabled());
        // Asks Qt's accessibility layer rather than a QML property, so the check covers what a
        // screen reader would be given.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->role() == QAccessible::Button);
        spoken.append(accessible->text(QAccessible::Name));
    }
    QCOMPARE(spoken, names);
    // The send button sits at the right end.
    QQuickItem *send = barItem(u"sendButton"_s);
    // Maps the button's right edge into the bar's coordinates: on a bar 400 wide it must lie at
    // 392 or beyond.
    QVERIFY(send->mapToItem(bar(), QPointF(send->width(), 0)).x() >= bar()->width() - 8);

    // Each button asks the screen; none sends or changes the mode itself.
    for (const QString &name : {u"voiceButton"_s, u"emojiButton"_s, u"screenshotButton"_s, u"moreButton"_s})
        click(barItem(name));
    // The page doesn't act on these requests, so the mode stays the same between clicks and the
    // log holds one entry per button. Send and "@" are left out because they do more than ask.
    QCOMPARE(requests(), (QStringList{voiceAsks, u"emoji"_s, u"screenshot"_s, u"more"_s}));
    QCOMPARE(m_page->property("mode").toString(), mode);
    QVERIFY(sentFrames().isEmpty());

    if (type == "group"_L1) {
        // "@" opens the member picker.
        const int depth = m_f->rootNavigator()->depth();
        click(barItem(u"mentionButton"_s));
        // The new page may not be on the stack at once, so the depth is polled first; the last
        // route name is meaningful only after that.
        QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
        QCOMPARE(m_f->routeNames().constLast(), AppRoutes::userSelection());
    }
}

// Narrow: one line to ten; wide: five to ten; then the field scrolls.
void TestChatPageInput::fieldHeights()
{
    openConversation();
    // The field shows no hint text when it is empty.
    QVERIFY(field()->property("placeholderText").toString().isEmpty());
    QMap<int, qreal> narrow;
    // Zero and twelve lie outside the one to ten range, so they show that the height is held at
    // both ends.
    for (int lines : {0, 1, 2, 5, 10, 12})
        narrow[lines] = fieldHeightWith(lines);
    // This flag switches the layout. The page stays 400 wide during the measuring, so both maps
    // come from the same width and can be compared directly.
    ThemeProvider::instance().setLandscape(true);
    QMap<int, qreal> wide;
    for (int lines : {0, 1, 5, 6, 10, 12})
        wide[lines] = fieldHeightWith(lines);

    // An empty field is as tall as a field with one line, so typing the first character doesn't
    // move the toolbar.
    QCOMPARE(narrow[0], narrow[1]);
    QVERIFY(narrow[1] < narrow[2]);
    QVERIFY(narrow[2] < narrow[5]);
    QVERIFY(narrow[5] < narrow[10]);
    QCOMPARE(narrow[12], narrow[10]);
    // Five lines however little is typed.
    QCOMPARE(wide[0], narrow[5]);
    QCOMPARE(wide[1], narrow[5]);
    QCOMPARE(wide[5], narrow[5]);
    // The wide layout starts at five lines but still grows: six lines are taller than five, up to
    // the same ten line limit as the narrow one.
    QVERIFY(wide[6] > wide[5]);
    QCOMPARE(wide[10], narrow[10]);
    QCOMPARE(wide[12], narrow[10]);
    // Past ten lines the text scrolls inside the field.
    auto *view = qobject_cast<QQuickItem *>(barItem(u"inputFieldView"_s));
    // Depends on twelve lines being the last text measured above: the text item is then taller
    // than the frame that shows it.
    QVERIFY(field()->height() > view->height());
    fieldHeightWith(0);
    // The extra width is just for the picture; it is undone before the narrow one is taken.
    m_page->setWidth(800);
    saveShot(u"wide"_s);
    m_page->setWidth(400);
    ThemeProvider::instance().setLandscape(false);
    fieldHeightWith(0);
    saveShot(u"narrow"_s);
}

void TestChatPageInput::enterSendsShiftEnterBreaksTheLine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The keypad's Enter is a key of its own and arrives with the keypad modifier, so a handler
    // that knows only Return, or that wants no modifiers at all, would fail this row.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// Types "hello", breaks the line with Shift, types "world" and sends with the plain key. The same
// row's key does both, so Shift alone makes the difference.
void TestChatPageInput::enterSendsShiftEnterBreaksTheLine()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    openConversation(u"single"_s);
    field()->forceActiveFocus();
    QTRY_VERIFY(field()->hasActiveFocus());

    QmlScene::typeText(window(), u"hello"_s);
    QTest::keyClick(window(), Qt::Key(key), modifiers | Qt::ShiftModifier);
    QmlScene::typeText(window(), u"world"_s);
    QCOMPARE(field()->property("text").toString(), u"hello\nworld"_s);
    // An empty log shows that the key with Shift didn't send as well as break the line.
    QCOMPARE(requests(), QStringList());

    QTest::keyClick(window(), Qt::Key(key), modifiers);
    QCOMPARE(requests(), QStringList{u"send"_s});
    // Waiting for the frame comes before reading it, since the list may still be empty. The text
    // must arrive with its line break intact.
    QTRY_COMPARE(sentFrames().size(), 1);
    const QJsonObject content = sentFrames().constFirst().value("content"_L1).toObject();
    QCOMPARE(content.value("text"_L1).toString(), u"hello\nworld"_s);
    // Sending empties the field, and the focus stays in it so that the user can go on typing; the
    // page's send handler puts it back there.
    QTRY_COMPARE(field()->property("text").toString(), QString());
    QVERIFY(field()->hasActiveFocus());
}

void TestChatPageInput::chipsFollowTheMentionsAndHideInVoiceMode()
{
    openConversation();
    QQuickItem *chips = barItem(u"mentionChips"_s);
    QQuickItem *toolbar = barItem(u"inputToolbar"_s);
    // Without mentions the row takes no space: the toolbar follows the field
    // as closely as it follows the record button.
    const auto gapAboveToolbar = [&](const QString &above) {
        QQuickItem *item = barItem(above);
        // The toolbar's top minus the bottom of the item above it, both in the bar's coordinates,
        // so items with different parents can be compared.
        return toolbar->mapToItem(bar(), QPointF()).y() - item->mapToItem(bar(), QPointF(0, item->height())).y();
    };
    QVERIFY(!chips->isVisible());
    // Measured while nobody is mentioned. Later gaps are compared with this one, so the test needs
    // no fixed spacing value.
    const qreal plainGap = gapAboveToolbar(u"inputFieldView"_s);
    setMode(u"voice"_s);
    QCOMPARE(gapAboveToolbar(u"recordButton"_s), plainGap);
    setMode(u"keyboard"_s);

    m_controller->selectAtUsers({m_controller->groupMembers().at(0), m_controller->groupMembers().at(1)}, true);
    relayout();
    // The expected texts are built from the controller's own member list, so the test doesn't
    // depend on which two members come first.
    QStringList expected;
    for (const UserModel &user : m_controller->groupMembers().mid(0, 2))
        expected.append(u"@"_s + user.nickname);
    QCOMPARE(chipTexts(), expected);
    QVERIFY(chips->isVisible());
    QVERIFY(gapAboveToolbar(u"inputFieldView"_s) > plainGap);
    // Left-aligned, in list order.
    const QList<QQuickItem *> shown = itemsNamed(bar(), u"mentionChip"_s);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0)->x(), 0.0);
    QVERIFY(shown.at(1)->x() > shown.at(0)->x());
    saveShot(u"group-chips"_s);

    setMode(u"voice"_s);
    QVERIFY(!chips->isVisible());
    QCOMPARE(gapAboveToolbar(u"recordButton"_s), plainGap);
    // Voice mode hides the chips but keeps the mentions, which is why the same chips come back
    // with the keyboard.
    QCOMPARE(m_controller->atUserIds().size(), 2);
    setMode(u"keyboard"_s);
    QCOMPARE(chipTexts(), expected);
    QVERIFY(chips->isVisible());
}

void TestChatPageInput::aChipsCloseRemovesItsMention()
{
    openConversation();
    // The list is held by value from before the change, so the entry at index 1 still names the
    // second member after the first mention is gone.
    const QList<UserModel> members = m_controller->groupMembers();
    QVERIFY(members.size() >= 2);
    m_controller->selectAtUsers({members.at(0), members.at(1)}, true);
    relayout();
    QCOMPARE(chipTexts().size(), 2);

    // Closes the first of two chips; the second one must survive in the ids, the text and the row.
    click(itemsNamed(bar(), u"mentionChipClose"_s).at(0));
    QTRY_COMPARE(m_controller->atUserIds(), QStringList{members.at(1).objectId});
    // The mention leaves the text together with its trailing space, so "@first @second " becomes
    // "@second ". The chip shows the name without that space.
    QCOMPARE(field()->property("text").toString(), u"@"_s + members.at(1).nickname + u" "_s);
    QTRY_COMPARE(chipTexts(), QStringList{u"@"_s + members.at(1).nickname});
}

// A tap records (after the permission), a second one stops and sends the note.
void TestChatPageInput::recordButton()
{
    openConversation(u"single"_s);
    setMode(u"voice"_s);
    // In voice mode the record button takes the place of the text field.
    QVERIFY(!barItem(u"inputFieldView"_s)->isVisible());
    QCOMPARE(recordText(), u"点击录音"_s);
    QVERIFY(!barItem(u"recordSpinner"_s)->isVisible());

    click(barItem(u"recordButton"_s));
    QTRY_VERIFY(m_controller->isRecording());
    relayout();
    QCOMPARE(recordText(), u"点击停止"_s);
    QVERIFY(barItem(u"recordSpinner"_s)->isVisible());
    QCOMPARE(barItem(u"recordLabel"_s)->property("color").value<QColor>(), QColor(u"#F56C6C"_s));
    // The spoken name has to follow the label, or a screen reader would still offer to start a
    // recording that is already running.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(barItem(u"recordButton"_s));
    QCOMPARE(accessible->text(QAccessible::Name), u"点击停止"_s);
    saveShot(u"voice-recording"_s);
    // A note long enough to send: the recorder has counted a second. The mask
    // shows before the recorder starts, which under load takes a while.
    QTRY_VERIFY_WITH_TIMEOUT(m_kit->media.recorder().recordSeconds() >= 1, 10000);

    click(barItem(u"recordButton"_s));
    // The stopped note goes out asynchronously, so the wait is long; the frame's type then tells
    // it from a text message.
    QTRY_VERIFY_WITH_TIMEOUT(!sentFrames().isEmpty(), 10000);
    QCOMPARE(sentFrames().constFirst().value("content"_L1).toObject().value("type"_L1).toString(), u"audio"_s);
    QCOMPARE(recordText(), u"点击录音"_s);
}

void TestChatPageInput::aRefusedMicrophoneLeavesTheRecordButton()
{
    // Set before the click, because the permission is looked at when recording is asked for. The
    // kit is remade in init(), so the refusal ends with this test.
    m_kit->system->statuses[Permission::microphone] = PermissionStatus::permanentlyDenied;
    openConversation(u"single"_s);
    setMode(u"voice"_s);
    QList<bool> recordingStates;
    // Notes the recording state at each notice from the controller. An empty list at the end is
    // stronger than a last state of false: it also rules out a recording that started briefly and
    // stopped.
    m_controller->addListener([this, &recordingStates] { recordingStates.append(m_controller->isRecording()); });

    click(barItem(u"recordButton"_s));
    // The dialog offering the settings, answered with its cancel button.
    const auto shownCancel = [this]() -> QQuickItem * {
        // Searches the whole window, since the dialog isn't part of the bar, and skips hidden
        // buttons so that a closed dialog counts as gone.
        for (QQuickItem *button : itemsNamed(window()->contentItem(), u"cancelButton"_s))
            if (button->isVisible()) return button;
        return nullptr;
    };
    QTRY_VERIFY(shownCancel());
    QTest::qWait(200); // the dialog's entrance
    click(shownCancel());
    // The checks below wait until the dialog has gone, so they see the state after the answer and
    // not before it.
    QTRY_VERIFY(!shownCancel());
    relayout();
    QCOMPARE(recordingStates, QList<bool>());
    QCOMPARE(recordText(), u"点击录音"_s);
    QVERIFY(!barItem(u"recordSpinner"_s)->isVisible());
    // The dialog has already told the user, so no message may follow it.
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageInput::clipboardFiles_data()
{
    QTest::addColumn<QString>("clipboard"); // "file", "link", "none"
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("barLeaves"); // the bar goes off screen while the question is open
    QTest::addColumn<bool>("sent");
    QTest::newRow("a file, sent") << u"file"_s << true << false << true;
    QTest::newRow("a file, cancelled") << u"file"_s << false << false << false;
    // Confirming isn't enough by itself: if the bar has been hidden by the time of the answer, the
    // file isn't sent.
    QTest::newRow("a file, confirmed once the bar is gone") << u"file"_s << true << true << false;
    // The link ends in a file name too, so this row shows that a local file is needed, not just a
    // URL that looks like one.
    QTest::newRow("a web link only: nothing") << u"link"_s << false << false << false;
    QTest::newRow("an empty clipboard: nothing") << u"none"_s << false << false << false;
}

void TestChatPageInput::clipboardFiles()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, confirm);
    QFETCH(bool, barLeaves);
    QFETCH(bool, sent);
    openConversation(u"single"_s);
    const QString path = m_sources.filePath(u"notes.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("contents of notes.txt");
    // Closing writes the buffered contents to disk before anything else reads the file.
    file.close();
    auto *data = new QMimeData;
    if (clipboard == "file"_L1) data->setUrls({QUrl::fromLocalFile(path)});
    if (clipboard == "link"_L1) data->setUrls({QUrl(u"https://example.invalid/notes.txt"_s)});
    // The clipboard takes ownership of the data, so it isn't deleted here. For "none" the object
    // is passed on without any content.
    QGuiApplication::clipboard()->setMimeData(data);

    longPressField();
    if (clipboard == "file"_L1) {
        // The bar is hidden after the long press but before the answer, which is the moment this
        // row is about.
        if (barLeaves) bar()->setVisible(false);
        answerDialog(confirm);
        QTRY_VERIFY(!sceneDialog(window()));
    } else {
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
        // unwanted dialog time to appear.
        QTest::qWait(300);
        QVERIFY(!sceneDialog(window()));
    }
    if (sent) {
        QTRY_COMPARE(sentFrames().size(), 1);
        const QJsonObject content = sentFrames().constFirst().value("content"_L1).toObject();
        QCOMPARE(content.value("type"_L1).toString(), u"file"_s);
        QCOMPARE(content.value("fileName"_L1).toString(), u"notes.txt"_s);
    } else {
        QTest::qWait(200);
        QVERIFY(sentFrames().isEmpty());
        // Looks at uploads as well as frames, so a file that was uploaded without its message
        // being sent would also fail.
        QVERIFY(m_kit->uploads.uploads().isEmpty());
    }
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageInput::tapsOutsideTheField_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("target");  // "list", "gap" (between the more and send buttons), "chip row"
    QTest::addColumn<QString>("pointer"); // "mouse", "mouse pressed" (not released yet), "touch pressed"
    QTest::addColumn<bool>("keepsFocus");

    // In emoji mode the field keeps the focus while the user clicks elsewhere; in keyboard mode
    // the same click takes it away.
    QTest::newRow("emoji: a click on the list keeps it") << u"emoji"_s << u"list"_s << u"mouse"_s << true;
    QTest::newRow("keyboard: a click on the list ends it") << u"keyboard"_s << u"list"_s << u"mouse"_s << false;
    QTest::newRow("keyboard: the bar's free space keeps it") << u"keyboard"_s << u"gap"_s << u"mouse"_s << true;
    // Together with the plain click row this pins the moment: the mouse button going down leaves
    // the focus alone, and its release ends it. A finger acts on the press.
    QTest::newRow("keyboard: a mouse counts when released") << u"keyboard"_s << u"list"_s << u"mouse pressed"_s << true;
    QTest::newRow("keyboard: a finger counts when it goes down")
        << u"keyboard"_s << u"list"_s << u"touch pressed"_s << false;
    QTest::newRow("keyboard: a finger on the bar keeps it") << u"keyboard"_s << u"gap"_s << u"touch pressed"_s << true;
}

void TestChatPageInput::tapsOutsideTheField()
{
    QFETCH(QString, mode);
    QFETCH(QString, target);
    QFETCH(QString, pointer);
    QFETCH(bool, keepsFocus);
    openConversation();
    // As the app's window has it: taps on empty space end text input.
    TapUnfocusFilter appFilter(window());
    // The mode is set before the field gets the focus, so a change of mode can't disturb the focus
    // under test.
    setMode(mode);
    field()->forceActiveFocus();
    QTRY_VERIFY(field()->hasActiveFocus());

    QPoint at;
    if (target == "list"_L1) {
        QQuickItem *list = m_page->findChild<QQuickItem *>(u"messageList"_s);
        at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    } else {
        QQuickItem *gap = barItem(u"toolbarGap"_s);
        // With more than 40 of width, the centre lies at least 20 from the button on either side,
        // so the tap lands on free space.
        QVERIFY(gap->width() > 40);
        at = gap->mapToScene(QPointF(gap->width() / 2, gap->height() / 2)).toPoint();
    }
    const bool touch = pointer == "touch pressed"_L1;
    if (pointer == "mouse"_L1) {
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    } else if (pointer == "mouse pressed"_L1) {
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
    } else {
        QTest::touchEvent(window(), inputTouchscreen()).press(0, at, window());
    }
    // A fixed pause instead of a retried check: where the focus must stay, a retry would pass at
    // once, before a late loss of focus could show.
    QTest::qWait(50);
    QCOMPARE(field()->hasActiveFocus(), keepsFocus);
    // Released only after the focus was checked, so the "pressed" rows see the press alone. The
    // release also leaves no button or finger down for the next row.
    if (pointer == "mouse pressed"_L1) QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
    if (touch) QTest::touchEvent(window(), inputTouchscreen()).release(0, at, window());
}

// The Q_OBJECT class is declared in this source file and not in a header, so the moc include below
// is needed to give it its meta-object, through which Qt Test finds the private slots.
BREVANT_TEST_MAIN(TestChatPageInput)
#include "tst_chat_page_input.moc"
