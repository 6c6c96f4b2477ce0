#pragma once

#include <chrono>

// The timings of the gallery page and its video and music views.
struct MediaPreviewTimings
{
    // A playing video's controls hide after this long without a touch.
    std::chrono::milliseconds controlsHideDelay = std::chrono::seconds(2);
    // The music view's record turns once in this time.
    std::chrono::milliseconds recordTurn = std::chrono::seconds(4);
    // A page must stay current this long before its media load, so that
    // paging quickly past items loads none of them.
    std::chrono::milliseconds pageSettleDelay{200};
    // The arrow keys move the pager over this long.
    std::chrono::milliseconds pageAnimation{300};
    // A slide-to-dismiss that does not close springs back over this long.
    std::chrono::milliseconds slideSpringBack{500};
};
