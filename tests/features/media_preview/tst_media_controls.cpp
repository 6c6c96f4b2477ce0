/*
 * Checks the calculations and state changes behind the preview's playback controls, record drawing
 * and file card, with no window or player. Static functions turn durations, sizes and scales into
 * texts and numbers and are tested row by row. MusicPreviewState, which is also a
 * MediaControlsMixin, keeps the state: initialize comes first, update then feeds it the gallery's
 * flag and the player's position, and a drag holds those positions off until it ends. What it
 * wants from the player or gallery goes out as signals, which the tests record.
 */
#include "features/media_preview/file_preview_format.h"
#include "features/media_preview/media_controls_mixin.h"
#include "features/media_preview/media_preview_timings.h"
#include "features/media_preview/music_preview_state.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The rules of the gallery's playback controls, music record and file card
// that need no window: time and size texts, the slider's range, and what a
// released drag asks of the player.
class TestMediaControls : public QObject
{
    Q_OBJECT

private slots:
    void timingsDefaults();
    void formatDuration_data();
    void formatDuration();
    void slider_data();
    void slider();
    void thumbLabel_data();
    void thumbLabel();
    void releaseAsksSeekThenPlay_data();
    void releaseAsksSeekThenPlay();
    void positionsDuringADragDoNotMoveTheSlider();
    void recordSize_data();
    void recordSize();
    void recordBorders_data();
    void recordBorders();
    void recordShadowProfile_data();
    void recordShadowProfile();
    void musicControlsFollowTapsAndTheGalleryOnly();
    void fileSize_data();
    void fileSize();
};

void TestMediaControls::timingsDefaults()
{
    const MediaPreviewTimings timings;
    QCOMPARE(timings.controlsHideDelay, 2s);
    QCOMPARE(timings.recordTurn, 4s);
    // The state gives the turn as a plain number of milliseconds, so 4 s has to come out as 4000.
    QCOMPARE(MusicPreviewState().turnDuration(), 4000);
}

void TestMediaControls::formatDuration_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"00:00"_s;
    QTest::newRow("part of a second is dropped") << qint64(999) << u"00:00"_s;
    QTest::newRow("65 s") << qint64(65'000) << u"01:05"_s;
    // No hours field: the minutes run on past 59.
    QTest::newRow("3 725 s") << qint64(3'725'000) << u"62:05"_s;
    // 6 000 / 60 = 100 minutes: two digits are the least width, not a limit.
    QTest::newRow("6 000 s, three digits") << qint64(6'000'000) << u"100:00"_s;
    // Cut, not rounded: rounding 59.9 would give 60 seconds and the text 01:00.
    QTest::newRow("59.9 s") << qint64(59'900) << u"00:59"_s;
}

void TestMediaControls::formatDuration()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(MediaControlsMixin::formatDuration(milliseconds), text);
}

void TestMediaControls::slider_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("sliderValue");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    // Unknown length: 0 of 1, whatever the slider held.
    QTest::newRow("length 0") << qint64(0) << 5'000.0 << 1.0 << 0.0;
    QTest::newRow("negative length") << qint64(-3) << 2.0 << 1.0 << 0.0;
    // The slider counts in milliseconds, so its maximum is the duration itself.
    QTest::newRow("within") << qint64(10'000) << 4'000.0 << 10'000.0 << 4'000.0;
    QTest::newRow("past the end") << qint64(10'000) << 12'000.0 << 10'000.0 << 10'000.0;
    QTest::newRow("before the start") << qint64(10'000) << -1.0 << 10'000.0 << 0.0;
    // The maximum is 1 here as it is for an unknown length, but this length is real, so the value
    // 1 is kept and not put back to 0.
    QTest::newRow("1 ms") << qint64(1) << 1.0 << 1.0 << 1.0;
}

void TestMediaControls::slider()
{
    QFETCH(qint64, duration);
    QFETCH(double, sliderValue);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QCOMPARE(MediaControlsMixin::sliderMaximum(duration), maximum);
    QCOMPARE(MediaControlsMixin::sliderPosition(sliderValue, duration), value);
}

void TestMediaControls::thumbLabel_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("activation");
    QTest::addColumn<bool>("shown");
    QTest::newRow("pressed") << qint64(10'000) << 1.0 << true;
    QTest::newRow("press starting") << qint64(10'000) << 0.11 << true;
    // The limit itself is excluded: 0.1 hides the label and 0.11 shows it.
    QTest::newRow("at 0.1") << qint64(10'000) << 0.1 << false;
    QTest::newRow("at rest") << qint64(10'000) << 0.0 << false;
    // Without a length there is no time worth showing, so even a full press keeps the label
    // hidden.
    QTest::newRow("unknown length, pressed") << qint64(0) << 1.0 << false;
}

void TestMediaControls::thumbLabel()
{
    QFETCH(qint64, duration);
    QFETCH(double, activation);
    QFETCH(bool, shown);
    QCOMPARE(MediaControlsMixin::showsThumbLabel(duration, activation), shown);
}

void TestMediaControls::releaseAsksSeekThenPlay_data()
{
    QTest::addColumn<bool>("isPlaying");
    QTest::addColumn<double>("releasedAt");
    QTest::addColumn<QStringList>("asked");
    // The player is asked for whole milliseconds with the fraction cut: 4 200.7 becomes 4200, not
    // 4201.
    QTest::newRow("paused: seek, then play") << false << 4'200.7 << QStringList{u"seek 4200"_s, u"toggle"_s};
    QTest::newRow("playing: seek only") << true << 4'200.7 << QStringList{u"seek 4200"_s};
}

// Both signals write into one list, so the comparison also fixes their order: the seek has to come
// before the play request.
void TestMediaControls::releaseAsksSeekThenPlay()
{
    QFETCH(bool, isPlaying);
    QFETCH(double, releasedAt);
    QFETCH(QStringList, asked);
    MusicPreviewState state;
    QStringList heard;
    connect(&state, &MediaControlsMixin::seekRequested, this,
            [&heard](qint64 milliseconds) { heard << u"seek %1"_s.arg(milliseconds); });
    connect(&state, &MediaControlsMixin::togglePlayRequested, this, [&heard] { heard << u"toggle"_s; });

    state.onSliderChangeStart(1'000);
    QVERIFY(state.isDragging());
    QVERIFY(heard.isEmpty());
    state.onSliderChangeEnd(releasedAt, isPlaying);
    QVERIFY(!state.isDragging());
    // The slider keeps the exact release point, fraction included; only the request to the player
    // is cut.
    QCOMPARE(state.sliderValue(), releasedAt);
    QCOMPARE(heard, asked);
}

// While the thumb is held, the player's positions must not pull it away from the finger.
void TestMediaControls::positionsDuringADragDoNotMoveTheSlider()
{
    MusicPreviewState state;
    state.initialize(true, 1'500);
    QCOMPARE(state.sliderValue(), 1'500.0);
    state.onSliderChangeStart(3'000);
    state.onSliderChanged(3'500);
    // Arrives in the middle of the drag and is dropped: the slider stays at 3 500 and does not
    // jump back to 1 600.
    state.update(true, 1'600);
    QCOMPARE(state.sliderValue(), 3'500.0);
    state.onSliderChangeEnd(3'600, true);
    // The drag is over, so positions move the slider again, from 3 600 to 3 700.
    state.update(true, 3'700);
    QCOMPARE(state.sliderValue(), 3'700.0);
}

// The smaller of a width limit and a height limit decides, held between 72 and 220. The height
// rows fit the height less 150: 330 gives 180, and 200 gives 50, which is raised to 72.
void TestMediaControls::recordSize_data()
{
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("size");
    QTest::newRow("300 x 400: the 220 cap") << 300.0 << 400.0 << 220.0;
    QTest::newRow("200 x 200: 50 raised to 72") << 200.0 << 200.0 << 72.0;
    QTest::newRow("unbounded height") << 300.0 << kUnbounded << 220.0;
    // An unbounded side gives the cap outright, even though a height of 100 alone would lead to
    // the lower bound.
    QTest::newRow("unbounded width") << kUnbounded << 100.0 << 220.0;
    QTest::newRow("height decides") << 800.0 << 330.0 << 180.0;
    QTest::newRow("width decides") << 200.0 << 800.0 << 136.0;
}

void TestMediaControls::recordSize()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, size);
    QCOMPARE(MusicPreviewState::resolveRecordSize(width, height), size);
}

void TestMediaControls::recordBorders_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("border");
    // The scale is the record's size over the full 220, so the smallest record has about 0.33; a
    // border scaled that far down would be thinner than a pixel.
    QTest::newRow("small record keeps 1 px") << 72.0 / 220 << 1.0;
    QTest::newRow("full size") << 1.0 << 1.0;
    QTest::newRow("scaled up") << 1.5 << 1.5;
}

void TestMediaControls::recordBorders()
{
    QFETCH(double, scale);
    QFETCH(double, border);
    QCOMPARE(MusicPreviewState::borderWidth(scale), border);
}

void TestMediaControls::recordShadowProfile_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("blur");
    QTest::newRow("the body's grey shadow") << 105.0 << 30.0;
    // The full record's radius is 220 / 2 = 110, and the spread of 8 makes it 118.
    QTest::newRow("the black one, spread 8") << 118.0 << 20.0;
    QTest::newRow("the label's") << 56.0 << 5.0;
    // The label's shadow at the smallest record: 56 x 72 / 220 is about 18.3, and 5 x 72 / 220
    // about 1.6.
    QTest::newRow("a small record's label") << 18.3 << 1.6;
    // Sigma is 15 here, more than the radius, so even the centre is below full strength, at about
    // 0.75.
    QTest::newRow("a disc narrower than its blur") << 10.0 << 30.0;
}

// The gradient follows a disc blurred by a Gaussian of sigma blur / 2: half
// strength at the disc's edge, the normal tail either side of it, nothing
// left 3 sigma out.
void TestMediaControls::recordShadowProfile()
{
    QFETCH(double, radius);
    QFETCH(double, blur);
    const double sigma = blur / 2;
    const double reach = MusicPreviewState::shadowReach(radius, blur);
    // For the body's shadow: 105 + 3 x 15 = 150.
    QCOMPARE(reach, radius + 3 * sigma);
    const QList<QPointF> stops = MusicPreviewState::shadowProfile(radius, blur);
    QVERIFY(stops.size() >= 13);
    // Stop positions are fractions of the reach, so they have to run from 0 at the centre to 1 at
    // the outer end.
    QCOMPARE(stops.first().x(), 0.0);
    QCOMPARE(stops.last().x(), 1.0);
    // The normal tail still has about 0.001 left at 3 sigma; the last stop is exactly 0 so that
    // the shadow ends without a visible rim.
    QCOMPARE(stops.last().y(), 0.0);
    for (qsizetype i = 1; i < stops.size(); ++i) {
        // Positions must strictly rise; two equal ones would also make drawn() below divide by
        // zero.
        QVERIFY2(stops[i].x() > stops[i - 1].x(), qPrintable(QString::number(i)));
        QVERIFY2(stops[i].y() <= stops[i - 1].y(), qPrintable(QString::number(i)));
    }
    // The gradient's strength at `distance` from the centre, as drawn: straight between stops.
    const auto drawn = [&](double distance) {
        const double at = distance / reach;
        for (qsizetype i = 1; i < stops.size(); ++i) {
            // Takes the first stop at or past the point and blends from the one before it.
            // Starting at index 1 is enough because the first stop sits at 0.
            if (at <= stops[i].x()) {
                const double t = (at - stops[i - 1].x()) / (stops[i].x() - stops[i - 1].x());
                return stops[i - 1].y() + t * (stops[i].y() - stops[i - 1].y());
            }
        }
        return stops.last().y();
    };
    // The upper tail of the normal distribution, as for a straight edge: 0.5 at the radius, about
    // 0.84 one sigma inside and 0.16 one sigma outside.
    const auto blurred = [&](double distance) { return 0.5 * std::erfc((distance - radius) / (sigma * std::sqrt(2.0))); };
    for (double distance : {0.0, radius - sigma, radius - sigma / 3, radius, radius + sigma / 2, radius + sigma, radius + 2 * sigma}) {
        // Needed for the narrow disc: 10 - 15 = -5 is no distance from the centre.
        if (distance < 0) continue;
        QVERIFY2(std::abs(drawn(distance) - blurred(distance)) < 0.01,
                 qPrintable(u"at %1: %2 drawn, %3 wanted"_s.arg(distance).arg(drawn(distance)).arg(blurred(distance))));
    }
    QVERIFY(std::abs(drawn(radius) - 0.5) < 0.01);
}

// The state has two separate switches: whether the controls are shown, which taps and the
// gallery's flag change, and whether they are hidden from outside. The bar is visible when the
// first is on and the second is off.
void TestMediaControls::musicControlsFollowTapsAndTheGalleryOnly()
{
    MusicPreviewState state;
    QSignalSpy told(&state, &MusicPreviewState::controlsVisibilityChanged);
    state.initialize(true, 0);
    QVERIFY(state.controlsBarVisible());

    state.toggleControlsVisibility();
    QVERIFY(!state.controlsShown());
    QCOMPARE(told.count(), 1);
    // The signal carries the new state, so the gallery can follow a tap made here.
    QCOMPARE(told.at(0).at(0).toBool(), false);

    // The gallery's flag turning true shows them again; the gallery is not told back.
    state.update(true, 0);
    QVERIFY(!state.controlsShown()); // unchanged flag: nothing
    // Only a step from false to true shows the controls, so the flag has to drop first; the drop
    // and the rise send no signal.
    state.update(false, 0);
    state.update(true, 0);
    QVERIFY(state.controlsShown());
    QCOMPARE(told.count(), 1);

    state.setHideControls(true);
    QVERIFY(state.controlsShown());
    QVERIFY(!state.controlsBarVisible());
}

void TestMediaControls::fileSize_data()
{
    QTest::addColumn<std::optional<qint64>>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("no size: no line") << std::optional<qint64>() << QString();
    QTest::newRow("0") << std::optional<qint64>(0) << u"0 B"_s;
    QTest::newRow("1 023") << std::optional<qint64>(1'023) << u"1023 B"_s;
    QTest::newRow("1 024") << std::optional<qint64>(1'024) << u"1.0 KB"_s;
    QTest::newRow("1 536") << std::optional<qint64>(1'536) << u"1.5 KB"_s;
    QTest::newRow("5 242 880") << std::optional<qint64>(5'242'880) << u"5.0 MB"_s;
    // The unit is chosen from the bytes before rounding. This is still below 1 GiB, so it stays in
    // MB, and 1 023.999 is then rounded to 1024.0.
    QTest::newRow("1 GiB less a byte") << std::optional<qint64>(1'073'741'823) << u"1024.0 MB"_s;
    QTest::newRow("1 073 741 824") << std::optional<qint64>(1'073'741'824) << u"1.0 GB"_s;
    // GB is the largest unit: 5 x 1 024 = 5120.
    QTest::newRow("5 TiB stays in GB") << std::optional<qint64>(5'497'558'138'880) << u"5120.0 GB"_s;
}

void TestMediaControls::fileSize()
{
    QFETCH(std::optional<qint64>, bytes);
    QFETCH(QString, text);
    QCOMPARE(FilePreviewFormat::sizeText(bytes), text);
    // A view's value: a number, or null for no size.
    const QVariant value = bytes ? QVariant(*bytes) : QVariant::fromValue(nullptr);
    // A null from QML arrives as a valid variant that holds nullptr, not as an invalid one, so
    // checking isValid() alone would not find it.
    QCOMPARE(FilePreviewFormat::sizeText(value), text);
}

// Signals are delivered here by direct calls on one thread, so no event loop is needed.
BREVANT_TEST_APPLESS_MAIN(TestMediaControls)
#include "tst_media_controls.moc"
