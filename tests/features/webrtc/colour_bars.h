#pragma once

#include <QVideoFrame>

// True when `picture` (I420) shows the colour bars of a default test video
// source: a third of the way down, the seven bars from grey on the left to
// blue on the right, each one darker than the one before. A black picture,
// or the ball on black that other test sources draw, does not.
inline bool showsTestColourBars(QVideoFrame picture)
{
    if (!picture.isValid() || !picture.map(QVideoFrame::ReadOnly)) return false;
    const int width = picture.width();
    const uchar *luma = picture.bits(0) + qsizetype(picture.height() / 3) * picture.bytesPerLine(0);
    bool bars = luma[width / 14] > 140;
    for (int bar = 1; bar < 7; ++bar)
        bars = bars && luma[width * (2 * bar + 1) / 14] + 8 < luma[width * (2 * bar - 1) / 14];
    picture.unmap();
    return bars;
}
