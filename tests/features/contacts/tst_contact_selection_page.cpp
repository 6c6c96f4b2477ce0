/*
 * Opens the contact picker in a real window over a signed-in session and checks its rows, its
 * empty state and the value it hands back. openPicker() signs in, loads the contacts, pushes the
 * route and returns the task that completes when the picker closes. Each test has to close the
 * picker, by a tap or by pop(), and then run that task to its end. cleanup() destroys the session
 * afterwards, so the next test starts with its own.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "home_session_fixture.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The first page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kPickerLoadMs = 30'000;

// All records share one time, so the order of the rows cannot come from it. An empty remark name
// is left unset in the notes instead of being passed on as an empty text.
QJsonObject pickerContact(const QString &userId, const QString &nickname, const QString &remarkName = {})
{
    FakeContactRoutes::ContactNotes notes;
    if (!remarkName.isEmpty()) notes.remarkName = remarkName;
    return FakeContactRoutes::withNotes(
        FakeContactRoutes::contactRecord(u"c-"_s + userId, userId, nickname, u"2026-06-01T08:00:00.000Z"_s), notes);
}
} // namespace

// The contact picker on "/contact-selection": the contacts in the store's
// order by remark name else nickname, the empty text, and what the caller
// gets: one UserModel for a tap, nothing for back.
class TestContactSelectionPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rowsAndTheirTitles();
    void aTapGivesOneUser();
    void backGivesNone();
    void noContacts();
    void screenForLookingAt();

private:
    // The picker pushed over a signed-in session whose store holds `contacts`.
    QCoro::Task<QVariant> openPicker(const QList<QJsonObject> &contacts);
    QQuickItem *page() const { return m_f->homePage(); }
    // Finds nothing as long as the list has not created the row, so tests wait for it with
    // QTRY_VERIFY before they use it.
    QQuickItem *row(const QString &userId) const { return itemNamed(page(), u"contactRow_"_s + userId); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
};

// Runs once, before the first session is built, so that all tests keep their settings in the
// temporary directory.
void TestContactSelectionPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_contact_selection_page"_s);
}

void TestContactSelectionPage::cleanup()
{
    m_f.reset();
}

// An ordinary function that returns the pushed route's task, so all of this has happened by the
// time the caller gets `result`.
QCoro::Task<QVariant> TestContactSelectionPage::openPicker(const QList<QJsonObject> &contacts)
{
    m_f = std::make_unique<HomeSessionFixture>();
    // QVERIFY returns without a value and cannot be used in a function that returns a task.
    // qFail() records the failure, and the function then carries on.
    if (!m_f->start()) QTest::qFail("the server did not start", __FILE__, __LINE__);
    m_f->scene.window()->resize(420, 700);
    for (const QJsonObject &record : contacts)
        m_f->contactRoutes.addContact(record);
    m_f->signIn();
    // The picker shows what the store holds, so the contacts must be loaded before it opens.
    runTask(m_f->contacts->loadAllContacts());
    NavigatorState *root = m_f->rootNavigator();
    const int baseDepth = root->depth();
    auto result =
        CustomNavigator::of().pushNamed(AppRoutes::contactSelection(), QVariantMap{{u"multiSelect"_s, false}});
    // The depth alone is not enough: the page also has to finish its transition, or a click could
    // miss a row that is still moving.
    const auto opened = [root, baseDepth] {
        return root->depth() == baseDepth + 1 && !root->stackView()->property("busy").toBool();
    };
    if (!QTest::qWaitFor(opened, kPickerLoadMs)) QTest::qFail("the picker did not open", __FILE__, __LINE__);
    return result;
}

// One line per contact: the remark name, else the nickname; rows at least 54 high.
void TestContactSelectionPage::rowsAndTheirTitles()
{
    // Bob is passed first and must still come second, which shows that the order is the store's
    // and not the server's.
    auto result = openPicker({pickerContact(u"u-bob"_s, u"Bob"_s, u"老板"_s), pickerContact(u"u-amy"_s, u"Amy"_s)});
    QTRY_VERIFY(row(u"u-bob"_s));
    QCOMPARE(itemNamed(row(u"u-bob"_s), u"contactRowTitle"_s)->property("text").toString(), u"老板"_s);
    QCOMPARE(itemNamed(row(u"u-amy"_s), u"contactRowTitle"_s)->property("text").toString(), u"Amy"_s);
    QVERIFY(row(u"u-amy"_s)->height() >= 54);
    // The store's order (by nickname): Amy above Bob; a divider between them only.
    QVERIFY(row(u"u-amy"_s)->mapToScene(QPointF()).y() < row(u"u-bob"_s)->mapToScene(QPointF()).y());
    QVERIFY(itemNamed(row(u"u-amy"_s), u"contactRowDivider"_s)->isVisible());
    QVERIFY(!itemNamed(row(u"u-bob"_s), u"contactRowDivider"_s)->isVisible());
    QVERIFY(!itemNamed(page(), u"contactEmptyState"_s)->isVisible());
    CustomNavigator::of().pop();
    // Closing the page completes the task; it is finished here, before cleanup() destroys the
    // session.
    runTask(std::move(result));
}

void TestContactSelectionPage::aTapGivesOneUser()
{
    auto result = openPicker({pickerContact(u"u-amy"_s, u"Amy"_s), pickerContact(u"u-bob"_s, u"Bob"_s, u"老板"_s)});
    QQuickItem *target = nullptr;
    QTRY_VERIFY((target = row(u"u-bob"_s)));
    // mouseClick() takes window coordinates, so the middle of the row is mapped to the scene
    // first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
    // No pop() is needed, since the tap closes the picker. The result is a list even with
    // "multiSelect" off, here with a single entry.
    const QVariantList chosen = runTask(std::move(result)).toList();
    QCOMPARE(chosen.size(), 1);
    const UserModel user = chosen.constFirst().value<UserModel>();
    QCOMPARE(user.objectId, u"u-bob"_s);
    // The returned user carries the nickname "Bob", although the row showed the remark name.
    QCOMPARE(user.nickname, u"Bob"_s);
}

void TestContactSelectionPage::backGivesNone()
{
    auto result = openPicker({pickerContact(u"u-amy"_s, u"Amy"_s)});
    QTRY_VERIFY(row(u"u-amy"_s));
    CustomNavigator::of().pop();
    // Going back gives an invalid QVariant, which a caller can tell apart from an empty list.
    QVERIFY(!runTask(std::move(result)).isValid());
}

void TestContactSelectionPage::noContacts()
{
    auto result = openPicker({});
    QQuickItem *empty = itemNamed(page(), u"contactEmptyState"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->property("text").toString(), u"暂无联系人"_s);
    // Centred in the body.
    const QPointF centre = empty->mapToItem(empty->parentItem(), QPointF(empty->width() / 2, empty->height() / 2));
    // Less than one pixel of difference is accepted, since centring may round to whole pixels.
    QVERIFY(qAbs(centre.x() - empty->parentItem()->width() / 2) < 1);
    QVERIFY(qAbs(centre.y() - empty->parentItem()->height() / 2) < 1);
    CustomNavigator::of().pop();
    runTask(std::move(result));
}

// Saves a picture of three rows for a person to look at. It checks that the rows appear and the
// file can be written, not what the picture shows.
void TestContactSelectionPage::screenForLookingAt()
{
    auto result = openPicker({pickerContact(u"u-amy"_s, u"Amy"_s), pickerContact(u"u-bob"_s, u"Bob"_s, u"老板"_s),
                              pickerContact(u"u-zhang"_s, u"张三"_s)});
    QTRY_VERIFY(row(u"u-zhang"_s));
    QTest::qWait(400);
    // Lies in the system's temporary directory and not in m_settingsDir, so the picture is still
    // there after the run.
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"contact-picker.png"_s)));
    CustomNavigator::of().pop();
    runTask(std::move(result));
}

BREVANT_TEST_MAIN(TestContactSelectionPage)
#include "tst_contact_selection_page.moc"
