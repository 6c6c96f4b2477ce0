/*
 * Plays a generated WebM clip in a real X window and checks two things: the pixels that reach the
 * window, and how playback reacts to window events. Each case gets a fresh window, manager, player
 * and inhibitor, wired to one item by raw pointers, so set-up and tear-down order matter. Both
 * cases start by opening the clip through a shared helper that waits for a newly rendered frame.
 * Without the xcb platform or an OpenGL scene graph the cases are skipped, not failed.
 */
#include "platform/mpv_player.h"
#include "platform/mpv_video_item.h"
#include "platform/qt_window_manager.h"
#include "platform/screen_saver_inhibitor.h"
#include "private_bus.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"
#include "video_files.h"
#include "window_event_log.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The video output view on an OpenGL scene graph in a real X window: libmpv
// draws the WebM test pattern into the item's framebuffer. And the window
// layer's real events: minimising pauses the video, a focus move does not.
class TestMpvVideoItemGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drawsThePictureThroughOpenGl();
    void minimisingPausesAndAFocusMoveDoesNot();

private:
    void openPattern(bool play);

    QTemporaryDir m_dir;
    QString m_pattern;
    PrivateBus m_bus;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
    std::unique_ptr<MpvPlayer> m_player;
    // Owned by the window's item tree, so it dangles from cleanup() until the next init().
    MpvVideoItem *m_item = nullptr;
};

void TestMpvVideoItemGl::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (scripts/test runs gui tests under Xvfb)");
    m_pattern = m_dir.filePath(u"bars.webm"_s);
    QVERIFY(VideoFiles::writeWebm(m_pattern, QSize(320, 240), false, 60));
    // The screen saver is held off on a bus of the test's own, which has none.
    QVERIFY(m_bus.start());
}

void TestMpvVideoItemGl::init()
{
    MpvPlayerOptions options = SoundFiles::silentPlayer();
    options.video = true;
    m_player = std::make_unique<MpvPlayer>(options);
    m_inhibitor = std::make_unique<ScreenSaverInhibitor>(m_bus.connect(u"video-"_s));
    m_window = std::make_unique<QQuickWindow>();
    m_window->setGeometry(100, 100, 480, 240);
    // Red shows wherever the item paints nothing, so the black sampled beside the picture must
    // come from the item itself.
    m_window->setColor(Qt::red);
    m_manager = std::make_unique<QtWindowManager>();
    m_manager->attach(m_window.get());
    m_item = new MpvVideoItem(m_window->contentItem());
    m_item->setSize(QSizeF(480, 240));
    m_item->setScreenSaverInhibitor(m_inhibitor.get());
    m_item->setWindowManager(m_manager.get());
    m_item->setPlayer(m_player.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Asked only after exposure, because the scene graph starts with the shown window.
    if (m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        QSKIP("the scene graph here is not OpenGL");
    QTRY_VERIFY(m_item->isReady());
}

void TestMpvVideoItemGl::cleanup()
{
    // The window goes first and takes the item with it, while the manager, player and inhibitor
    // the item points to still exist.
    m_window.reset();
    m_manager.reset();
    m_player.reset();
    m_inhibitor.reset();
}

void TestMpvVideoItemGl::openPattern(bool play)
{
    // Counted before opening, so a frame left from earlier cannot satisfy the wait. A paused open
    // must also render one. A failure here returns only from this helper, which is why callers
    // test currentTestFailed().
    const qint64 before = m_item->framesRendered();
    runTask(m_player->open(MpvPlayer::mediaUrl(m_pattern), play));
    QTRY_VERIFY_WITH_TIMEOUT(m_item->framesRendered() > before, 10'000);
}

void TestMpvVideoItemGl::drawsThePictureThroughOpenGl()
{
    QVERIFY(!m_item->isSoftwareRendering());
    openPattern(false);
    if (QTest::currentTestFailed()) return;
    const auto green = [](const QColor &c) { return c.green() > 180 && c.red() < 120 && c.blue() < 80; };
    QImage frame;
    // Grabs again on each poll; the extra parentheses keep the comma expression one macro
    // argument.
    QTRY_VERIFY2((frame = m_window->grabWindow(), green(frame.pixelColor(240, 120))),
                 qPrintable(frame.pixelColor(240, 120).name()));
    // Not upside down: the bars reach the top, the bottom rows are other colours.
    QVERIFY2(green(frame.pixelColor(240, 24)), qPrintable(frame.pixelColor(240, 24).name()));
    QVERIFY2(!green(frame.pixelColor(240, 225)), qPrintable(frame.pixelColor(240, 225).name()));
    // A 320x240 picture in a 480x240 window keeps its size and leaves (480 - 320) / 2 = 80 pixels
    // on each side, so x = 40 and x = 440 fall in the middle of the side bars.
    QCOMPARE(frame.pixelColor(40, 120), QColor(Qt::black));
    QCOMPARE(frame.pixelColor(440, 120), QColor(Qt::black));
}

void TestMpvVideoItemGl::minimisingPausesAndAFocusMoveDoesNot()
{
    openPattern(true);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(m_player->isPlaying());

    QQuickWindow other;
    other.setGeometry(640, 100, 200, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    m_window->requestActivate();
    if (QTest::qWaitForWindowActive(m_window.get())) {
        // Starts listening once the window is active, so gaining focus is not in the list and
        // exactly one blur is expected.
        WindowEventLog heard(*m_manager);
        other.requestActivate();
        if (QTest::qWaitForWindowActive(&other)) {
            QTRY_COMPARE(heard.events, QStringList{u"blur"_s});
            // A pause could arrive late, so it gets time to show before playback is checked.
            QTest::qWait(200);
            QVERIFY2(m_player->isPlaying(), "a focus move paused the video");
        } else {
            qWarning("the X server moved no focus: the focus move is not checked");
        }
    } else {
        qWarning("the X server gave the window no focus: the focus move is not checked");
    }

    m_manager->minimize();
    QTRY_VERIFY(!m_player->isPlaying());
    m_manager->restore();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(200);
    QVERIFY2(!m_player->isPlaying(), "playback resumed by itself");
}

BREVANT_TEST_MAIN(TestMpvVideoItemGl)
#include "tst_mpv_video_item_gl.moc"
