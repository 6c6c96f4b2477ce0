/*
 * Checks the badge service over two kinds of launcher badge. The real UnityLauncherBadge sends its
 * update over D-Bus to a listener on a second connection, or is given a dead connection. The fake
 * returns a chosen answer or throws a chosen exception. In both cases the service hands the call
 * on and returns the badge's answer; a missing bus is logged and becomes false, while a
 * std::logic_error passes through.
 */
#include "core/services/app_badge_service.h"
#include "fake_launcher_badge.h"
#include "log_capture.h"
#include "platform/platform_error.h"
#include "platform/unity_launcher_badge.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// What a dock hears: the LauncherEntry "Update" signals of one sender.
class LauncherEntryListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

public slots:
    // Connected by its signature as text, so the parameter types must stay in step with the SLOT()
    // string in the test; QtDBus picks the slot by them.
    void onUpdate(const QString &appUri, const QVariantMap &properties) { updates.append({appUri, properties}); }
};
} // namespace

// The badge goes out as a D-Bus signal on the session bus scripts/test runs
// the tests in; a second connection listens as a dock would.
class TestAppBadgeService : public QObject
{
    Q_OBJECT

private slots:
    void sendsLauncherEntryUpdate_data();
    void sendsLauncherEntryUpdate();
    void noSessionBusAnswersFalse();
    void desktopAnswerIsTheResult_data();
    void desktopAnswerIsTheResult();
    void otherErrorsReachTheCaller();
};

void TestAppBadgeService::sendsLauncherEntryUpdate_data()
{
    QTest::addColumn<qint64>("count"); // -1: clearBadge
    QTest::addColumn<qint64>("sentCount");
    QTest::addColumn<bool>("visible");

    QTest::newRow("setBadge(250): no cap") << qint64{250} << qint64{250} << true;
    QTest::newRow("setBadge(1)") << qint64{1} << qint64{1} << true;
    // Clearing still sends an update: a count of 0 marked as not visible, not silence.
    QTest::newRow("clearBadge: count hidden") << qint64{-1} << qint64{0} << false;
}

void TestAppBadgeService::sendsLauncherEntryUpdate()
{
    QFETCH(qint64, count);
    QFETCH(qint64, sentCount);
    QFETCH(bool, visible);
    QDBusConnection sender = QDBusConnection::sessionBus();
    QVERIFY2(sender.isConnected(), "needs a D-Bus session bus: run through scripts/test");
    // A connection under its own name is a separate client on the bus; sessionBus() would hand
    // back the sender's own connection.
    QDBusConnection dock = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"brevant-test-dock"_s);
    QVERIFY(dock.isConnected());
    LauncherEntryListener listener;
    // Bound to the sender's unique bus name, so updates from other programs are not counted. It
    // must be in place before the badge is set, as D-Bus does not keep signals for later
    // subscribers.
    QVERIFY(dock.connect(sender.baseService(), QString::fromLatin1(UnityLauncherBadge::kObjectPath),
                         QString::fromLatin1(UnityLauncherBadge::kInterface),
                         QString::fromLatin1(UnityLauncherBadge::kSignal), &listener,
                         SLOT(onUpdate(QString, QVariantMap))));

    UnityLauncherBadge badge(sender);
    AppBadgeService service(badge);
    QVERIFY(count < 0 ? service.clearBadge() : service.setBadge(count));

    // The signal comes in through the event loop, so it is waited for; the size check also guards
    // constFirst() below.
    QTRY_COMPARE(listener.updates.size(), 1);
    const LauncherEntryListener::Update &update = listener.updates.constFirst();
    QCOMPARE(update.appUri, u"application://com.brevant.Brevant.desktop"_s);
    const QVariant sent = update.properties.value(u"count"_s);
    QCOMPARE(sent.metaType(), QMetaType::fromType<qlonglong>()); // int64 on the wire
    QCOMPARE(sent.toLongLong(), sentCount);
    QCOMPARE(update.properties.value(u"count-visible"_s), QVariant(visible));
}

void TestAppBadgeService::noSessionBusAnswersFalse()
{
    // Connecting to a socket that does not exist throws nothing; it yields a connection object
    // that reports itself as not connected.
    const QDBusConnection noBus =
        QDBusConnection::connectToBus(u"unix:path=/nonexistent/brevant-test-bus"_s, u"brevant-test-no-bus"_s);
    QVERIFY(!noBus.isConnected());
    UnityLauncherBadge badge(noBus);
    AppBadgeService service(badge);
    LogCapture capture;

    QVERIFY(!service.setBadge(3));
    QVERIFY(!service.clearBadge());
    const QStringList lines = capture.linesWithoutStamps();
    // QCOMPARE leaves the test when the count differs, so the two index accesses below stay within
    // the list.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(u"[ERROR] [AppBadgeService] [AppBadgeService] setBadge error: no D-Bus session bus"_s),
             qPrintable(lines[0]));
    QVERIFY2(
        lines[1].startsWith(u"[ERROR] [AppBadgeService] [AppBadgeService] clearBadge error: no D-Bus session bus"_s),
        qPrintable(lines[1]));
}

void TestAppBadgeService::desktopAnswerIsTheResult_data()
{
    QTest::addColumn<bool>("answer");

    QTest::newRow("true") << true;
    QTest::newRow("false") << false;
}

void TestAppBadgeService::desktopAnswerIsTheResult()
{
    QFETCH(bool, answer);
    FakeLauncherBadge badge;
    badge.answer = answer;
    AppBadgeService service(badge);
    LogCapture capture;

    QCOMPARE(service.setBadge(1000), answer);
    QCOMPARE(service.clearBadge(), answer);
    // 1000 arrives unchanged, so the service sets no upper limit of its own either.
    QCOMPARE(badge.counts, QList<qint64>{1000});
    QCOMPARE(badge.clears, 1);
    // A false from the desktop is an ordinary answer: it is returned without an error line, unlike
    // the missing bus above.
    QVERIFY(capture.lines().isEmpty()); // info lines only, below the threshold
}

// Only a failure of the desktop becomes false; a fault of the program is not hidden.
void TestAppBadgeService::otherErrorsReachTheCaller()
{
    FakeLauncherBadge badge;
    // Runs inside the fake's calls, so both setBadge() and clearBadge() meet the exception.
    badge.failure = [] { throw std::logic_error("broken"); };
    AppBadgeService service(badge);

    QVERIFY_THROWS_EXCEPTION(std::logic_error, service.setBadge(1));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, service.clearBadge());
}

BREVANT_TEST_GUILESS_MAIN(TestAppBadgeService)
#include "tst_app_badge_service.moc"
