#pragma once

#include <chrono>

// The timings of the gallery's video and music views.
struct MediaPreviewTimings
{
    // A playing video's controls hide after this long without a touch.
    std::chrono::milliseconds controlsHideDelay = std::chrono::seconds(2);
    // The music view's record turns once in this time.
    std::chrono::milliseconds recordTurn = std::chrono::seconds(4);
};
