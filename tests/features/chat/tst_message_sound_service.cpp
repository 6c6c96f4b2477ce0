#include "features/chat/message_sound_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The message sound's player: made once and kept; a failure to make it is
// logged and tried again at the next call.
class TestMessageSoundService : public QObject
{
    Q_OBJECT

private slots:
    void makesOnePlayerAndKeepsIt();
    void failureIsLoggedAndRetried();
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
    // An audio output libmpv cannot read: it refuses to make the player.
    MpvPlayerOptions refused = SoundFiles::silentPlayer();
    refused.audioOutput = "[";
    MessageSoundService service(refused);
    LogCapture log;

    service.initialize();
    QVERIFY(!service.isInitialized());
    QVERIFY(!service.player());
    service.initialize();

    QCOMPARE(log.lines().size(), 2);
    for (const QString &line : log.linesWithoutStamps())
        QVERIFY2(line.startsWith(
                     u"[ERROR] [MessageSoundService] 消息提示音播放器初始化失败: libmpv refused the option ao"_s),
                 qPrintable(line));
}

BREVANT_TEST_GUILESS_MAIN(TestMessageSoundService)
#include "tst_message_sound_service.moc"
