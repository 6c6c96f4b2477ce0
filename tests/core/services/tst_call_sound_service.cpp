#include "build_paths.h"
#include "core/services/call_sound_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// A player that writes what it is asked into a shared list ("play 2") and
// answers each request on a later turn of the event loop, as libmpv does,
// so that two tones' steps interleave. It plays only a file that exists.
class RecordingTonePlayer final : public CallSoundService::Player
{
public:
    RecordingTonePlayer(int number, QStringList &log)
        : m_number(number)
        , m_log(log)
    {
    }

    QCoro::Task<> setLooping(bool looping) override
    {
        m_looping = looping;
        co_await step(u"loop %1"_s.arg(looping ? "on" : "off"));
    }
    QCoro::Task<> setSource(QString path) override
    {
        m_source = path;
        co_await step(u"source"_s);
    }
    QCoro::Task<> play() override
    {
        co_await step(u"play"_s);
        if (m_disposed) throw MpvPlayerError(u"the player was disposed"_s);
        if (!QFileInfo::exists(m_source)) throw MpvPlayerError(u"Failed to open "_s + m_source);
        m_playing = true;
    }
    QCoro::Task<> stop() override
    {
        m_playing = false;
        co_await step(u"stop"_s);
    }
    QCoro::Task<> dispose() override
    {
        // At once, as MpvPlayer::dispose: a tone being prepared sees it on its next check.
        m_disposed = true;
        m_playing = false;
        co_await step(u"dispose"_s);
    }
    bool isDisposed() const override { return m_disposed; }
    bool isPlaying() const override { return m_playing; }
    bool isLooping() const { return m_looping; }

private:
    QCoro::Task<> step(const QString &what)
    {
        m_log << u"%1 %2"_s.arg(what).arg(m_number);
        co_await QCoro::sleepFor(1ms);
    }

    int m_number;
    QStringList &m_log;
    QString m_source;
    bool m_looping = false;
    bool m_playing = false;
    bool m_disposed = false;
};

// Runs the given operations of one service at once (each starts before the
// previous one finished) and waits until all have completed.
void runTogether(std::vector<QCoro::Task<>> tasks)
{
    auto all = [](std::vector<QCoro::Task<>> running) -> QCoro::Task<> {
        for (auto &task : running)
            co_await std::move(task);
    };
    runTask(all(std::move(tasks)));
}
} // namespace

// The call tones: one looped ring at a time, a stop that wins over a ring
// still starting, one end tone for two requests at once, failures logged and
// never thrown. Played by recording players, and once by libmpv.
class TestCallSoundService : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void twoRingStartsLeaveOneLoopedPlayer();
    void stopWhileRingStartsMeansNoPlay();
    void stopWithNothingPlayingDoesNothing();
    void twoEndTonesAtOncePlayOne();
    void endToneAfterTheFirstStartedPlaysAgain();
    void missingFileIsLoggedNotThrown_data();
    void missingFileIsLoggedNotThrown();
    void disposeReleasesBothTones();
    void shippedTonesPlayUnderLibmpvAndTheRingLoops();

private:
    CallSoundService::PlayerFactory recordingFactory()
    {
        return [this] {
            auto player = std::make_shared<RecordingTonePlayer>(int(m_players.size()) + 1, m_log);
            m_players.push_back(player);
            m_log << u"make %1"_s.arg(m_players.size());
            return player;
        };
    }
    std::unique_ptr<CallSoundService> recordingService()
    {
        return std::make_unique<CallSoundService>(recordingFactory(), m_ring, m_end);
    }
    QStringList playersStillPlaying() const
    {
        QStringList playing;
        for (size_t i = 0; i < m_players.size(); ++i) {
            if (m_players[i]->isPlaying() && !m_players[i]->isDisposed()) playing << QString::number(i + 1);
        }
        return playing;
    }

    QTemporaryDir m_directory;
    QString m_ring;
    QString m_end;
    QStringList m_log;
    std::vector<std::shared_ptr<RecordingTonePlayer>> m_players;
};

void TestCallSoundService::init()
{
    QVERIFY(m_directory.isValid());
    m_ring = m_directory.filePath(u"call_in.wav"_s);
    m_end = m_directory.filePath(u"call_end.wav"_s);
    QVERIFY(SoundFiles::writeText(m_ring, "ring"));
    QVERIFY(SoundFiles::writeText(m_end, "end"));
    m_log.clear();
    m_players.clear();
}

void TestCallSoundService::twoRingStartsLeaveOneLoopedPlayer()
{
    LogCapture logs;
    const auto service = recordingService();
    std::vector<QCoro::Task<>> starts;
    starts.push_back(service->startRinging());
    starts.push_back(service->startRinging());
    runTogether(std::move(starts));

    // The second start released the first one's player before it could play.
    QCOMPARE(playersStillPlaying(), QStringList{u"2"_s});
    QVERIFY(m_players.at(1)->isLooping());
    QVERIFY(m_players.at(0)->isDisposed());
    QVERIFY(!m_log.contains(u"play 1"_s));
    QVERIFY(service->isRinging());
    QVERIFY(logs.contains(u"[CallSoundService] Ringing player disposed before play"_s));

    // A third start while it rings does nothing.
    runTask(service->startRinging());
    QCOMPARE(m_players.size(), size_t(2));
}

void TestCallSoundService::stopWhileRingStartsMeansNoPlay()
{
    const auto service = recordingService();
    std::vector<QCoro::Task<>> steps;
    steps.push_back(service->startRinging());
    steps.push_back(service->stopRinging());
    runTogether(std::move(steps));

    QVERIFY(!m_log.contains(u"play 1"_s));
    QVERIFY(playersStillPlaying().isEmpty());
    QVERIFY(!service->isRinging());
    // Released exactly once.
    QCOMPARE(m_log.count(u"dispose 1"_s), 1);

    // The next ring starts for real.
    runTask(service->startRinging());
    QCOMPARE(playersStillPlaying(), QStringList{u"2"_s});
}

void TestCallSoundService::stopWithNothingPlayingDoesNothing()
{
    LogCapture logs;
    const auto service = recordingService();
    runTask(service->stopRinging());
    QVERIFY(m_log.isEmpty());
    QVERIFY(logs.lines().isEmpty());
}

void TestCallSoundService::twoEndTonesAtOncePlayOne()
{
    const auto service = recordingService();
    std::vector<QCoro::Task<>> ends;
    ends.push_back(service->playEndCallSound());
    ends.push_back(service->playEndCallSound());
    runTogether(std::move(ends));

    QCOMPARE(m_players.size(), size_t(1));
    QCOMPARE(m_log.count(u"play 1"_s), 1);
    QVERIFY(!m_players.at(0)->isLooping());
    QVERIFY(!service->isPlayingEnd());
}

void TestCallSoundService::endToneAfterTheFirstStartedPlaysAgain()
{
    const auto service = recordingService();
    runTask(service->playEndCallSound());
    runTask(service->playEndCallSound());
    // The second replaced the first player.
    QCOMPARE(playersStillPlaying(), QStringList{u"2"_s});
    QVERIFY(m_players.at(0)->isDisposed());
}

void TestCallSoundService::missingFileIsLoggedNotThrown_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ring") << true << u"[CallSoundService] Failed to start ringing sound: "_s;
    QTest::newRow("end tone") << false << u"[CallSoundService] Failed to play end call sound: "_s;
}

void TestCallSoundService::missingFileIsLoggedNotThrown()
{
    QFETCH(bool, ring);
    QFETCH(QString, expected);
    LogCapture logs;
    const auto missing = m_directory.filePath(u"missing.mp3"_s);
    CallSoundService service(recordingFactory(), missing, missing);
    runTask(ring ? service.startRinging() : service.playEndCallSound());

    QVERIFY2(logs.contains(expected), qPrintable(logs.joined()));
    QVERIFY(!service.isRinging());
    QVERIFY(!service.isPlayingEnd());
    if (!ring) QVERIFY(m_players.at(0)->isDisposed()); // a failed end tone lets its player go
}

void TestCallSoundService::disposeReleasesBothTones()
{
    const auto service = recordingService();
    runTask(service->startRinging());
    runTask(service->playEndCallSound());
    QCOMPARE(playersStillPlaying().size(), 2);
    runTask(service->dispose());
    QVERIFY(playersStillPlaying().isEmpty());
    QVERIFY(!service->isRinging());
    // Stopping afterwards finds nothing.
    m_log.clear();
    runTask(service->stopRinging());
    QVERIFY(m_log.isEmpty());
}

void TestCallSoundService::shippedTonesPlayUnderLibmpvAndTheRingLoops()
{
    LogCapture logs;
    std::vector<std::shared_ptr<CallSoundService::Player>> made;
    const auto factory = [&made] {
        made.push_back(CallSoundService::makeMpvPlayer(SoundFiles::silentPlayer()));
        return made.back();
    };
    // The tones as the client ships them, and a short ring to see the loop soon.
    const QString shortRing = m_directory.filePath(u"short_ring.wav"_s);
    constexpr int kShortRingMs = 300;
    QVERIFY(SoundFiles::writeSineWav(shortRing, kShortRingMs));
    const QString assets = fromTestExecutableFolder(QStringLiteral(BREVANT_SOURCE_ASSETS "/sounds")) + u'/';
    QVERIFY(QFileInfo::exists(assets + u"call_in.mp3"_s));

    CallSoundService shipped(factory, assets + u"call_in.mp3"_s, assets + u"call_end.mp3"_s);
    runTask(shipped.startRinging());
    QVERIFY2(shipped.isRinging(), qPrintable(logs.joined()));
    QVERIFY(made.back()->isPlaying());
    runTask(shipped.stopRinging());
    runTask(shipped.playEndCallSound());
    QVERIFY(made.back()->isPlaying());
    runTask(shipped.dispose());

    CallSoundService looping(factory, shortRing, shortRing);
    runTask(looping.startRinging());
    QVERIFY(looping.isRinging());
    // Still sounding well past the file's end: libmpv loops it.
    QElapsedTimer clock;
    clock.start();
    bool fellSilent = false;
    QTRY_VERIFY_WITH_TIMEOUT((fellSilent = fellSilent || !made.back()->isPlaying(), clock.elapsed() > 4 * kShortRingMs),
                             10'000);
    QVERIFY(!fellSilent);
    runTask(looping.stopRinging());
    QVERIFY(made.back()->isDisposed());
    QVERIFY2(logs.lines().isEmpty(), qPrintable(logs.joined()));
}

BREVANT_TEST_GUILESS_MAIN(TestCallSoundService)
#include "tst_call_sound_service.moc"
