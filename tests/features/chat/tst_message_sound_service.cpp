#include "build_paths.h"
#include "features/chat/message_sound_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The sound the client ships, as committed.
const auto kShippedMessageSound = QStringLiteral(BREVANT_SOURCE_ASSETS "/sounds/message.mp3");
} // namespace

// The message sound and its player: made once and kept; a failure to make it
// is logged and tried again at the next call. Played with real libmpv
// without a sound device.
class TestMessageSoundService : public QObject
{
    Q_OBJECT

private slots:
    void makesOnePlayerAndKeepsIt();
    void failureIsLoggedAndRetried();
    void playsTheShippedSoundToItsEnd();
    void secondPlayWhileStartingIsDropped();
    void unplayableSoundIsLoggedAndTheNextPlayTriesAgain_data();
    void unplayableSoundIsLoggedAndTheNextPlayTriesAgain();
};

void TestMessageSoundService::makesOnePlayerAndKeepsIt()
{
    MessageSoundService service(SoundFiles::silentPlayer());
    QVERIFY(!service.isInitialized());

    service.initialize();
    QVERIFY(service.isInitialized());
    MpvPlayer *const player = service.player();
    service.initialize();
    QCOMPARE(service.player(), player);

    // The player is the service's own and plays a short sound as made.
    QTemporaryDir dir;
    const QString sound = dir.filePath(u"message.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(sound, 200));
    runTask(player->open(MpvPlayer::mediaUrl(sound), true));
    QTRY_VERIFY_WITH_TIMEOUT(player->hasEnded(), 10'000);
}

void TestMessageSoundService::failureIsLoggedAndRetried()
{
    // An audio output libmpv cannot read: it refuses to start the player.
    MpvPlayerOptions refused = SoundFiles::silentPlayer();
    refused.audioOutput = "[";
    MessageSoundService service(refused, kShippedMessageSound);
    LogCapture log;

    // Made at start-up without starting libmpv: the refusal comes with the first sound.
    service.initialize();
    QVERIFY(service.isInitialized());
    QVERIFY(log.lines().isEmpty());
    // Each sound tries once more, and gives up for this time.
    runTask(service.playMessageSound());
    runTask(service.playMessageSound());

    const QStringList lines = log.linesWithoutStamps();
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(u"[ERROR] [MessageSoundService] 消息提示音播放失败: libmpv refused the option ao"_s),
                 qPrintable(line));
}

void TestMessageSoundService::playsTheShippedSoundToItsEnd()
{
    MessageSoundService service(SoundFiles::silentPlayer(), fromTestExecutableFolder(kShippedMessageSound));
    LogCapture log;

    // The first sound makes the player itself.
    runTask(service.playMessageSound());
    QVERIFY(service.isInitialized());
    QTRY_VERIFY_WITH_TIMEOUT(service.player()->hasEnded(), 10'000);
    // The same player sounds again once the first sound has started.
    QSignalSpy ends(service.player(), &MpvPlayer::completed);
    runTask(service.playMessageSound());
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10'000);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
}

void TestMessageSoundService::secondPlayWhileStartingIsDropped()
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(u"message.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(sound, 300));
    MessageSoundService service(SoundFiles::silentPlayer(), sound);
    service.initialize();
    QSignalSpy ends(service.player(), &MpvPlayer::completed);
    LogCapture log;

    QCoro::Task<> first = service.playMessageSound();
    QCoro::Task<> second = service.playMessageSound();
    // Dropped at once, not queued behind the first, which it leaves alone.
    QVERIFY(second.isReady());
    QVERIFY(!first.isReady());
    runTask(std::move(first));
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10'000);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
}

void TestMessageSoundService::unplayableSoundIsLoggedAndTheNextPlayTriesAgain_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("line");

    QTest::newRow("missing file") << QByteArray() << u"[ERROR] [MessageSoundService] 消息提示音文件不存在: "_s;
    QTest::newRow("not a sound") << QByteArray("not audio") << u"[ERROR] [MessageSoundService] 消息提示音播放失败: "_s;
}

void TestMessageSoundService::unplayableSoundIsLoggedAndTheNextPlayTriesAgain()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString sound = dir.filePath(u"message.wav"_s);
    if (!content.isNull()) QVERIFY(SoundFiles::writeText(sound, content));
    MessageSoundService service(SoundFiles::silentPlayer(), sound);
    LogCapture log;

    runTask(service.playMessageSound());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.linesWithoutStamps().constFirst().startsWith(line), qPrintable(log.joined()));

    QVERIFY(QFile::remove(sound) || content.isNull());
    QVERIFY(SoundFiles::writeSineWav(sound, 200));
    // The player was made before the file was looked at.
    QSignalSpy ends(service.player(), &MpvPlayer::completed);
    runTask(service.playMessageSound());
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10'000);
    QCOMPARE(log.lines().size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestMessageSoundService)
#include "tst_message_sound_service.moc"
