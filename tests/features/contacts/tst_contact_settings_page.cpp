/*
 * Runs the contact settings page in a real Quick window against a fake server. openSettings builds
 * a fresh fixture, signs in, loads one prepared contact, pushes the contact's card and opens the
 * settings from there, so each test has to call it before touching any member. A test then acts
 * through a page's controller or its accessible actions and compares what comes out: the request
 * bodies the server received, the contact in the store, the text in the rows, the snack bars. The
 * depth of the navigator, read before an action, tells the helpers when a page has been pushed or
 * popped. cleanup drops the whole session after each test and each data row, so nothing carries
 * over.
 */
#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/contact_settings_controller.h"
#include "features/contacts/phone_editor_controller.h"
#include "features/contacts/tag_select_controller.h"
#include "features/profile/edit_text_page_controller.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The clock is pinned to this instant, which makes ids built from the time predictable: it is
// 1781085600000 in epoch milliseconds, so the shared card is expected as "temp_1781085600000".
const QDateTime kSettingsNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow on a busy machine.
constexpr int kSettingsLoadMs = 30'000;
// The contact record and the user behind it have different ids. Update requests are checked for
// the contact id, while lookups in the store go by the user id, so mixing them up makes a test
// fail.
const QString kSettingsContactId = u"c-wang"_s;
const QString kSettingsUserId = u"u-wang"_s;

// Nickname 王五 and remark 老王 differ on purpose for the tests below: the shared card must show the
// first, the report page the second. Each note has a value, so a save that wipes a neighbouring
// note is noticed.
QJsonObject settingsContactRecord(bool blocked = false)
{
    return FakeContactRoutes::withNotes(
        FakeContactRoutes::contactRecord(kSettingsContactId, kSettingsUserId, u"王五"_s,
                                         IsoDateTime::fromDateTime(kSettingsNow).toString()),
        {.remarkName = u"老王"_s,
         .phones = QStringList{u"13800000001"_s, u"010-1234"_s},
         .tags = QStringList{u"同事"_s, u"羽毛球"_s},
         .memo = u"周三打球"_s,
         .isBlocked = blocked});
}
} // namespace

// A contact's settings page over the fake server, opened from the contact's
// card: the notes and their editors, the phone editor, the tag picker, the
// block switch, deletion, sharing the card and reporting, and results that
// come after the page closed.
class TestContactSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests, cleanupTestCase once after them, and
    // cleanup after every test function and every data row, also when it failed. A slot ending in
    // _data supplies the rows of the slot with the same name.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void remarkAndMemoEditors();
    void tags_data();
    void tags();
    void phoneEditor();
    void phoneEditorThroughAssistiveTechnology();
    void aRefusedPhoneSaveStaysOpen();
    void blockSwitch_data();
    void blockSwitch();
    void deletion_data();
    void deletion();
    void shareAndReport();
    void aResultAfterClosingShowsNothing();
    void screensForLookingAt();

private:
    bool openSettings(bool blocked = false);
    ContactSettingsController *settings() const;
    // Needs a fixture with at least one page on the stack.
    QQuickItem *topPage() const;
    // Waits for a new page on top; it once the transition ended.
    QQuickItem *pushedPage(int depthBefore) const;
    bool popTop() const;
    QList<QJsonObject> updateBodies() const;
    QString rowValue(const QString &name) const;
    // The control under `root` that assistive technology names `name`.
    static QAccessibleInterface *accessibleNamed(QQuickItem *root, const QString &name);
    NavigatorState *navigator() const { return m_f->rootNavigator(); }

    // Lives as long as the test object, so the settings path stays valid across all tests; the
    // directory is removed when the object is destroyed.
    QTemporaryDir m_settingsDir;
    // Null until openSettings ran and again after cleanup; navigator() and the other helpers
    // dereference it without a check.
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Guarded pointers: they turn null when the page item is destroyed, which is how tests see
    // that a page is really gone and not just covered.
    QPointer<QQuickItem> m_detailPage;
    QPointer<QQuickItem> m_page;
};

void TestContactSettingsPage::initTestCase()
{
    // Has to come before the first fixture, so that the session is created with the test's
    // settings.
    useTestSettings(m_settingsDir.path(), u"tst_contact_settings_page"_s);
    Clock::setNowForTesting([] { return kSettingsNow; });
}

void TestContactSettingsPage::cleanupTestCase()
{
    // The empty function takes the pinned clock out again.
    Clock::setNowForTesting({});
}

void TestContactSettingsPage::cleanup()
{
    // The recorder was built on the fixture's window, so it goes first and never outlives that
    // window.
    m_snacks.reset();
    m_f.reset();
}

// Returns false at the first step that fails. The Qt Test check macros leave the function with a
// bare return and can't be used in a function with a result, so callers wrap the call in QVERIFY.
bool TestContactSettingsPage::openSettings(bool blocked)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 760);
    // The record must be on the server before sign-in and loading, because getContact below reads
    // only what has been loaded into the store.
    m_f->contactRoutes.addContact(settingsContactRecord(blocked));
    m_f->signIn();
    runTask(m_f->contacts->loadAllContacts());
    const std::optional<ContactModel> contact = m_f->contacts->getContact(kSettingsUserId);
    if (!contact) return false;
    // The card's own refresh stays unanswered: a late answer would store the contact again.
    FakeResponse stalled;
    stalled.stall = true;
    m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactDetailPath), stalled);
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());

    // Read before the push: pushedPage waits for exactly one page more than this number.
    int depth = navigator()->depth();
    // The task's result is ignored and the task isn't run to its end here; pushedPage does the
    // waiting, by watching the stack.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(*contact)),
                   m_f->scene.window(), [](const QVariant &) {});
    m_detailPage = pushedPage(depth);
    auto *detail =
        m_detailPage ? m_detailPage->findChild<ContactDetailController *>(u"contactDetailController"_s) : nullptr;
    // The settings are opened only once the card itself reports the user as a friend, which may
    // take some turns of the event loop after the push.
    if (!detail || !QTest::qWaitFor([&] { return detail->isFriend(); })) return false;
    depth = navigator()->depth();
    detail->openSettings();
    m_page = pushedPage(depth);
    // A pushed page alone isn't enough: the settings controller must be found in it and the top
    // route must be the settings route, so a test never goes on with the wrong page.
    return m_page && settings() && m_f->routeNames().constLast() == AppRoutes::contactSettings();
}

// Null once the page is destroyed. Tests use the result unchecked only while the page is open, as
// openSettings has already proved that the controller exists.
ContactSettingsController *TestContactSettingsPage::settings() const
{
    return m_page ? m_page->findChild<ContactSettingsController *>(u"contactSettingsController"_s) : nullptr;
}

QQuickItem *TestContactSettingsPage::topPage() const
{
    // Depth is a count and pages are indexed from 0, so with a depth of 3 the top page has index
    // 2.
    return navigator()->pageAt(navigator()->depth() - 1);
}

// With depthBefore 2 it waits for a depth of 3. Null means a timeout, so callers check the result
// before looking anything up in it.
QQuickItem *TestContactSettingsPage::pushedPage(int depthBefore) const
{
    // Two waits with different limits: the push may include compiling QML and gets the long one,
    // the transition gets Qt Test's default of five seconds.
    if (!QTest::qWaitFor([&] { return navigator()->depth() == depthBefore + 1; }, kSettingsLoadMs)) return nullptr;
    if (!QTest::qWaitFor([&] { return !navigator()->stackView()->property("busy").toBool(); })) return nullptr;
    return topPage();
}

// Depth and transition are checked in one condition, so true means that the page has left the
// stack and the page below has settled.
bool TestContactSettingsPage::popTop() const
{
    const int depth = navigator()->depth();
    CustomNavigator::of().pop();
    return QTest::qWaitFor(
        [&] { return navigator()->depth() == depth - 1 && !navigator()->stackView()->property("busy").toBool(); });
}

// Reads the server's record anew at each call, so QTRY macros around it see requests that arrive
// later. The list may be empty; constFirst and constLast need a step before them that has sent an
// update.
QList<QJsonObject> TestContactSettingsPage::updateBodies() const
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : m_f->server.requestsTo(QLatin1StringView(FakeContactRoutes::kContactUpdatePath)))
        bodies.append(request.json().toObject());
    return bodies;
}

// An absent item, a hidden one and an empty text all give an empty string. Tests that must know
// the item is gone ask itemNamed instead.
QString TestContactSettingsPage::rowValue(const QString &name) const
{
    QQuickItem *value = itemNamed(m_page, name);
    return value && value->isVisible() ? value->property("text").toString() : QString();
}

// A depth-first search that returns the first match and skips invisible subtrees, so a control on
// a hidden branch isn't found. Null when nothing matches.
QAccessibleInterface *TestContactSettingsPage::accessibleNamed(QQuickItem *root, const QString &name)
{
    // The visual tree: list delegates are no QObject children of the page.
    if (!root || !root->isVisible()) return nullptr;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(root);
    // The action interface is part of the match: a plain label with the same text, such as a
    // title, is passed over in favour of the control that can be pressed.
    if (face && face->text(QAccessible::Name) == name && face->actionInterface()) return face;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        if (QAccessibleInterface *found = accessibleNamed(child, name)) return found;
    return nullptr;
}

// The remark editor starts from the name the page was opened with, also
// after a save; the memo editor from the current memo; a save sends one
// note (the rest null), an empty one clears it.
void TestContactSettingsPage::remarkAndMemoEditors()
{
    QVERIFY(openSettings());
    QTRY_COMPARE(rowValue(u"remarkValue"_s), u"老王"_s);
    QCOMPARE(rowValue(u"phoneValue"_s), u"13800000001, 010-1234"_s);
    QCOMPARE(rowValue(u"tagValue"_s), u"同事, 羽毛球"_s);
    QCOMPARE(rowValue(u"memoValue"_s), u"周三打球"_s);

    // Two different names and then an empty one, saved on the same open page. The editor must
    // start with 老王 in all three rounds, although the row already shows 王老五 in the second.
    for (const QString &remark : {u"王老五"_s, u"王哥"_s, QString()}) {
        int depth = navigator()->depth();
        settings()->editRemark();
        QQuickItem *editor = pushedPage(depth);
        QVERIFY(editor);
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("text").toString(), u"老王"_s);
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("maxLength").toInt(), 50);
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("maxLines").toInt(), 1);
        // Counted before the save, as loading the contacts in openSettings has already used the
        // same path.
        const int syncs = m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactListPath));
        editor->findChild<EditTextPageController *>(u"editTextController"_s)->save(remark);
        QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactSettings());
        // A saved change syncs the contacts before the editor closes.
        QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactListPath)), syncs + 1);
        QTRY_COMPARE(rowValue(u"remarkValue"_s), remark);
        // The whole object is compared, so a missing or additional key fails too. Null marks a
        // note that this save leaves alone, while an empty string clears it; in the third round
        // remarkName is "" and the other three stay null.
        QCOMPARE(updateBodies().constLast(), (QJsonObject{{u"objectId"_s, kSettingsContactId},
                                                          {u"remarkName"_s, remark},
                                                          {u"tags"_s, QJsonValue::Null},
                                                          {u"phones"_s, QJsonValue::Null},
                                                          {u"memo"_s, QJsonValue::Null}}));
    }
    // The server and the store kept the other notes.
    QCOMPARE(rowValue(u"memoValue"_s), u"周三打球"_s);
    QCOMPARE(m_f->contactRoutes.contact(kSettingsContactId)->value("memo"_L1).toString(), u"周三打球"_s);

    for (const QString &memo : {u"周五打球"_s, QString()}) {
        const int depth = navigator()->depth();
        settings()->editMemo();
        QQuickItem *editor = pushedPage(depth);
        QVERIFY(editor);
        // Unlike the remark, this follows the saves: the second round must start with 周五打球, the
        // text stored by the first.
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("text").toString(), settings()->memo());
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("maxLength").toInt(), 500);
        QCOMPARE(itemNamed(editor, u"editTextField"_s)->property("maxLines").toInt(), 5);
        editor->findChild<EditTextPageController *>(u"editTextController"_s)->save(memo);
        QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactSettings());
        QTRY_COMPARE(settings()->memo(), memo);
        QCOMPARE(updateBodies().constLast().value("memo"_L1).toString(), memo);
        QVERIFY(updateBodies().constLast().value("remarkName"_L1).isNull());
    }
    // An empty memo leaves the chevron in the value's place.
    QVERIFY(!itemNamed(m_page, u"memoValue"_s));
    QVERIFY(m_snacks->messages().isEmpty());
}

void TestContactSettingsPage::tags_data()
{
    QTest::addColumn<bool>("confirmed");
    // Completing the picker without a change still sends the list, so the page doesn't compare it
    // with the old one first.
    QTest::newRow("confirmed unchanged: sent once") << true;
    QTest::newRow("back: nothing sent") << false;
}

void TestContactSettingsPage::tags()
{
    QFETCH(bool, confirmed);
    QVERIFY(openSettings());
    const int depth = navigator()->depth();
    settings()->editTags();
    QQuickItem *picker = pushedPage(depth);
    QVERIFY(picker);
    auto *tagController = picker->findChild<TagSelectController *>(u"tagSelectController"_s);
    QVERIFY(tagController);
    QCOMPARE(tagController->selectedTags(), (QStringList{u"同事"_s, u"羽毛球"_s}));
    if (confirmed)
        tagController->complete();
    else
        QVERIFY(popTop());
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactSettings());
    if (!confirmed) {
        // A request that must not come can't be waited for, so the test gives it 200 ms to appear
        // and then checks that none did.
        QTest::qWait(200);
        QVERIFY(updateBodies().isEmpty());
        return;
    }
    QTRY_COMPARE(updateBodies().size(), 1);
    QCOMPARE(updateBodies().constFirst().value("tags"_L1).toArray(), (QJsonArray{u"同事"_s, u"羽毛球"_s}));
    QVERIFY(updateBodies().constFirst().value("remarkName"_L1).isNull());
    // The first check only proves that one request arrived; after this pause the count must still
    // be 1, which rules out a second send.
    QTest::qWait(200);
    QCOMPARE(updateBodies().size(), 1);
}

// The working copy: blank and exact duplicates refused, " 123 " trimmed,
// a number present twice removed once; back discards; "完成" saves, also an
// empty list, and closes.
void TestContactSettingsPage::phoneEditor()
{
    QVERIFY(openSettings());
    int depth = navigator()->depth();
    settings()->editPhone();
    QQuickItem *editor = pushedPage(depth);
    QVERIFY(editor);
    auto *phones = editor->findChild<PhoneEditorController *>(u"phoneEditorController"_s);
    QVERIFY(phones);
    QCOMPARE(phones->workingList(), (QStringList{u"13800000001"_s, u"010-1234"_s}));

    // Traced through: "  " is refused; "010-1234" is already held, is refused and stays in the
    // field; " 123 " is added as "123" and empties the field; "123" is then a duplicate. Of four
    // attempts only one adds an entry.
    phones->setText(u"  "_s);
    phones->_addPhone();
    phones->setText(u"010-1234"_s);
    phones->_addPhone();
    QCOMPARE(phones->text(), u"010-1234"_s);
    phones->setText(u" 123 "_s);
    phones->_addPhone();
    QCOMPARE(phones->text(), QString());
    phones->setText(u"123"_s);
    phones->_addPhone();
    QCOMPARE(phones->workingList(), (QStringList{u"13800000001"_s, u"010-1234"_s, u"123"_s}));
    // Rows are numbered from 0, so phoneRow_2 is the third one, the number just added.
    QTRY_VERIFY(itemNamed(editor, u"phoneRow_2"_s));

    // Back: nothing sent, the store keeps its list.
    QVERIFY(popTop());
    QTest::qWait(100);
    QVERIFY(updateBodies().isEmpty());
    QCOMPARE(rowValue(u"phoneValue"_s), u"13800000001, 010-1234"_s);

    depth = navigator()->depth();
    settings()->editPhone();
    editor = pushedPage(depth);
    QVERIFY(editor);
    // The second visit is a new page with its own controller, so the earlier pointers must not be
    // used again. Its list comes from the stored contact, without the discarded "123".
    phones = editor->findChild<PhoneEditorController *>(u"phoneEditorController"_s);
    QCOMPARE(phones->workingList(), (QStringList{u"13800000001"_s, u"010-1234"_s}));
    phones->setText(u"13800000001"_s);
    phones->_addPhone(); // an exact duplicate: refused
    // Also proves the refusal above: had the duplicate been added, removing the first 13800000001
    // would leave the second, and the list wouldn't be empty.
    phones->_removePhone(u"13800000001"_s);
    phones->_removePhone(u"010-1234"_s);
    QVERIFY(phones->workingList().isEmpty());
    phones->save();
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactSettings());
    QCOMPARE(updateBodies().size(), 1);
    // An empty array, not null: null would mean that the phones are untouched, and the numbers
    // would stay.
    QCOMPARE(updateBodies().constFirst().value("phones"_L1), QJsonValue(QJsonArray{}));
    QVERIFY(updateBodies().constFirst().value("memo"_L1).isNull());
    QTRY_VERIFY(!itemNamed(m_page, u"phoneValue"_s));
    // The store must hold a list that is empty, which isn't equal to an optional without a value.
    QCOMPARE(m_f->contacts->getContact(kSettingsUserId)->phones, std::optional(QStringList{}));
}

// Every row of the settings page and every control of the editor is
// named; the editor works through the assistive actions alone.
void TestContactSettingsPage::phoneEditorThroughAssistiveTechnology()
{
    QVERIFY(openSettings());
    // These are the spoken names of the rows. QVERIFY2 prints the name that wasn't found, since
    // all eight checks share one line.
    for (const QString &row : {u"备注名"_s, u"电话"_s, u"标签"_s, u"备忘"_s, u"分享名片"_s, u"举报该用户"_s,
                               u"加入黑名单"_s, u"删除联系人"_s})
        QVERIFY2(accessibleNamed(m_page, row), qPrintable(row));
    const int depth = navigator()->depth();
    accessibleNamed(m_page, u"电话"_s)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QQuickItem *editor = pushedPage(depth);
    QVERIFY(editor);
    auto *phones = editor->findChild<PhoneEditorController *>(u"phoneEditorController"_s);
    QVERIFY(phones);
    // The text is set through the controller; the presses that open the editor, add, delete and
    // finish go through the action interface.
    phones->setText(u" 777 "_s);
    QAccessibleInterface *add = accessibleNamed(editor, u"添加"_s);
    QVERIFY(add);
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(phones->workingList(), (QStringList{u"13800000001"_s, u"010-1234"_s, u"777"_s}));
    // Each delete button carries its number in its name, so the rows can be told apart without
    // seeing them.
    QTRY_VERIFY(accessibleNamed(editor, u"删除 13800000001"_s));
    accessibleNamed(editor, u"删除 13800000001"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(phones->workingList(), (QStringList{u"010-1234"_s, u"777"_s}));
    QAccessibleInterface *done = accessibleNamed(editor, u"完成"_s);
    QVERIFY(done);
    done->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The request is awaited first, then the return to the settings page, then the row, which must
    // show the new list.
    QTRY_COMPARE(updateBodies().size(), 1);
    QCOMPARE(updateBodies().constFirst().value("phones"_L1).toArray(), (QJsonArray{u"010-1234"_s, u"777"_s}));
    QTRY_COMPARE(topPage(), m_page.data());
    QTRY_COMPARE(rowValue(u"phoneValue"_s), u"010-1234, 777"_s);
}

void TestContactSettingsPage::aRefusedPhoneSaveStaysOpen()
{
    QVERIFY(openSettings());
    const int depth = navigator()->depth();
    settings()->editPhone();
    QQuickItem *editor = pushedPage(depth);
    QVERIFY(editor);
    // A guarded pointer, because the check further down has to find out whether the editor
    // survived the refused save.
    const QPointer phones = editor->findChild<PhoneEditorController *>(u"phoneEditorController"_s);
    QVERIFY(phones);
    // Set only after the pages are open, so the refusal meets the save and nothing before it.
    m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactUpdatePath),
                                FakeResponse::envelope(500, u"服务繁忙"_s));
    phones->setText(u"555"_s);
    phones->_addPhone();
    phones->save();
    QTRY_COMPARE(m_f->server.requestsTo(QLatin1StringView(FakeContactRoutes::kContactUpdatePath)).size(), 1);
    // Closing could follow the answer with a delay, so the test waits before it checks that the
    // editor is still on top with "555" in its list.
    QTest::qWait(300);
    QVERIFY(phones);
    QCOMPARE(topPage(), editor);
    QCOMPARE(phones->workingList().constLast(), u"555"_s);
    QVERIFY(m_snacks->messages().isEmpty());
}

void TestContactSettingsPage::blockSwitch_data()
{
    QTest::addColumn<bool>("blockedBefore");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("snack");

    QTest::newRow("on") << false << false << u"已加入黑名单"_s;
    QTest::newRow("off") << true << false << u"已移出黑名单"_s;
    // The row starts unblocked, asks for a block and gets an error: the request carries true,
    // while store and switch must both end at false.
    QTest::newRow("refused: the switch back") << false << true << u"操作失败"_s;
}

// The switch acts at once (no dialog) and always shows the store's value.
void TestContactSettingsPage::blockSwitch()
{
    QFETCH(bool, blockedBefore);
    QFETCH(bool, refused);
    QFETCH(QString, snack);
    QVERIFY(openSettings(blockedBefore));
    // Looked up inside blockTile, so that a switch in another tile can't be taken for this one.
    QQuickItem *toggle = itemNamed(itemNamed(m_page, u"blockTile"_s), u"tileSwitch"_s);
    QVERIFY(toggle);
    QCOMPARE(toggle->property("checked").toBool(), blockedBefore);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), u"加入黑名单"_s);
    if (refused)
        m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactUpdatePath),
                                    FakeResponse::envelope(500, u"服务繁忙"_s));
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!sceneDialog(m_f->scene.window()));
    // Compares the whole list, so exactly one snack bar may have appeared.
    QTRY_COMPARE(m_snacks->messages(), QStringList{snack});
    // For "off" blockedBefore is true and the result false; for the refused row the old value
    // stays.
    const bool expected = refused ? blockedBefore : !blockedBefore;
    QCOMPARE(m_f->contacts->getContact(kSettingsUserId)->isBlocked, expected);
    QTRY_COMPARE(toggle->property("checked").toBool(), expected);
    QCOMPARE(settings()->isBlocked(), expected);
    // The body holds the value asked for, also when the server refused it.
    QCOMPARE(updateBodies().constLast().value("isBlocked"_L1).toBool(), !blockedBefore);
}

void TestContactSettingsPage::deletion_data()
{
    QTest::addColumn<QString>("answer"); // a button, or "outside" for a tap on the barrier
    QTest::addColumn<bool>("refused");

    QTest::newRow("cancelled: kept") << u"cancelButton"_s << false;
    QTest::newRow("dismissed by a tap outside: kept") << u"outside"_s << false;
    QTest::newRow("confirmed: closed, the card offers adding") << u"confirmButton"_s << false;
    QTest::newRow("refused by the server: said so") << u"confirmButton"_s << true;
}

void TestContactSettingsPage::deletion()
{
    QFETCH(QString, answer);
    QFETCH(bool, refused);
    QVERIFY(openSettings());
    // A deletion goes out on the same update path as the notes and the block, so refusing that
    // path refuses the deletion.
    if (refused)
        m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactUpdatePath),
                                    FakeResponse::envelope(500, u"服务繁忙"_s));
    QQuickItem *row = itemNamed(m_page, u"deleteRow"_s);
    QVERIFY(row);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), u"删除联系人"_s);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"删除联系人"_s);
    QCOMPARE(dialog->property("content").toString(), u"确定要删除该联系人吗？"_s);
    QCOMPARE(dialog->property("confirmText").toString(), u"删除"_s);
    QCOMPARE(dialog->property("confirmTextColor").value<QColor>(), QColor(0xF4, 0x43, 0x36));
    // The button's place is read once, for the click; the pause lets the dialog settle so that the
    // place still holds when the click lands.
    QTest::qWait(200);
    QQuickWindow *window = m_f->scene.window();
    // "outside" is no object name, so it is handled before the lambda looks for a button; the
    // point 4 pixels from the corner lies on the barrier. Otherwise the click goes to the middle
    // of the button, in scene coordinates.
    const QPoint at = answer == "outside"_L1 ? QPoint(4, 4) : [&] {
        QQuickItem *button = dialog->findChild<QQuickItem *>(answer);
        return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    }();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTRY_VERIFY(!sceneDialog(window));

    // Cancelling and tapping outside must have the same effect: no request, still a friend, the
    // settings page still on top.
    if (answer != "confirmButton"_L1) {
        QTest::qWait(200);
        QVERIFY(updateBodies().isEmpty());
        QVERIFY(m_f->contacts->isFriend(kSettingsUserId));
        QCOMPARE(topPage(), m_page.data());
        return;
    }
    QTRY_COMPARE(updateBodies().size(), 1);
    // Deleting is an update with a status, not a request of its own kind.
    QCOMPARE(updateBodies().constFirst().value("status"_L1).toString(), u"delete"_s);
    if (refused) {
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"删除失败"_s});
        QVERIFY(m_f->contacts->isFriend(kSettingsUserId));
        QCOMPARE(topPage(), m_page.data());
        return;
    }
    // The guarded pointer turning null shows that the page was destroyed; the card beneath it is
    // still alive and must change its button.
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    QVERIFY(!m_f->contacts->isFriend(kSettingsUserId));
    QTRY_COMPARE(itemNamed(m_detailPage, u"contactDetailButton"_s)->property("text").toString(), u"添加到通讯录"_s);
    QVERIFY(m_snacks->messages().isEmpty());
}

// "分享名片" hands the forward page a card without credentials;
// "举报该用户" names the contact by its remark name.
void TestContactSettingsPage::shareAndReport()
{
    QVERIFY(openSettings());
    int depth = navigator()->depth();
    settings()->shareContact();
    QQuickItem *forward = pushedPage(depth);
    QVERIFY(forward);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::forwardSelection());
    // Read from the page's property, which shows what the forward page was really handed through
    // navigation.
    const auto message = forward->property("message").value<MessageModel>();
    QCOMPARE(message.objectId, u"temp_"_s + QString::number(kSettingsNow.toMSecsSinceEpoch()));
    QCOMPARE(message.content.value("type"_L1).toString(), u"user"_s);
    const QJsonObject card = message.content.value("user"_L1).toObject();
    QCOMPARE(card.value("objectId"_L1).toString(), kSettingsUserId);
    QCOMPARE(card.value("nickname"_L1).toString(), u"王五"_s);
    for (const auto key : {"token"_L1, "aesKey"_L1, "hmacKey"_L1})
        QVERIFY2(!card.contains(key), key.data());
    // Back to the settings page first, so the report is pushed from there and the depth is counted
    // from the right place.
    QVERIFY(popTop());

    depth = navigator()->depth();
    settings()->openReport();
    QQuickItem *report = pushedPage(depth);
    QVERIFY(report);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::report());
    QCOMPARE(report->property("targetType").toString(), u"user"_s);
    QCOMPARE(report->property("targetId").toString(), kSettingsUserId);
    QCOMPARE(report->property("targetName").toString(), u"老王"_s);
}

// A block answered after the page closed changes the store and shows nothing.
void TestContactSettingsPage::aResultAfterClosingShowsNothing()
{
    QVERIFY(openSettings());
    FakeResponse late = FakeResponse::envelope(200, u"success"_s, QJsonObject{});
    // The answer has to be slower than closing the page. The test waits for the request to arrive,
    // closes the page, and only then should the block reach the store.
    late.delay = std::chrono::milliseconds(400);
    m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactUpdatePath), late);
    settings()->changeBlock(true);
    QTRY_COMPARE(m_f->server.requestsTo(QLatin1StringView(FakeContactRoutes::kContactUpdatePath)).size(), 1);
    QVERIFY(popTop());
    QVERIFY(!m_page);
    QTRY_VERIFY(m_f->contacts->getContact(kSettingsUserId)->isBlocked);
    // Leaves time for a snack bar that would wrongly follow the store's change.
    QTest::qWait(200);
    QVERIFY(m_snacks->messages().isEmpty());
}

// Writes two pictures to a folder under the system's temp directory and checks only that the pages
// open and the files could be saved. The contact is blocked, so the picture shows the switch
// turned on.
void TestContactSettingsPage::screensForLookingAt()
{
    QVERIFY(openSettings(true));
    QTRY_COMPARE(rowValue(u"remarkValue"_s), u"老王"_s);
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    // Saving an image doesn't create missing directories, so the folder has to exist first.
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"contact-settings.png"_s)));
    const int depth = navigator()->depth();
    settings()->editPhone();
    QQuickItem *editor = pushedPage(depth);
    QVERIFY(editor);
    QTest::qWait(400);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"phone-editor.png"_s)));
}

// The class is declared in a source file, not a header, so the generated meta-object code has to
// be included at the end, after the class is complete.
BREVANT_TEST_MAIN(TestContactSettingsPage)
#include "tst_contact_settings_page.moc"
