/*
 * Drives the tray layer through its own calls, then finds the QSystemTrayIcon it keeps as a child
 * object and checks what reached it. Input comes from the Qt side: emitting the child's activated
 * signal stands for a press and triggering a QAction for a menu choice, while QSignalSpy records
 * what the layer passes on. Each test builds its own QtSystemTray, so the tests share only the
 * constant menu.
 */
#include "build_paths.h"
#include "platform/platform_error.h"
#include "platform/qt_system_tray.h"
#include "test_registry.h"

#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The first string is the key that menuItemChosen reports, the second the text shown in the menu.
const QList<TrayMenuItem> kTrayTestMenu = {
    {u"show"_s, u"显示主界面"_s},
    {{}, {}, TrayMenuItem::Kind::separator, true},
    {u"quit"_s, u"退出程序"_s},
};
} // namespace

// The tray layer over QSystemTrayIcon; events are raised the way Qt raises them.
class TestQtSystemTray : public QObject
{
    Q_OBJECT

private slots:
    void installsTheShippedIcon();
    void unreadableIconThrows_data();
    void unreadableIconThrows();
    void menuEntriesInOrder();
    void pressesBecomeEvents_data();
    void pressesBecomeEvents();
};

void TestQtSystemTray::installsTheShippedIcon()
{
    QtSystemTray tray;
    tray.setIcon(fromTestExecutableFolder(QStringLiteral(BREVANT_SOURCE_ASSETS "/images/tray_icon.ico")));
    tray.setToolTip(u"Brevant"_s);

    auto *icon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    QVERIFY(!icon->icon().isNull());
    // A QIcon with a file name is not null even when the file can't be read; a listed 32 × 32 size
    // shows that the image was decoded.
    QVERIFY(icon->icon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), u"Brevant"_s);

    tray.removeIcon();
    QVERIFY(!icon->isVisible());
}

void TestQtSystemTray::unreadableIconThrows_data()
{
    QTest::addColumn<bool>("exists");

    QTest::newRow("missing file") << false;
    QTest::newRow("not an image") << true;
}

void TestQtSystemTray::unreadableIconThrows()
{
    QFETCH(bool, exists);
    QTemporaryFile file(u"XXXXXX.ico"_s);
    QVERIFY(file.open());
    file.write("not an icon");
    file.close();
    // The temporary file holds plain text under an .ico name. Adding .missing to its unique name
    // gives a path where no file exists.
    const QString path = exists ? file.fileName() : file.fileName() + u".missing"_s;

    QtSystemTray tray;
    QVERIFY_THROWS_EXCEPTION(PlatformError, tray.setIcon(path));
    auto *icon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(!icon || !icon->isVisible());
}

void TestQtSystemTray::menuEntriesInOrder()
{
    QtSystemTray tray;
    tray.setContextMenu(kTrayTestMenu);
    QSignalSpy chosen(&tray, &SystemTray::menuItemChosen);

    QVERIFY(tray.menu());
    const QList<QAction *> actions = tray.menu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), u"显示主界面"_s);
    QVERIFY(actions[0]->isEnabled());
    QVERIFY(actions[1]->isSeparator());
    QVERIFY(!actions[1]->isEnabled());
    QCOMPARE(actions[2]->text(), u"退出程序"_s);

    // Triggered in the opposite order to the menu, so the keys must come from the actions
    // themselves: quit first, then show.
    actions[2]->trigger();
    actions[0]->trigger();
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen[0].constFirst().toString(), u"quit"_s);
    QCOMPARE(chosen[1].constFirst().toString(), u"show"_s);

    // A second menu replaces the first.
    tray.setContextMenu(kTrayTestMenu.mid(0, 1));
    // mid(0, 1) keeps the show entry alone; adding to the old menu would give 4 here.
    QCOMPARE(tray.menu()->actions().size(), 1);
}

void TestQtSystemTray::pressesBecomeEvents_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    QTest::newRow("left press") << QSystemTrayIcon::Trigger << 1 << 0;
    QTest::newRow("right press") << QSystemTrayIcon::Context << 0 << 1;
    QTest::newRow("double click: nothing") << QSystemTrayIcon::DoubleClick << 0 << 0;
    QTest::newRow("middle click: nothing") << QSystemTrayIcon::MiddleClick << 0 << 0;
}

void TestQtSystemTray::pressesBecomeEvents()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, left);
    QFETCH(int, right);
    QtSystemTray tray;
    tray.setToolTip(u"Brevant"_s);
    QSignalSpy leftPresses(&tray, &SystemTray::leftButtonPressed);
    QSignalSpy rightPresses(&tray, &SystemTray::rightButtonPressed);

    auto *icon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    // The counts are read right after the emit, with no event loop in between, so the layer has to
    // pass presses on synchronously.
    emit icon->activated(reason);
    QCOMPARE(leftPresses.size(), left);
    QCOMPARE(rightPresses.size(), right);
}

BREVANT_TEST_MAIN(TestQtSystemTray)
#include "tst_qt_system_tray.moc"
