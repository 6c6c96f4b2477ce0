#include "core/services/audio_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLongSoundMs = 2900;
constexpr int kShortSoundMs = 400;
constexpr int kPlaybackTimeoutMs = 10'000;

// The three streams in the order a listener hears them, as "loading true",
// "playing false", "position 400".
class AudioStreamLog
{
public:
    explicit AudioStreamLog(AudioService &service)
    {
        QObject::connect(&service, &AudioService::loadingStream, &m_context,
                         [this](bool loading) { m_events << u"loading %1"_s.arg(loading ? "true" : "false"); });
        QObject::connect(&service, &AudioService::playingStream, &m_context,
                         [this](bool playing) { m_events << u"playing %1"_s.arg(playing ? "true" : "false"); });
        QObject::connect(&service, &AudioService::positionStream, &m_context, [this](double milliseconds) {
            m_events << u"position %1"_s.arg(milliseconds);
            m_positions << milliseconds;
        });
    }

    const QStringList &events() const { return m_events; }
    QStringList eventsOf(const QString &stream) const { return m_events.filter(QRegularExpression(u"^"_s + stream)); }
    const QList<double> &positions() const { return m_positions; }
    void clear()
    {
        m_events.clear();
        m_positions.clear();
    }

private:
    QObject m_context;
    QStringList m_events;
    QList<double> m_positions;
};

// The text play() failed with; null when it did not fail.
QString playFailure(QCoro::Task<> play)
{
    try {
        runTask(std::move(play));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

int errorLineCount(const LogCapture &log)
{
    return static_cast<int>(log.lines().filter(u"[ERROR]"_s).size());
}
} // namespace

// Real libmpv without a sound device, on WAV files made for the test: the
// three streams through a whole play, failures, file names that a bare
// "file://" prefix would break, and the toggle between messages.
class TestAudioService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsToTheEndAndReportsTheDurationLast();
    void aSoundOverBeforePlayReturnsIsNotLeftPlaying();
    void failedPlaysReportOnceAndLeaveNothingPlaying_data();
    void failedPlaysReportOnceAndLeaveNothingPlaying();
    void playsLocalFilesWhateverTheirNames_data();
    void playsLocalFilesWhateverTheirNames();
    void togglePausesThePlayingMessageAndResumesIt();
    void aFinishedMessagePlaysAgainFromZero();
    void toggleOfAnotherMessageStopsTheFirst_data();
    void toggleOfAnotherMessageStopsTheFirst();
    void anOvertakenPlayEndsQuietly();

private:
    QString pathOf(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_long;
    QString m_otherLong;
    QString m_short;
    std::unique_ptr<AudioService> m_service;
};

void TestAudioService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_long = pathOf(u"long.wav"_s);
    m_short = pathOf(u"short.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(m_long, kLongSoundMs));
    m_otherLong = pathOf(u"other-long.wav"_s);
    QVERIFY(QFile::copy(m_long, m_otherLong));
    QVERIFY(SoundFiles::writeSineWav(m_short, kShortSoundMs));
    QVERIFY(SoundFiles::writeText(pathOf(u"notes.txt"_s), "not a sound at all\n"));
}

void TestAudioService::init()
{
    m_service = std::make_unique<AudioService>(SoundFiles::silentPlayer());
    QVERIFY(m_service->isEngineReady());
}

void TestAudioService::cleanup()
{
    m_service.reset();
}

void TestAudioService::playsToTheEndAndReportsTheDurationLast()
{
    AudioStreamLog streams(*m_service);
    runTask(m_service->play(m_short));
    QCOMPARE(streams.eventsOf(u"loading"_s), QStringList({u"loading true"_s, u"loading false"_s}));
    QCOMPARE(m_service->currentUrl(), m_short);

    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPlaying(), kPlaybackTimeoutMs);
    // The end: the position jumps to the duration, then playing turns false.
    QCOMPARE(m_service->duration(), double(kShortSoundMs));
    QCOMPARE(streams.positions().last(), double(kShortSoundMs));
    // On a busy machine the sound may end before play() has returned, so
    // its closing "loading false" can come after the end: leave it out.
    const QStringList events = streams.events().filter(QRegularExpression(u"^(position|playing)"_s));
    const auto lastPosition = events.lastIndexOf(u"position %1"_s.arg(kShortSoundMs));
    QVERIFY(events.indexOf(u"playing false"_s, lastPosition) > lastPosition);
    QCOMPARE(events.last(), u"playing false"_s);
    QCOMPARE(m_service->position(), double(kShortSoundMs));
    QCOMPARE(m_service->currentUrl(), m_short);
}

// A 20 ms sound often ends before play() has taken its last step; it must not
// be reported as playing from then on.
void TestAudioService::aSoundOverBeforePlayReturnsIsNotLeftPlaying()
{
    const QString blip = pathOf(u"blip.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(blip, 20));
    for (int round = 0; round < 5; ++round) {
        AudioStreamLog streams(*m_service);
        runTask(m_service->play(blip));
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPlaying(), kPlaybackTimeoutMs);
        QCOMPARE(streams.eventsOf(u"playing"_s).last(), u"playing false"_s);
    }
}

void TestAudioService::failedPlaysReportOnceAndLeaveNothingPlaying_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("a local file that does not exist")
        << u"gone.wav"_s << u"音频文件不存在"_s << u"[ERROR] [AudioService] 音频文件不存在: "_s;
    QTest::newRow("a file that is not media")
        << u"notes.txt"_s << u"unrecognized file format"_s << u"[ERROR] [AudioService] 播放音频失败: "_s;
}

void TestAudioService::failedPlaysReportOnceAndLeaveNothingPlaying()
{
    QFETCH(QString, name);
    QFETCH(QString, failure);
    QFETCH(QString, logLine);

    AudioStreamLog streams(*m_service);
    LogCapture log;
    QCOMPARE(playFailure(m_service->play(pathOf(name))), failure);

    QCOMPARE(streams.events(), QStringList({u"loading true"_s, u"loading false"_s}));
    QCOMPARE(errorLineCount(log), 1);
    QVERIFY2(log.contains(logLine), qPrintable(log.joined()));
    QVERIFY(!m_service->isPlaying());
    QCOMPARE(m_service->currentUrl(), pathOf(name));
}

void TestAudioService::playsLocalFilesWhateverTheirNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("spaces") << u"voice message 1.wav"_s;
    // Read back from a URL, "%20" would become a space and "#" would start a fragment.
    QTest::newRow("percent sign and hash") << u"a%20b#c.wav"_s;
    QTest::newRow("Chinese characters") << u"语音消息.wav"_s;
}

void TestAudioService::playsLocalFilesWhateverTheirNames()
{
    QFETCH(QString, name);

    const QString path = pathOf(name);
    QFile::remove(path);
    QVERIFY(QFile::copy(m_long, path));
    runTask(m_service->play(path));
    QVERIFY(m_service->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(m_service->duration(), double(kLongSoundMs), kPlaybackTimeoutMs);
}

void TestAudioService::togglePausesThePlayingMessageAndResumesIt()
{
    AudioStreamLog streams(*m_service);
    runTask(m_service->togglePlay(m_long));
    QVERIFY(m_service->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() >= 300, kPlaybackTimeoutMs);

    // The same message while it plays: paused where it is.
    runTask(m_service->togglePlay(m_long));
    QVERIFY(!m_service->isPlaying());
    QCOMPARE(streams.events().last(), u"playing false"_s);
    QCOMPARE(m_service->currentUrl(), m_long);
    const double pausedAt = m_service->position();
    QVERIFY(pausedAt >= 300);

    // Once more: it goes on from there, without loading it again.
    streams.clear();
    runTask(m_service->togglePlay(m_long));
    QVERIFY(m_service->isPlaying());
    QCOMPARE(m_service->currentUrl(), m_long);
    QVERIFY2(streams.eventsOf(u"loading"_s).isEmpty(), qPrintable(streams.events().join(u", "_s)));
    QTRY_VERIFY_WITH_TIMEOUT(!streams.positions().isEmpty(), kPlaybackTimeoutMs);
    QVERIFY2(streams.positions().first() >= pausedAt,
             qPrintable(u"went on at %1 ms, paused at %2 ms"_s.arg(streams.positions().first()).arg(pausedAt)));
    // And it still ends as a whole play does.
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPlaying(), kPlaybackTimeoutMs);
    QCOMPARE(m_service->position(), double(kLongSoundMs));
}

void TestAudioService::aFinishedMessagePlaysAgainFromZero()
{
    runTask(m_service->togglePlay(m_short));
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPlaying(), kPlaybackTimeoutMs);
    QCOMPARE(m_service->position(), double(kShortSoundMs));

    AudioStreamLog streams(*m_service);
    runTask(m_service->togglePlay(m_short));
    QCOMPARE(streams.eventsOf(u"loading"_s), QStringList({u"loading true"_s, u"loading false"_s}));
    QCOMPARE(streams.positions().first(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPlaying(), kPlaybackTimeoutMs);
}

void TestAudioService::toggleOfAnotherMessageStopsTheFirst_data()
{
    QTest::addColumn<bool>("firstPaused");
    QTest::newRow("the first plays") << false;
    QTest::newRow("the first is paused") << true;
}

void TestAudioService::toggleOfAnotherMessageStopsTheFirst()
{
    QFETCH(bool, firstPaused);

    runTask(m_service->togglePlay(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() > 0, kPlaybackTimeoutMs);
    if (firstPaused) {
        runTask(m_service->togglePlay(m_long));
        QVERIFY(!m_service->isPlaying());
    }

    AudioStreamLog streams(*m_service);
    // What the source was when each event went out.
    QStringList sources;
    QObject context;
    const auto note = [&] { sources.append(m_service->currentUrl()); };
    connect(m_service.get(), &AudioService::positionStream, &context, note);
    connect(m_service.get(), &AudioService::playingStream, &context, note);
    connect(m_service.get(), &AudioService::loadingStream, &context, note);
    runTask(m_service->togglePlay(m_otherLong));
    const QStringList events = streams.events();
    // The first message ends (position 0, not playing, no source) before the
    // second loads, and the second is the source while it loads.
    const auto loadingAt = events.indexOf(u"loading true"_s);
    QVERIFY2(loadingAt >= 2, qPrintable(events.join(u", "_s)));
    const QStringList ending = events.mid(0, loadingAt);
    QVERIFY2(ending.contains(u"position 0"_s), qPrintable(events.join(u", "_s)));
    const auto endedAt = ending.lastIndexOf(u"playing false"_s);
    QVERIFY2(endedAt >= 0, qPrintable(events.join(u", "_s)));
    QCOMPARE(sources.at(endedAt), QString());
    QCOMPARE(sources.at(loadingAt), m_otherLong);
    QVERIFY(events.indexOf(u"playing true"_s) > loadingAt);
    QCOMPARE(m_service->currentUrl(), m_otherLong);
    QVERIFY(m_service->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!streams.positions().isEmpty() && streams.positions().last() > 0, kPlaybackTimeoutMs);
}

void TestAudioService::anOvertakenPlayEndsQuietly()
{
    AudioStreamLog streams(*m_service);
    LogCapture log;
    auto first = m_service->play(m_long);
    auto second = m_service->play(m_otherLong);
    QCOMPARE(playFailure(std::move(first)), QString());
    QCOMPARE(playFailure(std::move(second)), QString());

    // Only the newer play reports the end of loading, and no failure is logged.
    QCOMPARE(streams.eventsOf(u"loading"_s), QStringList({u"loading true"_s, u"loading true"_s, u"loading false"_s}));
    QCOMPARE(errorLineCount(log), 0);
    QCOMPARE(m_service->currentUrl(), m_otherLong);
    QVERIFY(m_service->isPlaying());
}

BREVANT_TEST_GUILESS_MAIN(TestAudioService)
#include "tst_audio_service.moc"
