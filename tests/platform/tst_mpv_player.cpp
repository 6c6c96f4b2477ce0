#include "platform/mpv_player.h"
#include "process_memory.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The player starts libmpv with its first operation, not when it is made:
// libmpv brings FFmpeg and its codecs into the process, and a program that
// plays nothing never needs them.
class TestMpvPlayer : public QObject
{
    Q_OBJECT

private slots:
    void libmpvComesWithTheFirstOperation();
    void firstOperationFailsAndTheNextTriesAgain_data();
    void firstOperationFailsAndTheNextTriesAgain();
};

void TestMpvPlayer::libmpvComesWithTheFirstOperation()
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(u"tone.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(sound, 100));
    QVERIFY(!ProcessMemory::mapsFile("libmpv.so"));

    MpvPlayer player(SoundFiles::silentPlayer());
    QVERIFY(!player.isDisposed());
    QCOMPARE(player.durationMicroseconds(), 0);
    QVERIFY(!ProcessMemory::mapsFile("libmpv.so"));

    runTask(player.open(MpvPlayer::mediaUrl(sound), true));
    QVERIFY(ProcessMemory::mapsFile("libmpv.so"));
    QTRY_VERIFY_WITH_TIMEOUT(player.hasEnded(), 10'000);
}

void TestMpvPlayer::firstOperationFailsAndTheNextTriesAgain_data()
{
    QTest::addColumn<QByteArray>("audioOutput");
    QTest::addColumn<bool>("disposeFirst");
    QTest::addColumn<QString>("error");

    // An audio output libmpv cannot read: it refuses to start, each time asked.
    QTest::newRow("options refused") << QByteArray("[") << false << u"libmpv refused the option ao"_s;
    // Disposed before it ever started: nothing starts any more.
    QTest::newRow("disposed unstarted") << QByteArray("null") << true << u"the player was disposed"_s;
}

void TestMpvPlayer::firstOperationFailsAndTheNextTriesAgain()
{
    QFETCH(QByteArray, audioOutput);
    QFETCH(bool, disposeFirst);
    QFETCH(QString, error);
    MpvPlayerOptions options;
    options.audioOutput = audioOutput;
    MpvPlayer player(options);
    if (disposeFirst) player.dispose();
    QCOMPARE(player.isDisposed(), disposeFirst);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            runTask(player.stop());
            QFAIL("the player started");
        } catch (const MpvPlayerError &failure) {
            QVERIFY2(failure.message().startsWith(error), qPrintable(failure.message()));
        }
    }
}

BREVANT_TEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
