/*
 * Loads the device list from a fake server and checks what the provider makes of it. init() builds
 * the chain of fixture, UserApi and provider anew for each test; a test then scripts the reply to
 * user/deviceList, drives loadDevices() with runTask and compares the ids, the count and the
 * number of changed signals. Devices are told apart by objectId, so the helpers vary nothing else.
 */
#include "core/api/user_api.h"
#include "core/providers/device_provider.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QJsonObject deviceJson(const QString &id)
{
    return {{u"objectId"_s, id}, {u"userId"_s, u"u-lilei"_s}, {u"platform"_s, u"windows"_s}};
}

// Ids count from 1: a count of 2 with prefix "2" gives "2-1" and "2-2", and a count of 0 gives an
// empty array.
QJsonArray devicesJson(int count, const QString &prefix = u"d"_s)
{
    QJsonArray devices;
    for (int i = 1; i <= count; ++i)
        devices.append(deviceJson(u"%1-%2"_s.arg(prefix).arg(i)));
    return devices;
}

QStringList idsOf(const QList<DeviceModel> &devices)
{
    QStringList ids;
    for (const DeviceModel &known : devices)
        ids.append(known.objectId);
    return ids;
}
} // namespace

// The device list provider against the fake server: overlapping loads
// coalesce into the running one plus exactly one more, a failed load keeps
// the list, and every change notifies.
class TestDeviceProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callsDuringALoadCauseExactlyOneMore();
    void failedLoadKeepsTheList();
    void multiDeviceHint_data();
    void multiDeviceHint();
    void removeAndClearNotify();

private:
    // Answers the n-th device list request with n devices ("n-1" … "n-n").
    void answerWithGrowingLists();
    // Counts requests that reached the server since init(), not calls of loadDevices(): a joined
    // call adds nothing here.
    int loads() const { return int(m_fixture->server.requestsTo(u"user/deviceList"_s).size()); }

    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<UserApi> m_users;
    std::unique_ptr<DeviceProvider> m_provider;
};

void TestDeviceProvider::init()
{
    m_fixture = std::make_unique<SessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->signInDirectly();
    m_users = std::make_unique<UserApi>(m_fixture->api);
    m_provider = std::make_unique<DeviceProvider>(*m_users);
}

void TestDeviceProvider::cleanup()
{
    // The reverse of init(): the provider was built on *m_users and that on the fixture's api, so
    // each goes before what it was handed.
    m_provider.reset();
    m_users.reset();
    m_fixture.reset();
}

void TestDeviceProvider::answerWithGrowingLists()
{
    m_fixture->server.on(u"POST"_s, u"user/deviceList"_s, [this](const FakeRequest &) {
        // The request being answered is already counted, so the first reply has serial 1 and holds
        // "1-1", the second holds "2-1" and "2-2".
        const int serial = loads();
        return FakeResponse::envelope(200, u"ok"_s, devicesJson(serial, QString::number(serial)));
    });
}

void TestDeviceProvider::callsDuringALoadCauseExactlyOneMore()
{
    answerWithGrowingLists();
    QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);

    // QCoro tasks start running at the call, and no event loop turns between these four, so the
    // last three meet the first load still under way.
    auto running = m_provider->loadDevices();
    auto second = m_provider->loadDevices();
    auto third = m_provider->loadDevices();
    auto fourth = m_provider->loadDevices();
    QVERIFY(!running.isReady());
    QVERIFY(!second.isReady() && !third.isReady() && !fourth.isReady());

    runTask(std::move(running));
    // The joined callers return with the load they joined, the extra one included.
    QTRY_VERIFY(second.isReady() && third.isReady() && fourth.isReady());
    QCOMPARE(loads(), 2);
    // The ids carry the serial of their reply, so this shows that the second list replaced the
    // first and was not added to it.
    QCOMPARE(idsOf(m_provider->devices()), (QStringList{u"2-1"_s, u"2-2"_s}));
    QCOMPARE(changed.size(), 4); // start and end of each load

    // Nothing is left pending: the next call starts a load of its own.
    runTask(m_provider->loadDevices());
    QCOMPARE(loads(), 3);
}

void TestDeviceProvider::failedLoadKeepsTheList()
{
    answerWithGrowingLists();
    runTask(m_provider->loadDevices());
    QCOMPARE(m_provider->deviceCount(), 1);

    m_fixture->server.on(u"POST"_s, u"user/deviceList"_s, FakeResponse::envelope(500, u"设备服务不可用"_s));
    QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
    LogCapture log;
    // runTask passes exceptions on, so getting past this line shows that the provider deals with
    // the server's 500 itself.
    runTask(m_provider->loadDevices());
    QCOMPARE(idsOf(m_provider->devices()), QStringList{u"1-1"_s});
    QVERIFY(log.contains(u"[DeviceProvider] Failed to load devices: 设备服务不可用"_s));
    // A failed load also signals its start and its end; the first load is not counted because the
    // spy came after it.
    QCOMPARE(changed.size(), 2);
}

void TestDeviceProvider::multiDeviceHint_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hint");

    QTest::newRow("none") << 0 << false;
    QTest::newRow("this device only") << 1 << false;
    QTest::newRow("two devices") << 2 << true;
    QTest::newRow("three devices") << 3 << true;
}

void TestDeviceProvider::multiDeviceHint()
{
    QFETCH(int, count);
    QFETCH(bool, hint);
    m_fixture->server.on(u"POST"_s, u"user/deviceList"_s, FakeResponse::envelope(200, u"ok"_s, devicesJson(count)));
    runTask(m_provider->loadDevices());
    QCOMPARE(m_provider->deviceCount(), count);
    QCOMPARE(m_provider->shouldShowMultiDeviceHint(), hint);
    // Read by name through the meta-object: an unknown name would give 0 and false, which the rows
    // with two and three devices would catch.
    QCOMPARE(m_provider->property("deviceCount").toInt(), count);
    QCOMPARE(m_provider->property("shouldShowMultiDeviceHint").toBool(), hint);
}

void TestDeviceProvider::removeAndClearNotify()
{
    // "pc" is listed twice, so one removeDevice() has to take out both entries.
    QJsonArray listed{deviceJson(u"pc"_s), deviceJson(u"phone"_s), deviceJson(u"pc"_s)};
    m_fixture->server.on(u"POST"_s, u"user/deviceList"_s, FakeResponse::envelope(200, u"ok"_s, listed));
    runTask(m_provider->loadDevices());
    QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);

    m_provider->removeDevice(u"pc"_s);
    QCOMPARE(idsOf(m_provider->devices()), QStringList{u"phone"_s});
    QCOMPARE(changed.size(), 1);

    // An id that is not in the list leaves the devices alone but still emits the signal.
    m_provider->removeDevice(u"tablet"_s);
    QCOMPARE(idsOf(m_provider->devices()), QStringList{u"phone"_s});
    QCOMPARE(changed.size(), 2);

    m_provider->clearDevices();
    QVERIFY(m_provider->devices().isEmpty());
    QCOMPARE(changed.size(), 3);
}

BREVANT_TEST_GUILESS_MAIN(TestDeviceProvider)
#include "tst_device_provider.moc"
