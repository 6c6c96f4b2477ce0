/*
 * Runs AudioRecorderService over real GStreamer pipelines fed by a generated tone, and checks the
 * state and the file left behind by starting, stopping, cancelling, resetting and disposing.
 * Services come with a factory that counts the recorders it makes, so a test can tell a reused
 * recorder from a new one. Recording happens in real time, so the tests wait for counted ticks or
 * a fixed delay before they go on. A file is read back with GStreamer's discoverer only after the
 * stop has finished, and the format, length and size found there are compared with what was
 * recorded.
 */
#include "core/services/media_service.h"
#include "core/utils/temp_directory.h"
#include "features/chat/audio_recorder_service.h"
#include "log_capture.h"
#include "platform/gst_voice_recorder.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A live sine wave stands in for the microphone: it delivers in real time.
GstAudioSource liveTestTone()
{
    // Without "is-live" the source would produce sound as fast as the pipeline takes it, and the
    // file's length would no longer follow the time the test waited.
    return {"audiotestsrc", {{"is-live", "true"}}};
}

// Fast ticks, so that counting is seen within a second.
constexpr AudioRecorderTimings kFastRecorderTimings{std::chrono::milliseconds(200), std::chrono::milliseconds(50)};

// What GStreamer itself reads from a recorded file.
struct RecordedAudio
{
    QString media; // "audio/mpeg"
    // The numbers keep their 0 when the caps lack the field, so a missing value fails a comparison
    // instead of passing as a real one.
    int mpegVersion = 0;
    QString streamFormat;
    QString profile;
    int rate = 0;
    int channels = 0;
    qint64 durationMs = 0;
};

// Describes the first audio stream of the file. Gives nullopt when the discoverer cannot be made,
// the file cannot be read as media, or it holds no audio, so a plain truth test on the result
// means "a playable recording". Blocks the caller, with a timeout of ten seconds.
std::optional<RecordedAudio> inspectRecording(const QString &path)
{
    gst_init(nullptr, nullptr);
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) return std::nullopt;
    // The discoverer takes a URI, not a path; encoding keeps spaces and other special characters
    // in the path valid.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    g_clear_error(&error);
    std::optional<RecordedAudio> audio;
    // An info object can come back for a failed discovery too, so the result code decides, not the
    // pointer alone.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        GList *streams = gst_discoverer_info_get_audio_streams(info);
        if (streams) {
            auto *stream = static_cast<GstDiscovererStreamInfo *>(streams->data);
            // These caps are a reference of our own, released below; the structure and its strings
            // belong to them, so everything is copied into `found` before the unref.
            GstCaps *caps = gst_discoverer_stream_info_get_caps(stream);
            const GstStructure *structure = gst_caps_get_structure(caps, 0);
            RecordedAudio found;
            found.media = QString::fromUtf8(gst_structure_get_name(structure));
            gst_structure_get_int(structure, "mpegversion", &found.mpegVersion);
            found.streamFormat = QString::fromUtf8(gst_structure_get_string(structure, "stream-format"));
            found.profile = QString::fromUtf8(gst_structure_get_string(structure, "profile"));
            gst_structure_get_int(structure, "rate", &found.rate);
            gst_structure_get_int(structure, "channels", &found.channels);
            // GStreamer counts in nanoseconds: 2,300,000,000 / 1,000,000 gives 2300 ms.
            found.durationMs = static_cast<qint64>(gst_discoverer_info_get_duration(info) / GST_MSECOND);
            audio = found;
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info) g_object_unref(info);
    g_object_unref(discoverer);
    return audio;
}
} // namespace

// The voice recorder over a real GStreamer pipeline with a test tone as its
// source: the file it leaves (AAC-LC, 44.1 kHz stereo, in the private
// temporary folder, as long as the recording), the counted seconds and the
// loudness, cancelling, sources that cannot start, and releasing the recorder
// while it works.
class TestAudioRecorderService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so the count starts from 0
    // every time.
    void init() { m_recordersMade = 0; }

    void theTimersDefaultToOneSecondAndATenthOfASecond();
    void recordsAacLcStereoIntoThePrivateFolder();
    void secondsCountWholeSecondsAndStopKeepsThem_data();
    void secondsCountWholeSecondsAndStopKeepsThem();
    void cancelDeletesTheRecording_data();
    void cancelDeletesTheRecording();
    void resetForgetsTheRecordingAndKeepsTheFile();
    void aSecondStartLeavesTheRunningRecordingAlone();
    void aSourceThatCannotStartGivesNoRecording_data();
    void aSourceThatCannotStartGivesNoRecording();
    void disposeReleasesTheRecorderAndTheNextStartMakesANewOne();
    void aDisposeWhileStartingEndsTheStartQuietly();

private:
    // The factory keeps its own copy of `source`, because the service may call it long after this
    // function has returned, and again after a dispose.
    std::unique_ptr<AudioRecorderService> recorderService(GstAudioSource source = liveTestTone())
    {
        return std::make_unique<AudioRecorderService>(
            [this, source] {
                ++m_recordersMade;
                return std::make_unique<GstVoiceRecorder>(source);
            },
            kFastRecorderTimings);
    }

    int m_recordersMade = 0;
};

void TestAudioRecorderService::theTimersDefaultToOneSecondAndATenthOfASecond()
{
    QCOMPARE(AudioRecorderTimings{}.secondTick, std::chrono::milliseconds(1000));
    QCOMPARE(AudioRecorderTimings{}.amplitudeInterval, std::chrono::milliseconds(100));
}

void TestAudioRecorderService::recordsAacLcStereoIntoThePrivateFolder()
{
    // Through MediaService, as the chat page records.
    MediaService media(recorderService(), SoundFiles::silentPlayer());
    AudioRecorderService &recorder = media.recorder();
    QList<double> peaks;
    connect(&recorder, &AudioRecorderService::amplitudeChanged, this, [&peaks](double peak) { peaks << peak; });
    // The file is named after the clock's milliseconds, so a fixed clock makes the expected path
    // below predictable.
    const ScopedClock clock(QDateTime::fromMSecsSinceEpoch(1'714'550'400'123, QTimeZone::utc()));

    const std::optional<QString> path = runTask(media.startRecording());
    QElapsedTimer recording;
    recording.start();
    QCOMPARE(path, TempDirectory::path() + u"/1714550400123.m4a"_s);
    QVERIFY(recorder.isRecording());
    // Ticks are 200 ms here, so a count of 6 means about 1.2 s of sound, not six seconds.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordSeconds() >= 6, 10'000);
    runTask(media.stopRecording());
    const qint64 recordedMs = recording.elapsed();
    QCOMPARE(media.getRecordPath(), path);
    QVERIFY(!recorder.isRecording());

    // The tone is a sine at 80 % of full scale: about -2 dBFS at its peaks.
    QVERIFY(!peaks.isEmpty());
    QVERIFY2(peaks.last() > -6.0 && peaks.last() <= 0.0, qPrintable(QString::number(peaks.last())));
    // Counting stopped with the recording.
    const int counted = recorder.recordSeconds();
    // Two tick lengths (400 ms): a timer still running would have raised the count by now.
    QTest::qWait(2 * kFastRecorderTimings.secondTick.count());
    QCOMPARE(recorder.recordSeconds(), counted);

    const std::optional<RecordedAudio> audio = inspectRecording(*path);
    QVERIFY2(audio, "GStreamer cannot read the recording");
    QCOMPARE(audio->media, u"audio/mpeg"_s);
    // "audio/mpeg" covers MP3 as well; version 4 is what marks the stream as AAC.
    QCOMPARE(audio->mpegVersion, 4);
    QCOMPARE(audio->streamFormat, u"raw"_s);
    QCOMPARE(audio->profile, u"lc"_s);
    QCOMPARE(audio->rate, 44'100);
    QCOMPARE(audio->channels, 2);
    // The stopwatch starts after the start has finished and is read after the stop has, so both
    // ends add some slack; half a second covers it.
    QVERIFY2(std::abs(audio->durationMs - recordedMs) < 500,
             qPrintable(u"%1 ms in the file, %2 ms recorded"_s.arg(audio->durationMs).arg(recordedMs)));
    // About 128 kbit/s: the container adds little to the sound.
    const double kbitPerSecond = double(QFileInfo(*path).size()) * 8.0 / double(audio->durationMs);
    QVERIFY2(kbitPerSecond > 110 && kbitPerSecond < 145, qPrintable(QString::number(kbitPerSecond)));
}

void TestAudioRecorderService::secondsCountWholeSecondsAndStopKeepsThem_data()
{
    QTest::addColumn<int>("recordMs");
    QTest::addColumn<int>("seconds");
    // With one-second ticks the count drops the unfinished second: 500 ms ends before the first
    // tick, and 2300 ms has passed those at 1000 and 2000.
    QTest::newRow("half a second: too short to send") << 500 << 0;
    QTest::newRow("2.3 s") << 2300 << 2;
}

void TestAudioRecorderService::secondsCountWholeSecondsAndStopKeepsThem()
{
    QFETCH(int, recordMs);
    QFETCH(int, seconds);
    // The real one-second tick.
    AudioRecorderService recorder([] { return std::make_unique<GstVoiceRecorder>(liveTestTone()); });
    const std::optional<QString> path = runTask(recorder.startRecording());
    QVERIFY(path);
    QTest::qWait(recordMs);
    QCOMPARE(runTask(recorder.stopRecording()), path);
    QCOMPARE(recorder.recordSeconds(), seconds);
    QVERIFY(inspectRecording(*path));
}

void TestAudioRecorderService::cancelDeletesTheRecording_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("while recording") << false;
    QTest::newRow("after stopping") << true;
}

void TestAudioRecorderService::cancelDeletesTheRecording()
{
    QFETCH(bool, stopFirst);
    const auto recorder = recorderService();
    const std::optional<QString> path = runTask(recorder->startRecording());
    QVERIFY(path);
    // One tick guarantees some recorded time before the file is looked for.
    QTRY_VERIFY(recorder->recordSeconds() >= 1);
    // Shows that the file was there, so its absence after the cancel proves a deletion.
    QVERIFY(QFile::exists(*path));
    if (stopFirst) QCOMPARE(runTask(recorder->stopRecording()), path);

    runTask(recorder->cancelRecording());
    QVERIFY(!QFile::exists(*path));
    QCOMPARE(recorder->currentPath(), std::nullopt);
    QCOMPARE(recorder->recordSeconds(), 0);
    QVERIFY(!recorder->isRecording());
}

// Unlike a cancel, a reset clears only the service's own state; the file stays playable, and the
// test has to remove it itself.
void TestAudioRecorderService::resetForgetsTheRecordingAndKeepsTheFile()
{
    const auto recorder = recorderService();
    const std::optional<QString> path = runTask(recorder->startRecording());
    QVERIFY(path);
    QTRY_VERIFY(recorder->recordSeconds() >= 1);
    QCOMPARE(runTask(recorder->stopRecording()), path);

    recorder->reset();
    QCOMPARE(recorder->currentPath(), std::nullopt);
    QCOMPARE(recorder->recordSeconds(), 0);
    QVERIFY(inspectRecording(*path));
    QFile::remove(*path);
}

void TestAudioRecorderService::aSecondStartLeavesTheRunningRecordingAlone()
{
    const auto recorder = recorderService();
    const std::optional<QString> first = runTask(recorder->startRecording());
    QVERIFY(first);
    QTRY_VERIFY(recorder->recordSeconds() >= 1);

    LogCapture log;
    QTest::qWait(5); // a later millisecond, so a second file would get another name
    QCOMPARE(runTask(recorder->startRecording()), std::nullopt);
    QVERIFY(log.contains(u"开始录制失败: "_s));
    QCOMPARE(recorder->currentPath(), first);
    QVERIFY(recorder->isRecording());
    // Still counting.
    const int counted = recorder->recordSeconds();
    QTRY_VERIFY(recorder->recordSeconds() > counted);

    QCOMPARE(runTask(recorder->stopRecording()), first);
    QVERIFY(inspectRecording(*first));
}

void TestAudioRecorderService::aSourceThatCannotStartGivesNoRecording_data()
{
    QTest::addColumn<QByteArray>("factory");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("value");

    // Two different failures: this element cannot be created at all, while filesrc exists but
    // cannot open its file when the pipeline starts.
    QTest::newRow("no such element") << QByteArray("brevantnosuchsrc") << QByteArray() << QByteArray();
    QTest::newRow("a source that fails as it starts")
        << QByteArray("filesrc") << QByteArray("location") << QByteArray("/nonexistent/brevant-microphone");
}

void TestAudioRecorderService::aSourceThatCannotStartGivesNoRecording()
{
    QFETCH(QByteArray, factory);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, value);

    GstAudioSource source{factory, {}};
    if (!property.isEmpty()) source.properties.append({property, value});
    const auto recorder = recorderService(source);
    LogCapture log;
    QCOMPARE(runTask(recorder->startRecording()), std::nullopt);
    QVERIFY2(log.contains(u"[ERROR] [AudioRecorderService] 设备没有麦克风权限"_s), qPrintable(log.joined()));
    QVERIFY(!recorder->isRecording());
    // A failed start still leaves the intended path set, though nothing may exist there.
    QVERIFY(recorder->currentPath());
    QVERIFY(!QFile::exists(*recorder->currentPath()));
}

void TestAudioRecorderService::disposeReleasesTheRecorderAndTheNextStartMakesANewOne()
{
    const auto recorder = recorderService();
    recorder->initialize();
    // A second initialize must reuse the recorder, hence the count of 1.
    recorder->initialize();
    QCOMPARE(m_recordersMade, 1);
    QVERIFY(runTask(recorder->startRecording()));

    int heard = 0;
    // Connected before the dispose, so the signal emitted by hand afterwards would raise `heard`
    // if the connection had survived.
    connect(recorder.get(), &AudioRecorderService::recordSecondsChanged, this, [&heard] { ++heard; });
    recorder->dispose();
    QVERIFY(!recorder->isInitialized());
    QVERIFY(!recorder->isRecording());
    QCOMPARE(recorder->currentPath(), std::nullopt);
    // Its receivers are dropped with it.
    emit recorder->recordSecondsChanged(1);
    QCOMPARE(heard, 0);

    const std::optional<QString> next = runTask(recorder->startRecording());
    QVERIFY(next);
    // The dispose dropped the first recorder in the middle of a recording; the service stays
    // usable and asks the factory for another.
    QCOMPARE(m_recordersMade, 2);
    QCOMPARE(runTask(recorder->stopRecording()), next);
    QVERIFY(inspectRecording(*next));
}

void TestAudioRecorderService::aDisposeWhileStartingEndsTheStartQuietly()
{
    const auto recorder = recorderService();
    LogCapture log;
    // The task is held rather than run to its end, so that the dispose falls between the request
    // and its completion.
    auto start = recorder->startRecording();
    recorder->dispose();
    QCOMPARE(runTask(std::move(start)), std::nullopt);
    QVERIFY(!recorder->isRecording());
    QCOMPARE(recorder->currentPath(), std::nullopt);
    // An interrupted start gives nullopt like a failed one, but must not be logged as an error.
    QCOMPARE(log.lines().filter(u"[ERROR]"_s), QStringList());
}

BREVANT_TEST_GUILESS_MAIN(TestAudioRecorderService)
#include "tst_audio_recorder_service.moc"
