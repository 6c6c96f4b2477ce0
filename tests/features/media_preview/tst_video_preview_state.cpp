/*
 * Drives VideoPreviewState without a window: initialize() sets the starting state, then slider
 * calls, taps and update() stand for the finger and the gallery. Signal spies catch what the state
 * asks for (seek, play toggle) and what it tells the gallery about the controls' visibility, while
 * its getters show the controls, the slider and the hide timer. The timer is a real one with a
 * short delay, so the tests that depend on it run the event loop. For the cover, a player object's
 * signals are emitted by hand, with no media opened.
 */
#include "features/media_preview/video_preview_state.h"
#include "platform/mpv_player.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The video view's controls: the auto-hide while playing and not dragging,
// taps, the gallery's updates in their fixed order, and the cover. The hide
// delay is shortened; the rules do not depend on its length.
class TestVideoPreviewState : public QObject
{
    Q_OBJECT

private slots:
    void creation_data();
    void creation();
    void releaseWhilePlayingHidesAfterTheDelay();
    void releaseWhilePausedSeeksThenPlays();
    void aLongDragKeepsTheControls();
    void pauseShowsHiddenControlsWithoutTellingTheGallery();
    void galleryUpdates_data();
    void galleryUpdates();
    void tapsToggleAndTellTheGallery();
    void hideControlsDrawsNoBarButTapsStillCount();
    void coverEndsOnPictureOrPlay_data();
    void coverEndsOnPictureOrPlay();
    void noThumbnailNoCoverNoSubscription();

private:
    // Long enough that a check made straight after a call still finds the controls shown, short
    // enough to wait out several times.
    static constexpr auto kDelay = 150ms;
    static void shorten(VideoPreviewState &state) { state.setTimings({kDelay, 4s}); }
};

void TestVideoPreviewState::creation_data()
{
    QTest::addColumn<bool>("showControls");
    QTest::addColumn<bool>("isPlaying");
    QTest::addColumn<bool>("timer");
    QTest::newRow("playing: shown, timer runs") << true << true << true;
    QTest::newRow("paused: shown, no timer") << true << false << false;
    QTest::newRow("gallery hides them") << false << false << false;
}

void TestVideoPreviewState::creation()
{
    QFETCH(bool, showControls);
    QFETCH(bool, isPlaying);
    QFETCH(bool, timer);
    VideoPreviewState state;
    shorten(state);
    // The arguments are the gallery's flag, the position in milliseconds and the play state. The
    // slider takes the position unscaled, so 7250 reads back as 7250.0.
    state.initialize(showControls, 7'250, isPlaying);
    QCOMPARE(state.sliderValue(), 7'250.0);
    QCOMPARE(state.controlsShown(), showControls);
    QCOMPARE(state.isHideTimerRunning(), timer);
    QVERIFY(!state.showCover());
}

void TestVideoPreviewState::releaseWhilePlayingHidesAfterTheDelay()
{
    VideoPreviewState state;
    shorten(state);
    QSignalSpy seeks(&state, &MediaControlsMixin::seekRequested);
    QSignalSpy toggles(&state, &MediaControlsMixin::togglePlayRequested);
    QSignalSpy told(&state, &VideoPreviewState::controlsVisibilityChanged);
    state.initialize(true, 0, true);

    state.sliderChangeStart(500);
    // Touching the slider stops the timer that initialize() started for a playing video; the
    // release starts the wait afresh.
    QVERIFY(!state.isHideTimerRunning());
    state.sliderChangeEnd(2'000);
    QCOMPARE(seeks.count(), 1);
    QCOMPARE(seeks.at(0).at(0).toLongLong(), 2'000);
    // The video was already playing, so the release asks for a seek alone. A toggle here would
    // pause it.
    QCOMPARE(toggles.count(), 0);
    QVERIFY(state.controlsShown());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY(!state.controlsShown());
    // Shows that the full delay was counted from the release. The 5 ms of slack allow for a timer
    // that fires slightly early.
    QVERIFY(clock.elapsed() >= kDelay.count() - 5);
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).toBool(), false);
}

void TestVideoPreviewState::releaseWhilePausedSeeksThenPlays()
{
    VideoPreviewState state;
    shorten(state);
    // Both signals write into one list, because two separate spies could not show that the seek
    // comes before the toggle.
    QStringList heard;
    connect(&state, &MediaControlsMixin::seekRequested, this,
            [&heard](qint64 milliseconds) { heard << u"seek %1"_s.arg(milliseconds); });
    connect(&state, &MediaControlsMixin::togglePlayRequested, this, [&heard] { heard << u"toggle"_s; });
    state.initialize(true, 0, false);
    state.sliderChangeStart(0);
    state.sliderChangeEnd(3'000);
    QCOMPARE(heard, (QStringList{u"seek 3000"_s, u"toggle"_s}));
    // Paused, the controls stay until the gallery reports playback.
    QVERIFY(!state.isHideTimerRunning());
    // The toggle is only a request; the hide timer waits for the gallery to confirm playback
    // through update().
    state.update(true, 3'000, true);
    QVERIFY(state.isHideTimerRunning());
}

void TestVideoPreviewState::aLongDragKeepsTheControls()
{
    VideoPreviewState state;
    shorten(state);
    state.initialize(true, 0, true);
    QVERIFY(state.isHideTimerRunning());
    state.sliderChangeStart(100);
    // Twice the delay into the drag, with positions coming in all along.
    for (int step = 0; step < 6; ++step) {
        // Six waits of 50 ms make 300 ms against a delay of 150 ms, so a timer left running would
        // have hidden the controls by the third or fourth step.
        QTest::qWait(int(kDelay.count() / 3));
        state.onSliderChanged(100 + step);
        state.update(true, 50 * step, true);
    }
    QVERIFY(state.controlsShown());
    // The last step set the slider to 105 and then reported position 250. The finger's value wins
    // while the drag lasts.
    QCOMPARE(state.sliderValue(), 105.0);
    state.sliderChangeEnd(200);
    QVERIFY(state.controlsShown());
    QTRY_VERIFY(!state.controlsShown());

    // Playback that starts during a drag starts the timer, which must not
    // hide the controls under the finger.
    state.update(true, 0, false);
    QVERIFY(state.controlsShown());
    state.sliderChangeStart(300);
    state.update(true, 0, true);
    // Waits past the moment when the timer started by this update would fire. The drag has to be
    // checked at that point too, not just when the timer is started.
    QTest::qWait(int(kDelay.count() * 2));
    QVERIFY(state.controlsShown());
    state.sliderChangeEnd(400);
    QVERIFY(state.controlsShown());
    QTRY_VERIFY(!state.controlsShown());
}

void TestVideoPreviewState::pauseShowsHiddenControlsWithoutTellingTheGallery()
{
    VideoPreviewState state;
    shorten(state);
    QSignalSpy told(&state, &VideoPreviewState::controlsVisibilityChanged);
    state.initialize(true, 0, true);
    QTRY_VERIFY(!state.controlsShown());
    QCOMPARE(told.count(), 1);

    // The gallery caused this change itself, so the signal count stays at the one sent when the
    // timer hid the controls.
    state.update(true, 100, false);
    QVERIFY(state.controlsShown());
    QVERIFY(!state.isHideTimerRunning());
    QCOMPARE(told.count(), 1);
}

void TestVideoPreviewState::galleryUpdates_data()
{
    QTest::addColumn<bool>("startPlaying");
    QTest::addColumn<bool>("showControls");
    QTest::addColumn<bool>("isPlaying");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("timer");
    // The flag is followed before the play state: a pause in the same
    // update as the flag turning false still shows the controls.
    QTest::newRow("flag off and pause together") << true << false << false << true << false;
    QTest::newRow("flag off while playing") << true << false << true << false << false;
    QTest::newRow("playback starts") << false << true << true << true << true;
    // Neither input differs from the starting state, so the controls and the timer stay as they
    // were while the position still moves to 10.
    QTest::newRow("nothing changed while paused") << false << true << false << true << false;
}

void TestVideoPreviewState::galleryUpdates()
{
    QFETCH(bool, startPlaying);
    QFETCH(bool, showControls);
    QFETCH(bool, isPlaying);
    QFETCH(bool, shown);
    QFETCH(bool, timer);
    VideoPreviewState state;
    shorten(state);
    state.initialize(true, 0, startPlaying);
    state.update(showControls, 10, isPlaying);
    QCOMPARE(state.controlsShown(), shown);
    QCOMPARE(state.isHideTimerRunning(), timer);
    QCOMPARE(state.sliderValue(), 10.0);
}

void TestVideoPreviewState::tapsToggleAndTellTheGallery()
{
    VideoPreviewState state;
    shorten(state);
    QSignalSpy told(&state, &VideoPreviewState::controlsVisibilityChanged);
    state.initialize(true, 0, true);
    // A tap that hides also stops the timer, and a tap that shows during playback starts it again.
    // Both are told to the gallery, unlike the changes that come from update().
    state.toggleControlsVisibility();
    QVERIFY(!state.controlsShown());
    QVERIFY(!state.isHideTimerRunning());
    state.toggleControlsVisibility();
    QVERIFY(state.controlsShown());
    QVERIFY(state.isHideTimerRunning());
    QCOMPARE(told.count(), 2);
    QCOMPARE(told.at(0).at(0).toBool(), false);
    QCOMPARE(told.at(1).at(0).toBool(), true);
}

void TestVideoPreviewState::hideControlsDrawsNoBarButTapsStillCount()
{
    VideoPreviewState state;
    shorten(state);
    QSignalSpy told(&state, &VideoPreviewState::controlsVisibilityChanged);
    // Set before initialize(). It affects controlsBarVisible() only: controlsShown() keeps its own
    // value, and two taps still give two signals.
    state.setHideControls(true);
    state.initialize(true, 0, false);
    QVERIFY(state.controlsShown());
    QVERIFY(!state.controlsBarVisible());
    state.toggleControlsVisibility();
    state.toggleControlsVisibility();
    QCOMPARE(told.count(), 2);
    QVERIFY(!state.controlsBarVisible());
}

void TestVideoPreviewState::coverEndsOnPictureOrPlay_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("covered");
    QTest::newRow("a picture") << QSize(320, 240) << false << false;
    // A size of 0 by 240 counts as valid for QSize, so the signal is emitted and the state itself
    // must see that there is no width to show.
    QTest::newRow("no width yet") << QSize(0, 240) << false << true;
    // A default QSize is invalid, so this row emits no size signal and playback alone ends the
    // cover.
    QTest::newRow("playback") << QSize() << true << false;
}

void TestVideoPreviewState::coverEndsOnPictureOrPlay()
{
    QFETCH(QSize, size);
    QFETCH(bool, playing);
    QFETCH(bool, covered);
    // Declared before the state so that it is destroyed after it, since the state holds a pointer
    // to it.
    MpvPlayer player;
    VideoPreviewState state;
    state.setPlayer(&player);
    state.setThumbnail(u"/files/cover.jpg"_s);
    state.initialize(true, 0, false);
    QVERIFY(state.showCover());
    QVERIFY(state.followsPlayer());
    // What the player reports as libmpv observes it.
    if (size.isValid()) emit player.videoSizeChanged(size);
    if (playing) emit player.playingChanged(true);
    QCOMPARE(state.showCover(), covered);
    // Once gone, it never comes back for this view.
    if (!covered) {
        // An empty size and a stop are the opposite of what ended the cover. Neither restores it,
        // because the state has let go of the player by then, as followsPlayer() shows.
        emit player.videoSizeChanged({});
        emit player.playingChanged(false);
        QVERIFY(!state.showCover());
        QVERIFY(!state.followsPlayer());
    }
}

void TestVideoPreviewState::noThumbnailNoCoverNoSubscription()
{
    MpvPlayer player;
    VideoPreviewState state;
    state.setPlayer(&player);
    state.initialize(true, 0, false);
    QVERIFY(!state.showCover());
    // Without a thumbnail there is no cover to end, so the player's signals are not followed even
    // though a player was set.
    QVERIFY(!state.followsPlayer());
}

BREVANT_TEST_GUILESS_MAIN(TestVideoPreviewState)
#include "tst_video_preview_state.moc"
