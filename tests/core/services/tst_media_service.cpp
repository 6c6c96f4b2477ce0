#include "core/services/media_service.h"
#include "features/chat/audio_recorder_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// open() completes once libmpv has loaded the file, so the duration is known
// at once: the tests skip the product's extra wait (measured: no wait at all
// reads the same durations).
constexpr auto kTestProbeWait = std::chrono::milliseconds(0);

std::unique_ptr<MediaService> mediaServiceWithWait(std::chrono::milliseconds wait)
{
    // No recording here: a recorder that is never made.
    auto recorder = std::make_unique<AudioRecorderService>([] { return nullptr; });
    return std::make_unique<MediaService>(std::move(recorder), SoundFiles::silentPlayer(), MediaServiceTimings{wait});
}
} // namespace

// The duration of media files before they are sent, through real libmpv:
// whole seconds rounded down, none for what is shorter than a second or not
// media at all.
class TestMediaService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void theDurationWaitDefaultsToHalfASecond();
    void measuresDurationsInWholeSeconds_data();
    void measuresDurationsInWholeSeconds();

private:
    QTemporaryDir m_dir;
};

void TestMediaService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(SoundFiles::writeSineWav(m_dir.filePath(u"long.wav"_s), 2900));
    QVERIFY(SoundFiles::writeSineWav(m_dir.filePath(u"short.wav"_s), 400));
    QVERIFY(SoundFiles::writeText(m_dir.filePath(u"notes.txt"_s), "not a sound at all\n"));
}

void TestMediaService::theDurationWaitDefaultsToHalfASecond()
{
    QCOMPARE(MediaServiceTimings{}.durationProbeWait, std::chrono::milliseconds(500));
}

void TestMediaService::measuresDurationsInWholeSeconds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<int>>("seconds");
    QTest::addColumn<bool>("logsFailure");

    QTest::newRow("2.9 s rounds down to 2") << u"long.wav"_s << std::optional<int>(2) << false;
    QTest::newRow("0.4 s is not above 0") << u"short.wav"_s << std::optional<int>() << false;
    QTest::newRow("not media") << u"notes.txt"_s << std::optional<int>() << true;
    QTest::newRow("no such file") << u"gone.wav"_s << std::optional<int>() << true;
}

void TestMediaService::measuresDurationsInWholeSeconds()
{
    QFETCH(QString, name);
    QFETCH(std::optional<int>, seconds);
    QFETCH(bool, logsFailure);

    const auto service = mediaServiceWithWait(kTestProbeWait);
    LogCapture log;
    QCOMPARE(runTask(service->getMediaDuration(m_dir.filePath(name))), seconds);
    QCOMPARE(log.contains(u"[ERROR] [MediaService] 获取媒体时长失败: "_s), logsFailure);
}

BREVANT_TEST_GUILESS_MAIN(TestMediaService)
#include "tst_media_service.moc"
