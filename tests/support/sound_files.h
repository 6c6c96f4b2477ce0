#pragma once

#include "platform/mpv_player.h"

#include <QString>

// Sound fixtures made with GStreamer's own command-line tool.
namespace SoundFiles {
// Writes a WAV file (44 100 Hz stereo sine) of exactly `milliseconds` (a
// multiple of 10) to `path`, which must hold no spaces (gst-launch-1.0 splits
// its arguments at them); false when that fails.
bool writeSineWav(const QString &path, int milliseconds);
// Writes `text` to `path`: something that is not media.
bool writeText(const QString &path, const QByteArray &text);
// libmpv without a sound device ("ao=null"): it still plays in real time.
MpvPlayerOptions silentPlayer();
} // namespace SoundFiles
