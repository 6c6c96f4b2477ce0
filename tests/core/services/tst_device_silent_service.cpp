/*
 * Checks how DeviceSilentService turns the ringer mode delivered by a reader function into a yes
 * or no on silencing message sounds. Each table row hands its own reader to a new service, so
 * modes that a desktop cannot report are tried too. Calling isDeviceSilent() does the reading;
 * afterwards ringerMode() gives the mode that was kept, and the captured log shows whether an
 * error was written.
 */
#include "core/services/device_silent_service.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(DeviceSilentService::RingerModeReader)

namespace {
DeviceSilentService::RingerModeReader ringerReads(RingerMode mode)
{
    return [mode] { return mode; };
}
} // namespace

// Whether message sounds are silenced: only silent and vibrate are, and a
// ringer mode that cannot be read (this desktop has none) reads as normal.
class TestDeviceSilentService : public QObject
{
    Q_OBJECT

private slots:
    void silencedOnlyBySilentOrVibrate_data();
    void silencedOnlyBySilentOrVibrate();
};

void TestDeviceSilentService::silencedOnlyBySilentOrVibrate_data()
{
    QTest::addColumn<DeviceSilentService::RingerModeReader>("reader");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<RingerMode>("kept");
    QTest::addColumn<int>("errorLines");

    // The real reader fails on this platform, so the service logs one error and keeps normal.
    QTest::newRow("this desktop: no ringer mode")
        << DeviceSilentService::RingerModeReader(readSystemRingerMode) << false << RingerMode::normal << 1;
    QTest::newRow("silent") << ringerReads(RingerMode::silent) << true << RingerMode::silent << 0;
    QTest::newRow("vibrate") << ringerReads(RingerMode::vibrate) << true << RingerMode::vibrate << 0;
    QTest::newRow("normal") << ringerReads(RingerMode::normal) << false << RingerMode::normal << 0;
    // An unknown that was read without failure is kept as unknown and logs nothing, unlike the
    // failed read above.
    QTest::newRow("unknown") << ringerReads(RingerMode::unknown) << false << RingerMode::unknown << 0;
}

void TestDeviceSilentService::silencedOnlyBySilentOrVibrate()
{
    QFETCH(DeviceSilentService::RingerModeReader, reader);
    QFETCH(bool, silent);
    QFETCH(RingerMode, kept);
    QFETCH(int, errorLines);

    DeviceSilentService service(reader);
    // Nothing has been read yet; the same getter after isDeviceSilent() shows that the query
    // stored its result.
    QCOMPARE(service.ringerMode(), RingerMode::unknown);
    LogCapture log;
    QCOMPARE(service.isDeviceSilent(), silent);
    QCOMPARE(service.ringerMode(), kept);
    const QStringList errors = log.lines().filter(u"[ERROR]"_s);
    QCOMPARE(errors.size(), errorLines);
    if (errorLines > 0)
        QCOMPARE(LogCapture::afterStamp(errors.first()),
                 u"[ERROR] [DeviceSilentService] [DeviceSilentService] Error getting ringer mode: "
                 "no ringer mode on this platform"_s);
}

BREVANT_TEST_APPLESS_MAIN(TestDeviceSilentService)
#include "tst_device_silent_service.moc"
