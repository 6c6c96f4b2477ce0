#include "fake_screen_saver.h"
#include "fake_window_manager.h"
#include "log_capture.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_item.h"
#include "platform/screen_saver_inhibitor.h"
#include "platform_call_log.h"
#include "private_bus.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"
#include "video_files.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The video output view on the software scene graph (offscreen): libmpv
// draws a WebM test pattern into an image shown as a texture. And what the
// view does for its player: the screen saver held off while it plays (a fake
// org.freedesktop.ScreenSaver on a private bus), a pause when the main window
// is minimised or hidden and none when it merely loses the focus.
class TestMpvVideoItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void drawsThePictureFittedAndCentred();
    void drawsAMediaLoadedBeforeTheView();
    void videoPlaysToItsEndAndStaysPaused();
    void seekingMovesThePosition_data();
    void seekingMovesThePosition();
    void keepsTheScreenAwakeWhilePlaying();
    void pausesWhenTheWindowGoesToTheBackground();
    void aMissingScreenSaverIsLoggedOnce();

private:
    // A window of 480 x 240 showing the item, its player made for video
    // (first, with the pattern loaded, when `openFirst`).
    void showItem(bool openFirst = false);
    // Opens the pattern and waits for its first picture.
    void openPattern(bool play);

    QTemporaryDir m_dir;
    QString m_pattern;
    QString m_shortClip;
    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serviceBus;
    std::optional<QDBusConnection> m_clientBus;
    std::unique_ptr<FakeScreenSaver> m_screenSaver;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    PlatformCallLog m_windowCalls;
    std::unique_ptr<FakeWindowManager> m_windowManager;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<MpvPlayer> m_player;
    MpvVideoItem *m_item = nullptr;
};

void TestMpvVideoItem::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // 320 x 240 colour bars, 6 s at 10 frames a second.
    m_pattern = m_dir.filePath(u"bars.webm"_s);
    QVERIFY(VideoFiles::writeWebm(m_pattern, QSize(320, 240), false, 60));
    // 2 s with a sound track.
    m_shortClip = m_dir.filePath(u"short.webm"_s);
    QVERIFY(VideoFiles::writeWebm(m_shortClip, QSize(320, 240), true, 20));
    if (!m_bus.start()) QSKIP("dbus-daemon cannot run here");
}

void TestMpvVideoItem::cleanupTestCase()
{
    m_bus.stop();
}

void TestMpvVideoItem::init()
{
    m_serviceBus = m_bus.connect(u"screen-saver-"_s);
    m_clientBus = m_bus.connect(u"video-"_s);
    m_screenSaver = std::make_unique<FakeScreenSaver>();
    QVERIFY(m_serviceBus->registerService(QString::fromLatin1(ScreenSaverInhibitor::kService)));
    QVERIFY(m_serviceBus->registerObject(QString::fromLatin1(ScreenSaverInhibitor::kPath), m_screenSaver.get(),
                                         QDBusConnection::ExportAllSlots));
    m_inhibitor = std::make_unique<ScreenSaverInhibitor>(*m_clientBus);
    m_windowCalls = {};
    m_windowManager = std::make_unique<FakeWindowManager>(m_windowCalls);
}

void TestMpvVideoItem::cleanup()
{
    m_window.reset();
    m_player.reset();
    m_inhibitor.reset();
    m_windowManager.reset();
    m_serviceBus->unregisterObject(QString::fromLatin1(ScreenSaverInhibitor::kPath));
    m_serviceBus->unregisterService(QString::fromLatin1(ScreenSaverInhibitor::kService));
    m_screenSaver.reset();
    PrivateBus::disconnect(*m_serviceBus);
    PrivateBus::disconnect(*m_clientBus);
    m_serviceBus.reset();
    m_clientBus.reset();
}

void TestMpvVideoItem::showItem(bool openFirst)
{
    MpvPlayerOptions options = SoundFiles::silentPlayer();
    options.video = true;
    m_player = std::make_unique<MpvPlayer>(options);
    if (openFirst) runTask(m_player->open(MpvPlayer::mediaUrl(m_pattern), false));
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(480, 240);
    m_window->setColor(Qt::red);
    m_item = new MpvVideoItem(m_window->contentItem());
    m_item->setSize(QSizeF(480, 240));
    m_item->setScreenSaverInhibitor(m_inhibitor.get());
    m_item->setWindowManager(m_windowManager.get());
    m_item->setPlayer(m_player.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_item->isReady());
}

void TestMpvVideoItem::openPattern(bool play)
{
    const qint64 before = m_item->framesRendered();
    runTask(m_player->open(MpvPlayer::mediaUrl(m_pattern), play));
    QTRY_VERIFY_WITH_TIMEOUT(m_item->framesRendered() > before, 10'000);
}

void TestMpvVideoItem::drawsThePictureFittedAndCentred()
{
    showItem();
    if (QTest::currentTestFailed()) return;
    QVERIFY(m_item->isSoftwareRendering());
    const QImage before = m_window->grabWindow();
    // No media yet: black, never the window's own colour.
    QCOMPARE(before.pixelColor(240, 120), QColor(Qt::black));

    openPattern(false);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(m_player->videoSize() == QSize(320, 240));
    QImage frame;
    // The bars' fourth of seven is green: at the centre and near the top
    // (not flipped); the 4:3 picture in a 2:1 view leaves black bars beside it.
    const auto green = [](const QColor &c) { return c.green() > 180 && c.red() < 120 && c.blue() < 80; };
    QTRY_VERIFY2((frame = m_window->grabWindow(), green(frame.pixelColor(240, 120))),
                 qPrintable(frame.pixelColor(240, 120).name()));
    QVERIFY2(green(frame.pixelColor(240, 24)), qPrintable(frame.pixelColor(240, 24).name()));
    frame.save(QDir::temp().filePath(u"brevant-mpv-software-frame.png"_s));
    QCOMPARE(frame.pixelColor(40, 120), QColor(Qt::black));
    QCOMPARE(frame.pixelColor(440, 120), QColor(Qt::black));
    // The leftmost bar (white-grey) starts right after the left black band.
    QVERIFY2(frame.pixelColor(90, 60).red() > 150, qPrintable(frame.pixelColor(90, 60).name()));
}

void TestMpvVideoItem::drawsAMediaLoadedBeforeTheView()
{
    showItem(true);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(m_item->framesRendered() > 0, 10'000);
    QImage frame;
    QTRY_VERIFY2((frame = m_window->grabWindow(), frame.pixelColor(240, 120).green() > 180),
                 qPrintable(frame.pixelColor(240, 120).name()));
}

// The player's video mode, as libmpv reports it while the view draws.
void TestMpvVideoItem::videoPlaysToItsEndAndStaysPaused()
{
    showItem();
    if (QTest::currentTestFailed()) return;
    MpvPlayer &player = *m_player;
    QVERIFY(player.isVideo());
    QList<qint64> positions;
    connect(&player, &MpvPlayer::positionChanged, this, [&positions](qint64 at) { positions << at; });
    QSignalSpy durations(&player, &MpvPlayer::durationChanged);
    QSignalSpy sizes(&player, &MpvPlayer::videoSizeChanged);
    QSignalSpy ends(&player, &MpvPlayer::endReachedChanged);
    QSignalSpy playing(&player, &MpvPlayer::playingChanged);

    runTask(player.open(MpvPlayer::mediaUrl(m_shortClip), true));
    QTRY_VERIFY(!durations.isEmpty());
    QVERIFY2(qAbs(durations.last().at(0).toLongLong() - 2'000'000) < 150'000,
             qPrintable(QString::number(durations.last().at(0).toLongLong())));
    QTRY_COMPARE(player.videoSize(), QSize(320, 240));
    QCOMPARE(sizes.last().at(0).toSize(), QSize(320, 240));
    QTRY_VERIFY(player.isPlaying());

    QTRY_VERIFY_WITH_TIMEOUT(player.hasEnded(), 10'000);
    QTRY_VERIFY(!player.isPlaying());
    QVERIFY(!ends.isEmpty() && ends.last().at(0).toBool());
    QCOMPARE(playing.last().at(0).toBool(), false);
    // Positions came all along, in order, several per second of media.
    QVERIFY2(positions.size() >= 8, qPrintable(QString::number(positions.size())));
    QVERIFY(std::is_sorted(positions.cbegin(), positions.cend()));
    QVERIFY2(positions.last() > 1'700'000, qPrintable(QString::number(positions.last())));
    // The last picture stays up: the media is still loaded, and a seek back plays again.
    QVERIFY(player.isLoaded());
    runTask(player.seek(500));
    QTRY_VERIFY(!player.hasEnded());
    runTask(player.play());
    QTRY_VERIFY(player.isPlaying());
}

void TestMpvVideoItem::seekingMovesThePosition_data()
{
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("forward") << qint64(2'500) << qint64(2'500'000);
    QTest::newRow("before the start") << qint64(-400) << qint64(0);
}

void TestMpvVideoItem::seekingMovesThePosition()
{
    QFETCH(qint64, to);
    QFETCH(qint64, expected);
    showItem();
    if (QTest::currentTestFailed()) return;
    qint64 last = -1;
    connect(m_player.get(), &MpvPlayer::positionChanged, this, [&last](qint64 at) { last = at; });
    openPattern(false);
    if (to <= 0) runTask(m_player->seek(1'000));
    QTRY_VERIFY(last >= 0);

    runTask(m_player->seek(to));
    // Paused, the position moves to the picture at the target and no further.
    QTRY_VERIFY2(qAbs(last - expected) <= 100'000, qPrintable(QString::number(last)));
    QVERIFY(!m_player->isPlaying());
}

void TestMpvVideoItem::keepsTheScreenAwakeWhilePlaying()
{
    showItem();
    openPattern(false);
    if (QTest::currentTestFailed()) return;
    QVERIFY(m_screenSaver->calls.isEmpty());

    runTask(m_player->play());
    QTRY_COMPARE(m_screenSaver->calls, QStringList{u"Inhibit 41"_s});
    runTask(m_player->pause());
    QTRY_COMPARE(m_screenSaver->calls, (QStringList{u"Inhibit 41"_s, u"UnInhibit 41"_s}));
    runTask(m_player->play());
    QTRY_COMPARE(m_screenSaver->calls.size(), 3);
    QCOMPARE(m_screenSaver->calls.last(), u"Inhibit 42"_s);

    // The view goes while the video plays.
    delete m_item;
    m_item = nullptr;
    QTRY_COMPARE(m_screenSaver->calls.size(), 4);
    QCOMPARE(m_screenSaver->calls.last(), u"UnInhibit 42"_s);
}

void TestMpvVideoItem::pausesWhenTheWindowGoesToTheBackground()
{
    showItem();
    openPattern(true);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(m_player->isPlaying());

    // Focus moves to another window that leaves this one shown: playing on.
    const int asked = m_windowManager->queryCount();
    QSignalSpy playing(m_player.get(), &MpvPlayer::playingChanged);
    m_windowManager->fireBlur();
    QTRY_COMPARE(m_windowManager->queryCount(), asked + 2);
    QVERIFY2(!playing.wait(400), "a focus loss paused the video");

    m_windowManager->fireMinimize();
    QTRY_VERIFY(!m_player->isPlaying());
    m_windowManager->fireRestore();
    m_windowManager->fireFocus();
    QTest::qWait(100);
    QVERIFY2(!m_player->isPlaying(), "playback resumed by itself");

    // Hidden to the tray: the focus loss finds the window no longer shown.
    runTask(m_player->play());
    QTRY_VERIFY(m_player->isPlaying());
    m_windowManager->setVisible(false);
    m_windowManager->fireBlur();
    QTRY_VERIFY(!m_player->isPlaying());
}

void TestMpvVideoItem::aMissingScreenSaverIsLoggedOnce()
{
    m_serviceBus->unregisterService(QString::fromLatin1(ScreenSaverInhibitor::kService));
    LogCapture log;
    ScreenSaverInhibitor first(*m_clientBus);
    ScreenSaverInhibitor second(*m_clientBus);
    for (ScreenSaverInhibitor *inhibitor : {&first, &second, &first}) {
        inhibitor->setInhibited(true);
        QTRY_VERIFY(log.contains(u"screen saver cannot be held off"_s));
        inhibitor->setInhibited(false);
        QTest::qWait(50);
    }
    QCOMPARE(log.lines().filter(u"screen saver cannot be held off"_s).size(), 1);
}

BREVANT_TEST_MAIN(TestMpvVideoItem)
#include "tst_mpv_video_item.moc"
