/*
 * Plays short WAV files through a real AudioService and checks what AudioMessageController shows
 * for them. A tap goes from the controller to the service, and the service's state and position
 * come back to each controller, which tells its own message from others by the file path. The
 * service is shared through a static setter: init() installs a new one before each test or data
 * row, and cleanup() takes it away again. Since playback runs in real time, the tests wait for a
 * state or position with a timeout and allow for some lag in the bar.
 */
#include "core/services/audio_service.h"
#include "features/chat/widgets/message_types/audio_message_controller.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kVoiceSeconds = 3;
// An upper bound only: the waits end as soon as their condition holds. It is well above the three
// seconds of the longest file, so waiting for a sound to end fits too.
constexpr int kVoiceTimeoutMs = 10'000;

// A voice message's view state as it changes, each once in a row: "loading", "playing", "idle".
class VoiceStateLog
{
public:
    explicit VoiceStateLog(AudioMessageController &controller)
    {
        // The log is no QObject itself, so m_context stands in as the receiver: the connection
        // ends when the log is destroyed, and the captured this is not used after that.
        QObject::connect(&controller, &AudioMessageController::stateChanged, &m_context, [this, &controller] {
            // Loading is asked first, so a controller that reports both loading and playing is
            // logged as "loading". The state before the first signal is not logged.
            const QString state = controller.loading() ? u"loading"_s : controller.playing() ? u"playing"_s : u"idle"_s;
            if (m_states.isEmpty() || m_states.constLast() != state) m_states << state;
        });
    }
    const QStringList &states() const { return m_states; }

private:
    QObject m_context;
    QStringList m_states;
};
} // namespace

// The voice message's state over the real audio player (libmpv without a
// sound device) and WAV files made for the test: one message at a time, the
// bar following the player, pauses, the end, and a view made while its
// message plays.
class TestAudioMessageController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anotherMessageResetsTheFirst_data();
    void anotherMessageResetsTheFirst();
    void aPausedMessageGoesOnFromThePlayersPosition();
    void positionsNeverMoveTheBarWhileItRunsOrBack();
    void aMessageWithoutDurationShowsNoProgress();
    void theEndLeavesTheBarFull();
    void aViewMadeWhileItsMessagePlaysPicksItUp();
    void tapsWithoutAFileOrWhileLoadingDoNothing();

private:
    // A controller for `path` of `seconds`, with its creation step run.
    std::unique_ptr<AudioMessageController> voice(const QString &path, int seconds = kVoiceSeconds);
    // A double, so that position / totalMs() gives a fraction: 600 ms is 0.2 of the bar. It holds
    // for the three second files, not for m_oneSecond.
    double totalMs() const { return kVoiceSeconds * 1000.0; }

    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    QString m_oneSecond;
    std::unique_ptr<AudioService> m_service;
};

void TestAudioMessageController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_first = m_dir.filePath(u"first.wav"_s);
    m_second = m_dir.filePath(u"second.wav"_s);
    m_oneSecond = m_dir.filePath(u"one-second.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(m_first, kVoiceSeconds * 1000));
    // The same sound under another path, so the tests that use both files can only tell the
    // messages apart by path.
    QVERIFY(QFile::copy(m_first, m_second));
    QVERIFY(SoundFiles::writeSineWav(m_oneSecond, 1000));
}

void TestAudioMessageController::init()
{
    m_service = std::make_unique<AudioService>(SoundFiles::silentPlayer());
    AudioMessageController::setAudioServiceForTesting(m_service.get());
}

void TestAudioMessageController::cleanup()
{
    // The static pointer is cleared before the service is destroyed, so it never points to a
    // deleted one.
    AudioMessageController::setAudioServiceForTesting(nullptr);
    m_service.reset();
}

std::unique_ptr<AudioMessageController> TestAudioMessageController::voice(const QString &path, int seconds)
{
    auto controller = std::make_unique<AudioMessageController>();
    controller->setPath(path);
    controller->setDuration(seconds);
    // Runs the work that the controller has put off to the event loop. Tests that check a new
    // controller without waiting, such as the one for a view made during playback, depend on it.
    QCoreApplication::processEvents();
    return controller;
}

void TestAudioMessageController::anotherMessageResetsTheFirst_data()
{
    QTest::addColumn<bool>("firstPaused");
    QTest::newRow("B tapped while A plays") << false;
    QTest::newRow("B tapped while A is paused") << true;
}

void TestAudioMessageController::anotherMessageResetsTheFirst()
{
    QFETCH(bool, firstPaused);
    auto a = voice(m_first);
    auto b = voice(m_second);

    a->tap();
    // 300 ms is a tenth of the file, so A has some progress that B's tap can clear.
    QTRY_VERIFY_WITH_TIMEOUT(a->playing() && m_service->position() >= 300, kVoiceTimeoutMs);
    if (firstPaused) {
        a->tap();
        QTRY_VERIFY_WITH_TIMEOUT(!a->playing(), kVoiceTimeoutMs);
        QVERIFY(a->progress() > 0);
    }

    VoiceStateLog bStates(*b);
    b->tap();
    QTRY_VERIFY_WITH_TIMEOUT(b->playing(), kVoiceTimeoutMs);
    // A is empty again; B loaded, then played.
    QVERIFY(!a->playing());
    QVERIFY(!a->loading());
    QCOMPARE(a->progress(), 0.0);
    QCOMPARE(a->elapsedText(), u"00:00"_s);
    // Only the first two entries are compared, because the log goes on and further states may
    // follow.
    QCOMPARE(bStates.states().mid(0, 2), QStringList({u"loading"_s, u"playing"_s}));
    // A hears nothing more of B's play.
    QTRY_VERIFY_WITH_TIMEOUT(b->progress() > 0.1, kVoiceTimeoutMs);
    QCOMPARE(a->progress(), 0.0);
}

void TestAudioMessageController::aPausedMessageGoesOnFromThePlayersPosition()
{
    auto a = voice(m_first);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing() && m_service->position() >= 600, kVoiceTimeoutMs);

    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(!a->playing(), kVoiceTimeoutMs);
    QVERIFY(!a->isAnimating());
    const double pausedAt = m_service->position();
    const double barAtPause = a->progress();
    // The pause comes at about 600 of 3000 ms, or 0.2; the wide range leaves room for lag but
    // rules out an empty or a full bar.
    QVERIFY2(barAtPause > 0.1 && barAtPause < 0.9, qPrintable(QString::number(barAtPause)));

    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing(), kVoiceTimeoutMs);
    // The bar takes the player's position and runs on from there, not from 0.
    QVERIFY(a->isAnimating());
    // The slack of 0.01 is 30 ms. Paused at 630 ms, the bar must stand at 0.2 or more.
    QVERIFY2(a->progress() >= pausedAt / totalMs() - 0.01,
             qPrintable(u"bar %1 after a pause at %2 ms"_s.arg(a->progress()).arg(pausedAt)));
    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() > pausedAt, kVoiceTimeoutMs);
}

void TestAudioMessageController::positionsNeverMoveTheBarWhileItRunsOrBack()
{
    auto a = voice(m_first);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing() && a->isAnimating(), kVoiceTimeoutMs);

    // While the bar runs, a report far ahead changes nothing.
    const double running = a->progress();
    // Emits the service's own signal by hand with 2700 ms, a position the player has not reached.
    // If the running bar took it, it would jump to 0.9; the 0.2 allowed below covers its normal
    // movement.
    emit m_service->positionStream(0.9 * totalMs());
    QVERIFY2(a->progress() < running + 0.2, qPrintable(QString::number(a->progress())));

    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() >= 900, kVoiceTimeoutMs);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(!a->playing(), kVoiceTimeoutMs);
    const double paused = a->progress();
    // At 900 ms the bar should be near 0.3. It has to be well above 0 so that the earlier
    // positions sent next really lie behind it.
    QVERIFY2(paused >= 0.25, qPrintable(QString::number(paused)));
    // After the pause: an earlier position never moves it back, a later one moves it on.
    emit m_service->positionStream(0.0);
    QCOMPARE(a->progress(), paused);
    emit m_service->positionStream(paused * totalMs() - 200);
    QCOMPARE(a->progress(), paused);
    // 300 ms is a tenth of the bar, so a bar paused at 0.3 moves to 0.4. The expected value is
    // capped at 1.0, as the bar is.
    emit m_service->positionStream(paused * totalMs() + 300);
    QVERIFY2(qAbs(a->progress() - qMin(1.0, paused + 0.1)) < 1e-9, qPrintable(QString::number(a->progress())));
}

void TestAudioMessageController::aMessageWithoutDurationShowsNoProgress()
{
    // Only the message's duration is 0; the file still plays for three seconds, so positions do
    // arrive.
    auto a = voice(m_first, 0);
    QCOMPARE(a->elapsedText(), u"00:00"_s);
    QCOMPARE(a->totalText(), u"00:00"_s);
    QStringList elapsed;
    // Records what is shown at each change, so that a brief wrong value is caught as well as one
    // that stays until the end.
    connect(a.get(), &AudioMessageController::progressChanged, this,
            [&] { elapsed << a->elapsedText() + u'/' + QString::number(a->shownProgress()); });

    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing(), kVoiceTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() >= 500, kVoiceTimeoutMs);
    QVERIFY(!a->isAnimating());
    QCOMPARE(a->progress(), 0.0);
    QCOMPARE(a->shownProgress(), 0.0);
    QCOMPARE(a->elapsedText(), u"00:00"_s);
    for (const QString &shown : elapsed)
        QCOMPARE(shown, u"00:00/0"_s);
}

void TestAudioMessageController::theEndLeavesTheBarFull()
{
    auto a = voice(m_oneSecond, 1);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing(), kVoiceTimeoutMs);
    // Nobody taps again, so playing can only stop because the file has run out.
    QTRY_VERIFY_WITH_TIMEOUT(!a->playing(), kVoiceTimeoutMs);
    QCOMPARE(a->progress(), 1.0);
    QCOMPARE(a->elapsedText(), u"00:01"_s);
    QVERIFY(!a->isAnimating());
}

void TestAudioMessageController::aViewMadeWhileItsMessagePlaysPicksItUp()
{
    auto a = voice(m_first);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing() && m_service->position() >= 900, kVoiceTimeoutMs);

    // The row scrolled out and back: a new view of the same message.
    a.reset();
    // Read before the new view is made: the player only moves on from here, so the new bar must be
    // at least this far, less 30 ms of slack.
    const double position = m_service->position();
    auto again = voice(m_first);
    QVERIFY(again->playing());
    QVERIFY(again->isAnimating());
    QVERIFY2(again->progress() >= position / totalMs() - 0.01,
             qPrintable(u"bar %1 at %2 ms"_s.arg(again->progress()).arg(position)));
    // A view of another message made now shows nothing of it.
    auto other = voice(m_second);
    QVERIFY(!other->playing());
    QCOMPARE(other->progress(), 0.0);
}

void TestAudioMessageController::tapsWithoutAFileOrWhileLoadingDoNothing()
{
    auto nowhere = voice(m_dir.filePath(u"gone.wav"_s));
    // The file was never written, so there is nothing to play, and the tap must not even lead to
    // "loading".
    QCOMPARE(nowhere->playPath(), QString());
    VoiceStateLog states(*nowhere);
    nowhere->tap();
    QCoreApplication::processEvents();
    QVERIFY(states.states().isEmpty());
    // The service is new for this test, so an empty url shows that the tap did not reach it.
    QCOMPARE(m_service->currentUrl(), QString());

    auto a = voice(m_first);
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->loading(), kVoiceTimeoutMs);
    // A second tap while it loads would pause or restart it.
    a->tap();
    QTRY_VERIFY_WITH_TIMEOUT(a->playing(), kVoiceTimeoutMs);
    // Reaching 300 ms shows that the sound really runs on and that the second tap did not take
    // effect late as a pause.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->position() >= 300, kVoiceTimeoutMs);
    QVERIFY(m_service->isPlaying());
}

BREVANT_TEST_GUILESS_MAIN(TestAudioMessageController)
#include "tst_audio_message_controller.moc"
