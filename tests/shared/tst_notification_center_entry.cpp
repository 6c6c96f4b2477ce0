#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/widgets/notification_center_entry_controller.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A list's app bar with the bell at its start, placed at `x`, clear of what the tests tap.
const auto kBellBar = uR"(
import QtQuick
import Brevant

CommonAppBar {
    x: %1
    y: 240
    width: 260
    z: 10
    title: "消息"
    leading: Component { NotificationCenterEntry {} }
}
)"_s;
} // namespace

// The bell of the app bars over a signed-in session: its badge follows the
// unread count the server reports ("99+" from 100 on, none at 0); pressed,
// it empties the current navigator and opens the notification centre, and
// pressed again, by the same or another bell, it closes that centre. A
// centre closed by other means lets the next press open it again.
class TestNotificationCenterEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badgeShowsTheUnreadCount_data();
    void badgeShowsTheUnreadCount();
    void pressOpensAndSecondPressCloses();
    void backFromTheCentreLetsTheBellOpenItAgain();
    void twoBellsShareTheCentre();
    void anEarlierCentreEndingLeavesALaterOneOpen();

private:
    QQuickItem *addBellBar(int x = 540);
    QQuickItem *bellOf(QQuickItem *bar) const { return itemNamed(bar, u"notificationCenterEntry"_s); }
    void click(QQuickItem *target);
    void settle();
    bool centreShown() const;
    NavigatorState *root() const { return m_fixture->rootNavigator(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_fixture;
    std::vector<std::unique_ptr<QQuickItem>> m_bars;
};

void TestNotificationCenterEntry::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_notification_center_entry"_s);
}

void TestNotificationCenterEntry::init()
{
    m_fixture = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signIn();
}

void TestNotificationCenterEntry::cleanup()
{
    // The flag is the process's: leave it down for the next test.
    if (NotificationCenterEntryController::isCentreOpen() && !m_bars.empty()) click(bellOf(m_bars.front().get()));
    settle();
    QVERIFY(!NotificationCenterEntryController::isCentreOpen());
    m_bars.clear();
    m_fixture.reset();
}

QQuickItem *TestNotificationCenterEntry::addBellBar(int x)
{
    QQmlComponent component(m_fixture->scene.engine());
    component.setData(kBellBar.arg(x).toUtf8(), QUrl());
    auto *bar = qobject_cast<QQuickItem *>(component.create());
    if (!bar) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    bar->setParentItem(m_fixture->scene.window()->contentItem());
    m_bars.emplace_back(bar);
    return bar;
}

void TestNotificationCenterEntry::click(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_fixture->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestNotificationCenterEntry::settle()
{
    if (!m_fixture) return;
    QTRY_VERIFY(!root()->stackView()->property("busy").toBool());
}

bool TestNotificationCenterEntry::centreShown() const
{
    QQuickItem *top = root()->pageAt(root()->depth() - 1);
    QQuickItem *title = top ? itemNamed(top, u"appBarTitle"_s) : nullptr;
    return title && title->property("text").toString() == u"通知中心"_s;
}

void TestNotificationCenterEntry::badgeShowsTheUnreadCount_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");

    QTest::newRow("none unread: no badge") << 0 << QString();
    QTest::newRow("5") << 5 << u"5"_s;
    QTest::newRow("99") << 99 << u"99"_s;
    QTest::newRow("100 reads 99+") << 100 << u"99+"_s;
}

void TestNotificationCenterEntry::badgeShowsTheUnreadCount()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);

    // A count from an earlier load, so that 0 must take the badge away.
    m_fixture->officeRoutes.setNotificationUnread(7, {});
    runTask(m_fixture->notifications->loadUnread());
    QQuickItem *bar = addBellBar();
    QQuickItem *bell = bellOf(bar);
    QVERIFY(bell);
    QQuickItem *mark = itemNamed(bell, u"notificationBadge"_s);
    QVERIFY(mark->isVisible());

    m_fixture->officeRoutes.setNotificationUnread(unread, {{u"system"_s, unread}});
    runTask(m_fixture->notifications->loadUnread());
    QCOMPARE(mark->isVisible(), !badge.isEmpty());
    if (badge.isEmpty()) return;
    QCOMPARE(itemNamed(mark, u"countBadgeText"_s)->property("text").toString(), badge);
    // At the bell's top right, at least 16 by 16.
    QVERIFY(mark->width() >= 16 && mark->height() >= 16);
    QVERIFY(mark->x() + mark->width() / 2 > bell->width() / 2 && mark->y() < bell->height() / 2);
    // Read out by its purpose.
    const QStringList entries = accessibleEntries(m_fixture->scene.window());
    QVERIFY2(entries.contains(u"%1:通知中心"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u'\n')));
    if (unread != 100) return;
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_fixture->scene.window()->grabWindow().save(QDir(shots).filePath(u"bell41.png"_s)));
}

void TestNotificationCenterEntry::pressOpensAndSecondPressCloses()
{
    QQuickItem *bell = bellOf(addBellBar());
    QCOMPARE(bell->property("tooltip").toString(), u"通知中心"_s);
    CustomNavigator::of().pushNamed(AppRoutes::contactDetail());
    settle();
    const int firstDepth = 1;

    click(bell);
    settle();
    // The pages above the first one are gone; the centre is on top of it.
    QCOMPARE(root()->depth(), firstDepth + 1);
    QVERIFY(centreShown());
    QVERIFY(NotificationCenterEntryController::isCentreOpen());

    click(bell);
    settle();
    QCOMPARE(root()->depth(), firstDepth);
    QVERIFY(!NotificationCenterEntryController::isCentreOpen());

    // Opened anew.
    click(bell);
    settle();
    QVERIFY(centreShown());
    QVERIFY(NotificationCenterEntryController::isCentreOpen());
}

void TestNotificationCenterEntry::backFromTheCentreLetsTheBellOpenItAgain()
{
    QQuickItem *bell = bellOf(addBellBar());
    click(bell);
    settle();
    QVERIFY(centreShown());

    click(itemNamed(root()->pageAt(root()->depth() - 1), u"appBarBackButton"_s));
    settle();
    QTRY_VERIFY(!NotificationCenterEntryController::isCentreOpen());
    QCOMPARE(root()->depth(), 1);

    click(bell);
    settle();
    QVERIFY(centreShown());
}

void TestNotificationCenterEntry::twoBellsShareTheCentre()
{
    QQuickItem *first = bellOf(addBellBar(540));
    QQuickItem *second = bellOf(addBellBar(240));
    click(first);
    settle();
    QVERIFY(centreShown());

    // The other bell closes what the first opened.
    click(second);
    settle();
    QCOMPARE(root()->depth(), 1);
    QVERIFY(!NotificationCenterEntryController::isCentreOpen());
    click(second);
    settle();
    QVERIFY(centreShown());
    QVERIFY(NotificationCenterEntryController::isCentreOpen());
}

// Open, close and open again before the first centre's end is heard: the
// second centre is on screen, and the flag says so.
void TestNotificationCenterEntry::anEarlierCentreEndingLeavesALaterOneOpen()
{
    QQuickItem *bar = addBellBar();
    QQuickItem *entry = itemNamed(bar, u"notificationCenterEntryController"_s);
    QVERIFY(entry);
    QMetaObject::invokeMethod(entry, "openOrClose");
    QMetaObject::invokeMethod(entry, "openOrClose");
    QMetaObject::invokeMethod(entry, "openOrClose");
    settle();
    QCoreApplication::processEvents();
    QVERIFY(centreShown());
    QVERIFY(NotificationCenterEntryController::isCentreOpen());
}

BREVANT_TEST_MAIN(TestNotificationCenterEntry)
#include "tst_notification_center_entry.moc"
