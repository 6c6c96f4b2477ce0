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
    const double size = std::min({availableHeight - 150, availableWidth - 64, kMaxRecordSize});
    return std::clamp(size, kMinRecordSize, kMaxRecordSize);
}

double MusicPreviewState::borderWidth(double scale)
{
    return std::max(scale, 1.0);
}

void MusicPreviewState::initialize(bool showControls, qint64 positionMs)
{
    m_galleryShowControls = showControls;
    setShowControls(showControls);
    updateSliderValue(positionMs);
}

void MusicPreviewState::update(bool showControls, qint64 positionMs)
{
    if (showControls != m_galleryShowControls) {
        m_galleryShowControls = showControls;
        setShowControls(showControls);
    }
    updateSliderValue(positionMs);
}
