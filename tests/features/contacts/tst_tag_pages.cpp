/*
 * Drives the tag pages in a live QML scene against a fake server. A typical test seeds the server
 * and signs in, opens a route or the picker, acts by mouse, keyboard or a direct controller call,
 * then compares three places: what the open page holds, the catalogue stored with the signed-in
 * user, and the requests the server recorded. The helpers look only at the top page and find it
 * anew on each call, so one expression means another page after a push or pop. The fixture and the
 * picker's answer are the state the tests share; cleanup() clears them between tests.
 */
#include "core/models/user_settings.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/tag_catalogue.h"
#include "features/contacts/tag_contact_list_controller.h"
#include "features/contacts/tag_contact_list_model.h"
#include "features/contacts/tag_list_controller.h"
#include "features/contacts/tag_list_model.h"
#include "features/contacts/tag_management_controller.h"
#include "features/contacts/tag_name_list_model.h"
#include "features/contacts/tag_select_controller.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_wait.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The fixed present of the whole run. Contact times count back from it, so a record made with
// `minutesAgo` 5 is stamped 09:55 UTC on every run.
const QDateTime kTagPagesNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kTagPagesLoadMs = 30'000;
// The test settings are stored under this id, so it has to be the account that the fixture signs
// in; under another id the tests would see a user without settings.
const QString kTagPagesMe = SessionFixture::liLei().objectId;
// Used both to script the server's reply and to count saves. Many tests expect a count of 0 here,
// and a path that no longer matched the real save would let those checks pass without proving
// anything.
constexpr auto kTagPagesSettingsPath = "user/updateProfile";

// A contact of whoever asks, carrying `tags` (none: the record has no list).
QJsonObject tagPagesContact(const QString &id, const QString &nickname, std::optional<QStringList> tags, int minutesAgo)
{
    // The record's own id is "c-" plus the user id, so the two differ: the list tiles are looked
    // up by user id, as in "contactTile_u-a". An empty `tags` list and no list are separate cases,
    // which the overview counts differently.
    return FakeContactRoutes::withNotes(
        FakeContactRoutes::contactRecord(u"c-"_s + id, id, nickname,
                                         IsoDateTime::fromDateTime(kTagPagesNow.addSecs(-60 * minutesAgo)).toString()),
        {.tags = std::move(tags)});
}

// The colour index stands for the settings that have nothing to do with tags:
// aNewTagIsSelectedAndSaved() checks that the 2 is still there after a save that changes only the
// tags.
QJsonObject tagPagesSettings(const QStringList &tags)
{
    return {{u"theme_color_index"_s, 2}, {u"tags"_s, QJsonArray::fromStringList(tags)}};
}

// The settings of the user's last save as the server received them.
QJsonObject lastSavedTagSettings(const FakeBrevantServer &server)
{
    // The server keeps every request, so the last one is the newest save. If nothing was sent, or
    // the body has no settings object, the result is an empty object, and a comparison with real
    // settings fails instead of crashing.
    const QList<FakeRequest> sent = server.requestsTo(QLatin1StringView(kTagPagesSettingsPath));
    return sent.isEmpty() ? QJsonObject() : sent.constLast().json().toObject().value("settings"_L1).toObject();
}
} // namespace

// The tag pages over the fake server: the overview and its counts, one tag's
// contacts, the management of the catalogue with its dialogs, drag handles
// and save, and the picker with its chips, new tags and results.
class TestTagPages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: the first runs once before all tests, the second once
    // after them, and cleanup() after every test function and every data row.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Each test builds its own fixture, so none relies on what an earlier one left behind. A slot
    // ending in _data fills the table for the slot of the same name, which then runs once per row.
    void theOverviewCountsByName();
    void aRowShowsItsContacts();
    void anEmptyTagSaysSo();
    void editOpensTheManagement();
    void signedOutGoesToTheLogin();

    void theCatalogueEachPageStartsFrom_data();
    void theCatalogueEachPageStartsFrom();
    void managementRefusesSilently_data();
    void managementRefusesSilently();
    void renameAndDelete();
    void deletingEveryTagSavesAnEmptyCatalogue();
    void aUserWithoutSettingsSendsTheDefaultsWhole();
    void aSecondSaveWhileOneRunsSendsNothing();
    void aRefusedSaveKeepsTheEdits();
    void theHandleMovesItsRow();
    void backDiscardsTheEdits();

    void pickerResults_data();
    void pickerResults();
    void aNewTagIsSelectedAndSaved();
    void aRefusedSaveOfANewTagShowsNothing();
    void thePickerKeepsItsCatalogueAfterManaging();
    void aCatalogueTagNamedAddTagIsAnAddChip();
    void aNewTagAfterAnotherSignInIsNotSaved();

    void namedForAssistiveTechnology();
    void screensForLookingAt();

private:
    // Signs in with `settings` (empty: none), the contacts loaded.
    bool signIn(const QJsonObject &settings, const QList<QJsonObject> &contacts = {});
    // True once `route` is on top with a visible page; false after the load timeout. The result
    // the route closes with is dropped, so a test that needs it pushes the route itself.
    bool openRoute(const QString &route);
    // Pushes the picker the way its callers do; its answer lands in m_picked.
    bool openPicker(std::optional<QStringList> initialTags);
    // Null until a page is there, which is why the helpers below check it before use. Don't keep
    // the pointer across a push or pop, since the top page changes.
    QQuickItem *page() const { return m_f->homePage(); }
    // Searches the top page for a controller by type and object name. A page covered by another
    // one isn't searched, so null means "not on top or not loaded yet", and the call works as a
    // wait condition.
    template <typename Controller>
    Controller *controller(const QString &name) const
    {
        return page() ? page()->findChild<Controller *>(name) : nullptr;
    }
    TagManagementController *management() const
    {
        return controller<TagManagementController>(u"tagManagementController"_s);
    }
    TagSelectController *picker() const { return controller<TagSelectController>(u"tagSelectController"_s); }
    // The overview's rows in model order, each as "name=count".
    QStringList overviewRows() const;
    // Both helpers check with QVERIFY, which returns only from the helper itself. A caller that
    // goes on to use the position has to ask QTest::currentTestFailed() first.
    void click(QQuickItem *item) const;
    void waitInPlace(QQuickItem *item, QPointF *centre = nullptr) const;
    // Waits for the open dialog and answers it: `text` typed over the field
    // and confirmed, or Escape for none.
    bool answerInput(const std::optional<QString> &text) const;
    // The catalogue stored with the signed-in user, not the copy an open page is editing. The two
    // differ until a save succeeds, and many tests compare both.
    QStringList catalogue() const { return TagCatalogue::of(m_f->auth.get()); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    // Needed besides m_picked because leaving by back also answers with no value: m_picked alone
    // can't tell "still open" from "closed without a choice".
    bool m_pickerClosed = false;
    // Empty if the picker was left by back; an empty list inside it means the picker was confirmed
    // with nothing selected.
    std::optional<QStringList> m_picked;
};

void TestTagPages::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_tag_pages"_s);
    Clock::setNowForTesting([] { return kTagPagesNow; });
}

void TestTagPages::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestTagPages::cleanup()
{
    // The fixture goes first. Should taking down the scene still deliver a picker's answer, the
    // two fields are cleared after it and the next test starts clean.
    m_f.reset();
    m_pickerClosed = false;
    m_picked.reset();
}

bool TestTagPages::signIn(const QJsonObject &settings, const QList<QJsonObject> &contacts)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 700);
    for (const QJsonObject &record : contacts)
        m_f->contactRoutes.addContact(record);
    // Contacts and settings are put on the server before the sign-in, so whatever the session
    // loads from then on already includes them.
    m_f->session.session.routes.setSettings(kTagPagesMe, settings);
    m_f->signIn();
    // runTask() sees the load through to its end, so a page opened next starts with a filled
    // contact store. Without contacts there is nothing to wait for.
    if (!contacts.isEmpty()) runTask(m_f->contacts->loadAllContacts());
    return m_f->auth->currentUser().has_value();
}

bool TestTagPages::openRoute(const QString &route)
{
    // The pushed route's task finishes only when the page closes, so waiting for it here would
    // block the test. The window is the context of the connection, which therefore ends with the
    // scene.
    QCoro::connect(CustomNavigator::of().pushNamed(route), m_f->scene.window(), [](const QVariant &) {});
    // endsWith() is false on an empty route list, where constLast() would not be allowed. The
    // route's name alone is not enough, because its page may still be loading or hidden.
    return waitUntil([&] { return m_f->routeNames().endsWith(route) && page() && page()->isVisible(); },
                           kTagPagesLoadMs);
}

bool TestTagPages::openPicker(std::optional<QStringList> initialTags)
{
    // The answer arrives long after this function has returned, so it goes into members and not
    // into locals. The flag and the value are set together, and a test waits for the flag before
    // it reads the value.
    QCoro::connect(TagSelectController::choose(std::move(initialTags)), m_f->scene.window(),
                   [this](const std::optional<QStringList> &picked) {
                       m_pickerClosed = true;
                       m_picked = picked;
                   });
    // Waits for the controller and for the confirm bar, so that both the logic and the visible
    // page exist when a test starts to tap.
    return waitUntil([&] { return picker() && itemNamed(page(), u"confirmBar"_s); }, kTagPagesLoadMs);
}

QStringList TestTagPages::overviewRows() const
{
    auto *overview = controller<TagListController>(u"tagListController"_s);
    QStringList rows;
    // With the overview not on top the list is empty. That lets QTRY_COMPARE call this again and
    // again while the page is still loading.
    if (!overview) return rows;
    // A row named 同事 with two contacts becomes "同事=2", so one string list checks names, counts and
    // order at once.
    for (const TagListModel::Row &row : overview->model()->rows())
        rows.append(row.name + u'=' + QString::number(row.count));
    return rows;
}

void TestTagPages::waitInPlace(QQuickItem *item, QPointF *centre) const
{
    QVERIFY(item);
    // A navigator in a transition takes no input, and a page still sliding in
    // moves its items between the aim and the press: wait for the navigators
    // above the item to settle, then for the item to stay in place.
    for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        // The class is asked for by name because QQuickStackView has no public C++ header. Every
        // stack above the item is checked, since navigators can be nested and each one may be in a
        // transition.
        if (above->inherits("QQuickStackView"))
            QVERIFY(waitUntil([above] { return !above->property("busy").toBool(); }, kTagPagesLoadMs));
    }
    // Measured in scene coordinates, so a moving parent counts as movement even while the item's
    // own x and y stay the same.
    const auto middle = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    QPointF aim = middle();
    QElapsedTimer inPlace;
    inPlace.start();
    // The item must rest for 50 ms. If it moves after 40 ms, the new centre becomes the aim and
    // the 50 ms start over, so the aim handed out is one the item has kept.
    QVERIFY(waitUntil(
        [&] {
            const QPointF now = middle();
            if (now != aim) {
                aim = now;
                inPlace.restart();
            }
            return inPlace.elapsed() >= 50;
        },
        kTagPagesLoadMs));
    if (centre) *centre = aim;
}

void TestTagPages::click(QQuickItem *item) const
{
    QPointF aim;
    waitInPlace(item, &aim);
    // After a failed wait `aim` may still be (0, 0) or a passing position, and a click there could
    // hit something else and hide the real failure.
    if (QTest::currentTestFailed()) return;
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, aim.toPoint());
}

bool TestTagPages::answerInput(const std::optional<QString> &text) const
{
    QQuickWindow *window = m_f->scene.window();
    QQuickItem *dialog = nullptr;
    // The assignment inside the condition is intended: the wait ends as soon as a dialog is found,
    // and `dialog` then points to it.
    if (!waitUntil([&] { return (dialog = sceneDialog(window)); }, 5000)) return false;
    auto *field = dialog->findChild<QQuickItem *>(u"inputField"_s);
    // Keys go to whatever holds the focus, so text typed before the editor has it would be lost.
    if (!field || !waitUntil([&] { return field->property("editorFocused").toBool(); }, 5000)) return false;
    // An empty string and no value are different answers: the first clears the field and confirms
    // it with Return, the second cancels with Escape.
    if (text) {
        QmlScene::replaceText(window, *text);
        QTest::keyClick(window, Qt::Key_Return);
    } else {
        QTest::keyClick(window, Qt::Key_Escape);
    }
    // A dialog that is still closing would cover the page and take the next click, so the answer
    // counts as given only once it is gone.
    return waitUntil([&] { return !sceneDialog(window); }, 5000);
}

// Several tags, an empty list under "未设置标签", an absent list nowhere, a
// renamed tag's contacts under no row, a catalogue tag named like the
// pseudo-tag counting as it; the rows follow the contact store.
void TestTagPages::theOverviewCountsByName()
{
    // The names are chosen to catch partial matches: 老同事 and 前同事 both contain 同事, yet u-e's 老同事
    // counts nowhere and 前同事 stays at 0. The last catalogue entry bears the pseudo-tag's own name.
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s, u"前同事"_s, u"未设置标签"_s}),
                   {tagPagesContact(u"u-a"_s, u"安琪"_s, QStringList{u"同事"_s, u"朋友"_s}, 1),
                    tagPagesContact(u"u-b"_s, u"白雪"_s, QStringList{u"同事"_s}, 2),
                    tagPagesContact(u"u-c"_s, u"蔡明"_s, QStringList{}, 3),
                    tagPagesContact(u"u-d"_s, u"邓超"_s, std::nullopt, 4),
                    tagPagesContact(u"u-e"_s, u"方圆"_s, QStringList{u"老同事"_s}, 5)}));
    QVERIFY(openRoute(AppRoutes::tagList()));
    // u-a and u-b give 同事=2, u-a alone 朋友=1. u-c's empty list gives 1 to both rows named 未设置标签;
    // u-d without a list adds nothing to them.
    QTRY_COMPARE(overviewRows(),
                 (QStringList{u"未设置标签=1"_s, u"同事=2"_s, u"朋友=1"_s, u"前同事=0"_s, u"未设置标签=1"_s}));
    QQuickItem *tile = nullptr;
    QTRY_VERIFY((tile = itemNamed(page(), u"tagTile_同事"_s)));
    QCOMPARE(itemNamed(tile, u"tagCount"_s)->property("text").toString(), u"2人"_s);

    // A contact's new list shows at once: 邓超 joins 朋友.
    m_f->contactRoutes.addContact(tagPagesContact(u"u-d"_s, u"邓超"_s, QStringList{u"朋友"_s}, 0));
    // u-d now has a list, and reloading the store is enough to update the open overview: 朋友 goes
    // from 1 to 2. 未设置标签 stays at 1 because u-d was never counted there.
    runTask(m_f->contacts->loadAllContacts());
    QTRY_COMPARE(overviewRows(),
                 (QStringList{u"未设置标签=1"_s, u"同事=2"_s, u"朋友=2"_s, u"前同事=0"_s, u"未设置标签=1"_s}));
}

// A row's page lists that tag's contacts in the store's order; a tap opens the card.
void TestTagPages::aRowShowsItsContacts()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s}), {tagPagesContact(u"u-z"_s, u"Zed"_s, QStringList{u"同事"_s}, 1),
                                                   tagPagesContact(u"u-a"_s, u"Amy"_s, QStringList{u"同事"_s}, 2),
                                                   tagPagesContact(u"u-n"_s, u"Ned"_s, QStringList{u"朋友"_s}, 3)}));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QQuickItem *tile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tile = itemNamed(page(), u"tagTile_同事"_s)), kTagPagesLoadMs);
    click(tile);
    QTRY_VERIFY_WITH_TIMEOUT(controller<TagContactListController>(u"tagContactListController"_s), kTagPagesLoadMs);
    auto *list = controller<TagContactListController>(u"tagContactListController"_s);
    QCOMPARE(list->tagName(), u"同事"_s);
    // The expected order is read from the contact store and not written down here, so the test
    // checks that the page follows the store whatever its sorting rule is.
    QStringList shown;
    for (const ContactModel &contact : m_f->contacts->contacts())
        if (contact.tags && contact.tags->contains(u"同事"_s)) shown.append(contact.user.objectId);
    QStringList listed;
    for (const ContactModel &contact : list->model()->contacts())
        listed.append(contact.user.objectId);
    QCOMPARE(listed, shown);
    // Two empty lists would also compare equal; the count makes sure that both tagged contacts are
    // really listed and u-n, tagged 朋友, is not.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(itemNamed(page(), u"appBarTitle"_s)->property("text").toString(), u"同事"_s);
    // The empty-state item exists on a filled page too, only hidden, so the check asks for its
    // visibility and not for its absence.
    QVERIFY(!itemNamed(page(), u"tagContactsEmpty"_s)->isVisible());

    QQuickItem *amy = nullptr;
    QTRY_VERIFY((amy = itemNamed(page(), u"contactTile_u-a"_s)));
    click(amy);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
}

void TestTagPages::anEmptyTagSaysSo()
{
    // Without stored settings the catalogue is the default one, which contains 家人, while the only
    // contact is tagged 同事. That gives a tag which exists but has nobody.
    QVERIFY(signIn({}, {tagPagesContact(u"u-a"_s, u"Amy"_s, QStringList{u"同事"_s}, 1)}));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QTRY_VERIFY_WITH_TIMEOUT(itemNamed(page(), u"tagTile_家人"_s), kTagPagesLoadMs);
    // Opens the row through the controller, so the test doesn't depend on where the tile lies in
    // the list.
    controller<TagListController>(u"tagListController"_s)->open(u"家人"_s);
    QTRY_VERIFY_WITH_TIMEOUT(controller<TagContactListController>(u"tagContactListController"_s), kTagPagesLoadMs);
    QQuickItem *empty = itemNamed(page(), u"tagContactsEmpty"_s);
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyStateMessage"_s)->property("text").toString(), u"该标签下暂无联系人"_s);
    QCOMPARE(itemNamed(empty, u"emptyStateIcon"_s)->property("size").toReal(), 64.0);
}

void TestTagPages::editOpensTheManagement()
{
    QVERIFY(signIn({}));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QQuickItem *edit = nullptr;
    QTRY_VERIFY((edit = itemNamed(page(), u"appBarTextAction"_s)));
    QCOMPARE(edit->property("text").toString(), u"编辑"_s);
    click(edit);
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames().constLast(), AppRoutes::tagManagement(), kTagPagesLoadMs);
    // The overview must still lie directly below: management is pushed over it and doesn't take
    // its place, so going back returns there.
    QCOMPARE(m_f->routeNames().at(m_f->routeNames().size() - 2), AppRoutes::tagList());
}

void TestTagPages::signedOutGoesToTheLogin()
{
    // The fixture is built by hand because signIn() would leave a user signed in.
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->startSignedOut();
    // Not openRoute(), which waits for the requested route to be on top; here the login page
    // appears instead, and that wait would run into its timeout.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::tagList()), m_f->scene.window(), [](const QVariant &) {});
    // The whole route list is compared: the login is the only entry, so no tag page is left below
    // it to return to.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames(), QStringList{AppRoutes::login()}, kTagPagesLoadMs);
}

void TestTagPages::theCatalogueEachPageStartsFrom_data()
{
    // `settings` is what the server holds for the user, `tags` the catalogue every page must then
    // start from. The rows separate three kinds of "no tags": no record, a record without the key,
    // and an empty list.
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("no settings record: the defaults") << QJsonObject() << UserSettings::defaultTags();
    QTest::newRow("settings without a tag list: the defaults")
        << QJsonObject{{u"theme_color_index"_s, 3}} << UserSettings::defaultTags();
    // An empty list is a choice the user has saved, not a missing value, so the defaults must not
    // come back.
    QTest::newRow("a catalogue saved empty stays empty") << tagPagesSettings({}) << QStringList();
    QTest::newRow("the user's own") << tagPagesSettings({u"球友"_s, u"同事"_s}) << QStringList{u"球友"_s, u"同事"_s};
}

// The overview, the management page and the picker start from the same catalogue.
void TestTagPages::theCatalogueEachPageStartsFrom()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QStringList, tags);
    QVERIFY(signIn(settings));
    QVERIFY(openRoute(AppRoutes::tagList()));
    // No contacts are loaded, so every count is 0: for 球友 and 同事 the rows are 未设置标签=0, 球友=0, 同事=0.
    QStringList rows{u"未设置标签=0"_s};
    for (const QString &tag : tags)
        rows.append(tag + u"=0"_s);
    QTRY_COMPARE(overviewRows(), rows);
    // The pages are stacked one over another without going back. Each check therefore comes right
    // after its page has opened, while the page is still on top.
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    QCOMPARE(management()->model()->names(), tags);
    QVERIFY(openPicker(std::nullopt));
    QCOMPARE(picker()->model()->names(), tags);
    QCOMPARE(picker()->selectedTags(), QStringList());
}

void TestTagPages::managementRefusesSilently_data()
{
    // `rename` chooses the dialog (edit 同事, or add a new tag), `answer` is what is typed, with no
    // value meaning Escape, and `tags` is the list expected afterwards.
    QTest::addColumn<bool>("rename");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QStringList>("tags");
    const QStringList held{u"同事"_s, u"朋友"_s};
    QTest::newRow("add: cancelled") << false << std::optional<QString>() << held;
    QTest::newRow("add: blanks only") << false << std::optional(u"   "_s) << held;
    QTest::newRow("add: held already") << false << std::optional(u"朋友"_s) << held;
    // The blanks around the name are cut before it is stored: " 球友 " is appended as 球友.
    QTest::newRow("add: new, trimmed, at the end")
        << false << std::optional(u" 球友 "_s) << QStringList{u"同事"_s, u"朋友"_s, u"球友"_s};
    QTest::newRow("rename: cancelled") << true << std::optional<QString>() << held;
    QTest::newRow("rename: emptied") << true << std::optional(QString()) << held;
    QTest::newRow("rename: to another held name") << true << std::optional(u"朋友"_s) << held;
    // The new name equals the old one, which is itself in the list. The outcome is the same as for
    // a refusal: the list stays as it was.
    QTest::newRow("rename: unchanged") << true << std::optional(u"同事"_s) << held;
    QTest::newRow("rename: new, in place") << true << std::optional(u"老同事"_s) << QStringList{u"老同事"_s, u"朋友"_s};
}

// Add and rename through the dialogs; empty, duplicate and unchanged names change nothing.
void TestTagPages::managementRefusesSilently()
{
    QFETCH(bool, rename);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QStringList, tags);
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    SnackBarRecorder recorder(m_f->scene.window());
    // A function rather than a pointer, because the rows are created after the page: each retry of
    // the wait below searches again.
    const auto findButton = [&] {
        return rename ? itemNamed(itemNamed(page(), u"tagRow_同事"_s), u"editTagButton"_s)
                      : itemNamed(page(), u"appBarTextAction"_s);
    };
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = findButton()) && button->isVisible());
    click(button);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), rename ? u"编辑标签"_s : u"添加标签"_s);
    QCOMPARE(dialog->property("hintText").toString(), u"请输入标签名称"_s);
    // Renaming starts from the present name, adding from an empty field. That is why the "emptied"
    // row really has to clear some text.
    QCOMPARE(dialog->property("initialValue").toString(), rename ? u"同事"_s : QString());
    QVERIFY(answerInput(answer));
    QTRY_COMPARE(management()->model()->names(), tags);
    // The model is what the view shows and tags() is what the controller holds; both are checked
    // so that they can't drift apart.
    QCOMPARE(management()->tags(), tags);
    // Nothing is sent before "保存", and nothing is said.
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);
    QVERIFY(recorder.messages().isEmpty());
}

// Rename keeps the row's place; delete asks first ("确定" in red) and removes only on confirmation.
void TestTagPages::renameAndDelete()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s, u"家人"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    QTRY_VERIFY(itemNamed(itemNamed(page(), u"tagRow_朋友"_s), u"deleteTagButton"_s));

    click(itemNamed(itemNamed(page(), u"tagRow_朋友"_s), u"deleteTagButton"_s));
    QQuickItem *dialog = nullptr;
    // Assigned inside the check, so that each retry looks for the dialog again and the pointer is
    // set when the check passes.
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"删除标签"_s);
    QCOMPARE(dialog->property("content").toString(), u"确定要删除这个标签吗？"_s);
    QCOMPARE(dialog->property("cancelText").toString(), u"取消"_s);
    QCOMPARE(dialog->property("confirmText").toString(), u"确定"_s);
    QCOMPARE(dialog->property("confirmTextColor").value<QColor>(), QColor(0xF4, 0x43, 0x36));
    QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
    // The closing dialog has to be gone before the delete button is clicked again, or it would
    // take the click.
    QTRY_VERIFY(!sceneDialog(m_f->scene.window()));
    QCOMPARE(management()->tags(), (QStringList{u"同事"_s, u"朋友"_s, u"家人"_s}));

    click(itemNamed(itemNamed(page(), u"tagRow_朋友"_s), u"deleteTagButton"_s));
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    click(itemNamed(dialog, u"confirmButton"_s));
    QTRY_COMPARE(management()->tags(), (QStringList{u"同事"_s, u"家人"_s}));
    // The deleted row's item must disappear too, not just its name from the list. The rows below
    // it move up meanwhile, and click() waits for them to come to rest.
    QTRY_VERIFY(!itemNamed(page(), u"tagRow_朋友"_s));

    click(itemNamed(itemNamed(page(), u"tagRow_家人"_s), u"editTagButton"_s));
    QVERIFY(answerInput(u"亲人"_s));
    QTRY_COMPARE(management()->tags(), (QStringList{u"同事"_s, u"亲人"_s}));
    // A rename and a confirmed delete have both changed the list by now, yet neither has sent
    // anything: edits stay on the page until they are saved.
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);
}

// Every tag deleted and saved: [] goes out, the page closes with it, and the
// overview keeps only the pseudo-tag (the empty catalogue is not refilled).
void TestTagPages::deletingEveryTagSavesAnEmptyCatalogue()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s}),
                   {tagPagesContact(u"u-a"_s, u"Amy"_s, QStringList{}, 1),
                    tagPagesContact(u"u-b"_s, u"Bob"_s, QStringList{u"同事"_s}, 2)}));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QTRY_COMPARE(overviewRows(), (QStringList{u"未设置标签=1"_s, u"同事=1"_s, u"朋友=0"_s}));
    // Holds what the management page closes with. openRoute() would throw this result away, so the
    // route is pushed directly.
    std::optional<QVariant> closedWith;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::tagManagement()), m_f->scene.window(),
                   [&closedWith](const QVariant &result) { closedWith = result; });
    QTRY_VERIFY_WITH_TIMEOUT(management(), kTagPagesLoadMs);
    SnackBarRecorder recorder(m_f->scene.window());
    for (const QString &tag : {u"同事"_s, u"朋友"_s}) {
        // Before each round the previous confirmation must have vanished, since two dialogs in a
        // row are found by the same search.
        QTRY_VERIFY(!sceneDialog(m_f->scene.window()));
        QTRY_VERIFY(itemNamed(itemNamed(page(), u"tagRow_"_s + tag), u"deleteTagButton"_s));
        click(itemNamed(itemNamed(page(), u"tagRow_"_s + tag), u"deleteTagButton"_s));
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
        click(itemNamed(dialog, u"confirmButton"_s));
        QTRY_VERIFY(!management()->tags().contains(tag));
    }
    QTRY_VERIFY(!sceneDialog(m_f->scene.window()));
    click(itemNamed(page(), u"bottomActionButton"_s));
    QTRY_VERIFY(closedWith.has_value());
    QCOMPARE(closedWith->toStringList(), QStringList());
    // An invalid QVariant also converts to an empty string list, so the comparison above would
    // pass for a page closed without a result. The type check proves that a list was really handed
    // back.
    QCOMPARE(closedWith->metaType(), QMetaType::fromType<QStringList>());
    // The key must be present with an empty array. A missing key would give an undefined value
    // here, and a page reading such settings would start from the defaults again.
    QCOMPARE(lastSavedTagSettings(m_f->server).value("tags"_L1), QJsonValue(QJsonArray()));
    QCOMPARE(recorder.messages(), QStringList{u"标签保存成功"_s});
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::tagList());
    // u-a's empty list keeps the pseudo-tag at 1. u-b still carries 同事, but with that tag out of
    // the catalogue it is counted in no row.
    QTRY_COMPARE(overviewRows(), QStringList{u"未设置标签=1"_s});
    QCOMPARE(catalogue(), QStringList());
}

// Without a settings record, the default settings go out whole with the new list.
void TestTagPages::aUserWithoutSettingsSendsTheDefaultsWhole()
{
    QVERIFY(signIn({}));
    // Makes sure the session really has no settings object, so that what is saved below can't come
    // from a stored one.
    QVERIFY(!m_f->auth->currentUser()->settings);
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    management()->moveTag(0, 6);
    // The expected list is built from the defaults themselves: all but the first, then the first,
    // which the move has put at the end.
    const QStringList moved = UserSettings::defaultTags().mid(1) + UserSettings::defaultTags().mid(0, 1);
    QCOMPARE(management()->tags(), moved);
    QVERIFY(runTask(management()->saveTags()));
    UserSettings::Changes changes;
    changes.tags = moved;
    // The whole map is compared, not just its tag list, so a save that left out any other default
    // setting would fail.
    QCOMPARE(lastSavedTagSettings(m_f->server), UserSettings().copyWith(changes).toMap());
    QCOMPARE(catalogue(), moved);
}

// The saving flag holds a second save off: false at once, one request only; the button reads "保存中...".
void TestTagPages::aSecondSaveWhileOneRunsSendsNothing()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    QQuickItem *button = itemNamed(page(), u"bottomActionButton"_s);
    QCOMPARE(button->property("text").toString(), u"保存"_s);
    auto first = management()->saveTags();
    // The flag is up as soon as the call returns, before the event loop has run. That leaves no
    // gap in which a second press could start another save.
    QVERIFY(management()->saving());
    QCOMPARE(button->property("text").toString(), u"保存中..."_s);
    QVERIFY(!button->isEnabled());
    auto second = management()->saveTags();
    // The refused call finishes without ever waiting, while the first one is still under way, so
    // its false can't be the outcome of a request.
    QVERIFY(second.isReady());
    QCOMPARE(runTask(std::move(second)), false);
    QCOMPARE(runTask(std::move(first)), true);
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 1);
}

// A refused save says so and keeps the page and its edits; the next save sends them.
void TestTagPages::aRefusedSaveKeepsTheEdits()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    // Drops 朋友 before the first row, which makes the list 朋友, 同事. This is the edit that must
    // outlive the refusal.
    management()->moveTag(1, 0);
    m_f->session.session.routes.setReply(QLatin1StringView(kTagPagesSettingsPath),
                                         FakeResponse::envelope(500, u"服务器错误"_s));
    SnackBarRecorder recorder(m_f->scene.window());
    QCOMPARE(runTask(management()->saveTags()), false);
    QTRY_COMPARE(recorder.messages(), QStringList{u"标签保存失败，请重试"_s});
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::tagManagement());
    QCOMPARE(management()->tags(), (QStringList{u"朋友"_s, u"同事"_s}));
    // The flag has to drop after a failure as well; left set, it would hold off the retry below.
    QVERIFY(!management()->saving());
    // The refused list hasn't reached the stored catalogue: only the page shows the new order so
    // far.
    QCOMPARE(catalogue(), (QStringList{u"同事"_s, u"朋友"_s}));

    m_f->session.session.routes.clearReply(QLatin1StringView(kTagPagesSettingsPath));
    QVERIFY(runTask(management()->saveTags()));
    QCOMPARE(catalogue(), (QStringList{u"朋友"_s, u"同事"_s}));
}

// The drag handle moves its row by the pointer and by the arrow keys, by the same drop rule.
void TestTagPages::theHandleMovesItsRow()
{
    QVERIFY(signIn(tagPagesSettings({u"a"_s, u"b"_s, u"c"_s, u"d"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    // The last row is awaited so that all four exist, and then its resting place, because a
    // navigator in a transition takes no input.
    QTRY_VERIFY(itemNamed(page(), u"tagRow_d"_s));
    waitInPlace(itemNamed(page(), u"tagRow_d"_s));
    if (QTest::currentTestFailed()) return;
    // Finds the handle by its tag and not by its position, so it stays right after each move.
    const auto handleOf = [&](const QString &tag) {
        return itemNamed(itemNamed(page(), u"tagRow_"_s + tag), u"dragHandle"_s);
    };

    // Keys: Down drops after the next row, Up before the previous one; nothing past either end.
    handleOf(u"b"_s)->forceActiveFocus();
    // b stands at 1 and is dropped after c, which gives a, c, b, d.
    QTest::keyClick(m_f->scene.window(), Qt::Key_Down);
    QCOMPARE(management()->tags(), (QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s}));
    // The first press takes b past d to the end; the second finds no row below and changes
    // nothing.
    QTest::keyClick(m_f->scene.window(), Qt::Key_Down);
    QTest::keyClick(m_f->scene.window(), Qt::Key_Down);
    QCOMPARE(management()->tags(), (QStringList{u"a"_s, u"c"_s, u"d"_s, u"b"_s}));
    // The focus has travelled with the row. Were the row's item rebuilt on a move, the focus would
    // be lost and repeated key presses would stop working.
    QVERIFY(handleOf(u"b"_s)->hasActiveFocus());
    handleOf(u"a"_s)->forceActiveFocus();
    QTest::keyClick(m_f->scene.window(), Qt::Key_Up);
    QCOMPARE(management()->tags(), (QStringList{u"a"_s, u"c"_s, u"d"_s, u"b"_s}));

    // The pointer: the first row dragged below the last drops at 4 and lands at 3.
    QQuickItem *handle = handleOf(u"a"_s);
    waitInPlace(handle);
    if (QTest::currentTestFailed()) return;
    // Twelve steps of a third of a row add up to about four rows. Starting in the middle of the
    // first row, the pointer ends below the last of the four.
    const qreal rowHeight = itemNamed(page(), u"tagRow_a"_s)->height();
    QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    // The pointer goes down in small steps and not in one jump, so the handle sees a real drag
    // with movement between press and release.
    for (int step = 1; step <= 12; ++step) {
        at.ry() += int(rowHeight / 3);
        QTest::mouseMove(m_f->scene.window(), at);
    }
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(management()->tags(), (QStringList{u"c"_s, u"d"_s, u"b"_s, u"a"_s}));
    QCOMPARE(management()->model()->names(), management()->tags());
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);
}

void TestTagPages::backDiscardsTheEdits()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    // The second number is the gap dropped into, counted before the row is taken out: in a list of
    // two, gap 2 lies after the last row, and 同事 lands at 1.
    management()->moveTag(0, 2);
    QTRY_VERIFY(itemNamed(page(), u"appBarBackButton"_s));
    click(itemNamed(page(), u"appBarBackButton"_s));
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::tagList());
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);
    QCOMPARE(catalogue(), (QStringList{u"同事"_s, u"朋友"_s}));
    // Opened again, the page reads the stored catalogue, so the order is the old one and nothing
    // of the dropped edit remains.
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(management());
    QCOMPARE(management()->tags(), (QStringList{u"同事"_s, u"朋友"_s}));
}

void TestTagPages::pickerResults_data()
{
    // `taps` are chips clicked in this order, and `confirm` chooses between the confirm button and
    // back. `picked` without a value means no answer, which is not the same as an empty list.
    QTest::addColumn<std::optional<QStringList>>("initial");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<std::optional<QStringList>>("picked");
    // 旧标签 is not in the catalogue these rows use, like a tag that a contact still carries after it
    // was deleted there.
    const QStringList start{u"朋友"_s, u"旧标签"_s};
    QTest::newRow("no taps: the starting list")
        << std::optional(start) << QStringList() << true << std::optional(start);
    QTest::newRow("none given, none tapped: empty")
        << std::optional<QStringList>() << QStringList() << true << std::optional(QStringList());
    // From 朋友, 旧标签: tapping 客户 appends it, tapping 朋友 takes it out, tapping 同事 appends it. That
    // leaves 旧标签, 客户, 同事.
    QTest::newRow("starting tags first, then the taps in order; unknown ones stay")
        << std::optional(start) << QStringList{u"客户"_s, u"朋友"_s, u"同事"_s} << true
        << std::optional(QStringList{u"旧标签"_s, u"客户"_s, u"同事"_s});
    QTest::newRow("a tap twice undoes it")
        << std::optional(start) << QStringList{u"同事"_s, u"同事"_s} << true << std::optional(start);
    QTest::newRow("back: nothing") << std::optional(start) << QStringList{u"同事"_s} << false
                                   << std::optional<QStringList>();
}

// The picker's chips toggle; "确认" answers the selection, back none.
void TestTagPages::pickerResults()
{
    QFETCH(std::optional<QStringList>, initial);
    QFETCH(QStringList, taps);
    QFETCH(bool, confirm);
    QFETCH(std::optional<QStringList>, picked);
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s, u"客户"_s})));
    QVERIFY(openPicker(initial));
    // A chip shows whether its name is selected; a name outside the catalogue has none.
    QTRY_VERIFY(itemNamed(page(), u"tagChip_客户"_s));
    QVERIFY(!itemNamed(page(), u"tagChip_旧标签"_s));
    for (const QString &tap : taps)
        click(itemNamed(page(), u"tagChip_"_s + tap));
    // Goes through every chip and compares its drawn state with the controller's selection, so a
    // chip left unchanged by a tap is found as well as one wrongly marked.
    const TagNameListModel *chips = picker()->model();
    for (int row = 0; row < chips->rowCount(); ++row)
        QCOMPARE(chips->data(chips->index(row), TagNameListModel::SelectedRole).toBool(),
                 picker()->selectedTags().contains(chips->names().at(row)));
    click(itemNamed(page(), confirm ? u"bottomActionButton"_s : u"appBarBackButton"_s));
    // The wait is for the flag because m_picked is empty from the start: in the "back" row a
    // comparison made too early would pass before the picker had answered.
    QTRY_VERIFY(m_pickerClosed);
    QCOMPARE(m_picked, picked);
}

// "添加标签" appends and selects a new name and saves the catalogue; the
// overview below follows at once. An existing name is not selected this way.
void TestTagPages::aNewTagIsSelectedAndSaved()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openRoute(AppRoutes::tagList()));
    QTRY_COMPARE(overviewRows(), (QStringList{u"未设置标签=0"_s, u"同事=0"_s, u"朋友=0"_s}));
    // Taken while the overview is on top. Once the picker covers it, controller() would no longer
    // find it, though the page lives on below and is checked through this pointer.
    auto *overview = controller<TagListController>(u"tagListController"_s);
    QVERIFY(openPicker(QStringList{u"朋友"_s}));
    QTRY_VERIFY(itemNamed(page(), u"addTagChip"_s));
    SnackBarRecorder recorder(m_f->scene.window());

    click(itemNamed(page(), u"addTagChip"_s));
    QVERIFY(answerInput(u"同事"_s));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a wrong
    // save the time to reach the server before the count is checked.
    QTest::qWait(100);
    QCOMPARE(picker()->selectedTags(), QStringList{u"朋友"_s});
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);

    click(itemNamed(page(), u"addTagChip"_s));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"添加标签"_s);
    QCOMPARE(dialog->property("hintText").toString(), u"请输入标签名称"_s);
    QVERIFY(answerInput(u"球友"_s));
    QTRY_COMPARE(picker()->selectedTags(), (QStringList{u"朋友"_s, u"球友"_s}));
    QCOMPARE(picker()->model()->names(), (QStringList{u"同事"_s, u"朋友"_s, u"球友"_s}));
    // The selection changes at once, but the stored catalogue follows only when the server has
    // accepted the save, so this one is awaited.
    QTRY_COMPARE(catalogue(), (QStringList{u"同事"_s, u"朋友"_s, u"球友"_s}));
    // The save sends the settings as a whole: the user's colour index must go along unchanged with
    // the longer tag list.
    QCOMPARE(lastSavedTagSettings(m_f->server).value("theme_color_index"_L1).toInt(), 2);
    QTRY_COMPARE(overview->model()->rows().constLast().name, u"球友"_s);
    QVERIFY(recorder.messages().isEmpty());

    click(itemNamed(page(), u"bottomActionButton"_s));
    QTRY_VERIFY(m_pickerClosed);
    QCOMPARE(m_picked, std::optional(QStringList{u"朋友"_s, u"球友"_s}));
}

// The save's refusal is silent: the new name stays on the page and in the
// selection, and the stored catalogue lacks it.
void TestTagPages::aRefusedSaveOfANewTagShowsNothing()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s})));
    QVERIFY(openPicker(std::nullopt));
    QTRY_VERIFY(itemNamed(page(), u"addTagChip"_s));
    m_f->session.session.routes.setReply(QLatin1StringView(kTagPagesSettingsPath),
                                         FakeResponse::envelope(500, u"服务器错误"_s));
    SnackBarRecorder recorder(m_f->scene.window());
    click(itemNamed(page(), u"addTagChip"_s));
    QVERIFY(answerInput(u"球友"_s));
    // Three waits in a row: the request has arrived, the session is no longer loading, and then a
    // short pause in which a message about the failure would have shown up.
    QTRY_COMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 1);
    QTRY_VERIFY(!m_f->auth->isLoading());
    QTest::qWait(200);
    QVERIFY(recorder.messages().isEmpty());
    QCOMPARE(picker()->selectedTags(), QStringList{u"球友"_s});
    // The page and the store now differ on purpose: 球友 can be chosen here, while the stored
    // catalogue still has 同事 alone.
    QCOMPARE(picker()->model()->names(), (QStringList{u"同事"_s, u"球友"_s}));
    QCOMPARE(catalogue(), QStringList{u"同事"_s});
    click(itemNamed(page(), u"bottomActionButton"_s));
    QTRY_VERIFY(m_pickerClosed);
    QCOMPARE(m_picked, std::optional(QStringList{u"球友"_s}));
}

// "管理" opens the management without waiting; what is saved there does not reach the open picker.
void TestTagPages::thePickerKeepsItsCatalogueAfterManaging()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openPicker(std::nullopt));
    QTRY_VERIFY(itemNamed(page(), u"manageTagsButton"_s));
    click(itemNamed(page(), u"manageTagsButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(management(), kTagPagesLoadMs);
    management()->moveTag(1, 0);
    QVERIFY(runTask(management()->saveTags()));
    // A successful save closes the management page. picker() looks only at the top page, so
    // finding it means the picker is uncovered again.
    QTRY_VERIFY(picker());
    QCOMPARE(catalogue(), (QStringList{u"朋友"_s, u"同事"_s}));
    // The picker took its copy of the catalogue when it opened. The stored order is already 朋友,
    // 同事, while the copy and its chips keep 同事, 朋友.
    QCOMPARE(picker()->catalogue(), (QStringList{u"同事"_s, u"朋友"_s}));
    QCOMPARE(picker()->model()->names(), (QStringList{u"同事"_s, u"朋友"_s}));
    QVERIFY(!m_pickerClosed);
}

// Such a tag is drawn as a second add chip, and acts as one.
void TestTagPages::aCatalogueTagNamedAddTagIsAnAddChip()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"添加标签"_s})));
    QVERIFY(openPicker(std::nullopt));
    // One of the two is the page's own chip, the other the catalogue's 添加标签; 同事 is the only name
    // left with an ordinary chip.
    QTRY_COMPARE(itemsNamed(page(), u"addTagChip"_s).size(), 2);
    QVERIFY(!itemNamed(page(), u"tagChip_添加标签"_s));
    click(itemsNamed(page(), u"addTagChip"_s).constFirst());
    QVERIFY(answerInput(u"球友"_s));
    QTRY_COMPARE(picker()->selectedTags(), QStringList{u"球友"_s});
}

// Another account signed in while the dialog was open: the page's copy of
// the catalogue is not saved into the new user's settings.
void TestTagPages::aNewTagAfterAnotherSignInIsNotSaved()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s})));
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-han"_s, .account = u"han.meimei"_s, .password = u"Pass-2025"_s, .nickname = u"韩梅梅"_s});
    QVERIFY(openPicker(std::nullopt));
    QTRY_VERIFY(itemNamed(page(), u"addTagChip"_s));
    // A guarded pointer, because the sign-in below could replace the page: it turns null if the
    // controller is destroyed, and picker() might then return another one.
    QPointer<TagSelectController> shown = picker();
    click(itemNamed(page(), u"addTagChip"_s));
    QTRY_VERIFY(sceneDialog(m_f->scene.window()));
    // The login runs to its end with the dialog still open, so the answer typed afterwards belongs
    // to a page opened under the former user.
    QVERIFY(runTask(m_f->auth->login(u"han.meimei"_s, SessionFixture::deviceInfo(), u"Pass-2025"_s)));
    // Confirms that the session has really changed hands; otherwise the zero requests below would
    // prove nothing about the switch.
    QCOMPARE(TagCatalogue::sessionOf(m_f->auth.get()), u"u-han"_s);
    QVERIFY(shown);
    QVERIFY(answerInput(u"球友"_s));
    QTest::qWait(300);
    QCOMPARE(m_f->server.requestsTo(QLatin1StringView(kTagPagesSettingsPath)).size(), 0);
    QVERIFY(shown);
    // The name is dropped altogether: it isn't saved, and it isn't selected on the page either.
    QCOMPARE(shown->selectedTags(), QStringList());
}

// Icon buttons, handles and chips carry names assistive technology reads.
void TestTagPages::namedForAssistiveTechnology()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s})));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(itemNamed(page(), u"tagRow_同事"_s));
    waitInPlace(itemNamed(page(), u"tagRow_同事"_s));
    if (QTest::currentTestFailed()) return;
    // Each entry holds the name after its first colon. section() from field 1 on keeps everything
    // behind that colon, so a name that contains a colon itself stays whole.
    const auto names = [&] {
        QStringList spoken;
        for (const QString &entry : accessibleEntries(m_f->scene.window()))
            spoken.append(entry.section(u':', 1));
        return spoken;
    };
    QStringList spoken = names();
    for (const QString &name : {u"删除标签 同事"_s, u"编辑标签 同事"_s, u"拖动排序 同事"_s, u"添加"_s, u"保存"_s})
        QVERIFY2(spoken.contains(name), qPrintable(name));
    // The handle's increase and decrease actions move its row as its arrow keys do.
    QAccessibleInterface *handle =
        QAccessible::queryAccessibleInterface(itemNamed(itemNamed(page(), u"tagRow_同事"_s), u"dragHandle"_s));
    QVERIFY(handle && handle->actionInterface());
    QVERIFY(handle->actionInterface()->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    // Increase moves the row down, which gives 朋友, 同事. The decrease below goes through the same
    // interface, so the row's item has to survive the move.
    handle->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(management()->tags(), (QStringList{u"朋友"_s, u"同事"_s}));
    handle->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(management()->tags(), (QStringList{u"同事"_s, u"朋友"_s}));

    QVERIFY(openPicker(QStringList{u"同事"_s}));
    QTRY_VERIFY(itemNamed(page(), u"tagChip_同事"_s));
    waitInPlace(itemNamed(page(), u"tagChip_同事"_s));
    if (QTest::currentTestFailed()) return;
    // Read again, as the earlier list describes the management page that the picker now covers.
    spoken = names();
    for (const QString &name : {u"同事"_s, u"添加标签"_s, u"管理"_s, u"搜索标签"_s, u"确认"_s})
        QVERIFY2(spoken.contains(name), qPrintable(name));
    // The chip is a check box, checked while selected; its toggle action toggles it.
    QQuickItem *chip = itemNamed(page(), u"tagChip_同事"_s);
    QAccessibleInterface *chipAccess = QAccessible::queryAccessibleInterface(chip);
    QVERIFY(chipAccess);
    QCOMPARE(chipAccess->role(), QAccessible::CheckBox);
    QVERIFY(chipAccess->state().checked);
    // The chip was the only one selected, so one toggle must leave the selection empty; this shows
    // that the action reaches the controller and not just the drawn mark.
    chipAccess->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(picker()->selectedTags(), QStringList());
}

// Writes four pictures for a person to look at. The checks cover only that each page opens and its
// file is saved; no picture is compared with another.
void TestTagPages::screensForLookingAt()
{
    QVERIFY(signIn(tagPagesSettings({u"同事"_s, u"朋友"_s, u"客户"_s, u"合作伙伴"_s}),
                   {tagPagesContact(u"u-a"_s, u"安琪"_s, QStringList{u"同事"_s, u"朋友"_s}, 1),
                    tagPagesContact(u"u-b"_s, u"白雪"_s, QStringList{u"同事"_s}, 2),
                    tagPagesContact(u"u-c"_s, u"蔡明"_s, QStringList{}, 3)}));
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    const auto shoot = [&](const QString &file) {
        // Lets page transitions and other animations finish, so the picture shows the page at
        // rest.
        QTest::qWait(400);
        return m_f->scene.window()->grabWindow().save(QDir(shots).filePath(file));
    };
    QVERIFY(openRoute(AppRoutes::tagList()));
    QTRY_VERIFY(itemNamed(page(), u"tagTile_合作伙伴"_s));
    QVERIFY(shoot(u"tag-list.png"_s));
    controller<TagListController>(u"tagListController"_s)->open(u"同事"_s);
    QTRY_VERIFY_WITH_TIMEOUT(itemNamed(page(), u"contactTile_u-b"_s), kTagPagesLoadMs);
    QVERIFY(shoot(u"tag-contacts.png"_s));
    QVERIFY(openRoute(AppRoutes::tagManagement()));
    QTRY_VERIFY(itemNamed(page(), u"tagRow_合作伙伴"_s));
    // Puts the focus on one handle so that the picture also shows how a focused handle looks.
    itemNamed(itemNamed(page(), u"tagRow_朋友"_s), u"dragHandle"_s)->forceActiveFocus();
    QVERIFY(shoot(u"tag-management.png"_s));
    QVERIFY(openPicker(QStringList{u"朋友"_s}));
    QVERIFY(shoot(u"tag-select.png"_s));
}

// The class is declared with Q_OBJECT inside a .cpp file, so its generated .moc has to be included
// after it; without that include the program would not link.
BREVANT_TEST_MAIN(TestTagPages)
#include "tst_tag_pages.moc"
