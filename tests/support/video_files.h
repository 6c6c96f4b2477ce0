#pragma once

#include <QSize>
#include <QString>

// Video fixtures made with GStreamer's own command-line tool. Paths must hold
// no spaces (gst-launch-1.0 splits its arguments at them).
namespace VideoFiles {
// A WebM file of `frames` VP8 frames of `size` (videotestsrc ! vp8enc !
// webmmux), with a Vorbis sound track besides when `withSound`.
bool writeWebm(const QString &path, QSize size, bool withSound = false, int frames = 5);
// A WebM file with a Vorbis sound track and no video.
bool writeSoundOnlyWebm(const QString &path);
} // namespace VideoFiles
