/*
 * Computes the geometry and shadow gradients of the record and passes the gallery's inputs on to
 * the shared media controls. The sizing and shadow functions are static and keep no state.
 * initialize() sets the first inputs, and update() afterwards applies the controls flag only when
 * the gallery changes it, but the position each time.
 */
#include "features/media_preview/music_preview_state.h"

#include <algorithm>
#include <cmath>

MusicPreviewState::MusicPreviewState(QObject *parent)
    : MusicPreviewState(MediaPreviewTimings{}, parent)
{
}

MusicPreviewState::MusicPreviewState(MediaPreviewTimings timings, QObject *parent)
    : MediaControlsMixin(parent)
    , m_timings(timings)
{
}

double MusicPreviewState::resolveRecordSize(double availableWidth, double availableHeight)
{
    if (!std::isfinite(availableWidth) || !std::isfinite(availableHeight)) return kMaxRecordSize;
    // An area 260 wide and 300 high gives min(150, 196, 220) = 150; at a height of 200 the 50 left
    // over is raised to 72.
    const double size = std::min({availableHeight - 150, availableWidth - 64, kMaxRecordSize});
    return std::clamp(size, kMinRecordSize, kMaxRecordSize);
}

double MusicPreviewState::borderWidth(double scale)
{
    return std::max(scale, 1.0);
}

double MusicPreviewState::shadowReach(double radius, double blur)
{
    return std::max(radius, 0.0) + 1.5 * std::max(blur, 0.0);
}

QList<QPointF> MusicPreviewState::shadowProfile(double radius, double blur)
{
    radius = std::max(radius, 0.0);
    const double reach = shadowReach(radius, blur);
    // Two full-strength stops draw a hard-edged disc, and returning here keeps sigma and reach
    // from being zero divisors below.
    if (blur <= 0 || reach <= 0) return {{0, 1}, {1, 1}};
    const double sigma = blur / 2;
    // Far from the centre against sigma, a blurred disc's edge is the normal
    // distribution's tail across it; sampled every half sigma, the straight
    // lines between the stops stay within 1/100 of it.
    const auto strength = [&](double r) { return 0.5 * std::erfc((r - radius) / (sigma * std::sqrt(2.0))); };
    // With radius 110 and blur 20, sigma is 10 and the stops run from 80 to 140 in steps of 5. The
    // stop at the centre is added only when the sampled band starts away from it.
    const double from = std::max(radius - 3 * sigma, 0.0);
    QList<QPointF> stops;
    if (from > 0) stops.append({0, strength(0)});
    constexpr int kSteps = 12;
    for (int i = 0; i <= kSteps; ++i) {
        const double r = from + (reach - from) * i / kSteps;
        // The last stop is set to exactly 0, since the curve still has about 0.00135 left at 3
        // sigma and would end in a faint rim.
        stops.append({r / reach, i == kSteps ? 0.0 : strength(r)});
    }
    return stops;
}

void MusicPreviewState::initialize(bool showControls, qint64 positionMs)
{
    m_galleryShowControls = showControls;
    setShowControls(showControls);
    updateSliderValue(positionMs);
}

void MusicPreviewState::update(bool showControls, qint64 positionMs)
{
    // Compared with the gallery's last flag, not with what is shown, so a position update does not
    // undo a tap.
    if (showControls != m_galleryShowControls) {
        m_galleryShowControls = showControls;
        setShowControls(showControls);
    }
    updateSliderValue(positionMs);
}
